// kvappserver started by a test as a child process on a free loopback port: the
// port it reports, its processor time and memory, and stopping or killing it.
#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/resource.h>

#include "TestSupport.h"

namespace kv::test {

// kvappserver started as a child process on a free loopback port.
class DaemonProcess {
public:
    // A daemon other than the one beside the test.
    struct Program {
        QString path;
    };
    // The daemon beside the test (BinDir()); maxDescriptors > 0: it runs with
    // that RLIMIT_NOFILE.
    explicit DaemonProcess(const QString& database, const QStringList& extra = {}, int maxDescriptors = 0)
        : DaemonProcess(Program{QString::fromStdString(BinDir()) + QStringLiteral("/kvappserver")}, database, extra,
                        maxDescriptors) {}
    DaemonProcess(const Program& program, const QString& database, const QStringList& extra = {},
                  int maxDescriptors = 0) {
        QStringList args{QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                         QStringLiteral("0"), QStringLiteral("--db"), database};
        args += extra;
        process_.setProgram(program.path);
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        if (maxDescriptors > 0) {
            process_.setChildProcessModifier([maxDescriptors] {
                const rlimit limit{static_cast<rlim_t>(maxDescriptors), static_cast<rlim_t>(maxDescriptors)};
                setrlimit(RLIMIT_NOFILE, &limit);
            });
        }
        process_.start();
        if (!process_.waitForStarted(10000)) return;
        QByteArray out;
        for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
            if (!process_.waitForReadyRead(100) && process_.state() != QProcess::Running) break;
            out += process_.readAllStandardOutput();
        }
        const QByteArray marker("listening on 127.0.0.1:");
        const int at = out.indexOf(marker);
        if (at >= 0) port_ = static_cast<quint16>(out.mid(at + marker.size()).split('\n').front().trimmed().toUInt());
    }
    ~DaemonProcess() { Stop(); }

    quint16 Port() const { return port_; }
    qint64 Pid() const { return process_.processId(); }
    // CPU time (user + system) the daemon has used so far, in clock ticks.
    long long CpuTicks() const {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid()));
        if (!stat.open(QIODevice::ReadOnly)) return -1;
        const QByteArray line = stat.readAll();
        // Fields after the command name (which may hold spaces) start after ')'.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
    }
    // Resident memory in KiB.
    long long ResidentKiB() const {
        QFile status(QStringLiteral("/proc/%1/status").arg(Pid()));
        if (!status.open(QIODevice::ReadOnly)) return -1;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLongLong();
        return -1;
    }
    bool Running() { return process_.state() == QProcess::Running; }
    QString Errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }
    // Gone at once, as a crashed server goes.
    void Kill() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

private:
    QProcess process_;
    quint16 port_ = 0;
};

}  // namespace kv::test
