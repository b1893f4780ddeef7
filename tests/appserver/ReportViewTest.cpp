// The report web page: the strict request reader, the page's answers, and the
// page served over TCP (on its own thread, and by kvappserver).
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HttpRequest.h"
#include "ReportViewPage.h"
#include "ReportViewServer.h"
#include "Sanitizer.h"
#include "TestSupport.h"
#include "kv/Automation.h"
#include "kv/ReportFiles.h"
#include "kv/Variant.h"

namespace kv::appserver {
namespace {

// Builds a minimal HTTP/1.1 GET head: the request line, the Host header that the reader demands
// for 1.1, any extra header lines the caller passes (each already ending in CRLF), and the blank
// line that closes the head. No body is added, since the reader refuses any request that announces
// one.
std::string Request(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// ---- the request reader ----

TEST(HttpRequestReader, ReadsAStrictRequestHead) {
    // The head mixes a percent-encoded query, a header value padded with spaces and a tab, and
    // bytes after the blank line that stand for whatever follows the head on the connection.
    const std::string head = "GET /Server/ReportView.aspx?a=1&b=%E6%8A%A5 HTTP/1.1\r\nHost: 127.0.0.1:8211\r\n"
                             "User-Agent:  kv-test \t\r\nContent-Length: 0\r\n\r\nleft over";
    const HttpParseResult r = ParseHttpRequest(head);
    ASSERT_EQ(r.state, HttpParseState::Complete) << r.reason;
    EXPECT_EQ(r.request.method, "GET");
    EXPECT_EQ(r.request.path, "/Server/ReportView.aspx");
    EXPECT_EQ(r.request.query, "a=1&b=%E6%8A%A5");
    EXPECT_EQ(r.request.version, "HTTP/1.1");
    // The lookup uses a lower-case name while the head sends "User-Agent", so names must match
    // without regard to case. The value must come back with its surrounding spaces and tab
    // trimmed.
    ASSERT_NE(r.request.Header("user-agent"), nullptr);
    EXPECT_EQ(*r.request.Header("user-agent"), "kv-test");
    // consumed counts the bytes up to and including the blank line, so a caller knows where the
    // head ends. Here that is the whole input minus the nine bytes of "left over".
    EXPECT_EQ(r.consumed, head.size() - std::string("left over").size());
    // HTTP/1.0 needs no Host.
    EXPECT_EQ(ParseHttpRequest("HEAD / HTTP/1.0\r\n\r\n").state, HttpParseState::Complete);
}

// A request whose target holds a NUL byte: the length comes from the literal
// itself, as a C string would stop at the NUL.
std::string NulInTheLine() {
    static constexpr char bytes[] = "GET /\0 HTTP/1.1\r\nHost: x\r\n\r\n";
    // sizeof includes the literal's closing NUL, so subtracting one keeps the embedded NUL and
    // everything after it but drops the terminator.
    return std::string(bytes, sizeof bytes - 1);
}

TEST(HttpRequestReader, RefusesWhatIsNotStrictHttp) {
    // Small limits make the 431 cases reachable with short inputs: a 256-byte head and at most
    // four headers.
    HttpLimits small;
    small.maxHeadBytes = 256;
    small.maxHeaders = 4;
    // Host plus the five X- headers added below gives six headers, two more than the limit of
    // four.
    std::string manyHeaders = "GET / HTTP/1.1\r\nHost: x\r\n";
    for (int i = 0; i < 5; ++i) manyHeaders += "X-" + std::to_string(i) + ": y\r\n";
    // Each case pairs raw bytes with the expected state and status. Incomplete carries status 0,
    // meaning "read more" rather than "answer now". The unfinished oversized head has 305 bytes
    // and no line end, yet it must already be Bad with 431, so the size limit is applied before
    // the head is complete. The unsupported version gets 505, while every other malformed head
    // gets 400.
    const struct {
        const char* what;
        std::string bytes;
        HttpParseState state;
        int status;
    } cases[] = {
        {"incomplete", "GET / HTTP/1.1\r\nHost: x\r\n", HttpParseState::Incomplete, 0},
        {"bare LF", "GET / HTTP/1.1\nHost: x\n\n", HttpParseState::Bad, 400},
        {"bare LF in a header", "GET / HTTP/1.1\r\nHost: x\nY: z\r\n\r\n", HttpParseState::Bad, 400},
        {"no Host in 1.1", "GET / HTTP/1.1\r\n\r\n", HttpParseState::Bad, 400},
        {"lower-case method", "get / HTTP/1.1\r\nHost: x\r\n\r\n", HttpParseState::Bad, 400},
        {"absolute target", "GET http://x/ HTTP/1.1\r\nHost: x\r\n\r\n", HttpParseState::Bad, 400},
        {"two spaces", "GET  / HTTP/1.1\r\nHost: x\r\n\r\n", HttpParseState::Bad, 400},
        {"raw UTF-8 in the target", "GET /\xE6\x8A\xA5 HTTP/1.1\r\nHost: x\r\n\r\n", HttpParseState::Bad, 400},
        {"HTTP/2.0", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", HttpParseState::Bad, 505},
        {"no version", "GET / FTP/1.1\r\nHost: x\r\n\r\n", HttpParseState::Bad, 400},
        {"folded header", "GET / HTTP/1.1\r\nHost: x\r\n  more\r\n\r\n", HttpParseState::Bad, 400},
        {"header without name", "GET / HTTP/1.1\r\nHost: x\r\n: y\r\n\r\n", HttpParseState::Bad, 400},
        {"space in a name", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", HttpParseState::Bad, 400},
        {"control in a value", std::string("GET / HTTP/1.1\r\nHost: x\x01y\r\n\r\n"), HttpParseState::Bad, 400},
        {"NUL in the line", NulInTheLine(), HttpParseState::Bad, 400},
        {"a body", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\n", HttpParseState::Bad, 400},
        {"chunked", "GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", HttpParseState::Bad, 400},
        {"two lengths", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n",
         HttpParseState::Bad, 400},
        {"length no number", "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", HttpParseState::Bad, 400},
        {"fragment", "GET /a#b HTTP/1.1\r\nHost: x\r\n\r\n", HttpParseState::Bad, 400},
        {"too many headers", manyHeaders + "\r\n", HttpParseState::Bad, 431},
        {"head too large, unfinished", "GET /" + std::string(300, 'a'), HttpParseState::Bad, 431},
        {"head too large, finished", "GET /" + std::string(300, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
         HttpParseState::Bad, 431},
    };
    // Both state and status must match for every case, and any refusal must carry a non-empty
    // reason that the server can show.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpParseResult r = ParseHttpRequest(c.bytes, small);
        EXPECT_EQ(r.state, c.state) << r.reason;
        EXPECT_EQ(r.status, c.status);
        // Only refusals are required to explain themselves; an Incomplete result may leave the
        // reason empty.
        if (r.state == HttpParseState::Bad) {
            EXPECT_FALSE(r.reason.empty());
        }
    }
}

// ParseQuery's result tests as false on refusal and dereferences to the name/value pairs in input
// order.
TEST(HttpRequestReader, DecodesTheQueryTheDialogEncodes) {
    // Values holding '&' and '=' arrive percent-encoded and stay whole.
    const auto pairs = ParseQuery("UserID=A%26B%3DC&DbName=%E8%8A%AC%E6%91%A9&IsPageBreak='N'&Sp=a+b%20c&Empty=&Bare");
    // This is an ASSERT because the dereference below would be invalid if parsing failed.
    ASSERT_TRUE(pairs);
    // '+' decodes to a space just as %20 does. "Empty=" and the bare name "Bare" both yield an
    // empty value. Quotes stay literal. The escaped '&' and '=' stay inside UserID's value instead
    // of splitting it.
    const std::vector<std::pair<std::string, std::string>> expected{
        {"UserID", "A&B=C"}, {"DbName", "芬摩"}, {"IsPageBreak", "'N'"}, {"Sp", "a b c"}, {"Empty", ""}, {"Bare", ""}};
    EXPECT_EQ(*pairs, expected);

    // Each input is refused with a reason: a truncated escape, a non-hex escape, an escaped NUL,
    // bytes that are not valid UTF-8, the same name twice differing only in case, and a broken
    // escape in a name.
    for (const char* bad : {"a=%", "a=%4", "a=%zz", "a=%00", "a=%FF%FE", "a=1&A=2", "%=1"}) {
        SCOPED_TRACE(bad);
        std::string why;
        EXPECT_FALSE(ParseQuery(bad, &why));
        EXPECT_FALSE(why.empty());
    }
}

// ---- the page ----

class ReportViewPageTest : public ::testing::Test {
protected:
    // Each test gets its own temporary tree. The served folder is a subfolder of it, so files
    // written into the tree's top (as the path-trick test does) lie outside what the page serves.
    void SetUp() override {
        folder_ = temp_.Path() + "/Report";
        std::filesystem::create_directories(folder_);
    }
    // The run's web page as the server module writes it.
    void WritePage(const std::string& mainTable, const std::string& html) {
        // ReportFilePath derives the file name from the folder, the main table and the Html kind,
        // so the test writes exactly where the page looks.
        test::WriteFile(ReportFilePath(folder_, mainTable, ReportFileKind::Html), html);
    }
    // Builds the query the report dialog sends, with fixed user, company, database, report id and
    // send key. Culture and main table vary, and `more` is appended without encoding. Several
    // tests later splice one parameter of this string with replace to break it.
    static std::string Target(const std::string& mainTable, const std::string& culture = "zh-CHS",
                              const std::string& more = "") {
        return std::string(kReportViewPath) + "?UserID=DS&CompanyID=C01&DbName=Fenmor&Culture=" + culture +
               "&ReportID=HRWR07&ExtName=&MainTable=" + mainTable + "&IsPageBreak='N'&SendKey=20261213102030" + more;
    }
    // The HTTP reader is bypassed and the page is called directly. Path and query are split at the
    // first '?'. With no '?', substr(0, npos) keeps the whole target as the path and the query
    // stays empty.
    HttpAnswer Answer(const std::string& target, const std::string& method = "GET") {
        HttpRequest request;
        request.method = method;
        request.target = target;
        const std::size_t q = target.find('?');
        request.path = target.substr(0, q);
        request.query = q == std::string::npos ? "" : target.substr(q + 1);
        return ReportViewAnswer(request, folder_);
    }

    test::TempDir temp_;
    std::string folder_;
};

// The run name begins with the report id HRWR07. The "another program's run" case shows the page
// checks that prefix against ReportID.
constexpr const char* kRun = "HRWR0720261213001202612130001";
// The report's body tag is upper-case and carries a class, so the checks below show the inserted
// line is placed after the tag whatever its case or attributes.
constexpr const char* kReportHtml =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>薪资报表</title></head>\n"
    "<BODY class=\"report\"><h1>薪资报表</h1><table border=\"1\"><tr><th>员工</th><th>实发</th></tr>"
    "<tr><td>张伟</td><td>12,345.00</td></tr><tr><td>李娜</td><td>9,876.50</td></tr></table></BODY></html>\n";

TEST_F(ReportViewPageTest, ServesTheRunsPageUnderALineInItsCulture) {
    WritePage(kRun, kReportHtml);
    // Each row lists texts expected in the line above the report. The "ZH-chs" row shows culture
    // names match without regard to case. The fourteen-digit send key is expected back split by
    // dashes and colons.
    const struct {
        const char* culture;
        const char* texts[4];
    } cultures[] = {
        {"en", {"Report HRWR07", "User: DS", "Company: C01", "Requested: 2026-12-13 10:20:30"}},
        {"zh-CHS", {"报表 HRWR07", "用户: DS", "数据库: Fenmor", "请求时间: 2026-12-13 10:20:30"}},
        {"zh-CHT", {"報表 HRWR07", "使用者: DS", "資料庫: Fenmor", "請求時間: 2026-12-13 10:20:30"}},
        {"ZH-chs", {"报表 HRWR07", "用户: DS", "公司: C01", "请求时间"}},
    };
    for (const auto& c : cultures) {
        SCOPED_TRACE(c.culture);
        const HttpAnswer a = Answer(Target(kRun, c.culture));
        ASSERT_EQ(a.status, 200) << a.body;
        EXPECT_EQ(a.contentType, "text/html; charset=utf-8");
        for (const char* text : c.texts) EXPECT_NE(a.body.find(text), std::string::npos) << text;
        // The report itself, whole, with the line right after its body tag.
        EXPECT_NE(a.body.find("<td>张伟</td><td>12,345.00</td>"), std::string::npos);
        // Together with the next check, this places the element marked kv-report-view between the
        // opening body tag and the report's first heading. A missing marker makes find return
        // npos, which fails whichever comparison has it on the left.
        EXPECT_LT(a.body.find("<BODY class=\"report\">"), a.body.find("kv-report-view"));
        EXPECT_LT(a.body.find("kv-report-view"), a.body.find("<h1>薪资报表</h1>"));
    }
    // Values are shown, never run.
    const HttpAnswer a = Answer(Target(kRun, "en").replace(Target(kRun, "en").find("UserID=DS"), 9,
                                                          "UserID=%3Cscript%3Ealert(1)%3C%2Fscript%3E"));
    // The user id is replaced by a percent-encoded script tag. The page must decode it and then
    // emit it as HTML entities, so no live tag reaches the browser.
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.body.find("<script>"), std::string::npos);
    EXPECT_NE(a.body.find("&lt;script&gt;"), std::string::npos);
    // HEAD and percent-encoded names of the run read the same.
    EXPECT_EQ(Answer(Target("HRWR07%32%30261213001202612130001"), "HEAD").status, 200);
}

TEST_F(ReportViewPageTest, AnUnknownReportIsAReadable404InItsCulture) {
    const struct {
        const char* culture;
        const char* text;
    } cases[] = {{"en", "has not been produced"}, {"zh-CHS", "找不到报表"}, {"zh-CHT", "找不到報表"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.culture);
        // A main table with the right report prefix but no file gives 404, a message in the
        // requested culture, and the run name echoed back.
        const HttpAnswer a = Answer(Target("HRWR07NOSUCHRUN0001", c.culture));
        EXPECT_EQ(a.status, 404);
        EXPECT_NE(a.body.find(c.text), std::string::npos) << a.body;
        EXPECT_NE(a.body.find("HRWR07NOSUCHRUN0001"), std::string::npos);
    }
    // A path other than the report page is also a 404.
    EXPECT_EQ(Answer("/Server/Other.aspx?Culture=en").status, 404);
    // The path differs from kReportViewPath only in letter case, yet the answer is about the
    // report: this test wrote no page, so the lookup itself finds nothing.
    EXPECT_EQ(Answer("/server/reportview.ASPX?" + Target(kRun, "en").substr(Target(kRun).find('?') + 1)).status, 404)
        << "no page yet: the path matches, the report is missing";
    // Any method other than GET or HEAD gets 405, with exactly one header whose value lists the
    // two allowed methods.
    const HttpAnswer post = Answer(Target(kRun), "POST");
    EXPECT_EQ(post.status, 405);
    ASSERT_EQ(post.headers.size(), 1u);
    EXPECT_EQ(post.headers[0].second, "GET, HEAD");
}

TEST_F(ReportViewPageTest, BadParametersAreA400ThatSaysWhy) {
    WritePage(kRun, kReportHtml);
    const std::string base = std::string(kReportViewPath) + "?";
    // Each case breaks a single parameter: a missing or unknown culture, a missing main table or
    // report id, a report id that is not the run's prefix, a non-empty ExtName, an IsPageBreak
    // other than the quoted form, an altered send key, a name given twice in another case, a
    // broken escape, and a 300-character value. The body must name the parameter or the problem.
    const struct {
        const char* what;
        std::string target;
        const char* says;
    } cases[] = {
        {"no culture", base + "ReportID=HRWR07&MainTable=" + kRun, "Culture"},
        {"unknown culture", Target(kRun, "fr"), "Culture"},
        {"no main table", base + "Culture=en&ReportID=HRWR07", "MainTable"},
        {"no report", base + "Culture=en&MainTable=" + kRun, "ReportID"},
        {"another program's run", Target(kRun, "en").replace(Target(kRun, "en").find("ReportID=HRWR07"), 15,
                                                             "ReportID=HRWR01"),
         "HRWR01"},
        {"extension elsewhere", Target(kRun, "en").replace(Target(kRun, "en").find("ExtName="), 8, "ExtName=X"),
         "ExtName"},
        {"page break", Target(kRun, "en").replace(Target(kRun, "en").find("'N'"), 3, "maybe"), "IsPageBreak"},
        {"send key", Target(kRun, "en").replace(Target(kRun, "en").find("20261213102030"), 14, "20261399102030"),
         "SendKey"},
        {"twice", Target(kRun, "en") + "&mainTable=" + kRun, "twice"},
        {"broken escape", Target(kRun, "en") + "&X=%G1", "decode"},
        {"too long", Target(kRun, "en") + "&X=" + std::string(300, 'x'), "too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HttpAnswer a = Answer(c.target);
        EXPECT_EQ(a.status, 400);
        EXPECT_NE(a.body.find(c.says), std::string::npos) << a.body;
    }
    // The reason reads in the page's culture when that is known.
    std::string traditional = Target(kRun, "zh-CHT");
    // The fourteen send-key digits become the single character "1".
    traditional.replace(traditional.find("20261213102030"), 14, "1");
    const HttpAnswer a = Answer(traditional);
    EXPECT_EQ(a.status, 400);
    EXPECT_NE(a.body.find("網址"), std::string::npos) << a.body;
}

// The test plants a secret page and a file named after the bare report id in the temp root, which
// is one level above the served folder.
TEST_F(ReportViewPageTest, PathTricksNeverServeAFileOutsideTheReportFolder) {
    const std::string secret = "<html><body>SECRET</body></html>";
    test::WriteFile(temp_.Path() + "/secret.html", secret);
    // A main table that resolved to the bare report id one folder up would expose this file.
    test::WriteFile(temp_.Path() + "/HRWR07.html", secret);
    // The link gets a well-formed run name and sits where real pages live, so refusing it takes
    // more than checking the name.
    std::filesystem::create_symlink(temp_.Path() + "/secret.html",
                                    ReportFilePath(folder_, "HRWR07LINK0001", ReportFileKind::Html));
    // The names try raw and percent-encoded slashes and backslashes with dot segments, an encoded
    // NUL, a trailing dot or slash, and the planted link. Each must end in 400 or 404, and the
    // secret text must never appear.
    for (const std::string mainTable :
         {"HRWR07/../../secret", "HRWR07%2F..%2F..%2Fsecret", "HRWR07..%2F..%2Fsecret", "HRWR07%5C..%5Csecret",
          "HRWR07%00", "HRWR07LINK0001", "HRWR07.", "HRWR07/", "HRWR07%2F"}) {
        SCOPED_TRACE(mainTable);
        const HttpAnswer a = Answer(Target(mainTable, "en"));
        EXPECT_TRUE(a.status == 404 || a.status == 400) << a.status;
        EXPECT_EQ(a.body.find("SECRET"), std::string::npos);
    }
}

// ---- over TCP ----

// One request on a fresh connection; the whole answer, read until the server
// closes (or 5 s pass).
std::string Fetch(quint16 port, const std::string& bytes, int pauseMs = 0) {
    // If the socket cannot be made, the result is an empty string, which StatusOf reads as 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return {};
    // The 5-second receive timeout bounds each recv, so a server that never closes ends the loop
    // below instead of hanging the test.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // The pause falls after connect and before any byte is sent, so the server sees an open
        // but silent connection for that long.
        if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // MSG_NOSIGNAL makes a write to a closed peer return an error instead of raising
            // SIGPIPE. The loop resends after partial writes and stops on any error, then still
            // reads whatever answer the server managed to send.
            const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        char buffer[8192];
        // Reading stops when the server closes (recv returns 0), on an error, or when the timeout
        // elapses, so the result holds everything sent before that point.
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return answer;
}

int StatusOf(const std::string& answer) {
    // rfind at position 0 only tests the prefix. atoi reads the code after the nine-character
    // "HTTP/1.1 " and stops at the following space. Anything else, including an empty answer from
    // a failed connect, gives 0.
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

std::string BodyOf(const std::string& answer) {
    // The body is everything after the first blank line. For example, "HTTP/1.1 200 OK\r\n\r\nabc"
    // gives "abc". An answer without a complete head gives an empty body.
    const std::size_t end = answer.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : answer.substr(end + 4);
}

class ReportViewServerTest : public ReportViewPageTest {
protected:
    // Port 0 lets the system choose a free port, which Port() reports once listening. The folder
    // is the fixture's report folder.
    ReportViewOptions Options() {
        ReportViewOptions o;
        o.port = 0;
        o.folder = folder_;
        return o;
    }
};

TEST_F(ReportViewServerTest, ServesThePageAndItsErrorsOverHttp) {
    WritePage(kRun, kReportHtml);
    ReportViewOptions options = Options();
    // The head limit is lowered to 4 KiB so the 1 MiB header sent below is far beyond it.
    options.limits.maxHeadBytes = 4096;
    // The server listens as soon as it is constructed. Listening() and Error() report whether the
    // bind worked, which is checked before any fetch.
    TReportViewThread page(options);
    ASSERT_TRUE(page.Listening()) << page.Error().toStdString();

    const std::string ok = Fetch(page.Port(), Request(Target(kRun, "zh-CHS")));
    EXPECT_EQ(StatusOf(ok), 200) << ok.substr(0, 200);
    EXPECT_NE(ok.find("\r\nContent-Type: text/html; charset=utf-8\r\n"), std::string::npos);
    // Content-Length must equal the number of bytes actually received after the head.
    EXPECT_NE(ok.find("\r\nContent-Length: " + std::to_string(BodyOf(ok).size()) + "\r\n"), std::string::npos);
    EXPECT_NE(BodyOf(ok).find("<td>张伟</td>"), std::string::npos);
    // HEAD: the same head, no body.
    const std::string head = Fetch(page.Port(), "HEAD " + Target(kRun) + " HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(StatusOf(head), 200);
    // For HEAD, nothing may follow the blank line, so BodyOf returns an empty string.
    EXPECT_EQ(BodyOf(head), "");

    EXPECT_EQ(StatusOf(Fetch(page.Port(), Request(Target("HRWR07NOSUCHRUN0001")))), 404);
    EXPECT_EQ(StatusOf(Fetch(page.Port(), Request(Target(kRun, "xx")))), 400);
    // A bare-LF request is refused with 400 over the wire as well as in the reader.
    EXPECT_EQ(StatusOf(Fetch(page.Port(), "GET / HTTP/1.1\n\n")), 400);
    // A head past the limit is refused without being read to its end.
    const std::string large = Fetch(page.Port(), Request(Target(kRun), "X-Fill: " + std::string(1 << 20, 'a') + "\r\n"));
    EXPECT_EQ(StatusOf(large), 431);
    EXPECT_NE(BodyOf(large).find("too large"), std::string::npos);
}

TEST_F(ReportViewServerTest, ConcurrentRequestsAreAllAnswered) {
    WritePage(kRun, kReportHtml);
    TReportViewThread page(Options());
    ASSERT_TRUE(page.Listening()) << page.Error().toStdString();
    // 24 clients connect at once, each on its own thread and its own connection.
    constexpr int kClients = 24;
    std::vector<std::string> answers(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            // Every third one a missing report, so the answers differ per request.
            answers[i] = Fetch(page.Port(), Request(Target(i % 3 == 0 ? "HRWR07NOSUCHRUN0001" : kRun, "en")), i % 4);
        });
    for (std::thread& t : clients) t.join();
    for (int i = 0; i < kClients; ++i) {
        SCOPED_TRACE(i);
        // Each client checks its own expected status, and every successful client must receive the
        // full report table.
        EXPECT_EQ(StatusOf(answers[i]), i % 3 == 0 ? 404 : 200);
        if (i % 3 != 0) {
            EXPECT_NE(answers[i].find("<td>李娜</td>"), std::string::npos);
        }
    }
}

TEST_F(ReportViewServerTest, SlowAndSurplusClientsAreTurnedAway) {
    WritePage(kRun, kReportHtml);
    ReportViewOptions options = Options();
    // A 300 ms head timeout and two places make both limits easy to reach.
    options.requestTimeoutMs = 300;
    options.maxConnections = 2;
    TReportViewThread page(options);
    ASSERT_TRUE(page.Listening());

    // Two connections that send nothing hold both places; a third is told the page is busy.
    std::string idle[2];
    std::thread holders[2];
    // Empty bytes mean nothing is sent, so each holder keeps its connection open and just waits
    // for the server's answer.
    for (int i = 0; i < 2; ++i) holders[i] = std::thread([&, i] { idle[i] = Fetch(page.Port(), ""); });
    // The 100 ms wait lets both holders connect before the third client arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // With both places taken, the third connection is answered 503 right away instead of being
    // queued.
    EXPECT_EQ(StatusOf(Fetch(page.Port(), Request(Target(kRun)))), 503);
    for (std::thread& t : holders) t.join();
    // The silent ones ran out of time.
    EXPECT_EQ(StatusOf(idle[0]), 408);
    EXPECT_EQ(StatusOf(idle[1]), 408);
    // And then there is room again.
    EXPECT_EQ(StatusOf(Fetch(page.Port(), Request(Target(kRun)))), 200);
}

TEST_F(ReportViewServerTest, AClientThatDoesNotTakeItsAnswerLosesItsPlace) {
    // A page larger than the kernel's socket buffers, so its answer cannot be
    // written while the client does not read.
    std::string large = "<html><body>";
    while (large.size() < 12 * 1024 * 1024) large += "<p>row of a large report</p>\n";
    // The body is filled to at least 12 MiB of repeated rows before the closing tags.
    WritePage(kRun, large + "</body></html>");
    ReportViewOptions options = Options();
    // With a single place, the stalled client blocks all others, which makes the 503 below
    // observable.
    options.maxConnections = 1;
    // The silent reader must be dropped, a reading one never: under the
    // sanitizer the reading client is several times slower.
    options.writeTimeoutMs = test::kUnderAddressSanitizer ? 1500 : 300;
    TReportViewThread page(options);
    ASSERT_TRUE(page.Listening());

    // Built by hand instead of with Fetch because this client must send its request and then never
    // read.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // A 4 KiB receive buffer, set before connect, keeps the client's buffering small so the
    // server's writes stall early.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(page.Port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string request = Request(Target(kRun));
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // 100 ms lets the server start writing and fill the buffers.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // While the stalled client holds the only place, any other client is turned away.
    EXPECT_EQ(StatusOf(Fetch(page.Port(), Request(Target(kRun)))), 503);
    // Twice the write timeout gives the server time to see no progress and drop the stalled
    // connection before it is closed here.
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * options.writeTimeoutMs));
    ::close(fd);
    // The silent reader was dropped: its place is free, and the next one gets the page whole.
    const std::string answer = Fetch(page.Port(), Request(Target(kRun)));
    EXPECT_EQ(StatusOf(answer), 200);
    // The answer must be larger than the raw report because the page adds its own line above it,
    // so this shows the whole report arrived.
    EXPECT_GT(BodyOf(answer).size(), large.size());
}

TEST_F(ReportViewServerTest, TheDaemonServesThePageAndTheScreenshotShowsIt) {
    WritePage(kRun, kReportHtml);
    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The daemon reads the report folder from this variable. Port 0 for both the main and report
    // ports lets the system choose them.
    env.insert(QStringLiteral("KVN_REPORT_DIR"), QString::fromStdString(folder_));
    daemon.setProcessEnvironment(env);
    daemon.start(QString::fromStdString(test::BinDir() + "/kvappserver"),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--report-port"), QStringLiteral("0"),
                  QStringLiteral("--db"), QString::fromStdString(temp_.Path() + "/appserver.sqlite")});
    ASSERT_TRUE(daemon.waitForStarted(10000));
    QByteArray out;
    const QByteArray marker("report page on http://127.0.0.1:");
    // stdout is polled up to 100 times at 100 ms each, about 10 s in all, until the marker line is
    // complete through its newline, so the port number is not read half-written.
    for (int i = 0; i < 100; ++i) {
        daemon.waitForReadyRead(100);
        out += daemon.readAllStandardOutput();
        if (out.contains(marker) && out.mid(out.indexOf(marker)).contains('\n')) break;
    }
    const int at = out.indexOf(marker);
    ASSERT_GE(at, 0) << out.toStdString() << daemon.readAllStandardError().toStdString();
    const QByteArray rest = out.mid(at + marker.size());
    // The port is the text between the marker and the next '/'. For example,
    // "45123/Server/ReportView.aspx" gives 45123. toUInt gives 0 if that text is not a number.
    const quint16 port = static_cast<quint16>(rest.left(rest.indexOf('/')).toUInt());
    // Rebuilding the prefix from the parsed number confirms the announced address ends in the
    // report page's path.
    EXPECT_TRUE(rest.startsWith(QByteArray::number(port) + "/Server/ReportView.aspx"));
    const std::string answer = Fetch(port, Request(Target(kRun, "zh-CHS")));
    EXPECT_EQ(StatusOf(answer), 200);
    daemon.terminate();
    daemon.waitForFinished(5000);

    // The page as a browser would lay it out, for the eye.
    QTextDocument document;
    // The body is laid out 640 pixels wide, and the plain-text checks confirm the line above the
    // report and a figure from the table survive layout.
    document.setHtml(QString::fromStdString(BodyOf(answer)));
    document.setTextWidth(640);
    EXPECT_NE(document.toPlainText().indexOf(QStringLiteral("报表 HRWR07")), -1);
    EXPECT_NE(document.toPlainText().indexOf(QStringLiteral("12,345.00")), -1);
    // The image height comes from the laid-out document plus a 20-pixel margin.
    QImage shot(640, static_cast<int>(document.size().height()) + 20, QImage::Format_RGB32);
    // The image is filled white first, because a new RGB32 image's pixels are not initialised.
    shot.fill(Qt::white);
    QPainter painter(&shot);
    document.drawContents(&painter);
    painter.end();
    const QString dir = QString::fromStdString(test::BinDir()) + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    // The image is saved under the bin folder for a person to look at; the test only checks that
    // the save succeeded.
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/reportview-page.png")));
}

TEST_F(ReportViewServerTest, TheInProcessServerServesThePageWhenAsked) {
    WritePage(kRun, kReportHtml);
    quint16 port = 0;
    {
        // The probe is closed at the end of this block, leaving a port that was free a moment ago
        // for the in-process server to use.
        QTcpServer probe;  // a port that is free now
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    test::ScopedEnv env;
    // The registry file maps the class name to the built shared library, which is how
    // CreateOleObject below finds it.
    env.Set("KVN_REGISTRY", test::WriteFile(temp_.Path() + "/registry.reg",
                                            test::RegistryText("ReportCounterS.dmReportCounter",
                                                               test::BinDir() + "/ReportCounterS.so")));
    env.Set("KVN_APPSERVER_DB", temp_.Path() + "/appserver.sqlite");
    env.Set("KVN_REPORT_DIR", folder_);
    // This variable tells the in-process server which port the page should use.
    env.Set("KVN_REPORTVIEW_PORT", std::to_string(port));
    // Nothing listens before the server is made in process.
    EXPECT_EQ(StatusOf(Fetch(port, Request(Target(kRun)))), 0);
    // Creating the object loads the library, after which the page answers on the chosen port.
    Variant server = CreateOleObject("ReportCounterS.dmReportCounter");
    ASSERT_TRUE(server.ToDispatch());
    const std::string answer = Fetch(port, Request(Target(kRun, "en")));
    EXPECT_EQ(StatusOf(answer), 200) << answer.substr(0, 300);
    EXPECT_NE(BodyOf(answer).find("Report HRWR07"), std::string::npos);
    // The page stays with the process, not with the object.
    server = Variant();
    EXPECT_EQ(StatusOf(Fetch(port, Request(Target("HRWR07NOSUCHRUN0001", "en")))), 404);
}

}  // namespace
}  // namespace kv::appserver
