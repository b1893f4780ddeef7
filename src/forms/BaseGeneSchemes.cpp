// TfrmBaseGene's condition schemes: the list of the user's schemes, saving the
// inputs as a scheme (through the save dialog), opening, renaming and deleting
// one, all through the condition server (the application server's scheme
// table), and the list's four view styles.
//
// A list item shows its scheme's name converted for the interface; the name the
// server stores is kept beside the item and is the key every call uses, because
// a GB/Big5 conversion can map two stored names to one caption.
#include "forms/BaseGene.h"

#include <QMetaObject>

#include <exception>

#include "forms/GeneConditionCF.h"
#include "forms/OptionText.h"
#include "kv/Automation.h"
#include "localize/CodeConverter.h"
#include "platform/ClientDataSet.h"
#include "platform/Dialogs.h"
#include "platform/ExtCtrls.h"
#include "platform/ListView.h"
#include "platform/Menus.h"
#include "platform/SocketConnection.h"
#include "platform/ToolBar.h"
#include "runtime/LibStrs.h"

namespace kv {

namespace {

// Server calls carry their arguments as std::string inside Variant. These two helpers convert each
// way between that and the form's QString.
std::string Std(const QString& text) { return text.toStdString(); }
QString Text(const Variant& value) { return QString::fromStdString(value.ToString()); }

// The hourglass over the dialog while a scheme call runs, however it ends.
class TBusyCursor {
public:
    // The cursor in place before the call is read before the hourglass is set, so the destructor
    // puts back what the user had rather than a default.
    explicit TBusyCursor(TControl* control) : FControl(control), FOld(control->Cursor()) {
        control->SetCursor(crHourGlass);
    }
    ~TBusyCursor() {
        // FControl is a QPointer. If the control is destroyed while the call runs, the restore is
        // skipped instead of touching a freed control.
        if (FControl) FControl->SetCursor(FOld);
    }
    // A copy would restore the old cursor a second time when it is destroyed, so copying is not
    // allowed.
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;

private:
    QPointer<TControl> FControl;
    TCursor FOld;
};

// The view-style handlers by tag (ToolButton1 steps through them by name).
const char* const kViewHandlers[] = {"ViewIcon", "ViewSmallIcon", "ViewList", "ViewReport"};

// The columns are of automatic width: they fit their contents and captions
// (measured where the details view shows them).
void FitColumns(TListView* list) {
    // Other styles leave the widths alone. LoadSchemeList and ApplyViewStyle call this after each
    // reload or style change, so returning to the report view fits them again.
    if (list->ViewStyle() != vsReport) return;
    TListColumns* columns = list->Columns();
    for (int i = 0; i < columns->Count(); ++i) columns->Items(i)->SetWidth(-2);
}

}  // namespace

// A double-click on the list and btnOpen both go to btnOpenClick, so opening a scheme works the
// same from either place.
void TfrmBaseGene::BindSchemeHandlers() {
    // Captions are edited in place to rename a scheme.
    lstCondition->SetReadOnly(false);
    lstCondition->OnEdited = [this](TObject* s, TListItem* item, QString& text) { lstConditionEdited(s, item, text); };
    lstCondition->OnDblClick = [this](TObject* s) { btnOpenClick(s); };
    btnInsert->OnClick = [this](TObject* s) { btnInsertClick(s); };
    btnOpen->OnClick = [this](TObject* s) { btnOpenClick(s); };
    btnDelete->OnClick = [this](TObject* s) { btnDeleteClick(s); };
    N2->OnClick = [this](TObject* s) { btnOpenClick(s); };
    N3->OnClick = [this](TObject* s) { btnDeleteClick(s); };
    N7->OnClick = [this](TObject* s) { ViewIconExecute(s); };
    N8->OnClick = [this](TObject* s) { ViewSmallIconExecute(s); };
    N9->OnClick = [this](TObject* s) { ViewListExecute(s); };
    N10->OnClick = [this](TObject* s) { ViewReportExecute(s); };
    ToolButton1->OnClick = [this](TObject* s) { ToolButton1Click(s); };
}

// The text is recorded before the modal dialog blocks, so the error is kept even if the dialog
// never returns normally.
void TfrmBaseGene::ShowSchemeError(const QString& text) {
    RecordError(text);
    ShowMessageDialog(text, mtError, MsgDlgButton(mbOK));
}

// ---- option text over this form ------------------------------------------------------------

TOptionContext TfrmBaseGene::OptionContext() {
    // A fresh context is built on each call, so the date fields and date style in effect at that
    // moment are the ones used.
    TOptionContext context;
    context.Root = this;
    context.DateFields = FDateFields;
    context.YearMonthFields = FYearMonthFields;
    context.DateStyle = DateStyle();
    context.DynamicDateEntries = FDynamicDateEntries;
    // The restore hooks hold only a QPointer. If a hook destroys the form partway through a
    // restore, the later hooks do nothing instead of calling into a freed form.
    const QPointer<TfrmBaseGene> self(this);
    context.BeforeRestoreValue = [self](TComponent* control, const QString& line) {
        if (self) self->BeforeRestoreValue(control, line);
    };
    context.AfterRestoreValue = [self](TComponent* control, const QString& line) {
        if (self) self->AfterRestoreValue(control, line);
    };
    return context;
}

QString TfrmBaseGene::SchemeDateValue(TComponent* control) { return kv::SchemeDateValue(OptionContext(), control); }

bool TfrmBaseGene::GetPanelValues(TSelectPanel* panel, Variant& values, int index) {
    return kv::GetPanelValues(panel, values, index);
}

bool TfrmBaseGene::RestoreOptions(const QString& fieldList, const QString& values) {
    return kv::RestoreOptions(OptionContext(), fieldList, values);
}

// Failures never throw. The method returns false and leaves the reason in FSchemeSaveError,
// including text from exceptions, and btnInsertClick shows that reason.
bool TfrmBaseGene::CaptureOptions(const QString& name, bool replace) {
    FSchemeSaveError.clear();
    try {
        if (IsEmptyValue(FAppServer)) {
            FSchemeSaveError = BaseText(QStringLiteral("sNoSchemeServer"), QStringLiteral("没有连接到方案服务器!"));
            return false;
        }
        int year = 0, month = 0, day = 0;
        DecodeDate(Today(), year, month, day);
        // Eight zero-padded digits in the order year, month, day.
        const QString today = QString::asprintf("%04d%02d%02d", year, month, day);
        const TSchemeSaveArgs save =
            SchemeSaveArgs(name, TSchemeOwner{FUserID, FProgramCode}, today, FSchemeFieldList,
                           SchemeValueText(OptionContext(), FSchemeFieldList), replace, KvConverter);
        // A name error from SchemeSaveArgs stops the save before anything is sent to the server.
        switch (save.Error) {
        case TSchemeNameError::None: break;
        case TSchemeNameError::Empty:
            FSchemeSaveError = BaseText(QStringLiteral("sProjNameEmpty"), QStringLiteral("方案名不可空白!"));
            return false;
        case TSchemeNameError::TooLong:
            FSchemeSaveError = BaseText(QStringLiteral("sProjNameError"), QStringLiteral("方案名长度不可大于20!"));
            return false;
        case TSchemeNameError::NotStorable:
            FSchemeSaveError =
                BaseText(QStringLiteral("sProjNameChars"), QStringLiteral("方案名含有无法保存的字符!"));
            return false;
        }
        Variant args = save.Args;
        // An empty answer means the server stored the scheme. Any other text is the server's
        // reason for refusing it.
        const QString answer = Text(FAppServer.Call("InsertConTable", args));
        if (!answer.isEmpty()) {
            FSchemeSaveError = answer;
            return false;
        }
    } catch (const std::exception& e) {
        FSchemeSaveError = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

// ---- the list ------------------------------------------------------------------------------

Variant TfrmBaseGene::SchemeKeyName(const TListItem* item) const {
    // An item with no stored name gives an empty Variant. Open, delete and rename all treat that
    // as "do nothing".
    const auto found = FSchemeNames.find(item);
    return found == FSchemeNames.end() ? Variant() : found->second;
}

// Returns false only when no server is connected. A failing server or dataset throws, after the
// view style and update state have been put back.
bool TfrmBaseGene::LoadSchemeList() {
    if (IsEmptyValue(FAppServer)) return false;
    TBusyCursor busy(this);
    TListItems* items = lstCondition->Items();
    items->BeginUpdate();
    const TViewStyle style = lstCondition->ViewStyle();
    lstCondition->SetViewStyle(vsList);
    // Every exit path runs this, so each BeginUpdate gets its EndUpdate and the user's view style
    // comes back.
    auto finish = [&] {
        lstCondition->SetViewStyle(style);
        items->EndUpdate();
    };
    try {
        // The server is asked first: a list it cannot give leaves the one shown,
        // whose rows are still in hand.
        FAppServer.Call("LoadTable", Variant::ArrayOf({Variant(Std(FUserID)), Variant(Std(FProgramCode))}));
        ClientDataSet1->Close();
        ClientDataSet1->Open();
    } catch (...) {
        // If Close succeeded but Open failed, the dataset is closed and the shown items would name
        // rows no longer in hand. Their stored names go with them.
        if (!ClientDataSet1->Active()) {
            FSchemeNames.clear();
            items->Clear();
        }
        finish();
        throw;
    }
    // The map is keyed by item pointers, so it is emptied together with the items it refers to.
    FSchemeNames.clear();
    items->Clear();
    const TDateStyle dates = DateStyle();
    try {
        ClientDataSet1->First();
        // The loop counts RecordCount rows while stepping with Next. Each item's stored name is
        // the raw NCONDITION value, not its converted caption.
        for (int i = 0, n = ClientDataSet1->RecordCount(); i < n; ++i) {
            const Variant stored = ClientDataSet1->FieldByName("NCONDITION");
            TListItem* item = items->Add();
            item->SetCaption(Text(FromDatabase(stored)));
            item->SetImageIndex(0);
            item->SubItems()->Add(
                StoredDateText(Text(ClientDataSet1->FieldByName("CREATE_DATE")).trimmed(), dates));
            FSchemeNames[item] = stored;
            ClientDataSet1->Next();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    FitColumns(lstCondition);
    return true;
}

void TfrmBaseGene::btnOpenClick(TObject*) {
    TListItem* item = lstCondition->Selected();
    if (!item) return;
    const Variant stored = SchemeKeyName(item);
    if (stored.IsEmpty()) return;
    try {
        // The row is found by the key triple: stored name, user, program. With the dataset closed
        // or no matching row, nothing happens and nothing is shown.
        if (!ClientDataSet1->Active() ||
            !ClientDataSet1->FindKey({stored, Variant(Std(FUserID)), Variant(Std(FProgramCode))}))
            return;
        const QString fieldList = Text(ClientDataSet1->FieldByName("SCONDITION"));
        // Only the values are converted from the database encoding. The field list is used as
        // stored.
        const QString values = Text(FromDatabase(ClientDataSet1->FieldByName("VCONDITION")));
        TBusyCursor busy(this);
        const QPointer<TfrmBaseGene> self(this);
        // Restoring runs the Before/After hooks, which may destroy the form. The self check keeps
        // the message and AfterSchemeOpened from running on a freed form.
        if (!RestoreOptions(fieldList, values) && self)
            ShowMessageById(QStringLiteral("R"), QStringLiteral("200235"), {}, -1);
        if (self) AfterSchemeOpened();
    } catch (const std::exception& e) {
        ShowSchemeError(QString::fromUtf8(e.what()));
    }
}

void TfrmBaseGene::btnDeleteClick(TObject*) {
    TListItem* item = lstCondition->Selected();
    if (!item) return;
    const Variant stored = SchemeKeyName(item);
    if (stored.IsEmpty()) return;
    // The caption, not the stored name, is appended to the question, because the caption is what
    // the user recognises.
    const QString question =
        BaseText(QStringLiteral("sDeleteProj"), QStringLiteral("确实要删除此方案吗？")) + item->Caption();
    if (ShowMessageDialog(question, mtConfirmation, mbYesNo) != mrYes) return;
    try {
        const QString answer = Text(FAppServer.Call(
            "DeleteConTable", Variant::ArrayOf({stored, Variant(Std(FUserID)), Variant(Std(FProgramCode))})));
        if (!answer.isEmpty()) {
            ShowSchemeError(answer);
            return;
        }
        // A successful delete reloads the whole list, which also rebuilds the item-to-stored-name
        // map.
        LoadSchemeList();
    } catch (const std::exception& e) {
        ShowSchemeError(QString::fromUtf8(e.what()));
    }
}

// Setting S back to the old caption undoes the edit. The checks run in order: empty name, length
// in bytes, duplicate caption, unchanged name. Only after all of them is the server asked.
void TfrmBaseGene::lstConditionEdited(TObject*, TListItem* Item, QString& S) {
    if (!Item) return;
    const QString old = Item->Caption();
    auto refuse = [&](const char* key, const char* fallback) {
        ShowMessageDialog(BaseText(QString::fromLatin1(key), QString::fromUtf8(fallback)), mtError,
                          MsgDlgButton(mbOK));
        S = old;
    };
    if (S.trimmed().isEmpty()) {
        refuse("sProjNameEmpty", "方案名不可空白!");
        return;
    }
    const auto bytes = SchemeNameBytes(S, KvConverter);
    // A name the converter cannot measure counts as too long. For example, a name of
    // kSchemeNameMaxBytes + 1 bytes is refused here.
    if (!bytes || *bytes > kSchemeNameMaxBytes) {
        refuse("sProjNameError", "方案名长度不可大于20!");
        return;
    }
    TListItems* items = lstCondition->Items();
    for (int i = 0; i < items->Count(); ++i)
        if (items->Item(i) != Item && items->Item(i)->Caption() == S) {
            refuse("sProjNameExist", "此方案名称已经存在！");
            return;
        }
    if (S == old) return;
    const Variant stored = SchemeKeyName(Item);
    if (stored.IsEmpty()) {
        S = old;
        return;
    }
    const Variant renamed = ToDatabase(Variant(Std(S)));
    const Variant user(Std(FUserID));
    const Variant program(Std(FProgramCode));
    QString answer;
    try {
        // ChangeConName takes the old key triple and the new one, and only the name differs
        // between them.
        answer = Text(FAppServer.Call("ChangeConName", Variant::ArrayOf({stored, user, program}),
                                      Variant::ArrayOf({renamed, user, program})));
    } catch (const std::exception& e) {
        answer = QString::fromUtf8(e.what());
    }
    if (!answer.isEmpty()) {
        // On failure the caption is reverted first, then the server's own reason is shown and
        // recorded as a second message.
        refuse("sFailedRename", "更改方案名失败!");
        ShowSchemeError(answer);
        return;
    }
    // The map is updated so that a later open, delete or rename uses the new stored name.
    FSchemeNames[Item] = renamed;
    try {
        // The cached row takes the new name too, so btnOpenClick's FindKey finds it without a
        // reload. The server has already renamed the scheme, so a failure here is only recorded.
        if (ClientDataSet1->Active() && ClientDataSet1->FindKey({stored, user, program}))
            ClientDataSet1->SetFieldValue("NCONDITION", renamed);
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
    }
}

void TfrmBaseGene::btnInsertClick(TObject*) {
    // Leaving the focused input runs its exit check first.
    const QPointer<TfrmBaseGene> self(this);
    FValidationFailed = false;
    // Moving the focus runs the focused input's exit check, which sets FValidationFailed when the
    // input is refused.
    if (pnlCondition->CanFocus()) pnlCondition->SetFocus();
    if (!self || FValidationFailed) return;
    // Element 0 of the answer is the name and element 2 the replace flag. An empty name stops here
    // without saving.
    const Variant answer = ShowSchemeDialog(FDateFields, 4, this);
    if (!self) return;
    const QString name = Text(answer[0]);
    if (name.isEmpty()) return;
    const bool saved = CaptureOptions(name, answer[2].ToBool());
    try {
        // The list is reloaded whether or not the save worked. Its errors are only recorded, so
        // the save error is the one the user sees.
        LoadSchemeList();
    } catch (const std::exception& e) {
        RecordError(QString::fromUtf8(e.what()));
    }
    if (!saved && self)
        ShowSchemeError(BaseText(QStringLiteral("sFailedSave"), QStringLiteral("保存方案失败!")) +
                        QLatin1Char('\n') + FSchemeSaveError);
}

// ---- view styles ---------------------------------------------------------------------------

namespace {
void ApplyViewStyle(TListView* list, TViewStyle style, TMenuItem* item) {
    // The style change is wrapped in an update bracket, and the columns are fitted again
    // afterwards because the report view may now show them.
    list->Items()->BeginUpdate();
    list->SetViewStyle(style);
    list->Items()->EndUpdate();
    FitColumns(list);
    item->SetChecked(true);
}
}  // namespace

void TfrmBaseGene::ViewIconExecute(TObject*) { ApplyViewStyle(lstCondition, vsIcon, N7); }
void TfrmBaseGene::ViewSmallIconExecute(TObject*) { ApplyViewStyle(lstCondition, vsSmallIcon, N8); }
void TfrmBaseGene::ViewListExecute(TObject*) { ApplyViewStyle(lstCondition, vsList, N9); }
void TfrmBaseGene::ViewReportExecute(TObject*) { ApplyViewStyle(lstCondition, vsReport, N10); }

void TfrmBaseGene::ToolButton1Click(TObject*) {
    // The tag cycles 0 to 3 and then wraps. For example, tag 1 becomes 2, which calls
    // ViewListExecute, and tag 3 becomes 0, which calls ViewIconExecute.
    const int tag = (ToolButton1->Tag() + 1) % 4;
    ToolButton1->SetTag(tag);
    // By name, so that a layer that overrides a view handler is the one that runs.
    const QByteArray handler = QByteArray(kViewHandlers[tag]) + "Execute";
    // The result of invokeMethod is ignored, so a handler name that cannot be found does nothing.
    // The form passes itself as the sender.
    QMetaObject::invokeMethod(this, handler.constData(), Qt::DirectConnection,
                              Q_ARG(kv::TObject*, static_cast<TComponent*>(this)));
}

}  // namespace kv
