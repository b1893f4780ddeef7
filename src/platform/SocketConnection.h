// TSocketConnection: the client's connection to the application server over TCP.
//
// Setting Connected to true connects to Address:Port, asks the server to create the
// object named by ServerName, and makes AppServer a Dispatch whose calls travel over
// the connection synchronously (length-prefixed CBOR frames, kv/Wire.h). Var
// parameters come back into the caller's arguments. A failed connect, a lost
// connection or a timeout raises kv::EOleError with the reason.
//
// Submissions (the server's Request and Request1) travel with a key the
// connection makes itself. When a submission's reply is lost with the connection,
// the same submission sent again in this process (on this or a new connection)
// carries the same key, and the server answers it with the job it already made
// rather than a second one. Keys go only to a server that said, in its reply to
// Create, that it takes them; a server from before them gets the short Create
// and no keys (and a retried submission may then make a second job there).
//
// Sign-in: a server may bind each session to a user. The connection opens its
// session as UserName with Credential; when they are not set, it takes them from
// the environment, KVN_APPSERVER_USER and KVN_APPSERVER_CREDENTIAL, which the
// host sets once its user has signed in. The callers' calls stay as they are.
// With no user at all the session opens unbound (a server that asks for sign-in
// then refuses it).
//
// TLS: with Tls set, or KVN_APPSERVER_TLS_CA set in the environment, the
// connection is TLS and the server's certificate must verify for the Address
// connected to, against the CA certificates (PEM) in TlsCaFile (else in
// KVN_APPSERVER_TLS_CA, else the system's). Only those are trusted, so a
// server's own self-signed certificate there pins it. A certificate that does
// not verify fails the connect with the reasons; nothing is ignored.
//
// A client that wants the server in its own
// process creates the object itself and hands it over with SetAppServer; AppServer
// then returns that object and the socket stays unused.
//
// A connection and the AppServer it gives out are used from the thread that
// connected (the socket is blocking and belongs to that thread).
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

#include "kv/Variant.h"
#include "kv/Wire.h"

namespace kv {

class TWireChannel;

// A list of application servers a connection may use instead of its own
// Address and Port. The connection asks for a server, tries it and says how it
// went; a server that failed is not offered again until ResetFailures. With
// LoadBalanced the servers are offered in turn starting at a random one, so
// clients spread over them; otherwise in list order.
class TSimpleObjectBroker : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool LoadBalanced READ LoadBalanced WRITE SetLoadBalanced)
public:
    struct TServerItem {
        QString ComputerName;
        int Port = 0;  // 0: the connection's own port
        bool Enabled = true;
        bool HasFailed = false;
    };
    explicit TSimpleObjectBroker(QObject* owner = nullptr) : QObject(owner) {}

    std::vector<TServerItem>& Servers() { return servers_; }
    const std::vector<TServerItem>& Servers() const { return servers_; }
    bool LoadBalanced() const { return loadBalanced_; }
    void SetLoadBalanced(bool on) { loadBalanced_ = on; }
    // The next enabled server that has not failed; nullptr when none is left.
    const TServerItem* NextServer();
    // The outcome of a connect to that computer.
    void SetConnectStatus(const QString& computerName, int port, bool success);
    void ResetFailures();

private:
    std::vector<TServerItem> servers_;
    bool loadBalanced_ = false;
    std::size_t turn_ = 0;
    bool turnChosen_ = false;
};

class TSocketConnection : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Address READ Address WRITE SetAddress)
    Q_PROPERTY(int Port READ Port WRITE SetPort)
    Q_PROPERTY(QString ServerName READ ServerName WRITE SetServerName)
    Q_PROPERTY(bool Connected READ Connected WRITE SetConnected)
    Q_PROPERTY(int ConnectTimeout READ ConnectTimeout WRITE SetConnectTimeout)
    Q_PROPERTY(int CallTimeout READ CallTimeout WRITE SetCallTimeout)
    Q_PROPERTY(bool Tls READ Tls WRITE SetTls)
    Q_PROPERTY(QString TlsCaFile READ TlsCaFile WRITE SetTlsCaFile)

public:
    static constexpr int kDefaultPort = 211;
    static constexpr int kDefaultConnectTimeoutMs = 10000;
    static constexpr int kDefaultCallTimeoutMs = 60000;

    explicit TSocketConnection(QObject* owner = nullptr);
    ~TSocketConnection() override;

    QString Address() const { return address_; }
    void SetAddress(const QString& address) { address_ = address; }
    int Port() const noexcept { return port_; }
    void SetPort(int port) { port_ = port; }
    QString ServerName() const { return serverName_; }
    void SetServerName(const QString& name) { serverName_ = name; }
    int ConnectTimeout() const noexcept { return connectTimeoutMs_; }
    void SetConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    int CallTimeout() const noexcept { return callTimeoutMs_; }
    void SetCallTimeout(int ms) { callTimeoutMs_ = ms; }
    QString UserName() const { return userName_; }
    void SetUserName(const QString& user) { userName_ = user; }
    void SetCredential(const QString& credential) { credential_ = credential; }
    bool Tls() const noexcept { return tls_; }
    void SetTls(bool on) { tls_ = on; }
    QString TlsCaFile() const { return tlsCaFile_; }
    void SetTlsCaFile(const QString& file) { tlsCaFile_ = file; }
    // With a broker, Open tries its servers (each with its port, or Port) until
    // one answers, and Address becomes that server; without, Address and Port.
    TSimpleObjectBroker* ObjectBroker() const { return broker_; }
    void SetObjectBroker(TSimpleObjectBroker* broker) { broker_ = broker; }
    std::uint32_t MaxFrameBytes() const noexcept { return maxFrameBytes_; }
    void SetMaxFrameBytes(std::uint32_t bytes) { maxFrameBytes_ = bytes; }

    // True while the socket is open and has not failed.
    bool Connected() const;
    // true: Open(); false: Close().
    void SetConnected(bool value);
    // Connects and creates ServerName on the server. EOleError on failure, with the
    // connection left closed.
    void Open();
    // Closes the socket. Server objects given out before fail from now on.
    void Close();

    // The server object: the remote one while connected, else the one handed over
    // with SetAppServer, else Empty.
    Variant AppServer() const;
    void SetAppServer(const Variant& server);

private:
    void OpenAt(const QString& address, int port);
    QString address_;
    int port_ = kDefaultPort;
    QPointer<TSimpleObjectBroker> broker_;
    QString serverName_;
    QString userName_;
    QString credential_;
    bool tls_ = false;
    QString tlsCaFile_;
    int connectTimeoutMs_ = kDefaultConnectTimeoutMs;
    int callTimeoutMs_ = kDefaultCallTimeoutMs;
    std::uint32_t maxFrameBytes_ = wire::kDefaultMaxFrameBytes;
    std::shared_ptr<TWireChannel> channel_;
    Variant remoteServer_;
    Variant localServer_;
};

}  // namespace kv
