/*
 * Picks the plug-in module for a program, builds the work-center object the session hands to the
 * plug-in, and runs a HostSession. When Unattended is set and KVN_HOST_SCRIPT is empty, the work
 * center's dialogs are rejected and its help pages left unopened, each logged. If the work center
 * cannot be created, a failed outcome is returned before any controller exists.
 */
#include "ProgramRunner.h"

#include <QDialog>
#include <QDir>

#include <exception>
#include <iostream>
#include <optional>
#include <utility>

#include "PluginModule.h"
#include "UnattendedDialogs.h"
#include "WorkCenter.h"

namespace kv::host {

ProgramRunner::ProgramRunner(RunnerSettings settings, const HostLog& log) : settings_(std::move(settings)), log_(log) {}

QString ProgramRunner::ModulePath(const WorkCenterDirectory& directory, const QString& code) const {
    // A set PluginPath overrides the lookup, so every program code runs that one module.
    if (!settings_.PluginPath.isEmpty()) return settings_.PluginPath;
    return QDir(settings_.ProgramFolder).absoluteFilePath(ProgramLibrary(directory, code));
}

Variant ProgramRunner::NewWorkCenter() const {
    WorkCenterOptions options;
    options.DatabasePath = settings_.SampleDatabase.toStdString();
    if (settings_.Unattended && qEnvironmentVariableIsEmpty("KVN_HOST_SCRIPT")) {
        options.RunModal = [this](QDialog& dialog) {
            log_.Line("work center: no one to answer \"" + dialog.windowTitle().toStdString() + "\", cancelled");
            return static_cast<int>(QDialog::Rejected);
        };
        options.OpenUrl = [this](const std::string& url) {
            log_.Line("work center: help page " + url);
            return false;
        };
    }
    return CreateWorkCenterManager(options);
}

SessionOutcome ProgramRunner::Run(const QString& modulePath, const Identity& identity, std::int32_t hostWindow,
                                  const SessionPlan& plan) const {
    log_.Line("plugin: " + modulePath.toStdString());
    // Never unloaded: the plug-in's objects and its Qt registrations may outlive
    // any one controller; loading it again only finds the loaded one.
    const PluginModule module(modulePath.toStdString());
    Variant workCenter;
    try {
        workCenter = NewWorkCenter();
    } catch (const std::exception& e) {
        log_.Line("error: the work-center object: " + Printable(e.what()));
        SessionOutcome failed;
        failed.Error = e.what();
        return failed;
    }
    // Nobody to click the plug-in's own boxes either: they are answered and said.
    std::optional<UnattendedDialogs> unattended;
    // Declared before the session and destroyed after Run returns, so unattended handling covers
    // the whole session, including letting the form go.
    if (settings_.Unattended) unattended.emplace(log_, std::cerr);
    HostSession session(module, std::move(workCenter), log_);
    return session.Run(identity, hostWindow, plan);
}

}  // namespace kv::host
