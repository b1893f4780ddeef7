// A one-answer HTTP server on the loopback interface for the download tests: it
// answers every GET with a fixed response. It runs on the test's thread, served by
// whatever event loop the code under test runs while it waits.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <string>

namespace kv::test {

// Answers every GET with a fixed response; closes the connection afterwards unless
// told to keep it open (a stalled server).
class HttpStub {
public:
    explicit HttpStub(QByteArray response, bool close = true) : response_(std::move(response)), close_(close) {
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    request_ += socket->readAll();
                    if (!request_.contains("\r\n\r\n") || answered_) return;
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
    const QByteArray& Request() const { return request_; }

private:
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
