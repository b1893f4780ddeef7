// The option dialog from the keyboard, keys delivered to the focused control's
// widget as the window system delivers them: Enter through the inputs and pages,
// the page keys and the page guard, F1 help through the reference work center,
// the module-properties shortcut, and lists of codes pasted into a selection panel
// checked through the work center's validator.
#include "forms/BaseGene.h"

#include "BaseGeneFixture.h"
#include "FormTestSupport.h"
#include "WidgetTestSupport.h"

#include "components/KvRadioGroup.h"
#include "components/ExtPage.h"
#include "components/SelectPnl.h"
#include "forms/ModulePropertiesCF.h"
#include "platform/Buttons.h"
#include "platform/Grids.h"
#include "platform/Mask.h"
#include "platform/PageControl.h"
#include "platform/StdCtrls.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPointer>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kv {
namespace {

using namespace genetest;
using test::MessageBoxRecorder;
using test::Place;

QWidget* W(TControl* control) { return test::WidgetOf<QWidget>(control); }

void Press(TControl* control, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    test::SendKey(W(control), key, modifiers, text);
}
void Enter(TControl* control) { Press(control, Qt::Key_Return, Qt::NoModifier, u"\r"_s); }

// The test form with a third page between the first and the system page.
class BaseGeneKeysTest : public BaseGeneFixture {
protected:
    TfrmTST001* Shown(const std::function<void(TfrmTST001*)>& place = {}) {
        return BaseGeneFixture::Shown([this, place](TfrmTST001* form) {
            tsMiddle = CreateNamed<TTabSheet>(form, u"tsMiddle"_s);
            tsMiddle->SetPageControl(form->pgOption);
            tsMiddle->SetPageIndex(1);
            if (place) place(form);
        });
    }
    TTabSheet* tsMiddle = nullptr;
};

TEST_F(BaseGeneKeysTest, EnterMovesToTheNextInputAndFromAPageEndToTheNextPage) {
    MessageBoxRecorder boxes;
    TMemo* memo = nullptr;
    TEdit* last = nullptr;
    TKvRadioGroup* group = nullptr;
    QPointer<TfrmTST001> form = Shown([&](TfrmTST001* f) {
        memo = Place<TMemo>(f->tsOption1, u"mmNote"_s, 8, 210, 200, 60);
        group = Place<TKvRadioGroup>(tsMiddle, u"rgKind"_s, 8, 8, 150, 42);
        group->Items()->Add(u"A"_s);
        group->Items()->Add(u"B"_s);
        last = Place<TEdit>(tsMiddle, u"edLast"_s, 8, 60, 80, 21);
    });
    form->AddPageEndControl(memo);
    form->AddPageEndControl(group);
    form->AddPageEndControl(form->sp01);
    ASSERT_EQ(form->ActiveControl(), form->edEmp);

    // An input that ends no page: the next input.
    Enter(form->edEmp);
    EXPECT_EQ(form->ActiveControl(), form->sp01->BeginEdit());
    // The begin edit of a page-end panel is not its end: its end edit is.
    Enter(form->sp01->BeginEdit());
    EXPECT_EQ(form->ActiveControl(), form->sp01->EndEdit());
    Enter(form->sp01->EndEdit());
    EXPECT_EQ(form->pgOption->ActivePage(), tsMiddle);
    EXPECT_TRUE(form->ActiveControl() && group->ContainsControl(form->ActiveControl()));

    // The memo on the first page: lines 1 and 2 take the Enter as a line break,
    // from line 3 on it ends the page.
    form->pgOption->SetActivePage(form->tsOption1);
    memo->SetFocus();
    memo->SetTextValue(QString());
    Enter(memo);
    EXPECT_EQ(memo->CaretPos().y(), 1);
    Enter(memo);
    EXPECT_EQ(memo->CaretPos().y(), 2);
    EXPECT_EQ(form->ActiveControl(), memo);
    Enter(memo);
    EXPECT_EQ(memo->CaretPos().y(), 2);
    EXPECT_EQ(form->pgOption->ActivePage(), tsMiddle);

    // A button of a page-end radio group ends the page too; on the last page
    // Enter in a page end does nothing.
    group->Buttons(1)->SetFocus();
    Enter(group->Buttons(1));
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2);
    form->AddPageEndControl(form->edPrintDate);
    form->edPrintDate->SetFocus();
    Enter(form->edPrintDate);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2);
    EXPECT_EQ(form->ActiveControl(), form->edPrintDate);
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

TEST_F(BaseGeneKeysTest, EnterInADrawGridWalksItsCellsAndAddsARowAtTheEnd) {
    MessageBoxRecorder boxes;
    TStringGrid* grid = nullptr;
    QPointer<TfrmTST001> form = Shown([&](TfrmTST001*) {
        grid = Place<TStringGrid>(tsMiddle, u"sgRows"_s, 8, 8, 200, 100);
        grid->SetColCount(3);
        grid->SetRowCount(2);
    });
    form->pgOption->SetActivePage(tsMiddle);
    grid->SetFocus();
    grid->SetRow(1);
    grid->SetCol(1);
    Enter(grid);
    EXPECT_EQ(grid->Col(), 2);
    Enter(grid);
    EXPECT_EQ(grid->RowCount(), 3);
    EXPECT_EQ(grid->Row(), 2);
    EXPECT_EQ(grid->Col(), 1);  // the first column that is not fixed
    EXPECT_EQ(form->ActiveControl(), grid);
    form->Destroy();
}

TEST_F(BaseGeneKeysTest, APageFocusesItsFirstEnabledInputByTabOrder) {
    MessageBoxRecorder boxes;
    TEdit* first = nullptr;
    TEdit* second = nullptr;
    TSelectPanel* list = nullptr;
    QPointer<TfrmTST001> form = Shown([&](TfrmTST001* f) {
        first = Place<TEdit>(tsMiddle, u"edFirst"_s, 8, 8, 80, 21);
        second = Place<TEdit>(tsMiddle, u"edSecond"_s, 8, 40, 80, 21);
        list = Place<TSelectPanel>(f->tsOption2, u"spList"_s, 8, 80, 300, 120);
        list->SetStyle(sp_Discrete);
        list->SetTabOrder(0);
    });
    first->SetEnabled(false);
    Press(form->edEmp, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->pgOption->ActivePage(), tsMiddle);
    EXPECT_EQ(form->ActiveControl(), second);
    // A list panel first in tab order takes the focus on its list.
    Press(second, Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption2);
    EXPECT_EQ(form->ActiveControl(), list->ListView());
    EXPECT_TRUE(form->SystemPagePrepared());
    // Back with Ctrl+Shift+Tab and Ctrl+Page Up.
    Press(list->ListView(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->pgOption->ActivePage(), tsMiddle);
    Press(second, Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1);
    EXPECT_EQ(form->ActiveControl(), form->edEmp);
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

TEST_F(BaseGeneKeysTest, APageChangeFromAnImpossibleDateIsRefusedWithOnlyTheErrorShown) {
    MessageBoxRecorder boxes;
    TMaskEdit* date = nullptr;
    QPointer<TfrmTST001> form = Shown([&](TfrmTST001* f) {
        date = Place<TMaskEdit>(f->tsOption1, u"edBirth"_s, 80, 210, 90, 21);
    });
    form->SetDateFields(u"edBirth"_s);
    date->SetFocus();
    date->SetTextValue(u"2004/02/30"_s);
    Press(date, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1);
    EXPECT_EQ(form->ActiveControl(), date);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Type, mtError);
    EXPECT_FALSE(form->Messages().PageChanging());
    // Enter at a page end asks the same guard.
    form->AddPageEndControl(date);
    Enter(date);
    EXPECT_EQ(form->pgOption->ActivePage(), form->tsOption1);
    EXPECT_EQ(boxes.Boxes().size(), 2u);

    date->SetTextValue(u"2004/02/29"_s);
    Press(date, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->pgOption->ActivePage(), tsMiddle);
    EXPECT_EQ(boxes.Boxes().size(), 2u);
    form->Destroy();
}

TEST_F(BaseGeneKeysTest, CtrlAltVShowsTheModuleFilesPropertiesAndNothingElseDoes) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Shown();
    const QString module = Q(Root()) + u"/app/TST001C.so"_s;
    WriteFile(S(module), "0123456789");
    QApplication::clipboard()->clear();
    std::vector<std::vector<QString>> shown;
    ModalDriver previous = SetModalDriver([&](TForm& dialog) {
        auto* properties = qobject_cast<TfrmModuleProperties*>(&dialog);
        ASSERT_NE(properties, nullptr) << S(dialog.Name());
        shown.push_back({properties->edFileName->Caption(), properties->edFolder->Caption(),
                         properties->edSize->Caption(), properties->edVersion->Caption()});
        EXPECT_TRUE(test::SaveScreenshot(W(properties)->grab().toImage(), u"ModuleProperties.png"_s));
        dialog.SetModalResult(mrOk);
    });
    struct Case {
        Qt::KeyboardModifiers modifiers;
        size_t shownAfter;
    };
    const Case cases[] = {{Qt::ControlModifier | Qt::AltModifier, 1},
                          {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, 1},
                          {Qt::ControlModifier, 1},
                          {Qt::AltModifier, 1}};
    for (const Case& c : cases) {
        form->edEmp->SetFocus();
        Press(form->edEmp, Qt::Key_V, c.modifiers);
        EXPECT_EQ(shown.size(), c.shownAfter) << c.modifiers.toInt();
    }
    SetModalDriver(std::move(previous));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0][0], u"TST001C.so"_s);
    EXPECT_EQ(QDir::fromNativeSeparators(shown[0][1]), QFileInfo(module).absolutePath());
    EXPECT_EQ(shown[0][2], u"10 bytes"_s);
    EXPECT_EQ(shown[0][3], form->ProgramVersion());
    // No key was typed into the edit on the way.
    EXPECT_TRUE(form->edEmp->Text().isEmpty());
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

TEST_F(BaseGeneKeysTest, F1AsksTheHostForTheProgramsHelpTopic) {
    struct Case {
        const char* code;
        const char* topic;
    };
    const Case cases[] = {{"HRWR07", "12070000"}, {"TSTR01", "12010000"}, {"ACRAB9", "63B90000"},
                          {"XYZMR5", "82R50000"}, {"abcab1", "63b10000"}, {"TSTB42", "13420000"},
                          {"TSTX01", ""},         {"TSTAX1", ""},         {"TST", ""}};
    for (const Case& c : cases)
        EXPECT_EQ(TfrmBaseGene::HelpTopic(QString::fromLatin1(c.code)), QString::fromLatin1(c.topic)) << c.code;

    // The reference work center opens the page <prefix>/<topic>.html of its help folder.
    std::vector<std::string> opened;
    options_.OpenUrl = [&](const std::string& url) {
        opened.push_back(url);
        return true;
    };
    WriteFile(Root() + "/help/HRW/12070000.html", "<html>help</html>");
    MessageBoxRecorder boxes;
    TfrmTST001* form = Initialized(HostParams(), u"HRWR07"_s);
    form->SetVisible(true);
    Press(form->edEmp, Qt::Key_F1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(QUrl(Q(opened[0])).toLocalFile(), Q(Root()) + u"/help/HRW/12070000.html"_s);
    // A host that cannot answer: no help, the reason recorded, no message box.
    form->SetHostObject(Variant());
    EXPECT_FALSE(form->ShowHelp());
    EXPECT_TRUE(boxes.Boxes().empty());
    form->Destroy();
}

TEST_F(BaseGeneKeysTest, APastedListBecomesRowsOfKnownCodesAndOneMessageNamesTheRest) {
    MessageBoxRecorder boxes;
    QPointer<TfrmTST001> form = Shown();
    TSelectPanel* sp = form->sp01;
    sp->SetStyle(sp_Discrete);
    form->SetPasteCheck(sp, u"CMSMV"_s, u"01"_s);
    sp->ListView()->AddRow({u"E0002"_s});
    sp->ListView()->SetFocus();

    // A column from a spreadsheet, a row of it, commas and blanks.
    QApplication::clipboard()->setText(u"E0001\r\nE9999\nE0003\tE0002, E0001  XX1\n\n"_s);
    Press(sp->ListView(), Qt::Key_V, Qt::ControlModifier);

    std::vector<QStringList> rows = sp->ListView()->RowTexts();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].first(), u"E0002"_s);
    EXPECT_EQ(rows[1], (QStringList{u"E0001"_s, u"张伟"_s, u"D01"_s, u"C01"_s}));
    EXPECT_EQ(rows[2].first(), u"E0003"_s);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].Buttons, std::vector<TMsgDlgBtn>{mbOK});
    const QString text = boxes.Texts()[0];
    for (const QString& code : {u"E9999"_s, u"XX1"_s, u"E0002"_s, u"E0001"_s})
        EXPECT_TRUE(text.contains(code)) << S(text) << " lacks " << S(code);
    EXPECT_FALSE(text.contains(u"E0003"_s)) << S(text);

    // Shift+Insert pastes as well; a panel without a check takes the codes as they are.
    boxes.Clear();
    auto* plain = Place<TSelectPanel>(form->tsOption1, u"sp09"_s, 8, 210, 300, 120);
    plain->SetStyle(sp_Discrete);
    plain->ListView()->SetFocus();
    QApplication::clipboard()->setText(u"a,b,a"_s);
    Press(plain->ListView(), Qt::Key_Insert, Qt::ShiftModifier);
    rows = plain->ListView()->RowTexts();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first(), u"a"_s);
    EXPECT_EQ(rows[1].first(), u"b"_s);
    EXPECT_EQ(boxes.Boxes().size(), 1u);

    // A range input is no list: nothing is added.
    sp->SetStyle(sp_Range);
    sp->PasteList(u"E0004"_s);
    EXPECT_EQ(sp->ListView()->RowTexts().size(), 3u);
    form->Destroy();
}

// Records the lookups F2 asks for.
class TfrmLookups : public TfrmTST001 {
public:
    void LookupControl(std::uint16_t key, TWinControl* control) override {
        Lookups.push_back({key, control});
        TfrmTST001::LookupControl(key, control);
    }
    std::vector<std::pair<std::uint16_t, TWinControl*>> Lookups;
};

TEST_F(BaseGeneKeysTest, F2LooksUpTheFocusedInputOnceAndEscCloses) {
    MessageBoxRecorder boxes;
    QPointer<TfrmLookups> form = TForm::Create<TfrmLookups>();
    form->SetModuleFile(Q(Root()) + u"/app/TST001C.so"_s);
    form->SetHostObject(Host());
    ASSERT_TRUE(form->Initialize(HostParams()));
    form->SetVisible(true);
    form->sp01->BeginEdit()->SetFocus();
    Press(form->sp01->BeginEdit(), Qt::Key_F2);
    ASSERT_EQ(form->Lookups.size(), 1u);
    EXPECT_EQ(form->Lookups[0].first, VK_F2);
    EXPECT_EQ(form->Lookups[0].second, form->sp01->BeginEdit());

    Press(form->edEmp, Qt::Key_Escape);
    Drain();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(PastedCodesTest, SeparatorsOfSpreadsheetsAndTexts) {
    struct Case {
        QString text;
        QStringList codes;
    };
    const Case cases[] = {
        {u"A\r\nB\r\n"_s, {u"A"_s, u"B"_s}},
        {u"A\tB\tC"_s, {u"A"_s, u"B"_s, u"C"_s}},
        {u" A , ,B  C"_s, {u"A"_s, u"B"_s, u"C"_s}},
        {u"甲\u3000乙"_s, {u"甲"_s, u"乙"_s}},
        {u" \n\t, "_s, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitPastedCodes(c.text), c.codes) << S(c.text);
}

}  // namespace
}  // namespace kv
