// kvhost: the reference host of report-program plug-ins. With a display it is a
// small work center; without one (or with --headless) it runs one session and
// prints the outcome.
#include <QApplication>
#include <QTimer>

#include <cstdlib>
#include <iostream>
#include <set>
#include <string>

#include "DemoInstallation.h"
#include "DialogValues.h"
#include "HostLog.h"
#include "HostOptions.h"
#include "HostRequest.h"
#include "HostScreenshot.h"
#include "HostSession.h"
#include "HostSignIn.h"
#include "NoticesView.h"
#include "ProgramRunner.h"
#include "ReportRuns.h"
#include "WorkCenter.h"
#include "WorkCenterDirectory.h"
#include "WorkCenterWindow.h"
#include "kv/ReportFiles.h"

namespace {

using namespace kv::host;

// Without a display and without a chosen platform Qt would abort; a host that
// only drives the controller must still run, so fall back to offscreen.
void ChooseOffscreenWithoutDisplay() {
    if (std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// The whole command line is kvhost's own: Qt would take "-plugin" for one of its
// options, so the application sees the program name alone.
QStringList CommandLine(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

void Report(const HostLog& log, const QString& line) { log.Line(line.toStdString()); }

// Everything a run needs that the command line and the installation decide.
struct HostSetup {
    HostOptions Options;
    std::optional<kv::Variant> Request;
    WorkCenterDirectory Directory;
    RunnerSettings Runner;
};

// False (after saying why) when the command line cannot be carried out.
bool PrepareSetup(const HostOptions& options, HostLog& log, HostSetup& setup) {
    setup.Options = options;
    QString error;
    if (!options.OutcomePath.isEmpty() && !log.AddFile(options.OutcomePath, &error)) {
        std::cerr << "kvhost: " << error.toStdString() << "\n";
        return false;
    }
    QString programFolder = QCoreApplication::applicationDirPath();
    if (!options.InstallDir.isEmpty()) {
        const DemoInstallation install(options.InstallDir);
        if (!install.Check(&error)) {
            Report(log, QStringLiteral("error: ") + error);
            return false;
        }
        Report(log, QStringLiteral("install: ") + install.Root());
        for (const QString& set : install.UseForThisProcess()) Report(log, QStringLiteral("install: ") + set);
        const int granted = install.GrantDemoRights(&error);
        if (granted < 0) Report(log, QStringLiteral("warning: the demo users' rights were not stored: ") + error);
        else if (granted > 0) Report(log, QStringLiteral("install: rights rows added: %1").arg(granted));
        programFolder = install.ClientModules();
    }
    // Before any plug-in is loaded: its connection reads the sign-in when it opens.
    if (!SignInForPlugIns(options, std::cin, log)) return false;
    if (!options.Settings.isEmpty()) setup.Request = SettingsRequest(*options.Mode, options.Settings);
    else setup.Request = BuildHostRequest(options.RequestFile, options.Mode, &error);
    if (!error.isEmpty()) {
        Report(log, QStringLiteral("error: ") + error);
        return false;
    }
    setup.Directory = ReadWorkCenterDirectory(QString::fromStdString(kv::SampleDatabasePath()));
    if (!setup.Directory.Error.isEmpty())
        Report(log, QStringLiteral("work center: the sample database is not usable: ") + setup.Directory.Error);
    setup.Runner.ProgramFolder = programFolder;
    setup.Runner.PluginPath = options.PluginPath;
    setup.Runner.SampleDatabase = setup.Directory.DatabasePath;
    return true;
}

Identity GivenIdentity(const HostOptions& options) { return {options.UserID, options.CompanyID, options.DbName}; }

SessionPlan HeadlessPlan(const HostSetup& setup, const HostLog& log) {
    SessionPlan plan;
    plan.Request = setup.Request;
    const QString dialogShot =
        setup.Options.ScreenshotPath.isEmpty() ? QString() : DialogImagePath(setup.Options.ScreenshotPath);
    if (!setup.Options.Settings.isEmpty()) {
        // The dialog is filled as a user finds it: shown once, so that what its
        // show handler sets up is there before the values go in.
        plan.Show = FormShowing::Briefly;
        plan.BeforeRequest = [&setup, &log, dialogShot](kv::TDLLBaseController& controller) {
            ApplyDialogSettings(controller.GetHandle(), setup.Options.Settings);
            for (const DialogSetting& setting : setup.Options.Settings)
                Report(log, QStringLiteral("set %1=%2").arg(setting.Path, setting.Value));
            if (dialogShot.isEmpty()) return;
            QString error;
            if (SaveWindowImage(controller.GetHandle(), dialogShot, &error))
                Report(log, QStringLiteral("screenshot: ") + dialogShot + QStringLiteral(" (filled)"));
            else Report(log, QStringLiteral("screenshot of the filled dialog: ") + error);
        };
    }
    if (setup.Options.ScreenshotPath.isEmpty()) return plan;
    // Shown for a moment so that there is a picture of it; nobody works with it.
    plan.Show = FormShowing::Briefly;
    const QString path = dialogShot;
    plan.FormShown = [path, &log](kv::TDLLBaseController& controller) {
        QString error;
        if (SaveWindowImage(controller.GetHandle(), path, &error)) Report(log, QStringLiteral("screenshot: ") + path);
        else Report(log, QStringLiteral("screenshot of the dialog: ") + error);
    };
    return plan;
}

// The work center as it stands after the run, drawn offscreen: its fields, the
// program list and the run's transcript.
void SaveHeadlessPicture(const HostSetup& setup, const ProgramRunner& runner, HostLog& log,
                         const QStringList& transcript, const SessionOutcome& outcome) {
    WindowSettings settings{GivenIdentity(setup.Options), setup.Options.ProgramCode, std::nullopt, QString()};
    WorkCenterWindow window(setup.Directory, runner, log, settings);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    for (const QString& line : transcript) window.AppendLog(line);
    window.ShowOutcome(setup.Options.ProgramCode, outcome);
    QCoreApplication::processEvents();
    QString error;
    const QString& path = setup.Options.ScreenshotPath;
    if (SaveWidgetImage(window, path, &error)) Report(log, QStringLiteral("screenshot: ") + path);
    else Report(log, QStringLiteral("screenshot: ") + error);
}

// What a request left: the report runs that appeared in the report folder while
// the session ran (a direct query, a design run), and for a queued job its
// number and, when asked to wait, its run once the application server made it.
void ReportRunsOfSession(const HostSetup& setup, const HostLog& log, const std::string& folder,
                         const std::set<std::string>& before, const SessionOutcome& outcome) {
    int files = 0;
    for (const std::string& stem : ReportRunStems(folder)) {
        if (before.count(stem)) continue;
        for (const QString& file : ReportRunFiles(folder, stem)) {
            Report(log, QStringLiteral("report: ") + file);
            ++files;
        }
    }
    if (files == 0) Report(log, QStringLiteral("report: none in ") + QString::fromStdString(folder));
    if (outcome.ResultCode != 1 || !outcome.ResultData.IsText()) return;
    const std::string jobNo = outcome.ResultData.ToString();
    Report(log, QStringLiteral("job: ") + QString::fromStdString(Printable(jobNo)));
    const int seconds = setup.Options.WaitReportSeconds;
    if (seconds <= 0 || jobNo.empty()) return;
    const std::string stem = WaitForJobRun(folder, jobNo, seconds * 1000);
    if (stem.empty()) {
        Report(log, QStringLiteral("job %1: no report within %2 s").arg(QString::fromStdString(Printable(jobNo))).arg(seconds));
        return;
    }
    for (const QString& file : ReportRunFiles(folder, stem))
        Report(log, QStringLiteral("job %1 report: %2").arg(QString::fromStdString(Printable(jobNo)), file));
}

int RunHeadless(const HostSetup& setup, HostLog& log) {
    QStringList transcript;
    if (!setup.Options.ScreenshotPath.isEmpty())
        log.AddSink([&transcript](const std::string& line) { transcript << QString::fromStdString(line); });
    RunnerSettings settings = setup.Runner;
    settings.Unattended = true;
    const ProgramRunner runner(settings, log);
    const Identity identity = ChooseIdentity(setup.Directory, GivenIdentity(setup.Options));
    const std::string reportFolder = kv::ReportFolder();
    const std::set<std::string> runsBefore = ReportRunStems(reportFolder);
    // No host window: nothing of the host's is on screen for the form to repaint.
    const SessionOutcome outcome = runner.Run(runner.ModulePath(setup.Directory, setup.Options.ProgramCode), identity,
                                              0, HeadlessPlan(setup, log));
    if (setup.Request) ReportRunsOfSession(setup, log, reportFolder, runsBefore, outcome);
    if (!setup.Options.ScreenshotPath.isEmpty()) SaveHeadlessPicture(setup, runner, log, transcript, outcome);
    return outcome.ExitCode;
}

// --notices without a window: the signed-in user's notices as lines, and the
// view's picture with --screenshot. Exit 0 when they were read (none is no
// failure), 2 when the server could not be asked.
int ShowNoticesHeadless(const HostSetup& setup, HostLog& log) {
    const QString user = ChooseIdentity(setup.Directory, GivenIdentity(setup.Options)).UserID;
    const NoticeRead read = ReadNoticesFromServer(user);
    Report(log, QStringLiteral("notices of %1%2").arg(user, read.Source.isEmpty() ? QString() : " (" + read.Source + ")"));
    // Texts come from the server: control characters are shown, never obeyed.
    for (const QString& line : NoticeLines(read, user))
        Report(log, QStringLiteral("notice: ") + QString::fromStdString(Printable(line.toStdString())));
    if (!setup.Options.ScreenshotPath.isEmpty()) {
        NoticesView view(user, [&read](const QString&) { return read; });
        view.setAttribute(Qt::WA_DontShowOnScreen);
        view.show();
        QCoreApplication::processEvents();
        QString error;
        const QString& path = setup.Options.ScreenshotPath;
        if (SaveWidgetImage(view, path, &error)) Report(log, QStringLiteral("screenshot: ") + path);
        else Report(log, QStringLiteral("screenshot: ") + error);
    }
    return read.Error.isEmpty() ? kExitAccepted : kExitFailed;
}

int RunWindow(QApplication& app, const HostSetup& setup, HostLog& log) {
    const ProgramRunner runner(setup.Runner, log);
    const QString& shot = setup.Options.ScreenshotPath;
    WindowSettings settings{GivenIdentity(setup.Options), setup.Options.ProgramCode, setup.Request,
                            shot.isEmpty() ? QString() : DialogImagePath(shot)};
    WorkCenterWindow window(setup.Directory, runner, log, settings);
    window.show();
    if (setup.Options.Notices) window.ShowNotices();
    if (!shot.isEmpty()) {
        QTimer::singleShot(0, &window, [&window, &log, shot] {
            QString error;
            if (SaveWidgetImage(window, shot, &error)) Report(log, QStringLiteral("screenshot: ") + shot);
            else Report(log, QStringLiteral("screenshot: ") + error);
        });
    }
    return app.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    ChooseOffscreenWithoutDisplay();
    const QStringList arguments = CommandLine(argc, argv);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName("kvhost");
    QApplication::setApplicationVersion("0.2");

    const auto options = ParseHostOptions(arguments);
    if (!options) return kExitUsage;
    if (!options->Settings.isEmpty() && !options->Headless && !NoDisplay()) {
        // The window's Run shows the dialog to a user, who fills it.
        std::cerr << "kvhost: --set fills the dialog of a headless run only (add --headless)\n";
        return kExitUsage;
    }
    HostLog log;
    log.AddStream(std::cout);
    HostSetup setup;
    if (!PrepareSetup(*options, log, setup)) return kExitUsage;
    if ((options->Headless || NoDisplay()) && options->Notices) return ShowNoticesHeadless(setup, log);
    if (options->Headless || NoDisplay()) return RunHeadless(setup, log);

    return RunWindow(app, setup, log);
}
