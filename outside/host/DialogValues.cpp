/*
 * Parses --set NAME=VALUE arguments, pushes each value into the named control of the plug-in's
 * live dialog through Qt properties, and builds the request that tells the dialog which controls
 * were filled. ParseDialogSetting runs first, on the command line. ApplyDialogSettings then walks
 * the dialog's object tree for each setting and hands the control to Put. SettingsRequest is built
 * from the same list, so the names it carries match the controls just filled.
 */
#include "DialogValues.h"

#include <QApplication>
#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

#include <stdexcept>
#include <vector>

#include "PluginObjects.h"

namespace kv::host {

namespace {

bool HasProperty(const QObject& object, const char* name) { return object.property(name).isValid(); }

// Never returns, so each refusing branch in Put ends there.
[[noreturn]] void Refuse(const DialogSetting& setting, const QString& why) {
    throw std::runtime_error(QStringLiteral("--set %1=%2: %3").arg(setting.Path, setting.Value, why).toStdString());
}

void Put(QObject& control, const DialogSetting& setting) {
    const char* property = nullptr;
    QVariant value;
    // The order decides for controls with several of these properties: one with both ItemIndex and
    // Text is given an item number, never text.
    if (HasProperty(control, "ItemIndex")) {
        bool ok = false;
        value = setting.Value.toInt(&ok);
        if (!ok) Refuse(setting, QStringLiteral("%1 takes an item number").arg(control.objectName()));
        property = "ItemIndex";
    } else if (HasProperty(control, "Checked")) {
        const QString v = setting.Value.toLower();
        if (v != QLatin1String("true") && v != QLatin1String("false") && v != QLatin1String("1") && v != QLatin1String("0"))
            Refuse(setting, QStringLiteral("%1 takes true or false").arg(control.objectName()));
        // Case is ignored: "TRUE" and "1" check the control, "False" and "0" clear it, and
        // anything else, such as "yes", is refused.
        value = v == QLatin1String("true") || v == QLatin1String("1");
        property = "Checked";
    } else if (HasProperty(control, "Text")) {
        value = setting.Value;
        property = "Text";
    } else {
        Refuse(setting, QStringLiteral("%1 takes no value").arg(control.objectName()));
    }
    // Reading the value back catches a control whose setter adjusts or ignores what it is given.
    // QObject::setProperty also returns false for a property the class does not declare, so a
    // dynamic property is refused as well.
    if (!control.setProperty(property, value) || control.property(property) != value)
        Refuse(setting, QStringLiteral("%1 did not take it as its %2").arg(control.objectName(), QLatin1String(property)));
}

}  // namespace

std::optional<DialogSetting> ParseDialogSetting(const QString& text, QString* error) {
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)*$"));
    const qsizetype equals = text.indexOf(QLatin1Char('='));
    if (equals < 0) {
        *error = QStringLiteral("--set wants NAME=VALUE, not %1").arg(text);
        return std::nullopt;
    }
    // The split is at the first '=', so "Memo=a=b" gives Path "Memo" and Value "a=b", and "Memo="
    // gives an empty value.
    DialogSetting setting{text.left(equals), text.mid(equals + 1)};
    if (!kName.match(setting.Path).hasMatch()) {
        *error = QStringLiteral("--set %1: \"%2\" is no control name").arg(text, setting.Path);
        return std::nullopt;
    }
    return setting;
}

void ApplyDialogSettings(WindowHandle handle, const QList<DialogSetting>& settings) {
    // With nothing to set, the handle is never looked at, so a run without --set needs no dialog.
    if (settings.isEmpty()) return;
    QObject* form = handle ? ControlOf(QWidget::find(static_cast<WId>(handle))) : nullptr;
    if (!form) throw std::runtime_error("--set: the plug-in shows no dialog to fill");
    for (const DialogSetting& setting : settings) {
        QObject* control = form;
        // Each dotted part is looked up inside the previous one: "sp03.BeginEdit" finds sp03 in
        // the form, then BeginEdit inside sp03.
        for (const QString& part : setting.Path.split(QLatin1Char('.'))) {
            control = FindControl(control, part);
            if (!control) Refuse(setting, QStringLiteral("the dialog has no control %1").arg(part));
        }
        Put(*control, setting);
    }
}

Variant SettingsRequest(int mode, const QList<DialogSetting>& settings) {
    std::vector<Variant> names, values;
    QStringList named;
    for (const DialogSetting& setting : settings) {
        values.push_back(Variant(setting.Value.toStdString()));
        // Values are pushed once per setting, but names only once per first part, compared without
        // case. sp03.BeginEdit=1, SP03.EndEdit=5 and Memo=x give the names ["","sp03"] and
        // ["","Memo"] and the values "1", "5" and "x".
        if (named.contains(setting.Control(), Qt::CaseInsensitive)) continue;
        named << setting.Control();
        names.push_back(Variant::ArrayOf({Variant(""), Variant(setting.Control().toStdString())}));
    }
    const Variant data = Variant::ArrayOf({Variant::ArrayOf(std::move(names)), Variant::ArrayOf(std::move(values))});
    return Variant::ArrayOf({Variant(static_cast<std::int32_t>(mode)), Variant::ArrayOf({Variant(true), data})});
}

}  // namespace kv::host
