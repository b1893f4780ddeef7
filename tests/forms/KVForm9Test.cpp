// The edition-9 parts of the base forms: two-state glyphs on the form's glyph
// buttons and the lookup dialog base.
#include "forms/KVDialogCF.h"
#include "forms/KVForm.h"

#include "VornikTestEnv.h"

#include "platform/Buttons.h"
#include "platform/StdCtrls.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace kv {

// Gives the dialog under test an owner whose caption is known, so the dialog's caption can be
// compared with it.
class TfrmDialogOwner : public TKVForm {
    Q_OBJECT
public:
    explicit TfrmDialogOwner(TComponent* owner = nullptr) : TKVForm(owner) { SetCaption(u"员工薪资报表"_s); }
};

namespace {

// Each form reads a registry pointing client and server paths at the temporary app folder, and a
// profile with interface and database code page 936, so no text conversion is active in these
// tests.
class KVForm9Test : public test::VornikEnvTest {
protected:
    void SetUp() override {
        VornikEnvTest::SetUp();
        FEnv.Set("KVN_LIBRARY_PATH", test::BinDir());
        WriteRegistry({{"ClientPath", Root() + "/app/"}, {"ServerPath", Root() + "/app/"}});
        WriteFile(Root() + "/app/VornikC.ini",
                  "[CodePage]\r\nUICodePage=936\r\nDBCodePage=936\r\n[Server Information]\r\nComputerName=127.0.0.1\r\n");
    }
    test::ScopedEnv FEnv;
};

// Resizes the bitmap to w x h and paints every pixel in c, the bottom-left one included.
void Filled(TBitmap& b, int w, int h, TColor c) {
    b.SetSize(w, h);
    b.Canvas()->Brush()->SetColor(c);
    b.Canvas()->FillRect(Rect(0, 0, w, h));
}

}  // namespace

namespace {

// Gives two buttons an 8 x 8 single glyph and gives the third a 16 x 8 strip that is declared as
// two states, all inside the constructor, so the test sees what form creation made of them.
class TfrmGlyphs : public TKVForm {
    Q_OBJECT
public:
    explicit TfrmGlyphs(TComponent* owner = nullptr) : TKVForm(owner) {
        single = CreateNamed<TBitBtn>(this, u"btnSingle"_s);
        twice = CreateNamed<TBitBtn>(this, u"btnTwice"_s);
        speed = CreateNamed<TSpeedButton>(this, u"spdSingle"_s);
        TBitmap g;
        Filled(g, 8, 8, clFuchsia);
        // One navy pixel keeps the glyph from being all background colour.
        g.SetPixels(3, 3, clNavy);
        single->SetGlyph(&g);
        speed->SetGlyph(&g);
        TBitmap two;
        Filled(two, 16, 8, clFuchsia);
        twice->SetGlyph(&two);
        // A strip twice as wide as it is high, with NumGlyphs 2, already holds two 8 x 8 states.
        twice->SetNumGlyphs(2);
        single->SetNumGlyphs(1);
        speed->SetNumGlyphs(1);
    }
    TBitBtn* single;
    TBitBtn* twice;
    TSpeedButton* speed;
};

// Both single-glyph buttons end with two states at double width (8 becomes 16), while the button
// that already had two keeps its 16-pixel strip.
TEST_F(KVForm9Test, SingleGlyphButtonsGetTwoStateGlyphs) {
    auto* form = TForm::Create<TfrmGlyphs>();
    EXPECT_EQ(form->single->NumGlyphs(), 2);
    EXPECT_EQ(form->single->Glyph()->Width(), 16);
    EXPECT_EQ(form->speed->NumGlyphs(), 2);
    EXPECT_EQ(form->speed->Glyph()->Width(), 16);
    EXPECT_EQ(form->twice->NumGlyphs(), 2);
    EXPECT_EQ(form->twice->Glyph()->Width(), 16);  // left as it was
    form->Free();
}

// ---- the lookup dialog base -----------------------------------------------------------

class TfrmTestDialog : public TfrmKVDialog {
    Q_OBJECT
public:
    // Three controls stacked at tops 0, 30 and 60: two single-line edits and a multi-line memo,
    // used to check Enter and F2 handling.
    explicit TfrmTestDialog(TComponent* owner) : TfrmKVDialog(owner) {
        ed1 = CreateNamed<TEdit>(this, u"ed1"_s);
        ed1->SetParent(this);
        ed2 = CreateNamed<TEdit>(this, u"ed2"_s);
        ed2->SetParent(this);
        ed2->SetTop(30);
        memo = CreateNamed<TMemo>(this, u"memo"_s);
        memo->SetParent(this);
        memo->SetTop(60);
    }
    // Records every control the base's F2 handling is asked about, then lets the base act, so the
    // test can count the calls.
    void DoF2Key(std::uint16_t& key, TWinControl* control) override {
        f2.push_back(control);
        TfrmKVDialog::DoF2Key(key, control);
    }
    TEdit* ed1;
    TEdit* ed2;
    TMemo* memo;
    std::vector<TWinControl*> f2;
};

TEST_F(KVForm9Test, DialogTakesItsOwnersCaptionAndAnswersLookupRequests) {
    auto* owner = TForm::Create<TfrmDialogOwner>();
    auto* dialog = TForm::Create<TfrmTestDialog>(owner);
    EXPECT_EQ(dialog->Caption(), owner->Caption());
    // The lookup dialog base fixes its client area at 394 x 322.
    EXPECT_EQ(dialog->ClientWidth(), 394);
    EXPECT_EQ(dialog->ClientHeight(), 322);
    dialog->Show();
    dialog->ed1->SetFocus();
    // The WM_USER + 10 request carries the control to focus in its lParam, and the dialog must
    // make ed2 active.
    dialog->Perform(WM_USER + 10, 0, ControlParam(dialog->ed2));
    EXPECT_EQ(dialog->ActiveControl(), dialog->ed2);
    QKeyEvent f2(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(dialog->ed2->Handle(), &f2);
    // A single F2 press on ed2 reaches DoF2Key twice, both times with ed2.
    EXPECT_EQ(dialog->f2, (std::vector<TWinControl*>{dialog->ed2, dialog->ed2}));
    dialog->Free();
    owner->Free();
}

// In a single-line edit, Enter moves to the next control; in the memo it adds a line, so one line
// becomes two and the focus stays.
TEST_F(KVForm9Test, DialogEnterMovesOnExceptInMultiLineEdits) {
    auto* dialog = TForm::Create<TfrmTestDialog>(nullptr);
    dialog->Show();
    dialog->ed1->SetFocus();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(dialog->ed1->Handle(), &enter);
    EXPECT_EQ(dialog->ActiveControl(), dialog->ed2);
    dialog->memo->SetFocus();
    dialog->memo->Lines()->SetStrings({"a"});
    QKeyEvent enter2(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(dialog->memo->Handle(), &enter2);
    EXPECT_EQ(dialog->ActiveControl(), dialog->memo);
    EXPECT_EQ(dialog->memo->Lines()->Count(), 2);
    dialog->Free();
}

}  // namespace
}  // namespace kv

#include "KVForm9Test.moc"
