// Request round trips to the application server, in process and over loopback TCP,
// each measured against a raw loopback echo of the same frame bytes in the same
// run. The counter "x_echo" is the request's time over the echo's: what the
// server's work and the codec add to the bare network round trip.
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <chrono>

#include "AppServerDaemon.h"
#include "SampleRequest.h"
#include "dmReportCounter.h"
#include "kv/Wire.h"
#include "platform/SocketConnection.h"

namespace kv {
namespace {

// Echoes every byte back, on a thread of its own.
class EchoServer {
public:
    // The thread is started before anything is queued to it, because the blocking invoke below
    // only returns once the thread's event loop has run the lambda. The server is created inside
    // that lambda, so it and every socket it accepts live on the echo thread, and port_ is already
    // set when the constructor returns.
    EchoServer() {
        thread_.start();
        context_ = new QObject;
        context_->moveToThread(&thread_);
        QMetaObject::invokeMethod(
            context_,
            [this] {
                server_ = new QTcpServer;
                // One signal may stand for several queued connections, so the handler drains
                // nextPendingConnection until it returns null.
                QObject::connect(server_, &QTcpServer::newConnection, server_, [this] {
                    while (QTcpSocket* s = server_->nextPendingConnection()) {
                        // With the server as parent, deleting server_ in the destructor also
                        // deletes every accepted socket.
                        s->setParent(server_);
                        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                        // Whatever has arrived is written straight back, in pieces if need be. The
                        // reader counts bytes until the whole frame has returned, so partial reads
                        // are fine.
                        QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
                    }
                });
                // Port 0 lets the system pick a free port, and serverPort reports it only after
                // listen has succeeded.
                server_->listen(QHostAddress::LocalHost, 0);
                port_ = server_->serverPort();
            },
            Qt::BlockingQueuedConnection);
    }
    // The server is deleted on its own thread, then the thread is stopped. The context is deleted
    // last, once no event loop can still touch it.
    ~EchoServer() {
        QMetaObject::invokeMethod(context_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        delete context_;
    }
    quint16 Port() const { return port_; }

private:
    QThread thread_;
    QObject* context_ = nullptr;
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
};

// Seconds per round trip of `bytes` through the echo, over `rounds` trips.
double EchoSecondsPerTrip(const std::string& bytes, int rounds) {
    // If the connection fails, this returns 0. ReportAgainstEcho turns that into an x_echo of 0
    // rather than dividing by it.
    EchoServer echo;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, echo.Port());
    if (!socket.waitForConnected(5000)) return 0;
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        socket.waitForBytesWritten(5000);
        qint64 got = 0;
        // The loop keeps reading until as many bytes have returned as were sent. If
        // waitForReadyRead times out, the loop ends early and that trip counts as done.
        while (got < static_cast<qint64>(bytes.size()) && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(5000)))
            got += socket.readAll().size();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / rounds;
}

std::string RequestFrame() {
    // The frame carries the same SampleRequest the benchmarks send, so the echo moves exactly the
    // bytes of a real request.
    return wire::EncodeMessageFrame(wire::InvokeMessage(1, "Request", InvokeKind::Method, {SampleRequest("U01")}));
}

// The echo is measured just before the benchmark's own loop, under the same load.
double MeasureEcho() { return EchoSecondsPerTrip(RequestFrame(), 500); }

// For example, an echo of 50 µs and a request of 200 µs give echo_us 50 and x_echo 4.
void ReportAgainstEcho(benchmark::State& state, double echo, double secondsPerRequest) {
    state.counters["echo_us"] = echo * 1e6;
    state.counters["x_echo"] = echo > 0 ? secondsPerRequest / echo : 0;
}

void BM_RequestInProcess(benchmark::State& state) {
    QTemporaryDir dir;
    appserver::TdmReportCounter server((dir.path() + QStringLiteral("/bench.sqlite")).toStdString());
    const Variant request = SampleRequest("U01");
    std::vector<Variant> args{request};
    // The echo is measured before start is taken, so its 500 trips are not counted in the
    // request's time.
    const double echo = MeasureEcho();
    // Wall-clock time is taken across the whole loop and divided by the iteration count. The ratio
    // therefore compares the same kind of measure as EchoSecondsPerTrip.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Variant number = server.Invoke("Request", InvokeKind::Method, args);
        benchmark::DoNotOptimize(number);
    }
    const double perRequest =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
    ReportAgainstEcho(state, echo, perRequest);
}

void BM_RequestLoopback(benchmark::State& state) {
    QTemporaryDir dir;
    appserver::TAppServerDaemon::Options options;
    options.port = 0;
    options.factory = appserver::ReportCounterFactory((dir.path() + QStringLiteral("/bench.sqlite")).toStdString());
    // With port 0 the daemon listens on a free port, which Port() then reports to the connection.
    appserver::TAppServerThread daemon(options);
    TSocketConnection connection;
    connection.SetAddress(QStringLiteral("127.0.0.1"));
    connection.SetPort(daemon.Port());
    connection.SetServerName(QString::fromLatin1(appserver::kReportCounterProgId));
    connection.Open();
    const Variant server = connection.AppServer();
    const Variant request = SampleRequest("U01");
    const double echo = MeasureEcho();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        Variant number = server.Call("Request", request);
        benchmark::DoNotOptimize(number);
    }
    const double perRequest =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(state.iterations());
    ReportAgainstEcho(state, echo, perRequest);
}

// The same frame's bare echo, timed by the library itself, with the frame's size shown alongside.
void BM_RawEcho(benchmark::State& state) {
    EchoServer echo;
    const std::string bytes = RequestFrame();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, echo.Port());
    socket.waitForConnected(5000);
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    for (auto _ : state) {
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        socket.waitForBytesWritten(5000);
        qint64 got = 0;
        while (got < static_cast<qint64>(bytes.size()) && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(5000)))
            got += socket.readAll().size();
    }
    state.counters["frame_bytes"] = static_cast<double>(bytes.size());
}

BENCHMARK(BM_RawEcho)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequestInProcess)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RequestLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // sockets and the SQL driver want one
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
