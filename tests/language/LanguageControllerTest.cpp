// Language files: the language folder of the installation, activation of the
// controller from inline text or a file, the reader over a form's component tree
// and its class chain, the entry paths, message texts, and bad input.
#include "language/LanguageController.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "language/LibRTTI.h"
#include "platform/CodePage.h"
#include "platform/ComCtrls.h"
#include "platform/Forms.h"
#include "platform/StdCtrls.h"

// Readable texts in failure messages.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv {
namespace langtest {

// An element of the probe's collection.
class TProbeColumnItem : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER Caption)
    Q_PROPERTY(int Width MEMBER Width)
public:
    explicit TProbeColumnItem(TCollection* c) : TCollectionItem(c) {}
    QString Caption;
    int Width = 50;
};

// A captioned control with a list and a selection. Like a list control, it
// loses its selection whenever its lines change.
class TProbeBox : public TCustomControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ GetText WRITE SetText)
    Q_PROPERTY(kv::TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(kv::TStrings* Lines READ Lines WRITE SetLines)
    Q_PROPERTY(int ItemIndex MEMBER ItemIndex)
    Q_PROPERTY(kv::TCollection* Columns READ Columns)

public:
    explicit TProbeBox(TComponent* owner)
        : TCustomControl(owner),
          FItems(new TStringList(this)),
          FLines(new TStringList(this)),
          FColumns(new TCollection([](TCollection* c) { return new TProbeColumnItem(c); }, this)) {
        // Any change to the item list, including the padding an Items_N entry adds, resets
        // ItemIndex to -1, so a reader that writes Items leaves the box unselected unless it keeps
        // the selection itself.
        connect(FItems, &TStrings::Changed, this, [this] { ItemIndex = -1; });
    }
    TStrings* Items() const { return FItems; }
    // Assign copies the lines into the box's own list, so the box keeps its FItems object and the
    // caller keeps the one passed in.
    void SetItems(TStrings* items) { FItems->Assign(items); }
    TStrings* Lines() const { return FLines; }
    void SetLines(TStrings* lines) { FLines->Assign(lines); }
    TCollection* Columns() const { return FColumns; }

    int ItemIndex = -1;

private:
    TStringList* FItems;
    TStringList* FLines;
    TCollection* FColumns;
};

// Carries the class name of the framework's combo base, so the reader factory
// treats it as a combo box.
class TCustomComboBox : public TProbeBox {
    Q_OBJECT
public:
    using TProbeBox::TProbeBox;
};

// Two layers of a form class chain, named as the system's forms are.
class TfrmBaseGene : public TForm {
    Q_OBJECT
public:
    // The design-time texts set here are what the tests compare against after reading, so a
    // property untouched by a language file must still hold them; "frmTest" is the name an element
    // has to carry to address the form itself.
    explicit TfrmBaseGene(TComponent* owner = nullptr) : TForm(owner) {
        SetName("frmTest");
        SetCaption("设计标题");
        btnOk = CreateNamed<TButton>(this, "btnOk");
        btnOk->SetCaption("确定");
        btnOk->SetHint("确定提示");
        btnCancel = CreateNamed<TButton>(this, "btnCancel");
        btnCancel->SetCaption("取消");
        edName = CreateNamed<TEdit>(this, "edName");
        cbo01 = CreateNamed<TCustomComboBox>(this, "cbo01");
        cbo01->Items()->Add("one");
        // The selection is set after Add because Add raises Changed, which would otherwise reset
        // ItemIndex to -1.
        cbo01->ItemIndex = 0;
        pnlHost = CreateNamed<TProbeBox>(this, "pnlHost");
        pnlHost->SetCaption("面板");
        // lblInner is owned by pnlHost rather than by the form, so the reader reaches it only by
        // going down through pnlHost, which the exclusion tests rely on.
        lblInner = CreateNamed<TProbeBox>(pnlHost, "lblInner");
        lblInner->SetCaption("内部");
        lstBox = CreateNamed<TProbeBox>(this, "lstBox");
        lstBox->Items()->Add("one");
        lstBox->ItemIndex = 0;
        // Two columns make index 1 the last one that can be reached, and Columns_2 lies beyond the
        // end.
        for (int i = 0; i < 2; ++i) lstBox->Columns()->Add();
    }
    TButton* btnOk;
    TButton* btnCancel;
    TEdit* edName;
    TCustomComboBox* cbo01;
    TProbeBox* pnlHost;
    TProbeBox* lblInner;
    TProbeBox* lstBox;
};

// Adds only a class layer, so TranslateChain yields TfrmBaseGene and then TfrmHrwr07 for this
// form.
class TfrmHrwr07 : public TfrmBaseGene {
    Q_OBJECT
public:
    using TfrmBaseGene::TfrmBaseGene;
};

}  // namespace langtest

namespace {

using langtest::TfrmBaseGene;
using langtest::TfrmHrwr07;
using langtest::TProbeBox;
using langtest::TProbeColumnItem;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// The message of the LanguageControllerError the action throws; "" without one.
template <class Action>
std::string LangErrorOf(Action action) {
    // Only LanguageControllerError is caught; any other exception escapes and fails the test
    // instead of reading as "no error".
    try {
        action();
    } catch (const LanguageControllerError& e) {
        return e.what();
    }
    return {};
}

// The reason pugixml gives for a text it cannot parse.
std::string ParserReason(const std::string& text) {
    pugi::xml_document document;
    // The description of the parse result is what the controller is expected to report word for
    // word; on success pugixml gives "No error".
    return document.load_buffer(text.data(), text.size()).description();
}

// An installation in a temporary folder: client files under app/, server files
// under srv/, interface code page chosen per test.
class LangEnvTest : public ::testing::Test {
protected:
    // The environment points the registry look-up at a file inside the temporary folder, and that
    // registry names app/ and srv/ as the client and server paths, so every path the tests expect
    // is built from Root().
    void SetUp() override {
        ASSERT_TRUE(FTemp.isValid());
        FEnv.Set("KVN_REGISTRY", Root() + "/registry.reg");
        FEnv.Set("KVN_SYSTEM_CODEPAGE", "936");
        test::WriteFile(Root() + "/registry.reg",
                        test::RegistryFileText("HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik",
                                               {{"ClientPath", App()}, {"ServerPath", Srv()}, {"ProfileType", "0"}}));
        // 936 is mapped to the CHS folder in the first test's table, so WriteLang's CHS folder is
        // the one found by default.
        SetUICodePage("936");
    }

    std::string Root() const { return FTemp.path().toStdString(); }
    std::string App() const { return Root() + "/app"; }
    std::string Srv() const { return Root() + "/srv"; }

    void SetUICodePage(const std::string& codePage) {
        // Both sides get the same CRLF-terminated ini, so client and server look-ups agree on the
        // code page.
        const std::string ini = "[CodePage]\r\nUICodePage=" + codePage + "\r\n";
        test::WriteFile(App() + "/VornikC.ini", ini);
        test::WriteFile(Srv() + "/VornikS.ini", ini);
    }
    // The client's language folder for the code, created.
    std::string MakeLangDir(const std::string& code, bool server = false) {
        // For code "CHS" on the client side this gives Root()/app/MultiLanguage/CHS/ with the
        // trailing slash, the same form GetLanguageDir is expected to return.
        const std::string dir = (server ? Srv() : App()) + "/MultiLanguage/" + code + "/";
        QDir().mkpath(Q(dir));
        return dir;
    }
    std::string WriteLang(const std::string& stem, const std::string& xml, bool server = false) {
        // Always writes to the CHS folder, which matches the 936 interface code page that SetUp
        // chooses.
        return test::WriteFile(MakeLangDir("CHS", server) + stem + ".Lng", xml);
    }

    // What a form does when it is shown: each class of its chain from the most
    // general one down, with the file of that name when it exists.
    static void TranslateChain(TLanguageController& lc, TForm* form) {
        QStringList names;
        // Walks from the most derived class up to, but not including, TForm; prepend puts the most
        // general class first, and section drops the namespace, so "kv::langtest::TfrmHrwr07"
        // becomes "TfrmHrwr07".
        for (const QMetaObject* m = form->metaObject(); m && m != &TForm::staticMetaObject; m = m->superClass())
            names.prepend(QString::fromLatin1(m->className()).section("::", -1));
        // TKVForm is placed before every class of the chain, so its file, when present, is read
        // first.
        names.prepend("TKVForm");
        for (const QString& name : names) {
            lc.SetLangPackageName(name);
            // Classes without a file are skipped rather than activated, since activating on a file
            // name that does not exist fails with "File was not found".
            if (!lc.LangFileExists()) continue;
            lc.SetActive(true);
            lc.Reader().ReadComponent(form);
        }
    }

    // Activates a controller on inline text and reads the form with it.
    static void ReadWithText(TForm* form, const std::string& xml, const QStringList& exclude = {}) {
        // A fresh controller with no owner activates at once, because only an owner that is
        // loading postpones activation.
        TKvLangController lc(nullptr);
        // Exclusions are set before the text and the activation, so the reader built on activation
        // already has them.
        lc.ExcludeControls()->SetStrings(exclude);
        lc.LangXML()->SetText(QString::fromStdString(xml));
        lc.SetActive(true);
        lc.Reader().ReadComponent(form);
    }

private:
    QTemporaryDir FTemp;
    test::ScopedEnv FEnv;
};

// ---- the language folder ------------------------------------------------------------------------

TEST_F(LangEnvTest, LanguageFolderFollowsTheInterfaceCodePage) {
    struct Case {
        const char* codePage;
        // The language folder is found by code page, and only the folder that exists for that code
        // page counts.
        const char* folder;  // created before the look-up; "" for none
        bool server;
        const char* expected;  // below the installation folder; "" for an empty result
    };
    // 936, 950 and 437 select CHS, CHT and ENG; the server flag switches to srv/; 1252 gives
    // nothing here even with an ENG folder; 950 with no folder, or with only CHS present, gives
    // nothing; "0936" is not read as 936.
    const Case cases[] = {
        {"936", "CHS", false, "/app/MultiLanguage/CHS/"}, {"950", "CHT", false, "/app/MultiLanguage/CHT/"},
        {"437", "ENG", false, "/app/MultiLanguage/ENG/"}, {"950", "CHT", true, "/srv/MultiLanguage/CHT/"},
        {"1252", "ENG", false, ""},                       {"950", "", false, ""},
        {"950", "CHS", false, ""},                        {"0936", "CHS", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codePage) + (c.server ? " server" : " client"));
        // Both folders are removed first so that a folder made for an earlier case cannot satisfy
        // this one.
        QDir(Q(App() + "/MultiLanguage")).removeRecursively();
        QDir(Q(Srv() + "/MultiLanguage")).removeRecursively();
        SetUICodePage(c.codePage);
        if (*c.folder) MakeLangDir(c.folder, c.server);
        const QString expected = *c.expected ? Q(Root() + c.expected) : QString();
        EXPECT_EQ(GetLanguageDir(c.server), expected);
    }
}

// With the system code page at 1252 and an empty client ini, the ENG folder is chosen, unlike the
// explicit 1252 case in the table above.
TEST_F(LangEnvTest, SystemCodePage1252WithoutProfileValueUsesTheEnglishFolder) {
    test::ScopedEnv env("KVN_SYSTEM_CODEPAGE", "1252");
    test::WriteFile(App() + "/VornikC.ini", "");
    MakeLangDir("ENG");
    EXPECT_EQ(GetLanguageDir(false), Q(App() + "/MultiLanguage/ENG/"));
}

TEST_F(LangEnvTest, PackageNameSelectsTheFileOfItsSide) {
    MakeLangDir("CHS");
    MakeLangDir("CHS", true);
    TKvLangController lc(nullptr);
    // Only the folders exist, so the file name is formed from folder, package name and ".Lng" even
    // though no such file is there.
    lc.SetLangPackageName("TfrmBaseGene");
    EXPECT_EQ(lc.LangFileName(), Q(App() + "/MultiLanguage/CHS/TfrmBaseGene.Lng"));
    EXPECT_FALSE(lc.LangFileExists());
    // Switching to the server design type makes the next package name resolve under srv/.
    lc.SetDesignType(dtServer);
    lc.SetLangPackageName("TfrmHrwr07");
    EXPECT_EQ(lc.LangFileName(), Q(Srv() + "/MultiLanguage/CHS/TfrmHrwr07.Lng"));
    // The language folder is looked up by published name too.
    EXPECT_TRUE(SetPropertyByPath(&lc, "DesignType", "dtClient"));
    EXPECT_EQ(lc.DesignType(), dtClient);
}

TEST_F(LangEnvTest, FileNameLetterCaseIsForgiven) {
    // The file on disk is all lower case while the package name is mixed case; LangFileExists
    // finding it shows the look-up ignores letter case.
    test::WriteFile(MakeLangDir("CHS") + "tfrmbasegene.lng", R"(<L><btnOk Caption="OK"/></L>)");
    TKvLangController lc(nullptr);
    lc.SetLangPackageName("TfrmBaseGene");
    ASSERT_TRUE(lc.LangFileExists());
    lc.SetActive(true);
    EXPECT_TRUE(lc.Active());
}

TEST_F(LangEnvTest, WithoutALanguageFolderNoFileOfTheWorkingFolderIsTaken) {
    // Files of the names asked for lie in the folder the process runs in; the
    // installation has no language folder.
    const std::string work = Root() + "/work";
    test::WriteFile(work + "/TfrmBaseGene.Lng", R"(<L><btnOk Caption="Taken"/></L>)");
    test::WriteFile(work + "/Msgs.Lng", R"(<L><sDeleteProj Msg="taken"/></L>)");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(Q(work)));
    TKvLangController lc(nullptr);
    lc.SetLangPackageName("TfrmBaseGene");
    const QString fileName = lc.LangFileName();
    const bool exists = lc.LangFileExists();
    const QString message = GetLangMessage(false, "Msgs", "sDeleteProj", "default");
    QDir::setCurrent(previous);
    // With no language folder the file name stays empty instead of falling back to the working
    // folder.
    EXPECT_TRUE(fileName.isEmpty()) << fileName.toStdString();
    EXPECT_FALSE(exists);
    // The message look-up likewise ignores the working folder's Msgs.Lng and returns the default.
    EXPECT_EQ(message, "default");
    // Once the folder is there, the package's file is named in it.
    MakeLangDir("CHS");
    lc.SetLangPackageName("Other");
    // Setting another name first makes this a change of name, so the look-up runs again now that
    // the folder exists.
    lc.SetLangPackageName("TfrmBaseGene");
    EXPECT_EQ(lc.LangFileName(), Q(App() + "/MultiLanguage/CHS/TfrmBaseGene.Lng"));
}

// ---- activation ---------------------------------------------------------------------------------

TEST_F(LangEnvTest, ActivationRaisesItsEventsInOrderAndOnlyOnChange) {
    TKvLangController lc(nullptr);
    std::vector<std::string> log;
    // The sender passed to the events must be the controller itself; anything else is logged as
    // "?".
    lc.BeforeOpen = [&](TObject* s) { log.push_back(s == &lc ? "BeforeOpen" : "?"); };
    lc.AfterOpen = [&](TObject*) { log.push_back("AfterOpen"); };
    lc.BeforeClose = [&](TObject*) { log.push_back("BeforeClose"); };
    lc.AfterClose = [&](TObject*) { log.push_back("AfterClose"); };
    lc.LangXML()->SetText("<L/>");
    lc.SetActive(true);
    EXPECT_TRUE(lc.Active());
    // Setting the same state again raises no events, which the four-entry log checks together with
    // the repeated false below.
    lc.SetActive(true);
    lc.SetActive(false);
    EXPECT_FALSE(lc.Active());
    lc.SetActive(false);
    EXPECT_EQ(log, (std::vector<std::string>{"BeforeOpen", "AfterOpen", "BeforeClose", "AfterClose"}));
}

TEST_F(LangEnvTest, ActivationWithoutSourceFailsWithTheFileMessage) {
    TKvLangController lc(nullptr);
    // With neither a file name nor inline text, activation fails with this message and the
    // controller stays inactive.
    EXPECT_EQ(LangErrorOf([&] { lc.SetActive(true); }), "Cannot Find File !");
    EXPECT_FALSE(lc.Active());
    // Reader() on an inactive controller throws rather than returning an empty reader.
    EXPECT_EQ(LangErrorOf([&] { lc.Reader(); }), "No active LanguageController!");
    lc.SetLangFileName(Q(Root() + "/missing.Lng"));
    EXPECT_EQ(LangErrorOf([&] { lc.SetActive(true); }), "File was not found");
    EXPECT_FALSE(lc.Active());
}

TEST_F(LangEnvTest, MalformedXmlIsRefusedWithTheParsersReason) {
    // Each text is malformed in a different way: a tag left open, an element cut off, no markup, a
    // declaration alone, an unquoted attribute, and a comment never closed.
    const std::string texts[] = {"<L><btnOk Caption='x'></L>", "<L", "plain text", "<?xml version='1.0'?>",
                                 "<L a=b/>", "<L><!-- unterminated </L>"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string reason = ParserReason(text);
        // These two checks confirm that pugixml itself rejects the text, so the comparison below
        // is meaningful.
        ASSERT_FALSE(reason.empty());
        ASSERT_NE(reason, "No error");
        // The same text is tried inline and from a file, and both routes must report the same
        // reason.
        for (bool fromFile : {false, true}) {
            TKvLangController lc(nullptr);
            bool opened = false;
            lc.AfterOpen = [&](TObject*) { opened = true; };
            if (fromFile)
                lc.SetLangFileName(Q(test::WriteFile(Root() + "/bad.Lng", text)));
            else
                lc.LangXML()->SetText(Q(text));
            // A failed parse leaves the controller inactive and never raises AfterOpen.
            EXPECT_EQ(LangErrorOf([&] { lc.SetActive(true); }), reason);
            EXPECT_FALSE(lc.Active());
            EXPECT_FALSE(opened);
            EXPECT_EQ(LangErrorOf([&] { lc.Reader(); }), "No active LanguageController!");
        }
    }
    // Pins one concrete reason string so the wording passed through is known.
    EXPECT_EQ(ParserReason("<L><a></L>"), "Start-end tags mismatch");
}

TEST_F(LangEnvTest, FileNameAndInlineTextReplaceEachOther) {
    TKvLangController lc(nullptr);
    lc.LangXML()->SetText("<L/>");
    lc.SetActive(true);
    // Setting a file name clears the inline text and deactivates the controller.
    lc.SetLangFileName("other.Lng");
    EXPECT_FALSE(lc.Active());
    EXPECT_EQ(lc.LangXML()->Count(), 0);
    EXPECT_EQ(lc.LangFileName(), "other.Lng");

    lc.SetLangFileName(Q(WriteLang("TfrmBaseGene", "<L/>")));
    lc.SetActive(true);
    ASSERT_TRUE(lc.Active());
    // Setting inline text clears the file name and deactivates the controller in turn.
    lc.LangXML()->SetText("<M/>");
    EXPECT_FALSE(lc.Active());
    EXPECT_EQ(lc.LangFileName(), "");
    lc.SetActive(true);
    // The root element of the active document is M, so the later text replaced the earlier file.
    EXPECT_EQ(QString::fromUtf8(lc.Reader().Document()->document_element().name()), "M");
}

TEST_F(LangEnvTest, ActivationWhileLoadingWaitsUntilLoadingEnds) {
    TComponent owner(nullptr);
    // While the owner is loading, setting Active only records the wish, so properties may arrive
    // in any order, as in a resource.
    owner.BeginLoading();
    auto* lc = new TKvLangController(&owner);
    // A resource sets its properties in any order.
    EXPECT_TRUE(SetPropertyByPath(lc, "Active", "True"));
    lc->LangXML()->SetText("<L/>");
    EXPECT_TRUE(lc->PendingActive());
    EXPECT_FALSE(lc->Active());
    // EndLoading performs the pending activation, by which time the text is present.
    owner.EndLoading();
    EXPECT_TRUE(lc->Active());
    EXPECT_FALSE(lc->PendingActive());

    owner.BeginLoading();
    auto* off = new TKvLangController(&owner);
    // During loading the last value set wins, so on then off leaves the controller inactive after
    // EndLoading.
    off->SetActive(true);
    off->SetActive(false);
    off->LangXML()->SetText("<L/>");
    owner.EndLoading();
    EXPECT_FALSE(off->Active());
}

// ---- reading a form ------------------------------------------------------------------------------

TEST_F(LangEnvTest, DocumentElementGoesToTheFormAndElementsToTheirComponents) {
    auto* form = TForm::Create<TfrmBaseGene>();
    // The element for btnOk is found inside the group wrapper; the first element with that name is
    // used and the later one is ignored.
    ReadWithText(form, R"(<frm Caption="Title" Hint="form hint">
        <group><btnOk Caption="OK" Hint="Confirm"/></group>
        <btnOk Caption="second element is ignored"/>
        <edName Text="name" Font.Name="Tahoma" Font.Charset="GB2312_CHARSET" Color="clRed"/>
      </frm>)");
    EXPECT_EQ(form->Caption(), "Title");
    EXPECT_EQ(form->Hint(), "form hint");
    EXPECT_EQ(form->btnOk->Caption(), "OK");
    EXPECT_EQ(form->btnOk->Hint(), "Confirm");
    // btnCancel has no element, so it keeps its design caption.
    EXPECT_EQ(form->btnCancel->Caption(), "取消");
    EXPECT_EQ(form->edName->Text(), "name");
    EXPECT_EQ(form->edName->Font()->Name(), "Tahoma");
    EXPECT_EQ(form->edName->Font()->Charset(), GB2312_CHARSET);
    EXPECT_EQ(form->edName->Color(), clRed);
    form->Free();
}

TEST_F(LangEnvTest, DocumentElementAttributesApplyOnlyToForms) {
    TProbeBox box(nullptr);
    box.SetName("box");
    box.SetCaption("before");
    TKvLangController lc(nullptr);
    // The box is not a form, so the Caption on the document element must not reach it, and no
    // element carries its name.
    lc.LangXML()->SetText(R"(<L Caption="root"><other Caption="x"/></L>)");
    lc.SetActive(true);
    lc.Reader().ReadComponent(&box);
    EXPECT_EQ(box.Caption(), "before");
    // A form's own element applies as well, after the document element.
    auto* form = TForm::Create<TfrmBaseGene>();
    // The document element's attributes go to the form first; the frmTest element then overrides
    // Caption, while the Hint from the root remains.
    ReadWithText(form, R"(<L Caption="root" Hint="h"><frmTest Caption="own"/></L>)");
    EXPECT_EQ(form->Caption(), "own");
    EXPECT_EQ(form->Hint(), "h");
    form->Free();
}

TEST_F(LangEnvTest, ClassChainFilesApplyFromGeneralToSpecific) {
    // The base file sets the form's Caption and both texts of btnOk; the class's own file then
    // overrides only the btnOk caption and adds btnCancel.
    WriteLang("TfrmBaseGene", R"(<TfrmBaseGene Caption="base"><btnOk Caption="base ok" Hint="base hint"/></TfrmBaseGene>)");
    WriteLang("TfrmHrwr07", R"(<TfrmHrwr07><btnOk Caption="own ok"/><btnCancel Caption="own cancel"/></TfrmHrwr07>)");
    auto* form = TForm::Create<TfrmHrwr07>();
    TKvLangController lc(nullptr);
    std::vector<QString> loaded;
    // Each pair logs the component with the element read into it: the form with the document
    // element of each file, and the other components with their named elements.
    lc.AfterLoadComponent = [&](TComponent* c, const TLangNode& n) { loaded.push_back(c->Name() + "@" + n.Name()); };
    TranslateChain(lc, form);
    EXPECT_EQ(form->Caption(), "base");
    EXPECT_EQ(form->btnOk->Caption(), "own ok");
    // The base Hint survives because the later file sets only Caption on btnOk.
    EXPECT_EQ(form->btnOk->Hint(), "base hint");
    EXPECT_EQ(form->btnCancel->Caption(), "own cancel");
    EXPECT_EQ(loaded, (std::vector<QString>{"frmTest@TfrmBaseGene", "btnOk@btnOk", "frmTest@TfrmHrwr07",
                                            "btnOk@btnOk", "btnCancel@btnCancel"}));
    form->Free();
}

TEST_F(LangEnvTest, FormWithoutAnyFileStaysAsDesigned) {
    // The folder exists but holds no files, so every class in the chain is skipped and activation
    // never happens.
    MakeLangDir("CHS");
    auto* form = TForm::Create<TfrmHrwr07>();
    TKvLangController lc(nullptr);
    TranslateChain(lc, form);
    EXPECT_FALSE(lc.Active());
    EXPECT_EQ(form->Caption(), "设计标题");
    EXPECT_EQ(form->btnOk->Caption(), "确定");
    form->Free();
}

TEST_F(LangEnvTest, ExcludedComponentsKeepTheirTextsButWhatTheyOwnIsTranslated) {
    // Exclusion names match after trimming spaces and tabs and without regard to case.
    const QStringList excludeLists[] = {{"pnlHost"}, {" PNLHOST "}, {"x", "\tpnlhost"}};
    for (const QStringList& exclude : excludeLists) {
        SCOPED_TRACE(exclude.join(',').toStdString());
        auto* form = TForm::Create<TfrmBaseGene>();
        ReadWithText(form, R"(<L><pnlHost Caption="panel"/><lblInner Caption="inner"/><btnOk Caption="OK"/></L>)",
                     exclude);
        // An excluded component keeps its own texts, but lblInner, which it owns, still takes its
        // element.
        EXPECT_EQ(form->pnlHost->Caption(), "面板");
        EXPECT_EQ(form->lblInner->Caption(), "inner");
        EXPECT_EQ(form->btnOk->Caption(), "OK");
        form->Free();
    }
}

TEST_F(LangEnvTest, ExclusionsChangedWhileActiveReachTheReader) {
    auto* form = TForm::Create<TfrmBaseGene>();
    TKvLangController lc(nullptr);
    lc.LangXML()->SetText(R"(<L><btnOk Caption="OK"/><btnCancel Caption="Cancel"/></L>)");
    lc.SetActive(true);
    // Changes made while the controller is active reach the reader; SetExcludeControls replaces
    // the list, so btnOk is no longer excluded.
    lc.ExcludeControls()->Add("btnOk");
    TStringList other;
    other.Add("btnCancel");
    lc.SetExcludeControls(&other);
    EXPECT_EQ(lc.Reader().ExcludeNames(), QStringList{"btnCancel"});
    lc.Reader().ReadComponent(form);
    EXPECT_EQ(form->btnOk->Caption(), "OK");
    EXPECT_EQ(form->btnCancel->Caption(), "取消");
    // Passing null empties the reader's exclusions.
    lc.SetExcludeControls(nullptr);
    EXPECT_TRUE(lc.Reader().ExcludeNames().isEmpty());
    form->Free();
}

TEST_F(LangEnvTest, LoadEventsSeeComponentAndElementWithTheHandlersOfActivation) {
    auto* form = TForm::Create<TfrmBaseGene>();
    TKvLangController lc(nullptr);
    std::vector<std::string> log;
    // The Before event sees the design caption and the element's attribute count, here 2 for
    // Caption and Hint.
    lc.BeforeLoadComponent = [&](TComponent* c, const TLangNode& n) {
        log.push_back("before " + c->Name().toStdString() + " " + c->property("Caption").toString().toStdString() +
                      " " + std::to_string(n.AttributeCount()));
    };
    lc.AfterLoadComponent = [&](TComponent* c, const TLangNode& n) {
        log.push_back("after " + c->Name().toStdString() + " " + c->property("Caption").toString().toStdString() +
                      " " + n.AttributeValue("Caption").toStdString());
    };
    lc.LangXML()->SetText(R"(<L><btnOk Caption="OK" Hint="h"/></L>)");
    lc.SetActive(true);
    // Clearing the handler after activation does not stop it, since the logged "before" entry
    // shows the reader keeps the handlers it had on activation.
    lc.BeforeLoadComponent = {};
    lc.Reader().ReadComponent(form->btnOk);
    EXPECT_EQ(log, (std::vector<std::string>{"before btnOk 确定 2", "after btnOk OK OK"}));
    form->Free();
}

// ---- entry paths -----------------------------------------------------------------------------------

TEST_F(LangEnvTest, ComboBoxKeepsItsSelectionWhileListControlsDoNot) {
    auto* form = TForm::Create<TfrmBaseGene>();
    // Items_3 on a one-line list pads the list with empty lines up to index 3.
    ReadWithText(form, R"(<L><cbo01 Items_3="three"/><lstBox Items_3="three"/></L>)");
    EXPECT_EQ(form->cbo01->Items()->ToStringList(), (QStringList{"one", "", "", "three"}));
    // cbo01's class name makes the factory give it the combo reader, and the test expects its
    // selection to survive the change that resets lstBox to -1.
    EXPECT_EQ(form->cbo01->ItemIndex, 0);
    EXPECT_EQ(form->lstBox->Items()->ToStringList(), (QStringList{"one", "", "", "three"}));
    EXPECT_EQ(form->lstBox->ItemIndex, -1);
    form->Free();
}

TEST_F(LangEnvTest, RealComboBoxKeepsItsSelectionAndListViewEntriesReachColumnsAndRows) {
    auto* form = TForm::Create<TfrmBaseGene>();
    auto* combo = CreateNamed<TComboBox>(form, "cbo02");
    combo->SetParent(form);
    combo->Items()->Add("one");
    combo->SetItemIndex(0);
    auto* list = CreateNamed<TListView>(form, "lvData");
    list->SetParent(form);
    list->SetViewStyle(vsReport);
    list->Columns()->Add();
    static_cast<TListColumn*>(list->Columns()->Items(0))->SetCaption("列");
    TListItem* row = list->Items()->Add();
    row->SetCaption("行");
    row->SubItems()->Add("子");
    const int width = list->Width();
    // Items_0 replaces the first combo line. Columns_1, Columns_3 and Items_4 lie past the one
    // column and one row and must change nothing. SubItems_2 pads the sub-items. The Items.Items_0
    // path must not reach the row.
    ReadWithText(form, R"(<L>
        <cbo02 Items_3="three" Items_0="first"/>
        <lvData Columns_1.Caption="second column" Columns_3.Width="7" Items_4.Caption="far row"
                Columns_0.Caption="Column" Columns_0.Width="90" Items_0.Caption="Row" Items_0.SubItems_2="sub"
                Items.Items_0.Caption="not through the row list" Font.Style="[fsBold]"/>
      </L>)");
    EXPECT_EQ(combo->Items()->ToStringList(), (QStringList{"first", "", "", "three"}));
    EXPECT_EQ(combo->ItemIndex(), 0);
    ASSERT_EQ(list->Columns()->Count(), 1);
    EXPECT_EQ(list->Column(0)->Caption(), "Column");
    EXPECT_EQ(list->Column(0)->Width(), 90);
    // Columns_3.Width points past the end, so it must not fall through to the list's own Width.
    EXPECT_EQ(list->Width(), width);
    ASSERT_EQ(list->Items()->Count(), 1);
    EXPECT_EQ(row->Caption(), "Row");
    EXPECT_EQ(row->SubItems()->ToStringList(), (QStringList{"子", "", "sub"}));
    EXPECT_EQ(list->Font()->Style(), TFontStyles(fsBold));
    form->Free();
}

TEST_F(LangEnvTest, ColumnsBeyondTheEndOfAListViewChangeNothing) {
    auto* form = TForm::Create<TfrmBaseGene>();
    auto* list = CreateNamed<TListView>(form, "lvData");
    list->Columns()->Add();
    static_cast<TListColumn*>(list->Columns()->Items(0))->SetCaption("列");
    // The snapshot covers the list's Width, the first column's caption and the column count, each
    // of which an entry past the end could alter.
    const QStringList before = {GetStrPropByName(list, "Width"), list->Column(0)->Caption(),
                                QString::number(list->Columns()->Count())};
    ApplyAttribute(list, "Columns_1.Caption", "x");
    ApplyAttribute(list, "Columns_1.Width", "5");
    // A bare Columns_1 with no sub-property also lies past the one column and is ignored.
    ApplyAttribute(list, "Columns_1", "x");
    EXPECT_EQ((QStringList{GetStrPropByName(list, "Width"), list->Column(0)->Caption(),
                           QString::number(list->Columns()->Count())}),
              before);
    form->Free();
}

struct EntryCase {
    const char* name;
    const char* value;
    const char* check;     // property path on lstBox to read afterwards ("" : nothing to read)
    const char* expected;  // its text
};

// Reads back what an entry wrote: "Columns_1.Caption" reads Caption of column 1, while "Font.Name"
// walks the Font object and then reads Name; a plain name such as "Items" reads the property
// directly, where a list reads as CRLF-joined lines.
QString ReadOnBox(TProbeBox* box, const QString& path) {
    if (path.startsWith("Columns_")) {
        const int index = path.section('.', 0, 0).section('_', 1).toInt();
        return GetStrPropByName(box->Columns()->Items(index), path.section('.', 1));
    }
    QStringList parts = path.split('.');
    const QString last = parts.takeLast();
    QObject* o = box;
    for (const QString& p : parts) o = GetObjectPropByName(o, p);
    return GetStrPropByName(o, last);
}

TEST_F(LangEnvTest, EntryPathsReachListsLinesAndCollectionElements) {
    // Names are matched without regard to case and with spaces around path parts trimmed. Items_2
    // on a one-line list pads the list to "one", "", "third". Items_0.Caption on a string list
    // changes nothing.
    const EntryCase cases[] = {
        {"Caption", "c", "Caption", "c"},
        {" Font . Name ", "Tahoma", "Font.Name", "Tahoma"},
        {"Items_0", "first", "Items", "first\r\n"},
        {"Items_2", "third", "Items", "one\r\n\r\nthird\r\n"},
        {"items_1", "x", "Items", "one\r\nx\r\n"},
        {"Lines_0", "line", "Lines", "line\r\n"},
        {"Columns_1.Caption", "col", "Columns_1.Caption", "col"},
        {"columns_0 . Width", "80", "Columns_0.Width", "80"},
        {"Items_0.Caption", "x", "Items", "one\r\n"},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* form = TForm::Create<TfrmBaseGene>();
        ApplyAttribute(form->lstBox, c.name, c.value);
        EXPECT_EQ(ReadOnBox(form->lstBox, c.check), QString::fromUtf8(c.expected));
        form->Free();
    }
}

// Entries that cannot be applied leave every property of the component (and of
// its lists and collection elements) as it was.
QStringList BoxState(TProbeBox* box) {
    // Every published property is captured as text, together with the font's name and charset and
    // each column's caption and width, so any change an entry makes shows up in the comparison.
    QStringList state;
    const QMetaObject* meta = box->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QString name = QLatin1String(meta->property(i).name());
        state << name + "=" + GetStrPropByName(box, name);
    }
    state << "Font=" + box->Font()->Name() + "/" + QString::number(box->Font()->Charset());
    for (int i = 0; i < box->Columns()->Count(); ++i)
        state << "col=" + GetStrPropByName(box->Columns()->Items(i), "Caption") + "/" +
                     GetStrPropByName(box->Columns()->Items(i), "Width");
    return state;
}

TEST_F(LangEnvTest, UnreachableEntriesChangeNothing) {
    // The names cover a missing property, an index on a non-list, a non-numeric or empty index,
    // columns past the end or beyond int range, sub-paths on lines or fonts, Items_70000 far past
    // the end, empty and dotted names, and whole properties (ItemIndex, Items) given text that
    // they cannot take.
    const char* names[] = {
        "NoSuchProperty", "Caption_1", "Panels_0.Text", "Items_x.Caption", "Items_.Caption", "Columns_2.Caption",
        "Columns_1.NoSuch", "Columns_99999999999.Caption", "Lines_0.Foo", "Font_0.Name", "Font.Charset",
        "Items_70000", "Font.NoSuch.Name", "Columns_1.Width", "", ".", "..", "Caption.", ".Caption",
        "Columns_1._2", "ItemIndex", "Items",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        auto* form = TForm::Create<TfrmBaseGene>();
        TProbeBox* box = form->lstBox;
        const QStringList before = BoxState(box);
        // The value "GB2312_CHARST" is not a charset name the conversion accepts, so Font.Charset
        // is left alone; "wide" is not a number for Columns_1.Width, which can be reached.
        ApplyAttribute(box, name, QString::fromUtf8(std::string(name) == "Columns_1.Width" ? "wide" : "GB2312_CHARST"));
        EXPECT_EQ(BoxState(box), before);
        form->Free();
    }
}

TEST_F(LangEnvTest, ReaderByPositionOrNameAppliesOneAttribute) {
    auto* form = TForm::Create<TfrmBaseGene>();
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<btnOk Caption="OK" Hint="tip"/>)"));
    const TLangNode node(document.document_element());
    EXPECT_EQ(node.AttributeName(1), "Hint");
    // An attribute index past the end reads as an empty text rather than failing.
    EXPECT_EQ(node.AttributeValue(5), "");
    auto reader = TReaderFactory::CreateReader(form->btnOk, node);
    // Index 1 is Hint; the indices 7 and -1 and the missing name are ignored without error.
    reader->ReadItem(1);
    reader->ReadItem(7);
    reader->ReadItem(-1);
    reader->ReadItem(QStringLiteral("Missing"));
    EXPECT_EQ(form->btnOk->Hint(), "tip");
    EXPECT_EQ(form->btnOk->Caption(), "确定");
    reader->ReadItem(QStringLiteral("Caption"));
    EXPECT_EQ(form->btnOk->Caption(), "OK");
    EXPECT_EQ(reader->GetComponent(), form->btnOk);
    EXPECT_EQ(reader->GetNode().Node(), node.Node());
    // The factory picks the combo reader by class name, so cbo01 gets it and lstBox, a plain
    // TProbeBox, does not.
    EXPECT_NE(dynamic_cast<TCustomComboBoxRead*>(TReaderFactory::CreateReader(form->cbo01, node).get()), nullptr);
    EXPECT_EQ(dynamic_cast<TCustomComboBoxRead*>(TReaderFactory::CreateReader(form->lstBox, node).get()), nullptr);
    form->Free();
}

// ---- file encodings ----------------------------------------------------------------------------------

TEST_F(LangEnvTest, FilesAreReadInTheirDeclaredOrMarkedEncoding) {
    const std::string caption = "确定按钮";
    std::string gbk;
    ASSERT_TRUE(UnicodeToCodePage(caption, 936, gbk));
    std::string big5;
    ASSERT_TRUE(UnicodeToCodePage("確定按鈕", 950, big5));
    std::u16string utf16 = u"\uFEFF<L><btnOk Caption=\"确定按钮\"/></L>";
    // The UTF-16 text is written with its byte order mark in the machine's byte order, to be
    // recognised by that mark.
    const std::string utf16Bytes(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    struct Case {
        const char* what;
        std::string bytes;
        QString expected;
    };
    // UTF-8 is read with and without a byte order mark, GB2312 and big5 files are declared in
    // their XML declaration, and all are expected to decode to the same Unicode caption.
    const Case cases[] = {
        {"utf-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><L><btnOk Caption=\"" + caption + "\"/></L>",
         QString::fromStdString(caption)},
        {"utf-8 with BOM", "\xEF\xBB\xBF<L><btnOk Caption=\"" + caption + "\"/></L>", QString::fromStdString(caption)},
        {"gb2312", "<?xml version=\"1.0\" encoding=\"GB2312\"?><L><btnOk Caption=\"" + gbk + "\"/></L>",
         QString::fromStdString(caption)},
        {"big5", "<?xml version='1.0' encoding='big5'?><L><btnOk Caption=\"" + big5 + "\"/></L>",
         QString::fromUtf8("確定按鈕")},
        {"utf-16", utf16Bytes, QString::fromStdString(caption)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* form = TForm::Create<TfrmBaseGene>();
        TKvLangController lc(nullptr);
        lc.SetLangFileName(Q(test::WriteFile(Root() + "/enc.Lng", c.bytes)));
        lc.SetActive(true);
        lc.Reader().ReadComponent(form);
        EXPECT_EQ(form->btnOk->Caption(), c.expected);
        form->Free();
    }
}

TEST_F(LangEnvTest, InlineTextIsNotDecodedAgainWhateverItsDeclarationSays) {
    auto* form = TForm::Create<TfrmBaseGene>();
    // Inline text is already Unicode, so the GB2312 declaration must not cause it to be converted
    // a second time.
    ReadWithText(form, "<?xml version=\"1.0\" encoding=\"GB2312\"?><L><btnOk Caption=\"确定按钮\"/></L>");
    EXPECT_EQ(form->btnOk->Caption(), "确定按钮");
    form->Free();
}

// ---- messages -------------------------------------------------------------------------------------------

TEST_F(LangEnvTest, MessagesFallBackToTheDefault) {
    // Only the Msg attribute is read. The expected answers show that a same-named element with no
    // Msg gives way to a later one that has one, and that an empty Msg is returned as it is rather
    // than replaced by the default.
    WriteLang("Msgs", R"(<Messages>
        <sDeleteProj Msg="Delete the scheme?"/>
        <sNoMsg Text="no Msg here"/>
        <group><sLater/><sLater Msg="second element"/></group>
        <sEmpty Msg=""/>
      </Messages>)");
    WriteLang("Broken", "<Messages><sDeleteProj Msg='x'></Messages>");
    struct Case {
        const char* stem;
        const char* id;
        const char* expected;
    };
    const Case cases[] = {
        {"Msgs", "sDeleteProj", "Delete the scheme?"},
        {"Msgs", "sNoMsg", "default"},
        {"Msgs", "sMissing", "default"},
        {"Msgs", "sLater", "second element"},
        {"Msgs", "sEmpty", ""},
        {"Msgs", "", "default"},
        {"Msgs", "sDeleteProj|//sNoMsg", "default"},
        {"Msgs", "sdeleteproj", "default"},
        {"NoFile", "sDeleteProj", "default"},
        {"Broken", "sDeleteProj", "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stem) + "/" + c.id);
        EXPECT_EQ(GetLangMessage(false, c.stem, c.id, "default"), QString::fromUtf8(c.expected));
    }
    // Server files are not client files; the file is read on every call.
    EXPECT_EQ(GetLangMessage(true, "Msgs", "sDeleteProj", "default"), "default");
    WriteLang("Msgs", R"(<M><sDeleteProj Msg="changed"/></M>)");
    // The rewritten file is seen straight away, so no earlier content is kept between calls.
    EXPECT_EQ(GetLangMessage(false, "Msgs", "sDeleteProj", "default"), "changed");
    // No language folder: the stem is a bare file name.
    SetUICodePage("1252");
    // Code page 1252 leaves no language folder for this installation, and the look-up then finds
    // no file.
    EXPECT_EQ(GetLangMessage(false, "Msgs", "sDeleteProj", "default"), "default");
}

// ---- bad input -----------------------------------------------------------------------------------------

QStringList FormTexts(TfrmBaseGene* form) {
    // Captures the form's own texts and, for each component it owns directly, Caption, Hint, Text
    // and Items, so an unwanted change to any of them is detected.
    QStringList texts{form->Caption(), form->Hint()};
    for (int i = 0; i < form->ComponentCount(); ++i) {
        TComponent* c = form->Components(i);
        texts << c->Name() + ":" + GetStrPropByName(c, "Caption") + "/" + GetStrPropByName(c, "Hint") + "/" +
                     GetStrPropByName(c, "Text") + "/" + GetStrPropByName(c, "Items");
    }
    return texts;
}

TEST_F(LangEnvTest, DeepTreesManyAttributesAndLongPathsNeverCrash) {
    // An element 10,000 levels down is still found.
    std::string deep;
    // Ten thousand nested n elements put btnOk deep below the root, and the reader must still find
    // it.
    for (int i = 0; i < 10000; ++i) deep += "<n>";
    deep += R"(<btnOk Caption="deep"/>)";
    for (int i = 0; i < 10000; ++i) deep += "</n>";
    auto* form = TForm::Create<TfrmBaseGene>();
    const QStringList before = FormTexts(form);
    ReadWithText(form, "<L>" + deep + "</L>");
    EXPECT_EQ(form->btnOk->Caption(), "deep");

    // Garbage entries on every component change nothing.
    std::string path;
    // A path of 1,000 Font parts ending in Name cannot be reached and must be ignored.
    for (int i = 0; i < 1000; ++i) path += "Font.";
    path += "Name";
    std::string attributes;
    for (int i = 0; i < 5000; ++i) attributes += " Bogus" + std::to_string(i) + "=\"x\"";
    // Every element also carries a column past the end, a huge Items index and a Tag value that is
    // not a number.
    attributes += " " + path + "=\"x\" Columns_1.Caption=\"x\" Items_9999999=\"x\" Tag=\"notanumber\"";
    std::string garbage = "<L" + attributes + ">";
    // The garbage goes on the document element and on each component's element, including frmTest
    // for the form itself.
    for (const char* name : {"frmTest", "btnOk", "btnCancel", "edName", "cbo01", "pnlHost", "lblInner", "lstBox"})
        garbage += "<" + std::string(name) + attributes + "/>";
    garbage += "</L>";
    auto* clean = TForm::Create<TfrmBaseGene>();
    ReadWithText(clean, garbage);
    EXPECT_EQ(FormTexts(clean), before);
    // "notanumber" is not converted, so Tag keeps its value of 0.
    EXPECT_EQ(clean->Tag(), 0);
    clean->Free();
    form->Free();
}

TEST_F(LangEnvTest, ComponentsFreedByALoadEventAreSkipped) {
    auto* form = TForm::Create<TfrmBaseGene>();
    TKvLangController lc(nullptr);
    lc.BeforeLoadComponent = [&](TComponent* c, const TLangNode&) {
        // The Before handler deletes pnlHost while the form is being read; the reader must then go
        // on to btnOk without using the deleted component.
        if (c->Name() == "pnlHost") delete c;
    };
    lc.LangXML()->SetText(R"(<L><pnlHost Caption="x"/><lblInner Caption="y"/><btnOk Caption="OK"/></L>)");
    lc.SetActive(true);
    lc.Reader().ReadComponent(form);
    EXPECT_EQ(form->FindComponent("pnlHost"), nullptr);
    EXPECT_EQ(form->btnOk->Caption(), "OK");
    form->Free();
}

}  // namespace
}  // namespace kv

#include "LanguageControllerTest.moc"
