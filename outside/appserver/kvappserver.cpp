// kvappserver: the application server daemon. Serves "ReportCounterS.dmReportCounter"
// over TCP to the clients' socket connections.
//
//   kvappserver [--listen ADDRESS] [--port N] [--db FILE|URL] [--max-frame BYTES]
//               [--max-sessions N] [--frame-timeout-ms MS] [--idle-timeout-ms MS]
//               [--require-sign-in] [--deny-without-rights] [--allow-insecure-remote]
//               [--tls-cert FILE --tls-key FILE] [--profile FILE]
//               [--report-port N | --no-report-page]
//               [--run-jobs [--module-path DIR]... [--poll-ms MS] [--lease-ms MS]
//                [--product-id N]]
//   kvappserver --db FILE|URL --set-credential USER     (reads the secret from stdin)
//
// --db: an SQLite file, or a PostgreSQL database that several daemons (on several
// machines) share: postgresql://user[:password]@host[:port]/dbname[?option=value...]
// (ReportCounterStore.h). The server creates its tables there on first use.
//
// Listens on 127.0.0.1 port 211 unless told otherwise; --port 0 picks a free port.
// Once listening it prints one line "kvappserver listening on ADDRESS:PORT" on
// standard output, so a starter can read the port from it.
//
// --require-sign-in: every session opens with a user and a credential stored
// with --set-credential, and acts for that user alone.
// --tls-cert/--tls-key: connections are TLS with this certificate (PEM chain) and
// private key (PEM). Listening on an address other than a loopback one needs
// both TLS and sign-in; without them it is refused unless
// --allow-insecure-remote says the network is trusted (with a warning).
// --report-port: the report web page "/Server/ReportView.aspx" (ReportViewPage.h)
// is served on 127.0.0.1 at this port (default 8211; 0 picks a free one), always on
// loopback whatever --listen says; it prints "kvappserver report page on URL".
// When the default port is taken the daemon warns and serves without the page; a
// port given on the command line that cannot be had stops the start.
// --profile: the certificate, key and the sign-in and rights flags are read from
// this server profile (see ServerProfile.h); what the command line says wins.
// --run-jobs: the daemon also runs the queue (JobRunner.h) on a thread of its
// own: server modules from each --module-path in order, else from the server
// configuration's module folders; due jobs are looked for every --poll-ms and
// at once after a submission; a runner whose heartbeat is older than --lease-ms
// counts as dead and its claims are taken over. Several daemons may run jobs on
// one database: each job runs once.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHostAddress>

#include <cstdio>
#include <cstring>
#include <memory>

#include "AppServerDaemon.h"
#include "JobRunner.h"
#include "ReportCounterStore.h"
#include "ReportViewPage.h"
#include "ReportViewServer.h"
#include "ServerProfile.h"

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "kvappserver: %s\n", message.toLocal8Bit().constData());
    return 1;
}

// A daemon that runs jobs drives report modules, which lay out pages and fonts:
// that needs a GUI application object. It has no screen, so it draws offscreen.
std::unique_ptr<QCoreApplication> MakeApplication(int& argc, char** argv) {
    bool runsJobs = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--run-jobs") == 0 || std::strcmp(argv[i], "-run-jobs") == 0) runsJobs = true;
    if (!runsJobs) return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kv::appserver;
    const std::unique_ptr<QCoreApplication> application = MakeApplication(argc, argv);
    QCoreApplication& app = *application;
    QCoreApplication::setApplicationName(QStringLiteral("kvappserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Application server of the report-request clients"));
    parser.addHelpOption();
    const QCommandLineOption listenOption(QStringLiteral("listen"), QStringLiteral("Address to listen on."),
                                          QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("TCP port (0: any free port)."),
                                        QStringLiteral("N"), QString::number(kDefaultServerPort));
    const QCommandLineOption dbOption(QStringLiteral("db"),
                                      QStringLiteral("SQLite database file, or postgresql://user@host:port/dbname "
                                                     "(default: $KVN_APPSERVER_DB, else <data dir>/kvn/appserver.sqlite)."),
                                      QStringLiteral("FILE|URL"));
    const QCommandLineOption maxFrameOption(QStringLiteral("max-frame"), QStringLiteral("Largest frame accepted, in bytes."),
                                            QStringLiteral("BYTES"), QString::number(kv::wire::kDefaultMaxFrameBytes));
    const TAppServerDaemon::Options defaults;
    const QCommandLineOption maxSessionsOption(QStringLiteral("max-sessions"),
                                               QStringLiteral("Most client sessions at a time."), QStringLiteral("N"),
                                               QString::number(defaults.maxSessions));
    const QCommandLineOption frameTimeoutOption(QStringLiteral("frame-timeout-ms"),
                                                QStringLiteral("Time a request frame may take to arrive (0: no limit)."),
                                                QStringLiteral("MS"), QString::number(defaults.frameTimeoutMs));
    const QCommandLineOption idleTimeoutOption(QStringLiteral("idle-timeout-ms"),
                                               QStringLiteral("Idle time after which a connection is closed (0: never)."),
                                               QStringLiteral("MS"), QString::number(defaults.idleTimeoutMs));
    const QCommandLineOption signInOption(QStringLiteral("require-sign-in"),
                                          QStringLiteral("Sessions must sign in with a stored credential."));
    const QCommandLineOption denyOption(QStringLiteral("deny-without-rights"),
                                        QStringLiteral("A user without a rights row has no rights."));
    const QCommandLineOption insecureOption(QStringLiteral("allow-insecure-remote"),
                                            QStringLiteral("Allow listening beyond loopback on plain TCP."));
    const QCommandLineOption setCredentialOption(QStringLiteral("set-credential"),
                                                 QStringLiteral("Store USER's credential, read from standard input, and exit."),
                                                 QStringLiteral("USER"));
    const QCommandLineOption tlsCertOption(QStringLiteral("tls-cert"),
                                           QStringLiteral("Serve TLS with this certificate chain (PEM)."),
                                           QStringLiteral("FILE"));
    const QCommandLineOption tlsKeyOption(QStringLiteral("tls-key"),
                                          QStringLiteral("Private key (PEM) of the --tls-cert certificate."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption profileOption(
        QStringLiteral("profile"),
        QStringLiteral("Server profile (INI): [AppServer] TlsCertificate, TlsKey, RequireSignIn, DenyWithoutRights."),
        QStringLiteral("FILE"));
    const QCommandLineOption reportPortOption(
        QStringLiteral("report-port"), QStringLiteral("Port of the report web page on 127.0.0.1 (0: any free port)."),
        QStringLiteral("N"), QString::number(kDefaultReportViewPort));
    const QCommandLineOption noReportPageOption(QStringLiteral("no-report-page"),
                                                QStringLiteral("Do not serve the report web page."));
    const QCommandLineOption runJobsOption(QStringLiteral("run-jobs"), QStringLiteral("Run the queued jobs."));
    const QCommandLineOption modulePathOption(QStringLiteral("module-path"),
                                              QStringLiteral("Folder of the server modules (repeatable)."),
                                              QStringLiteral("DIR"));
    const QCommandLineOption pollOption(QStringLiteral("poll-ms"), QStringLiteral("Time between looks for due jobs."),
                                        QStringLiteral("MS"), QStringLiteral("1000"));
    const QCommandLineOption leaseOption(QStringLiteral("lease-ms"),
                                         QStringLiteral("Time without a heartbeat after which a runner counts as dead."),
                                         QStringLiteral("MS"), QStringLiteral("60000"));
    const QCommandLineOption productOption(QStringLiteral("product-id"),
                                           QStringLiteral("ProductID handed to the server modules."),
                                           QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({runJobsOption, modulePathOption, pollOption, leaseOption, productOption});
    parser.addOptions({listenOption, portOption, dbOption, maxFrameOption, maxSessionsOption, frameTimeoutOption,
                       idleTimeoutOption, signInOption, denyOption, insecureOption, setCredentialOption,
                       tlsCertOption, tlsKeyOption, profileOption, reportPortOption, noReportPageOption});
    parser.process(app);

    ServerProfile profile;
    if (parser.isSet(profileOption)) {
        QString error;
        auto read = ReadServerProfile(parser.value(profileOption), &error);
        if (!read) return Fail(error);
        profile = *read;
    }

    TAppServerDaemon::Options options;
    if (!options.address.setAddress(parser.value(listenOption)))
        return Fail(QStringLiteral("not an address: ") + parser.value(listenOption));
    bool ok = false;
    const uint port = parser.value(portOption).toUInt(&ok);
    if (!ok || port > 65535) return Fail(QStringLiteral("not a port: ") + parser.value(portOption));
    options.port = static_cast<quint16>(port);
    const qulonglong maxFrame = parser.value(maxFrameOption).toULongLong(&ok);
    if (!ok || maxFrame == 0 || maxFrame > 0xFFFFFFFFull)
        return Fail(QStringLiteral("not a frame size: ") + parser.value(maxFrameOption));
    options.maxFrameBytes = static_cast<std::uint32_t>(maxFrame);
    struct IntOption {
        const QCommandLineOption* option;
        int* target;
        int least;
    } ints[] = {{&maxSessionsOption, &options.maxSessions, 1},
                {&frameTimeoutOption, &options.frameTimeoutMs, 0},
                {&idleTimeoutOption, &options.idleTimeoutMs, 0}};
    for (const IntOption& o : ints) {
        const int value = parser.value(*o.option).toInt(&ok);
        if (!ok || value < o.least)
            return Fail(QStringLiteral("not a valid --") + o.option->names().front() + QStringLiteral(": ") +
                        parser.value(*o.option));
        *o.target = value;
    }

    const uint reportPort = parser.value(reportPortOption).toUInt(&ok);
    if (!ok || reportPort > 65535) return Fail(QStringLiteral("not a port: ") + parser.value(reportPortOption));

    const std::string database =
        parser.isSet(dbOption) ? parser.value(dbOption).toStdString() : TReportCounterStore::DefaultPath();
    try {
        TReportCounterStore check(database);  // fail now rather than at the first client
    } catch (const std::exception& e) {
        return Fail(QString::fromStdString(e.what()));
    }
    if (parser.isSet(setCredentialOption)) {
        char line[1024];
        std::string secret = std::fgets(line, sizeof line, stdin) ? line : "";
        while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
        if (secret.empty()) return Fail(QStringLiteral("no credential on standard input"));
        try {
            TReportCounterStore(database).SetCredential(parser.value(setCredentialOption).toStdString(), secret);
        } catch (const std::exception& e) {
            return Fail(QString::fromStdString(e.what()));
        }
        return 0;
    }
    if (parser.isSet(tlsCertOption) != parser.isSet(tlsKeyOption))
        return Fail(QStringLiteral("--tls-cert and --tls-key go together"));
    if (parser.isSet(tlsCertOption)) {
        QString error;
        options.tls = ServerTlsConfiguration(parser.value(tlsCertOption), parser.value(tlsKeyOption), &error);
        if (!options.tls) return Fail(error);
    } else if (!profile.tlsCertificate.isEmpty() || !profile.tlsKey.isEmpty()) {
        // A profile that asks for TLS and cannot have it stops the start: serving
        // plain instead would send credentials in the clear.
        if (profile.tlsCertificate.isEmpty() || profile.tlsKey.isEmpty())
            return Fail(QStringLiteral("server profile %1: TlsCertificate and TlsKey go together")
                            .arg(parser.value(profileOption)));
        QString error;
        options.tls = ServerTlsConfiguration(profile.tlsCertificate, profile.tlsKey, &error);
        if (!options.tls)
            return Fail(QStringLiteral("server profile %1: %2").arg(parser.value(profileOption), error));
    }
    const bool signIn = parser.isSet(signInOption) || profile.requireSignIn.value_or(false);
    // Beyond loopback, credentials and data cross a network: only encrypted and
    // signed in, unless the operator says otherwise.
    if (!options.address.isLoopback() && !(options.tls && signIn)) {
        const char* missing = !options.tls && !signIn ? "encryption (--tls-cert/--tls-key) and sign-in (--require-sign-in)"
                              : !options.tls          ? "encryption (--tls-cert/--tls-key)"
                                                      : "sign-in (--require-sign-in)";
        if (!parser.isSet(insecureOption))
            return Fail(QStringLiteral("refusing to listen on %1 without %2; listen on a loopback address, or pass "
                                       "--allow-insecure-remote inside a trusted network")
                            .arg(options.address.toString(), QString::fromLatin1(missing)));
        std::fprintf(stderr, "kvappserver: warning: listening on %s without %s\n",
                     options.address.toString().toLocal8Bit().constData(), missing);
    }
    TdmReportCounter::Policy policy;
    policy.denyWithoutRights = parser.isSet(denyOption) || profile.denyWithoutRights.value_or(false);
    options.factory = ReportCounterFactory(database, policy);
    if (signIn) options.signIn = StoredCredentials(database);

    std::unique_ptr<TJobRunnerThread> runner;
    if (parser.isSet(runJobsOption)) {
        TJobRunner::Options runOptions;
        const ServerModuleSettings settings = ReadServerModuleSettings();
        runOptions.moduleFolders = parser.isSet(modulePathOption) ? parser.values(modulePathOption) : settings.folders;
        // Without a folder every job would fail for want of its module.
        if (runOptions.moduleFolders.isEmpty())
            return Fail(QStringLiteral("--run-jobs needs the server modules' folder: give --module-path, or set "
                                       "\"ServerPath\" under HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik"));
        runOptions.uiCodePage = settings.uiCodePage;
        const int pollMs = parser.value(pollOption).toInt(&ok);
        if (!ok || pollMs < 1) return Fail(QStringLiteral("not a valid --poll-ms: ") + parser.value(pollOption));
        runOptions.leaseMs = parser.value(leaseOption).toLongLong(&ok);
        if (!ok || runOptions.leaseMs < 100) return Fail(QStringLiteral("not a valid --lease-ms: ") + parser.value(leaseOption));
        runOptions.productId = parser.value(productOption).toInt(&ok);
        if (!ok) return Fail(QStringLiteral("not a valid --product-id: ") + parser.value(productOption));
        runner = std::make_unique<TJobRunnerThread>(database, runOptions, pollMs);
    }

    TAppServerDaemon daemon(options);
    QString error;
    if (!daemon.Listen(&error)) return Fail(QStringLiteral("cannot listen: ") + error);
    std::printf("kvappserver listening on %s:%u\n", daemon.Address().toString().toLocal8Bit().constData(),
                static_cast<unsigned>(daemon.Port()));
    if (daemon.Encrypted()) std::printf("kvappserver connections are TLS\n");
    std::printf("kvappserver database %s\n", database.c_str());
    TReportViewServer page([&] {
        ReportViewOptions o;
        o.port = static_cast<quint16>(reportPort);
        return o;
    }());
    if (!parser.isSet(noReportPageOption)) {
        if (page.Listen(&error)) {
            std::printf("kvappserver report page on http://127.0.0.1:%u%s\n", static_cast<unsigned>(page.Port()),
                        kReportViewPath);
        } else if (parser.isSet(reportPortOption)) {
            return Fail(error);
        } else {
            std::fprintf(stderr, "kvappserver: warning: %s; serving without the report page\n",
                         error.toLocal8Bit().constData());
        }
    }
    if (runner) std::printf("kvappserver runs jobs as %s\n", runner->Id().c_str());
    std::fflush(stdout);
    return app.exec();
}
