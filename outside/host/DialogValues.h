// Values the host puts into the plug-in's dialog before it hands over a request
// (kvhost --set NAME=VALUE). The dialog checks the names a request carries but
// never takes its values, so a host that wants conditions filled sets them in the
// controls itself, the way an automation tool reaches a window: through Qt's
// object tree, where each control's widget carries the control ("kvControl"), the
// control's name is its objectName and its published properties are Qt
// properties.
#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "kv/Controller.h"
#include "kv/Variant.h"

namespace kv::host {

struct DialogSetting {
    // A control's name, or a component's name and one of its own controls'
    // ("sp03.BeginEdit"); matched without regard to case.
    QString Path;
    QString Value;

    // The form's control the request names: the path's first part.
    QString Control() const { return Path.section(QLatin1Char('.'), 0, 0); }
};

// "NAME=VALUE" or "NAME.CHILD=VALUE"; the value may be empty and may hold '='.
// nullopt with the reason in *error when there is no '=' or a name part is not
// an identifier (letters, digits, '_', not starting with a digit).
std::optional<DialogSetting> ParseDialogSetting(const QString& text, QString* error);

// Puts each value into its control in the form behind `handle`, in order: an
// ItemIndex when the control has one (the value must be a whole number), else
// Checked (true/false/1/0), else Text. Throws std::runtime_error naming the
// setting when there is no form, no such control, a value of the wrong kind, or
// a property the control refuses.
void ApplyDialogSettings(WindowHandle handle, const QList<DialogSetting>& settings);

// The request for settings: [mode, [True, [names, values]]] where names holds
// ["", control] once per control named and values the settings' texts, so the
// dialog checks the controls the host filled before it acts on the mode.
Variant SettingsRequest(int mode, const QList<DialogSetting>& settings);

}  // namespace kv::host
