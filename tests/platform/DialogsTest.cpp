// The message dialog: its components and names for each button set, the default
// and cancel buttons, captions by kind, the layout of long texts, and results
// returned through the modal driver when a button is pressed by name.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <type_traits>
#include <vector>

#include "platform/Dialogs.h"
#include "platform/ExtCtrls.h"
#include "platform/Grids.h"
#include "platform/StdCtrls.h"
#include "WidgetTestSupport.h"

namespace kv {
namespace {

// Clears the modal driver by setting an empty one when the guard goes out of scope, so a driver
// installed by a test does not reach later tests, even when an assertion returns early.
struct DriverGuard {
    ~DriverGuard() { SetModalDriver({}); }
};

// Builds a button set by OR-ing each listed button's bit; an empty list gives a
// default-constructed set. This helper is needed because a lone TMsgDlgBtn does not convert to
// TMsgDlgButtons.
TMsgDlgButtons Set(std::initializer_list<TMsgDlgBtn> list) {
    TMsgDlgButtons set;
    for (TMsgDlgBtn b : list) set |= MsgDlgButton(b);
    return set;
}

// Collects the names of only those components that are TButton, in component order, and skips the
// image and the label. The test compares this order with the expected left-to-right order.
QStringList ButtonNames(TForm* form) {
    QStringList names;
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (qobject_cast<TButton*>(form->Components(i))) names << form->Components(i)->Name();
    return names;
}

// Gives null when no component has that name or when it is not a TButton.
TButton* ButtonNamed(TForm* form, const char* name) { return qobject_cast<TButton*>(form->FindComponent(name)); }

// One row of the table: a button set, the names it must produce, and which buttons carry Default
// and Cancel.
struct SetCase {
    TMsgDlgButtons buttons;
    QStringList names;        // in the order they stand, left to right
    const char* defaultName;  // "" when none
    const char* cancelName;   // "" when none
};

// The order buttons are listed in does not matter: {Cancel, No, Yes} still comes out as Yes, No,
// Cancel. OK alone, or OK with Help, is both default and cancel. Abort/Retry/Ignore makes Retry
// the default and has no cancel button.
TEST(MessageDialog, ButtonsByNameInClassicOrderWithDefaultAndCancel) {
    const SetCase cases[] = {
        {Set({mbOK}), {"OK"}, "OK", "OK"},
        {mbOKCancel, {"OK", "Cancel"}, "OK", "Cancel"},
        {mbYesNo, {"Yes", "No"}, "Yes", "No"},
        {mbYesNoCancel, {"Yes", "No", "Cancel"}, "Yes", "Cancel"},
        {Set({mbCancel, mbNo, mbYes}), {"Yes", "No", "Cancel"}, "Yes", "Cancel"},
        {mbAbortRetryIgnore, {"Abort", "Retry", "Ignore"}, "Retry", ""},
        {Set({mbOK, mbHelp}), {"OK", "Help"}, "OK", "OK"},
        {Set({mbYes, mbYesToAll, mbNo, mbNoToAll, mbAll}), {"Yes", "No", "All", "NoToAll", "YesToAll"}, "Yes", "No"},
        // A single button made a set by hand is that button, not the set its
        // value would spell as bits.
        {TMsgDlgButtons(mbOK), {"OK"}, "OK", "OK"},
        {TMsgDlgButtons(mbYes) | mbNo, {"Yes", "No"}, "Yes", "No"},
    };
    // A number or a lone button never passes for a set.
    static_assert(!std::is_convertible_v<TMsgDlgBtn, TMsgDlgButtons>);
    // Neither a raw number nor a lone button can become a set, so a caller cannot pass an enum
    // value where a set of bits is meant.
    static_assert(!std::is_constructible_v<TMsgDlgButtons, unsigned>);
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.names.join(",").toStdString());
        TForm* form = CreateMessageDialog("text", mtConfirmation, c.buttons);
        EXPECT_EQ(ButtonNames(form), c.names);
        // Starting at -1 lets a first button at Left 0 pass. Strictly rising Left values prove the
        // creation order is also the left-to-right order.
        int lastLeft = -1;
        for (const QString& name : c.names) {
            auto* b = qobject_cast<TButton*>(form->FindComponent(name));
            ASSERT_NE(b, nullptr);
            EXPECT_GT(b->Left(), lastLeft);
            lastLeft = b->Left();
            // An empty defaultName or cancelName never equals a button name, so "" expects the
            // flag to be false on every button.
            EXPECT_EQ(b->Default(), name == c.defaultName) << name.toStdString();
            EXPECT_EQ(b->Cancel(), name == c.cancelName) << name.toStdString();
            EXPECT_EQ(b->Parent(), form);
        }
        form->Free();
    }
}

TEST(MessageDialog, EveryButtonHasItsCaptionAndResult) {
    struct Case {
        TMsgDlgBtn b;
        const char* name;
        const char* caption;
        TModalResult result;
    };
    const Case cases[] = {
        {mbYes, "Yes", "&Yes", mrYes},           {mbNo, "No", "&No", mrNo},
        {mbOK, "OK", "OK", mrOk},                {mbCancel, "Cancel", "Cancel", mrCancel},
        {mbAbort, "Abort", "&Abort", mrAbort},   {mbRetry, "Retry", "&Retry", mrRetry},
        {mbIgnore, "Ignore", "&Ignore", mrIgnore}, {mbAll, "All", "&All", mrAll},
        {mbNoToAll, "NoToAll", "N&o to All", mrNoToAll}, {mbYesToAll, "YesToAll", "Yes to &All", mrYesToAll},
        {mbHelp, "Help", "&Help", mrNone},
    };
    // The union of all eleven buttons goes into one dialog, so every caption and result is checked
    // in a single form.
    TMsgDlgButtons all;
    for (const Case& c : cases) all |= MsgDlgButton(c.b);
    TForm* form = CreateMessageDialog("all buttons", mtInformation, all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TButton* b = ButtonNamed(form, c.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Caption(), c.caption);
        EXPECT_EQ(b->ModalResult(), c.result);
        // The caption is also read through the Qt property named "Caption", so the accessor and
        // the published property must agree. Help maps to mrNone, which is why pressing it does
        // not end the dialog in the driver test below.
        EXPECT_EQ(b->property("Caption").toString(), c.caption);
    }
    form->Free();
}

TEST(MessageDialog, CaptionAndIconByKind) {
    // The display name is set so the mtCustom case can be checked: that kind takes the application
    // display name as its caption and gets no image.
    QGuiApplication::setApplicationDisplayName("Payroll");
    struct Case {
        TMsgDlgType type;
        const char* caption;
        bool image;
    };
    const Case cases[] = {
        {mtWarning, "Warning", true},         {mtError, "Error", true},
        {mtInformation, "Information", true}, {mtConfirmation, "Confirm", true},
        {mtCustom, "Payroll", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        TForm* form = CreateMessageDialog("x", c.type, MsgDlgButton(mbOK));
        EXPECT_EQ(form->Caption(), c.caption);
        auto* image = qobject_cast<TImage*>(form->FindComponent("Image"));
        EXPECT_EQ(image != nullptr, c.image);
        if (image) {
            // Both the picture and the image control are 32 pixels wide.
            EXPECT_EQ(image->Picture()->Width(), 32);
            EXPECT_EQ(image->Width(), 32);
        }
        auto* message = qobject_cast<TLabel*>(form->FindComponent("Message"));
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->Caption(), "x");
        EXPECT_EQ(form->BorderStyle(), bsDialog);
        form->Free();
    }
}

// Text to the right of the icon, buttons centred below the text, nothing beyond
// the client area.
void ExpectClassicLayout(TMessageForm* form) {
    TLabel* message = form->MessageLabel();
    ASSERT_NE(message, nullptr);
    if (TImage* image = form->Image()) {
        // The text must start strictly to the right of the icon's right edge. The check applies
        // only when the dialog has an icon.
        EXPECT_GT(message->Left(), image->Left() + image->Width());
    }
    EXPECT_LE(message->Left() + message->Width(), form->ClientWidth());
    // left starts at the full client width and right at 0, so the min/max over all buttons shrinks
    // them to the extent of the button row.
    int left = form->ClientWidth();
    int right = 0;
    for (int i = 0; i < form->ComponentCount(); ++i)
        if (auto* b = qobject_cast<TButton*>(form->Components(i))) {
            EXPECT_GE(b->Top(), message->Top() + message->Height()) << b->Name().toStdString();
            EXPECT_LE(b->Top() + b->Height(), form->ClientHeight());
            left = std::min(left, b->Left());
            right = std::max(right, b->Left() + b->Width());
            const QFontMetrics metrics(b->Font()->ToQFont());
            // Each button must be at least its caption's pixel width, with '&' removed, plus 8.
            EXPECT_GE(b->Width(), metrics.horizontalAdvance(QString(b->Caption()).remove('&')) + 8);
        }
    // The two margins may differ by one pixel. For example, with a client width of 300 and buttons
    // spanning 70 to 231, the margins are 70 and 69, which passes.
    EXPECT_LE(std::abs(left - (form->ClientWidth() - right)), 1);  // centred
}

TEST(MessageDialog, LongTextWrapsAtHalfTheScreenAndButtonsStayBelowIt) {
    const QString sentence = "The pay period of this company is not closed yet. ";
    auto* shortForm = static_cast<TMessageForm*>(CreateMessageDialog("Short", mtWarning, mbYesNo));
    // Twelve copies of the sentence make a text long enough to need several lines.
    auto* longForm = static_cast<TMessageForm*>(CreateMessageDialog(sentence.repeated(12), mtWarning, mbYesNo));
    ExpectClassicLayout(shortForm);
    ExpectClassicLayout(longForm);
    const TLabel* one = shortForm->MessageLabel();
    const TLabel* many = longForm->MessageLabel();
    // The wrapped label lies between a quarter and half of the screen width. On a 1920-pixel
    // screen that is more than 480 and at most 960.
    EXPECT_LE(many->Width(), Screen()->Width() / 2);
    EXPECT_GT(many->Width(), Screen()->Width() / 4);
    // At least four times the one-line height shows the text wrapped onto four or more lines.
    EXPECT_GE(many->Height(), 4 * one->Height());
    EXPECT_GT(longForm->ClientHeight(), shortForm->ClientHeight());
    // A short text on its own line: the dialog is as wide as its buttons need.
    EXPECT_LT(shortForm->ClientWidth(), longForm->ClientWidth());

    // Another font and other captions: the dialog arranges itself again.
    ButtonNamed(longForm, "Yes")->SetCaption("是(&Y) with a much longer caption");
    longForm->Font()->SetHeight(-20);
    ExpectClassicLayout(longForm);
    EXPECT_EQ(many->Font()->Height(), -20);
    shortForm->Free();
    longForm->Free();
}

TEST(MessageDialog, ResultsComeBackThroughTheModalDriver) {
    // The guard resets the driver even if an ASSERT inside the loop leaves the test early.
    DriverGuard guard;
    struct Case {
        const char* press;
        TMsgDlgButtons buttons;
        TModalResult expected;
    };
    const Case cases[] = {
        {"Yes", mbYesNoCancel, mrYes},
        {"No", mbYesNoCancel, mrNo},
        {"Cancel", mbOKCancel, mrCancel},
        {"Retry", mbAbortRetryIgnore, mrRetry},
        {"NoToAll", Set({mbYes, mbNoToAll}), mrNoToAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        QString seenCaption;
        // The driver receives the form in place of a real modal loop. It clicks the named button's
        // Qt push button, so the press goes through the widget's own click path, and then asks the
        // form whether the modal run is over.
        SetModalDriver([&](TForm& form) {
            seenCaption = form.Caption();
            auto* b = qobject_cast<TButton*>(form.FindComponent(c.press));
            ASSERT_NE(b, nullptr);
            test::WidgetOf<QPushButton>(b)->click();
            form.CheckModalEnd();
        });
        // MessageDlg returns the modal result of the pressed button, and the driver sees the
        // caption that mtConfirmation gives.
        EXPECT_EQ(MessageDlg("Question?", mtConfirmation, c.buttons, 0), c.expected);
        EXPECT_EQ(seenCaption, "Confirm");
    }

    // Help does not end the dialog; a driver that gives up cancels it.
    SetModalDriver([](TForm& form) {
        // Help carries mrNone, so CheckModalEnd reports false. The driver then returns without a
        // result, and MessageDlg yields mrCancel.
        test::WidgetOf<QPushButton>(ButtonNamed(&form, "Help"))->click();
        EXPECT_FALSE(form.CheckModalEnd());
    });
    EXPECT_EQ(MessageDlg("Help?", mtInformation, Set({mbOK, mbHelp}), 12), mrCancel);

    // Enter presses the default button, Escape the cancel button.
    SetModalDriver([](TForm& form) {
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // Escape goes to the active control if there is one, otherwise to the form. For Yes/No the
        // cancel button is No, hence mrNo.
        QApplication::sendEvent(form.ActiveControl() ? form.ActiveControl()->Handle() : form.Handle(), &esc);
        form.CheckModalEnd();
    });
    EXPECT_EQ(MessageDlg("Leave?", mtWarning, mbYesNo, 0), mrNo);

    std::vector<QString> shown;
    SetModalDriver([&](TForm& form) {
        // ShowMessage shows a dialog whose Message label holds the text. The one-element vector at
        // the end proves exactly one dialog was shown.
        shown.push_back(form.FindComponent("Message")->property("Caption").toString());
        ButtonNamed(&form, "OK")->Click();
        form.CheckModalEnd();
    });
    ShowMessage("Saved.");
    EXPECT_EQ(shown, (std::vector<QString>{"Saved."}));
}

TEST(MessageDialog, CtrlCCopiesTheDialogAsText) {
    auto* form = static_cast<TMessageForm*>(CreateMessageDialog("R&D budget", mtError, mbOKCancel));
    // A separator line of 27 hyphens ending in CRLF.
    const QString dash = QString(27, '-') + "\r\n";
    // The separator frames the caption, the message, and the button captions. Each button caption
    // is followed by three spaces. The '&' in "R&D" is kept in the message text, whereas the
    // button captions appear without their '&'.
    const QString expected = dash + "Error\r\n" + dash + "R&D budget\r\n" + dash + "OK   Cancel   \r\n" + dash;
    EXPECT_EQ(form->GetFormText(), expected);
    form->Show();
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, "\x03");
    // The key goes to the OK button's widget rather than the form. The clipboard must then hold
    // exactly what GetFormText returns.
    QApplication::sendEvent(ButtonNamed(form, "OK")->Handle(), &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    form->Free();
}

// Saves a picture of a confirmation dialog beside a string grid when
// KV_SCREENSHOT names a file; the drawing itself is checked either way.
TEST(MessageDialog, ConfirmationDialogAndGridDraw) {
    auto* dialog = static_cast<TMessageForm*>(CreateMessageDialog(
        "Delete the scheme \"Monthly payroll, all departments\"? The scheme and its dynamic dates are removed "
        "for every user of this program.",
        mtConfirmation, mbYesNo));
    dialog->Show();
    const QImage dialogShot = dialog->Handle()->grab().toImage();

    auto* form = TForm::Create<TForm>(nullptr);
    form->SetCaption("Recipients");
    form->SetClientWidth(480);
    form->SetClientHeight(150);
    auto* grid = CreateNamed<TStringGrid>(form, "grReceive");
    grid->SetParent(form);
    grid->SetBounds(8, 8, 464, 134);
    grid->SetColCount(5);
    // No fixed columns, so the first column is drawn as an ordinary cell.
    grid->SetFixedCols(0);
    grid->SetDefaultRowHeight(18);
    const QStringList headers{"收件人", "姓名", "手机号码", "邮箱地址", "类型"};
    // The column widths add up to 378, which is within the grid's 464.
    const int widths[] = {47, 50, 80, 133, 68};
    for (int c = 0; c < 5; ++c) {
        grid->SetCells(c, 0, headers[c]);
        grid->SetColWidths(c, widths[c]);
    }
    grid->Rows(1)->SetStrings({"DS", "系统管理员", "13800000000", "ds@example.com", "1.系统用户"});
    grid->Rows(2)->SetStrings({"A01", "王小明", "", "", "1.系统用户"});
    form->Show();
    // The grid gets focus before the grab, so the picture shows it focused.
    grid->SetFocus();
    const QImage gridShot = form->Handle()->grab().toImage();

    ASSERT_FALSE(dialogShot.isNull());
    ASSERT_FALSE(gridShot.isNull());
    EXPECT_EQ(dialogShot.width(), dialog->Width());
    if (const char* path = std::getenv("KV_SCREENSHOT")) {
        // The canvas adds 8-pixel gaps: 24 across for left, middle and right, and 16 down for top
        // and bottom.
        QImage both(dialogShot.width() + gridShot.width() + 24, std::max(dialogShot.height(), gridShot.height()) + 16,
                    QImage::Format_RGB32);
        both.fill(Qt::darkGray);
        QPainter p(&both);
        p.drawImage(8, 8, dialogShot);
        p.drawImage(dialogShot.width() + 16, 8, gridShot);
        p.end();
        // QImage::save returns true only when the file was written.
        EXPECT_TRUE(both.save(path));
    }
    dialog->Free();
    form->Free();
}

}  // namespace
}  // namespace kv
