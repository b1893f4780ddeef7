// The command line of kvhost.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "DialogValues.h"

namespace kv::host {

struct HostOptions {
    // The module given with --plugin (absolute); "" runs the program's own library.
    QString PluginPath;
    // The report program to run (its code in the program table).
    QString ProgramCode;
    // "" means: taken from the sample database (its first user, that user's
    // company, the database's own name).
    QString UserID;
    QString CompanyID;
    QString DbName;
    // No work-center window: run the session once and print the outcome.
    bool Headless = false;
    // The user's notices instead of a program run: printed when headless (the
    // view's picture with --screenshot), else the work center opens with them.
    bool Notices = false;
    // A host request applied after an accepted Initialize: a JSON file holding
    // [Mode, [IsScheme, [entries, data]]], and/or the Mode alone.
    QString RequestFile;
    std::optional<int> Mode;  // 0 to 4
    // Values put into the dialog's controls before the request, which then names
    // those controls (DialogValues.h); needs Mode, excludes RequestFile.
    QList<DialogSetting> Settings;
    // After a session that queued a job (ResultCode 1): how long to wait for the
    // application server to run it and leave its report; 0 does not wait.
    int WaitReportSeconds = 0;
    // PNG of the work-center window; the plug-in's dialog goes beside it.
    QString ScreenshotPath;
    // The session's transcript, also written here.
    QString OutcomePath;
    // A demo installation whose registry file, modules and data are used.
    QString InstallDir;
    // UserID's credential for the application server, read from this file or
    // from standard input (see HostSignIn.h); needs UserID.
    QString CredentialFile;
    bool CredentialStdin = false;
};

// What a command line asks for, read without acting on it (nothing is printed,
// the process never exits): exactly one of the options of a run, the text --help
// or --version prints, or the reason of a usage error.
struct HostCommandLine {
    std::optional<HostOptions> Options;
    QString Print;
    QString Error;
};

// Reads the command line (program name first).
HostCommandLine ReadHostCommandLine(const QStringList& arguments);

// ReadHostCommandLine for kvhost's main: --help and --version print and exit;
// usage errors print the reason and give nullopt.
std::optional<HostOptions> ParseHostOptions(const QStringList& arguments);

// True when Qt has no screen to show a window on: no display, or a platform
// plug-in that draws nowhere.
bool NoDisplay();

}  // namespace kv::host
