// The recipient list and the portal texts (see jobs/KvNotifyXml.h).
#include "jobs/KvNotifyXml.h"

#include <QRegularExpression>

#include <pugixml.hpp>

#include <sstream>
#include <string>

#include "platform/CodePage.h"

namespace kv {

namespace {

// The characters XML 1.0 can carry; the others (NUL and the controls other than
// tab and line breaks, lone surrogates, U+FFFE/U+FFFF) are left out, so that the
// server's parser takes what this one writes.
QString XmlText(const QString& text) {
    // Works over UTF-16 code units, so a character outside the BMP arrives as two units and must
    // be checked as a pair before the single-unit rules below.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A valid high/low pair is copied whole and the index skips past the low half, so the
        // surrogate test on the next line only sees halves without a partner.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate()) continue;
        // Only tab, LF and CR survive below U+0020; for example "A\x01B" becomes "AB".
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D) continue;
        if (u == 0xFFFE || u == 0xFFFF) continue;
        out += c;
    }
    return out;
}

// Strips what XML cannot carry first, then converts to UTF-8 for pugixml's narrow-string API.
std::string Utf8(const QString& text) { return XmlText(text).toStdString(); }

QString FromUtf8(const char* text) { return QString::fromUtf8(text); }

// An element as text, without declaration or indentation: what the recipient
// list carries after its declaration.
QString ElementText(const pugi::xml_node& node) {
    std::ostringstream out;
    // Printing an element node rather than the document gives no declaration, and format_raw adds
    // no whitespace, so the caller can prepend its own declaration.
    node.print(out, "", pugi::format_raw, pugi::encoding_utf8);
    return QString::fromStdString(out.str());
}

// Text as an attribute value inside a literal piece of XML.
QString AttributeValue(const QString& text) {
    QString out;
    // Iterates the already filtered text, so only characters XML 1.0 allows get escaped or copied.
    for (const QChar c : XmlText(text)) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        // Line breaks and tabs survive attribute-value normalisation only as references.
        case '\t': out += QLatin1String("&#9;"); break;
        case '\n': out += QLatin1String("&#10;"); break;
        case '\r': out += QLatin1String("&#13;"); break;
        default: out += c;
        }
    }
    return out;
}

// Outside text is parsed without DOCTYPE processing: pugixml never expands
// entities that a DTD declares, and it skips the DTD itself.
constexpr unsigned kParseOptions = pugi::parse_default & ~pugi::parse_doctype;

}  // namespace

QString RecipientsXmlFromRows(const std::vector<RecipientCells>& rows) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("Root");
    int written = 0;
    for (const RecipientCells& cells : rows) {
        // What XML cannot carry is left out first, so that "when not empty" holds
        // for what is written (a cell of control characters writes no attribute).
        RecipientCells row;
        // Every one of the eight columns is filtered into a fresh row, so the emptiness tests
        // below see the filtered values.
        for (std::size_t col = 0; col < row.size(); ++col) row[col] = XmlText(cells[col]);
        // A blank ID names nobody: such a row is skipped like an empty one.
        if (row[rcID].trimmed().isEmpty()) continue;
        ++written;
        // Elements are numbered by rows written, not by grid position, so skipped rows leave no
        // gap; RecipientRowsFromXml looks rows up as R1, R2, ... in that order.
        pugi::xml_node r = root.append_child(("R" + std::to_string(written)).c_str());
        r.append_attribute("ID").set_value(row[rcID].toStdString().c_str());
        r.append_attribute("Name").set_value(row[rcName].toStdString().c_str());
        if (!row[rcMob].isEmpty()) r.append_attribute("Mob").set_value(row[rcMob].toStdString().c_str());
        if (!row[rcMail].isEmpty()) r.append_attribute("Mail").set_value(row[rcMail].toStdString().c_str());
        if (!row[rcType].isEmpty()) {
            // The first character, a surrogate pair kept whole.
            const int length = row[rcType].at(0).isHighSurrogate() && row[rcType].size() > 1 ? 2 : 1;
            r.append_attribute("Type").set_value(row[rcType].left(length).toStdString().c_str());
        }
        std::string msg;
        // Only an exact "Y" counts; cells "Y", "", "y" give Msg "YNN".
        for (int col : {rcMsg, rcSms, rcMailFlag}) msg += row[static_cast<std::size_t>(col)] == u"Y" ? 'Y' : 'N';
        r.append_attribute("Msg").set_value(msg.c_str());
    }
    if (written == 0) return kNoRecipients;
    return kRecipientsDeclaration + ElementText(root);
}

std::vector<RecipientCells> RecipientRowsFromXml(const QString& xml, const QStringList& offeredTypes) {
    // The fallback result is one empty row, returned on every early exit below.
    std::vector<RecipientCells> rows(1);
    const std::string text = xml.toStdString();
    // The limit is checked on the UTF-8 byte length, not the character count.
    if (text.empty() || text.size() > static_cast<std::size_t>(kMaxRecipientsXmlBytes)) return rows;
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8)) return rows;
    const pugi::xml_node root = doc.document_element();
    int children = 0;
    // Counts element children only, stopping at kMaxRecipientRows; text or comment children
    // neither count nor fill rows.
    for (pugi::xml_node child = root.first_child(); child && children < kMaxRecipientRows;
         child = child.next_sibling())
        if (child.type() == pugi::node_element) ++children;
    if (children == 0) return rows;
    rows.assign(static_cast<std::size_t>(children), RecipientCells{});
    for (int k = 1; k <= children; ++k) {
        // Rows are found by name, not position: a root holding R1 and R3 counts two children, so
        // row 1 comes from R1, row 2 stays empty because there is no R2, and R3 is not read.
        const pugi::xml_node r = root.child(("R" + std::to_string(k)).c_str());
        if (!r) continue;
        RecipientCells& row = rows[static_cast<std::size_t>(k - 1)];
        row[rcID] = FromUtf8(r.attribute("ID").value());
        row[rcName] = FromUtf8(r.attribute("Name").value());
        if (const pugi::xml_attribute mob = r.attribute("Mob")) row[rcMob] = FromUtf8(mob.value());
        if (const pugi::xml_attribute mail = r.attribute("Mail")) row[rcMail] = FromUtf8(mail.value());
        const QString type = FromUtf8(r.attribute("Type").value());
        for (const QString& offered : offeredTypes)
            if (!type.isEmpty() && offered.startsWith(type.at(0))) {
                row[rcType] = offered;
                break;
            }
        const QString msg = FromUtf8(r.attribute("Msg").value());
        for (int i = 0; i < 3; ++i)
            if (i < msg.size() && msg[i] == u'Y') row[static_cast<std::size_t>(rcMsg + i)] = QStringLiteral("Y");
    }
    return rows;
}

QString DefaultRecipientsXml(const QString& userId) {
    pugi::xml_document doc;
    pugi::xml_node r = doc.append_child("Root").append_child("R1");
    // The ID goes through Utf8, so control characters in it are dropped like in grid rows.
    r.append_attribute("ID").set_value(Utf8(userId).c_str());
    r.append_attribute("Name").set_value("");
    // Type "5" is the first character of kPortalUserType, so on load it matches the portal type
    // whenever that type is offered.
    r.append_attribute("Type").set_value("5");
    r.append_attribute("Msg").set_value("YNN");
    return kRecipientsDeclaration + ElementText(doc.document_element());
}

QString PortalLocale(const QString& systemCodePage) {
    if (systemCodePage == u"936") return QStringLiteral("zh_CN");
    if (systemCodePage == u"950") return QStringLiteral("zh_TW");
    // Every other code page, including an empty string, falls through to this value.
    return QStringLiteral("ch_US");
}

QString PortalUserRequest(const QString& userId, const QString& companyId, const QString& systemCodePage) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request>   <Access>     <Authentication user=\"") +
           AttributeValue(userId) + QStringLiteral("\" password=\"\"/> ") +
           QStringLiteral("    <Connection application=\"TAVIK\" source=\"\"/> ") +
           QStringLiteral("    <Organization name=\"") + AttributeValue(companyId) + QStringLiteral("\"/> ") +
           QStringLiteral("    <Locale language=\"") + PortalLocale(systemCodePage) + QStringLiteral("\"/> ") +
           QStringLiteral("  </Access> ") + QStringLiteral("  <RequestContent/> ") + QStringLiteral("</Request>");
}

PortalAnswer ReadPortalAnswer(const QByteArray& answer) {
    PortalAnswer result;
    if (answer.size() > kMaxPortalAnswerBytes) {
        // With the 8 MiB limit the message reads "larger than 8 MiB".
        result.Description = QStringLiteral("the answer is larger than %1 MiB").arg(kMaxPortalAnswerBytes >> 20);
        return result;
    }
    // pugixml reads UTF-8 and UTF-16/32 by themselves; the Chinese code pages a
    // declaration may name are decoded here first.
    std::string bytes = answer.toStdString();
    pugi::xml_encoding encoding = pugi::encoding_auto;
    static const QRegularExpression declared(QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([^\"']*)[\"']"),
                                             QRegularExpression::CaseInsensitiveOption);
    // Latin-1 maps each byte to one character, so the ASCII declaration can be matched whatever
    // the real encoding; only the first 200 bytes are searched.
    const QRegularExpressionMatch match = declared.match(QString::fromLatin1(answer.left(200)));
    if (match.hasMatch()) {
        // Lower-cased so "GBK" and "gbk" compare alike.
        const QString name = match.captured(1).toLower();
        int codePage = 0;
        if (name == u"gb2312" || name == u"gbk" || name == u"gb18030" || name == u"cp936") codePage = 936;
        if (name == u"big5" || name == u"cp950") codePage = 950;
        // Any other declared name, such as "utf-8", keeps encoding_auto and lets pugixml detect
        // the encoding itself.
        if (codePage != 0) {
            std::string utf8;
            if (!CodePageToUnicode(bytes, codePage, utf8)) {
                result.Description = QStringLiteral("the answer is not valid %1 text").arg(match.captured(1));
                return result;
            }
            bytes.swap(utf8);
            // With an explicit encoding pugixml reads the converted bytes as UTF-8 rather than
            // following the declaration, which still names the code page.
            encoding = pugi::encoding_utf8;
        }
    }
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size(), kParseOptions, encoding);
    if (!parsed) {
        result.Description = QStringLiteral("the answer is not XML (%1 at byte %2)")
                                 .arg(QString::fromUtf8(parsed.description()))
                                 .arg(parsed.offset);
        return result;
    }
    // select_node returns the first Status carrying a code attribute, in document order.
    const pugi::xpath_node status = doc.select_node("//Status[@code]");
    if (!status || std::string(status.node().attribute("code").value()) != "0") {
        // This is the first Status with a Description, which need not be the element checked
        // above; with none, the empty node yields an empty description.
        result.Description = FromUtf8(doc.select_node("//Status[@Description]").node().attribute("Description").value());
        return result;
    }
    result.Ok = true;
    // Records are collected at any depth, and each one's fields must be direct Field children
    // whose name attribute is "Id" or "Name".
    for (const pugi::xpath_node& record : doc.select_nodes("//Record")) {
        const pugi::xml_node id = record.node().find_child_by_attribute("Field", "name", "Id");
        const pugi::xml_node name = record.node().find_child_by_attribute("Field", "name", "Name");
        if (!id || !name) continue;
        // A Field without a value attribute contributes an empty string.
        result.Users.push_back({FromUtf8(id.attribute("value").value()), FromUtf8(name.attribute("value").value())});
    }
    return result;
}

}  // namespace kv
