/*
 * Serves the report page over TCP, one request per connection. TReportViewServer accepts sockets
 * and refuses those over maxConnections with a 503. Each other socket goes to a
 * TReportViewConnection, which gathers the request head, answers through ReportViewAnswer and
 * closes. TReportViewThread runs a server on a thread of its own, and StartInProcessReportView
 * starts one such thread per process when the environment names a port.
 */
#include "ReportViewServer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <mutex>
#include <optional>

#include "ReportViewPage.h"
#include "kv/ReportFiles.h"

namespace kv::appserver {

namespace {

// One request on one connection: the head is gathered up to the limit, answered,
// and the connection closed once the answer is written.
class TReportViewConnection : public QObject {
public:
    // Takes ownership of the socket and deletes itself when the peer disconnects or the socket
    // fails into the unconnected state. Read runs once at the end for bytes already buffered
    // before readyRead was connected.
    TReportViewConnection(QTcpSocket* socket, const ReportViewOptions& options, QObject* server)
        : QObject(server), socket_(socket), options_(options) {
        socket_->setParent(this);
        // A buffer one byte over the limit lets a head longer than maxHeadBytes reach
        // ParseHttpRequest while keeping the socket from buffering more.
        socket_->setReadBufferSize(static_cast<qint64>(options_.limits.maxHeadBytes) + 1);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { Read(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (socket_->state() == QAbstractSocket::UnconnectedState) deleteLater();
        });
        timer_.setSingleShot(true);
        // One timer serves two purposes: first the 408 for a slow head, then, rewired by Answer,
        // the write deadline.
        connect(&timer_, &QTimer::timeout, this, [this] { Answer(ErrorAnswer(408, "the request took too long"), false); });
        if (options_.requestTimeoutMs > 0) timer_.start(options_.requestTimeoutMs);
        Read();
    }
private:
    void Read() {
        // After the answer, further bytes are drained and dropped.
        if (answered_) {
            socket_->readAll();  // what comes after the head is not read as a request
            return;
        }
        // room reaches zero once head_ holds limit+1 bytes; after that, the parser sees the same
        // head again.
        const qint64 room = static_cast<qint64>(options_.limits.maxHeadBytes) + 1 - static_cast<qint64>(head_.size());
        if (room > 0) head_ += socket_->read(room);
        const HttpParseResult parsed = ParseHttpRequest(std::string_view(head_.constData(), head_.size()), options_.limits);
        switch (parsed.state) {
        case HttpParseState::Incomplete: return;
        case HttpParseState::Bad: Answer(ErrorAnswer(parsed.status, parsed.reason), false); return;
        case HttpParseState::Complete: {
            // An empty folder option calls ReportFolder on each request rather than once.
            const std::string folder = options_.folder.empty() ? ReportFolder() : options_.folder;
            HttpAnswer answer;
            // Any std::exception from building the page becomes a 500; the detail goes to standard
            // error, not to the client.
            try {
                answer = ReportViewAnswer(parsed.request, folder);
            } catch (const std::exception& e) {
                answer = ErrorAnswer(500, "the report page failed");
                std::fprintf(stderr, "report page: %s\n", e.what());
            }
            Answer(answer, parsed.request.method == "HEAD");
            return;
        }
        }
    }

    void Answer(const HttpAnswer& answer, bool headOnly) {
        // answered_ makes Answer one-shot, so the 408 timer and a parse result cannot both write.
        if (answered_) return;
        answered_ = true;
        timer_.stop();
        const std::string bytes = ResponseBytes(answer, headOnly);
        socket_->write(bytes.data(), static_cast<qint64>(bytes.size()));
        socket_->disconnectFromHost();  // after the answer has been written
        // A client that does not read its answer does not hold its place for ever.
        if (options_.writeTimeoutMs > 0) {
            // The 408 slot is removed first, so the restarted timer aborts the socket instead of
            // answering again.
            disconnect(&timer_, nullptr, this, nullptr);
            connect(&timer_, &QTimer::timeout, this, [this] {
                socket_->abort();
                deleteLater();
            });
            timer_.start(options_.writeTimeoutMs);
        }
    }

    QTcpSocket* socket_;
    const ReportViewOptions options_;
    QByteArray head_;
    QTimer timer_{this};
    bool answered_ = false;
};

}  // namespace

TReportViewServer::TReportViewServer(ReportViewOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), server_(new QTcpServer(this)) {
    // The pending-connection queue is limited to maxConnections as well.
    server_->setMaxPendingConnections(options_.maxConnections);
    connect(server_, &QTcpServer::newConnection, this, [this] { Accept(); });
}

bool TReportViewServer::Listen(QString* error) {
    if (server_->listen(options_.address, options_.port)) return true;
    if (error)
        *error = QStringLiteral("the report page cannot listen on %1:%2: %3")
                     .arg(options_.address.toString())
                     .arg(options_.port)
                     .arg(server_->errorString());
    return false;
}

quint16 TReportViewServer::Port() const { return server_->serverPort(); }

void TReportViewServer::Accept() {
    // Drains every pending socket. Sockets over the limit get a 503, are deleted on disconnect and
    // are never counted in open_.
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        if (open_ >= options_.maxConnections) {
            const std::string busy = ResponseBytes(ErrorAnswer(503, "the report page is busy; try again"));
            socket->write(busy.data(), static_cast<qint64>(busy.size()));
            socket->disconnectFromHost();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            continue;
        }
        // open_ counts live connections and drops when one is destroyed.
        ++open_;
        auto* connection = new TReportViewConnection(socket, options_, this);
        // Not called once the server itself is going: its connections are then gone.
        connect(connection, &QObject::destroyed, this, [this] { --open_; });
    }
}

// context_ is moved to the worker thread, so the lambda runs there and the server, its QTcpServer
// and its sockets belong to that thread. BlockingQueuedConnection makes the constructor wait,
// which keeps the captured reference to options valid and sets port_ and error_ before it returns.
// port_ stays 0 when Listen fails.
TReportViewThread::TReportViewThread(ReportViewOptions options) {
    thread_.setObjectName(QStringLiteral("kv-reportview"));
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        context_,
        [this, &options] {
            server_ = new TReportViewServer(std::move(options));
            if (server_->Listen(&error_)) port_ = server_->Port();
        },
        Qt::BlockingQueuedConnection);
}

TReportViewThread::~TReportViewThread() {
    // The server and its connections end on their own thread.
    QMetaObject::invokeMethod(context_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    // The delete above has finished on the worker thread before the thread is stopped and context_
    // is deleted.
    thread_.quit();
    thread_.wait();
    delete context_;
}

std::optional<quint16> ReportViewPortFromEnvironment() {
    // Surrounding whitespace is ignored: " 8300 " gives 8300, 70000 or abc give nullopt, and 0
    // asks for any free port.
    const QByteArray text = qgetenv("KVN_REPORTVIEW_PORT").trimmed();
    if (text.isEmpty()) return std::nullopt;
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port > 65535) return std::nullopt;
    return static_cast<quint16>(port);
}

void StartInProcessReportView() {
    // call_once covers concurrent callers too; a start that failed is not retried.
    static std::once_flag once;
    static TReportViewThread* page = nullptr;
    std::call_once(once, [] {
        const std::optional<quint16> port = ReportViewPortFromEnvironment();
        // Nothing starts without a port from the environment or without a QCoreApplication.
        if (!port || !QCoreApplication::instance()) return;
        ReportViewOptions options;
        options.port = *port;
        // Lives as long as the process: the library stays loaded (nodelete) and
        // the page is served until the end.
        page = new TReportViewThread(std::move(options));
        // Listening means a nonzero port, so a failed listen prints the error text instead.
        if (page->Listening())
            std::fprintf(stderr, "ReportCounterS: report page on http://127.0.0.1:%u%s\n",
                         static_cast<unsigned>(page->Port()), kReportViewPath);
        else
            std::fprintf(stderr, "ReportCounterS: %s\n", page->Error().toLocal8Bit().constData());
    });
}

}  // namespace kv::appserver
