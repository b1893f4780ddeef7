// The recipient dialog of the completion notice: a grid of the people to notify
// when a job is done, each with ID, name, mobile, mail, user type and the three
// delivery flags. Recipients come from the ERP's users through the host's lookup
// window or, when the company runs the web portal, from the portal's user list
// fetched through the web-service library. The dialog's result is the recipient
// list XML (jobs/KvNotifyXml.h) that travels with the job.
//
// Contracts for the option form (TfrmBaseOpt):
// - chkNotifyClick: when the box becomes checked and the list is empty, the list
//   becomes DefaultRecipientsXml(UserID).
// - btnNotifyClick: read the two portal settings through the counter service's
//   "SimpleSQL" (a missing answer keeps the old value), fill NotifySettings and
//   call RunNotifyDialog(this, settings, RecipientsXml); a returned text replaces
//   RecipientsXml, nothing (cancel) keeps it.
// - NotifySettings::LookupSystemUser: FetchLookupData("KVNMA", "04", result, false,
//   "", <the form's lookup parameters>) and return the result as it came.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

#include "forms/KVForm.h"
#include "jobs/KvNotifyXml.h"
#include "kv/Variant.h"
#include "platform/Grids.h"

namespace kv {

class TBitBtn;
class TMemo;

// What the recipient dialog is opened with.
struct NotifySettings {
    // "Y" when the company runs the portal ("StartupPortal"), and the address of
    // its web service ("Portal WS"). The portal is used only when both are set.
    QString PortalStartup;
    QString PortalServiceAddress;
    // The submitting user and company, named in the portal request.
    QString UserID;
    QString CompanyID;
    // The host's lookup window over the ERP's users: the rows chosen (an array of
    // rows, or one row, whose columns 0 to 3 are ID, name, mobile and mail), or
    // Unassigned when nothing was chosen. Empty: no lookup window.
    std::function<Variant()> LookupSystemUser;
};

// The grid of the recipient dialog: per column, an editor style and the choices
// of a drop-down editor (the AlignGrid's per-column editors).
class TRecipientGrid : public TStringGrid {
    Q_OBJECT
public:
    explicit TRecipientGrid(TComponent* AOwner) : TStringGrid(AOwner) {}

    void SetColumnEditor(int col, TEditStyle style, const QStringList& choices = {});
    TEditStyle ColumnEditStyle(int col) const;
    QStringList ColumnPickList(int col) const;

protected:
    TEditStyle GetEditStyle(int col, int row) override;
    QStringList GetPickListItems(int col, int row) override;

private:
    std::vector<TEditStyle> FStyles;
    std::vector<QStringList> FChoices;
};

class TfrmNotify : public TKVForm {
    Q_OBJECT
public:
    TfrmNotify(TComponent* AOwner, NotifySettings settings);

    // ---- components, in resource order ---------------------------------------------
    TRecipientGrid* grReceive = nullptr;
    TMemo* me04 = nullptr;  // hidden: the hint of column 0
    TMemo* me01 = nullptr;  // hidden: the user types
    TBitBtn* BitBtn1 = nullptr;
    TBitBtn* BitBtn2 = nullptr;

    // "StartupPortal" is "Y" (blanks around it aside).
    bool PortalStartup() const;
    // The portal is used: "StartupPortal" is "Y" and there is an address.
    bool PortalInUse() const;
    // The one user type offered: the portal user while the portal is used, else the system user.
    QString OfferedType() const;
    // The editors of the columns, the offered type and the header texts (from the
    // language file's section "TfrmNotify", keys "Cells<col>0").
    void BuildTypeList();
    // The recipient list into the grid (text that is not XML gives one empty row).
    void LoadRecipients(const QString& xml);
    // The grid's rows, header left out.
    std::vector<RecipientCells> Rows() const;
    // The list built by "确定".
    const QString& ResultXml() const { return FResultXml; }

    // The lookup for the current cell (column 0 below the header): the ERP's users
    // through the lookup window, or the portal's users through the picker while the
    // portal is set up. Nothing chosen, or a failed call, changes nothing.
    void LookupRecipient();
    // The portal's users; nothing after a failure (already shown) or without an
    // address, the web-service library or its entry.
    std::optional<std::vector<PortalUser>> FetchPortalUsers();

public slots:
    void FormKeyDown(kv::TObject* Sender, std::uint16_t& Key, kv::TShiftState Shift);
    void grReceiveEditButtonClick(kv::TObject* Sender);
    void grReceiveKeyDown(kv::TObject* Sender, std::uint16_t& Key, kv::TShiftState Shift);
    // The hint of the cell under the mouse: the lookup key's for column 0.
    void grReceiveShowHintCell(kv::TObject* Sender, kv::TShiftState Shift, int X, int Y);
    void BitBtn1Click(kv::TObject* Sender);

private:
    void CreateComponents();
    void SetRowCells(int row, const RecipientCells& cells);
    // The chosen recipient into the current row: type offered, notified by message.
    void FillChosen(int row, const QStringList& columns);
    QString Line(TMemo* memo, int index) const;

    NotifySettings FSettings;
    QString FResultXml;
};

// Runs the recipient dialog modally, owned by the option form: the new recipient
// list after "确定", nothing after "取消". The dialog is freed before it returns.
std::optional<QString> RunNotifyDialog(TComponent* owner, const NotifySettings& settings,
                                       const QString& recipientsXml);

// The file the portal's answer is written to: "~Tavik_<YYYYMMDDHHNNSSZZZ>.tmp" in
// the temporary folder.
QString PortalAnswerFileName();

}  // namespace kv
