// Condition schemes of the option dialog against the reference application
// server (in process, and the daemon over TCP) and the reference work center's
// validator: save through the save dialog with dynamic dates, open in a fresh
// dialog, rename, delete, the list's view styles, and what goes wrong on the way
// (names the table cannot hold, scheme texts that do not fit the form, a server
// that refuses or goes away during a save).
#include "BaseGeneFixture.h"
#include "DaemonProcess.h"

#include "WidgetTestSupport.h"

#include "components/DBLabel.h"
#include "components/KvSpin.h"
#include "forms/GeneConditionCF.h"
#include "localize/CodeConverter.h"
#include "kv/Automation.h"
#include "platform/Buttons.h"
#include "platform/ListView.h"
#include "platform/Mask.h"
#include "platform/Menus.h"
#include "platform/ToolBar.h"
#include "runtime/LibStrs.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <deque>

namespace kv {
namespace {

using genetest::BaseGeneFixture;
using genetest::HostParams;
using test::MessageBoxRecorder;
using genetest::Q;
using genetest::S;
using test::ShownBox;

const QString F(QChar(0x03));

// Answers every modal run of a test: the save dialog through a script, message
// boxes with the answers queued (OK when none is left), recording what they said.
class SchemeDriver {
public:
    SchemeDriver() { previous_ = SetModalDriver([this](TForm& form) { Run(form); }); }
    ~SchemeDriver() { SetModalDriver(std::move(previous_)); }
    SchemeDriver(const SchemeDriver&) = delete;
    SchemeDriver& operator=(const SchemeDriver&) = delete;

    // Acts on the save dialog; without a script the dialog is cancelled.
    std::function<void(TfrmGeneCondition&)> Dialog;
    std::deque<TModalResult> Answers;
    std::vector<ShownBox> Boxes;
    int Dialogs = 0;

    std::vector<QString> Texts() const {
        std::vector<QString> texts;
        for (const ShownBox& box : Boxes) texts.push_back(box.Text);
        return texts;
    }

private:
    void Run(TForm& form) {
        if (auto* box = qobject_cast<TMessageForm*>(&form)) {
            // The converter pads GB boxes with blanks; the words are what counts here.
            Boxes.push_back({box->MessageLabel()->Caption().trimmed(), box->DialogType(), test::ButtonsOf(*box)});
            TModalResult answer = mrOk;
            if (!Answers.empty()) {
                answer = Answers.front();
                Answers.pop_front();
            }
            form.SetModalResult(answer);
            return;
        }
        if (auto* dialog = qobject_cast<TfrmGeneCondition*>(&form)) {
            ++Dialogs;
            if (Dialog)
                Dialog(*dialog);
            else
                dialog->SetModalResult(mrCancel);
            return;
        }
        ADD_FAILURE() << "an unexpected modal form: " << S(form.Name());
        form.SetModalResult(mrCancel);
    }

    ModalDriver previous_;
};

// The scheme rows the server stores for a user and program, read through an
// object of its own: name -> [field list, value text, creation day].
std::map<std::string, std::vector<std::string>> StoredSchemes(const std::string& user = "DS",
                                                              const std::string& program = "TST001") {
    Variant server = CreateOleObject("ReportCounterS.dmReportCounter");
    server.Call("LoadTable", Variant::ArrayOf({Variant(user), Variant(program)}));
    const Variant rows = server.Call("GetProviderRows", Variant("pvdConSave"));
    std::map<std::string, std::vector<std::string>> schemes;
    for (int r = rows.LowBound(1) + 1; r <= rows.HighBound(1); ++r) {
        const int c = rows.LowBound(2);
        schemes[rows.At(r, c).ToString()] = {rows.At(r, c + 3).ToString(), rows.At(r, c + 4).ToString(),
                                             rows.At(r, c + 5).ToString()};
    }
    return schemes;
}

// Stores a scheme as another client would.
void PutScheme(const std::string& name, const std::string& fieldList, const std::string& values,
               const std::string& user = "DS") {
    Variant server = CreateOleObject("ReportCounterS.dmReportCounter");
    Variant args = Variant::ArrayOf({Variant(name), Variant(user), Variant("20040301"), Variant("TST001"),
                                     Variant(fieldList), Variant(values), Variant(false)});
    ASSERT_EQ(server.Call("InsertConTable", args).ToString(), "") << name;
}

class SchemeTest : public BaseGeneFixture {
protected:
    // The test form with a date edit and a date selection panel of its own, the
    // option dialog's date inputs in front of the four base ones, and a field
    // list over an edit, a selection panel and the date edit.
    TfrmTST001* SchemeForm() {
        TfrmTST001* form = Initialized();
        test::Place<TMaskEdit>(form->tsOption1, u"edBirth"_s, 80, 210, 100, 21);
        auto* days = test::Place<TSelectPanel>(form->tsOption1, u"spDays"_s, 8, 240, 300, 60);
        days->SetStyle(TSelectPanel::sp_Range);
        form->SetDateFields(u"edBirth,spDays,edPrintDate,edDate,meStartDate,meEndDate"_s);
        form->SetSchemeFieldList(u"edEmp.text;sp01.style;edBirth.text;spDays.style;"_s);
        return form;
    }
    static TMaskEdit* Birth(TfrmTST001* form) { return static_cast<TMaskEdit*>(form->FindComponent(u"edBirth"_s)); }
    static TSelectPanel* Days(TfrmTST001* form) {
        return static_cast<TSelectPanel*>(form->FindComponent(u"spDays"_s));
    }
    static void Fill(TfrmTST001* form, const QString& employee) {
        form->edEmp->SetTextValue(employee);
        form->sp01->SetStyle(TSelectPanel::sp_Range);
        form->sp01->BeginEdit()->SetTextValue(u"C01"_s);
        form->sp01->EndEdit()->SetTextValue(u"C09"_s);
        Birth(form)->SetTextValue(u"2004/03/15"_s);
        Days(form)->BeginEdit()->SetTextValue(u"2004/03/01"_s);
        Days(form)->EndEdit()->SetTextValue(u"2004/03/31"_s);
    }
    // The list item with this caption, or null.
    static TListItem* ItemNamed(TfrmTST001* form, const QString& caption) {
        TListItems* items = form->lstCondition->Items();
        for (int i = 0; i < items->Count(); ++i)
            if (items->Item(i)->Caption() == caption) return items->Item(i);
        return nullptr;
    }
    static QStringList Captions(TfrmTST001* form) {
        QStringList captions;
        TListItems* items = form->lstCondition->Items();
        for (int i = 0; i < items->Count(); ++i) captions << items->Item(i)->Caption();
        return captions;
    }
    // A save-dialog script: the name, then OK.
    static std::function<void(TfrmGeneCondition&)> NameAndOk(const QString& name) {
        return [name](TfrmGeneCondition& d) {
            d.edConName->SetTextValue(name);
            d.btnOk->Click();
        };
    }
    static void Open(TfrmTST001* form, TListItem* item) {
        ASSERT_NE(item, nullptr);
        form->lstCondition->SetSelected(item);
        form->btnOpen->Click();
    }
};

// ---- save and open ------------------------------------------------------------------------

TEST_F(SchemeTest, SavedSchemeOpensInAFreshDialogWithItsDynamicDateShifted) {
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    auto* label = CreateNamed<TDBLabel>(form, u"lblBirth"_s);
    label->SetParent(form->tsOption1);
    label->SetCaption(u"出生日期"_s);
    label->SetFocusControl(Birth(form));
    Days(form)->SetCaption(u"考勤期间"_s);
    form->SetVisible(true);
    EXPECT_EQ(form->lstCondition->Items()->Count(), 0);
    Fill(form, u"E0001"_s);

    // The date edit moves to the first day of the next month; the panel's end
    // date to the last day of its week.
    driver.Dialog = [](TfrmGeneCondition& d) {
        ASSERT_TRUE(d.gbDateFields->Enabled());
        ASSERT_EQ(d.cbodatecondition->Items()->Count(), 2);  // the four base inputs left out
        // An edit goes by the label that names it, a panel by its own caption.
        EXPECT_EQ(d.cbodatecondition->Items()->Strings(0), u"出生日期"_s);
        EXPECT_EQ(d.cbodatecondition->Items()->Strings(1), u"考勤期间"_s);
        EXPECT_TRUE(d.pnEdit->Visible());
        EXPECT_FALSE(d.pnSp->Visible());
        EXPECT_FALSE(d.seSetDay1->Enabled());
        d.edSetDate->SetChecked(true);
        EXPECT_TRUE(d.seSetDay1->Enabled());
        EXPECT_TRUE(d.seSetDay2->Enabled());
        d.seSetDay1->SetFocus();  // entering a setting makes its changes count
        d.seSetDay1->SetTextValue(u"1"_s);
        d.cboSetDay1->SetItemIndex(1);
        d.cboSetDay1Change(d.cboSetDay1);
        d.cboSetDay2->SetItemIndex(1);
        d.cboSetDay2Change(d.cboSetDay2);
        EXPECT_FALSE(d.seSetDay2->Enabled());  // days count only when adding days

        d.cbodatecondition->SetItemIndex(1);
        d.cbodateconditionChange(d.cbodatecondition);
        EXPECT_TRUE(d.pnSp->Visible());
        EXPECT_FALSE(d.pnEdit->Visible());
        EXPECT_FALSE(d.spDate_B->Checked());
        d.spDate_E->SetChecked(true);
        d.seSetDay_E1->SetFocus();
        d.cboSetDay_E2->SetItemIndex(2);
        d.cboSetDay_E2Change(d.cboSetDay_E2);
        // A number left blank is a 0 once the spin edit is left.
        d.seSetDay_E1->SetTextValue(u" "_s);
        d.edConName->SetFocus();
        EXPECT_EQ(d.seSetDay_E1->Text(), u"0"_s);
        // Enter moves on from the name.
        test::SendKey(test::WidgetOf<QLineEdit>(d.edConName), Qt::Key_Return, u"\r"_s);
        EXPECT_EQ(d.ActiveControl(), d.cbodatecondition);

        // Back to the first input: its settings are as they were left.
        d.cbodatecondition->SetItemIndex(0);
        d.cbodateconditionChange(d.cbodatecondition);
        EXPECT_TRUE(d.edSetDate->Checked());
        EXPECT_EQ(d.seSetDay1->Text(), u"1"_s);
        EXPECT_EQ(d.cboSetDay1->ItemIndex(), 1);
        EXPECT_EQ(d.cboSetDay2->ItemIndex(), 1);
        d.edConName->SetTextValue(u"月报"_s);
        d.btnOk->Click();
    };
    form->btnInsert->Click();
    EXPECT_EQ(driver.Dialogs, 1);
    EXPECT_TRUE(driver.Boxes.empty()) << S(driver.Texts().empty() ? QString() : driver.Texts()[0]);
    EXPECT_EQ(form->DynamicDateEntries(),
              (QStringList{u"1"_s + F + u"edBirth"_s + F + u"Y"_s + F + u"1"_s + F + u"1"_s + F + u"1"_s + F + u"0"_s + F + u"D"_s,
                           u"0"_s + F + u"spDays"_s + F + u"N"_s + F + u"0"_s + F + u"0"_s + F + u"0"_s + F + u"0"_s + F +
                               u"Y"_s + F + u"0"_s + F + u"0"_s + F + u"2"_s + F + u"0"_s + F + u"D"_s}));

    const auto stored = StoredSchemes();
    ASSERT_EQ(stored.count("月报"), 1u);
    EXPECT_EQ(stored.at("月报")[0], "edEmp.text;sp01.style;edBirth.text;spDays.style;");
    EXPECT_EQ(stored.at("月报")[1], S(u"E0001\r\nsp_Range"_s + F + u"C01"_s + F + u"C09\r\n20040401\r\nsp_Range"_s + F +
                                     u"20040301"_s + F + u"20040403\r\n"_s));
    EXPECT_EQ(stored.at("月报")[2], "20040315");
    // The list was loaded again and shows the scheme with its day.
    ASSERT_EQ(Captions(form), QStringList{u"月报"_s});
    EXPECT_EQ(form->lstCondition->Items()->Item(0)->SubItems()->Strings(0), u"2004/03/15"_s);
    form->Destroy();

    // A fresh dialog finds it and puts the inputs back, the date as it moved.
    QPointer<TfrmTST001> fresh = SchemeForm();
    fresh->SetVisible(true);
    Open(fresh, ItemNamed(fresh, u"月报"_s));
    EXPECT_TRUE(driver.Boxes.empty());
    EXPECT_EQ(fresh->edEmp->Text(), u"E0001"_s);
    EXPECT_EQ(fresh->sp01->BeginEdit()->Text().trimmed(), u"C01"_s);
    EXPECT_EQ(fresh->sp01->EndEdit()->Text().trimmed(), u"C09"_s);
    EXPECT_EQ(ToStoredDate(Birth(fresh)->Text(), fresh->DateStyle()).value_or(u"?"_s), u"20040401"_s);
    EXPECT_EQ(ToStoredDate(Days(fresh)->BeginEdit()->Text(), fresh->DateStyle()).value_or(u"?"_s), u"20040301"_s);
    EXPECT_EQ(ToStoredDate(Days(fresh)->EndEdit()->Text(), fresh->DateStyle()).value_or(u"?"_s), u"20040403"_s);
    fresh->Destroy();
}

TEST_F(SchemeTest, SavingUnderAnExistingNameAsksAndCancelKeepsTheDialog) {
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    form->SetVisible(true);
    Fill(form, u"E0001"_s);
    driver.Dialog = NameAndOk(u"月报"_s);
    form->btnInsert->Click();
    ASSERT_EQ(StoredSchemes().at("月报")[1].substr(0, 5), "E0001");

    Fill(form, u"E0002"_s);
    bool keptOpen = false;
    driver.Dialog = [&](TfrmGeneCondition& d) {
        d.edConName->SetTextValue(u"月报"_s);
        d.edSetDate->SetFocus();
        driver.Answers = {mrCancel};
        d.btnOk->Click();
        // Cancel in the question: the dialog stays, the name focused, no replace.
        keptOpen = d.ModalResult() == mrNone;
        EXPECT_EQ(d.ActiveControl(), d.edConName);
        EXPECT_FALSE(d.Replace());
        driver.Answers = {mrOk};
        d.btnOk->Click();
        EXPECT_TRUE(d.Replace());
        EXPECT_EQ(d.ModalResult(), mrOk);
    };
    form->btnInsert->Click();
    EXPECT_TRUE(keptOpen);
    ASSERT_EQ(driver.Boxes.size(), 2u);
    for (const ShownBox& box : driver.Boxes) {
        EXPECT_EQ(box.Text, u"此方案名已存在！是否将原来的方案替换为此方案?"_s);
        EXPECT_EQ(box.Buttons, (std::vector<TMsgDlgBtn>{mbOK, mbCancel}));
    }
    const auto stored = StoredSchemes();
    EXPECT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.at("月报")[1].substr(0, 5), "E0002");
    EXPECT_EQ(Captions(form), QStringList{u"月报"_s});
    form->Destroy();
}

TEST_F(SchemeTest, TheSaveDialogRefusesNamesTheTableCannotHold) {
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    form->SetVisible(true);
    struct Case {
        QString name;
        QString shown;
    };
    const Case cases[] = {
        {u"   "_s, u"方案名不可空白!"_s},
        {u"一二三四五六七八九十A"_s, u"方案名长度不可大于20!"_s},  // 21 bytes in GB
        {u"月报😀"_s, u"方案名含有无法保存的字符!"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.name));
        driver.Boxes.clear();
        driver.Dialog = [&](TfrmGeneCondition& d) {
            d.edConName->SetTextValue(c.name);
            d.btnOk->Click();
            EXPECT_EQ(d.ModalResult(), mrNone);
            EXPECT_EQ(d.ActiveControl(), d.edConName);
            d.btnCancel->Click();
        };
        form->btnInsert->Click();
        ASSERT_EQ(driver.Boxes.size(), 1u);
        EXPECT_EQ(driver.Boxes[0].Text, c.shown);
        EXPECT_EQ(driver.Boxes[0].Type, mtError);
    }
    EXPECT_TRUE(StoredSchemes().empty());
    // The save itself refuses such a name too, before anything is sent.
    EXPECT_FALSE(form->CaptureOptions(u"一二三四五六七八九十A"_s, true));
    EXPECT_EQ(form->SchemeSaveError(), u"方案名长度不可大于20!"_s);
    EXPECT_TRUE(StoredSchemes().empty());
    // Twenty bytes fit.
    driver.Boxes.clear();
    driver.Dialog = NameAndOk(u"一二三四五六七八九十"_s);
    form->btnInsert->Click();
    EXPECT_TRUE(driver.Boxes.empty());
    EXPECT_EQ(StoredSchemes().count("一二三四五六七八九十"), 1u);
    form->Destroy();
}

TEST_F(SchemeTest, AFormWithOnlyTheBaseDateInputsOffersNoDates) {
    SchemeDriver driver;
    QPointer<TfrmTST001> form = Initialized();
    form->SetDateFields(u"edPrintDate,edDate,meStartDate,meEndDate"_s);
    form->SetSchemeFieldList(u"edEmp.text;"_s);
    form->SetVisible(true);
    driver.Dialog = [&](TfrmGeneCondition& d) {
        EXPECT_FALSE(d.gbDateFields->Enabled());
        EXPECT_EQ(d.cbodatecondition->Items()->Count(), 0);
        EXPECT_EQ(d.Caption(), form->Caption());
        d.btnCancel->Click();
    };
    form->btnInsert->Click();
    EXPECT_EQ(driver.Dialogs, 1);
    EXPECT_TRUE(form->DynamicDateEntries().isEmpty());
    EXPECT_TRUE(StoredSchemes().empty());  // cancelled: nothing saved
    form->Destroy();
}

// ---- rename and delete ------------------------------------------------------------------------

TEST_F(SchemeTest, RenameRefusesBlankLongAndTakenNamesAndSendsNothingForTheSameName) {
    PutScheme("alpha", "edEmp.text;", "A\r\n");
    PutScheme("Beta", "edEmp.text;", "B\r\n");
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    form->SetVisible(true);
    ASSERT_EQ(form->lstCondition->Items()->Count(), 2);
    struct Case {
        QString to;
        QString shown;  // empty: accepted
        QString stays;  // the caption afterwards
    };
    const Case cases[] = {
        {u"  "_s, u"方案名不可空白!"_s, u"alpha"_s},
        {u"一二三四五六七八九十A"_s, u"方案名长度不可大于20!"_s, u"alpha"_s},
        {u"Beta"_s, u"此方案名称已经存在！"_s, u"alpha"_s},
        {u"BETA"_s, QString(), u"BETA"_s},  // letter case makes another name
        {u"一二三四五六七八九十"_s, QString(), u"一二三四五六七八九十"_s},  // 20 bytes
    };
    TListItem* item = ItemNamed(form, u"alpha"_s);
    ASSERT_NE(item, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.to));
        driver.Boxes.clear();
        QString text = c.to;
        form->lstConditionEdited(form->lstCondition, item, text);
        if (!c.shown.isEmpty()) {
            ASSERT_EQ(driver.Boxes.size(), 1u);
            EXPECT_EQ(driver.Boxes[0].Text, c.shown);
            EXPECT_EQ(driver.Boxes[0].Type, mtError);
        } else {
            EXPECT_TRUE(driver.Boxes.empty());
        }
        EXPECT_EQ(text, c.stays);
        item->SetCaption(text);  // the list view shows what the handler left
        EXPECT_EQ(StoredSchemes().count(S(c.stays)), 1u);
    }
    EXPECT_EQ(StoredSchemes().size(), 2u);
    EXPECT_EQ(StoredSchemes().at("一二三四五六七八九十")[1], "A\r\n");

    // The same name: nothing goes to the server, which would refuse a scheme
    // that another client has removed meanwhile.
    Variant other = CreateOleObject("ReportCounterS.dmReportCounter");
    other.Call("DeleteConTable", Variant::ArrayOf({Variant("一二三四五六七八九十"), Variant("DS"), Variant("TST001")}));
    driver.Boxes.clear();
    QString same = item->Caption();
    form->lstConditionEdited(form->lstCondition, item, same);
    EXPECT_TRUE(driver.Boxes.empty());
    EXPECT_EQ(same, item->Caption());

    // The server refuses (the scheme is gone): the failure is said and the
    // caption comes back.
    QString renamed = u"gamma"_s;
    form->lstConditionEdited(form->lstCondition, item, renamed);
    ASSERT_EQ(driver.Boxes.size(), 2u);
    EXPECT_EQ(driver.Boxes[0].Text, u"更改方案名失败!"_s);
    EXPECT_EQ(driver.Boxes[1].Text, u"the scheme to rename does not exist"_s);
    EXPECT_EQ(renamed, u"一二三四五六七八九十"_s);
    form->Destroy();
}

// The user's way: the list's own in-place editor, Enter to commit. What the
// editor commits must reach the server under the stored name, and a refused
// name must come back into the list.
TEST_F(SchemeTest, RenameThroughTheListsInPlaceEditorReachesTheServer) {
    PutScheme("alpha", "edEmp.text;", "A\r\n");
    PutScheme("Beta", "edEmp.text;", "B\r\n");
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    form->SetVisible(true);
    const auto commit = [&](const char* caption, const QString& typed) {
        TListItem* item = ItemNamed(form, QString::fromUtf8(caption));
        if (!item || !item->EditCaption()) return false;
        auto* editor = qobject_cast<QLineEdit*>(test::OpenEditor(form->lstCondition));
        if (!editor) return false;
        editor->setText(typed);
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(editor, &enter);
        QCoreApplication::processEvents();
        return true;
    };
    ASSERT_TRUE(commit("alpha", u"gamma"_s));
    EXPECT_TRUE(driver.Boxes.empty());
    EXPECT_EQ(StoredSchemes().count("gamma"), 1u);
    EXPECT_EQ(StoredSchemes().count("alpha"), 0u);
    EXPECT_NE(ItemNamed(form, u"gamma"_s), nullptr);

    ASSERT_TRUE(commit("gamma", u"Beta"_s));  // taken: said, and the caption stays
    ASSERT_EQ(driver.Boxes.size(), 1u);
    EXPECT_EQ(driver.Boxes[0].Text, u"此方案名称已经存在！"_s);
    EXPECT_NE(ItemNamed(form, u"gamma"_s), nullptr);
    EXPECT_EQ(StoredSchemes().size(), 2u);
    EXPECT_EQ(StoredSchemes().at("gamma")[1], "A\r\n");
    form->Destroy();
}

TEST_F(SchemeTest, DeleteAsksFirstAndOnlyYesDeletes) {
    PutScheme("alpha", "edEmp.text;", "A\r\n");
    PutScheme("Beta", "edEmp.text;", "B\r\n");
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    form->SetVisible(true);
    form->lstCondition->SetSelected(ItemNamed(form, u"alpha"_s));
    driver.Answers = {mrNo};
    form->btnDelete->Click();
    ASSERT_EQ(driver.Boxes.size(), 1u);
    EXPECT_EQ(driver.Boxes[0].Text, u"确实要删除此方案吗？alpha"_s);
    EXPECT_EQ(driver.Boxes[0].Buttons, (std::vector<TMsgDlgBtn>{mbYes, mbNo}));
    EXPECT_EQ(StoredSchemes().size(), 2u);
    EXPECT_EQ(form->lstCondition->Items()->Count(), 2);

    driver.Answers = {mrYes};
    form->N3->Click();  // the pop-up item does the same
    EXPECT_EQ(StoredSchemes().size(), 1u);
    EXPECT_EQ(StoredSchemes().count("Beta"), 1u);
    EXPECT_EQ(Captions(form), QStringList{u"Beta"_s});
    form->Destroy();
}

// A Big5 interface over a GB database shows "後勤" and "后勤" alike; each item
// still opens, and deletes, its own scheme.
TEST_F(SchemeTest, SchemesWhoseCaptionsConvertAlikeStayApart) {
    WriteFile(Root() + "/app/VornikC.ini",
              "[CodePage]\nUICodePage=950\nDBCodePage=936\n[Server Information]\nComputerName=127.0.0.1\nServerPort=211\n");
    env_.Set("KVN_LIBRARY_PATH", test::BinDir());
    PutScheme("後勤", "edEmp.text;", "E-TRAD\r\n");
    PutScheme("后勤", "edEmp.text;", "E-SIMP\r\n");
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    ASSERT_EQ(form->KvConverter->DBConvertKind(), ckGBToBig5);
    form->SetVisible(true);
    ASSERT_EQ(Captions(form), (QStringList{u"後勤"_s, u"後勤"_s}));
    std::map<std::string, QString> opened;
    for (int i = 0; i < 2; ++i) {
        TListItem* item = form->lstCondition->Items()->Item(i);
        Open(form, item);
        opened[form->SchemeKeyName(item).ToString()] = form->edEmp->Text();
    }
    EXPECT_EQ(opened, (std::map<std::string, QString>{{"後勤", u"E-TRAD"_s}, {"后勤", u"E-SIMP"_s}}));
    EXPECT_TRUE(driver.Boxes.empty());

    for (int i = 0; i < 2; ++i)
        if (form->SchemeKeyName(form->lstCondition->Items()->Item(i)).ToString() == "後勤")
            form->lstCondition->SetSelected(form->lstCondition->Items()->Item(i));
    driver.Answers = {mrYes};
    form->btnDelete->Click();
    const auto stored = StoredSchemes();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.count("后勤"), 1u);
    ASSERT_EQ(form->lstCondition->Items()->Count(), 1);
    Open(form, form->lstCondition->Items()->Item(0));
    EXPECT_EQ(form->edEmp->Text(), u"E-SIMP"_s);
    form->Destroy();
}

// ---- schemes that do not fit ------------------------------------------------------------------

TEST_F(SchemeTest, SchemeTextsThatDoNotFitTheFormAreSaidAndLoseNothing) {
    struct Case {
        const char* name;
        std::string fieldList;
        std::string values;
        bool fits;          // no "R" "200235"
        QString employee;   // edEmp afterwards (it starts as "before")
        QString cboKind;    // item index text of cboKind afterwards (starts at 0)
    };
    // A row mark with no row after it, then a stray field.
    const std::string damaged = S(u"sp_Discrete"_s + F + u"A"_s + QChar(0x04) + F + u"junk"_s);
    const Case cases[] = {
        {"a control the form no longer has", "edGone.text;edEmp.text;", "x\r\nE1\r\n", true, u"E1"_s, u"0"_s},
        {"a renamed property", "edEmp.txet;cboKind.itemindex;", "E2\r\n1\r\n", true, u"before"_s, u"1"_s},
        // The missing line reads as an empty one, which is no item index.
        {"fewer lines than items", "edEmp.text;cboKind.itemindex;", "E3\r\n", false, u"E3"_s, u"0"_s},
        {"an item index that is no number", "edEmp.text;cboKind.itemindex;edEmp.text;", "E4\r\nabc\r\nE5\r\n", false,
         u"E4"_s, u"0"_s},
        {"damaged selection-panel rows", "edEmp.text;sp01.style;cboKind.itemindex;", "E6\r\n" + damaged + "\r\n1\r\n",
         false, u"E6"_s, u"0"_s},
        {"an unknown style value", "edEmp.text;cboKind.style;", "E7\r\ncsNoSuchStyle\r\n", false, u"E7"_s, u"0"_s},
    };
    int n = 0;
    for (const Case& c : cases) PutScheme("s" + std::to_string(n++), c.fieldList, c.values);
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    auto* kind = CreateNamed<TComboBox>(form, u"cboKind"_s);
    kind->SetParent(form->tsOption1);
    kind->SetStyle(csDropDownList);
    kind->Items()->Add(u"简表"_s);
    kind->Items()->Add(u"明细"_s);
    form->SetVisible(true);
    n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver.Boxes.clear();
        form->edEmp->SetTextValue(u"before"_s);
        kind->SetItemIndex(0);
        Open(form, ItemNamed(form, QString::fromStdString("s" + std::to_string(n++))));
        if (c.fits) {
            EXPECT_TRUE(driver.Boxes.empty());
        } else {
            ASSERT_EQ(driver.Boxes.size(), 1u);
            EXPECT_EQ(driver.Boxes[0].Text, u"方案内容与本画面不符，无法开启！"_s);
        }
        // What came before the bad line is in; what came after is untouched.
        EXPECT_EQ(form->edEmp->Text(), c.employee);
        EXPECT_EQ(QString::number(kind->ItemIndex()), c.cboKind);
    }
    // Opening changes nothing on the server.
    const auto stored = StoredSchemes();
    ASSERT_EQ(stored.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(stored.at("s" + std::to_string(i))[1], cases[i].values);
    form->Destroy();
}

// ---- a server that refuses or goes away ----------------------------------------------------------

TEST_F(SchemeTest, AServerThatRefusesTheSaveIsHeardAndNothingIsOverwritten) {
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    form->SetVisible(true);
    Fill(form, u"E0001"_s);
    // Another session of the user saves the name while this dialog is open: the
    // existence check passed, the server refuses the insert.
    driver.Dialog = [](TfrmGeneCondition& d) {
        d.edConName->SetTextValue(u"月报"_s);
        d.btnOk->Click();
        PutScheme("月报", "edEmp.text;", "OTHER\r\n");
    };
    form->btnInsert->Click();
    ASSERT_EQ(driver.Boxes.size(), 1u);
    EXPECT_EQ(driver.Boxes[0].Type, mtError);
    EXPECT_EQ(driver.Boxes[0].Text, u"保存方案失败!\na scheme of this name already exists"_s);
    EXPECT_EQ(form->SchemeSaveError(), u"a scheme of this name already exists"_s);
    EXPECT_EQ(StoredSchemes().at("月报")[1], "OTHER\r\n");
    EXPECT_EQ(Captions(form), QStringList{u"月报"_s});  // the list shows what the server has

    form->Destroy();
}

TEST_F(SchemeTest, OverTcpASaveWorksAndAConnectionLostDuringTheNextIsSaid) {
    test::DaemonProcess daemon(test::DaemonProcess::Program{QString::fromStdString(test::AppServerDaemon())},
                               Q(Root() + "/appserver.sqlite"));
    ASSERT_NE(daemon.Port(), 0) << S(daemon.Errors());
    WriteInstallation(true, "localhost", daemon.Port());
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    ASSERT_FALSE(form->InProcessServer());
    form->SetVisible(true);
    Fill(form, u"E0001"_s);
    driver.Dialog = NameAndOk(u"甲"_s);
    form->btnInsert->Click();
    EXPECT_TRUE(driver.Boxes.empty());
    EXPECT_EQ(Captions(form), QStringList{u"甲"_s});
    form->edEmp->SetTextValue(u"changed"_s);
    Open(form, ItemNamed(form, u"甲"_s));
    EXPECT_EQ(form->edEmp->Text(), u"E0001"_s);

    // The server goes away while the save dialog is open.
    driver.Dialog = [&](TfrmGeneCondition& d) {
        d.edConName->SetTextValue(u"乙"_s);
        d.btnOk->Click();
        daemon.Kill();
    };
    form->btnInsert->Click();
    ASSERT_EQ(driver.Boxes.size(), 1u);
    EXPECT_EQ(driver.Boxes[0].Type, mtError);
    EXPECT_TRUE(driver.Boxes[0].Text.startsWith(u"保存方案失败!\n"_s)) << S(driver.Boxes[0].Text);
    EXPECT_GT(driver.Boxes[0].Text.size(), 8);
    EXPECT_FALSE(form->SchemeSaveError().isEmpty());
    // The list keeps what it showed, and the scheme it holds still opens.
    EXPECT_EQ(Captions(form), QStringList{u"甲"_s});
    form->edEmp->SetTextValue(u"changed"_s);
    Open(form, ItemNamed(form, u"甲"_s));
    EXPECT_EQ(form->edEmp->Text(), u"E0001"_s);
    // Shown again without its server, the dialog still shows; the failure is recorded.
    form->SetVisible(false);
    EXPECT_NO_THROW(form->SetVisible(true));
    EXPECT_TRUE(form->Visible());
    EXPECT_FALSE(form->SchemeListError().isEmpty());
    form->Destroy();

    // Nothing half-written: the first scheme whole, the second not there.
    const auto stored = StoredSchemes();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored.at("甲")[1].substr(0, 7), "E0001\r\n");
}

// An input whose exit check fails keeps the save dialog closed.
class TfrmStrict : public TfrmTST001 {
    Q_OBJECT
public:
    TfrmStrict() {
        edEmp->OnExit = [this](TObject*) { FValidationFailed = edEmp->Text().isEmpty(); };
    }
};

TEST_F(SchemeTest, SaveStopsWhenTheInputLeftFailsItsCheck) {
    SchemeDriver driver;
    QPointer<TfrmStrict> form = TForm::Create<TfrmStrict>();
    form->SetModuleFile(Q(Root()) + u"/app/TST001C.so"_s);
    form->SetHostObject(Host());
    ASSERT_TRUE(form->Initialize(HostParams()));
    form->SetSchemeFieldList(u"edEmp.text;"_s);
    form->SetVisible(true);
    form->edEmp->SetFocus();
    ASSERT_EQ(form->ActiveControl(), form->edEmp);
    driver.Dialog = NameAndOk(u"月报"_s);
    form->btnInsert->Click();
    EXPECT_EQ(driver.Dialogs, 0);
    EXPECT_TRUE(StoredSchemes().empty());

    form->edEmp->SetTextValue(u"E0001"_s);
    form->edEmp->SetFocus();
    form->btnInsert->Click();
    EXPECT_EQ(driver.Dialogs, 1);
    EXPECT_EQ(StoredSchemes().count("月报"), 1u);
    form->Destroy();
}

TEST_F(SchemeTest, WithoutAConditionServerTheListStaysEmptyAndNothingIsSaved) {
    TfrmTST001::Server = QString();  // a form that names no server object
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    ASSERT_TRUE(IsEmptyValue(form->AppServer()));
    form->SetVisible(true);
    EXPECT_FALSE(form->LoadSchemeList());
    EXPECT_EQ(form->lstCondition->Items()->Count(), 0);
    EXPECT_FALSE(form->CaptureOptions(u"月报"_s, false));
    EXPECT_EQ(form->SchemeSaveError(), u"没有连接到方案服务器!"_s);
    EXPECT_TRUE(driver.Boxes.empty());
    form->Destroy();
}

// A layer's restore hooks see every control that gets a value.
class TfrmHooked : public TfrmTST001 {
    Q_OBJECT
public:
    QStringList Seen;
    void BeforeRestoreValue(TComponent* control, const QString& line) override {
        Seen << u"before "_s + control->Name() + u"="_s + line;
    }
    void AfterRestoreValue(TComponent* control, const QString& line) override {
        Seen << u"after "_s + control->Name() + u"="_s + line;
    }
};

TEST_F(SchemeTest, OpeningRunsTheLayersRestoreHooks) {
    PutScheme("alpha", "edEmp.text;sp01.style;", "A\r\nsp_Range\x03" "C01\x03" "C02\r\n");
    SchemeDriver driver;
    QPointer<TfrmHooked> form = TForm::Create<TfrmHooked>();
    form->SetModuleFile(Q(Root()) + u"/app/TST001C.so"_s);
    form->SetHostObject(Host());
    ASSERT_TRUE(form->Initialize(HostParams()));
    form->SetVisible(true);
    form->lstCondition->SetSelected(form->lstCondition->Items()->Item(0));
    form->btnOpen->Click();
    // Panels get no after-hook.
    EXPECT_EQ(form->Seen, (QStringList{u"before edEmp=A"_s, u"after edEmp=A"_s,
                                       u"before sp01=sp_Range\x03" "C01\x03" "C02"_s}));
    EXPECT_TRUE(driver.Boxes.empty());
    form->Destroy();
}

// Double click and the pop-up item open as the tool button does.
TEST_F(SchemeTest, DoubleClickAndThePopUpItemOpenTheSelectedScheme) {
    PutScheme("alpha", "edEmp.text;", "A\r\n");
    PutScheme("Beta", "edEmp.text;", "B\r\n");
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    form->SetVisible(true);
    form->lstCondition->SetSelected(ItemNamed(form, u"alpha"_s));
    form->lstCondition->OnDblClick(form->lstCondition);
    EXPECT_EQ(form->edEmp->Text(), u"A"_s);
    form->lstCondition->SetSelected(ItemNamed(form, u"Beta"_s));
    form->N2->Click();
    EXPECT_EQ(form->edEmp->Text(), u"B"_s);
    // Nothing selected: nothing opens.
    form->lstCondition->SetSelected(nullptr);
    form->edEmp->SetTextValue(u"kept"_s);
    form->btnOpen->Click();
    EXPECT_EQ(form->edEmp->Text(), u"kept"_s);
    EXPECT_TRUE(driver.Boxes.empty());
    form->Destroy();
}

// ---- the list ----------------------------------------------------------------------------------

TEST_F(SchemeTest, ToolButtonStepsThroughTheFourViewStyles) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Initialized();
    form->SetVisible(true);
    const std::pair<TViewStyle, TMenuItem*> expected[] = {
        {vsSmallIcon, form->N8}, {vsList, form->N9}, {vsReport, form->N10}, {vsIcon, form->N7}, {vsSmallIcon, form->N8}};
    for (const auto& [style, item] : expected) {
        form->ToolButton1->Click();
        EXPECT_EQ(form->lstCondition->ViewStyle(), style);
        EXPECT_TRUE(item->Checked());
        for (TMenuItem* other : {form->N7, form->N8, form->N9, form->N10})
            if (other != item) {
                EXPECT_FALSE(other->Checked());
            }
    }
    // The menu items set their style directly.
    form->N9->Click();
    EXPECT_EQ(form->lstCondition->ViewStyle(), vsList);
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

// The scheme list shows saved schemes; a server whose scheme table fails leaves
// the dialog usable with an empty list.
TEST_F(SchemeTest, ScreenshotsOfTheListAndTheSaveDialog) {
    PutScheme("月报-华东", "edEmp.text;", "E1\r\n");
    PutScheme("季度汇总", "edEmp.text;", "E2\r\n");
    SchemeDriver driver;
    QPointer<TfrmTST001> form = SchemeForm();
    form->SetVisible(true);
    form->ViewReportExecute(form->N10);
    ASSERT_EQ(form->lstCondition->Items()->Count(), 2);
    QApplication::processEvents();
    EXPECT_TRUE(test::SaveScreenshot(form->TControl::Handle()->grab().toImage(), u"SchemeList.png"_s));

    driver.Dialog = [](TfrmGeneCondition& d) {
        d.edConName->SetTextValue(u"月报-华南"_s);
        d.edSetDate->SetChecked(true);
        d.seSetDay1->SetTextValue(u"-1"_s);
        d.cboSetDay1->SetItemIndex(1);
        QApplication::processEvents();
        EXPECT_TRUE(test::SaveScreenshot(d.TControl::Handle()->grab().toImage(), u"SchemeSaveDialog.png"_s));
        d.btnCancel->Click();
    };
    form->btnInsert->Click();
    EXPECT_EQ(driver.Dialogs, 1);
    form->Destroy();
}

}  // namespace
}  // namespace kv

#include "BaseGeneSchemesTest.moc"
