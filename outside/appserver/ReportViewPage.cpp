/*
 * Builds the HTTP answers of the report page. ReportViewAnswer checks the method, the path and the
 * query parameters in turn, and picks the page texts from Culture. It then reads the run's HTML
 * file from the report folder and inserts a banner after the body tag. Every failure becomes a
 * small HTML page from MessagePage, in English until Culture has been read and in the chosen
 * language after that. ResponseBytes turns any answer into the bytes of an HTTP/1.1 response that
 * closes the connection.
 */
#include "ReportViewPage.h"

#include <QDateTime>
#include <QFileInfo>
#include <QString>

#include <strings.h>

#include "kv/BoundedFile.h"
#include "kv/ReportFiles.h"

namespace kv::appserver {

namespace {

// The longest value a parameter may have; the real ones are a few dozen bytes.
constexpr std::size_t kMaxValueBytes = 256;

// One language's strings for the banner and the message pages; lang goes into the html lang
// attribute, and notFound and bad each take one %1 argument.
struct PageTexts {
    const char* lang;
    const char* report;
    const char* user;
    const char* company;
    const char* database;
    const char* requested;
    const char* notFoundTitle;
    const char* notFound;  // %1: the main table
    const char* badTitle;
    const char* bad;  // %1: what is wrong
};

constexpr PageTexts kEnglish{"en",
                             "Report",
                             "User",
                             "Company",
                             "Database",
                             "Requested",
                             "Report not found",
                             "The report %1 has not been produced, or it has no web page.",
                             "Bad address",
                             "The address of the report is not valid: %1"};
constexpr PageTexts kSimplified{"zh-CN", "报表", "用户", "公司", "数据库", "请求时间",
                                "找不到报表", "报表 %1 尚未产生，或没有网页格式。", "网址不正确",
                                "报表网址的参数不正确：%1"};
constexpr PageTexts kTraditional{"zh-TW", "報表", "使用者", "公司", "資料庫", "請求時間",
                                 "找不到報表", "報表 %1 尚未產生，或沒有網頁格式。", "網址不正確",
                                 "報表網址的參數不正確：%1"};

// Culture matches without regard to case. The address names zh-CHS and zh-CHT, while the page's
// lang attribute says zh-CN and zh-TW. Any other value, including an empty one, gives nullptr,
// which the caller turns into a 400.
const PageTexts* TextsOf(const std::string& culture) {
    if (strcasecmp(culture.c_str(), "en") == 0) return &kEnglish;
    if (strcasecmp(culture.c_str(), "zh-CHS") == 0) return &kSimplified;
    if (strcasecmp(culture.c_str(), "zh-CHT") == 0) return &kTraditional;
    return nullptr;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
QString Html(const std::string& s) { return Q(s).toHtmlEscaped(); }

// Reason phrase for the status line and for ErrorAnswer's title; a code not listed here still goes
// out, with the phrase Error.
const char* StatusText(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    default: return "Error";
    }
}

// %2 appears twice, so the title fills both the title element and the heading. Title and message
// are HTML-escaped here, so query text quoted inside a message shows as text rather than markup.
HttpAnswer MessagePage(int status, const PageTexts& texts, const QString& title, const QString& message) {
    HttpAnswer answer;
    answer.status = status;
    answer.body = QStringLiteral("<!DOCTYPE html>\n<html lang=\"%1\"><head><meta charset=\"utf-8\"><title>%2</title></head>"
                                 "<body><h1>%2</h1><p>%3</p></body></html>\n")
                      .arg(QLatin1String(texts.lang), title.toHtmlEscaped(), message.toHtmlEscaped())
                      .toStdString();
    return answer;
}

// Always a 400; why is written in English and is set into the chosen language's sentence.
HttpAnswer BadAddress(const PageTexts& texts, const std::string& why) {
    return MessagePage(400, texts, QString::fromUtf8(texts.badTitle), QString::fromUtf8(texts.bad).arg(Q(why)));
}

// Case-insensitive prefix test: ReportID R01 accepts MainTable r01J7_A.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && strncasecmp(text.c_str(), prefix.c_str(), prefix.size()) == 0;
}

// Case-sensitive, unlike the prefix test: ExtName _A accepts MainTable R01J7_A but not R01J7_a,
// and an empty suffix always matches.
bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The file, resolved, lies in the folder, resolved; a link out of it does not count.
bool InsideFolder(const QString& file, const QString& folder) {
    // canonicalFilePath resolves links and .. and is empty for a path that does not exist, so a
    // missing file or folder fails here. The added slash keeps folder /r from claiming /r2/x.
    const QString canonicalFile = QFileInfo(file).canonicalFilePath();
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    return !canonicalFile.isEmpty() && !canonicalFolder.isEmpty() &&
           canonicalFile.startsWith(canonicalFolder + QLatin1Char('/'));
}

// The page's own line above the report: what it is and for whom, in its culture.
std::string Banner(const PageTexts& t, const std::string& reportId, const std::string& user, const std::string& company,
                   const std::string& database, const QDateTime& requested) {
    // Values from the address go through Html before reaching the markup; labels come from
    // PageTexts.
    QString line = QStringLiteral("<div class=\"kv-report-view\" style=\"font:13px sans-serif;background:#eef2f7;"
                                  "border-bottom:1px solid #b8c4d6;padding:6px 10px;margin-bottom:8px\">"
                                  "<strong>%1 %2</strong>")
                       .arg(QString::fromUtf8(t.report), Html(reportId));
    // Appends " · label: value" only for a non-empty value, so a parameter missing from the
    // address leaves no empty label.
    const auto item = [&line](const char* label, const QString& value) {
        if (!value.isEmpty()) line += QStringLiteral(" &middot; %1: %2").arg(QString::fromUtf8(label), value);
    };
    item(t.user, Html(user));
    item(t.company, Html(company));
    item(t.database, Html(database));
    // Shown only when SendKey was given and parsed; without SendKey, requested stays invalid.
    if (requested.isValid()) item(t.requested, requested.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    line += QStringLiteral("</div>\n");
    return line.toStdString();
}

// The banner goes right after the opening body tag, or first when there is none.
void InsertBanner(std::string& page, const std::string& banner) {
    std::size_t at = std::string::npos;
    // Scans each '<' for a case-insensitive <body followed by '>', whitespace or the end of the
    // page, so a tag such as <bodyx> is passed over.
    for (std::size_t i = page.find('<'); i != std::string::npos; i = page.find('<', i + 1)) {
        if (strncasecmp(page.c_str() + i, "<body", 5) == 0 &&
            (i + 5 == page.size() || page[i + 5] == '>' || page[i + 5] == ' ' || page[i + 5] == '\t' ||
             page[i + 5] == '\r' || page[i + 5] == '\n')) {
            // The banner goes after the tag's closing '>', past any attributes: in <BODY class=x>
            // it lands after the '>'. If no '>' follows, at stays npos and the banner goes first.
            at = page.find('>', i);
            break;
        }
    }
    page.insert(at == std::string::npos ? 0 : at + 1, banner);
}

}  // namespace

// Readable page for requests refused before the report logic, always in English, with the status
// phrase as title.
HttpAnswer ErrorAnswer(int status, const std::string& reason) {
    return MessagePage(status, kEnglish, QString::fromLatin1(StatusText(status)), Q(reason));
}

// Checks run in a fixed order and the first failure answers: method, path, query syntax, value
// lengths, Culture, then the report parameters in the chosen language, then the file. Only a page
// that was read and given its banner returns the default 200.
HttpAnswer ReportViewAnswer(const HttpRequest& request, const std::string& folder) {
    if (request.method != "GET" && request.method != "HEAD") {
        // A 405 lists the accepted methods in an Allow header.
        HttpAnswer answer = ErrorAnswer(405, "the report page answers GET and HEAD only");
        answer.headers.emplace_back("Allow", "GET, HEAD");
        return answer;
    }
    // The path matches without regard to case; the echoed path is cut to kMaxValueBytes so a long
    // path cannot make the error page grow with it.
    if (strcasecmp(request.path.c_str(), kReportViewPath) != 0)
        return ErrorAnswer(404, "there is no page " + request.path.substr(0, kMaxValueBytes));

    std::string why;
    // ParseQuery fills why when the query cannot be parsed; Culture is not known yet, so this page
    // is in English.
    const auto pairs = ParseQuery(request.query, &why);
    if (!pairs) return BadAddress(kEnglish, why);
    // The first pair whose name matches without regard to case wins, so when a name appears twice
    // the earlier value is used.
    const auto value = [&pairs](const char* name) -> const std::string* {
        for (const auto& [key, v] : *pairs)
            if (strcasecmp(key.c_str(), name) == 0) return &v;
        return nullptr;
    };
    // Every parameter is bounded before any is used, including ones this page never reads.
    for (const auto& [key, v] : *pairs)
        if (v.size() > kMaxValueBytes) return BadAddress(kEnglish, "the parameter " + key + " is too long");

    const std::string* culture = value("Culture");
    if (!culture) return BadAddress(kEnglish, "Culture is missing");
    const PageTexts* texts = TextsOf(*culture);
    if (!texts) return BadAddress(kEnglish, "Culture must be en, zh-CHS or zh-CHT, not \"" + *culture + "\"");
    const std::string empty;
    const std::string* mainTable = value("MainTable");
    const std::string* reportId = value("ReportID");
    const std::string* extName = value("ExtName");
    // An empty MainTable or ReportID counts as missing; ExtName, IsPageBreak and SendKey are
    // optional but checked when present.
    if (!mainTable || mainTable->empty()) return BadAddress(*texts, "MainTable is missing");
    if (!reportId || reportId->empty()) return BadAddress(*texts, "ReportID is missing");
    if (!StartsWithNoCase(*mainTable, *reportId)) return BadAddress(*texts, "MainTable is not a run of " + *reportId);
    if (extName && !EndsWith(*mainTable, *extName)) return BadAddress(*texts, "MainTable does not end with ExtName");
    if (const std::string* pageBreak = value("IsPageBreak")) {
        // IsPageBreak is only checked here, not used further; four spellings pass, compared with
        // case.
        if (*pageBreak != "'N'" && *pageBreak != "'Y'" && *pageBreak != "N" && *pageBreak != "Y")
            return BadAddress(*texts, "IsPageBreak must be 'N' or 'Y'");
    }
    QDateTime requested;
    if (const std::string* sendKey = value("SendKey")) {
        // Both tests are needed: the length rule rejects forms other than exactly 14 characters,
        // and the parse rejects 14 digits that name no real moment, such as a thirteenth month.
        requested = QDateTime::fromString(Q(*sendKey), QStringLiteral("yyyyMMddHHmmss"));
        if (sendKey->size() != 14 || !requested.isValid())
            return BadAddress(*texts, "SendKey must be a moment written YYYYMMDDHHMMSS");
    }

    const std::string path = ReportFilePath(folder, *mainTable, ReportFileKind::Html);
    std::string page;
    // A path outside the folder and a path that is not a regular file both give the same 404, in
    // the chosen language, naming MainTable.
    if (!InsideFolder(Q(path), Q(folder)) || !QFileInfo(Q(path)).isFile())
        return MessagePage(404, *texts, QString::fromUtf8(texts->notFoundTitle),
                           QString::fromUtf8(texts->notFound).arg(Q(*mainTable)));
    // A read failure, including a file over kMaxReportPageBytes, gives a 500 whose text does not
    // pass on why.
    if (!ReadRegularFile(path, kMaxReportPageBytes, page, &why))
        return MessagePage(500, *texts, QString::fromLatin1(StatusText(500)),
                           QStringLiteral("The report page cannot be served."));
    // Absent parameters read as the empty string, which Banner then leaves out.
    const auto text = [&](const char* name) { return value(name) ? *value(name) : empty; };
    InsertBanner(page, Banner(*texts, *reportId, text("UserID"), text("CompanyID"), text("DbName"), requested));
    HttpAnswer answer;
    answer.body = std::move(page);
    return answer;
}

std::string ResponseBytes(const HttpAnswer& answer, bool headOnly) {
    // Content-Length is the body's size even when headOnly drops the body, so a HEAD reports what
    // the GET would send. The fixed headers come first, then answer.headers in order.
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + StatusText(answer.status) + "\r\n";
    out += "Content-Type: " + answer.contentType + "\r\n";
    out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n";
    for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
    out += "\r\n";
    if (!headOnly) out += answer.body;
    return out;
}

}  // namespace kv::appserver
