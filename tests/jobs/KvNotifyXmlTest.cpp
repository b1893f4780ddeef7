// The texts of the completion notice: the recipient list in both directions, the
// default list, the portal request and the portal answer, hostile input included.
#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "jobs/KvNotifyXml.h"
#include "platform/CodePage.h"

namespace kv {
namespace {

// Every list the writer produces starts with this declaration, so each expected text below is
// built as kDecl plus the Root element that follows it.
const QString kDecl = kRecipientsDeclaration;

// The cells are in grid order: ID, Name, Mob, Mail, Type, then the three flags that Msg packs into
// one letter each. Row("DS", ..., "Y", "N", "Y") is therefore written as Msg="YNY". Cells not
// given stay empty, so Row("A") is a row holding only an ID.
RecipientCells Row(const QString& id, const QString& name = {}, const QString& mob = {}, const QString& mail = {},
                   const QString& type = {}, const QString& msg = {}, const QString& sms = {},
                   const QString& mailFlag = {}) {
    return {id, name, mob, mail, type, msg, sms, mailFlag};
}

// The text a real XML parser makes of it: well-formed, or the test fails.
pugi::xml_document Parsed(const QString& text) {
    // A failed parse is reported with pugixml's reason and the raw bytes. Because EXPECT_TRUE does
    // not stop the test, the caller then gets an empty document, and its later lookups fail as
    // well.
    pugi::xml_document doc;
    // toStdString gives the UTF-8 bytes, so the parser reads the Chinese names and control
    // characters exactly as the writer produced them.
    const std::string bytes = text.toStdString();
    const pugi::xml_parse_result result = doc.load_buffer(bytes.data(), bytes.size());
    EXPECT_TRUE(result) << result.description() << ": " << bytes;
    return doc;
}

// Each case pairs the grid rows with the exact text expected. That fixes the attribute order, the
// R<k> numbering and when the optional attributes appear.
TEST(RecipientsXml, RowsAreWrittenInOrderWithTheirAttributes) {
    struct Case {
        const char* name;
        std::vector<RecipientCells> rows;
        QString xml;
    };
    // In "rows 1 and 3", row A has its message flag set, giving Msg="YNN". The third row has the
    // mail flag set, giving "NNY". The middle row has no ID, so C is written as R2, not R3.
    const std::vector<Case> cases = {
        {"one full row",
         {Row("DS", "系统管理员", "13800009999", "admin@x.example", kSystemUserType, "Y", "N", "Y")},
         kDecl + R"(<Root><R1 ID="DS" Name="系统管理员" Mob="13800009999" Mail="admin@x.example" Type="1" Msg="YNY"/></Root>)"},
        // Mob, Mail and Type only when there is something to write; Name always.
        {"SMS alone, no type", {Row("7", "", "", "", "", "", "Y", "")}, kDecl + R"(<Root><R1 ID="7" Name="" Msg="NYN"/></Root>)"},
        // Rows without an ID are skipped and the names stay consecutive.
        {"rows 1 and 3",
         {Row("A", "a", "", "", "", "Y"), Row("", "lost name", "139"), Row("C", "c", "", "", kPortalUserType, "", "", "Y")},
         kDecl + R"(<Root><R1 ID="A" Name="a" Msg="YNN"/><R2 ID="C" Name="c" Type="5" Msg="NNY"/></Root>)"},
        {"a blank ID names nobody", {Row("  ", "x", "", "", "", "Y")}, kNoRecipients},
        // Characters XML cannot carry are left out: an ID of nothing else is no ID.
        {"an ID of control characters", {Row(QStringLiteral("\x01\x02"), "x"), Row("B")},
         kDecl + R"(<Root><R1 ID="B" Name="" Msg="NNN"/></Root>)"},
        {"a mobile of control characters", {Row("A", "", QStringLiteral("\x14"), QStringLiteral("\x01"), QStringLiteral("\x02"))},
         kDecl + R"(<Root><R1 ID="A" Name="" Msg="NNN"/></Root>)"},
        {"no rows", {}, kNoRecipients},
        {"only empty rows", {Row(""), Row("")}, kNoRecipients},
        // A flag other than "Y" (as typed, lower case too) is "N".
        {"flags are Y or N", {Row("B", "", "", "", "", "y", "Yes", "Y")}, kDecl + R"(<Root><R1 ID="B" Name="" Msg="NNY"/></Root>)"},
    };
    // SCOPED_TRACE puts the case name on any failure inside the loop, because the cases share one
    // EXPECT.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecipientsXmlFromRows(c.rows), c.xml);
    }
}

// Values are escaped by the DOM: quotes, ampersands and angle brackets cannot end
// an attribute or start an element, and what XML cannot carry is left out.
TEST(RecipientsXml, HostileCellsStayInsideTheirAttributes) {
    // This ID contains a quote, "/>", the start of an R9 element and an entity reference. Written
    // unescaped, it would close R1 and add a second recipient.
    const QString id = QStringLiteral("a\"/><R9 ID=\"evil&x;<");
    // The name ends in the control characters 0x01 and 0x1f, which XML 1.0 cannot carry. The
    // expected Name below is the same text without them.
    const QString name = QStringLiteral("O'Brien & <Sons>\x01\x1f");
    // Tab and newline are characters XML may hold. The round trip below expects this mail back
    // unchanged.
    const QString mail = QStringLiteral("tab\there\nline");
    const QString xml = RecipientsXmlFromRows({Row(id, name, "", mail, "", "Y")});
    ASSERT_TRUE(xml.startsWith(kDecl));
    const pugi::xml_document doc = Parsed(xml);
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "Root");
    // Exactly one child element: the R9 in the ID must not have become a sibling of R1.
    EXPECT_EQ(std::distance(root.begin(), root.end()), 1);
    EXPECT_EQ(QString::fromUtf8(root.child("R1").attribute("ID").value()), id);
    EXPECT_EQ(QString::fromUtf8(root.child("R1").attribute("Name").value()), QStringLiteral("O'Brien & <Sons>"));
    // The check is made on the written text itself, not only on what the parser returns, so the
    // 0x01 really is left out of the output.
    EXPECT_FALSE(xml.contains(QChar(0x01)));
    // Back into the grid: the same cells.
    const std::vector<RecipientCells> rows = RecipientRowsFromXml(xml, {kSystemUserType});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][rcID], id);
    EXPECT_EQ(rows[0][rcMail], mail);
    EXPECT_EQ(rows[0][rcMsg], "Y");
}

TEST(RecipientsXml, LoadsIntoRows) {
    struct Case {
        const char* name;
        QString xml;
        QStringList offered;
        std::vector<RecipientCells> rows;
    };
    const QString full = kDecl + R"(<Root><R1 ID="DS" Name="管理员" Mob="138" Mail="a@b" Type="1" Msg="YNY"/></Root>)";
    // On reading, a flag letter N becomes an empty cell: Msg="YNY" gives "Y", "", "Y". Writing
    // turns an empty cell back into N, so the two directions agree.
    const std::vector<Case> cases = {
        {"a full row", full, {kSystemUserType}, {Row("DS", "管理员", "138", "a@b", kSystemUserType, "Y", "", "Y")}},
        // Type 1 is not offered while the portal is in use: the type cell stays empty.
        {"a type not offered", full, {kPortalUserType}, {Row("DS", "管理员", "138", "a@b", "", "Y", "", "Y")}},
        {"the default list without the portal", DefaultRecipientsXml("796"), {kSystemUserType},
         {Row("796", "", "", "", "", "Y")}},
        {"the default list with the portal", DefaultRecipientsXml("796"), {kPortalUserType},
         {Row("796", "", "", "", kPortalUserType, "Y")}},
        // One row per child; a child not named R<k> leaves its row empty.
        {"a gap in the names", kDecl + R"(<Root><R1 ID="A"/><X/><R3 ID="C" Msg="NNY"/></Root>)", {kSystemUserType},
         {Row("A"), Row(""), Row("C", "", "", "", "", "", "", "Y")}},
        {"a short Msg", kDecl + R"(<Root><R1 ID="A" Msg="Y"/></Root>)", {}, {Row("A", "", "", "", "", "Y")}},
        {"not XML", QStringLiteral("<Root><R1 ID=\"A\"></Root>"), {kSystemUserType}, {Row("")}},
        {"the letter N", kNoRecipients, {kSystemUserType}, {Row("")}},
        {"empty", QString(), {kSystemUserType}, {Row("")}},
        {"no children", kDecl + "<Root/>", {kSystemUserType}, {Row("")}},
        // A DTD is skipped, its entities are never expanded.
        {"a DTD with an entity",
         QStringLiteral(R"(<?xml version="1.0"?><!DOCTYPE SC[<!ENTITY e "expanded">]><Root><R1 ID="&e;"/></Root>)"),
         {}, {Row("&e;")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecipientRowsFromXml(c.xml, c.offered), c.rows);
    }
}

TEST(RecipientsXml, RoundTripKeepsTheFilledRowsAndDropsTheOthers) {
    // The second row has no ID and is expected to disappear. The third puts an ampersand in the ID
    // and quotes in the name, both of which must survive escaping.
    const std::vector<RecipientCells> rows = {
        Row("A", "甲", "139", "", kSystemUserType, "Y"),
        Row(""),
        Row("C&D", "\"丙\"", "", "c@d", kSystemUserType, "", "Y", "Y"),
    };
    const QString xml = RecipientsXmlFromRows(rows);
    const std::vector<RecipientCells> loaded = RecipientRowsFromXml(xml, {kSystemUserType});
    // The loaded rows are the first and third rows unchanged. Writing them again reproduces the
    // same text byte for byte.
    EXPECT_EQ(loaded, (std::vector<RecipientCells>{rows[0], rows[2]}));
    EXPECT_EQ(RecipientsXmlFromRows(loaded), xml);
}

TEST(RecipientsXml, AHugeListIsBounded) {
    QString many = kDecl + "<Root>";
    // The loop builds children R1 to R(kMaxRecipientRows + 50), each with its number as its ID.
    for (int i = 1; i <= kMaxRecipientRows + 50; ++i) many += QStringLiteral("<R%1 ID=\"%1\"/>").arg(i);
    many += "</Root>";
    const std::vector<RecipientCells> rows = RecipientRowsFromXml(many, {});
    // Only the first kMaxRecipientRows children are kept. The last row's ID equals that limit,
    // which shows the surplus is cut from the end.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(kMaxRecipientRows));
    EXPECT_EQ(rows.back()[rcID], QString::number(kMaxRecipientRows));
    // The ID alone is kMaxRecipientsXmlBytes characters long, so the whole text is over the byte
    // limit. It is then read like unreadable input: one empty row.
    const QString tooLong = kDecl + "<Root><R1 ID=\"" + QString(kMaxRecipientsXmlBytes, u'x') + "\"/></Root>";
    EXPECT_EQ(RecipientRowsFromXml(tooLong, {}), std::vector<RecipientCells>(1));
}

TEST(DefaultRecipients, NamesTheUserAsAPortalUserNotifiedByMessage) {
    // The default list names the given user with an empty Name and the portal type 5, notified by
    // message only.
    EXPECT_EQ(DefaultRecipientsXml("796"), kDecl + R"(<Root><R1 ID="796" Name="" Type="5" Msg="YNN"/></Root>)");
    // A user ID with XML's special characters still gives a well-formed list that names it.
    for (const QString& id : {QStringLiteral("a&b"), QStringLiteral("x\"y"), QStringLiteral("<R2 ID='z'/>"),
                             QStringLiteral("q\"/><R2 ID=\"injected")}) {
        SCOPED_TRACE(id.toStdString());
        const QString xml = DefaultRecipientsXml(id);
        const pugi::xml_document doc = Parsed(xml);
        EXPECT_EQ(QString::fromUtf8(doc.document_element().child("R1").attribute("ID").value()), id);
        EXPECT_FALSE(doc.document_element().child("R2"));
        EXPECT_EQ(RecipientRowsFromXml(xml, {kPortalUserType}), (std::vector<RecipientCells>{Row(id, "", "", "", kPortalUserType, "Y")}));
    }
}

TEST(PortalRequest, IsTheThirteenPiecesWithEscapedValues) {
    // The request is compared as exact text, including the runs of spaces between its elements.
    // Code page 936 gives the language zh_CN.
    EXPECT_EQ(PortalUserRequest("796", "SDTest60", "936"),
              R"(<?xml version="1.0" encoding="UTF-8"?><Request>   <Access>     <Authentication user="796" password=""/> )"
              R"(    <Connection application="TAVIK" source=""/>     <Organization name="SDTest60"/>     <Locale language="zh_CN"/> )"
              R"(  </Access>   <RequestContent/> </Request>)");
    struct Case {
        const char* codePage;
        const char* locale;
    };
    // Code pages 936 and 950 map to zh_CN and zh_TW. Any other code page, the empty one included,
    // gives "ch_US" as written.
    for (const Case c : {Case{"936", "zh_CN"}, Case{"950", "zh_TW"}, Case{"437", "ch_US"}, Case{"", "ch_US"}}) {
        SCOPED_TRACE(c.codePage);
        EXPECT_EQ(PortalLocale(c.codePage), c.locale);
    }
    // The user value closes its attribute and inserts an element. The company value carries &, <,
    // > and an apostrophe.
    const QString user = QStringLiteral("u\"/><Injected/><x a=\"&");
    const QString company = QStringLiteral("A&B <Co> 'x'");
    // Code page 950 selects zh_TW, and the locale check below expects that language.
    const pugi::xml_document doc = Parsed(PortalUserRequest(user, company, "950"));
    EXPECT_EQ(QString::fromUtf8(doc.select_node("/Request/Access/Authentication").node().attribute("user").value()), user);
    EXPECT_EQ(QString::fromUtf8(doc.select_node("/Request/Access/Organization").node().attribute("name").value()), company);
    EXPECT_STREQ(doc.select_node("/Request/Access/Locale").node().attribute("language").value(), "zh_TW");
    // No Injected element anywhere in the request: the user value stayed inside its attribute.
    EXPECT_FALSE(doc.select_node("//Injected"));
}

TEST(PortalAnswer, IsRead) {
    struct Case {
        const char* name;
        QByteArray answer;
        bool ok;
        QString description;
        std::vector<PortalUser> users;
    };
    // The second record lists Name before Id and adds a Mail field. Fields are matched by their
    // name attribute, not by their position, and unknown fields are ignored.
    const QByteArray twoUsers =
        R"(<?xml version="1.0" encoding="UTF-8"?><Response><Status code="0" Description=""/><Data>)"
        R"(<Record><Field name="Id" value="u1"/><Field name="Name" value="张三"/></Record>)"
        R"(<Record><Field name="Name" value="李四"/><Field name="Id" value="u2"/><Field name="Mail" value="x"/></Record>)"
        R"(</Data></Response>)";
    // Ok is expected only when the status code is 0. A missing Status means failure even when
    // valid records follow.
    const std::vector<Case> cases = {
        {"two users", twoUsers, true, "", {{"u1", "张三"}, {"u2", "李四"}}},
        {"a failure code", R"(<Response><Status code="1" Description="x"/></Response>)", false, "x", {}},
        // The code and the description may be on different Status elements: the first of each counts.
        {"code and description apart",
         R"(<R><Status Description="first"/><Status code="2"/><Status code="0" Description="second"/></R>)", false,
         "first", {}},
        {"no status", R"(<Response><Record><Field name="Id" value="u1"/><Field name="Name" value="n"/></Record></Response>)",
         false, "", {}},
        // A Record without its Id or its Name is skipped, not read as empty.
        {"records without Id or Name",
         R"(<R><Status code="0"/><Record><Field name="Id" value="a"/></Record><Record><Field name="Name" value="b"/></Record>)"
         R"(<Record/><Record><Field name="Id" value="c"/><Field name="Name" value=""/></Record></R>)",
         true, "", {{"c", ""}}},
        {"a DTD is not expanded",
         R"(<?xml version="1.0"?><!DOCTYPE SC[<!ENTITY stdd "&amp;stdd;">]><R><Status code="0"/>)"
         R"(<Record><Field name="Id" value="&stdd;"/><Field name="Name" value="n"/></Record></R>)",
         true, "", {{"&stdd;", "n"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PortalAnswer answer = ReadPortalAnswer(c.answer);
        EXPECT_EQ(answer.Ok, c.ok);
        EXPECT_EQ(answer.Description, c.description);
        EXPECT_EQ(answer.Users, c.users);
    }
}

TEST(PortalAnswer, MalformedOrOversizeAnswersFailWithAReason) {
    // An unclosed element, plain text, empty input and mismatched tags each give Ok false, no
    // users and a reason starting with "the answer is not XML".
    for (const QByteArray& bad : {QByteArray("<Response><Status code=\"0\">"), QByteArray("not xml at all"),
                                  QByteArray(""), QByteArray("<a><b></a>")}) {
        SCOPED_TRACE(bad.toStdString());
        const PortalAnswer answer = ReadPortalAnswer(bad);
        EXPECT_FALSE(answer.Ok);
        EXPECT_TRUE(answer.Description.startsWith("the answer is not XML")) << answer.Description.toStdString();
        EXPECT_TRUE(answer.Users.empty());
    }
    // One byte over kMaxPortalAnswerBytes is refused on size. The reason names MiB instead of
    // reporting a parse error.
    const PortalAnswer huge = ReadPortalAnswer(QByteArray(kMaxPortalAnswerBytes + 1, ' '));
    EXPECT_FALSE(huge.Ok);
    EXPECT_TRUE(huge.Description.contains("MiB"));
}

TEST(PortalAnswer, DecodesTheCodePageItsDeclarationNames) {
    std::string gb;
    // The answer is encoded in code page 936 and declares GB2312. A Name of 张三 only comes back if
    // the reader decodes by the declared name rather than as UTF-8.
    ASSERT_TRUE(UnicodeToCodePage(R"(<?xml version="1.0" encoding="GB2312"?><R><Status code="0"/>)"
                                  R"(<Record><Field name="Id" value="u1"/><Field name="Name" value="张三"/></Record></R>)",
                                  936, gb));
    PortalAnswer answer = ReadPortalAnswer(QByteArray::fromStdString(gb));
    ASSERT_TRUE(answer.Ok) << answer.Description.toStdString();
    EXPECT_EQ(answer.Users, (std::vector<PortalUser>{{"u1", "张三"}}));
    // Bytes that are no GB text are refused with a reason, not read as something else.
    answer = ReadPortalAnswer("<?xml version=\"1.0\" encoding=\"gbk\"?><R a=\"\x81\"/>");
    EXPECT_FALSE(answer.Ok);
    EXPECT_FALSE(answer.Description.isEmpty());
}

}  // namespace
}  // namespace kv
