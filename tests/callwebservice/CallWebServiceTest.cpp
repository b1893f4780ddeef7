// The web-service library CallWebService.so in a process with a Qt application
// object: what reaches the server, what lands in the answer file, and every way a
// call can fail without hanging its caller or touching the answer file.
#include <QByteArray>
#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CallWebServiceLib.h"
#include "HttpTestSupport.h"
#include "TestSupport.h"

namespace kv {
namespace {

using test::CallOutcome;
using test::CallService;
using test::HttpStub;
using test::Response;
using test::TempDir;

TEST(CallWebService, PostsTheRequestUnderTheOperationAndWritesTheAnswer) {
    ASSERT_NE(test::CallWebServiceEntry(), nullptr);
    const QByteArray answer = "<Answer><Status code=\"0\"/><Name value=\"王小明 &amp; Co\"/></Answer>";
    HttpStub stub(Response("200 OK", answer));
    TempDir dir;
    const std::string request = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Request user=\"张三\"/>";
    const CallOutcome outcome = CallService(stub.Url("/portal/ws"), "PORTAL.getAllUser", request, dir.File("a.tmp"));
    EXPECT_EQ(outcome.code, CWS_OK) << outcome.error;
    EXPECT_EQ(outcome.error, "");
    EXPECT_TRUE(stub.Request().startsWith("POST /portal/ws HTTP/1.1\r\n")) << stub.Request().left(80).toStdString();
    EXPECT_EQ(stub.Body().toStdString(), request);
    EXPECT_EQ(stub.Header("SOAPAction"), "\"PORTAL.getAllUser\"");
    EXPECT_EQ(stub.Header("Content-Type"), "text/xml; charset=utf-8");
    EXPECT_EQ(test::ReadFile(dir.File("a.tmp")), answer.toStdString());
    // Written under a temporary name and renamed: nothing else is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// A temporary redirect keeps the method and the body: the request arrives whole
// at the second address.
TEST(CallWebService, FollowsARedirectToAnotherHttpAddress) {
    HttpStub target(Response("200 OK", "<Moved/>"));
    HttpStub first("HTTP/1.1 307 Temporary Redirect\r\nLocation: " + QByteArray::fromStdString(target.Url("/new")) +
                   "\r\nContent-Length: 0\r\n\r\n");
    TempDir dir;
    const CallOutcome outcome = CallService(first.Url("/old"), "Op", "<R>body</R>", dir.File("a.tmp"));
    EXPECT_EQ(outcome.code, CWS_OK) << outcome.error;
    EXPECT_TRUE(target.Request().startsWith("POST /new ")) << target.Request().left(40).toStdString();
    EXPECT_EQ(target.Body(), "<R>body</R>");
    EXPECT_EQ(target.Header("SOAPAction"), "\"Op\"");
    EXPECT_EQ(test::ReadFile(dir.File("a.tmp")), "<Moved/>");
}

TEST(CallWebService, AnErrorStatusIsReportedWithItsBodyWritten) {
    const QByteArray fault = "<Fault><faultstring>server down</faultstring></Fault>";
    HttpStub stub(Response("500 Internal Server Error", fault));
    TempDir dir;
    const CallOutcome outcome = CallService(stub.Url("/"), "Op", "<R/>", dir.File("a.tmp"));
    EXPECT_EQ(outcome.code, CWS_HTTP_STATUS);
    EXPECT_NE(outcome.error.find("500"), std::string::npos) << outcome.error;
    EXPECT_EQ(test::ReadFile(dir.File("a.tmp")), fault.toStdString());
}

// A port nothing listens on: taken from a server that is closed again.
std::string RefusedUrl() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    const std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/";
    server.close();
    return url;
}

// Failures without an answer: the call comes back with its reason and the
// answer file keeps what it held.
TEST(CallWebService, FailuresWithoutAnAnswerLeaveTheAnswerFileAlone) {
    test::ScopedEnv timeout("KVN_CALLWEBSERVICE_TIMEOUT_MS", "300");
    const QByteArray big(CWS_MAX_ANSWER_BYTES + 1, 'x');
    struct Case {
        const char* name;
        QByteArray response;  // empty: the server never answers
        bool close;
        int code;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"never answers", {}, false, CWS_TIMEOUT, "300 ms"},
        {"answers half and stalls", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n<Ans", false, CWS_TIMEOUT, "300 ms"},
        {"announces too much", "HTTP/1.1 200 OK\r\nContent-Length: 8388609\r\n\r\n<A", false, CWS_TOO_LARGE, "8 MiB"},
        {"sends too much", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big, true, CWS_TOO_LARGE, "8 MiB"},
        {"cuts the answer", Response("200 OK", "<Answer/>", 50), true, CWS_CONNECTION, ""},
        {"redirects elsewhere", "HTTP/1.1 307 Temporary Redirect\r\nLocation: ftp://127.0.0.1/x\r\nContent-Length: 0\r\n\r\n",
         true, CWS_UNSUPPORTED, "ftp://127.0.0.1/x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpStub stub(c.response, c.close);
        TempDir dir;
        const std::string file = dir.Write("a.tmp", "before");
        const CallOutcome outcome = CallService(stub.Url("/"), "Op", "<R/>", file);
        EXPECT_EQ(outcome.code, c.code) << outcome.error;
        EXPECT_NE(outcome.error.find(c.reason), std::string::npos) << outcome.error;
        EXPECT_EQ(test::ReadFile(file), "before");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
    }
    TempDir dir;
    const std::string file = dir.Write("a.tmp", "before");
    const CallOutcome refused = CallService(RefusedUrl(), "Op", "<R/>", file);
    EXPECT_EQ(refused.code, CWS_CONNECTION) << refused.error;
    EXPECT_NE(refused.error, "");
    EXPECT_EQ(test::ReadFile(file), "before");
}

// Arguments that are refused before anything is sent.
TEST(CallWebService, BadArgumentsAreRefusedBeforeAnythingIsSent) {
    HttpStub stub(Response("200 OK", "<A/>"));
    TempDir dir;
    struct Case {
        std::string address;
        const char* operation;
        std::string file;
        int code;
    };
    const std::vector<Case> cases = {
        {stub.Url("/"), "Op\r\nX-Injected: 1", dir.File("a"), CWS_INVALID_ARGUMENT},
        {stub.Url("/"), "Op\"", dir.File("a"), CWS_INVALID_ARGUMENT},
        {"", "Op", dir.File("a"), CWS_INVALID_ARGUMENT},
        {stub.Url("/"), "Op", "", CWS_INVALID_ARGUMENT},
        {"ftp://127.0.0.1/x", "Op", dir.File("a"), CWS_UNSUPPORTED},
        {"file:///etc/passwd", "Op", dir.File("a"), CWS_UNSUPPORTED},
        {"not an address", "Op", dir.File("a"), CWS_INVALID_ARGUMENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " / " + c.operation);
        const CallOutcome outcome = CallService(c.address, c.operation, "<R/>", c.file);
        EXPECT_EQ(outcome.code, c.code) << outcome.error;
        EXPECT_NE(outcome.error, "");
    }
    EXPECT_TRUE(stub.Request().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("a")));
}

TEST(CallWebService, AnAnswerFileThatCannotBeWrittenIsReported) {
    HttpStub stub(Response("200 OK", "<A/>"));
    TempDir dir;
    const CallOutcome outcome = CallService(stub.Url("/"), "Op", "<R/>", dir.File("missing/a.tmp"));
    EXPECT_EQ(outcome.code, CWS_ANSWER_FILE);
    EXPECT_NE(outcome.error.find("missing/a.tmp"), std::string::npos) << outcome.error;
}

// Called from a handler while the thread already runs an event loop (a modal
// dialog's): the call runs a loop of its own and returns to the outer one.
TEST(CallWebService, WorksInsideARunningEventLoop) {
    HttpStub stub(Response("200 OK", "<A/>"));
    TempDir dir;
    CallOutcome outcome;
    QEventLoop outer;
    bool outerStillRuns = false;
    QTimer::singleShot(0, &outer, [&] {
        outcome = CallService(stub.Url("/"), "Op", "<R/>", dir.File("a.tmp"));
        QTimer::singleShot(0, &outer, [&] {
            outerStillRuns = true;
            outer.quit();
        });
    });
    QTimer::singleShot(30000, &outer, &QEventLoop::quit);
    outer.exec();
    EXPECT_EQ(outcome.code, CWS_OK) << outcome.error;
    EXPECT_TRUE(outerStillRuns);
    EXPECT_EQ(test::ReadFile(dir.File("a.tmp")), "<A/>");
}

TEST(CallWebService, AShortErrorBufferGetsATextCutAtACharacterBoundary) {
    TempDir dir;
    char buffer[4];
    std::memset(buffer, 'x', sizeof buffer);
    // The reason starts with the address, "éé" (four bytes): only whole characters fit.
    const int code = test::CallWebServiceEntry()("éé", "Op", "", dir.File("a").c_str(), buffer, sizeof buffer);
    EXPECT_EQ(code, CWS_INVALID_ARGUMENT);
    EXPECT_STREQ(buffer, "é");
    EXPECT_EQ(test::CallWebServiceEntry()(nullptr, nullptr, nullptr, nullptr, nullptr, 0), CWS_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace kv
