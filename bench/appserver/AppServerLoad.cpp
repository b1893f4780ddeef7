// Load on kvappserver daemons: C clients, each on its own thread and connection,
// submit N jobs each; every acknowledged job must be stored exactly once. Each
// daemon named runs on a fresh database in turn, in the same run, so their
// figures compare under the same machine load.
//
//   kv_appserver_load [--clients C] [--submissions N] [--tls-cert F --tls-key F --tls-ca F]
//                     LABEL[+signin][+tls]=PATH_TO_KVAPPSERVER...
//
// "+signin": that daemon runs with --require-sign-in, each client's user has a
// stored credential, and every session signs in with it.
// "+tls": that daemon serves TLS with the given certificate and key (by default
// the test certificates of the source tree), and every client verifies it
// against the given CA file before its first request.
//
// Prints, per daemon: jobs/s, median and 99th-percentile call time, and whether
// the store holds exactly the acknowledged jobs; then each daemon's throughput
// over the first one's. The clients speak the wire protocol directly, so any
// daemon of this protocol can be measured.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ReportCounterStore.h"
#include "SampleRequest.h"
#include "kv/Wire.h"

namespace {

using namespace kv;

// The defaults are the source tree's test certificates. Each path can be replaced by its
// command-line flag.
struct TlsFiles {
    QString certificate = QStringLiteral(KV_SOURCE_DIR "/tests/appserver/data/server.pem");
    QString key = QStringLiteral(KV_SOURCE_DIR "/tests/appserver/data/server.key");
    QString ca = QStringLiteral(KV_SOURCE_DIR "/tests/appserver/data/test-ca.pem");
};

// Each client owns one socket and one frame reader, and it is used only by the thread that made
// it.
class Client {
public:
    // caFile not empty: TLS, the server's certificate verified against it.
    bool Connect(quint16 port, const QString& caFile) {
        if (caFile.isEmpty()) {
            socket_.connectToHost(QHostAddress::LocalHost, port);
            if (!socket_.waitForConnected(10000)) return false;
        } else {
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            // Only the CA certificates read from the file are trusted. VerifyPeer makes the
            // handshake fail unless the server's certificate chains to one of them and matches the
            // host name 127.0.0.1.
            configuration.setCaCertificates(QSslCertificate::fromPath(caFile, QSsl::Pem));
            configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
            socket_.setSslConfiguration(configuration);
            socket_.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            if (!socket_.waitForEncrypted(10000)) return false;
        }
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }
    // The call blocks until the whole frame is written and one complete reply frame has been
    // decoded. Any bytes after that frame stay in reader_ for the next call. A 30-second stall in
    // either direction returns nullopt.
    std::optional<wire::Message> Call(const wire::Message& m) {
        const std::string frame = wire::EncodeMessageFrame(m);
        socket_.write(frame.data(), static_cast<qint64>(frame.size()));
        while (socket_.bytesToWrite() > 0)
            if (!socket_.waitForBytesWritten(30000)) return std::nullopt;
        for (;;) {
            // A frame already buffered is taken before waiting, so a reply that arrived with
            // earlier data is not missed.
            if (auto body = reader_.Take()) return wire::DecodeMessage(*body);
            if (!socket_.waitForReadyRead(30000)) return std::nullopt;
            const QByteArray d = socket_.readAll();
            reader_.Feed(std::string_view(d.constData(), static_cast<std::size_t>(d.size())));
        }
    }

private:
    QSslSocket socket_;  // used plain unless Connect was given a CA file
    wire::FrameReader reader_;
};

// stored stays at -1 when the store could not be read afterwards. distinct counts the unique job
// numbers, so a value below acknowledged means some number was given twice.
struct Outcome {
    double seconds = 0;
    std::vector<double> latenciesUs;
    std::size_t acknowledged = 0;
    std::size_t distinct = 0;
    long long stored = -1;
    std::size_t failures = 0;
    std::string firstFailure;
};

// The same index gives the same user and credential when the store is seeded and when the client
// signs in.
std::string UserOf(int c) { return "L" + std::to_string(c); }
std::string CredentialOf(int c) { return "load-secret-" + std::to_string(c); }

Outcome Run(const QString& daemonPath, int clients, int submissions, bool signIn, const TlsFiles* tls) {
    Outcome out;
    QTemporaryDir dir;
    const QString db = dir.path() + QStringLiteral("/load.sqlite");
    QStringList arguments{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), db};
    if (signIn) {
        appserver::TReportCounterStore store(db.toStdString());
        // Credentials are written before the daemon starts. The store is closed at the end of this
        // block, so the daemon opens a database that already holds them.
        for (int c = 0; c < clients; ++c) store.SetCredential(UserOf(c), CredentialOf(c));
        arguments << QStringLiteral("--require-sign-in");
    }
    if (tls) arguments << QStringLiteral("--tls-cert") << tls->certificate << QStringLiteral("--tls-key") << tls->key;
    QProcess daemon;
    daemon.start(daemonPath, arguments);
    QByteArray said;
    // The loop waits for the daemon's first line of output, at most 100 polls of 100 ms, which is
    // about 10 seconds.
    for (int i = 0; i < 100 && !said.contains('\n'); ++i) {
        daemon.waitForReadyRead(100);
        said += daemon.readAllStandardOutput();
    }
    const quint16 port = static_cast<quint16>(said.mid(said.lastIndexOf(':', said.indexOf('\n')) + 1).split('\n').front().toUInt());
    if (port == 0) {
        out.firstFailure = "the daemon did not start: " + daemon.readAllStandardError().toStdString();
        out.failures = 1;
        return out;
    }
    // Each thread writes only its own slot, so no locking is needed. The slots are read only after
    // every thread has joined.
    std::vector<std::vector<std::string>> numbers(static_cast<std::size_t>(clients));
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(clients));
    std::vector<std::string> failures(static_cast<std::size_t>(clients));
    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Client client;
            if (!client.Connect(port, tls ? tls->ca : QString())) return void(failures[c] = "cannot connect");
            wire::Message create = wire::CreateMessage("ReportCounterS.dmReportCounter");
            // The comma operator sets both user and credential under the one condition.
            if (signIn) create.user = UserOf(c), create.credential = CredentialOf(c);
            const auto created = client.Call(create);
            if (!created || created->op != wire::Op::Created)
                return void(failures[c] = created ? "no object: " + created->text : "no object");
            const Variant request = SampleRequest(UserOf(c));
            for (int i = 0; i < submissions; ++i) {
                QElapsedTimer t;
                t.start();
                const auto reply =
                    client.Call(wire::InvokeMessage(created->objectId, "Request", InvokeKind::Method, {request}));
                // The latency is recorded before the reply is checked, so a failed call still
                // counts in the percentiles.
                latencies[c].push_back(static_cast<double>(t.nsecsElapsed()) / 1000.0);
                // A reply counts only if it is a Result whose value is 8 characters long. On
                // anything else the client stops and records why: the error text, the unexpected
                // value, or "no reply".
                if (!reply || reply->op != wire::Op::Result || reply->value.ToString().size() != 8)
                    return void(failures[c] = reply ? (reply->op == wire::Op::Error ? reply->text : reply->value.ToString())
                                                    : "no reply");
                numbers[c].push_back(reply->value.ToString());
            }
        });
    }
    // The clock stops only after the slowest client has finished, so jobs/s covers the whole run.
    for (std::thread& t : threads) t.join();
    out.seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    std::set<std::string> all;
    for (int c = 0; c < clients; ++c) {
        out.acknowledged += numbers[c].size();
        all.insert(numbers[c].begin(), numbers[c].end());
        out.latenciesUs.insert(out.latenciesUs.end(), latencies[c].begin(), latencies[c].end());
        if (!failures[c].empty()) {
            ++out.failures;
            if (out.firstFailure.empty()) out.firstFailure = failures[c];
        }
    }
    out.distinct = all.size();
    // The daemon is stopped before the store is reopened, so the count sees everything the daemon
    // committed.
    daemon.terminate();
    daemon.waitForFinished(10000);
    try {
        appserver::TReportCounterStore store(db.toStdString());
        out.stored = store.JobCount();
    } catch (const std::exception& e) {
        out.firstFailure = e.what();
    }
    return out;
}

// The vector is taken by value, so sorting it leaves the caller's data unchanged. The index is
// rounded down: for 1000 values and p 0.99 it is 989.01, which gives element 989.
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int clients = 32, submissions = 1000;
    TlsFiles tlsFiles;
    std::vector<std::pair<QString, QString>> daemons;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        // Each flag takes the following argument as its value. Any other argument containing '='
        // is split at its first '=' into a label and a daemon path.
        if (args[i] == QLatin1String("--clients") && i + 1 < args.size()) clients = args[++i].toInt();
        else if (args[i] == QLatin1String("--submissions") && i + 1 < args.size()) submissions = args[++i].toInt();
        else if (args[i] == QLatin1String("--tls-cert") && i + 1 < args.size()) tlsFiles.certificate = args[++i];
        else if (args[i] == QLatin1String("--tls-key") && i + 1 < args.size()) tlsFiles.key = args[++i];
        else if (args[i] == QLatin1String("--tls-ca") && i + 1 < args.size()) tlsFiles.ca = args[++i];
        else if (args[i].contains(QLatin1Char('='))) daemons.emplace_back(args[i].section(QLatin1Char('='), 0, 0),
                                                                          args[i].section(QLatin1Char('='), 1));
        else {
            std::fprintf(stderr, "usage: kv_appserver_load [--clients C] [--submissions N] LABEL[+signin][+tls]=KVAPPSERVER...\n");
            return 2;
        }
    }
    // With no daemon, or with a non-positive count, nothing is run and the exit code is 2, the
    // same as for an unknown argument.
    if (daemons.empty() || clients <= 0 || submissions <= 0) {
        std::fprintf(stderr, "usage: kv_appserver_load [--clients C] [--submissions N] LABEL[+signin][+tls]=KVAPPSERVER...\n");
        return 2;
    }
    std::printf("%d clients x %d submissions each, on loopback (TLS only where the label says +tls)\n", clients,
                submissions);
    double first = 0;
    bool allGood = true;
    for (const auto& [label, path] : daemons) {
        // The options are found as substrings anywhere in the label, so "a+tls+signin" turns on
        // both.
        const bool signIn = label.contains(QLatin1String("+signin"));
        const bool tls = label.contains(QLatin1String("+tls"));
        const Outcome o = Run(path, clients, submissions, signIn, tls ? &tlsFiles : nullptr);
        const double rate = o.seconds > 0 ? static_cast<double>(o.acknowledged) / o.seconds : 0;
        // The first nonzero rate becomes the baseline that every later daemon's x factor is
        // divided by.
        if (first == 0) first = rate;
        // A run counts as exact only if no client failed, no job number repeated, and the store
        // holds exactly as many jobs as were acknowledged.
        const bool exact = o.failures == 0 && o.distinct == o.acknowledged &&
                           o.stored == static_cast<long long>(o.acknowledged);
        allGood = allGood && exact;
        std::printf("%-18s %8.0f jobs/s  p50 %8.0f us  p99 %8.0f us  acknowledged %zu  distinct %zu  stored %lld  %s"
                    "  x%.2f of %s\n",
                    label.toLocal8Bit().constData(), rate, Percentile(o.latenciesUs, 0.5), Percentile(o.latenciesUs, 0.99),
                    o.acknowledged, o.distinct, o.stored, exact ? "exactly once" : "MISMATCH", first > 0 ? rate / first : 0,
                    daemons.front().first.toLocal8Bit().constData());
        if (!o.firstFailure.empty()) std::printf("           first failure: %s\n", o.firstFailure.c_str());
    }
    // The exit code is nonzero if any daemon's run was not exact.
    return allGood ? 0 : 1;
}
