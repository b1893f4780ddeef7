// Glyph speed buttons: the glyph number decides picture, caption and cell count;
// numbers the library cannot give leave the number as caption, library errors
// show the error box.
#include <QImage>
#include <QMetaProperty>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "Pictolib.h"
#include "components/GSpdBtn.h"
#include "FormTestSupport.h"
#include "platform/Dialogs.h"
#include "platform/StdCtrls.h"

namespace kv {
namespace {

// A small glyph library of the test's own: numbers 1..20, with gaps, pictures
// of chosen sizes, and numbers whose loading goes wrong.
class GlyphButtonTest : public ::testing::Test {
protected:
    // The highest number the test source reports; numbers above it are outside the library.
    static constexpr int kMax = 20;
    // Throws makes Load throw; EmptyPicture makes Load report success with a null image.
    enum class Fault { None, Throws, EmptyPicture };
    struct Art {
        int Width, Height;
        Fault Kind = Fault::None;
    };

    void SetUp() override {
        // Numbers 3, 4 and 5 are 16, 32 and 48 wide at height 16, for one, two and three cells.
        // Number 10 is narrower than it is high, 7 throws, 9 gives an empty picture, and 20 is
        // kMax. Any number not listed, such as 12, makes Load return false.
        art = {{3, {16, 16}}, {4, {32, 16}}, {5, {48, 16}}, {7, {16, 16, Fault::Throws}},
               {9, {0, 0, Fault::EmptyPicture}}, {10, {8, 16}}, {kMax, {16, 16}}};
        // The loader captures this, which is why TearDown resets the source before the fixture
        // goes away.
        SetGlyphSource({[] { return kMax; }, [this](QImage& bitmap, int number) { return Load(bitmap, number); }});
        button = new TGSpeedButton(nullptr);
    }
    void TearDown() override {
        delete button;
        // An empty source gives back the product glyphs, as TakesTheProductGlyphs shows.
        SetGlyphSource({});
    }

    bool Load(QImage& bitmap, int number) {
        // Every call is counted, failures too, so tests can tell a cached glyph from a fresh load.
        ++loads;
        const auto it = art.find(number);
        if (it == art.end()) return false;
        if (it->second.Kind == Fault::Throws) throw std::runtime_error("broken glyph store");
        bitmap = it->second.Kind == Fault::EmptyPicture ? QImage() : QImage(it->second.Width, it->second.Height, QImage::Format_RGB32);
        // The red channel is the glyph number, so the tests read the number back from the low byte
        // of Pixels(0,0). All numbers here fit in one byte.
        if (!bitmap.isNull()) bitmap.fill(qRgb(number, 0, 0));
        return true;
    }

    std::map<int, Art> art;
    int loads = 0;
    test::MessageBoxRecorder recorder;
    // A reference into the recorder, declared after it so that it is bound to an existing object.
    const std::vector<test::ShownBox>& boxes = recorder.Boxes();
    TGSpeedButton* button = nullptr;
};

TEST_F(GlyphButtonTest, NumberDecidesPictureCaptionAndCells) {
    struct Case {
        const char* Name;
        std::optional<int> Before;  // a glyph shown first
        int Index;
        QString Caption;
        QSize Picture;  // empty: no picture
        int Cells;      // of the picture
    };
    // Traced: gap after a glyph: 4 first loads a 32×16 picture, then 12 is not in art, so Load
    // returns false, the caption becomes "12" and the old picture is cleared.
    const Case cases[] = {
        {"single cell", {}, 3, "", {16, 16}, 1},
        {"two cells", {}, 4, "", {32, 16}, 2},
        {"three cells", {}, 5, "", {48, 16}, 3},
        {"narrower than high: one cell", {}, 10, "", {8, 16}, 1},
        {"highest number", {}, kMax, "", {16, 16}, 1},
        {"above the highest: number only", {}, kMax + 1, "21", {}, 0},
        {"gap in the numbers: number only", {}, 12, "12", {}, 0},
        {"gap after a glyph: the old picture goes", 4, 12, "12", {}, 0},
        {"zero after a glyph: no picture", 4, 0, "0", {}, 0},
        {"negative: number only", {}, -1, "-1", {}, 0},
        {"a glyph after a missing one clears the number", 12, 4, "", {32, 16}, 2},
    };
    // A new button per case, so an earlier case leaves no glyph or caption behind; Before, when
    // set, shows another glyph first.
    for (const Case& c : cases) {
        delete button;
        button = new TGSpeedButton(nullptr);
        if (c.Before) button->SetGlyphIndex(*c.Before);
        button->SetGlyphIndex(c.Index);
        EXPECT_EQ(button->GlyphIndex(), c.Index) << c.Name;
        EXPECT_EQ(button->Caption(), c.Caption) << c.Name;
        if (c.Picture.isEmpty()) {
            EXPECT_TRUE(button->Glyph()->Empty()) << c.Name;
        } else {
            EXPECT_EQ(QSize(button->Glyph()->Width(), button->Glyph()->Height()), c.Picture) << c.Name;
            EXPECT_EQ(button->Glyph()->Pixels(0, 0) & 0xFF, c.Index) << c.Name << ": not the glyph asked for";
            EXPECT_EQ(button->NumGlyphs(), c.Cells) << c.Name;
        }
    }
    // A number the library lacks is no error, so no case shows a box.
    EXPECT_TRUE(boxes.empty());
}

TEST_F(GlyphButtonTest, LibraryErrorsShowTheErrorBoxAndKeepTheNumber) {
    struct Case {
        const char* Name;
        int Index;
    };
    const Case cases[] = {{"the library throws", 7}, {"the library gives an empty picture", 9}};
    for (const Case& c : cases) {
        recorder.Clear();
        // Showing 4 first makes the next number a real change and gives the failure an old picture
        // to clear.
        button->SetGlyphIndex(4);
        button->SetGlyphIndex(c.Index);
        ASSERT_EQ(boxes.size(), 1u) << c.Name;
        EXPECT_EQ(boxes[0].Text, QStringLiteral("读取 BMP 发生错误")) << c.Name;
        EXPECT_EQ(boxes[0].Type, mtError) << c.Name;
        EXPECT_EQ(boxes[0].Buttons, std::vector<TMsgDlgBtn>{mbOK}) << c.Name;
        EXPECT_EQ(button->GlyphIndex(), c.Index) << c.Name;
        EXPECT_EQ(button->Caption(), QString::number(c.Index)) << c.Name;
        EXPECT_TRUE(button->Glyph()->Empty()) << c.Name;
    }
    // The button stays usable: the next good number loads.
    button->SetGlyphIndex(3);
    EXPECT_EQ(button->Caption(), "");
    EXPECT_EQ(button->Glyph()->Width(), 16);
}

// Repeating the current number returns early: there is no load, and the caption and cell count set
// by hand are kept.
TEST_F(GlyphButtonTest, TheSameNumberAgainDoesNotReload) {
    button->SetGlyphIndex(4);
    ASSERT_EQ(loads, 1);
    button->SetCaption("mine");
    button->SetNumGlyphs(1);
    button->SetGlyphIndex(4);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(button->Caption(), "mine");
    EXPECT_EQ(button->NumGlyphs(), 1);
    // A fresh button starts at 0, so 0 changes nothing either.
    TGSpeedButton fresh(nullptr);
    // A fresh button already holds 0, so 0 is not a change and triggers no load.
    fresh.SetGlyphIndex(0);
    EXPECT_EQ(fresh.Caption(), "");
    EXPECT_EQ(loads, 1);
}

TEST_F(GlyphButtonTest, EachGlyphIsHadFromTheLibraryOnceUntilTheSourceChanges) {
    // Every button of a dialog, and of the next dialog, showing glyph 4.
    std::vector<std::unique_ptr<TGSpeedButton>> buttons;
    for (int i = 0; i < 3; ++i) {
        buttons.push_back(std::make_unique<TGSpeedButton>(nullptr));
        buttons.back()->SetGlyphIndex(4);
        EXPECT_EQ(buttons.back()->Glyph()->Width(), 32);
        EXPECT_EQ(buttons.back()->NumGlyphs(), 2);
        EXPECT_EQ(buttons.back()->Glyph()->Pixels(0, 0) & 0xFF, 4);
    }
    // Three buttons showing glyph 4 share one load.
    EXPECT_EQ(loads, 1);
    // Numbers the library could not give are asked for again, and fail again.
    for (int i = 0; i < 2; ++i) {
        TGSpeedButton broken(nullptr);
        broken.SetGlyphIndex(7);
        TGSpeedButton missing(nullptr);
        missing.SetGlyphIndex(12);
    }
    // Two rounds of 7 and 12 are four more loads, 1 + 4 = 5. Only the two throws from 7 show a
    // box; the misses for 12 do not.
    EXPECT_EQ(loads, 5);
    EXPECT_EQ(boxes.size(), 2u);
    // A new source gives its own picture for a number already shown.
    art[4] = {16, 16};
    // Setting the source again, even with the same loader, drops the cached glyphs, so 4 loads
    // anew (6) with its new 16×16 picture of one cell.
    SetGlyphSource({[] { return kMax; }, [this](QImage& bitmap, int number) { return Load(bitmap, number); }});
    TGSpeedButton after(nullptr);
    after.SetGlyphIndex(4);
    EXPECT_EQ(loads, 6);
    EXPECT_EQ(after.Glyph()->Width(), 16);
    EXPECT_EQ(after.NumGlyphs(), 1);
}

TEST_F(GlyphButtonTest, PublishedPropertiesAndThePictureIsNotStored) {
    const QMetaObject* meta = button->metaObject();
    const QMetaProperty glyph = meta->property(meta->indexOfProperty("Glyph"));
    ASSERT_TRUE(glyph.isValid());
    // The picture is not stored; it is rebuilt from GlyphIndex, which is stored.
    EXPECT_FALSE(glyph.isStored());
    for (const char* name : {"GlyphIndex", "HintIndex", "Caption", "NumGlyphs", "Flat"}) {
        const QMetaProperty p = meta->property(meta->indexOfProperty(name));
        ASSERT_TRUE(p.isValid()) << name;
        EXPECT_TRUE(p.isStored()) << name;
    }
    EXPECT_TRUE(button->setProperty("GlyphIndex", 5));
    EXPECT_EQ(button->NumGlyphs(), 3);
    EXPECT_TRUE(button->setProperty("HintIndex", 17));
    // HintIndex is a separate field; setting it leaves the glyph number as it was.
    EXPECT_EQ(button->HintIndex, 17);
    EXPECT_EQ(button->GlyphIndex(), 5);  // the hint number touches nothing else
    EXPECT_EQ(button->ClassName(), "TGSpeedButton");
    EXPECT_TRUE(button->InheritsFrom("TSpeedButton"));
}

TEST(GlyphButtonLibrary, TakesTheProductGlyphs) {
    // With no test source the real library is used, so the sizes checked below come from it.
    SetGlyphSource({});
    TGSpeedButton button(nullptr);
    button.SetGlyphIndex(4);  // clear list: two cells
    EXPECT_EQ(button.Caption(), "");
    EXPECT_EQ(button.Glyph()->Width(), 32);
    EXPECT_EQ(button.Glyph()->Height(), 16);
    EXPECT_EQ(button.NumGlyphs(), 2);
    // The picture's transparent colour is the library's key colour.
    EXPECT_EQ(button.Glyph()->TransparentColor(), QColorToColor(QColor::fromRgb(PictolibKeyColor)));
    button.SetGlyphIndex(8);  // lookup: one cell
    EXPECT_EQ(button.Glyph()->Width(), 16);
    EXPECT_EQ(button.NumGlyphs(), 1);
    // One past the library's highest number leaves only the number as caption.
    button.SetGlyphIndex(GetMaxBmpID() + 1);
    EXPECT_EQ(button.Caption(), QString::number(GetMaxBmpID() + 1));
    EXPECT_TRUE(button.Glyph()->Empty());
}

}  // namespace
}  // namespace kv
