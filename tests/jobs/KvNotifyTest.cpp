// The recipient dialog run modally as the option form runs it: the list in and
// out, the type list, the grid keys, the lookup of ERP users, and the portal path
// against a web service on loopback (success, a failure code, malformed XML, an
// answer that never comes).
#include <QDir>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "FormTestSupport.h"
#include "HttpTestSupport.h"
#include "TestSupport.h"
#include "VornikTestEnv.h"
#include "WidgetTestSupport.h"
#include "jobs/KvNotify.h"
#include "jobs/PortalUser.h"
#include "platform/Buttons.h"
#include "platform/Dialogs.h"
#include "platform/StdCtrls.h"

namespace kv {
namespace {

using test::HttpStub;
using test::Response;
using test::SendKey;

const QString kDecl = kRecipientsDeclaration;

// Every modal run of a test, by the kind of form: the recipient dialog and the
// portal picker through their scripts, message boxes recorded and confirmed.
class ModalScript {
public:
    // The constructor installs Run as the modal driver and keeps the driver it replaces; the
    // destructor puts that one back. Each loop iteration below therefore builds its own
    // ModalScript, so its Messages and PickerRuns start from zero.
    ModalScript() {
        previous_ = SetModalDriver([this](TForm& form) { Run(form); });
    }
    ~ModalScript() { SetModalDriver(std::move(previous_)); }
    // Copying is disabled because the installed lambda captures this: a copy would leave the
    // driver calling into the original object.
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    // Called with the recipient dialog during its modal run. The script must click BitBtn1 (OK) or
    // BitBtn2 (cancel) itself, because Run sets no modal result for this form.
    std::function<void(TfrmNotify&)> Notify;
    // Unset: the picker is cancelled.
    std::function<void(TfrmPortalUser&)> Picker;
    // Captions of every message box in the order they were shown. The tests expect either none or
    // exactly one.
    std::vector<QString> Messages;
    // Counted on every picker run, whether or not a Picker script is set, so a test can prove the
    // picker never opened.
    int PickerRuns = 0;

private:
    // Dispatches on the form's dynamic type through qobject_cast. Any other form records a
    // non-fatal test failure and is left without a modal result.
    void Run(TForm& form) {
        if (auto* notify = qobject_cast<TfrmNotify*>(&form)) {
            if (Notify) Notify(*notify);
            return;
        }
        if (auto* picker = qobject_cast<TfrmPortalUser*>(&form)) {
            ++PickerRuns;
            if (Picker)
                Picker(*picker);
            else
                picker->BitBtn2->Click();
            return;
        }
        if (auto* box = qobject_cast<TMessageForm*>(&form)) {
            Messages.push_back(box->MessageLabel()->Caption());
            // The message box is confirmed with mrOk so its modal run ends and the code that
            // showed it can go on.
            form.SetModalResult(mrOk);
            return;
        }
        ADD_FAILURE() << "an unexpected modal run: " << form.Name().toStdString();
    }

    ModalDriver previous_;
};

// The user ID "796" is the one DefaultRecipientsXml("796") puts in row 1. The company ID reappears
// as the Organization name in the portal request body. With startup and address left empty, the
// portal is off.
NotifySettings Settings(const QString& startup = {}, const QString& address = {}) {
    NotifySettings s;
    s.PortalStartup = startup;
    s.PortalServiceAddress = address;
    s.UserID = QStringLiteral("796");
    s.CompanyID = QStringLiteral("SDTest60");
    return s;
}

// Copies all kRecipientColumns cells of one grid row, so a whole row can be compared with one
// EXPECT_EQ.
RecipientCells RowOf(const TfrmNotify& dialog, int row) {
    RecipientCells cells;
    for (int col = 0; col < kRecipientColumns; ++col) cells[static_cast<std::size_t>(col)] = dialog.grReceive->Cells(col, row);
    return cells;
}

// Grows the grid when the row does not exist yet. For example, row 3 on a two-row grid sets
// RowCount to 4. A short brace list such as {"X"} leaves the later columns empty.
void SetRow(TfrmNotify& dialog, int row, const RecipientCells& cells) {
    if (dialog.grReceive->RowCount() <= row) dialog.grReceive->SetRowCount(row + 1);
    for (int col = 0; col < kRecipientColumns; ++col) dialog.grReceive->SetCells(col, row, cells[static_cast<std::size_t>(col)]);
}

// Where keys typed now arrive: the open cell editor, else the grid.
QWidget* KeyTarget(TStringGrid* grid) {
    // Keys go to the cell editor when one is open, as they would for a user typing. Otherwise they
    // go to the grid's own widget.
    QWidget* editor = test::OpenEditor(grid);
    return editor ? editor : grid->Handle();
}

void FocusCell(TfrmNotify& dialog, int col, int row) {
    dialog.grReceive->SetFocus();
    dialog.grReceive->SetCol(col);
    dialog.grReceive->SetRow(row);
}

// ---- the list in and out -------------------------------------------------------------------

TEST(NotifyDialog, TheListGoesInAndComesOut) {
    struct Case {
        const char* name;
        NotifySettings settings;
        QString xml;
        std::function<void(TfrmNotify&)> script;
        std::optional<QString> result;
    };
    // Only makes the portal count as configured. None of these cases triggers a lookup, so nothing
    // is sent to it.
    const QString portal = QStringLiteral("http://127.0.0.1:9/ws");
    const std::vector<Case> cases = {
        // Type 5 is not offered without the portal: the row loses its type.
        {"the default list without the portal", Settings(), DefaultRecipientsXml("796"),
         [](TfrmNotify& d) {
             // With the portal off, row 1 keeps its ID and message flag but its type cell is
             // empty. In the output the three flag columns become Msg, with blank read as N: "Y",
             // "", "" gives "YNN". No Type attribute is written for an empty type.
             EXPECT_EQ(RowOf(d, 1), (RecipientCells{"796", "", "", "", "", "Y", "", ""}));
             d.BitBtn1->Click();
         },
         kDecl + R"(<Root><R1 ID="796" Name="" Msg="YNN"/></Root>)"},
        {"the default list with the portal", Settings("Y", portal), DefaultRecipientsXml("796"),
         [](TfrmNotify& d) {
             // With the portal on, the portal type survives, and the saved list is identical to
             // the default input.
             EXPECT_EQ(d.grReceive->Cells(rcType, 1), kPortalUserType);
             d.BitBtn1->Click();
         },
         DefaultRecipientsXml("796")},
        {"SMS alone", Settings(), QString(),
         [](TfrmNotify& d) {
             // Only the SMS flag is set, so Msg is "NYN". Empty mobile and mail cells write no Mob
             // or Mail attribute, while Name is written even when empty.
             SetRow(d, 1, {"A", "甲", "", "", "", "", "Y", ""});
             d.BitBtn1->Click();
         },
         kDecl + R"(<Root><R1 ID="A" Name="甲" Msg="NYN"/></Root>)"},
        {"rows 1 and 3", Settings(), QString(),
         [](TfrmNotify& d) {
             // Row 2 stays empty and is skipped. Output elements are numbered by kept rows, so row
             // 3 becomes R2. The system user type is written as Type="1".
             SetRow(d, 1, {"A", "", "", "", kSystemUserType, "Y", "", ""});
             SetRow(d, 3, {"C", "丙", "139", "c@x", "", "", "", "Y"});
             d.BitBtn1->Click();
         },
         kDecl + R"(<Root><R1 ID="A" Name="" Type="1" Msg="YNN"/><R2 ID="C" Name="丙" Mob="139" Mail="c@x" Msg="NNY"/></Root>)"},
        {"nobody", Settings(), DefaultRecipientsXml("796"),
         [](TfrmNotify& d) {
             // Clearing the ID alone drops the row. OK with no rows left gives kNoRecipients, not
             // std::nullopt.
             d.grReceive->SetCells(rcID, 1, QString());
             d.BitBtn1->Click();
         },
         kNoRecipients},
        {"cancelled", Settings(), DefaultRecipientsXml("796"),
         [](TfrmNotify& d) {
             // Cancel yields std::nullopt whatever was edited.
             SetRow(d, 1, {"X"});
             d.BitBtn2->Click();
         },
         std::nullopt},
        {"not XML", Settings(), QStringLiteral("<Root><R1"),
         [](TfrmNotify& d) {
             // Input that is not XML still leaves the header plus one blank data row.
             EXPECT_EQ(d.grReceive->RowCount(), 2);
             EXPECT_EQ(RowOf(d, 1), RecipientCells{});
             d.BitBtn1->Click();
         },
         kNoRecipients},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModalScript modal;
        modal.Notify = c.script;
        EXPECT_EQ(RunNotifyDialog(nullptr, c.settings, c.xml), c.result);
        // None of these paths may show a message box.
        EXPECT_TRUE(modal.Messages.empty());
    }
}

TEST(NotifyDialog, ASavedListLoadsBackIntoItsFilledRows) {
    // &amp; and &quot; are decoded into the cells and encoded again on output, so the saved string
    // comes back byte for byte. Three rows means the header plus the two filled rows.
    const QString xml = kDecl + R"(<Root><R1 ID="A" Name="" Type="1" Msg="YNN"/><R2 ID="C&amp;D" Name="&quot;丙&quot;" Msg="NNY"/></Root>)";
    ModalScript modal;
    modal.Notify = [](TfrmNotify& d) {
        ASSERT_EQ(d.grReceive->RowCount(), 3);
        EXPECT_EQ(RowOf(d, 1), (RecipientCells{"A", "", "", "", kSystemUserType, "Y", "", ""}));
        EXPECT_EQ(RowOf(d, 2), (RecipientCells{"C&D", "\"丙\"", "", "", "", "", "", "Y"}));
        d.BitBtn1->Click();
    };
    EXPECT_EQ(RunNotifyDialog(nullptr, Settings(), xml), xml);
}

TEST(NotifyDialog, OffersOneUserTypeAndItsEditors) {
    struct Case {
        const char* startup;
        const char* address;
        QString offered;
    };
    // The portal type is offered only when startup is "Y" and the address is non-empty. The last
    // case shows both values are trimmed before that check.
    const std::vector<Case> cases = {
        {"Y", "http://portal/ws", kPortalUserType},
        // The portal counts only with an address.
        {"Y", "", kSystemUserType},
        {"N", "http://portal/ws", kSystemUserType},
        {"", "", kSystemUserType},
        // Values of a text column may come padded.
        {"Y ", " http://portal/ws ", kPortalUserType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.startup) + " " + c.address);
        test::FormFixture<TfrmNotify> dialog(nullptr, Settings(c.startup, c.address));
        dialog->BuildTypeList();
        EXPECT_EQ(dialog->OfferedType(), c.offered);
        TRecipientGrid* grid = dialog->grReceive;
        EXPECT_EQ(grid->ColumnEditStyle(rcID), esEllipsis);
        // The type pick list holds exactly one entry, the offered type, never both types.
        EXPECT_EQ(grid->ColumnPickList(rcType), QStringList{c.offered});
        for (int col : {rcMsg, rcSms, rcMailFlag}) EXPECT_EQ(grid->ColumnPickList(col), (QStringList{"Y", "N"}));
        for (int col : {rcName, rcMob, rcMail}) EXPECT_EQ(grid->ColumnEditStyle(col), esSimple);
        const QStringList headers = {"收件人", "姓名", "手机号码", "邮箱地址", "类型", "消息", "短信", "邮件"};
        for (int col = 0; col < kRecipientColumns; ++col) EXPECT_EQ(grid->Cells(col, 0), headers[col]);
        EXPECT_EQ(grid->ColWidths(rcMail), 133);
        EXPECT_EQ(grid->DefaultRowHeight(), 18);
    }
}

// The header texts come from the language file of the dialog's class, each
// column under "Cells<col>0", the built-in text where the file has none.
class NotifyLanguageTest : public test::VornikEnvTest {};

TEST_F(NotifyLanguageTest, HeaderTextsComeFromTheLanguageFile) {
    // Client and server paths point into the test's root. The ini supplies the CodePage section,
    // and the language file sits under MultiLanguage/CHS, named after the form class.
    WriteRegistry({{"ClientPath", Root() + "/app/"}, {"ServerPath", Root() + "/app/"}});
    WriteFile(Root() + "/app/VornikC.ini", "[CodePage]\r\nUICodePage=936\r\nDBCodePage=936\r\n");
    WriteFile(Root() + "/app/MultiLanguage/CHS/TfrmNotify.Lng",
              R"(<TfrmNotify><Cells00 Msg="Recipient"/><Cells70 Msg="By mail"/></TfrmNotify>)");
    test::FormFixture<TfrmNotify> dialog(nullptr, Settings());
    dialog->BuildTypeList();
    // Cells00 is column 0 of row 0 and Cells70 is column 7. Column 1 has no entry, so it keeps its
    // built-in text.
    EXPECT_EQ(dialog->grReceive->Cells(rcID, 0), "Recipient");
    EXPECT_EQ(dialog->grReceive->Cells(rcName, 0), "姓名");
    EXPECT_EQ(dialog->grReceive->Cells(rcMailFlag, 0), "By mail");
}

TEST(NotifyDialog, TheLookupHintShowsOverColumnZero) {
    test::FormFixture<TfrmNotify> dialog(nullptr, Settings());
    dialog->BuildTypeList();
    dialog->Show();
    TRecipientGrid* grid = dialog->grReceive;
    struct Case {
        int col;
        int row;
        QString hint;
    };
    for (const Case& c : {Case{rcID, 1, QStringLiteral("[F2]系统用户开窗")}, Case{rcName, 1, QString()},
                          Case{rcID, 0, QString()}}) {
        SCOPED_TRACE(std::to_string(c.col) + "," + std::to_string(c.row));
        // The mouse move goes straight to the grid's handler at the centre of the cell. The hint
        // appears only over a data cell of column 0, never over another column or the header row.
        const QPoint at = grid->CellRect(c.col, c.row).center();
        grid->OnMouseMove(grid, TShiftState(), at.x(), at.y());
        EXPECT_EQ(grid->Hint(), c.hint);
    }
}

// ---- keys ----------------------------------------------------------------------------------

TEST(NotifyDialog, DownOnTheLastRowAddsARowAndCtrlDeleteRemovesOne) {
    // The grid starts with a header and one data row. Down on row 1, the last row, appends row 2
    // and moves there. Down from row 1 when row 2 exists only moves.
    ModalScript modal;
    modal.Notify = [](TfrmNotify& d) {
        TStringGrid* g = d.grReceive;
        FocusCell(d, rcName, 1);
        SendKey(KeyTarget(g), Qt::Key_Down);
        EXPECT_EQ(g->RowCount(), 3);
        EXPECT_EQ(g->Row(), 2);
        g->SetRow(1);
        SendKey(KeyTarget(g), Qt::Key_Down);
        EXPECT_EQ(g->RowCount(), 3) << "only the last row grows the grid";
        EXPECT_EQ(g->Row(), 2);
        // Filling row 3 grows the grid to four rows. Ctrl+Delete on row 2 then removes "B", and
        // the rows below move up (4 rows to 3). Deleting row 1 leaves only "C".
        SetRow(d, 1, {"A"});
        SetRow(d, 2, {"B"});
        SetRow(d, 3, {"C"});
        g->SetRow(2);
        SendKey(KeyTarget(g), Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(g->RowCount(), 3);
        EXPECT_EQ(g->Cells(rcID, 1), "A");
        EXPECT_EQ(g->Cells(rcID, 2), "C");
        g->SetRow(1);
        SendKey(KeyTarget(g), Qt::Key_Delete, Qt::ControlModifier);
        ASSERT_EQ(g->RowCount(), 2);
        EXPECT_EQ(g->Cells(rcID, 1), "C");
        d.BitBtn1->Click();
    };
    // A row with an ID and no flags is still kept, with Msg "NNN".
    EXPECT_EQ(RunNotifyDialog(nullptr, Settings(), QString()), kDecl + R"(<Root><R1 ID="C" Name="" Msg="NNN"/></Root>)");
    // The last data row is emptied instead: a grid with a header keeps one.
    modal.Notify = [](TfrmNotify& d) {
        FocusCell(d, rcName, 1);
        SendKey(KeyTarget(d.grReceive), Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(d.grReceive->RowCount(), 2);
        EXPECT_EQ(RowOf(d, 1), RecipientCells{});
        d.BitBtn1->Click();
    };
    EXPECT_EQ(RunNotifyDialog(nullptr, Settings(), DefaultRecipientsXml("796")), kNoRecipients);
}

// ---- the lookup of ERP users ---------------------------------------------------------------

TEST(NotifyDialog, F2AndTheEditButtonLookUpAnErpUserInColumnZero) {
    int lookups = 0;
    // A list of rows, each giving ID, name, mobile and mail. The fifth element does not appear in
    // the filled row.
    Variant answer = Variant::ArrayOf({Variant::ArrayOf({Variant("DS"), Variant("系统管理员"), Variant("13800009999"),
                                                         Variant("admin@x.example"), Variant("other")})});
    NotifySettings settings = Settings();
    // The callback counts its calls and returns answer by reference, so assigning answer inside
    // the script changes what the next lookup returns.
    settings.LookupSystemUser = [&] {
        ++lookups;
        return answer;
    };
    ModalScript modal;
    modal.Notify = [&](TfrmNotify& d) {
        TStringGrid* g = d.grReceive;
        SetRow(d, 1, {"", "", "", "", "", "", "Y", ""});
        FocusCell(d, rcName, 1);
        SendKey(KeyTarget(g), Qt::Key_F2);
        EXPECT_EQ(lookups, 0) << "F2 looks up in column 0 only";
        FocusCell(d, rcID, 1);
        SendKey(KeyTarget(g), Qt::Key_F2);
        EXPECT_EQ(lookups, 1);
        // The lookup fills the first four columns, sets the system user type and turns Msg on. The
        // SMS flag set beforehand keeps its "Y".
        EXPECT_EQ(RowOf(d, 1),
                  (RecipientCells{"DS", "系统管理员", "13800009999", "admin@x.example", kSystemUserType, "Y", "Y", ""}));
        // Nothing chosen changes nothing.
        answer = Variant();
        // Down on the last row adds row 2 and moves to it. The edit button then looks up again,
        // and the empty Variant leaves row 2 untouched.
        SendKey(KeyTarget(g), Qt::Key_Down);
        g->SetCol(rcID);
        g->EditButtonClick();
        EXPECT_EQ(lookups, 2);
        EXPECT_EQ(RowOf(d, 2), RecipientCells{});
        // One row instead of a list of rows, shorter than four columns.
        answer = Variant::ArrayOf({Variant("U2"), Variant("乙")});
        g->EditButtonClick();
        EXPECT_EQ(RowOf(d, 2), (RecipientCells{"U2", "乙", "", "", kSystemUserType, "Y", "", ""}));
        d.BitBtn1->Click();
    };
    EXPECT_TRUE(RunNotifyDialog(nullptr, settings, QString()).has_value());
    EXPECT_TRUE(modal.Messages.empty());
}

// With the portal switched on but no address, only the system type is offered. Yet neither F2 nor
// the edit button calls the ERP lookup or opens the picker.
TEST(NotifyDialog, F2DoesNothingWhenThePortalIsOnWithoutAnAddress) {
    int lookups = 0;
    NotifySettings settings = Settings("Y", "");
    settings.LookupSystemUser = [&] {
        ++lookups;
        return Variant::ArrayOf({Variant("DS"), Variant("x")});
    };
    ModalScript modal;
    modal.Notify = [&](TfrmNotify& d) {
        EXPECT_EQ(d.grReceive->ColumnPickList(rcType), QStringList{kSystemUserType});
        FocusCell(d, rcID, 1);
        SendKey(KeyTarget(d.grReceive), Qt::Key_F2);
        d.grReceive->EditButtonClick();
        EXPECT_EQ(RowOf(d, 1), RecipientCells{});
        d.BitBtn2->Click();
    };
    EXPECT_EQ(RunNotifyDialog(nullptr, settings, QString()), std::nullopt);
    EXPECT_EQ(lookups, 0);
    EXPECT_EQ(modal.PickerRuns, 0);
    EXPECT_TRUE(modal.Messages.empty());
}

// ---- the portal ----------------------------------------------------------------------------

// The web-service library from the build's folder, the answer file in a folder
// of the test's own.
struct PortalEnvironment {
    // temp is declared before env, so env is destroyed first: the variables are restored before
    // the folder is removed. TMPDIR sends the answer file into temp. The 300 ms timeout keeps the
    // never-answers case short and is quoted in its message.
    test::TempDir temp;
    test::ScopedEnv env;
    PortalEnvironment() {
        env.Set("KVN_LIBRARY_PATH", test::BinDir());
        env.Set("TMPDIR", temp.Path());
        env.Set("KVN_CALLWEBSERVICE_TIMEOUT_MS", "300");
    }
    // Counts regular and hidden files directly in the temp folder. Subfolders are not counted.
    int FilesLeft() const { return static_cast<int>(QDir(QString::fromStdString(temp.Path())).entryList(QDir::Files | QDir::Hidden).size()); }
};

// A status code of 0 and two records, each giving an Id and a Name field. Records become picker
// rows after the header.
const QByteArray kTwoUsers =
    R"(<?xml version="1.0" encoding="UTF-8"?><Response><Status code="0" Description=""/>)"
    R"(<Record><Field name="Id" value="u1"/><Field name="Name" value="张三"/></Record>)"
    R"(<Record><Field name="Id" value="u2"/><Field name="Name" value="李四"/></Record></Response>)";

TEST(NotifyDialog, PortalUsersArePickedFromTheWebService) {
    PortalEnvironment environment;
    HttpStub stub(Response("200 OK", kTwoUsers));
    NotifySettings settings = Settings("Y", QString::fromStdString(stub.Url("/portal")));
    // The quote and ampersand in the user ID check that the Authentication attribute is
    // XML-escaped (see the body check below).
    settings.UserID = QStringLiteral("a&\"b");
    ModalScript modal;
    modal.Picker = [](TfrmPortalUser& picker) {
        TStringGrid* g = picker.grUser;
        // Three rows means the header plus the two users. Selecting row 2 picks u2.
        ASSERT_EQ(g->RowCount(), 3);
        EXPECT_EQ(g->Cells(0, 0), "用户编号");
        EXPECT_EQ(g->Cells(0, 1), "u1");
        EXPECT_EQ(g->Cells(1, 2), "李四");
        EXPECT_EQ(g->ColWidths(0), 154);
        g->SetRow(2);
        picker.BitBtn1->Click();
    };
    modal.Notify = [](TfrmNotify& d) {
        // The mobile number and mail flag set beforehand survive the pick. Msg is turned on and
        // the portal type is set, which is written as Type="5", giving Msg "YNY".
        SetRow(d, 1, {"", "", "139", "", "", "", "", "Y"});
        FocusCell(d, rcID, 1);
        SendKey(KeyTarget(d.grReceive), Qt::Key_F2);
        EXPECT_EQ(RowOf(d, 1), (RecipientCells{"u2", "李四", "139", "", kPortalUserType, "Y", "", "Y"}));
        d.BitBtn1->Click();
    };
    EXPECT_EQ(RunNotifyDialog(nullptr, settings, QString()),
              kDecl + R"(<Root><R1 ID="u2" Name="李四" Mob="139" Type="5" Msg="YNY"/></Root>)");
    EXPECT_EQ(modal.PickerRuns, 1);
    EXPECT_TRUE(modal.Messages.empty());
    // The request must carry this SOAPAction header, and the user and company from the settings in
    // its body.
    EXPECT_EQ(stub.Header("SOAPAction"), "\"PORTAL.getAllUser\"");
    EXPECT_TRUE(stub.Body().contains(R"(<Authentication user="a&amp;&quot;b" password=""/>)")) << stub.Body().toStdString();
    EXPECT_TRUE(stub.Body().contains(R"(<Organization name="SDTest60"/>)"));
    EXPECT_EQ(environment.FilesLeft(), 0) << "the answer file is deleted";
}

// Failed calls and failed answers: one message, the row as it was, no picker,
// no answer file left behind.
TEST(NotifyDialog, PortalFailuresAreShownAndChangeNothing) {
    struct Case {
        const char* name;
        // Passed to the stub with the response. It is false only for the case that never answers.
        QByteArray response;  // empty: the server never answers
        bool close;
        QString message;       // the message starts with it
        const char* contains;  // and holds this
    };
    // The message is this prefix, then "\n\r", then the status Description or the parse error. A
    // failure code with Description "x" gives prefix + "\n\rx", and a missing status leaves
    // nothing after "\n\r". Transport failures add their detail and "Result:" with the body.
    const QString prefix = QStringLiteral("Call portal webservice error! ");
    const std::vector<Case> cases = {
        {"a failure code", Response("200 OK", R"(<Response><Status code="1" Description="x"/></Response>)"), true,
         prefix + "\n\rx", ""},
        {"malformed XML", Response("200 OK", "<Response><Status code=\"0\">"), true, prefix + "\n\rthe answer is not XML",
         ""},
        {"no status", Response("200 OK", "<Response/>"), true, prefix + "\n\r", ""},
        {"never answers", {}, false, prefix, "no answer within 300 ms\n\rResult:"},
        {"an error status", Response("500 Internal Server Error", "<Fault>down</Fault>"), true, prefix,
         "500 Internal Server Error\n\rResult:<Fault>down</Fault>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortalEnvironment environment;
        HttpStub stub(c.response, c.close);
        ModalScript modal;
        modal.Notify = [](TfrmNotify& d) {
            SetRow(d, 1, {"old", "旧", "", "", "", "Y", "", ""});
            FocusCell(d, rcID, 1);
            SendKey(KeyTarget(d.grReceive), Qt::Key_F2);
            EXPECT_EQ(RowOf(d, 1), (RecipientCells{"old", "旧", "", "", "", "Y", "", ""}));
            d.BitBtn2->Click();
        };
        // The return value is not checked here. The row is checked inside the script, which then
        // cancels.
        RunNotifyDialog(nullptr, Settings("Y", QString::fromStdString(stub.Url("/ws"))), QString());
        ASSERT_EQ(modal.Messages.size(), 1u);
        EXPECT_TRUE(modal.Messages[0].startsWith(c.message)) << modal.Messages[0].toStdString();
        EXPECT_TRUE(modal.Messages[0].contains(QString::fromUtf8(c.contains))) << modal.Messages[0].toStdString();
        EXPECT_EQ(modal.PickerRuns, 0);
        EXPECT_EQ(environment.FilesLeft(), 0);
    }
}

TEST(NotifyDialog, AnEmptyPortalListOrACancelledPickerChangesNothing) {
    struct Case {
        const char* name;
        QByteArray answer;
        int pickerRuns;
    };
    const std::vector<Case> cases = {
        {"no users", R"(<Response><Status code="0"/></Response>)", 0},
        {"picker cancelled", kTwoUsers, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PortalEnvironment environment;
        HttpStub stub(Response("200 OK", c.answer));
        ModalScript modal;
        modal.Notify = [](TfrmNotify& d) {
            FocusCell(d, rcID, 1);
            d.grReceive->EditButtonClick();
            EXPECT_EQ(RowOf(d, 1), RecipientCells{});
            d.BitBtn1->Click();
        };
        // Both cases leave row 1 empty, so OK gives kNoRecipients.
        EXPECT_EQ(RunNotifyDialog(nullptr, Settings("Y", QString::fromStdString(stub.Url("/ws"))), QString()),
                  kNoRecipients);
        EXPECT_EQ(modal.PickerRuns, c.pickerRuns);
        EXPECT_TRUE(modal.Messages.empty());
    }
}

// A file of the library's name without its entry (another module in its place)
// is taken as no library: the lookup shows nothing.
TEST(NotifyDialog, AWebServiceLibraryWithoutItsEntryShowsNothing) {
    test::TempDir folder;
    // A different library placed under the web-service library's file name. Loading it finds no
    // entry, and the lookup then shows neither a message nor the picker.
    std::filesystem::create_symlink(test::BinDir() + "/KVDownLoad.so", folder.File("CallWebService.so"));
    test::ScopedEnv env("KVN_LIBRARY_PATH", folder.Path());
    ModalScript modal;
    modal.Notify = [](TfrmNotify& d) {
        FocusCell(d, rcID, 1);
        d.grReceive->EditButtonClick();
        EXPECT_EQ(RowOf(d, 1), RecipientCells{});
        d.BitBtn2->Click();
    };
    RunNotifyDialog(nullptr, Settings("Y", "http://127.0.0.1:9/ws"), QString());
    EXPECT_TRUE(modal.Messages.empty());
    EXPECT_EQ(modal.PickerRuns, 0);
}

TEST(NotifyDialog, Screenshots) {
    ModalScript modal;
    modal.Notify = [](TfrmNotify& d) {
        // Rows 2 and 3 are filled below the default row, with focus on row 3's name cell, before
        // the dialog is grabbed.
        SetRow(d, 2, {"DS", "系统管理员", "13800009999", "admin@fenmor.example", kPortalUserType, "Y", "N", "Y"});
        SetRow(d, 3, {"u2", "李四", "", "", kPortalUserType, "", "Y", ""});
        FocusCell(d, rcName, 3);
        EXPECT_TRUE(test::SaveScreenshot(d.TControl::Handle()->grab().toImage(), QStringLiteral("NotifyDialog.png")));
        d.BitBtn2->Click();
    };
    RunNotifyDialog(nullptr, Settings("Y", "http://portal/ws"), DefaultRecipientsXml("796"));
    // The picker is built directly from three users, with no web service, and shown non-modally
    // with row 2 selected before it is grabbed.
    test::FormFixture<TfrmPortalUser> picker(nullptr, std::vector<PortalUser>{{"u1", "张三"}, {"u2", "李四"}, {"u3", "王五"}});
    picker->Show();
    picker->grUser->SetRow(2);
    EXPECT_TRUE(test::SaveScreenshot(picker->TControl::Handle()->grab().toImage(), QStringLiteral("PortalUserPicker.png")));
}

}  // namespace
}  // namespace kv
