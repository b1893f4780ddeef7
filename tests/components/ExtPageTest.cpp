// The self-drawing page control: which page each visible tab draws when tabs are
// hidden, the colours and weight of the active and the other tabs, and the
// drawing event taking over. What is drawn is read from a paint engine that
// records the fills and texts it is given.
#include <QPaintEngine>
#include <QPainter>
#include <QTabBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "components/DBLabel.h"
#include "components/ExtPage.h"
#include "components/KvSpin.h"
#include "platform/Forms.h"
#if KV_EDITION >= 9
#include "components/KvnEdit.h"
#endif
#include "WidgetTestSupport.h"

namespace kv {
namespace {

// One text the recording engine was asked to draw: its string, its start point mapped into device
// coordinates, the pen colour in force at that moment and whether its font was bold. TextIn finds
// a tab's caption by its At point.
struct DrawnText {
    QString Text;
    QPointF At;
    QColor Pen;
    bool Bold;
};

// One solid rectangle fill with its rectangle already in device coordinates; Filled compares it,
// rounded to whole pixels, against an exact rectangle and colour.
struct Fill {
    QRectF Rect;
    QColor Color;
};

// Keeps the plain fills and the texts painted on it, in device coordinates.
class RecordingEngine : public QPaintEngine {
public:
    // Declaring every feature keeps QPainter from emulating operations itself, so rectangles and
    // text arrive at this engine's own drawRects and drawTextItem.
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    // Both always succeed because there is nothing to set up or flush; a QPainter can therefore
    // open on a RecordingDevice.
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    // Only pen, brush and transform are tracked, each replaced only when the state marks it dirty,
    // so the last value set stays in force for every later fill and text.
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & DirtyPen) FPen = state.pen();
        if (state.state() & DirtyBrush) FBrush = state.brush();
        if (state.state() & DirtyTransform) FTransform = state.transform();
    }
    // Only solid-brush rectangles are kept, so outlines and pattern or gradient fills never reach
    // Fills. Each rectangle goes through the current transform, so a face drawn with an offset
    // lands where it shows on the device.
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i)
            if (FBrush.style() == Qt::SolidPattern) Fills.push_back({FTransform.mapRect(rects[i]), FBrush.color()});
    }
    // Integer rectangles are converted and passed through the floating-point overload one at a
    // time, so both kinds share one brush filter and one transform.
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i) {
            const QRectF r(rects[i]);
            drawRects(&r, 1);
        }
    }
    // The start point is mapped like the fills, and the colour and weight are taken at the moment
    // of drawing. Later state changes therefore do not alter a recorded caption.
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        Texts.push_back({item.text(), FTransform.map(p), FPen.color(), item.font().bold()});
    }
    // Pixmaps, polygons and paths are accepted and dropped, because the tests judge the tabs only
    // by their fills and texts.
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    Type type() const override { return QPaintEngine::User; }

    // Public so that tests read them after painting. They only ever grow, so each paint needs a
    // fresh engine, which PaintTabs provides by making a new device each call.
    std::vector<Fill> Fills;
    std::vector<DrawnText> Texts;

private:
    QPen FPen;
    QBrush FBrush;
    QTransform FTransform;
};

// A fixed-size paint device whose only engine is the recorder, so anything painted on it ends up
// in Engine.Fills and Engine.Texts.
class RecordingDevice : public QPaintDevice {
public:
    explicit RecordingDevice(QSize size) : FSize(size) {}
    // paintEngine is const in QPaintDevice but must hand out an engine that records, which is why
    // Engine is mutable.
    QPaintEngine* paintEngine() const override { return &Engine; }
    mutable RecordingEngine Engine;

protected:
    // Reports a plain 96-dpi, 32-bit device at pixel ratio 1, so fonts lay out as on an ordinary
    // screen and device coordinates equal the tab bar's pixels. Any other metric is 0.
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth: return FSize.width();
            case PdmHeight: return FSize.height();
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return 96;
            case PdmDepth: return 32;
            case PdmNumColors: return 0x7fffffff;
            case PdmDevicePixelRatio: return 1;
            // With the ratio fixed at 1, this is just the scale factor that devicePixelRatioFScale
            // gives.
            case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
            default: return 0;
        }
    }

private:
    QSize FSize;
};

// A 420×260 form holding the page control pgOption at (8,8), 400×240, and three sheets
// tsOption1..tsOption3 captioned First, Second and Third. sheets[i] stays the i-th page whichever
// tabs are hidden, and the cases below rely on pages keeping this creation order.
class PagesForm : public TForm {
public:
    explicit PagesForm(TComponent* owner = nullptr) : TForm(owner) {
        SetBounds(0, 0, 420, 260);
        pc = CreateNamed<TExtPageControl>(this, "pgOption");
        pc->SetParent(this);
        pc->SetBounds(8, 8, 400, 240);
        const char* captions[] = {"First", "Second", "Third"};
        for (int i = 0; i < 3; ++i) {
            // Names are numbered from 1, so i = 0 gives tsOption1.
            sheets[i] = CreateNamed<TTabSheet>(this, QString("tsOption%1").arg(i + 1));
            sheets[i]->SetPageControl(pc);
            sheets[i]->SetCaption(captions[i]);
        }
    }
    TExtPageControl* pc;
    TTabSheet* sheets[3] = {};
};

class ExtPageTest : public ::testing::Test {
protected:
    // The form is shown before each test so that the tab bar has a real size and real tab
    // rectangles when it is painted.
    void SetUp() override {
        form = TForm::Create<PagesForm>();
        form->Show();
    }
    // Free releases the form together with the control and sheets it owns.
    void TearDown() override { form->Free(); }

    // Paints the tab row on a recording device.
    RecordingEngine& PaintTabs() {
        // The device takes the tab bar's own size, so tab rectangles in bar coordinates can be
        // compared directly with recorded device coordinates.
        QTabBar* bar = test::WidgetOf<QTabBar>(form->pc);
        // The device is kept in the fixture so the returned engine reference outlives this call.
        // The next call replaces the device, which leaves any earlier reference dangling.
        device = std::make_unique<RecordingDevice>(bar->size());
        QPainter painter(device.get());
        // render runs the bar's paint through the painter, owner-drawn tabs included. The painter
        // closes when the function returns, before the caller reads the engine.
        bar->render(&painter);
        return device->Engine;
    }
    // The text drawn inside the rectangle, or null.
    static const DrawnText* TextIn(const RecordingEngine& engine, const QRect& rect) {
        // Texts are searched in drawing order and the first one whose start point, rounded to
        // integers, lies inside rect wins. A caption that starts outside its tab is not found.
        for (const DrawnText& t : engine.Texts)
            if (rect.contains(t.At.toPoint())) return &t;
        return nullptr;
    }
    // Both must match exactly: a face one pixel larger or smaller, or of a near colour, does not
    // count.
    static bool Filled(const RecordingEngine& engine, const QRect& rect, const QColor& color) {
        for (const Fill& f : engine.Fills)
            if (f.Rect.toRect() == rect && f.Color == color) return true;
        return false;
    }

    PagesForm* form = nullptr;
    std::unique_ptr<RecordingDevice> device;
};

// OwnerDraw must read true both from the getter and through the property system, and the class
// must present itself under its own name as a TPageControl.
TEST_F(ExtPageTest, CreatedWithOwnerDrawnTabs) {
    EXPECT_TRUE(form->pc->OwnerDraw());
    EXPECT_EQ(form->pc->property("OwnerDraw").toBool(), true);
    EXPECT_EQ(form->pc->ClassName(), "TExtPageControl");
    EXPECT_TRUE(form->pc->InheritsFrom("TPageControl"));
}

// The names must map to the colours and back. The three inequalities ensure that active faces,
// inactive faces and caption texts can be told apart in what the tabs paint.
TEST_F(ExtPageTest, TheCaptionColoursAreTheirOwnColours) {
    // The tabs need four distinct system colours, named as the form texts name them.
    const TColor colours[] = {clActiveCaption, clCaptionText, clInactiveCaption, clInactiveCaptionText};
    const char* names[] = {"clActiveCaption", "clCaptionText", "clInactiveCaption", "clInactiveCaptionText"};
    for (int i = 0; i < 4; ++i) {
        TColor read = clNone;
        EXPECT_TRUE(IdentToColor(names[i], read)) << names[i];
        EXPECT_EQ(read, colours[i]) << names[i];
        EXPECT_EQ(ColorToIdent(colours[i]), names[i]);
    }
    EXPECT_NE(ColorToQColor(clActiveCaption), ColorToQColor(clCaptionText));
    EXPECT_NE(ColorToQColor(clInactiveCaption), ColorToQColor(clInactiveCaptionText));
    EXPECT_NE(ColorToQColor(clActiveCaption), ColorToQColor(clInactiveCaption));
}

TEST_F(ExtPageTest, EachVisibleTabDrawsItsPageCaption) {
    // Hidden is per sheet, ActiveSheet indexes sheets, Tabs lists the captions of the visible tabs
    // from left to right, and ActiveTab is the tab index of the active page or -1.
    struct Case {
        const char* Name;
        bool Hidden[3];
        int ActiveSheet;
        std::vector<QString> Tabs;
        int ActiveTab;
    };
    // Second case traced: sheet 0 is hidden, so tab 0 shows Second and tab 1 shows Third, and
    // active sheet 2 sits at tab 1. In the last case the active sheet 1 has no tab, so no tab is
    // drawn bold.
    const Case cases[] = {
        {"all tabs shown", {false, false, false}, 0, {"First", "Second", "Third"}, 0},
        {"first hidden: tab 0 is the second page", {true, false, false}, 2, {"Second", "Third"}, 1},
        {"middle hidden", {false, true, false}, 2, {"First", "Third"}, 1},
        {"active page's tab hidden: no active tab", {false, true, false}, 1, {"First", "Third"}, -1},
    };
    for (const Case& c : cases) {
        // All cases share one form, so every sheet's visibility is set each time and nothing
        // carries over from the case before.
        for (int i = 0; i < 3; ++i) form->sheets[i]->SetTabVisible(!c.Hidden[i]);
        form->pc->SetActivePage(form->sheets[c.ActiveSheet]);
        // The tab count is asserted first so that every tabRect index used below exists.
        ASSERT_EQ(test::WidgetOf<QTabBar>(form->pc)->count(), static_cast<int>(c.Tabs.size())) << c.Name;
        const RecordingEngine& drawn = PaintTabs();
        // Exactly one text per visible tab: a caption drawn twice, or a hidden page's caption,
        // fails here.
        EXPECT_EQ(drawn.Texts.size(), c.Tabs.size()) << c.Name;
        for (int tab = 0; tab < static_cast<int>(c.Tabs.size()); ++tab) {
            const QRect rect = test::WidgetOf<QTabBar>(form->pc)->tabRect(tab);
            const DrawnText* text = TextIn(drawn, rect);
            ASSERT_NE(text, nullptr) << c.Name << " tab " << tab;
            EXPECT_EQ(text->Text, c.Tabs[tab]) << c.Name << " tab " << tab;
            // ActiveTab -1 never equals a tab index, so every tab is then checked as inactive.
            const bool active = tab == c.ActiveTab;
            EXPECT_EQ(text->Bold, active) << c.Name << " tab " << tab;
            EXPECT_EQ(text->Pen, ColorToQColor(active ? clCaptionText : clInactiveCaptionText)) << c.Name;
            // Every face fills the area it is given, 2 pixels inside its tab: the
            // active one is shrunk once, not again on top of that.
            const QRect face = rect.adjusted(2, 2, -2, -2);
            EXPECT_TRUE(Filled(drawn, face, ColorToQColor(active ? clActiveCaption : clInactiveCaption)))
                << c.Name << " tab " << tab;
        }
    }
}

// With sheet 0's tab hidden, tab index 0 means sheets[1]. PageForTab counts only the two visible
// tabs and gives null from index 2 on.
TEST_F(ExtPageTest, TabIndexCountsOnlyVisibleTabs) {
    form->sheets[0]->SetTabVisible(false);
    form->pc->SetTabIndex(0);
    EXPECT_EQ(form->pc->ActivePage(), form->sheets[1]);
    EXPECT_EQ(form->pc->PageForTab(0), form->sheets[1]);
    EXPECT_EQ(form->pc->PageForTab(1), form->sheets[2]);
    EXPECT_EQ(form->pc->PageForTab(2), nullptr);
}

// The handler gets visible tab indexes: with sheet 0 hidden, sheets[1] and sheets[2] are tabs 0
// and 1, and the active sheet 2 is tab 1.
TEST_F(ExtPageTest, TheDrawingEventTakesOver) {
    struct Call {
        int Tab;
        bool Active;
    };
    std::vector<Call> calls;
    form->sheets[0]->SetTabVisible(false);
    form->pc->SetActivePage(form->sheets[2]);
    form->pc->OnDrawTab = [&](TPageControl* control, int tab, const QRect&, bool active) {
        EXPECT_EQ(control, form->pc);
        // A canvas must be available to the handler while the tabs are being drawn.
        EXPECT_NE(control->Canvas(), nullptr);
        calls.push_back({tab, active});
    };
    const RecordingEngine& drawn = PaintTabs();
    // One call per visible tab, in tab order.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].Tab, 0);
    EXPECT_FALSE(calls[0].Active);
    EXPECT_EQ(calls[1].Tab, 1);
    EXPECT_TRUE(calls[1].Active);
    // The control drew no caption and no face of its own.
    EXPECT_TRUE(drawn.Texts.empty());
    // Fills of other colours, such as the bar's background, are allowed; only the caption face
    // colours would show that the control drew its own faces.
    for (const Fill& f : drawn.Fills) {
        EXPECT_NE(f.Color, ColorToQColor(clActiveCaption));
        EXPECT_NE(f.Color, ColorToQColor(clInactiveCaption));
    }
}

// The components as a user sees them; the picture goes to /tmp/e.png.
TEST_F(ExtPageTest, Screenshot) {
    form->SetCaption("Labels, labelled edits, spin edit and page control");
    TTabSheet* page = form->sheets[0];
    form->pc->SetActivePage(page);
    // The controls are placed on the first page, which is made active so that they show in the
    // picture.
    auto* date = CreateNamed<TEdit>(form, "edPrintDate");
    date->SetParent(page);
    date->SetBounds(90, 10, 90, 21);
    auto* today = CreateNamed<TDBLabel>(form, "lblToday");
    today->SetParent(page);
    today->SetCaption(QStringLiteral("制表日期"));
    // The label is tied to the edit as its focus control.
    today->SetFocusControl(date);
    auto* spin = CreateNamed<TKvSpinEdit>(form, "seSetDay1");
    spin->SetParent(page);
    spin->SetBounds(90, 45, 60, 21);
    spin->SetTextValue("15");
    auto* days = CreateNamed<TDBLabel>(form, "lblDays");
    days->SetParent(page);
    days->SetCaption(QStringLiteral("日"));
    // psRight makes this label take its place relative to the spin edit it is tied to.
    days->SetPos(TDBLabel::psRight);
    days->SetFocusControl(spin);
#if KV_EDITION >= 9
    // These controls exist only in builds where KV_EDITION is 9 or more.
    auto* payYm = CreateNamed<TKvEdit>(form, "edPayYm");
    payYm->SetParent(page);
    payYm->SetBounds(90, 110, 90, 21);
    payYm->SetCaption(QStringLiteral("发薪年月"));
    auto* dept = CreateNamed<TKvBtnDBEdit>(form, "edDept");
    dept->SetParent(page);
    dept->SetBounds(90, 160, 90, 21);
    dept->SetLabelPosition(TKvEdit::lpAbove);
    dept->SetCaption(QStringLiteral("部门编号"));
    dept->SetGlyphIndex(78);
#endif
    // Grabs the whole form as shown, page control and page contents included.
    const QImage shot = form->Handle()->grab().toImage();
    ASSERT_TRUE(test::SaveScreenshot(shot, "extpage.png"));
    // The active tab's face shows in the active-caption colour.
    const QRect tab = form->pc->TabRect(0);
    // TabRect is relative to the page control, so the control's Left and Top are added to reach
    // form pixels. The step of 5 goes past the 2-pixel border onto the face.
    EXPECT_EQ(shot.pixelColor(form->pc->Left() + tab.left() + 5, form->pc->Top() + tab.top() + 5),
              ColorToQColor(clActiveCaption));
}

}  // namespace
}  // namespace kv
