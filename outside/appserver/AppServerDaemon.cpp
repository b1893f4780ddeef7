#include "AppServerDaemon.h"

#include <QByteArray>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpSocket>

#include <string>

#include "kv/BoundedFile.h"

namespace kv::appserver {
namespace {

// Qt buffers at most this much of a connection's input; the rest waits in the
// kernel until the frames before it have been served.
constexpr qint64 kSocketReadBuffer = 256 * 1024;
constexpr qint64 kReadChunk = 64 * 1024;
// Below this many free descriptors no connection is accepted: each session needs
// one for its socket and one for its thread's event loop (which ends the process
// when it cannot have it), and an accept() that fails for a full table would
// otherwise be retried by the event loop as fast as it can. Objects stop being
// made at a smaller reserve (AppServerSession.h), so accepting stops first.
constexpr int kDescriptorReserve = 2 * kObjectDescriptorReserve;
constexpr int kResumeCheckMs = 200;
// TLS handshakes under way at a time: a connection counts as pending until its
// handshake is over, so one at a time would let a slow client hold up the others.
constexpr int kConcurrentHandshakes = 8;

// Lives on the session's own thread: requests are handled there, one at a time,
// and the session (its objects and their database connections) ends there.
class TSessionWorker : public QObject {
public:
    explicit TSessionWorker(const TAppServerDaemon::Options& options)
        : session_(options.factory, options.maxFrameBytes, options.maxObjectsPerSession) {
        if (options.signIn) session_.RequireSignIn(options.signIn);
    }
    TAppServerSession& Session() { return session_; }

private:
    TAppServerSession session_;
};

}  // namespace

// One client connection: socket, frame reader and timers on the network thread,
// the session on a worker thread.
class TAppServerConnection : public QObject {
public:
    TAppServerConnection(TAppServerDaemon* daemon, quint64 id, QTcpSocket* socket, const TAppServerDaemon::Options& options)
        : daemon_(daemon), id_(id), socket_(socket), reader_(options.maxFrameBytes),
          maxFrameBytes_(options.maxFrameBytes), maxPendingWrite_(static_cast<qint64>(options.maxPendingWriteBytes)),
          frameTimeoutMs_(options.frameTimeoutMs), idleTimeoutMs_(options.idleTimeoutMs) {
        socket_->setParent(this);
        socket_->setReadBufferSize(kSocketReadBuffer);
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { ServeFrames(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { ServeFrames(); });
        connect(socket_, &QTcpSocket::disconnected, this, [this] { deleteLater(); });
        connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
            if (socket_->state() == QAbstractSocket::UnconnectedState) deleteLater();
        });
        frameTimer_.setSingleShot(true);
        connect(&frameTimer_, &QTimer::timeout, this, [this] { Refuse("a request frame was not completed in time"); });
        idleTimer_.setSingleShot(true);
        connect(&idleTimer_, &QTimer::timeout, this, [this] { Refuse("the connection was idle too long"); });
        if (idleTimeoutMs_ > 0) idleTimer_.start(idleTimeoutMs_);
        // A TLS client's first request may have come with the end of its
        // handshake, before these connections were made.
        QMetaObject::invokeMethod(this, [this] { ServeFrames(); }, Qt::QueuedConnection);

        thread_ = new QThread;
        thread_->setObjectName(QStringLiteral("kv-session"));
        worker_ = new TSessionWorker(options);
        worker_->moveToThread(thread_);
        connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
        thread_->start();
        // Runs once the thread's event loop (and its descriptor) exists.
        QMetaObject::invokeMethod(worker_, [daemon] { daemon->ThreadStarted(); }, Qt::QueuedConnection);
    }

    ~TAppServerConnection() override {
        // Queued behind any request still in work; the session ends on its own
        // thread, whose end deletes it (deferred deletes run as a thread finishes).
        QThread* thread = thread_;
        TSessionWorker* worker = worker_;
        QMetaObject::invokeMethod(
            worker_,
            [worker, thread] {
                worker->deleteLater();
                thread->quit();
            },
            Qt::QueuedConnection);
    }

    QThread* Thread() const { return thread_; }

    void Replied(const std::optional<std::string>& reply) {
        busy_ = false;
        if (closing_) return;
        if (reply) Send(*reply);
        ServeFrames();
    }

    // Says why, then hangs up: the stream has lost its frame boundaries, the
    // client its time, or the server its room.
    void Refuse(const std::string& why) {
        if (closing_) return;
        closing_ = true;
        frameTimer_.stop();
        idleTimer_.stop();
        Send(wire::EncodeMessage(wire::ErrorMessage(why)));
        socket_->disconnectFromHost();
    }

private:
    // Takes the next request while none is in work and the replies waiting to be
    // written are under their cap; a client that does not read its replies is
    // therefore not read from either, and the kernel's buffers push back on it.
    void ServeFrames() {
        if (closing_) return;
        while (!busy_ && socket_->bytesToWrite() < maxPendingWrite_) {
            if (std::optional<std::string> body = reader_.Take()) {
                Dispatch(std::move(*body));
                break;
            }
            if (socket_->bytesAvailable() <= 0) break;
            const QByteArray chunk = socket_->read(kReadChunk);
            if (chunk.isEmpty()) break;
            try {
                reader_.Feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
            } catch (const wire::EWireError& e) {
                Refuse(e.what());
                return;
            }
        }
        // A frame begun must be complete in time; the clock runs from its first
        // byte, so trickling bytes does not keep it alive.
        if (frameTimeoutMs_ > 0) {
            if (busy_ || reader_.Buffered() == 0) frameTimer_.stop();
            else if (!frameTimer_.isActive()) frameTimer_.start(frameTimeoutMs_);
        }
    }

    void Dispatch(std::string body) {
        busy_ = true;
        frameTimer_.stop();
        if (idleTimeoutMs_ > 0) idleTimer_.start(idleTimeoutMs_);
        TAppServerDaemon* daemon = daemon_;
        TSessionWorker* worker = worker_;
        const quint64 id = id_;
        QMetaObject::invokeMethod(
            worker_,
            [daemon, worker, id, body = std::move(body)] {
                std::optional<std::string> reply = worker->Session().HandleBody(body);
                // Through the daemon, which outlives every worker thread: the
                // connection may be gone by the time the reply arrives.
                QMetaObject::invokeMethod(
                    daemon, [daemon, id, reply = std::move(reply)]() mutable { daemon->Deliver(id, std::move(reply)); },
                    Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

    void Send(const std::string& body) {
        const std::string frame = wire::EncodeFrame(body, maxFrameBytes_);
        socket_->write(frame.data(), static_cast<qint64>(frame.size()));
    }

    TAppServerDaemon* daemon_;
    quint64 id_;
    QTcpSocket* socket_;
    wire::FrameReader reader_;
    std::uint32_t maxFrameBytes_;
    qint64 maxPendingWrite_;
    int frameTimeoutMs_;
    int idleTimeoutMs_;
    QThread* thread_ = nullptr;
    TSessionWorker* worker_ = nullptr;
    QTimer frameTimer_{this};
    QTimer idleTimer_{this};
    bool busy_ = false;
    bool closing_ = false;
};

TAppServerDaemon::TAppServerDaemon(Options options, QObject* parent) : QObject(parent), options_(std::move(options)) {
    // One connection taken at a time, so the descriptor check runs between any two
    // accepts (Qt would otherwise accept a whole burst before telling us).
    if (options_.tls) {
        auto* ssl = new QSslServer(this);
        ssl->setSslConfiguration(*options_.tls);
        ssl->setHandshakeTimeout(options_.handshakeTimeoutMs);
        ssl->setMaxPendingConnections(kConcurrentHandshakes);
        server_ = ssl;
    } else {
        server_ = new QTcpServer(this);
        server_->setMaxPendingConnections(1);
    }
    // A TLS connection becomes pending once its handshake is over, which
    // pendingConnectionAvailable tells; newConnection comes before that.
    connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] { AcceptConnections(); });
    connect(server_, &QTcpServer::newConnection, this, [this] { AcceptConnections(); });
    // accept() failing (descriptors exhausted, among others): pause, and try again
    // later instead of at once.
    connect(server_, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) {
        server_->pauseAccepting();
        resumeTimer_.start();
    });
    resumeTimer_.setInterval(kResumeCheckMs);
    connect(&resumeTimer_, &QTimer::timeout, this, [this] { GuardDescriptors(); });
}

TAppServerDaemon::~TAppServerDaemon() {
    server_->close();
    resumeTimer_.stop();
    // Each connection hands its session back to its thread to end there; wait for
    // those threads, so no session outlives the daemon.
    const auto connections = connections_;
    for (const auto& entry : connections) delete entry.second;
    for (QPointer<QThread>& thread : workerThreads_) {
        if (!thread) continue;
        thread->wait();
        delete thread.data();
    }
}

bool TAppServerDaemon::Listen(QString* error) {
    if (!options_.factory) {
        if (error) *error = QStringLiteral("no object factory");
        return false;
    }
    if (server_->listen(options_.address, options_.port)) return true;
    if (error) *error = server_->errorString();
    return false;
}

std::optional<QSslConfiguration> ServerTlsConfiguration(const QString& certificateFile, const QString& keyFile,
                                                        QString* error) {
    auto fail = [error](const QString& why) {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!QSslSocket::supportsSsl())
        return fail(QStringLiteral("this Qt has no TLS backend (is its OpenSSL plugin installed?)"));
    // Regular files of bounded size only: a path from a profile or command line
    // naming a FIFO or device must not hang or flood the start.
    constexpr std::size_t kMaxPemBytes = 1024 * 1024;
    std::string bytes, why;
    if (!ReadRegularFile(certificateFile.toStdString(), kMaxPemBytes, bytes, &why))
        return fail(QString::fromStdString(why));
    const QList<QSslCertificate> chain = QSslCertificate::fromData(QByteArray::fromStdString(bytes), QSsl::Pem);
    if (chain.isEmpty() || chain.front().isNull())
        return fail(QStringLiteral("no PEM certificate in %1").arg(certificateFile));
    if (!ReadRegularFile(keyFile.toStdString(), kMaxPemBytes, bytes, &why)) return fail(QString::fromStdString(why));
    const QByteArray pem = QByteArray::fromStdString(bytes);
    QSslKey key;
    for (QSsl::KeyAlgorithm algorithm : {QSsl::Ec, QSsl::Rsa}) {
        key = QSslKey(pem, algorithm, QSsl::Pem, QSsl::PrivateKey);
        if (!key.isNull()) break;
    }
    if (key.isNull()) return fail(QStringLiteral("no unencrypted EC or RSA private key in %1").arg(keyFile));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(key);
    configuration.setProtocol(QSsl::TlsV1_2OrLater);
    // Clients show who they are by signing in, not by certificates.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

int TAppServerDaemon::FreeDescriptors() { return appserver::FreeDescriptors(); }

bool TAppServerDaemon::ShortOfDescriptors() const {
    // A session thread not yet running has still to open its event loop's
    // descriptor; count it as open already.
    return appserver::FreeDescriptors() - startingThreads_.load() < kDescriptorReserve;
}

void TAppServerDaemon::GuardDescriptors() {
    if (ShortOfDescriptors()) return;
    resumeTimer_.stop();
    server_->resumeAccepting();
    AcceptConnections();
}

void TAppServerDaemon::AcceptConnections() {
    while (server_->hasPendingConnections()) {
        // Short of descriptors: the connection stays pending, and Qt accepts no
        // other while one is pending (at most one may be); the timer looks again.
        if (ShortOfDescriptors()) {
            if (!resumeTimer_.isActive()) resumeTimer_.start();
            return;
        }
        QTcpSocket* socket = server_->nextPendingConnection();
        if (!socket) break;
        const quint64 id = nextConnectionId_++;
        ++startingThreads_;
        auto* connection = new TAppServerConnection(this, id, socket, options_);
        connection->setParent(this);
        connections_.emplace(id, connection);
        workerThreads_.emplace_back(connection->Thread());
        ++sessions_;
        connect(connection, &QObject::destroyed, this, [this, id] {
            connections_.erase(id);
            --sessions_;
        });
        if (options_.maxSessions > 0 && sessions_.load() > options_.maxSessions)
            connection->Refuse("the application server has too many sessions (at most " +
                               std::to_string(options_.maxSessions) + "); try again later");
    }
    // Finished threads are gone from the list's pointers; drop their entries.
    std::erase_if(workerThreads_, [](const QPointer<QThread>& t) { return t.isNull(); });
}

void TAppServerDaemon::Deliver(quint64 connectionId, std::optional<std::string> reply) {
    const auto it = connections_.find(connectionId);
    if (it == connections_.end()) return;
    static_cast<TAppServerConnection*>(it->second)->Replied(reply);
}
TAppServerThread::TAppServerThread(TAppServerDaemon::Options options) {
    thread_.setObjectName(QStringLiteral("kv-appserver"));
    thread_.start();
    context_ = new QObject;
    context_->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        context_,
        [this, &options] {
            daemon_ = new TAppServerDaemon(std::move(options));
            if (daemon_->Listen(&error_)) port_ = daemon_->Port();
        },
        Qt::BlockingQueuedConnection);
}

TAppServerThread::~TAppServerThread() {
    // The daemon, its sessions and their database connections end on their own thread.
    QMetaObject::invokeMethod(
        context_, [this] { delete daemon_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
    delete context_;
}

int TAppServerThread::SessionCount() const { return daemon_ ? daemon_->SessionCount() : 0; }

}  // namespace kv::appserver
