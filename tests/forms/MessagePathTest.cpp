// The option dialog's message path: codes recorded and shown, texts from the
// host's catalogue filled with parameters (and their fallback), kinds mapped to
// dialog types and buttons, the Cancel-button and page-change rules, button
// captions and fonts by interface code page, focus and mouse capture after a
// dialog. Every dialog runs through a scripted modal driver.
#include "forms/BaseGeneU.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "kv/Automation.h"
#include "platform/Dialogs.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"
#include "localize/CodeConverter.h"

using namespace Qt::StringLiterals;

// Lets gtest print QString values in quotes in failure messages, not as raw bytes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv {
namespace {

// ---- the host's catalogue ----------------------------------------------------------

// Answers "GetMessage" from its table ("<kind>/<id>" for ids it does not know)
// and remembers what it was asked.
class TCatalogue : public IDispatchObject {
public:
    // Any member other than GetMessage, or any other argument count, throws EOleError. Every
    // lookup is logged in Asked, even a failed one. An unknown key comes back as the key itself,
    // which is why texts like "W/000014" are expected below.
    Variant Invoke(const std::string& member, InvokeKind, std::vector<Variant>& args) override {
        if (member != "GetMessage" || args.size() != 2) throw EOleError("no member " + member);
        const std::string key = args[0].ToString() + "/" + args[1].ToString();
        Asked.push_back(key);
        const auto it = Texts.find(key);
        return it != Texts.end() ? it->second : Variant(key);
    }
    std::map<std::string, Variant> Texts;
    std::vector<std::string> Asked;
};

// An automation object without a catalogue.
class TNoCatalogue : public IDispatchObject {
public:
    // Throws for every member, so the message path must treat an object like this as if it had no
    // catalogue.
    Variant Invoke(const std::string& member, InvokeKind, std::vector<Variant>&) override {
        throw EOleError("no member " + member);
    }
};

// ---- the form the path serves ------------------------------------------------------

class TMessageProbeForm : public TForm, public IGeneMessageSite {
public:
    // The form answers every IGeneMessageSite question from its own state. The converter is
    // optional so tests can run the path with and without one.
    explicit TMessageProbeForm(bool withConverter) : TForm(nullptr) {
        SetCaption(u"员工薪资报表[测试公司]"_s);
        edDate = Placed<TEdit>("edDate");
        edName = Placed<TEdit>("edName");
        btnCancel = Placed<TButton>("btnCancel");
        SetBounds(0, 0, 300, 160);
        if (withConverter) KvConverter = new TCodeConverter(this);
    }

    QString MessageCaption() const override { return Caption(); }
    TWinControl* MessageActiveControl() const override { return ActiveControl(); }
    TWinControl* MessageCancelButton() const override { return btnCancel; }
    Variant MessageHostObject() const override { return HostObject; }
    TCodeConverter* MessageConverter() const override { return KvConverter; }
    // Logs the control, then posts a left button release instead of sending it, so the mouse-up
    // handler runs only at the next ProcessMessages.
    void ReleaseMouseCapture(TWinControl* control) override {
        Released.push_back(control);
        PostLeftButtonUp(control);
    }
    void FocusMessageControl(TWinControl* control) override { control->SetFocus(); }

    TEdit* edDate;
    TEdit* edName;
    TButton* btnCancel;
    TCodeConverter* KvConverter = nullptr;
    Variant HostObject;
    std::vector<TWinControl*> Released;
    // Messages is built with the form as both its form and its site, after the fields before it.
    TGeneMessages Messages{*this, this};

protected:
    // The base handles the change first, then Messages is told, so LastFocused follows every focus
    // move on this form.
    void FocusChanged(TWinControl* control) override {
        TForm::FocusChanged(control);
        Messages.FocusChanged(control);
    }

private:
    template <class T>
    T* Placed(const char* name) {
        // Creates the control with the given name and makes the form its parent.
        T* control = CreateNamed<T>(this, QString::fromLatin1(name));
        control->SetParent(this);
        return control;
    }
};

// ---- what a dialog showed ------------------------------------------------------------

struct TShownDialog {
    // mtCustom is only a starting value; Run always overwrites it.
    TMsgDlgType Type = mtCustom;
    QString Caption;
    QString Text;
    std::vector<QString> ButtonNames;
    std::vector<QString> ButtonCaptions;
    QString FontName;
    int FontCharset = 0;
};

// Records every message dialog and presses the named button (the first one when
// the dialog has no such button).
class TDialogScript {
public:
    // Installs a global modal driver on construction and removes it on destruction. Copying is
    // deleted because the installed lambda holds this.
    explicit TDialogScript(QString press = u"OK"_s) : FPress(std::move(press)) {
        SetModalDriver([this](TForm& form) { Run(form); });
    }
    ~TDialogScript() { SetModalDriver({}); }
    TDialogScript(const TDialogScript&) = delete;
    TDialogScript& operator=(const TDialogScript&) = delete;

    std::vector<TShownDialog> Shown;

private:
    // Runs in place of the modal loop. It records what the dialog shows, picks a button, clicks
    // it, and lets CheckModalEnd close the dialog.
    void Run(TForm& form) {
        auto* dialog = dynamic_cast<TMessageForm*>(&form);
        // Every modal form shown during these tests must be a message dialog.
        ASSERT_NE(dialog, nullptr) << "not a message dialog";
        TShownDialog seen;
        seen.Type = dialog->DialogType();
        seen.Caption = form.Caption();
        seen.Text = dialog->MessageLabel()->Caption();
        seen.FontName = form.Font()->Name();
        seen.FontCharset = form.Font()->Charset();
        TButton* press = nullptr;
        for (int i = 0; i < form.ComponentCount(); ++i) {
            auto* button = qobject_cast<TButton*>(form.Components(i));
            if (!button) continue;
            seen.ButtonNames.push_back(button->Name());
            seen.ButtonCaptions.push_back(button->Caption());
            // The first button is taken until a button with the wanted name turns up, so an
            // unknown name presses the first button.
            if (!press || button->Name() == FPress) press = button;
        }
        Shown.push_back(seen);
        // KV_SCREENSHOT_DIR=<folder> keeps a picture of every dialog for a look.
        static int pictures = 0;
        if (const char* dir = std::getenv("KV_SCREENSHOT_DIR"))
            form.Handle()->grab().save(QString::fromLocal8Bit(dir) + u"/message-"_s + QString::number(++pictures) + u".png"_s);
        // A dialog with no buttons fails the test here, since nothing could close it.
        ASSERT_NE(press, nullptr);
        press->Click();
        form.CheckModalEnd();
    }
    QString FPress;
};

std::vector<QString> Names(std::initializer_list<const char*> names) {
    std::vector<QString> out;
    for (const char* n : names) out.push_back(QString::fromLatin1(n));
    return out;
}

// Wraps the UTF-8 bytes of text in a Variant, the form the catalogue hands back.
Variant S(const QString& text) { return Variant(text.toStdString()); }

// The fallback form of a text: the text, a carriage return, and each of count
// parameters (the given ones, then empty ones) followed by ";".
QString Fallback(const QString& text, QStringList params, int count = TGeneMessages::kMaxCodeParameters) {
    while (params.size() < count) params.append(QString());
    // Example: Fallback("x", {"a"}, 3) pads the parameters to a, "", "" and returns "x\ra;;;".
    QString out = text + u'\r';
    for (const QString& p : params) out += p + u';';
    return out;
}

// ---- the installation --------------------------------------------------------------

class MessagePathTest : public ::testing::Test {
protected:
    // The temporary folder holds the registry file, so the KVN_REGISTRY variable has to point
    // there before any form reads it.
    void SetUp() override {
        ASSERT_TRUE(FTemp.isValid());
        FEnv.Set("KVN_REGISTRY", Root() + "/registry.reg");
        FEnv.Set("KVN_LIBRARY_PATH", test::BinDir());
        Configure("936", "936", "936");
    }
    void TearDown() override {
        // Frees only the form that Form() made last; earlier ones were freed when it made a new
        // one.
        if (FForm) FForm->Free();
    }

    std::string Root() const { return FTemp.path().toStdString(); }

    // The client profile's code pages on a system with systemCodePage.
    void Configure(const std::string& ui, const std::string& db, const std::string& systemCodePage) {
        // The registry holds only ClientPath, and the profile holds only code pages; the system
        // code page goes through an environment variable.
        test::WriteFile(Root() + "/registry.reg",
                        test::RegistryFileText("HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik", {{"ClientPath", Root() + "/app"}}));
        test::WriteFile(Root() + "/app/VornikC.ini",
                        "[CodePage]\r\nUICodePage=" + ui + "\r\nDBCodePage=" + db + "\r\n");
        FEnv.Set("KVN_SYSTEM_CODEPAGE", systemCodePage);
    }

    // A shown form with the catalogue as its host object.
    TMessageProbeForm& Form(bool withConverter = true) {
        // Each call frees the previous form and makes a new catalogue, so Asked starts empty and
        // test cases share no logs or focus.
        if (FForm) FForm->Free();
        FForm = TForm::Create<TMessageProbeForm>(withConverter);
        FCatalogue = std::make_shared<TCatalogue>();
        FCatalogue->Texts = {
            {"E/000037", S(u"必须输入的栏位不能为空!"_s)},
            {"I/000004", S(u"作业已送出, 作业编号: %s"_s)},
            {"E/000005", S(u"%s 不是有效的%s"_s)},
            {"I/000003", S(u"共 %d 笔"_s)},
            {"E/000099", S(u"参数 %0:s|%1:s|%2:s|%3:s|%4:s|%5:s|%6:s|%7:s|%8:s|%9:s %z"_s)},
        };
        // The catalogue becomes the form's host object, the object the message path asks for
        // texts.
        FForm->HostObject = Variant(DispatchPtr(FCatalogue));
        // The form is shown so a control has focus before any message.
        FForm->Show();
        return *FForm;
    }
    TGeneMessages& Messages() { return FForm->Messages; }

    QTemporaryDir FTemp;
    test::ScopedEnv FEnv;
    TMessageProbeForm* FForm = nullptr;
    std::shared_ptr<TCatalogue> FCatalogue;
};

// ---- codes: recorded, looked up, shown -------------------------------------------------

TEST_F(MessagePathTest, MessageCodesAreRecordedLookedUpAndShownByTheirKind) {
    // A code is "<kind>;<id>[;parameters]". W, C and D all map to mtWarning, Q to confirmation,
    // and R to custom. A minus before a positive id silences the dialog, and "E;-1" is looked up
    // as E/1.
    const struct {
        const char* code;
        const char* asked;     // the catalogue key looked up
        const char* text;      // the message text
        bool shown;
        TMsgDlgType type;
    } cases[] = {
        {"E;000037", "E/000037", "必须输入的栏位不能为空!", true, mtError},
        {"I;000004;J0042", "I/000004", "作业已送出, 作业编号: J0042", true, mtInformation},
        // The silence mark records the text and shows nothing.
        {"I;-000004;J0042", "I/000004", "作业已送出, 作业编号: J0042", false, mtInformation},
        {"W;000014", "W/000014", "W/000014", true, mtWarning},
        {"C;000001", "C/000001", "C/000001", true, mtWarning},
        {"D;000002", "D/000002", "D/000002", true, mtWarning},
        {"Q;000003", "Q/000003", "Q/000003", true, mtConfirmation},
        {"R;100235", "R/100235", "R/100235", true, mtCustom},
        // Ids that are no positive number are recorded, not shown, and looked up
        // as they stand.
        {"E;000000", "E/000000", "E/000000", false, mtError},
        {"E;abc", "E/abc", "E/abc", false, mtError},
        {"E;-1", "E/1", "E/1", false, mtError},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Form();
        TDialogScript script;
        Messages().ShowMessageCode(QString::fromLatin1(c.code));
        // The codes log stores each code exactly as given, followed by "; ".
        EXPECT_EQ(Messages().MessageCodes(), QString::fromLatin1(c.code) + u"; "_s);
        EXPECT_EQ(Messages().MessageTexts(), QString::fromUtf8(c.text) + u"; "_s);
        // Each code leads to exactly one catalogue lookup, under the kind and the id without its
        // sign.
        EXPECT_EQ(FCatalogue->Asked, std::vector<std::string>{c.asked});
        ASSERT_EQ(script.Shown.size(), c.shown ? 1u : 0u);
        if (!c.shown) continue;
        const TShownDialog& d = script.Shown[0];
        EXPECT_EQ(d.Type, c.type);
        EXPECT_EQ(d.Text, QString::fromUtf8(c.text));
        EXPECT_EQ(d.Caption, u"员工薪资报表[测试公司]"_s);
        EXPECT_EQ(d.ButtonNames, Names({"OK"})) << "a code offers OK only";
    }
}

// %z matches no argument, so formatting always fails and the fallback shows the parameters that
// were handed over, padded with empty ones to ten.
TEST_F(MessagePathTest, ParametersAreCutAtSemicolonsIntoTenArguments) {
    // E/000099 names all ten parameters and then a type no argument fits, so the
    // fallback lists exactly what was handed over.
    const QString text = u"参数 %0:s|%1:s|%2:s|%3:s|%4:s|%5:s|%6:s|%7:s|%8:s|%9:s %z"_s;
    const QStringList ten = {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s, u"10"_s};
    const struct {
        const char* code;
        QStringList parameters;
    } cases[] = {
        {"E;000099", {}},
        {"E;000099;", {}},
        {"E;000099;a;b", {u"a"_s, u"b"_s}},
        {"E;000099;a;;c", {u"a"_s, u""_s, u"c"_s}},
        {"E;000099;1;2;3;4;5;6;7;8;9;10", ten},
        // More than ten: the rest is not carried.
        {"E;000099;1;2;3;4;5;6;7;8;9;10;11;12", ten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Form();
        TDialogScript script;
        Messages().ShowMessageCode(QString::fromLatin1(c.code));
        ASSERT_EQ(script.Shown.size(), 1u);
        EXPECT_EQ(script.Shown[0].Text, Fallback(text, c.parameters));
    }

    // Two parameters fill a text with two placeholders.
    Form();
    TDialogScript script;
    Messages().ShowMessageCode(u"E;000005;2004/13/45;日期"_s);
    ASSERT_EQ(script.Shown.size(), 1u);
    EXPECT_EQ(script.Shown[0].Text, u"2004/13/45 不是有效的日期"_s);
}

// Both failing cases are shown with the fallback text, and the texts log stores that fallback form
// too.
TEST_F(MessagePathTest, TextsThatDoNotFitTheirParametersFallBack) {
    Form();
    TDialogScript script;
    // %d with a text that is no number; eleven placeholders for ten arguments.
    FCatalogue->Texts["W/000002"] = S(u"%s%s%s%s%s%s%s%s%s%s%s"_s);
    Messages().ShowMessageCode(u"I;000003;abc"_s);
    Messages().ShowMessageCode(u"W;000002;x"_s);
    // A number fills %d.
    Messages().ShowMessageCode(u"I;000003;12"_s);
    ASSERT_EQ(script.Shown.size(), 3u);
    const QString first = Fallback(u"共 %d 笔"_s, {u"abc"_s});
    const QString second = Fallback(u"%s%s%s%s%s%s%s%s%s%s%s"_s, {u"x"_s});
    EXPECT_EQ(script.Shown[0].Text, first);
    EXPECT_EQ(script.Shown[1].Text, second);
    EXPECT_EQ(script.Shown[2].Text, u"共 12 笔"_s);
    EXPECT_EQ(Messages().MessageTexts(), first + u"; "_s + second + u"; 共 12 笔; "_s);
}

// ---- the two logs ------------------------------------------------------------------------

TEST_F(MessagePathTest, LogsKeepEveryCodeButEachTextOnce) {
    Form();
    TDialogScript script;
    auto& m = Messages();
    // RecordError logs the code "E;-1" and the trimmed text, so both calls log "连线失败" and the
    // second adds no new text.
    m.RecordError(u"  连线失败  "_s);
    m.RecordError(u"连线失败"_s);
    m.ShowMessageCode(u"I;-000004;J1"_s);
    m.ShowMessageCode(u"I;-000004;J1"_s);
    m.ShowMessageCode(u"I;-000004;J2"_s);
    // A text that stands inside an earlier one is still a message of its own.
    m.RecordError(u"失败"_s);
    // The codes log keeps all six entries, repeats included, while the texts log drops repeated
    // texts.
    EXPECT_EQ(m.MessageCodes(), u"E;-1; E;-1; I;-000004;J1; I;-000004;J1; I;-000004;J2; E;-1; "_s);
    EXPECT_EQ(m.MessageTexts(), u"连线失败; 作业已送出, 作业编号: J1; 作业已送出, 作业编号: J2; 失败; "_s);
    EXPECT_TRUE(script.Shown.empty()) << "recording shows nothing";

    // The empty code and a blank error both start the logs afresh.
    for (const auto& clear : std::vector<std::function<void()>>{[&] { m.ShowMessageCode(QString()); },
                                                                 [&] { m.RecordError(u" \t\r\n"_s); }}) {
        clear();
        EXPECT_TRUE(m.MessageCodes().isEmpty());
        EXPECT_TRUE(m.MessageTexts().isEmpty());
        m.RecordError(u"连线失败"_s);
        EXPECT_EQ(m.MessageTexts(), u"连线失败; "_s) << "a text seen before the reset counts as new";
    }
}

TEST_F(MessagePathTest, NothingIsRecordedOrShownWhileTheUserLeavesThroughCancel) {
    Form();
    TDialogScript script;
    auto& m = Messages();
    m.RecordError(u"before"_s);
    // With the form's Cancel button focused, the path treats the user as leaving the form.
    FForm->btnCancel->SetFocus();
    ASSERT_EQ(FForm->ActiveControl(), FForm->btnCancel);
    m.ShowMessageCode(u"E;000037"_s);
    m.RecordError(u"while leaving"_s);
    m.ShowMessageCode(QString());
    m.RecordError(QString());
#if KV_EDITION >= 9
    EXPECT_EQ(m.MessageCodes(), u"E;-1; "_s);
    EXPECT_EQ(m.MessageTexts(), u"before; "_s);
    EXPECT_TRUE(script.Shown.empty());
#else
    // The earlier edition reports while leaving too (the last two calls clear).
    EXPECT_TRUE(m.MessageCodes().isEmpty());
    EXPECT_EQ(script.Shown.size(), 1u);
#endif
    // Elsewhere the path works again.
    FForm->edName->SetFocus();
    m.ShowMessageCode(u"E;000037"_s);
    EXPECT_EQ(script.Shown.size(), KV_EDITION >= 9 ? 1u : 2u);
}

// ---- by id ----------------------------------------------------------------------------------

TEST_F(MessagePathTest, MessagesByIdTakeTheKindsTypeAndButtonsOrTheCallers) {
    // With an empty button set, the kind chooses the buttons: C and W give OK and Cancel, D gives
    // Yes, No and Cancel, and Q gives OK and Cancel. A set given by the caller replaces this. The
    // return value is the modal result of the button that was pressed.
    const struct {
        const char* kind;
        TMsgDlgButtons buttons;
        const char* press;
        TMsgDlgType type;
        std::vector<QString> offered;
        TModalResult result;
    } cases[] = {
        {"C", {}, "Cancel", mtWarning, Names({"OK", "Cancel"}), mrCancel},
        {"D", {}, "No", mtWarning, Names({"Yes", "No", "Cancel"}), mrNo},
        {"E", {}, "OK", mtError, Names({"OK"}), mrOk},
        {"I", {}, "OK", mtInformation, Names({"OK"}), mrOk},
        {"Q", {}, "OK", mtConfirmation, Names({"OK", "Cancel"}), mrOk},
        {"W", {}, "Cancel", mtWarning, Names({"OK", "Cancel"}), mrCancel},
        {"R", {}, "OK", mtCustom, Names({"OK"}), mrOk},
        {"Q", mbYesNo, "Yes", mtConfirmation, Names({"Yes", "No"}), mrYes},
        {"E", mbAbortRetryIgnore, "Retry", mtError, Names({"Abort", "Retry", "Ignore"}), mrRetry},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " pressing " + c.press);
        Form();
        TDialogScript script(QString::fromLatin1(c.press));
        // A last index of -1 passes no parameters; the catalogue text has no placeholders to fill.
        EXPECT_EQ(Messages().ShowMessageById(QString::fromLatin1(c.kind), u"000002"_s, {}, -1, c.buttons), c.result);
        ASSERT_EQ(script.Shown.size(), 1u);
        EXPECT_EQ(script.Shown[0].Type, c.type);
        EXPECT_EQ(script.Shown[0].ButtonNames, c.offered);
        EXPECT_EQ(script.Shown[0].Text, QString::fromLatin1(c.kind) + u"/000002"_s);
        // Unlike ShowMessageCode, showing by id leaves the codes log empty.
        EXPECT_TRUE(Messages().MessageCodes().isEmpty()) << "messages by id are not logged";
    }
}

// Parameters 0 up to lastIndex are passed, but no further than the array goes. So 1, 2 and 9 all
// fill both placeholders, and 9 stops at the three that exist.
TEST_F(MessagePathTest, MessagesByIdUseTheParametersUpToTheLastIndex) {
    const std::vector<Variant> params{Variant("2004/13/45"), Variant(u"日期"_s.toStdString()), Variant("extra")};
    const struct {
        int lastIndex;
        const char* text;
    } cases[] = {
        {1, "2004/13/45 不是有效的日期"},
        {2, "2004/13/45 不是有效的日期"},  // one left over
        {9, "2004/13/45 不是有效的日期"},  // past the array: what is there
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastIndex);
        Form();
        TDialogScript script;
        Messages().ShowMessageById(u"E"_s, u"000005"_s, params, c.lastIndex);
        ASSERT_EQ(script.Shown.size(), 1u);
        EXPECT_EQ(script.Shown[0].Text, QString::fromUtf8(c.text));
    }
    // Too few for the text: the fallback lists the ones given.
    const struct {
        int lastIndex;
        QStringList shown;
    } shortCases[] = {{0, {u"2004/13/45"_s}}, {-1, {}}};
    for (const auto& c : shortCases) {
        SCOPED_TRACE(c.lastIndex);
        Form();
        TDialogScript script;
        Messages().ShowMessageById(u"E"_s, u"000005"_s, params, c.lastIndex);
        ASSERT_EQ(script.Shown.size(), 1u);
        // The count is lastIndex + 1, with no padding to ten. Index 0 gives "%s
        // 不是有效的%s\r2004/13/45;" and index -1 gives only the text and "\r".
        EXPECT_EQ(script.Shown[0].Text, Fallback(u"%s 不是有效的%s"_s, c.shown, c.lastIndex + 1));
    }
}

// ---- the catalogue ---------------------------------------------------------------------------

TEST_F(MessagePathTest, WithoutACatalogueTheKindAndIdAreShown) {
    // No host at all, a host that is only a string, and an object that throws for GetMessage must
    // all lead to the same fixed text.
    const struct {
        const char* what;
        Variant host;
    } cases[] = {
        {"no host object", Variant()},
        {"not an automation object", Variant("FenmorWorkCenter.Manager")},
        {"no GetMessage member", Variant(DispatchPtr(std::make_shared<TNoCatalogue>()))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Form();
        FForm->HostObject = c.host;
        TDialogScript script;
        // The text names the kind and the id and ends with a space.
        EXPECT_EQ(Messages().MessageText(u"E"_s, u"000037"_s), u"Can not Get Message\rType= E, ID= 000037 "_s);
        Messages().ShowMessageCode(u"I;000004;J7"_s);
        ASSERT_EQ(script.Shown.size(), 1u);
        // The fallback has no placeholder of its own left: the job number is not lost.
        EXPECT_EQ(script.Shown[0].Text, u"Can not Get Message\rType= I, ID= 000004 "_s);
        // The code, parameters included, still goes into the log as given.
        EXPECT_EQ(Messages().MessageCodes(), u"I;000004;J7; "_s);
    }
}

// Configure runs before Form so that the converter reads the Big5 database code page.
TEST_F(MessagePathTest, CatalogueTextsComeFromTheDatabaseEncoding) {
    // A Big5 database under a GB interface: the catalogue's traditional texts
    // (as text or as Big5 bytes) reach the user in simplified characters.
    Configure("936", "950", "936");
    Form();
    // The converter must take database text from Big5 to GB; both the string and the byte form
    // pass through it.
    ASSERT_EQ(FForm->KvConverter->DBConvertKind(), ckBig5ToGB);
    FCatalogue->Texts["E/000006"] = S(u"無法連線應用伺服器"_s);
    FCatalogue->Texts["E/000013"] = Variant::Bytes("\xad\xfb\xa4\x75");  // 員工 in code page 950
    EXPECT_EQ(Messages().MessageText(u"E"_s, u"000006"_s), u"无法连线应用伺服器"_s);
    EXPECT_EQ(Messages().MessageText(u"E"_s, u"000013"_s), u"员工"_s);
}

// ---- the dialog ------------------------------------------------------------------------------

TEST_F(MessagePathTest, ButtonCaptionsAndFontFollowTheInterfaceCodePage) {
    const struct {
        const char* ui;
        const char* system;
        // For 936 and 950 the expected list has eleven captions but no Help caption at the end.
        std::vector<QString> captions;  // Yes, No, Cancel, then Abort, Retry, Ignore, All, NoToAll, YesToAll, Help
        // The Windows charset values: 134 is GB2312 and 136 is Big5.
        int charset;
    } cases[] = {
        {"936", "936",
         {u"是(&Y)"_s, u"否(&N)"_s, u"确定"_s, u"取消"_s, u"中断(&A)"_s, u"重试(&R)"_s, u"忽略(&I)"_s, u"全部(&A)"_s,
          u"全否(&o)"_s, u"全是(&A)"_s, u"帮助(&H)"_s},
         134},
        {"950", "936",
         {u"是(&Y)"_s, u"否(&N)"_s, u"確定"_s, u"取消"_s, u"中斷(&A)"_s, u"重試(&R)"_s, u"忽略(&I)"_s, u"全部(&A)"_s,
          u"全否(&o)"_s, u"全是(&A)"_s, u"幫助(&H)"_s},
         136},
        // An English interface keeps the platform's own captions.
        {"437", "437",
         {u"&Yes"_s, u"&No"_s, u"OK"_s, u"Cancel"_s, u"&Abort"_s, u"&Retry"_s, u"&Ignore"_s, u"&All"_s, u"N&o to All"_s,
          u"Yes to &All"_s, u"&Help"_s},
         134},
    };
    TMsgDlgButtons all;
    // Builds the set of every button by walking the enum from mbYes to mbHelp, so it counts on the
    // enum running without gaps between them.
    for (int b = mbYes; b <= mbHelp; ++b) all |= MsgDlgButton(static_cast<TMsgDlgBtn>(b));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ui);
        Configure(c.ui, "936", c.system);
        Form();
        TDialogScript script(u"Ignore"_s);
        // Pressing Ignore must make ShowDialog return mrIgnore.
        EXPECT_EQ(Messages().ShowDialog(u"检查完毕"_s, mtConfirmation, all), mrIgnore);
        ASSERT_EQ(script.Shown.size(), 1u);
        const TShownDialog& d = script.Shown[0];
        // Buttons appear in the dialog's component order, which is the enum order.
        EXPECT_EQ(d.ButtonNames, Names({"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll",
                                        "YesToAll", "Help"}));
        EXPECT_EQ(d.ButtonCaptions, c.captions);
        EXPECT_EQ(d.Caption, u"员工薪资报表[测试公司]"_s);
        EXPECT_EQ(d.Text, u"检查完毕"_s) << "no blanks added to the text";
        // The font name stays SimSun under every interface code page, even 437; only the charset
        // changes.
        EXPECT_EQ(d.FontName, u"SimSun"_s);
        EXPECT_EQ(d.FontCharset, c.charset);
    }
}

TEST_F(MessagePathTest, WithoutAConverterTheDialogIsShownInGB) {
    // Without a converter the dialog falls back to GB captions and charset 134.
    Form(false);
    TDialogScript script;
    Messages().ShowMessageCode(u"E;000037"_s);
    ASSERT_EQ(script.Shown.size(), 1u);
    EXPECT_EQ(script.Shown[0].ButtonCaptions, std::vector<QString>{u"确定"_s});
    EXPECT_EQ(script.Shown[0].FontCharset, 134);
}

// While pages change, any type but mtError returns mrNone and no dialog is shown.
TEST_F(MessagePathTest, WhilePagesChangeOnlyErrorsAreShown) {
    const struct {
        TMsgDlgType type;
        bool shown;
    } cases[] = {
        {mtWarning, false}, {mtInformation, false}, {mtConfirmation, false}, {mtCustom, false}, {mtError, true},
    };
    Form();
    TDialogScript script;
    Messages().SetPageChanging(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        script.Shown.clear();
        EXPECT_EQ(Messages().ShowDialog(u"日期错误"_s, c.type, MsgDlgButton(mbOK)), c.shown ? mrOk : mrNone);
        EXPECT_EQ(script.Shown.size(), c.shown ? 1u : 0u);
    }
    // A warning by code is still recorded; an error by code is shown.
    script.Shown.clear();
    Messages().ShowMessageCode(u"W;000014"_s);
    Messages().ShowMessageCode(u"E;000037"_s);
    // A code is logged whether or not it is shown; only the error reaches the driver.
    EXPECT_EQ(Messages().MessageCodes(), u"W;000014; E;000037; "_s);
    ASSERT_EQ(script.Shown.size(), 1u);
    EXPECT_EQ(script.Shown[0].Type, mtError);

    Messages().SetPageChanging(false);
    // After SetPageChanging(false), a warning is shown and answered again.
    EXPECT_EQ(Messages().ShowDialog(u"日期错误"_s, mtWarning, MsgDlgButton(mbOK)), mrOk);
}

// ---- focus and mouse capture after a dialog --------------------------------------------------

TEST_F(MessagePathTest, FocusChangesAreRememberedAndErrorsGiveTheFocusBack) {
    {
        // This form is never shown, so no focus change has happened and the form itself is
        // remembered.
        auto* fresh = TForm::Create<TMessageProbeForm>(false);
        EXPECT_EQ(fresh->Messages.LastFocused(), fresh) << "the form itself before any focus change";
        fresh->Free();
    }
    auto& form = Form();
    EXPECT_EQ(Messages().LastFocused(), form.edDate) << "showing focused the first control";
    form.edName->SetFocus();
    EXPECT_EQ(Messages().LastFocused(), form.edName);
    form.edDate->SetFocus();
    EXPECT_EQ(Messages().LastFocused(), form.edDate);

    // Only an error dialog gives focus back to the remembered control, and only if that control is
    // enabled; otherwise focus stays on edDate.
    const struct {
        const char* what;
        TMsgDlgType type;
        bool nameUsable;
        TWinControl* focusAfter;
    } cases[] = {
        {"error", mtError, true, form.edName},
        {"warning", mtWarning, true, form.edDate},
        {"information", mtInformation, true, form.edDate},
        {"error, remembered control disabled", mtError, false, form.edDate},
    };
    TDialogScript script;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        form.edDate->SetFocus();
        // The check that raised the message remembered another control.
        Messages().SetLastFocused(form.edName);
        form.edName->SetEnabled(c.nameUsable);
        Messages().ShowDialog(u"日期错误"_s, c.type, MsgDlgButton(mbOK));
        EXPECT_EQ(form.ActiveControl(), c.focusAfter);
        // Re-enabled so that the next case starts from the same state.
        form.edName->SetEnabled(true);
    }

    // A remembered control that is gone is forgotten, not focused.
    Messages().SetLastFocused(form.edName);
    // Deleting the control clears the remembered pointer, so the error that follows leaves focus
    // where it is.
    delete form.edName;
    form.edName = nullptr;
    EXPECT_EQ(Messages().LastFocused(), nullptr);
    Messages().ShowDialog(u"日期错误"_s, mtError, MsgDlgButton(mbOK));
    EXPECT_EQ(form.ActiveControl(), form.edDate);
}

TEST_F(MessagePathTest, TheActiveControlGetsALeftButtonReleaseAfterTheDialog) {
    auto& form = Form();
    std::vector<TMouseButton> ups;
    form.edDate->OnMouseUp = [&](TObject*, TMouseButton button, TShiftState, int, int) { ups.push_back(button); };
    form.edDate->SetFocus();
    TDialogScript script;
    Messages().ShowMessageCode(u"W;000014"_s);
    // After the dialog, the control that was active has its capture released once.
    EXPECT_EQ(form.Released, std::vector<TWinControl*>{form.edDate});
    EXPECT_TRUE(ups.empty()) << "posted, not sent";
    // The posted release arrives only when messages are processed, and comes as a single left
    // button up.
    Application()->ProcessMessages();
    EXPECT_EQ(ups, std::vector<TMouseButton>{mbLeft});

    // Nothing to release when nothing was shown.
    Messages().SetPageChanging(true);
    // The suppressed warning shows no dialog, so nothing is released and the list stays at one
    // entry.
    Messages().ShowMessageCode(u"W;000014"_s);
    EXPECT_EQ(form.Released.size(), 1u);
}

}  // namespace
}  // namespace kv
