// The web-service library in a process without a Qt application object (a host
// that does not use Qt): the call makes what it needs and leaves nothing behind.
// The server runs on a thread of its own, since nothing here runs an event loop.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "CallWebServiceLib.h"
#include "TestSupport.h"

namespace kv {
namespace {

// Accepts one connection on loopback, reads the request up to the end of its
// announced body, sends the response and closes.
class ThreadServer {
public:
    // `record` receives what the client sent; read it once the server is gone.
    ThreadServer(std::string response, std::string& record) : response_(std::move(response)), request_(record) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(fd_, 1), 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~ThreadServer() {
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/ws"; }

private:
    void Serve() {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        char buffer[4096];
        for (;;) {
            const std::size_t end = request_.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::size_t at = request_.find("Content-Length: ");
                const std::size_t body = at == std::string::npos ? 0 : std::stoul(request_.substr(at + 16));
                if (request_.size() >= end + 4 + body) break;
            }
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            request_.append(buffer, static_cast<std::size_t>(n));
        }
        ::send(client, response_.data(), response_.size(), MSG_NOSIGNAL);
        ::shutdown(client, SHUT_WR);
        while (::recv(client, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(client);
    }

    int fd_ = -1;
    int port_ = 0;
    std::string response_;
    std::string& request_;
    std::thread thread_;
};

TEST(CallWebServiceWithoutQt, CallsTwiceAndLeavesNoApplicationObjectBehind) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ASSERT_NE(test::CallWebServiceEntry(), nullptr);
    test::TempDir dir;
    for (const char* answer : {"<First/>", "<Second/>"}) {
        SCOPED_TRACE(answer);
        std::string request;
        test::CallOutcome outcome;
        {
            ThreadServer server("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(std::strlen(answer)) +
                                    "\r\nConnection: close\r\n\r\n" + answer,
                                request);
            outcome = test::CallService(server.Url(), "PORTAL.getAllUser", "<Request/>", dir.File("a.tmp"));
        }
        EXPECT_EQ(outcome.code, CWS_OK) << outcome.error;
        EXPECT_EQ(test::ReadFile(dir.File("a.tmp")), answer);
        EXPECT_NE(request.find("SOAPAction: \"PORTAL.getAllUser\""), std::string::npos) << request;
        EXPECT_EQ(QCoreApplication::instance(), nullptr);
    }
}

// Two threads of a host without Qt call at once: each gets its own answer.
TEST(CallWebServiceWithoutQt, CallsFromTwoThreadsAtOnce) {
    test::TempDir dir;
    std::string requests[2];
    test::CallOutcome outcomes[2];
    {
        ThreadServer first("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n<A/>", requests[0]);
        ThreadServer second("HTTP/1.1 200 OK\r\nContent-Length: 4\r\nConnection: close\r\n\r\n<B/>", requests[1]);
        std::thread a([&] { outcomes[0] = test::CallService(first.Url(), "A", "<a/>", dir.File("a.tmp")); });
        std::thread b([&] { outcomes[1] = test::CallService(second.Url(), "B", "<b/>", dir.File("b.tmp")); });
        a.join();
        b.join();
    }
    EXPECT_EQ(outcomes[0].code, CWS_OK) << outcomes[0].error;
    EXPECT_EQ(outcomes[1].code, CWS_OK) << outcomes[1].error;
    EXPECT_EQ(test::ReadFile(dir.File("a.tmp")), "<A/>");
    EXPECT_EQ(test::ReadFile(dir.File("b.tmp")), "<B/>");
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

}  // namespace
}  // namespace kv
