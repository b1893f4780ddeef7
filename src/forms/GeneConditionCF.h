// The save dialog of a condition scheme: the scheme's name and, for each date
// input of the option dialog, whether and how its date moves each time the
// scheme is opened (a dynamic date: so many weeks or months from the day, then
// some days more, or the first or last day of that week or month).
//
// Contracts:
// - The dialog writes the option dialog's DynamicDateEntries: one entry per date
//   input it offers, in the order of cbodatecondition, rebuilt whenever the
//   dialog is made (SetDateEnv) and kept up to date as the user edits (see the
//   entry format in forms/OptionText.h).
// - OK with a name that exists asks whether to replace it; Cancel there keeps
//   the dialog open with the focus on the name. A blank name, or one longer
//   than the scheme table stores, is refused with the focus on the name.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>

#include "forms/KVForm.h"
#include "kv/Variant.h"

namespace kv {

class TBitBtn;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TKvSpinEdit;
class TLabel;
class TPanel;
class TfrmBaseGene;

class TfrmGeneCondition : public TKVForm {
    Q_OBJECT
public:
    // owner: the option dialog whose date inputs are offered. dateInputs: its
    // comma-separated date inputs; the last leftOut of them are not offered.
    TfrmGeneCondition(TfrmBaseGene* owner, const QString& dateInputs, int leftOut);

    // ---- components, in resource order ---------------------------------------------
    TLabel* lblConName = nullptr;
    TEdit* edConName = nullptr;
    TGroupBox* gbDateFields = nullptr;
    TLabel* lblDateCondition = nullptr;
    TComboBox* cbodatecondition = nullptr;
    TPanel* pnSp = nullptr;
    TCheckBox* spDate_B = nullptr;
    TLabel* lblRunDay_B = nullptr;
    TKvSpinEdit* seSetDay_B1 = nullptr;
    TComboBox* cboSetDay_B1 = nullptr;
    TComboBox* cboSetDay_B2 = nullptr;
    TKvSpinEdit* seSetDay_B2 = nullptr;
    TLabel* lblDays_B = nullptr;
    TCheckBox* spDate_E = nullptr;
    TLabel* lblRunDay_E = nullptr;
    TKvSpinEdit* seSetDay_E1 = nullptr;
    TComboBox* cboSetDay_E1 = nullptr;
    TComboBox* cboSetDay_E2 = nullptr;
    TKvSpinEdit* seSetDay_E2 = nullptr;
    TLabel* lblDays_E = nullptr;
    TPanel* pnEdit = nullptr;
    TCheckBox* edSetDate = nullptr;
    TLabel* lblRunDay = nullptr;
    TKvSpinEdit* seSetDay1 = nullptr;
    TComboBox* cboSetDay1 = nullptr;
    TComboBox* cboSetDay2 = nullptr;
    TKvSpinEdit* seSetDay2 = nullptr;
    TLabel* lblDays = nullptr;
    TBitBtn* btnOk = nullptr;
    TBitBtn* btnCancel = nullptr;

    // The user chose to replace the scheme of the same name.
    bool Replace() const { return FReplace; }
    // A spin edit or combo box of the date settings was entered since the date
    // input was chosen: its changes are stored into the entry.
    bool Edited() const { return FEdited; }
    const QString& DateInputs() const { return FDateInputs; }
    int LeftOut() const { return FLeftOut; }

    // Rebuilds the selected entry from the visible panel's controls.
    void StoreDateEntry();

public slots:
    void btnOkClick(kv::TObject* Sender);
    // Builds the entries and the choice of date inputs from the owner's controls.
    void SetDateEnv();
    void cbodateconditionChange(kv::TObject* Sender);
    void spDate_BClick(kv::TObject* Sender);
    void spDate_EClick(kv::TObject* Sender);
    void edSetDateClick(kv::TObject* Sender);
    void cboSetDay_B2Change(kv::TObject* Sender);
    void cboSetDay_E2Change(kv::TObject* Sender);
    void cboSetDay2Change(kv::TObject* Sender);
    void seSetDay_B1Change(kv::TObject* Sender);
    void seSetDay1Change(kv::TObject* Sender);
    void cboSetDay1Change(kv::TObject* Sender);
    void seSetDay_B1Enter(kv::TObject* Sender);
    void seSetDay1Enter(kv::TObject* Sender);
    void seSetDay_B1Exit(kv::TObject* Sender);
    void seSetDay1Exit(kv::TObject* Sender);

public:
    // Enter moves to the next control.
    void FormKeyPress(TObject* Sender, QChar& Key);

private:
    void CreateComponents();
    // A text of this dialog's language section.
    QString Text(const QString& key, const QString& fallback);
    void ShowError(const QString& text);
    // What the user sees as the name of a date input.
    QString InputCaption(TComponent* input, const Variant& captions) const;
    // Enabling of one row of controls by its check box and mode combo box.
    void ApplyRowEnabling(TCheckBox* check, TKvSpinEdit* first, TComboBox* unit, TComboBox* mode,
                          TKvSpinEdit* second);
    // A check box was clicked: its row's enabling, and the entry unless the
    // controls are being filled from it.
    void CheckClicked(TCheckBox* check);

    QPointer<TfrmBaseGene> FOwnerForm;
    QString FDateInputs;
    int FLeftOut = 0;
    bool FEdited = false;
    bool FReplace = false;
    // The controls are being filled from an entry: their handlers store nothing.
    bool FLoadingEntry = false;
};

// Shows the save dialog modally: [name, date inputs, replace]; Cancel gives three
// empty texts.
Variant ShowSchemeDialog(const QString& dateInputs, int leftOut, TfrmBaseGene* owner);

}  // namespace kv
