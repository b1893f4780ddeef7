#include "platform/SocketConnection.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>
#include <QThread>
#include <QUuid>

#include <deque>
#include <mutex>

#include "kv/Automation.h"

namespace kv {

// The socket and its frame reader, shared by the connection and the server
// objects it gave out, so that those fail cleanly once the connection is gone.
class TWireChannel {
public:
    TWireChannel(int callTimeoutMs, std::uint32_t maxFrameBytes)
        : callTimeoutMs_(callTimeoutMs), maxFrameBytes_(maxFrameBytes), reader_(maxFrameBytes),
          thread_(QThread::currentThread()) {}

    // tls: the server's certificate must verify against caFile's certificates
    // (empty: the system's) for host.
    void Connect(const QString& host, quint16 port, int timeoutMs, bool tls, const QString& caFile) {
        if (tls) {
            ConnectEncrypted(host, port, timeoutMs, caFile);
            return;
        }
        socket_ = std::make_unique<QTcpSocket>();
        socket_->connectToHost(host, port);
        if (!socket_->waitForConnected(timeoutMs)) {
            const QString why = socket_->error() == QAbstractSocket::SocketTimeoutError
                                    ? QStringLiteral("no answer within %1 ms").arg(timeoutMs)
                                    : socket_->errorString();
            socket_.reset();
            throw EOleError("cannot connect to the application server at " + Where(host, port) + ": " +
                            why.toStdString());
        }
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        where_ = Where(host, port);
    }

    // The server takes call keys (it said so when the object was created).
    bool TakesKeys() const noexcept { return takesKeys_; }
    void SetTakesKeys(bool takes) noexcept { takesKeys_ = takes; }

    bool IsOpen() const {
        return socket_ && !broken_ && socket_->state() == QAbstractSocket::ConnectedState;
    }

    // Sends a request and waits for its one reply; an Error reply raises EOleError.
    wire::Message Call(const wire::Message& request) {
        Send(request);
        wire::Message reply = Receive();
        if (reply.op == wire::Op::Error) throw EOleError(reply.text);
        return reply;
    }

    // Sends a request that has no reply, without waiting; errors are dropped.
    void Post(const wire::Message& request) noexcept {
        try {
            if (!IsOpen() || QThread::currentThread() != thread_) return;
            const std::string frame = wire::EncodeMessageFrame(request, maxFrameBytes_);
            socket_->write(frame.data(), static_cast<qint64>(frame.size()));
            socket_->flush();
        } catch (...) {
        }
    }

    void Close() noexcept {
        if (!socket_) return;
        if (QThread::currentThread() == thread_) {
            socket_->flush();
            socket_->abort();
            socket_.reset();
        } else {
            // A socket may only be touched by its own thread. Closing from another
            // thread is a misuse; the socket is given up (leaked) rather than
            // touched, and every later call is refused.
            (void)socket_.release();
        }
        broken_ = true;
    }

private:
    void ConnectEncrypted(const QString& host, quint16 port, int timeoutMs, const QString& caFile) {
        auto fail = [&](const std::string& why) -> void {
            throw EOleError("cannot connect to the application server at " + Where(host, port) + " over TLS: " + why);
        };
        if (!QSslSocket::supportsSsl()) fail("this Qt has no TLS backend");
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setProtocol(QSsl::TlsV1_2OrLater);
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        if (!caFile.isEmpty()) {
            const QList<QSslCertificate> authorities = QSslCertificate::fromPath(caFile, QSsl::Pem);
            if (authorities.isEmpty()) fail("no PEM certificate in " + caFile.toStdString());
            configuration.setCaCertificates(authorities);
        }
        auto socket = std::make_unique<QSslSocket>();
        socket->setSslConfiguration(configuration);
        socket->connectToHostEncrypted(host, port);
        if (!socket->waitForEncrypted(timeoutMs)) {
            std::string why;
            for (const QSslError& e : socket->sslHandshakeErrors()) why += (why.empty() ? "" : "; ") + e.errorString().toStdString();
            if (why.empty())
                why = socket->error() == QAbstractSocket::SocketTimeoutError
                          ? "no answer within " + std::to_string(timeoutMs) + " ms"
                          : socket->errorString().toStdString();
            socket->abort();
            fail(why);
        }
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket_ = std::move(socket);
        where_ = Where(host, port);
    }

    static std::string Where(const QString& host, quint16 port) {
        return host.toStdString() + ":" + std::to_string(port);
    }

    void CheckUsable() {
        if (!socket_ || broken_) throw EOleError("not connected to the application server");
        if (QThread::currentThread() != thread_)
            throw EOleError("the application server connection is used from a thread other than its own");
    }

    [[noreturn]] void Lost(const std::string& why) {
        broken_ = true;
        if (socket_) socket_->abort();
        throw EOleError("connection to the application server at " + where_ + " lost: " + why);
    }

    void Send(const wire::Message& request) {
        CheckUsable();
        std::string frame;
        try {
            frame = wire::EncodeMessageFrame(request, maxFrameBytes_);
        } catch (const wire::EWireError& e) {
            // Nothing was sent: the connection stays good.
            throw EOleError(std::string("the call cannot be sent: ") + e.what());
        }
        const QDeadlineTimer deadline(callTimeoutMs_);
        if (socket_->write(frame.data(), static_cast<qint64>(frame.size())) != static_cast<qint64>(frame.size()))
            Lost(socket_->errorString().toStdString());
        while (socket_->bytesToWrite() > 0) {
            if (!socket_->waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
                Lost(WaitFailure(deadline, "while sending"));
        }
    }

    wire::Message Receive() {
        const QDeadlineTimer deadline(callTimeoutMs_);
        for (;;) {
            const QByteArray data = socket_->readAll();
            if (!data.isEmpty()) {
                try {
                    reader_.Feed(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
                } catch (const wire::EWireError& e) {
                    Lost(e.what());
                }
            }
            if (std::optional<std::string> body = reader_.Take()) {
                try {
                    return wire::DecodeMessage(*body);
                } catch (const wire::EWireError& e) {
                    Lost(std::string("malformed reply: ") + e.what());
                }
            }
            if (deadline.hasExpired()) Lost(WaitFailure(deadline, "waiting for the reply"));
            if (!socket_->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                Lost(WaitFailure(deadline, "waiting for the reply"));
        }
    }

    std::string WaitFailure(const QDeadlineTimer& deadline, const char* during) const {
        if (deadline.hasExpired() || socket_->error() == QAbstractSocket::SocketTimeoutError)
            return "no answer within " + std::to_string(callTimeoutMs_) + " ms " + during;
        return socket_->errorString().toStdString() + " (" + during + ")";
    }

    int callTimeoutMs_;
    std::uint32_t maxFrameBytes_;
    wire::FrameReader reader_;
    QThread* thread_;
    std::unique_ptr<QTcpSocket> socket_;
    std::string where_;
    bool broken_ = false;
    bool takesKeys_ = false;
};

namespace {

// Submissions (Request, Request1) carry a key of their own, made here so that the
// callers' calls stay as they are. A submission whose reply never came (the
// connection was lost after it was sent) keeps its key, by what was sent: the
// same submission sent again, on this connection or a new one, carries the same
// key, and the server answers it with the job it may already have made. Once a
// reply has come the key is forgotten, and the same request sent again is a new
// job.
class TPendingSubmissions {
public:
    static TPendingSubmissions& Instance() {
        static TPendingSubmissions instance;
        return instance;
    }

    std::string KeyFor(const QByteArray& fingerprint) {
        std::lock_guard lock(mutex_);
        for (const auto& [print, key] : pending_)
            if (print == fingerprint) return key;
        return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    }

    void Unanswered(const QByteArray& fingerprint, const std::string& key) {
        std::lock_guard lock(mutex_);
        for (const auto& entry : pending_)
            if (entry.first == fingerprint) return;
        pending_.emplace_back(fingerprint, key);
        if (pending_.size() > kMaxPending) pending_.pop_front();
    }

    void Answered(const QByteArray& fingerprint) {
        std::lock_guard lock(mutex_);
        std::erase_if(pending_, [&](const auto& entry) { return entry.first == fingerprint; });
    }

private:
    static constexpr std::size_t kMaxPending = 64;
    std::mutex mutex_;
    std::deque<std::pair<QByteArray, std::string>> pending_;
};

bool IsSubmission(const std::string& member, InvokeKind kind) {
    if (kind != InvokeKind::Method) return false;
    const QString name = QString::fromStdString(member);
    return name.compare(QLatin1String("Request"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("Request1"), Qt::CaseInsensitive) == 0;
}

// What identifies a submission: its member and the encoding of its arguments;
// empty when an argument cannot travel (the call fails anyway).
QByteArray SubmissionFingerprint(const std::string& member, const std::vector<Variant>& args) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QString::fromStdString(member).toLower().toUtf8());
    try {
        for (const Variant& arg : args) {
            const std::string bytes = wire::EncodeVariant(arg);
            hash.addData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        }
    } catch (const std::exception&) {
        return {};
    }
    return hash.result();
}

// Member by which a client data set asks for a provider's rows; over the wire it
// travels as its own message.
constexpr const char* kProviderRowsMember = "GetProviderRows";

bool IsProviderRowsCall(const std::string& member, InvokeKind kind, const std::vector<Variant>& args) {
    if (kind != InvokeKind::Method || args.size() != 1 || !args[0].IsText()) return false;
    return QString::fromStdString(member).compare(QLatin1String(kProviderRowsMember), Qt::CaseInsensitive) == 0;
}

// A server object on the other side of the connection.
class TRemoteServerObject : public IDispatchObject {
public:
    TRemoteServerObject(std::shared_ptr<TWireChannel> channel, std::uint32_t id) : channel_(std::move(channel)), id_(id) {}
    ~TRemoteServerObject() override { channel_->Post(wire::ReleaseMessage(id_)); }

    Variant Invoke(const std::string& member, InvokeKind kind, std::vector<Variant>& args) override {
        if (IsProviderRowsCall(member, kind, args)) {
            wire::Message reply = channel_->Call(wire::FetchRowsMessage(id_, args[0].ToString()));
            Expect(reply, wire::Op::Rows);
            return std::move(reply.value);
        }
        wire::Message request = wire::InvokeMessage(id_, member, kind, args);
        QByteArray fingerprint;
        if (IsSubmission(member, kind) && channel_->TakesKeys()) {
            fingerprint = SubmissionFingerprint(member, args);
            if (!fingerprint.isEmpty()) request.key = TPendingSubmissions::Instance().KeyFor(fingerprint);
        }
        wire::Message reply;
        try {
            reply = channel_->Call(request);
        } catch (...) {
            // An Error reply leaves the connection open: the server answered. A lost
            // connection may have lost only the reply.
            if (!fingerprint.isEmpty()) {
                if (channel_->IsOpen()) TPendingSubmissions::Instance().Answered(fingerprint);
                else TPendingSubmissions::Instance().Unanswered(fingerprint, request.key);
            }
            throw;
        }
        if (!fingerprint.isEmpty()) TPendingSubmissions::Instance().Answered(fingerprint);
        Expect(reply, wire::Op::Result);
        if (reply.args.size() != args.size())
            throw EOleError("the application server answered \"" + member + "\" with a different number of arguments");
        for (std::size_t i = 0; i < args.size(); ++i) args[i] = std::move(reply.args[i]);
        return std::move(reply.value);
    }

private:
    static void Expect(const wire::Message& reply, wire::Op op) {
        if (reply.op != op) throw EOleError("the application server sent an unexpected reply");
    }

    std::shared_ptr<TWireChannel> channel_;
    std::uint32_t id_;
};

}  // namespace

TSocketConnection::TSocketConnection(QObject* owner) : QObject(owner) {}

TSocketConnection::~TSocketConnection() { Close(); }

bool TSocketConnection::Connected() const { return channel_ && channel_->IsOpen(); }

void TSocketConnection::SetConnected(bool value) {
    if (value == Connected()) return;
    if (value) Open();
    else Close();
}

void TSocketConnection::Open() {
    Close();
    if (serverName_.trimmed().isEmpty()) throw EOleError("the connection has no server name");
    if (!broker_) {
        OpenAt(address_, port_);
        return;
    }
    std::string failures;
    while (const TSimpleObjectBroker::TServerItem* server = broker_->NextServer()) {
        const QString address = server->ComputerName;
        const int port = server->Port > 0 ? server->Port : port_;
        try {
            OpenAt(address, port);
            broker_->SetConnectStatus(address, server->Port, true);
            address_ = address;
            return;
        } catch (const EOleError& e) {
            broker_->SetConnectStatus(address, server->Port, false);
            failures += (failures.empty() ? "" : "; ") + address.toStdString() + ": " + e.what();
        }
    }
    throw EOleError(failures.empty() ? std::string("the object broker has no server left to try")
                                     : "no server of the object broker answered (" + failures + ")");
}

void TSocketConnection::OpenAt(const QString& address, int port) {
    if (port <= 0 || port > 65535) throw EOleError("the connection's port " + std::to_string(port) + " is not valid");
    auto channel = std::make_shared<TWireChannel>(callTimeoutMs_, maxFrameBytes_);
    const QString environmentCa = qEnvironmentVariable("KVN_APPSERVER_TLS_CA");
    const bool tls = tls_ || !environmentCa.isEmpty();
    channel->Connect(address, static_cast<quint16>(port), connectTimeoutMs_, tls,
                     !tlsCaFile_.isEmpty() ? tlsCaFile_ : environmentCa);
    try {
        wire::Message create = wire::CreateMessage(serverName_.toStdString());
        const QString user = !userName_.isEmpty() ? userName_ : qEnvironmentVariable("KVN_APPSERVER_USER");
        if (!user.isEmpty()) {
            create.user = user.toStdString();
            create.credential =
                (!userName_.isEmpty() ? credential_ : qEnvironmentVariable("KVN_APPSERVER_CREDENTIAL")).toStdString();
        }
        create.features = wire::kFeatureKeys;
        wire::Message reply;
        try {
            reply = channel->Call(create);
        } catch (const EOleError& e) {
            // A server from before call keys and sign-in answers the long form of
            // Create as malformed and keeps the connection: ask again in the short
            // form, and send it no keys. (It has no sign-in to skip.)
            if (!channel->IsOpen() || std::string_view(e.what()).find("malformed message") == std::string_view::npos)
                throw;
            reply = channel->Call(wire::CreateMessage(serverName_.toStdString()));
        }
        if (reply.op != wire::Op::Created) throw EOleError("the application server sent an unexpected reply");
        channel->SetTakesKeys((reply.features & wire::kFeatureKeys) != 0);
        remoteServer_ = Variant(DispatchPtr(std::make_shared<TRemoteServerObject>(channel, reply.objectId)));
    } catch (...) {
        channel->Close();
        throw;
    }
    channel_ = std::move(channel);
}

const TSimpleObjectBroker::TServerItem* TSimpleObjectBroker::NextServer() {
    if (servers_.empty()) return nullptr;
    if (!turnChosen_) {
        turn_ = loadBalanced_ ? QRandomGenerator::global()->bounded(static_cast<quint32>(servers_.size())) : 0;
        turnChosen_ = true;
    }
    for (std::size_t i = 0; i < servers_.size(); ++i) {
        const TServerItem& item = servers_[(turn_ + i) % servers_.size()];
        if (item.Enabled && !item.HasFailed) return &item;
    }
    return nullptr;
}

void TSimpleObjectBroker::SetConnectStatus(const QString& computerName, int port, bool success) {
    for (std::size_t i = 0; i < servers_.size(); ++i) {
        TServerItem& item = servers_[i];
        if (item.ComputerName != computerName || item.Port != port) continue;
        item.HasFailed = !success;
        // The next connect of a balanced broker starts at the server after this one.
        if (success && loadBalanced_) turn_ = (i + 1) % servers_.size();
        return;
    }
}

void TSimpleObjectBroker::ResetFailures() {
    for (TServerItem& item : servers_) item.HasFailed = false;
}

void TSocketConnection::Close() {
    remoteServer_ = Variant();
    if (channel_) channel_->Close();
    channel_.reset();
}

Variant TSocketConnection::AppServer() const {
    if (Connected()) return remoteServer_;
    return localServer_;
}

void TSocketConnection::SetAppServer(const Variant& server) { localServer_ = server; }

}  // namespace kv
