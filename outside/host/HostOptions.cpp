/*
 * Turns kvhost's argument list into HostOptions or a usage error without side effects, and wraps
 * that for main with printing and exiting. ReadHostCommandLine declares every option on a local
 * QCommandLineParser and lets it parse. It then applies the rules between options in a fixed
 * order, and the first rule that fails decides the message. Only after that are the values copied
 * into HostOptions, with paths made absolute. ParseHostOptions alone writes to the console or ends
 * the process; NoDisplay decides from environment variables alone whether Qt has a screen.
 */
#include "HostOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdlib>
#include <iostream>

namespace kv::host {

namespace {

// This is also the --program default, so a command line without --program still yields a code.
constexpr const char* kDefaultProgram = "HRWR07";
// The modes a host request has: 0 check, 1 submit, 2 quiet submit, 3 design, 4 query.
constexpr int kLastMode = 4;
// A queued job gets at most this long to appear.
constexpr int kMaxWaitReportSeconds = 3600;

// Relative paths resolve against the current directory at parse time, so a later change of
// directory does not move them. An empty value stays empty, meaning the option was not given.
QString AbsoluteOrEmpty(const QString& path) { return path.isEmpty() ? path : QFileInfo(path).absoluteFilePath(); }

// There are three outcomes: empty text gives nullopt with *ok true (no --mode), a number gives its
// value, and other text sets *ok false. The range is checked by the caller, so "7" parses here and
// is refused there.
std::optional<int> ParseMode(const QString& text, bool* ok) {
    *ok = true;
    if (text.isEmpty()) return std::nullopt;
    const int mode = text.toInt(ok);
    return *ok ? std::optional<int>(mode) : std::nullopt;
}

}  // namespace

HostCommandLine ReadHostCommandLine(const QStringList& arguments) {
    HostCommandLine line;
    // Returns a copy of line with only Error set, so Options stays nullopt on every usage error.
    const auto refuse = [&line](const QString& why) {
        line.Error = why;
        return line;
    };
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Reference host: a small work center that loads a report program's plug-in and drives its controller.\n"
        "Without a display (or with --headless) it runs the session once and prints the outcome.\n"
        "Exit code: 0 accepted, 1 refused (parameters or request), 2 failed, 64 usage.");
    // These are plain options, so --help and --version only fill Print below; nothing in this
    // function prints or exits.
    const QCommandLineOption help({"h", "help"}, "Displays this help.");
    const QCommandLineOption version({"v", "version"}, "Displays version information.");
    const QCommandLineOption plugin("plugin", "Run this module instead of the program's own library.", "path");
    const QCommandLineOption program("program", "The report program to run (default: HRWR07).", "code",
                                     kDefaultProgram);
    const QCommandLineOption user("user", "User ID handed to the plug-in (default: the sample database's first user).",
                                  "id");
    const QCommandLineOption company("company", "Company ID handed to the plug-in (default: the user's company).",
                                     "id");
    const QCommandLineOption db("db", "Database name handed to the plug-in (default: the sample database's name).",
                                "name");
    const QCommandLineOption headless("headless", "No window: run once, print the outcome and exit.");
    const QCommandLineOption notices(
        "notices", "Show the user's completion notices from the application server (headless: print them) instead "
                   "of running a program.");
    const QCommandLineOption request(
        "request", "After an accepted Initialize, apply the host request in this JSON file: [Mode, [IsScheme, values]].",
        "file");
    const QCommandLineOption mode("mode", "The request's Mode (0 check, 1 submit, 2 quiet submit, 3 design, 4 query).",
                                  "n");
    const QCommandLineOption set(
        "set",
        "Before the request, put VALUE into the dialog's control NAME (\"sp03.BeginEdit\" for a component's own "
        "control): its ItemIndex, Checked or Text. Repeatable; needs --mode; the request then names these controls.",
        "NAME=VALUE");
    const QCommandLineOption waitReport(
        "wait-report",
        "When the session queued a job, wait up to this many seconds for the application server to run it and print "
        "its report files (default 0: no wait).",
        "seconds");
    const QCommandLineOption screenshot("screenshot",
                                        "Save the work-center window as PNG; the dialog goes to <name>-dialog.png.",
                                        "file");
    const QCommandLineOption outcome("outcome", "Also write the session's transcript to this file.", "file");
    const QCommandLineOption install(
        "install", "Use the demo installation in this folder (registry file, modules, data).", "dir");
    const QCommandLineOption credentialFile(
        "credential-file", "Sign in to the application server as --user with the credential in this file's first line.",
        "file");
    const QCommandLineOption credentialStdin("credential-stdin",
                                             "Sign in as --user with the credential read from standard input.");
    parser.addOptions({help, version, plugin, program, user, company, db, headless, notices, request, mode, set, waitReport,
                       screenshot, outcome, install, credentialFile, credentialStdin});

    // parse takes the first argument as the program name. It fails on an unknown option or a
    // missing option value before help is considered, so "--bogus --help" gives an error, not
    // help.
    if (!parser.parse(arguments)) return refuse(parser.errorText());
    // --help wins over --version, and either one returns before any other check, so "--help --mode
    // 9" still prints help.
    if (parser.isSet(help)) {
        line.Print = parser.helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.Print = QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() +
                     QLatin1Char('\n');
        return line;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(QStringLiteral("unexpected argument ") + parser.positionalArguments().first());
    // The mode is read before --set because the --set rules below depend on it.
    bool modeOk = true;
    const std::optional<int> modeValue = ParseMode(parser.value(mode), &modeOk);
    if (!modeOk) return refuse(QStringLiteral("--mode wants an integer, not ") + parser.value(mode));
    // -1 and 5 are refused; 0 through kLastMode pass.
    if (modeValue && (*modeValue < 0 || *modeValue > kLastMode))
        return refuse(QStringLiteral("--mode %1 is no request mode (0 check, 1 submit, 2 quiet submit, 3 design, "
                                     "4 query)")
                          .arg(*modeValue));
    QList<DialogSetting> settings;
    // Each --set is parsed in turn, and the first malformed one ends the read with its own
    // message.
    for (const QString& text : parser.values(set)) {
        QString error;
        const std::optional<DialogSetting> setting = ParseDialogSetting(text, &error);
        if (!setting) return refuse(error);
        settings << *setting;
    }
    // --set without --mode is refused because the settings request carries a mode. --set with
    // --request is refused because the file would then be the one naming the controls.
    if (!settings.isEmpty() && !modeValue)
        return refuse(QStringLiteral("--set needs the --mode of the request that follows it"));
    if (!settings.isEmpty() && parser.isSet(request))
        return refuse(QStringLiteral("--set and --request exclude each other (the request names the controls --set "
                                     "fills)"));
    int waitSeconds = 0;
    if (parser.isSet(waitReport)) {
        bool ok = false;
        waitSeconds = parser.value(waitReport).toInt(&ok);
        // toInt fails on fractions and words, so "1.5" and "ten" are refused just like -1 or 3601.
        if (!ok || waitSeconds < 0 || waitSeconds > kMaxWaitReportSeconds)
            return refuse(QStringLiteral("--wait-report wants seconds from 0 to %1, not %2")
                              .arg(kMaxWaitReportSeconds)
                              .arg(parser.value(waitReport)));
    }

    if (parser.isSet(credentialFile) && parser.isSet(credentialStdin))
        return refuse(QStringLiteral("--credential-file and --credential-stdin exclude each other"));
    // A credential belongs to one user: the host never guesses whose it is.
    if ((parser.isSet(credentialFile) || parser.isSet(credentialStdin)) && parser.value(user).trimmed().isEmpty())
        return refuse(QStringLiteral("a credential needs the --user it belongs to"));

    HostOptions options;
    options.PluginPath = AbsoluteOrEmpty(parser.value(plugin));
    // The code is trimmed and uppercased, so " hrwr07 " selects HRWR07.
    options.ProgramCode = parser.value(program).trimmed().toUpper();
    options.UserID = parser.value(user);
    options.CompanyID = parser.value(company);
    options.DbName = parser.value(db);
    options.Headless = parser.isSet(headless);
    options.Notices = parser.isSet(notices);
    options.RequestFile = AbsoluteOrEmpty(parser.value(request));
    options.Mode = modeValue;
    options.Settings = settings;
    options.WaitReportSeconds = waitSeconds;
    options.ScreenshotPath = AbsoluteOrEmpty(parser.value(screenshot));
    options.OutcomePath = AbsoluteOrEmpty(parser.value(outcome));
    options.InstallDir = AbsoluteOrEmpty(parser.value(install));
    options.CredentialFile = AbsoluteOrEmpty(parser.value(credentialFile));
    options.CredentialStdin = parser.isSet(credentialStdin);
    line.Options = options;
    return line;
}

// Usage errors go to standard error with a "kvhost:" prefix and leave the exit code to the caller.
// Help and version text goes to standard output, and the process then ends with 0.
std::optional<HostOptions> ParseHostOptions(const QStringList& arguments) {
    const HostCommandLine line = ReadHostCommandLine(arguments);
    if (!line.Error.isEmpty()) {
        std::cerr << "kvhost: " << line.Error.toStdString() << "\n";
        return std::nullopt;
    }
    if (!line.Print.isEmpty()) {
        std::cout << line.Print.toStdString() << std::flush;
        std::exit(0);
    }
    return line.Options;
}

bool NoDisplay() {
    // A QT_QPA_PLATFORM starting with offscreen or minimal, including forms with options after a
    // colon, means no screen. Any other non-empty platform is taken to have one, even without
    // DISPLAY. Only when the variable is unset or empty do DISPLAY and WAYLAND_DISPLAY decide,
    // both being empty meaning no screen.
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (platform.startsWith(QLatin1String("offscreen")) || platform.startsWith(QLatin1String("minimal")))
        return true;
    if (!platform.isEmpty()) return false;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

}  // namespace kv::host
