// The client's socket connection: var parameters come back, failures are EOleError
// with a reason, and a broken connection never takes the caller down.
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "AppServerDaemon.h"
#include "AppServerTestSupport.h"
#include "dmReportCounter.h"
#include "platform/SocketConnection.h"

namespace kv {
namespace {

using appserver::TAppServerDaemon;
using appserver::TAppServerThread;

// The only progId the test factory makes an object for; Point aims a connection at it unless told
// otherwise.
constexpr const char* kTestClass = "Test.VarParams";

// A server object whose members change their arguments, answer with what cannot
// travel, or take their time.
class VarParamsObject : public IDispatchObject {
public:
    // Dispatches on the member name alone. args arrives by reference, so whatever a member writes
    // into it is what travels back to the caller as var parameters. Any other name throws
    // EOleError "no member <name>", which CallFailuresLeaveTheConnectionUsable looks for.
    Variant Invoke(const std::string& member, InvokeKind, std::vector<Variant>& args) override {
        if (member == "Bump") {  // Bump(var n, var list): n + 1, list gets a new last element
            args.at(0) = Variant(args.at(0).ToInt() + 1);
            Variant& list = args.at(1);
            // Grows the array by one at the top and fills the new slot: a list of 1..2 becomes
            // 1..3 with element 3 set to "added", which is what VarParametersComeBackOverTheWire
            // checks.
            list.Redim(list.HighBound() + 1);
            list[list.HighBound()] = Variant("added");
            return Variant("bumped");
        }
        // Answers with a fresh object; over the socket such an answer is refused with "cannot be
        // sent", while the session goes on.
        if (member == "Self") return Variant(DispatchPtr(std::make_shared<VarParamsObject>()));
        // Answers with the number of arguments, e.g. Count(1, 2) gives 2; the tests use it as a
        // cheap check that a connection still works.
        if (member == "Count") return Variant(static_cast<std::int32_t>(args.size()));
        if (member == "Slow") {
            // Sleeps for the first argument in milliseconds. With 1500 against a client call
            // timeout of 200, the client gives up long before "late" comes back.
            std::this_thread::sleep_for(std::chrono::milliseconds(args.at(0).ToInt()));
            return Variant("late");
        }
        throw EOleError("no member " + member);
    }
};

// Port 0 lets the system pick a free port, read back through Port(). The factory throws "unknown
// class <progId>" for anything but kTestClass, the reason OpeningFailsWithTheReason expects.
TAppServerDaemon::Options TestOptions() {
    TAppServerDaemon::Options options;
    options.port = 0;
    options.factory = [](const std::string& progId) -> DispatchPtr {
        if (progId != kTestClass) throw EOleError("unknown class " + progId);
        return std::make_shared<VarParamsObject>();
    };
    return options;
}

// Only sets where the connection will go (loopback, port, server name); it does not connect.
void Point(TSocketConnection& c, quint16 port, const char* serverName = kTestClass) {
    c.SetAddress(QStringLiteral("127.0.0.1"));
    c.SetPort(port);
    c.SetServerName(QString::fromLatin1(serverName));
}

// Returns the EOleError message of a failing call. Any other std::exception comes back prefixed,
// so the callers' search for a reason fails and shows what was thrown instead. An empty string
// means the call did not throw.
std::string ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const EOleError& e) {
        return e.what();
    } catch (const std::exception& e) {
        return std::string("not an EOleError: ") + e.what();
    }
    return "";
}

// A loopback port with nobody listening.
quint16 ClosedPort() {
    // Listening on port 0 gets a free port from the system; closing the server again leaves a port
    // where connecting is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

class SocketConnectionTest : public ::testing::Test {
protected:
    // Fails the test before any connection is aimed if the in-process server could not listen, so
    // each test starts from a connection pointed at a running server but not yet opened.
    void SetUp() override {
        ASSERT_TRUE(server_.Listening()) << server_.Error().toStdString();
        Point(connection_, server_.Port());
    }
    // Declared before connection_, so the server is built first and destroyed last, after the
    // connection has gone.
    TAppServerThread server_{TestOptions()};
    TSocketConnection connection_;
};

TEST_F(SocketConnectionTest, VarParametersComeBackOverTheWire) {
    connection_.SetConnected(true);
    ASSERT_TRUE(connection_.Connected());
    const Variant server = connection_.AppServer();
    Variant n(std::int32_t{41});
    Variant list = Variant::Array(1, 2);
    list[1] = Variant("a");
    list[2] = Variant::Bytes("\xB9\xAB");
    // n and list are var parameters. After the call the local Variants hold the server's changes:
    // 41 becomes 42, and list grows from 1..2 to 1..3 while its Bytes element keeps its type.
    EXPECT_EQ(server.Call("Bump", n, list).ToString(), "bumped");
    EXPECT_EQ(n.ToInt(), 42);
    ASSERT_EQ(list.LowBound(), 1);
    ASSERT_EQ(list.HighBound(), 3);
    EXPECT_EQ(list[2].Type(), VarType::Bytes);
    EXPECT_EQ(list[3].ToString(), "added");
}

TEST_F(SocketConnectionTest, CallFailuresLeaveTheConnectionUsable) {
    connection_.Open();
    const Variant server = connection_.AppServer();
    struct Case {
        const char* what;
        std::function<void()> call;
        const char* reason;
    } cases[] = {
        {"unknown member", [&] { server.Call("Nope"); }, "no member Nope"},
        {"an object as the answer", [&] { server.Call("Self"); }, "cannot be sent"},
        {"an object as an argument", [&] { server.Call("Count", server); }, "cannot be sent"},
    };
    // After each failing call the same connection must still be connected and still answer
    // Count(1, 2) with 2, so one failed call does not spoil the session for the next.
    for (const Case& c : cases) {
        const std::string error = ErrorOf(c.call);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_TRUE(connection_.Connected()) << c.what;
        EXPECT_EQ(server.Call("Count", Variant(1), Variant(2)).ToInt(), 2) << "after " << c.what;
    }
}

// With an object broker the connection tries its servers until one answers and
// stays on it; a server that failed is not offered again, and with none left the
// error names every server tried.
TEST_F(SocketConnectionTest, AnObjectBrokerSkipsServersThatDoNotAnswer) {
    // The first broker server gets this refused port, so trying it fails and it is marked
    // HasFailed.
    const quint16 closed = ClosedPort();
    TSimpleObjectBroker broker;
    // Three servers in order: one that refuses, one disabled even though its port works, and one
    // that answers. The connection passes over the first two and settles on "localhost".
    broker.Servers() = {{QStringLiteral("127.0.0.1"), closed},
                        {QStringLiteral("127.0.0.2"), server_.Port(), /*Enabled=*/false},
                        {QStringLiteral("localhost"), server_.Port()}};
    connection_.SetAddress(QStringLiteral("192.0.2.1"));  // not used while a broker is set
    connection_.SetObjectBroker(&broker);
    connection_.Open();
    ASSERT_TRUE(connection_.Connected());
    EXPECT_EQ(connection_.Address(), QStringLiteral("localhost"));
    EXPECT_EQ(connection_.AppServer().Call("Count", Variant(1)).ToInt(), 1);
    EXPECT_TRUE(broker.Servers()[0].HasFailed);
    EXPECT_FALSE(broker.Servers()[2].HasFailed);

    // With the third server's port closed as well, every usable server has now failed, so
    // reopening must fail and name the servers tried.
    broker.Servers()[2].Port = closed;  // the last one goes away too
    connection_.Close();
    const std::string error = ErrorOf([&] { connection_.Open(); });
    EXPECT_NE(error.find("no server of the object broker answered"), std::string::npos) << error;
    EXPECT_NE(error.find("localhost"), std::string::npos) << error;
    EXPECT_FALSE(connection_.Connected());
    // The servers that failed are not offered again, so a second Open finds none left and fails
    // without trying.
    EXPECT_EQ(ErrorOf([&] { connection_.Open(); }), "the object broker has no server left to try");
    // Clearing the failure marks makes the servers eligible again; the third one, with port 0,
    // then reaches the test server through the connection's own port.
    broker.ResetFailures();
    broker.Servers()[2].Port = 0;  // 0: the connection's own port
    connection_.SetPort(server_.Port());
    connection_.Open();
    EXPECT_TRUE(connection_.Connected());
}

TEST_F(SocketConnectionTest, OpeningFailsWithTheReason) {
    struct Case {
        const char* what;
        quint16 port;
        const char* serverName;
        const char* reason;
    } cases[] = {
        {"nobody listening", ClosedPort(), kTestClass, "cannot connect to the application server at 127.0.0.1:"},
        {"a class the server does not make", server_.Port(), "No.Such.Class", "unknown class No.Such.Class"},
        {"no server name", server_.Port(), "", "no server name"},
    };
    for (const Case& c : cases) {
        // A fresh connection per case, so a failure in one case leaves no state behind for the
        // next.
        TSocketConnection connection;
        Point(connection, c.port, c.serverName);
        const std::string error = ErrorOf([&] { connection.SetConnected(true); });
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_FALSE(connection.Connected()) << c.what;
        EXPECT_TRUE(connection.AppServer().IsEmpty()) << c.what;
    }
}

TEST_F(SocketConnectionTest, ASlowServerRunsIntoTheCallTimeout) {
    connection_.SetCallTimeout(200);
    connection_.Open();
    const Variant server = connection_.AppServer();
    const std::string error = ErrorOf([&] { server.Call("Slow", Variant(std::int32_t{1500})); });
    EXPECT_NE(error.find("no answer within 200 ms"), std::string::npos) << error;
    EXPECT_FALSE(connection_.Connected()) << "a late answer would be taken for the next call's";
    // The object handed out before the timeout keeps failing with "not connected" rather than
    // reaching the server.
    EXPECT_NE(ErrorOf([&] { server.Call("Count"); }).find("not connected"), std::string::npos);
}

TEST_F(SocketConnectionTest, ClosingMakesHandedOutObjectsFailCleanly) {
    connection_.Open();
    const Variant server = connection_.AppServer();
    // Closing through SetConnected(false) makes the earlier server Variant fail with "not
    // connected" instead of crashing.
    connection_.SetConnected(false);
    EXPECT_FALSE(connection_.Connected());
    EXPECT_NE(ErrorOf([&] { server.Call("Count"); }).find("not connected"), std::string::npos);
    connection_.Open();  // and it can connect again
    EXPECT_EQ(connection_.AppServer().Call("Count", Variant(1)).ToInt(), 1);
}

TEST_F(SocketConnectionTest, ObjectsAreReleasedWithTheirSession) {
    {
        TSocketConnection other;
        Point(other, server_.Port());
        other.Open();
        connection_.Open();
        // No arguments, so Count answers 0; by now the server holds one session for each of the
        // two open connections.
        EXPECT_EQ(other.AppServer().Call("Count").ToInt(), 0);
        EXPECT_EQ(server_.SessionCount(), 2);
    }
    connection_.Close();
    // Sessions are released on the server side after the client goes away, so this polls for up to
    // 200 × 10 ms = 2 s before checking the count.
    for (int i = 0; i < 200 && server_.SessionCount() != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(server_.SessionCount(), 0);
}

// With an object given through SetAppServer, calls go straight to it: no socket is opened,
// Connected stays false, and Count(7) answers 1.
TEST(SocketConnection, AnInProcessServerNeedsNoSocket) {
    TSocketConnection connection;
    connection.SetAddress(QStringLiteral("127.0.0.1"));
    const Variant local(DispatchPtr(std::make_shared<VarParamsObject>()));
    connection.SetAppServer(local);
    EXPECT_FALSE(connection.Connected());
    EXPECT_EQ(connection.AppServer().Call("Count", Variant(7)).ToInt(), 1);
}

// Runs against a real daemon process. The first Request on its new store answers "00000001". After
// Stop the next call reports the lost server and the connection turns itself off.
TEST(SocketConnection, ALostServerIsReportedAndNotCrashedOn) {
    QTemporaryDir dir;
    test::DaemonProcess daemon(dir.path() + QStringLiteral("/appserver.sqlite"));
    ASSERT_NE(daemon.Port(), 0) << daemon.Errors().toStdString();
    TSocketConnection connection;
    Point(connection, daemon.Port(), appserver::kReportCounterProgId);
    connection.Open();
    const Variant server = connection.AppServer();
    ASSERT_EQ(server.Call("Request", test::SampleRequest()).ToString(), "00000001");
    daemon.Stop();
    const std::string error = ErrorOf([&] { server.Call("Request", test::SampleRequest()); });
    EXPECT_NE(error.find("lost"), std::string::npos) << error;
    EXPECT_FALSE(connection.Connected());
}

// A server from before call keys and sign-in: it takes only the short Create and
// keyless calls, answers anything else as malformed, and announces nothing.
class OldServer {
public:
    // Blocks on the future until the serving thread is listening and has sent its port (0 if
    // listen failed), so Port() is valid once the constructor returns.
    OldServer() {
        std::promise<quint16> listening;
        std::future<quint16> port = listening.get_future();
        thread_ = std::thread([this, &listening] { Serve(listening); });
        port_ = port.get();
    }
    // Waits for Serve to end. It ends when the client disconnects, after 10 s without a
    // connection, or after 5 s without data.
    ~OldServer() { thread_.join(); }
    quint16 Port() const { return port_; }

    // Filled in by the serving thread: Creates with feature bits, keyed Invokes, and the names of
    // accepted keyless Invokes, in order.
    int longCreates = 0;
    int keyedCalls = 0;
    std::vector<std::string> members;

private:
    // Serves exactly one connection. Incoming bytes go into the frame reader, and each complete
    // frame body it yields is decoded and answered in turn; several frames read at once are all
    // answered.
    void Serve(std::promise<quint16>& listening) {
        QTcpServer server;
        const bool ok = server.listen(QHostAddress::LocalHost, 0);
        listening.set_value(ok ? server.serverPort() : 0);
        if (!ok || !server.waitForNewConnection(10000)) return;
        std::unique_ptr<QTcpSocket> socket(server.nextPendingConnection());
        wire::FrameReader reader;
        while (socket->state() == QAbstractSocket::ConnectedState) {
            if (!socket->waitForReadyRead(5000) && socket->bytesAvailable() == 0) break;
            const QByteArray data = socket->readAll();
            reader.Feed(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
            while (auto body = reader.Take()) {
                const wire::Message request = wire::DecodeMessage(*body);
                std::optional<wire::Message> reply;
                // Rules of the old server: a Create with feature bits or an Invoke carrying a key
                // is answered as malformed; a plain Create gets object 1; a keyless Invoke gets
                // "00000001" with its arguments returned unchanged. Any other op gets no reply.
                if ((request.op == wire::Op::Create && request.features != 0) ||
                    (request.op == wire::Op::Invoke && !request.key.empty())) {
                    ++(request.op == wire::Op::Create ? longCreates : keyedCalls);
                    reply = wire::ErrorMessage("malformed request: malformed message");
                } else if (request.op == wire::Op::Create) {
                    reply = wire::CreatedMessage(1);
                } else if (request.op == wire::Op::Invoke) {
                    members.push_back(request.text);
                    reply = wire::ResultMessage(Variant("00000001"), request.args);
                }
                if (!reply) continue;
                const std::string frame = wire::EncodeMessageFrame(*reply);
                socket->write(frame.data(), static_cast<qint64>(frame.size()));
                socket->waitForBytesWritten(5000);
            }
        }
    }

    quint16 port_ = 0;
    std::thread thread_;
};

// A new client still works with a server that does not announce keys: it falls
// back to the short Create and sends its submissions without keys.
TEST(SocketConnection, AServerThatDoesNotAnnounceKeysGetsNeitherKeysNorSignInFields) {
    OldServer old;
    {
        TSocketConnection connection;
        Point(connection, old.Port(), "ReportCounterS.dmReportCounter");
        connection.SetUserName(QStringLiteral("U01"));
        connection.SetCredential(QStringLiteral("secret"));
        ASSERT_NO_THROW(connection.Open());
        EXPECT_EQ(connection.AppServer().Call("Request", test::SampleRequest()).ToString(), "00000001");
        EXPECT_EQ(connection.AppServer().Call("Request1", test::SampleRequest(), Variant("PC7")).ToString(), "00000001");
    }
    // The client tried the long Create exactly once, got "malformed", fell back to the short form,
    // and then sent both calls without keys.
    EXPECT_EQ(old.longCreates, 1) << "the long form was tried once";
    EXPECT_EQ(old.keyedCalls, 0);
    EXPECT_EQ(old.members, (std::vector<std::string>{"Request", "Request1"}));
}

// A server that announces keys gets them with every submission.
TEST(SocketConnection, AServerThatAnnouncesKeysGetsThem) {
    std::vector<std::string> keys;
    std::mutex mutex;
    // SetCallContext stores the call's submit key, and the next Invoke appends that key to the
    // shared list under the mutex, which the test also takes before reading.
    struct KeyRecorder : IDispatchObject, appserver::ICallContextTaker {
        std::vector<std::string>* keys;
        std::mutex* mutex;
        std::string key;
        void SetCallContext(appserver::CallContext context) override { key = context.submitKey; }
        Variant Invoke(const std::string&, InvokeKind, std::vector<Variant>&) override {
            std::lock_guard lock(*mutex);
            keys->push_back(key);
            return Variant("00000001");
        }
    };
    TAppServerDaemon::Options options = TestOptions();
    // Replaces the test factory: every progId gets a KeyRecorder that writes into this test's keys
    // and mutex.
    options.factory = [&](const std::string&) -> DispatchPtr {
        auto object = std::make_shared<KeyRecorder>();
        object->keys = &keys;
        object->mutex = &mutex;
        return object;
    };
    TAppServerThread server(options);
    ASSERT_TRUE(server.Listening()) << server.Error().toStdString();
    TSocketConnection connection;
    Point(connection, server.Port());
    ASSERT_NO_THROW(connection.Open());
    connection.AppServer().Call("Request", test::SampleRequest());
    connection.AppServer().Call("Other", Variant(1));
    std::lock_guard lock(mutex);
    // One entry per call: Request's entry carries a key, while Other's entry is empty.
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_FALSE(keys[0].empty()) << "a submission carries a key";
    EXPECT_TRUE(keys[1].empty()) << "other calls do not";
}

}  // namespace
}  // namespace kv
