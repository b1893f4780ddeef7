/*
 * Runs a modal dialog for editing a grid of notification recipients. RunNotifyDialog builds the
 * form, sets the per-column editors and header texts, loads rows from XML, shows the dialog
 * modally, and returns the grid turned back into XML only when OK closes it. F2 or the ID cell's
 * ellipsis button fills a row from one of two lookups. One is a system-user callback from the
 * settings. The other is a web-service call whose answer goes through a temporary file and is
 * parsed into users to pick from. After each call that can run the event loop, a QPointer check
 * makes sure the dialog still exists before it is touched.
 */
#include "jobs/KvNotify.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>

#include <string>

#include "kv/BoundedFile.h"
#include "kv/CallWebService.h"
#include "kv/Library.h"
#include "jobs/PortalUser.h"
#include "platform/Buttons.h"
#include "platform/StdCtrls.h"

namespace kv {

namespace {

// Section passed to GetLangText when the translated header texts are looked up.
const QString kSection = QStringLiteral("TfrmNotify");
const QString kPortalError = QStringLiteral("Call portal webservice error! ");
const char* const kPortalOperation = "PORTAL.getAllUser";
// A message box shows at most this much of a failed call's answer.
constexpr int kShownAnswerChars = 2000;

struct Column {
    const char* header;
    int width;
};
// Listed in grid column order, so the array index is the column number. The rc column constants
// index the same columns.
constexpr Column kColumns[kRecipientColumns] = {
    {"收件人", 47}, {"姓名", 50}, {"手机号码", 80}, {"邮箱地址", 133},
    {"类型", 68},   {"消息", 33}, {"短信", 32},     {"邮件", 32},
};

// The texts of a lookup answer's first row: the answer is a list of rows, or one row.
QStringList FirstRow(const Variant& answer) {
    // Anything other than a non-empty one-dimensional array gives an empty list. For the answer
    // [["u1","Ann"]] the first element is itself a row, so that row is used. For ["u1","Ann"] the
    // answer itself is the row. A nested array inside the row gives an empty text.
    if (!answer.IsArray() || answer.DimCount() != 1 || answer.HighBound() < answer.LowBound()) return {};
    const Variant& first = answer[answer.LowBound()];
    const Variant& row = first.IsArray() ? first : answer;
    if (row.DimCount() != 1) return {};
    QStringList columns;
    for (int i = row.LowBound(); i <= row.HighBound(); ++i)
        columns << (row[i].IsArray() ? QString() : QString::fromStdString(row[i].ToString()));
    return columns;
}

// The host was started for tracing (its last argument "T"): a pause before the
// call, in which a debugger can be attached to the web-service library.
bool TracingHost() {
    if (!QCoreApplication::instance()) return false;
    const QStringList arguments = QCoreApplication::arguments();
    // The size > 1 test keeps the program path, which is argument 0, from ever counting as the
    // "T".
    return arguments.size() > 1 && arguments.last().compare(QLatin1String("T"), Qt::CaseInsensitive) == 0;
}

}  // namespace

// ---- the grid ---------------------------------------------------------------------------

void TRecipientGrid::SetColumnEditor(int col, TEditStyle style, const QStringList& choices) {
    // Both vectors grow together, and the new columns are esSimple with no choices. For example,
    // with both vectors empty and col 5, both are resized to 6.
    if (col < 0) return;
    if (static_cast<std::size_t>(col) >= FStyles.size()) {
        FStyles.resize(static_cast<std::size_t>(col) + 1, esSimple);
        FChoices.resize(static_cast<std::size_t>(col) + 1);
    }
    FStyles[static_cast<std::size_t>(col)] = style;
    FChoices[static_cast<std::size_t>(col)] = choices;
}

// The grid may ask about any column. Columns never configured read as esSimple, and in
// ColumnPickList as an empty list.
TEditStyle TRecipientGrid::ColumnEditStyle(int col) const {
    return col >= 0 && static_cast<std::size_t>(col) < FStyles.size() ? FStyles[static_cast<std::size_t>(col)]
                                                                      : esSimple;
}

QStringList TRecipientGrid::ColumnPickList(int col) const {
    return col >= 0 && static_cast<std::size_t>(col) < FChoices.size() ? FChoices[static_cast<std::size_t>(col)]
                                                                       : QStringList();
}

// Editors are set per column only, so the row argument is ignored.
TEditStyle TRecipientGrid::GetEditStyle(int col, int) { return ColumnEditStyle(col); }

QStringList TRecipientGrid::GetPickListItems(int col, int) { return ColumnPickList(col); }

// ---- the dialog -------------------------------------------------------------------------

TfrmNotify::TfrmNotify(TComponent* AOwner, NotifySettings settings) : TKVForm(AOwner), FSettings(std::move(settings)) {
    // The address is trimmed once here, so PortalInUse and FetchPortalUsers both see it without
    // padding.
    FSettings.PortalServiceAddress = FSettings.PortalServiceAddress.trimmed();
    // The controls must exist before ConvertTexts runs, so CreateComponents comes first.
    CreateComponents();
    ConvertTexts();
}

void TfrmNotify::CreateComponents() {
    SetName(QStringLiteral("frmNotify"));
    SetCaption(QStringLiteral("被通知人"));
    SetBorderStyle(bsDialog);
    SetPosition(poOwnerFormCenter);
    SetClientWidth(505);
    SetClientHeight(246);
    // F2 is caught at form level. FormKeyDown acts on it only while the grid is active.
    OnKeyDown = [this](TObject* s, std::uint16_t& key, TShiftState shift) { FormKeyDown(s, key, shift); };

    grReceive = CreateNamed<TRecipientGrid>(this, QStringLiteral("grReceive"));
    grReceive->SetParent(this);
    grReceive->SetBounds(4, 4, 497, 200);
    grReceive->SetColCount(kRecipientColumns);
    grReceive->SetFixedCols(0);
    grReceive->SetFixedRows(1);
    // One header row plus one data row. Ctrl+Delete never takes the grid below a single data row.
    grReceive->SetRowCount(2);
    grReceive->SetDefaultRowHeight(18);
    for (int col = 0; col < kRecipientColumns; ++col) {
        grReceive->SetColWidths(col, kColumns[col].width);
        grReceive->SetCells(col, 0, QString::fromUtf8(kColumns[col].header));
    }
    grReceive->SetOptions(TGridOptions(goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goEditing |
                                       goAlwaysShowEditor | goColSizing));
    grReceive->SetShowHint(true);
    grReceive->OnKeyDown = [this](TObject* s, std::uint16_t& key, TShiftState shift) { grReceiveKeyDown(s, key, shift); };
    grReceive->OnEditButtonClick = [this](TObject* s) { grReceiveEditButtonClick(s); };
    grReceive->OnMouseMove = [this](TObject* s, TShiftState shift, int x, int y) { grReceiveShowHintCell(s, shift, x, y); };

    me04 = CreateNamed<TMemo>(this, QStringLiteral("me04"));
    me04->SetParent(this);
    me04->SetVisible(false);
    me04->Lines()->Add(QStringLiteral("[F2]系统用户开窗"));
    me01 = CreateNamed<TMemo>(this, QStringLiteral("me01"));
    me01->SetParent(this);
    me01->SetVisible(false);
    me01->Lines()->Add(kSystemUserType);
    me01->Lines()->Add(kPortalUserType);

    BitBtn1 = CreateNamed<TBitBtn>(this, QStringLiteral("BitBtn1"));
    BitBtn1->SetParent(this);
    BitBtn1->SetBounds(333, 214, 80, 25);
    BitBtn1->SetCaption(QStringLiteral("确定"));
    BitBtn1->SetDefault(true);
    // Its ModalResult closes the modal session with mrOk, and RunNotifyDialog then reads the XML
    // that BitBtn1Click stored.
    BitBtn1->SetModalResult(mrOk);
    BitBtn1->OnClick = [this](TObject* s) { BitBtn1Click(s); };
    BitBtn2 = CreateNamed<TBitBtn>(this, QStringLiteral("BitBtn2"));
    BitBtn2->SetParent(this);
    BitBtn2->SetBounds(421, 214, 80, 25);
    BitBtn2->SetCaption(QStringLiteral("取消"));
    BitBtn2->SetCancel(true);
    BitBtn2->SetModalResult(mrCancel);
    // The grid starts active, so F2 works at once.
    SetActiveControl(grReceive);
}

// An index past the memo's last line gives an empty string.
QString TfrmNotify::Line(TMemo* memo, int index) const {
    return index < memo->Lines()->Count() ? memo->Lines()->Strings(index) : QString();
}

// PortalStartup alone decides which lookup LookupRecipient uses. With the flag "Y" and an empty
// address, FetchPortalUsers returns nothing and the lookup does nothing.
bool TfrmNotify::PortalInUse() const { return PortalStartup() && !FSettings.PortalServiceAddress.isEmpty(); }

// The settings come from a table's text column: padding is not part of the value.
bool TfrmNotify::PortalStartup() const { return FSettings.PortalStartup.trimmed() == u"Y"; }

// The type offered by the pick list and by each filled row.
QString TfrmNotify::OfferedType() const { return Line(me01, PortalInUse() ? 1 : 0); }

void TfrmNotify::BuildTypeList() {
    // The ellipsis button on ID cells raises grReceiveEditButtonClick.
    grReceive->SetColumnEditor(rcID, esEllipsis);
    grReceive->SetColumnEditor(rcType, esPickList, {OfferedType()});
    for (int col : {rcMsg, rcSms, rcMailFlag})
        grReceive->SetColumnEditor(col, esPickList, {QStringLiteral("Y"), QStringLiteral("N")});
    for (int col = 0; col < kRecipientColumns; ++col) {
        QString header;
        // The key is "Cells", the column, then "0", so column 3 asks for "Cells30". The kColumns
        // header is the default text.
        GetLangText(kSection, QStringLiteral("Cells") + QString::number(col) + QLatin1Char('0'), header, true, QString::fromUtf8(kColumns[col].header));
        grReceive->SetCells(col, 0, header);
    }
}

void TfrmNotify::SetRowCells(int row, const RecipientCells& cells) {
    for (int col = 0; col < kRecipientColumns; ++col) grReceive->SetCells(col, row, cells[static_cast<std::size_t>(col)]);
}

void TfrmNotify::LoadRecipients(const QString& xml) {
    // The grid is resized to the header plus one row per recipient, then filled from row 1.
    const std::vector<RecipientCells> rows = RecipientRowsFromXml(xml, {OfferedType()});
    grReceive->SetRowCount(1 + static_cast<int>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) SetRowCells(static_cast<int>(i) + 1, rows[i]);
}

std::vector<RecipientCells> TfrmNotify::Rows() const {
    std::vector<RecipientCells> rows;
    // Every row below the header is read, blank rows included.
    for (int row = grReceive->FixedRows(); row < grReceive->RowCount(); ++row) {
        RecipientCells cells;
        for (int col = 0; col < kRecipientColumns; ++col) cells[static_cast<std::size_t>(col)] = grReceive->Cells(col, row);
        rows.push_back(cells);
    }
    return rows;
}

void TfrmNotify::FillChosen(int row, const QStringList& columns) {
    // Copies at most columns rcID through rcMail and stops early on a shorter list. The portal's
    // {Id, Name} sets only the first two columns.
    for (int col = rcID; col < columns.size() && col <= rcMail; ++col) grReceive->SetCells(col, row, columns[col]);
    grReceive->SetCells(rcType, row, OfferedType());
    grReceive->SetCells(rcMsg, row, QStringLiteral("Y"));
}

void TfrmNotify::LookupRecipient() {
    const int row = grReceive->Row();
    // Acts only on the ID column of a data row.
    if (grReceive->Col() != rcID || row < grReceive->FixedRows()) return;
    QPointer<TfrmNotify> alive(this);
    if (!PortalStartup()) {
        if (!FSettings.LookupSystemUser) return;
        // Copied: the lookup window runs its own modal session.
        const std::function<Variant()> lookup = FSettings.LookupSystemUser;
        // The callback runs while this dialog waits, which is why alive is checked before the grid
        // is used.
        const QStringList columns = FirstRow(lookup());
        // The row check matters because the grid may have lost rows while the lookup was open.
        if (!alive || columns.isEmpty() || row >= grReceive->RowCount()) return;
        // The row is cut or padded to rcMail + 1 texts. A two-column answer therefore clears the
        // remaining columns up to rcMail instead of leaving old values.
        QStringList filled = columns.mid(0, rcMail + 1);
        while (filled.size() <= rcMail) filled << QString();
        FillChosen(row, filled);
        return;
    }
    const std::optional<std::vector<PortalUser>> users = FetchPortalUsers();
    if (!alive || !users) return;
    // The user picks one entry. No choice leaves the row unchanged.
    const std::optional<PortalUser> chosen = PickPortalUser(this, *users);
    if (!alive || !chosen || row >= grReceive->RowCount()) return;
    FillChosen(row, {chosen->Id, chosen->Name});
}

QString PortalAnswerFileName() {
    // canonicalPath is empty when the folder cannot be resolved, and then the raw temp path is
    // used.
    QString folder = QDir(QDir::tempPath()).canonicalPath();
    if (folder.isEmpty()) folder = QDir::tempPath();
    // The time stamp, down to milliseconds, keeps the names of separate calls apart.
    return folder + QStringLiteral("/~Tavik_") +
           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")) + QStringLiteral(".tmp");
}

std::optional<std::vector<PortalUser>> TfrmNotify::FetchPortalUsers() {
    if (FSettings.PortalServiceAddress.isEmpty()) return std::nullopt;
    // Loaded by name when a call is made, and kept: Qt Network stays in the process.
    void* library = LoadLibraryByName("CallWebService.dll");
    const auto call = reinterpret_cast<KvCallWebServiceFxFunc>(GetProcAddress(library, "CallWebServiceFx"));
    // A missing entry point returns without any message.
    if (!call) return std::nullopt;
    QPointer<TfrmNotify> alive(this);
    if (TracingHost()) {
        ShowMessageDialog(QStringLiteral("跟踪测试中断!可在此时设置Dll之Modules。点\"OK\"继续。"), mtInformation,
                          MsgDlgButton(mbOK));
        if (!alive) return std::nullopt;
    }
    const std::string address = FSettings.PortalServiceAddress.toStdString();
    const std::string request = PortalUserRequest(FSettings.UserID, FSettings.CompanyID, GetSystemCodePage()).toStdString();
    const QString file = PortalAnswerFileName();
    // The zeroed buffer keeps the error text terminated even when the library writes nothing into
    // it.
    char error[CWS_ERROR_TEXT_SIZE] = {};
    const int code = call(address.c_str(), kPortalOperation, request.c_str(), file.toStdString().c_str(), error,
                          sizeof error);
    std::string answer;
    // The answer is read whatever the code, capped at kMaxPortalAnswerBytes. The file is then
    // removed before any return path.
    ReadRegularFile(file.toStdString(), static_cast<std::size_t>(kMaxPortalAnswerBytes), answer);
    QFile::remove(file);
    // The call runs the event loop: the dialog may have been closed meanwhile.
    if (!alive) return std::nullopt;
    if (code != CWS_OK) {
        // Only the first kShownAnswerChars characters of the answer go into the message.
        const QString shown = QString::fromUtf8(answer.data(), static_cast<qsizetype>(answer.size())).left(kShownAnswerChars);
        ShowMessageDialog(kPortalError + QString::fromUtf8(error) + QStringLiteral("\n\rResult:") + shown, mtError,
                          MsgDlgButton(mbOK));
        return std::nullopt;
    }
    // A transport success can still carry a failure in the answer itself. That failure is reported
    // through Description.
    PortalAnswer read = ReadPortalAnswer(QByteArray::fromStdString(answer));
    if (!read.Ok) {
        ShowMessageDialog(kPortalError + QStringLiteral("\n\r") + read.Description, mtError, MsgDlgButton(mbOK));
        return std::nullopt;
    }
    return std::move(read.Users);
}

// ---- handlers ---------------------------------------------------------------------------

void TfrmNotify::FormKeyDown(TObject*, std::uint16_t& Key, TShiftState) {
    // Key is set to 0 so the grid does not handle F2 as well.
    if (Key != VK_F2 || ActiveControl() != grReceive) return;
    Key = 0;
    LookupRecipient();
}

void TfrmNotify::grReceiveEditButtonClick(TObject*) { LookupRecipient(); }

void TfrmNotify::grReceiveKeyDown(TObject*, std::uint16_t& Key, TShiftState Shift) {
    // Down on the last row with no modifier appends a row and moves into it, instead of stopping.
    if (Key == VK_DOWN && !(Shift & (ssCtrl | ssAlt | ssShift)) && grReceive->Row() == grReceive->RowCount() - 1) {
        Key = 0;
        grReceive->SetRowCount(grReceive->RowCount() + 1);
        grReceive->SetRow(grReceive->RowCount() - 1);
        return;
    }
    // Only Ctrl+Delete, without Alt or Shift, removes a row.
    if (Key == VK_DELETE && (Shift & ssCtrl) && !(Shift & (ssAlt | ssShift))) {
        Key = 0;
        const int row = grReceive->Row();
        if (row < grReceive->FixedRows()) return;
        // The grid keeps one data row under its header: the last one is emptied instead.
        if (grReceive->RowCount() - grReceive->FixedRows() <= 1)
            SetRowCells(row, RecipientCells{});
        else
            grReceive->DeleteRow(row);
    }
}

void TfrmNotify::grReceiveShowHintCell(TObject*, TShiftState, int X, int Y) {
    const QPoint cell = grReceive->MouseCoord(X, Y);
    // The hint appears only over ID cells in data rows. Elsewhere it is cleared, so stale hints do
    // not linger.
    grReceive->SetHint(cell.x() == rcID && cell.y() >= grReceive->FixedRows() ? me04->Lines()->Text().trimmed()
                                                                                : QString());
}

void TfrmNotify::BitBtn1Click(TObject*) {
    // What is being typed in a cell counts.
    grReceive->SetEditorMode(false);
    // Read by RunNotifyDialog through ResultXml after ShowModal returns mrOk.
    FResultXml = RecipientsXmlFromRows(Rows());
}

std::optional<QString> RunNotifyDialog(TComponent* owner, const NotifySettings& settings, const QString& recipientsXml) {
    TfrmNotify* dialog = TForm::Create<TfrmNotify>(owner, settings);
    // The dialog may be freed while it runs, so every later use checks alive.
    QPointer<TfrmNotify> alive(dialog);
    std::optional<QString> result;
    try {
        dialog->BuildTypeList();
        dialog->LoadRecipients(recipientsXml);
        if (dialog->ShowModal() == mrOk && alive) result = dialog->ResultXml();
    } catch (...) {
        // On an exception the dialog is freed, if it still exists, and the exception is rethrown
        // to the caller.
        if (alive) dialog->Free();
        throw;
    }
    // Freed on the normal path too. The result has already been copied out.
    if (alive) dialog->Free();
    return result;
}

}  // namespace kv
