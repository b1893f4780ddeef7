// The HTTP side of the report page (ReportViewPage.h): a QTcpServer on a loopback
// address, one request per connection (answered with Connection: close).
//
// Bounds a client cannot talk its way past: the request head is read up to
// HttpLimits::maxHeadBytes (then 431), it must arrive within requestTimeoutMs
// (then 408), the answer must be taken within writeTimeoutMs (then the connection
// is dropped), and at most maxConnections are open at a time (the next ones get a
// 503 and are closed).
//
// kvappserver serves it beside the application server (--report-port, default
// kDefaultReportViewPort); an in-process server (ReportCounterS.so) starts it on
// its own thread when KVN_REPORTVIEW_PORT names a port, so the dialog's
// synchronous check of the page does not wait on its own thread.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QThread>

#include <string>

#include "HttpRequest.h"

class QTcpServer;

namespace kv::appserver {

// The report page's default port; the sample company's web report site (table
// CMSMA, entry "02") points at it.
inline constexpr quint16 kDefaultReportViewPort = 8211;

struct ReportViewOptions {
    QHostAddress address{QHostAddress::LocalHost};
    quint16 port = kDefaultReportViewPort;  // 0: any free port (see Port())
    std::string folder;                     // the report folder; "" reads ReportFolder() per request
    HttpLimits limits;
    int requestTimeoutMs = 10 * 1000;
    int writeTimeoutMs = 60 * 1000;  // for the answer to be taken; 0: no limit
    int maxConnections = 64;
};

class TReportViewServer : public QObject {
public:
    explicit TReportViewServer(ReportViewOptions options, QObject* parent = nullptr);

    // Starts listening; false with the reason in *error when it cannot.
    bool Listen(QString* error = nullptr);
    quint16 Port() const;

private:
    void Accept();

    ReportViewOptions options_;
    QTcpServer* server_ = nullptr;
    int open_ = 0;
};

// The page on a thread of its own, for a process whose main thread does other
// work (an in-process application server, a test).
class TReportViewThread {
public:
    // Starts the thread and listens. Never raises: check Listening() and Error().
    explicit TReportViewThread(ReportViewOptions options);
    ~TReportViewThread();
    TReportViewThread(const TReportViewThread&) = delete;
    TReportViewThread& operator=(const TReportViewThread&) = delete;

    bool Listening() const noexcept { return port_ != 0; }
    const QString& Error() const noexcept { return error_; }
    quint16 Port() const noexcept { return port_; }

private:
    QThread thread_;
    QObject* context_ = nullptr;
    TReportViewServer* server_ = nullptr;
    quint16 port_ = 0;
    QString error_;
};

// The port of KVN_REPORTVIEW_PORT (1..65535, or 0 for any free one); nullopt
// when the variable is unset, empty or no port.
std::optional<quint16> ReportViewPortFromEnvironment();

// Starts the page once per process for an in-process server, when
// KVN_REPORTVIEW_PORT asks for it and the process has a Qt application; a port
// already taken (a kvappserver serving the same folder) is reported on standard
// error and left to its owner.
void StartInProcessReportView();

}  // namespace kv::appserver
