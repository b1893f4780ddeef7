// A one-answer HTTP server on the loopback interface for the download and
// web-service tests: it answers a request (GET, or POST once its whole body is
// in) with a fixed response. It runs on the test's thread, served by whatever
// event loop the code under test runs while it waits.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <string>

namespace kv::test {

// Answers the first request with a fixed response; closes the connection
// afterwards unless told to keep it open (a stalled server).
class HttpStub {
public:
    explicit HttpStub(QByteArray response, bool close = true) : response_(std::move(response)), close_(close) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (answered_ || !Complete()) return;
                    answered_ = true;
                    socket->write(response_);
                    if (close_) socket->disconnectFromHost();
                });
            }
        });
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + path;
    }
    // Everything the client sent: the request line, the headers and the body.
    const QByteArray& Request() const { return request_; }
    // The body alone (after the blank line).
    QByteArray Body() const {
        const qsizetype end = request_.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray() : request_.mid(end + 4);
    }
    // The value of a request header, found without regard to case; empty when absent.
    QByteArray Header(const QByteArray& name) const {
        const qsizetype end = request_.indexOf("\r\n\r\n");
        for (const QByteArray& line : request_.left(end < 0 ? 0 : end).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) return line.mid(colon + 1).trimmed();
        }
        return {};
    }

private:
    // The headers are in, and as much body as they announce.
    bool Complete() const {
        const qsizetype end = request_.indexOf("\r\n\r\n");
        if (end < 0) return false;
        const QByteArray length = Header("Content-Length");
        return request_.size() - (end + 4) >= (length.isEmpty() ? 0 : length.toLongLong());
    }

    QTcpServer server_;
    QByteArray response_;
    bool close_;
    QByteArray request_;
    bool answered_ = false;
};

// A whole response with Content-Length (announced, when given, instead of the
// body's real size, for a cut transfer).
inline QByteArray Response(const QByteArray& status, const QByteArray& body, qsizetype announced = -1) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(announced < 0 ? body.size() : announced) +
           "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace kv::test
