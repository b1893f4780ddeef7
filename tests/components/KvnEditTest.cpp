// Labelled edits: the owned label on each side of the edit, following the edit's
// place, parent, enabled state and visibility; the data-aware caption; the lookup
// button beside the edit and the request it sends to the owning form.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "components/KvnEdit.h"
#include "platform/Dialogs.h"
#include "platform/ExtCtrls.h"

namespace kv {
namespace {

// One lookup message as the form received it: its WParam, and the control carried in its LParam.
struct LookupRequest {
    WPARAM WParam;
    TControl* Control;
};

// A form that records the lookup requests it gets.
class EditForm : public TForm {
public:
    // The "other" edit gives the tests somewhere to put the focus before the lookup button is
    // clicked.
    explicit EditForm(TComponent* owner = nullptr) : TForm(owner) {
        SetBounds(0, 0, 400, 240);
        other = CreateNamed<TEdit>(this, "other");
        other->SetParent(this);
        other->SetBounds(10, 200, 60, 21);
    }
    TEdit* other;
    std::vector<LookupRequest> requests;

protected:
    // Lookup messages are recorded and not passed on to TForm::WndProc. Every other message goes
    // to the base handler.
    void WndProc(TMessage& m) override {
        if (m.Msg == WM_USER + 10) {
            requests.push_back({m.WParam, ParamControl<TControl>(m.LParam)});
            return;
        }
        TForm::WndProc(m);
    }
};

// A data-aware edit on a form being designed.
class TDesignedDBEdit : public TKvDBEdit {
public:
    // Sets csDesigning, so this edit behaves as it would on a form being designed.
    explicit TDesignedDBEdit(TComponent* owner) : TKvDBEdit(owner) { SetComponentStateFlag(csDesigning, true); }
};

class KvnEditTest : public ::testing::Test {
protected:
    void SetUp() override { form = TForm::Create<EditForm>(); }
    void TearDown() override { form->Free(); }

    // Creates a named control owned and parented by the form. The default bounds (50, 40, 121, 21)
    // are the ones the worked positions below are based on.
    template <class T>
    T* Edit(const QString& name, QRect bounds = QRect(50, 40, 121, 21)) {
        auto* edit = CreateNamed<T>(form, name);
        edit->SetParent(form);
        edit->SetBounds(bounds.x(), bounds.y(), bounds.width(), bounds.height());
        return edit;
    }
    // Makes the label a fixed size, so the place can be worked out by hand.
    static void FixLabel(TKvEdit* edit, int width, int height) {
        // With auto-size off the caption cannot resize the label. PlaceLabel then moves it to suit
        // the current position and spacing.
        edit->EditLabel()->SetAutoSize(false);
        edit->EditLabel()->SetBounds(0, 0, width, height);
        edit->PlaceLabel();
    }

    EditForm* form = nullptr;
};

TEST_F(KvnEditTest, ConstructionDefaults) {
    TKvEdit edit(nullptr);
    EXPECT_EQ(edit.Caption(), "");
    EXPECT_EQ(edit.LabelPosition(), TKvEdit::lpLeft);
    EXPECT_EQ(edit.LabelSpacing(), 4);
    ASSERT_NE(edit.EditLabel(), nullptr);
    EXPECT_EQ(edit.FindComponent("EditLabel"), edit.EditLabel());
    EXPECT_EQ(edit.EditLabel()->ClassName(), "TLabel");
    EXPECT_EQ(edit.EditLabel()->FocusControl(), &edit);
    EXPECT_EQ(edit.Text(), "");
    EXPECT_EQ(edit.ClassName(), "TKvEdit");
    EXPECT_TRUE(edit.InheritsFrom("TEdit"));

    TKvBtnDBEdit btn(nullptr);
    EXPECT_EQ(btn.ButtonSpacing(), 2);
    EXPECT_EQ(btn.GlyphIndex(), 8);
    EXPECT_EQ(btn.ButtonHint(), "");
    ASSERT_NE(btn.F2Button(), nullptr);
    EXPECT_EQ(btn.FindComponent("F2Button"), btn.F2Button());
    EXPECT_EQ(btn.F2Button()->ClassName(), "TGSpeedButton");
    EXPECT_TRUE(btn.F2Button()->Flat());
    EXPECT_EQ(btn.F2Button()->GlyphIndex(), 8);
    EXPECT_EQ(btn.DataSource(), nullptr);
    EXPECT_EQ(btn.DataField(), "");
}

// Label 30 x 13 beside an edit at (50, 40), 121 x 21. Left: x = 50 - 4 - 30 = 16, y = 40 + (21 -
// 13) / 2 = 44. Right: x = 50 + 121 + 4 = 175. Above: y = 40 - 4 - 13 = 23. Below: y = 40 + 21 + 4
// = 65. No spacing: x = 50 - 30 = 20. Above with spacing 30: y = 40 - 30 - 13 = -3.
TEST_F(KvnEditTest, LabelOnEachSide) {
    struct Case {
        const char* Name;
        TKvEdit::TLabelPosition Position;
        int Spacing;
        QPoint At;
    };
    // Edit at (50, 40), 121 x 21; label 30 x 13.
    const Case cases[] = {
        {"left: right edge 4 left of the edit, centred", TKvEdit::lpLeft, 4, QPoint(16, 44)},
        {"right", TKvEdit::lpRight, 4, QPoint(175, 44)},
        {"above, left-aligned", TKvEdit::lpAbove, 4, QPoint(50, 23)},
        {"below", TKvEdit::lpBelow, 4, QPoint(50, 65)},
        {"no spacing", TKvEdit::lpLeft, 0, QPoint(20, 44)},
        {"above past the parent's top: not clamped", TKvEdit::lpAbove, 30, QPoint(50, -3)},
    };
    auto* edit = Edit<TKvEdit>("ed");
    FixLabel(edit, 30, 13);
    for (const Case& c : cases) {
        // Spacing is set before position, so each case is placed with its own spacing.
        edit->SetLabelSpacing(c.Spacing);
        edit->SetLabelPosition(c.Position);
        EXPECT_EQ(edit->EditLabel()->BoundsRect(), QRect(c.At, QSize(30, 13))) << c.Name;
    }
}

// The refused value leaves the spacing at 4, so the right edge is 50 - 4 = 46 and the top stays
// centred at 44.
TEST_F(KvnEditTest, NegativeSpacingIsIgnored) {
    auto* edit = Edit<TKvEdit>("ed");
    FixLabel(edit, 30, 13);
    edit->SetLabelSpacing(-1);
    EXPECT_EQ(edit->LabelSpacing(), 4);
    EXPECT_EQ(edit->EditLabel()->Left() + edit->EditLabel()->Width(), 46);
    EXPECT_EQ(edit->EditLabel()->Top(), 44);
}

// The form is shown, so the auto-sized label can take its size from the caption.
TEST_F(KvnEditTest, LabelFollowsTheEdit) {
    form->Show();
    auto* edit = Edit<TKvEdit>("ed");
    edit->SetCaption(QStringLiteral("输入发薪年月"));
    const QSize labelSize = edit->EditLabel()->BoundsRect().size();
    // An auto-sized label: a caption gives it its size, the edge stays 4 away.
    EXPECT_GT(labelSize.width(), 0);
    EXPECT_EQ(edit->EditLabel()->Left() + labelSize.width(), 46);
    // After the edit moves, the right edge is 120 - 4 = 116 and the label is centred on the new
    // height of 25.
    edit->SetBounds(120, 80, 100, 25);
    EXPECT_EQ(edit->EditLabel()->BoundsRect(),
              QRect(QPoint(116 - labelSize.width(), 80 + (25 - labelSize.height()) / 2), labelSize));
    // A longer caption keeps the right edge where it was.
    edit->SetCaption(QStringLiteral("输入发薪年月，以及更多的说明文字"));
    EXPECT_GT(edit->EditLabel()->Width(), labelSize.width());
    EXPECT_EQ(edit->EditLabel()->Left() + edit->EditLabel()->Width(), 116);

    // Enabled and visible follow the edit in both directions.
    edit->SetEnabled(false);
    EXPECT_FALSE(edit->EditLabel()->Enabled());
    edit->SetEnabled(true);
    EXPECT_TRUE(edit->EditLabel()->Enabled());
    edit->SetVisible(false);
    EXPECT_FALSE(edit->EditLabel()->Visible());
    edit->SetVisible(true);
    EXPECT_TRUE(edit->EditLabel()->Visible());

    // The label is reparented along with the edit, including to no parent at all.
    EXPECT_EQ(edit->EditLabel()->Parent(), form);
    auto* panel = CreateNamed<TPanel>(form, "panel");
    panel->SetParent(form);
    edit->SetParent(panel);
    EXPECT_EQ(edit->EditLabel()->Parent(), panel);
    edit->SetParent(nullptr);
    EXPECT_EQ(edit->EditLabel()->Parent(), nullptr);
}

// Once the owned label is deleted, the edit forgets it. The caption then reads empty and setting
// it is dropped. Each later call that would move or update the label is expected to run without
// it.
TEST_F(KvnEditTest, AFreedLabelIsForgotten) {
    auto* edit = Edit<TKvEdit>("ed");
    edit->SetCaption("Name");
    delete edit->EditLabel();
    EXPECT_EQ(edit->EditLabel(), nullptr);
    EXPECT_EQ(edit->Caption(), "");
    edit->SetCaption("ignored");
    EXPECT_EQ(edit->Caption(), "");
    // Everything that would move or follow the label still works without it.
    edit->SetBounds(10, 10, 80, 21);
    edit->SetLabelPosition(TKvEdit::lpAbove);
    edit->SetEnabled(false);
    edit->SetVisible(false);
    edit->SetParent(nullptr);
    EXPECT_EQ(edit->Left(), 10);

    auto* btn = Edit<TKvBtnDBEdit>("btn");
    // With the button deleted, the glyph index and hint are still stored and read back.
    delete btn->F2Button();
    EXPECT_EQ(btn->F2Button(), nullptr);
    btn->SetGlyphIndex(39);
    btn->SetButtonHint("hint");
    btn->SetBounds(0, 0, 50, 21);
    btn->SetVisible(false);
    EXPECT_EQ(btn->GlyphIndex(), 39);
    EXPECT_EQ(btn->ButtonHint(), "hint");
}

TEST_F(KvnEditTest, DataFieldGivesTheCaptionWhileDesigning) {
    auto* dataSet = CreateNamed<TDataSet>(form, "cds");
    dataSet->AddField("PAYYM", QStringLiteral("发薪年月"));
    auto* source = CreateNamed<TDataSource>(form, "ds");
    source->SetDataSet(dataSet);
    struct Case {
        const char* Name;
        bool Designing;
        const char* Field;
        QString Caption;
    };
    const Case cases[] = {
        {"designing, field found", true, "PAYYM", QStringLiteral("发薪年月")},
        {"designing, no such field: unchanged", true, "NOPE", "Before"},
        {"running: unchanged", false, "PAYYM", "Before"},
    };
    for (const Case& c : cases) {
        // Each case makes a fresh edit named "db" and deletes it at the end, so the name is free
        // again for the next case.
        TKvDBEdit* edit = c.Designing ? Edit<TDesignedDBEdit>("db") : Edit<TKvDBEdit>("db");
        edit->SetCaption("Before");
        edit->SetDataSource(source);
        edit->SetDataField(c.Field);
        EXPECT_EQ(edit->DataField(), c.Field) << c.Name;
        EXPECT_EQ(edit->Caption(), c.Caption) << c.Name;
        delete edit;
    }
    // A docking label beside a data-aware edit takes the same caption.
    auto* edit = Edit<TKvDBEdit>("db");
    edit->SetDataSource(source);
    edit->SetDataField("PAYYM");
    auto* label = CreateNamed<TDBLabel>(form, "lbl");
    label->SetParent(form);
    label->SetFocusControl(edit);
    EXPECT_EQ(label->Caption(), QStringLiteral("发薪年月"));
}

// The button's side is the edit's height. Its left is the edit's right plus the spacing: 100 + 85
// + 2 = 187, then 189 with spacing 4, then 20 + 120 + 4 = 144 once the edit is 30 high.
TEST_F(KvnEditTest, ButtonSitsAsASquareToTheRight) {
    form->Show();
    auto* edit = Edit<TKvBtnDBEdit>("btn", QRect(100, 8, 85, 21));
    EXPECT_EQ(edit->F2Button()->BoundsRect(), QRect(187, 8, 21, 21));
    edit->SetButtonSpacing(4);
    EXPECT_EQ(edit->F2Button()->BoundsRect(), QRect(189, 8, 21, 21));
    edit->SetBounds(20, 50, 120, 30);
    EXPECT_EQ(edit->F2Button()->BoundsRect(), QRect(144, 50, 30, 30));
    // The button is a sibling of the edit on the form, not a child of it.
    EXPECT_EQ(edit->F2Button()->Parent(), form);
    edit->SetEnabled(false);
    EXPECT_FALSE(edit->F2Button()->Enabled());
    EXPECT_FALSE(edit->EditLabel()->Enabled());
    edit->SetEnabled(true);
    edit->SetVisible(false);
    EXPECT_FALSE(edit->F2Button()->Visible());
    edit->SetVisible(true);
    EXPECT_TRUE(edit->F2Button()->Visible());
    edit->SetGlyphIndex(39);
    EXPECT_EQ(edit->F2Button()->GlyphIndex(), 39);
    edit->SetButtonHint(QStringLiteral("员工信息查询"));
    EXPECT_EQ(edit->F2Button()->Hint(), QStringLiteral("员工信息查询"));
}

// In every case the button sees exactly one click. With OnDialog set, the handler gets the edit as
// sender and no request is sent. Without it, the edit is focused and then the form is sent WParam
// 0 with the edit. That happens only when the edit can take the focus.
TEST_F(KvnEditTest, ButtonClickAsksTheOwningFormForALookup) {
    struct Case {
        const char* Name;
        bool Enabled, Visible, WithOnDialog;
        bool Request;
    };
    const Case cases[] = {
        {"focusable edit: focused, then looked up", true, true, false, true},
        {"OnDialog takes the click: no focus, no request", true, true, true, false},
        {"hidden edit cannot take the focus", true, false, false, false},
        {"disabled edit cannot take the focus", false, true, false, false},
    };
    form->Show();
    auto* edit = Edit<TKvBtnDBEdit>("btn");
    for (const Case& c : cases) {
        form->requests.clear();
        // Focus starts elsewhere, so a change of ActiveControl shows whether the edit took it.
        form->other->SetFocus();
        edit->SetEnabled(c.Enabled);
        edit->SetVisible(c.Visible);
        // Pressed whatever state the edit puts it in.
        edit->F2Button()->SetEnabled(true);
        edit->F2Button()->SetVisible(true);
        std::vector<TObject*> dialogs;
        // An empty TNotifyEvent clears the handler left over from the previous case.
        edit->OnDialog = c.WithOnDialog ? TNotifyEvent([&](TObject* sender) { dialogs.push_back(sender); })
                                        : TNotifyEvent();
        int clicks = 0;
        // The button's OnClick is replaced here, yet the lookup is still expected. So the edit's
        // reaction does not rest on this handler.
        edit->F2Button()->OnClick = [&](TObject*) { ++clicks; };
        // A real press and release on the button.
        QWidget* w = edit->F2Button()->Handle();
        // The press and release both land inside the button, with no button held at release, which
        // makes one click.
        const QPointF at(3, 3);
        QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(w, &release);
        EXPECT_EQ(clicks, 1) << c.Name;
        EXPECT_EQ(dialogs, c.WithOnDialog ? std::vector<TObject*>{edit} : std::vector<TObject*>{}) << c.Name;
        if (c.Request) {
            ASSERT_EQ(form->requests.size(), 1u) << c.Name;
            EXPECT_EQ(form->requests[0].WParam, 0u) << c.Name;
            EXPECT_EQ(form->requests[0].Control, edit) << c.Name;
            EXPECT_EQ(form->ActiveControl(), edit) << c.Name;
        } else {
            EXPECT_TRUE(form->requests.empty()) << c.Name;
            EXPECT_EQ(form->ActiveControl(), form->other) << c.Name;
        }
        // Restores the edit so the next case starts enabled and visible.
        edit->SetEnabled(true);
        edit->SetVisible(true);
    }
}

TEST_F(KvnEditTest, NoLookupWhenTheFocusCannotLeaveTheControlBefore) {
    form->Show();
    auto* edit = Edit<TKvBtnDBEdit>("btn");
    form->other->SetFocus();
    // Whenever the other edit loses the focus, it takes it straight back, so the focus can never
    // leave it.
    form->other->OnExit = [&](TObject*) { form->other->SetFocus(); };
    // A click made by code, not by mouse events, takes the same path.
    edit->F2Button()->Click();
    EXPECT_EQ(form->ActiveControl(), form->other);
    EXPECT_TRUE(form->requests.empty());
    form->other->OnExit = nullptr;
}

// Each property set by name must reach the owned part it feeds. For example, LabelSpacing 7 with
// the label above puts its top at 40 - height - 7. ButtonSpacing 5 puts the button's left at 50 +
// 121 + 5.
TEST_F(KvnEditTest, PublishedPropertiesByName) {
    auto* edit = Edit<TKvBtnDBEdit>("btn");
    EXPECT_TRUE(edit->setProperty("Caption", QStringLiteral("部门")));
    EXPECT_EQ(edit->EditLabel()->Caption(), QStringLiteral("部门"));
    EXPECT_EQ(edit->property("Caption").toString(), QStringLiteral("部门"));
    // The edit's own text is not its caption.
    EXPECT_EQ(edit->property("Text").toString(), "");
    EXPECT_TRUE(edit->setProperty("LabelPosition", QStringLiteral("lpAbove")));
    EXPECT_EQ(edit->LabelPosition(), TKvEdit::lpAbove);
    EXPECT_TRUE(edit->setProperty("LabelSpacing", 7));
    EXPECT_EQ(edit->EditLabel()->Top(), 40 - edit->EditLabel()->Height() - 7);
    EXPECT_TRUE(edit->setProperty("ButtonSpacing", 5));
    EXPECT_EQ(edit->F2Button()->Left(), 50 + 121 + 5);
    EXPECT_TRUE(edit->setProperty("GlyphIndex", 78));
    EXPECT_EQ(edit->F2Button()->GlyphIndex(), 78);
    EXPECT_TRUE(edit->setProperty("ButtonHint", "look"));
    EXPECT_EQ(edit->F2Button()->Hint(), "look");
    EXPECT_TRUE(edit->setProperty("DataField", "EMPNO"));
    EXPECT_EQ(edit->DataField(), "EMPNO");
    // The owned parts are reachable by name for the language files.
    auto* label = edit->property("EditLabel").value<TLabel*>();
    EXPECT_EQ(label, edit->EditLabel());
    auto* button = edit->property("F2Button").value<TGSpeedButton*>();
    EXPECT_EQ(button, edit->F2Button());
    bool raised = false;
    // An event handler stored through a QVariant is raised by ButtonClick just like one assigned
    // directly.
    EXPECT_TRUE(edit->setProperty("OnDialog", QVariant::fromValue(TNotifyEvent([&](TObject*) { raised = true; }))));
    edit->ButtonClick();
    EXPECT_TRUE(raised);
}

}  // namespace
}  // namespace kv
