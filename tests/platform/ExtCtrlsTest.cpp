// Panels, splitters, images and bevels: client areas, drags that resize the
// neighbour within its limits, picture placement, bevel drawing, properties by
// name; and a screenshot of glyph buttons and panels for a look.
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "platform/Buttons.h"
#include "platform/ExtCtrls.h"
#include "platform/Forms.h"

namespace kv {
namespace {

// Round-trips a colour through QColor, so system colours such as clBtnFace compare equal to the
// plain RGB values read back from pixels.
TColor Rgb(TColor color) { return QColorToColor(ColorToQColor(color)); }

// Grabs the whole control on every call and reads one pixel in the control's own coordinates.
TColor PixelOf(TControl* control, int x, int y) {
    return QColorToColor(QColor(control->Handle()->grab().toImage().pixel(x, y)));
}

// The event's button is always the left button; the held buttons are left, except on release where
// nothing is held.
void SendMouse(TControl* control, QEvent::Type type, QPoint pos) {
    QMouseEvent e(type, pos, control->Handle()->mapToGlobal(pos), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(control->Handle(), &e);
}

// Expected rectangles follow from the inset. The default raised bevel of width 1 gives 200-2 by
// 100-2, or 198x98. Two bevels of width 2 plus a border of 3 give an inset of 7 and 186x86. A
// bsSingle border gives an inset of 2 and 196x96.
TEST(Panel, AlignedChildrenShareTheAreaInsideBorderAndBevels) {
    struct Case {
        const char* Name;
        TBevelCut Outer, Inner;
        int BevelWidth, BorderWidth;
        TFormBorderStyle Border;
        QRect Child;
    };
    const Case cases[] = {
        {"default: raised outer bevel", bvRaised, bvNone, 1, 0, bsNone, QRect(1, 1, 198, 98)},
        {"no bevels", bvNone, bvNone, 1, 0, bsNone, QRect(0, 0, 200, 100)},
        {"both bevels, 2 wide, border 3", bvRaised, bvLowered, 2, 3, bsNone, QRect(7, 7, 186, 86)},
        {"sunken border", bvNone, bvNone, 1, 0, bsSingle, QRect(2, 2, 196, 96)},
    };
    for (const Case& c : cases) {
        TPanel panel(nullptr);
        panel.SetBounds(0, 0, 200, 100);
        auto* child = new TPanel(&panel);
        child->SetParent(&panel);
        // The child is aligned before the bevels change, so each setter must lay the child out
        // again for the final rectangle to match.
        child->SetAlign(alClient);
        panel.SetBevelOuter(c.Outer);
        panel.SetBevelInner(c.Inner);
        panel.SetBevelWidth(c.BevelWidth);
        panel.SetBorderWidth(c.BorderWidth);
        panel.SetBorderStyle(c.Border);
        EXPECT_EQ(child->BoundsRect(), c.Child) << c.Name;
    }
}

TEST(Panel, DefaultsAndBevelColours) {
    TPanel panel(nullptr);
    EXPECT_EQ(panel.Width(), 185);
    EXPECT_EQ(panel.Height(), 41);
    EXPECT_EQ(panel.Alignment(), taCenter);
    EXPECT_EQ(panel.BevelOuter(), bvRaised);
    EXPECT_EQ(panel.BevelInner(), bvNone);
    EXPECT_EQ(panel.Color(), clBtnFace);
    panel.SetBounds(0, 0, 50, 20);
    // A raised bevel draws the top-left corner in highlight and the bottom-right corner in shadow.
    // Point (25,3) lies inside the bevel and shows the face colour.
    EXPECT_EQ(PixelOf(&panel, 0, 0), Rgb(clBtnHighlight));
    EXPECT_EQ(PixelOf(&panel, 49, 19), Rgb(clBtnShadow));
    EXPECT_EQ(PixelOf(&panel, 25, 3), Rgb(clBtnFace));
    // setProperty returns true only for a declared Qt property. The enum is given by its name as a
    // string, and the corner colours then swap.
    EXPECT_TRUE(panel.setProperty("BevelOuter", "bvLowered"));
    EXPECT_EQ(PixelOf(&panel, 0, 0), Rgb(clBtnShadow));
    EXPECT_EQ(PixelOf(&panel, 49, 19), Rgb(clBtnHighlight));
    EXPECT_TRUE(panel.setProperty("Caption", QStringLiteral("工资")));
    EXPECT_EQ(panel.Caption(), QStringLiteral("工资"));
}

// A 300 x 100 container: side panel, splitter, and the rest.
class SplitterDrag : public ::testing::Test {
protected:
    // The side panel is placed before the splitter so the splitter sits next to it, and the rest
    // fills what remains. Vertical layouts get a 3-pixel splitter height to match the 3 used by
    // the horizontal checks.
    void Build(TAlign align) {
        host = new TPanel(nullptr);
        host->SetBevelOuter(bvNone);
        host->SetBounds(0, 0, 300, 100);
        side = new TPanel(host);
        const bool horizontal = align == alLeft || align == alRight;
        side->SetBounds(0, 0, horizontal ? 100 : 300, horizontal ? 100 : 40);
        side->SetParent(host);
        side->SetAlign(align);
        splitter = new TSplitter(host);
        splitter->SetParent(host);
        splitter->SetAlign(align);
        if (!horizontal) splitter->SetHeight(3);
        rest = new TPanel(host);
        rest->SetParent(host);
        rest->SetAlign(alClient);
        splitter->OnMoved = [this](TObject*) { ++moved; };
    }
    void TearDown() override { delete host; }
    int SideSize() const {
        return side->Align() == alLeft || side->Align() == alRight ? side->Width() : side->Height();
    }
    // Drags by `delta` along the splitter's axis.
    void Drag(int delta) {
        const bool horizontal = splitter->Align() == alLeft || splitter->Align() == alRight;
        const QPoint down(1, 1);
        SendMouse(splitter, QEvent::MouseButtonPress, down);
        SendMouse(splitter, QEvent::MouseMove, down + (horizontal ? QPoint(delta, 0) : QPoint(0, delta)));
        SendMouse(splitter, QEvent::MouseButtonRelease, down);
    }
    TPanel* host = nullptr;
    TPanel* side = nullptr;
    TPanel* rest = nullptr;
    TSplitter* splitter = nullptr;
    int moved = 0;
};

TEST_F(SplitterDrag, ResizesTheLeftNeighbourWithinMinSize) {
    Build(alLeft);
    ASSERT_EQ(splitter->Left(), 100);
    ASSERT_EQ(splitter->FindControl(), side);
    struct Step {
        int Delta, Expected;
    };
    // Left side at least 30, the rest at least 30: 300 - 30 - 3 = 267 at most.
    const Step steps[] = {{50, 150}, {-200, 30}, {1000, 267}, {-17, 250}};
    for (const Step& s : steps) {
        Drag(s.Delta);
        EXPECT_EQ(side->Width(), s.Expected) << s.Delta;
        EXPECT_EQ(splitter->Left(), s.Expected);
        EXPECT_EQ(rest->Left(), s.Expected + 3);
        EXPECT_EQ(rest->Width(), 300 - s.Expected - 3);
    }
    // Each of the four drags fires OnMoved once, including those that were clamped.
    EXPECT_EQ(moved, 4);
}

TEST_F(SplitterDrag, RightAndBottomNeighboursGrowAgainstTheDrag) {
    Build(alRight);
    ASSERT_EQ(splitter->FindControl(), side);
    // Dragging left by 20 widens a right-aligned side from 100 to 120, so its Left becomes
    // 300-120=180.
    Drag(-20);
    EXPECT_EQ(side->Width(), 120);
    EXPECT_EQ(side->Left(), 180);
    // TearDown is called by hand to delete the first host before rebuilding. The fixture calls it
    // again at the end for the second host.
    TearDown();
    moved = 0;
    Build(alBottom);
    ASSERT_EQ(splitter->FindControl(), side);
    Drag(-10);
    EXPECT_EQ(side->Height(), 50);
    // A bottom side of 50 dragged down by 100 would vanish, so it is held at the 30-pixel minimum.
    // The count of 2 covers only the two bottom drags, because moved was reset.
    Drag(100);
    EXPECT_EQ(side->Height(), 30);
    EXPECT_EQ(moved, 2);
}

TEST_F(SplitterDrag, WithoutLiveUpdateTheSizeChangesWhenTheDragEnds) {
    Build(alLeft);
    // With rsNone the move does not resize. The release at x=41 applies the 40-pixel delta, so 100
    // becomes 140.
    EXPECT_TRUE(splitter->setProperty("ResizeStyle", "rsNone"));
    SendMouse(splitter, QEvent::MouseButtonPress, {1, 1});
    SendMouse(splitter, QEvent::MouseMove, {41, 1});
    EXPECT_EQ(side->Width(), 100);
    SendMouse(splitter, QEvent::MouseButtonRelease, {41, 1});
    EXPECT_EQ(side->Width(), 140);
}

TEST_F(SplitterDrag, WithNothingBesideItADragChangesNothing) {
    Build(alLeft);
    side->SetVisible(false);
    EXPECT_EQ(splitter->FindControl(), nullptr);
    Drag(40);
    // With the side hidden, the splitter has no neighbour. The rest keeps 300-3=297 and OnMoved is
    // not fired.
    EXPECT_EQ(rest->Width(), 297);
    EXPECT_EQ(moved, 0);
}

TEST(Image, PlacesThePicture) {
    TImage image(nullptr);
    image.SetBounds(0, 0, 40, 30);
    TBitmap picture;
    picture.SetSize(10, 6);
    picture.Canvas()->Brush()->SetColor(clRed);
    picture.Canvas()->FillRect(Rect(0, 0, 10, 6));
    image.Picture()->SetBitmap(&picture);
    struct Case {
        bool Stretch, Center;
        QRect Dest;
    };
    // Centring places the picture at (40-10)/2=15 and (30-6)/2=12. Stretch fills the whole 40x30
    // whether or not Center is set.
    const Case cases[] = {{false, false, QRect(0, 0, 10, 6)},
                          {false, true, QRect(15, 12, 10, 6)},
                          {true, false, QRect(0, 0, 40, 30)},
                          {true, true, QRect(0, 0, 40, 30)}};
    for (const Case& c : cases) {
        image.SetStretch(c.Stretch);
        image.SetCenter(c.Center);
        EXPECT_EQ(image.DestRect(), c.Dest) << c.Stretch << c.Center;
    }
    image.SetStretch(false);
    image.SetCenter(true);
    // Point (20,15) lies inside the centred picture, which spans 15..25 by 12..18. Plain red needs
    // no Rgb round trip.
    EXPECT_EQ(PixelOf(&image, 20, 15), clRed);
    // AutoSize shrinks the control to the picture's 10x6.
    image.SetAutoSize(true);
    EXPECT_EQ(image.Width(), 10);
    EXPECT_EQ(image.Height(), 6);
    EXPECT_TRUE(image.setProperty("Transparent", true));
    EXPECT_TRUE(image.Picture()->Bitmap()->Transparent());
    // The canvas draws into the picture.
    image.Canvas()->SetPixels(0, 0, clBlue);
    EXPECT_EQ(image.Picture()->Bitmap()->Pixels(0, 0), clBlue);
}

TEST(Bevel, ShapesDrawTheirEdges) {
    struct Case {
        TBevelShape Shape;
        TBevelStyle Style;
        QPoint A;
        TColor ColorA;
        QPoint B;
        TColor ColorB;
    };
    const TColor shadow = Rgb(clBtnShadow), light = Rgb(clBtnHighlight);
    // For a box, the first point is the top-left corner and the second the bottom-right. Line
    // shapes check their two adjacent rows or columns, for example rows 8 and 9 for a bottom line.
    // A frame puts shadow at (0,0) and highlight at (1,1).
    const Case cases[] = {
        {bsBox, bsLowered, {0, 0}, shadow, {19, 9}, light},
        {bsBox, bsRaised, {0, 0}, light, {19, 9}, shadow},
        {bsTopLine, bsLowered, {5, 0}, shadow, {5, 1}, light},
        {bsBottomLine, bsLowered, {5, 8}, shadow, {5, 9}, light},
        {bsLeftLine, bsLowered, {0, 5}, shadow, {1, 5}, light},
        {bsRightLine, bsRaised, {18, 5}, light, {19, 5}, shadow},
        {bsFrame, bsLowered, {0, 0}, shadow, {1, 1}, light},
    };
    for (const Case& c : cases) {
        TPanel host(nullptr);
        host.SetBevelOuter(bvNone);
        host.SetColor(clWhite);
        host.SetBounds(0, 0, 20, 10);
        auto* bevel = new TBevel(&host);
        bevel->SetParent(&host);
        bevel->SetBounds(0, 0, 20, 10);
        bevel->SetShape(c.Shape);
        bevel->SetStyle(c.Style);
        EXPECT_EQ(PixelOf(&host, c.A.x(), c.A.y()), c.ColorA) << c.Shape << "/" << c.Style;
        EXPECT_EQ(PixelOf(&host, c.B.x(), c.B.y()), c.ColorB) << c.Shape << "/" << c.Style;
        // The middle shows what lies below.
        EXPECT_EQ(PixelOf(&host, 10, 5), clWhite) << c.Shape;
    }
    TBevel bevel(nullptr);
    EXPECT_TRUE(bevel.setProperty("Shape", "bsSpacer"));
    EXPECT_EQ(bevel.Shape(), bsSpacer);
}

// A form with glyph buttons enabled and disabled and a row of panels, saved to
// /tmp/p4.png to be looked at.
TEST(Screenshot, GlyphButtonsAndPanels) {
    auto* form = TForm::Create<TForm>(nullptr);
    form->SetBounds(0, 0, 420, 220);
    TBitmap glyph;
    glyph.SetSize(16, 16);
    TCanvas* c = glyph.Canvas();
    c->Brush()->SetColor(clOlive);
    c->FillRect(Rect(0, 0, 16, 16));
    c->Pen()->SetColor(clNavy);
    c->Brush()->SetColor(clWhite);
    c->Ellipse(1, 1, 11, 11);
    c->Pen()->SetWidth(3);
    c->MoveTo(9, 9);
    c->LineTo(15, 15);
    const char* captions[] = {"查询", "Flat", "Down"};
    std::vector<TSpeedButton*> speeds;
    // Two rows of three speed buttons, 80 pixels apart; the second row is disabled. The middle
    // column is flat, and the third column belongs to group 1 and is set down.
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 3; ++i) {
            auto* b = new TSpeedButton(form);
            b->SetParent(form);
            b->SetBounds(10 + i * 80, 10 + row * 35, 75, 28);
            b->SetGlyph(&glyph);
            b->SetCaption(QString::fromUtf8(captions[i]));
            b->SetFlat(i == 1);
            b->SetGroupIndex(i == 2 ? 1 : 0);
            b->SetDown(i == 2);
            b->SetEnabled(row == 0);
            speeds.push_back(b);
        }
    const TBitBtnKind kinds[] = {bkOK, bkCancel, bkHelp, bkClose};
    std::vector<TBitBtn*> bits;
    // Four bitmap-button kinds per row, 100 pixels apart; the second row is disabled.
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 4; ++i) {
            auto* b = new TBitBtn(form);
            b->SetParent(form);
            b->SetBounds(10 + i * 100, 85 + row * 35, 90, 28);
            b->SetKind(kinds[i]);
            b->SetEnabled(row == 0);
            bits.push_back(b);
        }
    const TBevelCut cuts[][2] = {{bvRaised, bvNone}, {bvLowered, bvNone}, {bvRaised, bvLowered}};
    for (int i = 0; i < 3; ++i) {
        auto* p = new TPanel(form);
        p->SetParent(form);
        p->SetBounds(10 + i * 130, 160, 120, 40);
        p->SetBevelOuter(cuts[i][0]);
        p->SetBevelInner(cuts[i][1]);
        // Only the third panel, with outer and inner bevels, has a bevel width of 2.
        p->SetBevelWidth(i == 2 ? 2 : 1);
        p->SetCaption(QStringLiteral("Panel %1").arg(i + 1));
        p->SetAlignment(i == 0 ? taLeftJustify : taCenter);
    }
    form->Show();
    const QImage shot = form->Handle()->grab().toImage();
    // The file goes to the system temp directory returned by QDir::tempPath.
    const QString path = QDir::tempPath() + "/p4.png";
    EXPECT_TRUE(shot.save(path));
    // Enabled and disabled buttons of the same kind look different.
    auto region = [&](TControl* control) { return shot.copy(control->BoundsRect()); };
    // Each comparison pairs an enabled button with the disabled one of the same column, cut from
    // the form picture at the control's bounds.
    EXPECT_NE(region(speeds[0]), region(speeds[3]));
    EXPECT_NE(region(bits[0]), region(bits[4]));
    delete form;
}

}  // namespace
}  // namespace kv
