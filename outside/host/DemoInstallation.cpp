/*
 * Maps a demo installation's root folder to the fixed paths beneath it, checks that the folder
 * holds one, points this process's environment at it and gives the application server's database
 * rights rows. Every path getter builds on the normalized root_, so Check, UseForThisProcess and
 * GrantDemoRights all look at the same tree. GrantDemoRights reads the same KVN_ variables that
 * UseForThisProcess sets. Calling it after that, or after a caller's own overrides, makes it use
 * the databases the rest of the process will use.
 */
#include "DemoInstallation.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

#include "ReportCounterStore.h"
#include "WorkCenterDirectory.h"

namespace kv::host {

namespace {

// qEnvironmentVariableIsEmpty is true both for an unset variable and for one set to an empty
// string, so an empty override is replaced and only a non-empty value survives. Each value this
// sets is added to `set` as NAME=value.
void SetUnlessSet(const char* name, const QString& value, QStringList& set) {
    if (!qEnvironmentVariableIsEmpty(name)) return;
    qputenv(name, value.toLocal8Bit());
    set << QStringLiteral("%1=%2").arg(QLatin1String(name), value);
}

}  // namespace

// A relative root is made absolute against the current directory and then cleaned. From /home/u,
// "demo/./x/.." becomes /home/u/demo, so every derived path is absolute.
DemoInstallation::DemoInstallation(QString root) : root_(QDir::cleanPath(QDir(std::move(root)).absolutePath())) {}

QString DemoInstallation::RegistryFile() const { return root_ + QStringLiteral("/registry.reg"); }
QString DemoInstallation::ClientPath() const { return root_ + QStringLiteral("/Client"); }
QString DemoInstallation::ServerPath() const { return root_ + QStringLiteral("/Server"); }
QString DemoInstallation::ClientModules() const { return ClientPath() + QStringLiteral("/C_PKG"); }
QString DemoInstallation::ServerModules() const { return ServerPath() + QStringLiteral("/S_PKG"); }
QString DemoInstallation::HostModules() const { return root_ + QStringLiteral("/bin"); }
QString DemoInstallation::SampleDatabase() const { return root_ + QStringLiteral("/Data/FenmorSample.sqlite"); }
QString DemoInstallation::AppServerDatabase() const { return root_ + QStringLiteral("/Data/appserver.sqlite"); }
QString DemoInstallation::HelpFolder() const { return root_ + QStringLiteral("/Data/Help"); }
QString DemoInstallation::UpdateFolder() const { return root_ + QStringLiteral("/Data/Update"); }
QString DemoInstallation::LogFolder() const { return ClientPath() + QStringLiteral("/Log"); }

// Only the registry file is tested; the module and data folders are not looked at.
bool DemoInstallation::Check(QString* why) const {
    if (!QFileInfo(RegistryFile()).isFile()) {
        if (why) *why = QStringLiteral("%1 is not a demo installation (no registry.reg; scripts/demo-install makes one)")
                            .arg(root_);
        return false;
    }
    return true;
}

QStringList DemoInstallation::UseForThisProcess() const {
    QStringList set;
    SetUnlessSet("KVN_REGISTRY", RegistryFile(), set);
    // Outside modules loaded by name (the translation library, server modules)
    // are found in the installation's module folders.
    SetUnlessSet("KVN_LIBRARY_PATH", ClientModules() + QLatin1Char(':') + ServerModules(), set);
    SetUnlessSet("KVN_SAMPLE_DB", SampleDatabase(), set);
    SetUnlessSet("KVN_APPSERVER_DB", AppServerDatabase(), set);
    SetUnlessSet("KVN_HELP_DIR", HelpFolder(), set);
    SetUnlessSet("KVN_UPDATE_DIR", UpdateFolder(), set);
    return set;
}

int DemoInstallation::GrantDemoRights(QString* why) const {
    auto chosen = [](const char* name, const QString& own) {
        return qEnvironmentVariableIsEmpty(name) ? own : qEnvironmentVariable(name);
    };
    // The sample database is read first; if that read fails the call ends with -1 before the
    // rights database is opened.
    const WorkCenterDirectory directory = ReadWorkCenterDirectory(chosen("KVN_SAMPLE_DB", SampleDatabase()));
    if (!directory.Error.isEmpty()) {
        if (why) *why = directory.Error;
        return -1;
    }
    int added = 0;
    try {
        appserver::TReportCounterStore store(chosen("KVN_APPSERVER_DB", AppServerDatabase()).toStdString());
        for (const UserEntry& user : directory.Users) {
            for (const ProgramEntry& program : directory.Programs) {
                const std::string userId = user.ID.toStdString(), code = program.Code.toStdString();
                // Each user is paired with each program, so 3 users and 5 programs give 15 checks.
                // Only the pairs without a row are written and counted in the returned total.
                if (store.Rights(userId, code)) continue;
                // Everything allowed, as a server that does not deny answers
                // for a user without a row.
                store.SetRights(userId, code, appserver::RightsRow{code + ",Y,Y,YYYYYYYY,,", "", "", "", {}});
                ++added;
            }
        }
    } catch (const std::exception& e) {
        // Any std::exception from opening or writing the store turns into -1 with its message.
        if (why) *why = QString::fromStdString(e.what());
        return -1;
    }
    return added;
}

}  // namespace kv::host
