// TfrmBaseGene's input checks: required inputs painted and checked when the user
// confirms, date and year-month inputs masked when entered and checked when left,
// the handlers the inputs and buttons had kept and run after a passing check, and
// the exit check the page guard runs.
#include "forms/BaseGene.h"

#include <QPointer>

#include "components/SelectPnl.h"
#include "language/LibRTTI.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "platform/Spin.h"
#include "platform/StdCtrls.h"

namespace kv {

namespace {

const QString kOnEnter = QStringLiteral(".OnEnter");
const QString kOnExit = QStringLiteral(".OnExit");
const QString kOnClick = QStringLiteral(".OnClick");

// The names of a comma list, trimmed, empty ones left out.
QStringList ListNames(const QString& list) {
    QStringList names;
    for (const QString& piece : list.split(QLatin1Char(',')))
        if (const QString name = piece.trimmed(); !name.isEmpty()) names << name;
    return names;
}

// One entry of a required list: name [";" flag [";" part]].
struct TRequiredEntry {
    QString Name;
    bool Checked = true;
    int Part = 0;  // for a selection panel: 0 all inputs, 1 begin, 2 end, 3 list
};

std::vector<TRequiredEntry> RequiredEntries(const QString& list) {
    std::vector<TRequiredEntry> entries;
    for (const QString& entry : list.split(QLatin1Char(','))) {
        const QStringList pieces = entry.split(QLatin1Char(';'));
        TRequiredEntry e;
        e.Name = pieces.value(0).trimmed();
        if (e.Name.isEmpty()) continue;
        const QString flag = pieces.value(1).trimmed();
        bool number = false;
        flag.toInt(&number);
        e.Checked = !(number || flag.compare(QLatin1String("N"), Qt::CaseInsensitive) == 0);
        bool readable = false;
        const int part = pieces.value(2).trimmed().toInt(&readable);
        e.Part = readable && part >= 0 && part <= 3 ? part : 0;
        entries.push_back(e);
    }
    return entries;
}

// A date or year-month text an input may be left with: blank, or a valid value.
bool DateTextAccepted(const QString& text, bool yearMonth, const TDateStyle& style) {
    if (!yearMonth) return ToStoredDate(text, style).has_value();
    const QString trimmed = text.trimmed();
    if (trimmed == style.Separator.left(1)) return true;
    return ToStoredYearMonth(trimmed, style).has_value();
}

TSelectPanel::TDateType PanelDateType(int kind) {
    return kind >= 1 && kind <= 5 ? static_cast<TSelectPanel::TDateType>(kind) : dt_NoneCare;
}

// The selection panel a control belongs to (the control itself when it is one).
TSelectPanel* PanelOf(TControl* control) {
    for (TControl* c = control; c; c = c->Parent())
        if (auto* panel = qobject_cast<TSelectPanel*>(c)) return panel;
    return nullptr;
}

}  // namespace

// ---- date and year-month inputs ---------------------------------------------------------

void TfrmBaseGene::SetDateFields(const QString& names) {
    QString list = names.trimmed();
    if (list == FDateFields) return;
    if (!FDateFields.isEmpty()) UnhookDateInputs(FDateFields);
    // A list without the print date adds its names in front of those declared
    // before: each layer declares only its own inputs.
    if (!list.contains(QLatin1String("edPrintDate")) && !FDateFields.isEmpty())
        list += QLatin1Char(',') + FDateFields;
    FDateFields = list;
    HookDateInputs(FDateFields);
}

void TfrmBaseGene::SetYearMonthFields(const QString& names) {
    const QString list = names.trimmed();
    if (list == FYearMonthFields) return;
    if (!FYearMonthFields.isEmpty()) UnhookDateInputs(FYearMonthFields);
    FYearMonthFields = list;
    HookDateInputs(FYearMonthFields);
}

void TfrmBaseGene::HookDateInputs(const QString& names) {
    for (const QString& name : ListNames(names)) {
        auto* control = qobject_cast<TWinControl*>(FindComponent(name));
        if (!control) continue;
        // An input already hooked (named in both lists) keeps the handlers saved
        // the first time, not the hooks themselves.
        if (!FSavedDateHandlers.contains(name + kOnEnter)) {
            FSavedDateHandlers[name + kOnEnter] = control->OnEnter;
            FSavedDateHandlers[name + kOnExit] = control->OnExit;
        }
        control->OnEnter = FOnDateFieldEnter;
        control->OnExit = FOnDateFieldExit;
        if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
            panel->SetValueType(vt_Date);
            panel->SetDateSign(GetDateSeparator());
            panel->SetDateType(PanelDateType(GetDateFormatKind()));
            // The focus enters a panel's own inputs, never the panel: the panel
            // takes its mask now, as entering it would give it.
            if (FYearMonthFields.contains(name) && !FDateFields.contains(name))
                CheckYearMonthInput(panel, true);
            else
                CheckDateInput(panel, true);
        }
    }
}

void TfrmBaseGene::UnhookDateInputs(const QString& names) {
    for (const QString& name : ListNames(names)) {
        auto* control = qobject_cast<TWinControl*>(FindComponent(name));
        if (!control) continue;
        const auto enter = FSavedDateHandlers.find(name + kOnEnter);
        const auto exit = FSavedDateHandlers.find(name + kOnExit);
        control->OnEnter = enter != FSavedDateHandlers.end() ? enter->second : TNotifyEvent();
        control->OnExit = exit != FSavedDateHandlers.end() ? exit->second : TNotifyEvent();
        // Hooked again later, the input's handlers of that time are the ones kept.
        FSavedDateHandlers.erase(name + kOnEnter);
        FSavedDateHandlers.erase(name + kOnExit);
    }
}

void TfrmBaseGene::DateFieldEnter(TObject* Sender) {
    FValidationFailed = false;
    if (auto* control = dynamic_cast<TWinControl*>(Sender)) RunDateEvent(control, true);
}

void TfrmBaseGene::DateFieldExit(TObject* Sender) {
#if KV_EDITION >= 9
    // The user is leaving through Cancel: nothing is checked.
    if (btnCancel && ActiveControl() == btnCancel) return;
#endif
    FValidationFailed = false;
    if (auto* control = dynamic_cast<TWinControl*>(Sender)) RunDateEvent(control, false);
}

void TfrmBaseGene::RunDateEvent(TWinControl* control, bool entering) {
    QPointer<TWinControl> alive(control);
    const QString name = control->Name();
    // Found anywhere in the list's text, as the inputs are told apart by name.
    if (!name.isEmpty() && FDateFields.contains(name))
        FValidationFailed = FValidationFailed || !CheckDateInput(control, entering);
    else if (!name.isEmpty() && FYearMonthFields.contains(name))
        FValidationFailed = FValidationFailed || !CheckYearMonthInput(control, entering);
    if (FValidationFailed || !alive) return;
    const auto saved = FSavedDateHandlers.find(name + (entering ? kOnEnter : kOnExit));
    if (saved == FSavedDateHandlers.end() || !saved->second) return;
    const TNotifyEvent handler = saved->second;  // a copy: the handler may re-hook the input
    handler(control);
}

bool TfrmBaseGene::CheckDateInput(TControl* control, bool entering) {
    return CheckDateLikeInput(control, entering, false);
}

bool TfrmBaseGene::CheckYearMonthInput(TControl* control, bool entering) {
    return CheckDateLikeInput(control, entering, true);
}

bool TfrmBaseGene::CheckDateLikeInput(TControl* control, bool entering, bool yearMonth) {
    auto* panel = qobject_cast<TSelectPanel*>(control);
    auto* edit = qobject_cast<TCustomEdit*>(control);
    if (!panel && !edit) {
        const QString text =
            yearMonth ? BaseText(QStringLiteral("sYMPramError"),
                                 QStringLiteral("判断年月的函数第一个参数错误, 只能传下列三种物件:"))
                      : BaseText(QStringLiteral("sDatePramError"),
                                 QStringLiteral("判断日期的函数第一个参数错误, 只能传下列三种物件:"));
        ShowMessageDialog(text + QLatin1Char('\r') + QStringLiteral("TSelectPanel, TMaskedit, TEdit"), mtError,
                          MsgDlgButton(mbOK));
        return false;
    }
    const TDateStyle style = DateStyle();
    if (entering) {
        const QString mask = yearMonth ? YearMonthMask(style) : DateMask(style);
        if (panel) {
            if (panel->EditMask() != mask) panel->SetEditMask(mask);
        } else if (auto* masked = qobject_cast<TCustomMaskEdit*>(control)) {
            if (masked->EditMask() != mask) masked->SetEditMask(mask);
        } else if (edit->Text().trimmed().isEmpty()) {
            // A plain edit shows the empty picture; a date it holds is not wiped.
            edit->SetTextValue(yearMonth ? EmptyYearMonthText(style) : EmptyDateText(style));
        }
        return true;
    }
    std::vector<TCustomEdit*> edits;
    if (panel)
        edits = {panel->BeginEdit(), panel->EndEdit()};
    else
        edits = {edit};
    for (TCustomEdit* e : edits) {
        if (DateTextAccepted(e->Text(), yearMonth, style)) continue;
        QPointer<TCustomEdit> failing(e);
        ShowMessageCode(QStringLiteral("E;000005"));
        if (failing) FocusInput(failing);
        return false;
    }
    return true;
}

// ---- required inputs ---------------------------------------------------------------------

void TfrmBaseGene::SetRequiredFields(const QString& names) {
    const QString list = names.trimmed();
    // The painting of the list before goes.
    if (!FRequiredFields.isEmpty()) RestoreColors(this);
    FRequiredFields = list;
    bool named = false;
    for (const TRequiredEntry& entry : RequiredEntries(list)) {
        TComponent* component = FindComponent(entry.Name);
        if (!component) continue;
        PaintRequired(component, entry.Part);
        named = true;
    }
    if (!named) return;
    for (const QString& name : ConfirmationButtonNames())
        if (auto* button = qobject_cast<TControl*>(FindComponent(name))) RouteThroughRequiredCheck(button);
}

void TfrmBaseGene::PaintRequired(TComponent* component, int part) {
    if (auto* panel = qobject_cast<TSelectPanel*>(component)) {
        if (part == 0 || part == 1) panel->BeginEdit()->SetColor(kRequiredColor);
        if (part == 0 || part == 2) panel->EndEdit()->SetColor(kRequiredColor);
        if (part == 0 || part == 3) panel->ListView()->SetColor(kRequiredColor);
        return;
    }
    if (auto* control = qobject_cast<TControl*>(component)) control->SetColor(kRequiredColor);
}

QStringList TfrmBaseGene::ConfirmationButtonNames() const {
    return {QStringLiteral("btnOk"), QStringLiteral("btnQuery"), QStringLiteral("btnDesign"),
            QStringLiteral("btnPeriod")};
}

QStringList TfrmBaseGene::CheckedButtonNames() const {
    return {QStringLiteral("btnOk"), QStringLiteral("btnQuery"), QStringLiteral("btnDesign")};
}

void TfrmBaseGene::RouteThroughRequiredCheck(TControl* button) {
    if (!button || button->Name().isEmpty()) return;
    // The handler of the first routing is the button's own; later routings find
    // the check itself there.
    const QString key = button->Name() + kOnClick;
    if (!FSavedClickHandlers.contains(key)) FSavedClickHandlers[key] = button->OnClick;
    button->OnClick = FOnRequiredExit;
}

void TfrmBaseGene::RequiredExit(TObject* Sender) {
    FValidationFailed = false;
    auto* button = dynamic_cast<TControl*>(Sender);
    if (!button) return;
    const QString name = button->Name();
    bool check = CheckedButtonNames().contains(name, Qt::CaseInsensitive);
    // While the periodic button is down every confirmation submits a periodic job.
    if (!check)
        if (TComponent* period = FindComponent(QStringLiteral("btnPeriod")))
            check = HasProperty(period, QStringLiteral("Down")) && GetOrdPropByName(period, QStringLiteral("Down")) != 0;
    if (check) FValidationFailed = RequiredInputMissing(FRequiredFields);
    if (FValidationFailed) {
        RequiredCheckFailed(button);
        return;
    }
    const auto saved = FSavedClickHandlers.find(name + kOnClick);
    if (saved == FSavedClickHandlers.end() || !saved->second) return;
    const TNotifyEvent handler = saved->second;
    handler(Sender);
}

void TfrmBaseGene::RequiredCheckFailed(TControl*) {}

bool TfrmBaseGene::RequiredInputMissing(const QString& list) {
    for (const TRequiredEntry& entry : RequiredEntries(list)) {
        if (!entry.Checked) continue;
        auto* control = qobject_cast<TControl*>(FindComponent(entry.Name));
        if (!control) continue;
        bool empty = false;
        TWinControl* focus = qobject_cast<TWinControl*>(control);
        if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
            if (panel->IsRangeMode()) {
                empty = IsEmptyInput(panel->BeginEdit()) || IsEmptyInput(panel->EndEdit());
                focus = panel->BeginEdit();
            } else {
                empty = panel->Items()->Count() == 0;
                focus = panel->ListView();
            }
        } else {
            empty = IsEmptyInput(control);
        }
        if (!empty) continue;
        QPointer<TControl> alive(control);
        ShowMessageCode(QStringLiteral("E;000037"));
        if (!alive) return true;
        // The page that holds the input comes to the front.
        for (TControl* c = control->Parent(); c && c != this; c = c->Parent())
            if (auto* sheet = qobject_cast<TTabSheet*>(c)) {
                if (sheet->PageControl()) sheet->PageControl()->SetActivePage(sheet);
                break;
            }
        if (alive && control->Enabled() && focus) FocusInput(focus);
        return true;
    }
    return false;
}

bool TfrmBaseGene::IsEmptyInput(TControl* control) {
    if (!control || !HasProperty(control, QStringLiteral("Text"))) return false;
    const QString text = GetStrPropByName(control, QStringLiteral("Text"));
    QString blank;
    if (HasProperty(control, QStringLiteral("EditMask"))) {
        const QString mask = GetStrPropByName(control, QStringLiteral("EditMask"));
        // A mask that keeps its literals shows them in an empty input: its blank
        // picture (the text of an input with every position blank) is empty too.
        if (mask.section(QLatin1Char(';'), 1, 1) == QLatin1String("1")) {
            const TMaskLayout layout = TMaskLayout::Parse(mask);
            blank = layout.TextOf(layout.BlankEditText());
        }
    }
    return text.trimmed() == blank.trimmed();
}

// ---- colours -------------------------------------------------------------------------------

void TfrmBaseGene::SaveColors(TWinControl* container) {
    if (!container) return;
    for (int i = 0; i < container->ControlCount(); ++i) {
        TControl* control = container->Controls(i);
        const QString name = control->Name();
        if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
            if (name.isEmpty()) continue;
            FSavedColors << name + QStringLiteral(".edBegin=") + QString::number(panel->BeginEdit()->Color())
                         << name + QStringLiteral(".edFinal=") + QString::number(panel->EndEdit()->Color())
                         << name + QStringLiteral(".ListBox=") + QString::number(panel->ListView()->Color());
            continue;
        }
        auto* win = qobject_cast<TWinControl*>(control);
        if (win && win->ControlCount() > 0 && !qobject_cast<TSpinEdit*>(control)) {
            SaveColors(win);
            continue;
        }
        if (!name.isEmpty()) FSavedColors << name + QLatin1Char('=') + QString::number(control->Color());
    }
}

void TfrmBaseGene::RestoreColors(TWinControl* container) {
    if (!container) return;
    auto restore = [this](TControl* control, const QString& key) {
        const QString prefix = key + QLatin1Char('=');
        for (const QString& line : FSavedColors) {
            if (!line.startsWith(prefix)) continue;
            bool ok = false;
            const int color = line.mid(prefix.size()).toInt(&ok);
            // Only a colour that changed is put back: an untouched control keeps
            // following its parent's colour.
            if (ok && control->Color() != color) control->SetColor(color);
            return;
        }
    };
    for (int i = 0; i < container->ControlCount(); ++i) {
        TControl* control = container->Controls(i);
        const QString name = control->Name();
        if (auto* panel = qobject_cast<TSelectPanel*>(control)) {
            if (name.isEmpty()) continue;
            restore(panel->BeginEdit(), name + QStringLiteral(".edBegin"));
            restore(panel->EndEdit(), name + QStringLiteral(".edFinal"));
            restore(panel->ListView(), name + QStringLiteral(".ListBox"));
            continue;
        }
        auto* win = qobject_cast<TWinControl*>(control);
        if (win && win->ControlCount() > 0 && !qobject_cast<TSpinEdit*>(control)) {
            RestoreColors(win);
            continue;
        }
        if (!name.isEmpty()) restore(control, name);
    }
}

// ---- the page guard ---------------------------------------------------------------------

void TfrmBaseGene::RunExitCheck(TWinControl* control) {
    FValidationFailed = false;
    if (!control) return;
    // An input of a selection panel is checked as the panel.
    if (TSelectPanel* panel = PanelOf(control->Parent())) control = panel;
    const TNotifyEvent handler = control->OnExit;
    if (handler) handler(control);
}

void TfrmBaseGene::FocusInput(TWinControl* control) {
    if (!control) return;
    if (!Showing()) {
        // Remembered for when the form shows.
        if (ContainsControl(control) && control != this) SetActiveControl(control);
        return;
    }
    if (control->CanFocus()) control->SetFocus();
}

}  // namespace kv
