// The TCP side of the application server: a QTcpServer whose every connection is
// one TAppServerSession. The network is served on the thread of the daemon's event
// loop; each session does its work (the database) on a thread of its own, so a
// call that waits for the database's write lock holds up only its own client.
//
// Bounds a client cannot talk its way past: one request in work per session, at
// most maxPendingWriteBytes of replies waiting to be written before the session
// stops reading (the client that does not read is not read from either), a
// partial-frame timeout and an idle timeout, a session limit, and a pause in
// accepting while the process is short of file descriptors.
//
// With Options::tls set every connection is TLS: a client must finish its
// handshake (within the handshake timeout) before anything it sends is read.
#pragma once

#include <QHostAddress>
#include <QSslConfiguration>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppServerSession.h"
#include "kv/Wire.h"

namespace kv::appserver {

// The clients' default server port.
inline constexpr quint16 kDefaultServerPort = 211;

class TAppServerDaemon : public QObject {
    Q_OBJECT
public:
    struct Options {
        QHostAddress address{QHostAddress::LocalHost};
        quint16 port = kDefaultServerPort;  // 0: any free port (see Port())
        std::uint32_t maxFrameBytes = wire::kDefaultMaxFrameBytes;
        ObjectFactory factory;
        // Set: every session signs in with a credential this accepts before it
        // makes objects (TAppServerSession::RequireSignIn).
        CredentialCheck signIn;
        int maxSessions = 256;
        std::size_t maxObjectsPerSession = TAppServerSession::kDefaultMaxObjects;
        std::size_t maxPendingWriteBytes = 1024 * 1024;
        // A frame begun must be complete within this time; 0: no limit.
        int frameTimeoutMs = 30 * 1000;
        // A connection with no request for this long is closed; 0: never.
        int idleTimeoutMs = 2 * 60 * 60 * 1000;
        // Set: connections are TLS with this configuration (its local
        // certificate and private key); see ServerTlsConfiguration.
        std::optional<QSslConfiguration> tls;
        // Time a client has to finish its TLS handshake.
        int handshakeTimeoutMs = 10 * 1000;
    };

    explicit TAppServerDaemon(Options options, QObject* parent = nullptr);
    ~TAppServerDaemon() override;

    // Starts listening; false with the reason in *error when it cannot.
    bool Listen(QString* error = nullptr);
    quint16 Port() const { return server_->serverPort(); }
    QHostAddress Address() const { return server_->serverAddress(); }
    bool Encrypted() const noexcept { return options_.tls.has_value(); }
    // Open client sessions; may be read from any thread.
    int SessionCount() const noexcept { return sessions_.load(); }

    // Descriptors the process may still open (RLIMIT_NOFILE less those open).
    static int FreeDescriptors();
    // A session's thread has its event loop; called on that thread.
    void ThreadStarted() noexcept { --startingThreads_; }

    // A session's reply (nothing for a Release), posted from its worker thread;
    // dropped when the connection has gone meanwhile.
    void Deliver(quint64 connectionId, std::optional<std::string> reply);

private:
    void AcceptConnections();
    bool ShortOfDescriptors() const;
    // While accepting waits for descriptors: accepts again once they are back.
    void GuardDescriptors();

    Options options_;
    QTcpServer* server_ = nullptr;  // a QSslServer when the connections are TLS
    QTimer resumeTimer_{this};
    std::atomic<int> sessions_{0};
    std::atomic<int> startingThreads_{0};
    quint64 nextConnectionId_ = 1;
    std::map<quint64, QObject*> connections_;
    std::vector<QPointer<QThread>> workerThreads_;
};

// The server side's TLS configuration: the certificate (PEM, the server's own
// first, then any intermediate ones) and its private key (PEM, unencrypted, EC or
// RSA). Nullopt with the reason in *error when a file cannot be read, does not
// hold what it should, or the Qt in use has no TLS backend.
std::optional<QSslConfiguration> ServerTlsConfiguration(const QString& certificateFile, const QString& keyFile,
                                                        QString* error);

// A daemon on a thread of its own, for a process that wants to serve while its
// main thread does other work (a host, a test, a benchmark).
class TAppServerThread {
public:
    // Starts the thread and listens. Never raises: check Listening() and Error().
    explicit TAppServerThread(TAppServerDaemon::Options options);
    ~TAppServerThread();
    TAppServerThread(const TAppServerThread&) = delete;
    TAppServerThread& operator=(const TAppServerThread&) = delete;

    bool Listening() const noexcept { return port_ != 0; }
    const QString& Error() const noexcept { return error_; }
    quint16 Port() const noexcept { return port_; }
    int SessionCount() const;

private:
    QThread thread_;
    QObject* context_ = nullptr;
    TAppServerDaemon* daemon_ = nullptr;
    quint16 port_ = 0;
    QString error_;
};

}  // namespace kv::appserver
