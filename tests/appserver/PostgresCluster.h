// A throw-away PostgreSQL cluster on loopback, for the tests and benchmarks of the
// application server's store on PostgreSQL.
//
// It is made with the Debian package's initdb and pg_ctl
// (/usr/lib/postgresql/<version>/bin), in a folder under /tmp, on a free port,
// with its socket in that folder; each caller gets a database of its own. A root
// process runs them as the `postgres` system user, since PostgreSQL refuses root.
// It is stopped and removed when its owner is destroyed. When it cannot start,
// Reason() says why.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <utility>

#include <pwd.h>
#include <unistd.h>

namespace kv::test {

class PostgresCluster {
public:
    // The tests' cluster, made at its first use. Durability is not what they test:
    // it runs without fsync.
    static PostgresCluster& Shared() {
        static PostgresCluster cluster(QStringLiteral("-c fsync=off"));
        return cluster;
    }

    bool Running() const { return running_; }
    const std::string& Reason() const { return reason_; }
    quint16 Port() const { return port_; }

    // postgresql://postgres@127.0.0.1:<port>/<name> of a new, empty database;
    // "" (with Reason set) when it cannot be made.
    std::string NewDatabase() {
        if (!running_) return {};
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("kvt_%1_%2").arg(getpid()).arg(++counter);
        const QString connection = QStringLiteral("kv-test-admin-") + name;
        bool made = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
            db.setHostName(QStringLiteral("127.0.0.1"));
            db.setPort(port_);
            db.setUserName(QStringLiteral("postgres"));
            db.setDatabaseName(QStringLiteral("postgres"));
            if (db.open()) {
                QSqlQuery q(db);
                made = q.exec(QStringLiteral("CREATE DATABASE ") + name);
                if (!made) reason_ = "cannot create a test database: " + q.lastError().text().toStdString();
            } else {
                reason_ = "cannot connect to the test cluster: " + db.lastError().text().toStdString();
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(connection);
        if (!made) return {};
        return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + name.toStdString();
    }

    // Stops the server (immediately: connections drop) or starts it again on the
    // same port and data. For tests of a store that refuses connections a while.
    bool Stop() { return Ctl({QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"), QStringLiteral("stop")}); }
    bool Start() {
        return Ctl({QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-l"),
                    dir_ + QStringLiteral("/log"), QStringLiteral("-o"),
                    QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c max_connections=200 %3")
                        .arg(port_)
                        .arg(dir_, serverOptions_),
                    QStringLiteral("start")});
    }

    // serverOptions: more postgres options (-c name=value ...).
    explicit PostgresCluster(QString serverOptions) : owner_(getpid()), serverOptions_(std::move(serverOptions)) {
        Make();
    }

    ~PostgresCluster() {
        // A forked test child ends through exit() as well: only the process that
        // made the cluster removes it.
        if (owner_ != getpid() || dir_.isEmpty()) return;
        if (running_) Stop();
        QDir(dir_).removeRecursively();
    }

private:
    void Make() {
        // KV_TEST_PG_BIN names the folder of initdb and pg_ctl instead.
        const QString chosen = qEnvironmentVariable("KV_TEST_PG_BIN");
        bin_ = chosen.isEmpty() ? FindBin() : chosen;
        if (bin_.isEmpty() || !QFile::exists(bin_ + QStringLiteral("/initdb"))) {
            reason_ = chosen.isEmpty() ? "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)"
                                       : "no initdb in KV_TEST_PG_BIN=" + chosen.toStdString();
            return;
        }
        const bool root = geteuid() == 0;
        const passwd* pg = getpwnam("postgres");
        if (root && !pg) {
            reason_ = "running as root and there is no postgres system user to run PostgreSQL as";
            return;
        }
        QByteArray pattern = QDir::tempPath().toLocal8Bit() + "/kvpg-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            reason_ = "cannot make a folder for the test cluster";
            return;
        }
        dir_ = QString::fromLocal8Bit(pattern);
        if (root && chown(pattern.constData(), pg->pw_uid, pg->pw_gid) != 0) {
            reason_ = "cannot give the test cluster's folder to the postgres user";
            return;
        }
        runAs_ = root ? QStringLiteral("postgres") : QString();
        if (!Run(QStringLiteral("initdb"), {QStringLiteral("-D"), dir_ + QStringLiteral("/data"), QStringLiteral("-A"),
                                             QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("postgres"),
                                             QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                                             QStringLiteral("--no-sync")})) {
            reason_ = "initdb failed: " + output_;
            return;
        }
        // Another process may take the free port before the server binds it (tests
        // run side by side): a few tries, each on a port free at that moment.
        for (int attempt = 0; attempt < 3 && !running_; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0)) {
                reason_ = "no free loopback port for the test cluster";
                return;
            }
            port_ = probe.serverPort();
            probe.close();
            running_ = Start();
        }
        if (!running_) reason_ = "pg_ctl could not start the test cluster: " + output_;
    }

    static QString FindBin() {
        const QDir root(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(), [](const QString& a, const QString& b) { return a.toInt() > b.toInt(); });
        for (const QString& v : versions) {
            const QString bin = root.filePath(v + QStringLiteral("/bin"));
            if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
                return bin;
        }
        return {};
    }

    bool Ctl(QStringList args) {
        args.prepend(dir_ + QStringLiteral("/data"));
        args.prepend(QStringLiteral("-D"));
        return Run(QStringLiteral("pg_ctl"), args);
    }

    bool Run(const QString& tool, const QStringList& args) {
        QProcess p;
        p.setWorkingDirectory(dir_);
        p.setProcessChannelMode(QProcess::MergedChannels);
        const QString program = bin_ + QLatin1Char('/') + tool;
        if (runAs_.isEmpty()) {
            p.start(program, args);
        } else {
            p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), runAs_, QStringLiteral("--"), program} + args);
        }
        const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        output_ = QString::fromLocal8Bit(p.readAll()).simplified().right(400).toStdString();
        return ok;
    }

    pid_t owner_;
    QString serverOptions_;
    QString bin_, dir_, runAs_;
    quint16 port_ = 0;
    bool running_ = false;
    std::string reason_, output_;
};

}  // namespace kv::test
