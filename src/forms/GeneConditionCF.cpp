/*
 * Runs the dialog that names a saved scheme and sets, for each date input of the owner form, a
 * date condition relative to the run day. The owner's DynamicDateEntries hold one entry per
 * offered input, in the same order as the items of cbodatecondition. Choosing an item loads its
 * entry into one of two overlapping panels: two rows for a selection panel, one row for an edit.
 * Each edit of a row writes the entry back. OK checks the name and asks before replacing a scheme
 * of the same name, and ShowSchemeDialog returns the name, the inputs and the replace flag.
 */
#include "forms/GeneConditionCF.h"

#include <exception>

#include "components/DBLabel.h"
#include "components/KvSpin.h"
#include "components/SelectPnl.h"
#include "forms/BaseGene.h"
#include "forms/OptionText.h"
#include "language/LibRTTI.h"
#include "localize/CodeConverter.h"
#include "platform/CreateControl.h"
#include "platform/Buttons.h"
#include "platform/Dialogs.h"
#include "platform/ExtCtrls.h"
#include "platform/FlagScope.h"
#include "platform/StdCtrls.h"
#include "runtime/LibStrs.h"

namespace kv {

namespace {

// The language section in which Text looks up this dialog's texts.
const QString kSection = QStringLiteral("TfrmGeneCondition");
// Separates the fields of an entry, which FieldAt counts from 1. A panel's entry is kind "0",
// name, begin row (fields 3 to 7), end row (8 to 12) and "D" at 13. An edit's entry is kind "1",
// name, one row (3 to 7) and "D" at 8. A row is Y/N, first number, unit index, mode index, second
// number.
const QString kSep(QChar(0x03));
// The colour of an input that must be filled.
constexpr TColor kRequiredColor = 11534335;

// A spin edit's number as an entry stores it: blank or unreadable text is 0.
QString SpinText(const TKvSpinEdit* spin) {
    bool ok = false;
    // For example " 7 " gives 7, while "" or "abc" give 0.
    const int value = spin->Text().trimmed().toInt(&ok);
    return QString::number(ok ? value : 0);
}

// A numeric field of an entry, such as a combo's item index. A missing or unreadable field gives
// 0, so SetItemIndex then selects the first item.
int IndexField(const QString& entry, int field) {
    bool ok = false;
    const int index = FieldAt(entry, kSep, field).toInt(&ok);
    return ok ? index : 0;
}

}  // namespace

// leftOut is how many names at the end of dateInputs are not offered. With a null owner no date
// condition is offered and SetDateEnv disables the date box.
TfrmGeneCondition::TfrmGeneCondition(TfrmBaseGene* owner, const QString& dateInputs, int leftOut)
    : TKVForm(nullptr), FOwnerForm(owner), FDateInputs(dateInputs), FLeftOut(leftOut) {
    // The controls must exist before ConvertTexts and SetDateEnv, which read and fill them.
    CreateComponents();
    // The same configuration gives this dialog's converter the owner's kinds.
    ConvertTexts();
    if (owner) SetCaption(owner->Caption());
    SetDateEnv();
    // Set after SetDateEnv has run; only btnOkClick sets it to true, once the user agrees to
    // replace an existing scheme.
    FReplace = false;
}

void TfrmGeneCondition::CreateComponents() {
    SetName(QStringLiteral("frmGeneCondition"));
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(446);
    SetClientHeight(214);
    SetKeyPreview(true);
    // With KeyPreview the form sees each key before the focused control, so FormKeyPress can turn
    // Enter into a move to the next control.
    OnKeyPress = [this](TObject* s, QChar& key) { FormKeyPress(s, key); };

    lblConName = CreateControl<TLabel>(this, "lblConName", this, 12, 16, 60, 13);
    lblConName->SetCaption(QStringLiteral("方案名称"));
    edConName = CreateControl<TEdit>(this, "edConName", this, 80, 12, 200, 21);
    edConName->SetMaxLength(kSchemeNameMaxBytes);
    edConName->SetColor(kRequiredColor);
    lblConName->SetFocusControl(edConName);

    gbDateFields = CreateControl<TGroupBox>(this, "gbDateFields", this, 8, 44, 430, 122);
    gbDateFields->SetCaption(QStringLiteral("日期字段"));
    lblDateCondition = CreateControl<TLabel>(this, "lblDateCondition", gbDateFields, 12, 26, 60, 13);
    lblDateCondition->SetCaption(QStringLiteral("日期条件"));
    cbodatecondition = CreateControl<TComboBox>(this, "cbodatecondition", gbDateFields, 80, 22, 200, 21);
    // SetDateEnv adds its items, one per offered input, in the order of the owner's entries.
    cbodatecondition->SetStyle(csDropDownList);
    cbodatecondition->OnChange = [this](TObject* s) { cbodateconditionChange(s); };

    auto units = [](TComboBox* combo) {
        combo->SetStyle(csDropDownList);
        combo->Items()->Add(QStringLiteral("周"));
        combo->Items()->Add(QStringLiteral("月"));
    };
    // Mode index 0 adds or subtracts the second number of days. The other two modes take the first
    // or the last day, and for them ApplyRowEnabling disables the day count.
    auto modes = [](TComboBox* combo) {
        combo->SetStyle(csDropDownList);
        combo->Items()->Add(QStringLiteral("加/减"));
        combo->Items()->Add(QStringLiteral("第一天"));
        combo->Items()->Add(QStringLiteral("最后一天"));
    };
    // The first number is limited to -99..99 and the day count to -999..999; both start at 0.
    auto firstSpin = [](TKvSpinEdit* spin) {
        spin->SetMinValue(-99);
        spin->SetMaxValue(99);
        spin->SetTextValue(QStringLiteral("0"));
    };
    auto secondSpin = [](TKvSpinEdit* spin) {
        spin->SetMinValue(-999);
        spin->SetMaxValue(999);
        spin->SetTextValue(QStringLiteral("0"));
    };

    // One row: check box, "= run day", N1, unit, mode, N2, "days".
    struct Row {
        TCheckBox** Check;
        const char* CheckName;
        const char* CheckCaption;
        TLabel** RunDay;
        const char* RunDayName;
        TKvSpinEdit** First;
        const char* FirstName;
        TComboBox** Unit;
        const char* UnitName;
        TComboBox** Mode;
        const char* ModeName;
        TKvSpinEdit** Second;
        const char* SecondName;
        TLabel** Days;
        const char* DaysName;
    };
    // Stores each created control through the pointers in Row, so the dialog's member fields are
    // filled in; top is the row's y within parent.
    auto makeRow = [&](const Row& row, TWinControl* parent, int top) {
        *row.Check = CreateControl<TCheckBox>(this, row.CheckName, parent, 4, top + 2, 76, 17);
        (*row.Check)->SetCaption(QString::fromUtf8(row.CheckCaption));
        *row.RunDay = CreateControl<TLabel>(this, row.RunDayName, parent, 82, top + 4, 80, 13);
        (*row.RunDay)->SetCaption(QStringLiteral("=预定运行日"));
        *row.First = CreateControl<TKvSpinEdit>(this, row.FirstName, parent, 166, top, 50, 21);
        firstSpin(*row.First);
        *row.Unit = CreateControl<TComboBox>(this, row.UnitName, parent, 220, top, 46, 21);
        units(*row.Unit);
        *row.Mode = CreateControl<TComboBox>(this, row.ModeName, parent, 270, top, 78, 21);
        modes(*row.Mode);
        *row.Second = CreateControl<TKvSpinEdit>(this, row.SecondName, parent, 352, top, 50, 21);
        secondSpin(*row.Second);
        *row.Days = CreateControl<TLabel>(this, row.DaysName, parent, 406, top + 4, 14, 13);
        (*row.Days)->SetCaption(QStringLiteral("天"));
    };

    // pnSp and pnEdit take the same place in the group box. cbodateconditionChange shows exactly
    // one of them, according to the chosen entry's kind.
    pnSp = CreateControl<TPanel>(this, "pnSp", gbDateFields, 6, 52, 418, 62);
    pnSp->SetBevelOuter(bvNone);
    pnSp->SetCaption(QString());
    makeRow({&spDate_B, "spDate_B", "起始日期", &lblRunDay_B, "lblRunDay_B", &seSetDay_B1, "seSetDay_B1",
             &cboSetDay_B1, "cboSetDay_B1", &cboSetDay_B2, "cboSetDay_B2", &seSetDay_B2, "seSetDay_B2", &lblDays_B,
             "lblDays_B"},
            pnSp, 4);
    makeRow({&spDate_E, "spDate_E", "截止日期", &lblRunDay_E, "lblRunDay_E", &seSetDay_E1, "seSetDay_E1",
             &cboSetDay_E1, "cboSetDay_E1", &cboSetDay_E2, "cboSetDay_E2", &seSetDay_E2, "seSetDay_E2", &lblDays_E,
             "lblDays_E"},
            pnSp, 34);

    pnEdit = CreateControl<TPanel>(this, "pnEdit", gbDateFields, 6, 52, 418, 62);
    pnEdit->SetBevelOuter(bvNone);
    pnEdit->SetCaption(QString());
    makeRow({&edSetDate, "edSetDate", "变动日期", &lblRunDay, "lblRunDay", &seSetDay1, "seSetDay1", &cboSetDay1,
             "cboSetDay1", &cboSetDay2, "cboSetDay2", &seSetDay2, "seSetDay2", &lblDays, "lblDays"},
            pnEdit, 4);
    // Hidden at start so the two panels do not overlap before an entry is chosen.
    pnEdit->SetVisible(false);

    // The begin and end rows share their handlers; the date edit's row has its own.
    spDate_B->OnClick = [this](TObject* s) { spDate_BClick(s); };
    spDate_E->OnClick = [this](TObject* s) { spDate_EClick(s); };
    edSetDate->OnClick = [this](TObject* s) { edSetDateClick(s); };
    cboSetDay_B2->OnChange = [this](TObject* s) { cboSetDay_B2Change(s); };
    cboSetDay_E2->OnChange = [this](TObject* s) { cboSetDay_E2Change(s); };
    cboSetDay2->OnChange = [this](TObject* s) { cboSetDay2Change(s); };
    // All four number spins of the two panel rows share the begin row's handlers. Each handler
    // either stores the whole entry or acts only on its Sender.
    for (TKvSpinEdit* spin : {seSetDay_B1, seSetDay_B2, seSetDay_E1, seSetDay_E2}) {
        spin->OnChange = [this](TObject* s) { seSetDay_B1Change(s); };
        spin->OnEnter = [this](TObject* s) { seSetDay_B1Enter(s); };
        spin->OnExit = [this](TObject* s) { seSetDay_B1Exit(s); };
    }
    // The unit combos store on change like the spins. The mode combos B2 and E2 have their own
    // change handlers above, which also re-enable the day count, and share only the enter handler.
    for (TComboBox* combo : {cboSetDay_B1, cboSetDay_E1}) {
        combo->OnChange = [this](TObject* s) { seSetDay_B1Change(s); };
        combo->OnEnter = [this](TObject* s) { seSetDay_B1Enter(s); };
    }
    for (TComboBox* combo : {cboSetDay_B2, cboSetDay_E2}) combo->OnEnter = [this](TObject* s) { seSetDay_B1Enter(s); };
    for (TKvSpinEdit* spin : {seSetDay1, seSetDay2}) {
        spin->OnChange = [this](TObject* s) { seSetDay1Change(s); };
        spin->OnEnter = [this](TObject* s) { seSetDay1Enter(s); };
        spin->OnExit = [this](TObject* s) { seSetDay1Exit(s); };
    }
    cboSetDay1->OnChange = [this](TObject* s) { cboSetDay1Change(s); };
    for (TComboBox* combo : {cboSetDay1, cboSetDay2}) combo->OnEnter = [this](TObject* s) { seSetDay1Enter(s); };

    btnOk = CreateControl<TBitBtn>(this, "btnOk", this, 268, 178, 80, 25);
    btnOk->SetCaption(QStringLiteral("确定"));
    btnOk->SetDefault(true);
    btnOk->OnClick = [this](TObject* s) { btnOkClick(s); };
    btnCancel = CreateControl<TBitBtn>(this, "btnCancel", this, 356, 178, 80, 25);
    btnCancel->SetCaption(QStringLiteral("取消"));
    btnCancel->SetCancel(true);
    // Cancel closes with mrCancel and runs no handler. Entries already written to the owner's list
    // during the dialog are not put back here.
    btnCancel->SetModalResult(mrCancel);

    SetActiveControl(edConName);
}

QString TfrmGeneCondition::Text(const QString& key, const QString& fallback) {
    QString text;
    // Fills text for key from this dialog's section, passing fallback for when no text is found.
    GetLangText(kSection, key, text, true, fallback);
    return text;
}

void TfrmGeneCondition::ShowError(const QString& text) { ShowMessageDialog(text, mtError, MsgDlgButton(mbOK)); }

// ---- date inputs -----------------------------------------------------------------------

QString TfrmGeneCondition::InputCaption(TComponent* input, const Variant& captions) const {
    // The caption is taken from the first source that has one: the slot of captions whose second
    // element names the input (case-insensitive), the input's own Caption property, the Caption of
    // an owner TDBLabel whose FocusControl is the input, and finally the name.
    const QString name = input->Name();
    // The caption of the condition the input fills, among the concrete form's slots.
    if (FOwnerForm && captions.IsArray() && captions.DimCount() == 1) {
        // Only the slots of the concrete form's own options are searched. For example, OptionCount
        // 12 and BaseOptionCount 8 search slots 1 to 4.
        const int own = FOwnerForm->OptionCount() - FOwnerForm->BaseOptionCount();
        for (int i = std::max(1, captions.LowBound()); i <= std::min(own, captions.HighBound()); ++i) {
            const Variant& slot = captions[i];
            // A slot needs at least two elements: the caption at its low bound and the input name
            // right after it.
            if (!slot.IsArray() || slot.DimCount() != 1 || slot.HighBound() < slot.LowBound() + 1) continue;
            // A slot element that fails to convert is skipped rather than ending the search.
            try {
                if (QString::fromStdString(slot[slot.LowBound() + 1].ToString()).compare(name, Qt::CaseInsensitive) == 0)
                    return QString::fromStdString(slot[slot.LowBound()].ToString());
            } catch (const std::exception&) {
            }
        }
    }
    const QString own = GetStrPropByName(input, QStringLiteral("Caption"));
    if (!own.isEmpty()) return own;
    if (FOwnerForm)
        for (int i = 0; i < FOwnerForm->ComponentCount(); ++i)
            if (auto* label = qobject_cast<TDBLabel*>(FOwnerForm->Components(i)))
                if (label->FocusControl() == input) return label->Caption();
    return name;
}

void TfrmGeneCondition::SetDateEnv() {
    // Reset so that the user must enter a row field before changes to it are stored.
    FEdited = false;
    // Every combo starts at its first item, so the initial entries record unit 0 and mode 0.
    for (TComboBox* combo : {cboSetDay_B1, cboSetDay_B2, cboSetDay_E1, cboSetDay_E2, cboSetDay1, cboSetDay2})
        combo->SetItemIndex(0);
    cbodatecondition->Items()->Clear();
    if (FOwnerForm) {
        QStringList& entries = FOwnerForm->DynamicDateEntries();
        // The owner's list is rebuilt from nothing and kept in step with the combo items added
        // below.
        entries.clear();
        try {
            // One-dimensional and 1-based, with at least one slot even when the owner has no
            // options.
            Variant captions = Variant::Array(1, std::max(1, FOwnerForm->OptionCount()));
            try {
                FOwnerForm->BuildConditionCaptions(captions,
                                                   FOwnerForm->OptionCount() - FOwnerForm->BaseOptionCount());
            } catch (const std::exception&) {
                // Without the captions the inputs go by their own names.
            }
            // Builds one row's five fields from the controls as they are at this point.
            auto row = [](TCheckBox* check, TKvSpinEdit* first, TComboBox* unit, TComboBox* mode,
                          TKvSpinEdit* second) {
                return kSep + (check->Checked() ? QStringLiteral("Y") : QStringLiteral("N")) + kSep +
                       SpinText(first) + kSep + QString::number(unit->ItemIndex()) + kSep +
                       QString::number(mode->ItemIndex()) + kSep + SpinText(second);
            };
            // Inputs are taken from the start of the list: with five names and leftOut 2, only the
            // first three are considered. A name that is not a selection panel or an edit gets
            // neither an item nor an entry.
            const int count = FieldCount(FDateInputs, QStringLiteral(","));
            for (int i = 1; i <= count - FLeftOut; ++i) {
                const QString name = FieldAt(FDateInputs, QStringLiteral(","), i).trimmed();
                TComponent* input = name.isEmpty() ? nullptr : FOwnerForm->FindComponent(name);
                if (qobject_cast<TSelectPanel*>(input)) {
                    cbodatecondition->Items()->Add(InputCaption(input, captions));
                    // For a panel named edDate with both boxes unchecked and every number 0, the
                    // entry is 0,edDate,N,0,0,0,0,N,0,0,0,0,D, with kSep in place of each comma.
                    entries << QStringLiteral("0") + kSep + name +
                                   row(spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2) +
                                   row(spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2) + kSep +
                                   QStringLiteral("D");
                } else if (qobject_cast<TCustomEdit*>(input)) {
                    cbodatecondition->Items()->Add(InputCaption(input, captions));
                    entries << QStringLiteral("1") + kSep + name +
                                   row(edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2) + kSep +
                                   QStringLiteral("D");
                }
            }
        } catch (const std::exception&) {
            // What was offered before the error stays offered.
        }
    }
    // With nothing to offer, the whole date box is disabled. Otherwise the first item is chosen
    // and its change handler is called directly, which loads that entry into the controls.
    if (cbodatecondition->Items()->Count() == 0) {
        gbDateFields->SetEnabled(false);
    } else {
        cbodatecondition->SetItemIndex(0);
        cbodateconditionChange(cbodatecondition);
        gbDateFields->SetEnabled(true);
    }
}

// A row's controls are enabled only while its check box is checked.
void TfrmGeneCondition::ApplyRowEnabling(TCheckBox* check, TKvSpinEdit* first, TComboBox* unit, TComboBox* mode,
                                         TKvSpinEdit* second) {
    const bool on = check->Checked();
    first->SetEnabled(on);
    unit->SetEnabled(on);
    mode->SetEnabled(on);
    // The days to add count only in mode "add days".
    second->SetEnabled(on && mode->ItemIndex() == 0);
}

void TfrmGeneCondition::cbodateconditionChange(TObject*) {
    // After a new entry is chosen, its spins' changes are not stored until the user enters one of
    // the row fields.
    FEdited = false;
    if (!FOwnerForm) return;
    const QStringList& entries = FOwnerForm->DynamicDateEntries();
    const int index = cbodatecondition->ItemIndex();
    // Items and entries are added together, so an index out of range only comes from an empty or
    // unselected combo.
    if (index < 0 || index >= entries.size()) return;
    const QString entry = entries[index];
    {
        // While this flag is set, CheckClicked and the change handlers do not store, so control
        // changes made by the load do not rewrite the entry midway.
        TFlagScope loading(FLoadingEntry);
        auto load = [&](TCheckBox* check, TKvSpinEdit* first, TComboBox* unit, TComboBox* mode, TKvSpinEdit* second,
                        int from) {
            check->SetChecked(FieldAt(entry, kSep, from) == QLatin1String("Y"));
            first->SetTextValue(FieldAt(entry, kSep, from + 1));
            unit->SetItemIndex(IndexField(entry, from + 2));
            mode->SetItemIndex(IndexField(entry, from + 3));
            second->SetTextValue(FieldAt(entry, kSep, from + 4));
            ApplyRowEnabling(check, first, unit, mode, second);
        };
        // Field 1 is the kind. "0" is a selection panel with begin and end rows; anything else is
        // an edit with one row.
        const bool panel = FieldAt(entry, kSep, 1) == QLatin1String("0");
        pnSp->SetVisible(panel);
        if (panel) {
            // The begin row starts at field 3 and the end row at field 8, five fields each.
            load(spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2, 3);
            load(spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2, 8);
        } else {
            load(edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2, 3);
        }
        pnEdit->SetVisible(!pnSp->Visible());
    }
    // Writes the loaded entry back in the same format, which turns unreadable spin text and
    // negative combo indexes into 0.
    StoreDateEntry();
}

// Rebuilds the chosen entry from the controls. It keeps the old entry's kind, name and closing
// field, and the kind decides which row's controls are read.
void TfrmGeneCondition::StoreDateEntry() {
    if (!FOwnerForm) return;
    QStringList& entries = FOwnerForm->DynamicDateEntries();
    const int index = cbodatecondition->ItemIndex();
    if (index < 0 || index >= entries.size()) return;
    const QString old = entries[index];
    auto row = [](TCheckBox* check, TKvSpinEdit* first, TComboBox* unit, TComboBox* mode, TKvSpinEdit* second) {
        return kSep + (check->Checked() ? QStringLiteral("Y") : QStringLiteral("N")) + kSep + SpinText(first) +
               kSep + QString::number(std::max(0, unit->ItemIndex())) + kSep +
               QString::number(std::max(0, mode->ItemIndex())) + kSep + SpinText(second);
    };
    const QString kind = FieldAt(old, kSep, 1);
    // Kind and name come from the old entry and are never taken from the controls.
    QString entry = kind + kSep + FieldAt(old, kSep, 2);
    if (kind == QLatin1String("0")) {
        entry += row(spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2) +
                 row(spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2) + kSep + FieldAt(old, kSep, 13);
    } else {
        entry += row(edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2) + kSep + FieldAt(old, kSep, 8);
    }
    entries[index] = entry;
}

// ---- enabling and editing -----------------------------------------------------------------

void TfrmGeneCondition::CheckClicked(TCheckBox* check) {
    // Any check box other than edSetDate and spDate_B is taken as spDate_E.
    if (check == edSetDate)
        ApplyRowEnabling(edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2);
    else if (check == spDate_B)
        ApplyRowEnabling(spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2);
    else
        ApplyRowEnabling(spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2);
    // Filling the controls from an entry checks the boxes too; the entry is
    // stored once all of them hold its values, not from half of them.
    if (!FLoadingEntry) StoreDateEntry();
}

void TfrmGeneCondition::spDate_BClick(TObject*) { CheckClicked(spDate_B); }
void TfrmGeneCondition::spDate_EClick(TObject*) { CheckClicked(spDate_E); }
void TfrmGeneCondition::edSetDateClick(TObject*) { CheckClicked(edSetDate); }

// A mode change re-enables the day count at once, since it counts in mode 0 only. Storing the
// entry still waits until the user has entered a field.
void TfrmGeneCondition::cboSetDay_B2Change(TObject*) {
    ApplyRowEnabling(spDate_B, seSetDay_B1, cboSetDay_B1, cboSetDay_B2, seSetDay_B2);
    if (FEdited && !FLoadingEntry) StoreDateEntry();
}

void TfrmGeneCondition::cboSetDay_E2Change(TObject*) {
    ApplyRowEnabling(spDate_E, seSetDay_E1, cboSetDay_E1, cboSetDay_E2, seSetDay_E2);
    if (FEdited && !FLoadingEntry) StoreDateEntry();
}

void TfrmGeneCondition::cboSetDay2Change(TObject*) {
    ApplyRowEnabling(edSetDate, seSetDay1, cboSetDay1, cboSetDay2, seSetDay2);
    if (FEdited && !FLoadingEntry) StoreDateEntry();
}

// Shared by all four panel-row spins and the two panel unit combos.
void TfrmGeneCondition::seSetDay_B1Change(TObject*) {
    if (FEdited && !FLoadingEntry) StoreDateEntry();
}

void TfrmGeneCondition::seSetDay1Change(TObject*) {
    if (FEdited && !FLoadingEntry) StoreDateEntry();
}

void TfrmGeneCondition::cboSetDay1Change(TObject*) {
    if (FEdited && !FLoadingEntry) StoreDateEntry();
}

// Entering any row field marks the dialog as edited, so later changes are stored.
void TfrmGeneCondition::seSetDay_B1Enter(TObject*) { FEdited = true; }
void TfrmGeneCondition::seSetDay1Enter(TObject*) { FEdited = true; }

// Blank, unreadable or zero text is written back as "0": "", "x" and "00" all show 0. A readable
// nonzero number stays as typed.
void TfrmGeneCondition::seSetDay_B1Exit(TObject* Sender) {
    auto* spin = dynamic_cast<TKvSpinEdit*>(Sender);
    if (!spin) return;
    bool ok = false;
    const int value = spin->Text().trimmed().toInt(&ok);
    if (!ok || value == 0) spin->SetTextValue(QStringLiteral("0"));
}

// The edit row's spins use the same rewriting of blank or zero text.
void TfrmGeneCondition::seSetDay1Exit(TObject* Sender) { seSetDay_B1Exit(Sender); }

void TfrmGeneCondition::FormKeyPress(TObject*, QChar& Key) {
    if (Key != QChar(u'\r')) return;
    // On a button Enter presses it.
    if (qobject_cast<TButton*>(ActiveControl())) return;
    // Moves the focus forward as Tab would, then clears the key so the control never receives
    // Enter.
    SelectNext(ActiveControl(), true, true);
    Key = QChar();
}

// ---- OK ----------------------------------------------------------------------------------

void TfrmGeneCondition::btnOkClick(TObject*) {
    // The name is checked in trimmed form but kept and returned exactly as typed.
    const QString name = edConName->Text();
    if (name.trimmed().isEmpty()) {
        ShowError(Text(QStringLiteral("sEmptyProjName"), QStringLiteral("方案名不可空白!")));
        edConName->SetFocus();
        return;
    }
    // The scheme table keeps a name in so many bytes of the database's encoding:
    // a longer one would be refused (or cut) there after the dialog had closed.
    const auto bytes = SchemeNameBytes(name, KvConverter);
    // No result means the name holds a character the database encoding cannot store; a count above
    // the limit means the name is too long.
    if (!bytes || *bytes > kSchemeNameMaxBytes) {
        ShowError(bytes ? Text(QStringLiteral("sProjNameError"), QStringLiteral("方案名长度不可大于20!"))
                        : Text(QStringLiteral("sProjNameChars"), QStringLiteral("方案名含有无法保存的字符!")));
        edConName->SetFocus();
        return;
    }
    bool exists = false;
    if (FOwnerForm) {
        Variant row;
        // Looks for a GENES row with query "01" on the name, user id and program code. A found row
        // means this user and program already have a scheme of that name.
        exists = FOwnerForm->QueryTableRow(
            QStringLiteral("GENES"), QStringLiteral("01"), false, row,
            Variant::ArrayOf({Variant(name.toStdString()), Variant(FOwnerForm->UserID().toStdString()),
                              Variant(FOwnerForm->ProgramCode().toStdString())}));
    }
    if (exists) {
        const TModalResult answer =
            ShowMessageDialog(Text(QStringLiteral("sReplaceProj"),
                                   QStringLiteral("此方案名已存在！是否将原来的方案替换为此方案?")),
                              mtConfirmation, mbOKCancel);
        // Only OK replaces the existing scheme; Cancel keeps the dialog open so another name can
        // be typed.
        if (answer == mrOk) {
            FReplace = true;
            SetModalResult(mrOk);
        } else {
            edConName->SetFocus();
        }
        return;
    }
    SetModalResult(mrOk);
}

// ---- the dialog's run ----------------------------------------------------------------------

Variant ShowSchemeDialog(const QString& dateInputs, int leftOut, TfrmBaseGene* owner) {
    // The dialog is created with the owner form. The QPointer shows whether the dialog was
    // destroyed during the modal run, so Free is only called on a living dialog.
    TfrmGeneCondition* dialog = TForm::Create<TfrmGeneCondition>(owner, dateInputs, leftOut);
    QPointer<TfrmGeneCondition> alive(dialog);
    // On cancel the result is three empty strings. On OK it holds the typed name, the dialog's
    // date inputs and the replace flag.
    Variant result = Variant::ArrayOf({Variant(""), Variant(""), Variant("")});
    try {
        if (dialog->ShowModal() == mrOk && alive)
            result = Variant::ArrayOf({Variant(dialog->edConName->Text().toStdString()),
                                       Variant(dialog->DateInputs().toStdString()), Variant(dialog->Replace())});
    } catch (...) {
        // An exception from the modal run frees the dialog and is then passed on to the caller.
        if (alive) dialog->Free();
        throw;
    }
    if (alive) dialog->Free();
    return result;
}

}  // namespace kv
