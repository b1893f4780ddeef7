// How the self-drawn controls look on a page, from a picture of it (saved as
// screenshots/look.png): the page control's tabs all one size with the active face
// 2 pixels inside its tab, check boxes and radio buttons on the colour of the page
// they sit on, and the selection panel's user-choice box inside its frame, below the
// frame's top line.
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QTabBar>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "components/BtChkBox.h"
#include "components/ExtPage.h"
#include "components/KvRadioButton.h"
#include "components/SelectPnl.h"
#include "platform/Forms.h"
#include "WidgetTestSupport.h"

namespace kv {
namespace {

class LookTest : public ::testing::Test {
protected:
    void SetUp() override {
        form = TForm::Create<TForm>(nullptr);
        form->SetBounds(0, 0, 420, 260);
        pages = CreateNamed<TExtPageControl>(form, "pgLook");
        pages->SetParent(form);
        pages->SetBounds(6, 6, 408, 248);
        page = CreateNamed<TTabSheet>(form, "tsShort");
        page->SetPageControl(pages);
        page->SetCaption(QStringLiteral("条件"));
        other = CreateNamed<TTabSheet>(form, "tsLong");
        other->SetPageControl(pages);
        other->SetCaption(QStringLiteral("系统选项设定"));
        pages->SetActivePage(page);
        box = CreateNamed<TMavCheckBox>(form, "chkLook");
        box->SetParent(page);
        box->SetBounds(10, 10, 120, 17);
        box->SetCaption(QStringLiteral("含离职"));
        box->SetChecked(true);
        radio = CreateNamed<TKvRadioButton>(form, "rdoLook");
        radio->SetParent(page);
        radio->SetBounds(10, 34, 120, 17);
        radio->SetCaption(QStringLiteral("简要"));
        panel = CreateNamed<TSelectPanel>(form, "spLook");
        panel->SetParent(page);
        panel->SetCaption(QStringLiteral("选择员工编号"));
        panel->SetStyle(sp_UserChoice);
        panel->SetBounds(150, 10, 220, 116);
        panel->SetUserChoice(true);
        form->Show();
        QApplication::processEvents();
    }
    void TearDown() override { form->Free(); }

    // The form as drawn, saved for a look.
    QImage Shot() const {
        QApplication::processEvents();
        const QImage shot = form->Handle()->grab().toImage();
        EXPECT_TRUE(test::SaveScreenshot(shot, "look.png"));
        return shot;
    }
    static QPoint At(const TControl* control, int x, int y) {
        return control->Handle()->mapTo(control->Handle()->window(), QPoint(x, y));
    }
    static QRgb Pixel(const QImage& shot, QPoint p) { return shot.pixel(p) & 0x00FFFFFFu; }

    TForm* form = nullptr;
    TExtPageControl* pages = nullptr;
    TTabSheet* page = nullptr;
    TTabSheet* other = nullptr;
    TMavCheckBox* box = nullptr;
    TKvRadioButton* radio = nullptr;
    TSelectPanel* panel = nullptr;
};

TEST_F(LookTest, TabsAreOneSizeAndTheActiveFaceSitsTwoPixelsInside) {
    QFont bold = pages->Font()->ToQFont();
    bold.setBold(true);
    const int longest = QFontMetrics(bold).horizontalAdvance(QStringLiteral("系统选项设定"));
    ASSERT_EQ(test::WidgetOf<QTabBar>(pages)->count(), 2);
    const QRect shortTab = pages->TabRect(0);
    const QRect longTab = pages->TabRect(1);
    EXPECT_EQ(shortTab.width(), longTab.width());
    EXPECT_GE(shortTab.width(), longest);
    EXPECT_EQ(pages->TabWidth(), pages->FixedTabWidth());
    // A longer caption widens every tab; a width the form sets stays.
    other->SetCaption(QStringLiteral("系统选项设定与说明"));
    QApplication::processEvents();
    EXPECT_EQ(pages->TabRect(0).width(), pages->TabRect(1).width());
    EXPECT_GT(pages->TabRect(0).width(), shortTab.width());
    other->SetCaption(QStringLiteral("系统选项设定"));
    QApplication::processEvents();

    const QImage shot = Shot();
    const QRgb activeFace = ColorToQColor(clActiveCaption).rgb() & 0x00FFFFFFu;
    const QRect tab = pages->TabRect(0);
    const int middle = tab.center().y();
    // The face starts 2 pixels inside the tab (once shrunk), not 4.
    EXPECT_EQ(Pixel(shot, At(pages, tab.left() + 2, middle)), activeFace);
    EXPECT_EQ(Pixel(shot, At(pages, tab.right() - 2, middle)), activeFace);
    EXPECT_EQ(Pixel(shot, At(pages, tab.center().x(), tab.top() + 2)), activeFace);
    EXPECT_NE(Pixel(shot, At(pages, tab.left() + 1, middle)), activeFace);

    auto* fixed = CreateNamed<TExtPageControl>(form, "pgFixed");
    fixed->SetParent(form);
    fixed->SetTabWidth(50);
    auto* sheet = CreateNamed<TTabSheet>(form, "tsFixed");
    sheet->SetPageControl(fixed);
    sheet->SetCaption(QStringLiteral("很长很长的页签标题"));
    QApplication::processEvents();
    EXPECT_EQ(fixed->TabWidth(), 50);
}

TEST_F(LookTest, CheckBoxesAndRadioButtonsShowThePageTheySitOn) {
    const QImage shot = Shot();
    // Beside the caption inside the control, and just left of the control on the page.
    auto sameAsPage = [&](const TControl* control) {
        const QRgb inside = Pixel(shot, At(control, control->Width() - 3, 2));
        const QRgb outside = Pixel(shot, At(control, -3, 2));
        EXPECT_EQ(inside, outside) << control->Name().toStdString() << std::hex << " inside " << inside
                                   << " page " << outside;
    };
    sameAsPage(box);
    sameAsPage(radio);
    // A colour of their own is still theirs.
    box->SetColor(clYellow);
    radio->SetColor(clYellow);
    const QImage coloured = Shot();
    const QRgb yellow = ColorToQColor(clYellow).rgb() & 0x00FFFFFFu;
    EXPECT_EQ(Pixel(coloured, At(box, box->Width() - 3, 2)), yellow);
    EXPECT_EQ(Pixel(coloured, At(radio, radio->Width() - 3, 2)), yellow);
    box->SetParentColor(true);
    radio->SetParentColor(true);
    Shot();
}

TEST_F(LookTest, UserChoiceBoxSitsBelowTheFrameLine) {
    const QImage shot = Shot();
    // The frame's top line: the first row, right of the caption and the box, that
    // differs from the page above the panel.
    const int x = panel->Width() - 6;
    const QRgb page = Pixel(shot, At(panel, x, 1));
    int line = -1;
    for (int y = 2; y < panel->Height() / 2 && line < 0; ++y)
        if (Pixel(shot, At(panel, x, y)) != page) line = y;
    ASSERT_GE(line, 0);
    const TMavCheckBox* choice = panel->UserChoiceBox();
    EXPECT_GT(choice->Top(), line);
    // Still just below the line, and above the inputs it switches.
    EXPECT_LE(choice->Top(), line + 8);
    EXPECT_LE(choice->Top() + choice->Height(), panel->RangePanel()->Top());
}

}  // namespace
}  // namespace kv
