// The kvappserver daemon under bad clients and many clients: broken frames are
// refused for that connection only, and concurrent submissions each get a number
// of their own, stored once.
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSslSocket>
#include <QTcpServer>

#include <set>
#include <thread>

#include "AppServerTestSupport.h"
#include "Sanitizer.h"
#include "ReportCounterStore.h"
#include "ServerProfile.h"
#include "dmReportCounter.h"
#include "kv/Wire.h"
#include "platform/SocketConnection.h"

namespace kv {
namespace {

// A client that writes whatever bytes it is told to.
class RawClient {
public:
    // Connects to the daemon on loopback and waits up to 5 s. Connected reports whether that
    // worked; on failure the socket is left unconnected.
    explicit RawClient(quint16 port) {
        socket_.connectToHost(QHostAddress::LocalHost, port);
        connected_ = socket_.waitForConnected(5000);
    }
    bool Connected() const { return connected_; }

    // Keeps waiting until Qt has handed every byte to the system, since one waitForBytesWritten
    // call may flush only part. A 5 s stall ends the loop without error.
    void Send(const std::string& bytes) {
        socket_.write(bytes.data(), static_cast<qint64>(bytes.size()));
        while (socket_.bytesToWrite() > 0 && socket_.waitForBytesWritten(5000)) {
        }
    }
    void SendMessage(const wire::Message& m) { Send(wire::EncodeMessageFrame(m)); }

    // The next reply, or nullopt when none came within the time or the server hung up.
    std::optional<wire::Message> Reply(int ms = 5000) {
        // Checks for a whole frame already buffered before waiting, so a second reply that arrived
        // in the same read is returned at once. The deadline bounds the whole call.
        // waitForReadyRead also returns false once the server has hung up, and that gives nullopt.
        const QDeadlineTimer deadline(ms);
        for (;;) {
            const QByteArray data = socket_.readAll();
            reader_.Feed(std::string_view(data.constData(), static_cast<std::size_t>(data.size())));
            if (auto body = reader_.Take()) return wire::DecodeMessage(*body);
            if (deadline.hasExpired() || !socket_.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
                return std::nullopt;
        }
    }

    // Drains any pending bytes, such as an error reply, on each pass so that Qt sees the
    // disconnect. It keeps waiting until the deadline passes.
    bool ClosedByServer(int ms = 5000) {
        if (socket_.state() == QAbstractSocket::UnconnectedState) return true;
        const QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            socket_.readAll();
            if (socket_.state() == QAbstractSocket::UnconnectedState) return true;
            socket_.waitForDisconnected(static_cast<int>(deadline.remainingTime()));
        }
        return socket_.state() == QAbstractSocket::UnconnectedState;
    }

    // Drops the connection at once without flushing, as a killed client process would.
    void Abort() { socket_.abort(); }

private:
    QTcpSocket socket_;
    // Kept across calls so that a frame split over several reads, or several frames in one read,
    // are put together correctly.
    wire::FrameReader reader_;
    bool connected_ = false;
};

// Four bytes of big-endian length, the header these tests put in front of a frame body. It lets a
// test announce a size without sending that body. For example, 1025 gives the bytes 00 00 04 01,
// and 0xFFFFFFFF gives four 0xFF bytes.
std::string Header(std::uint32_t n) {
    return {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8), static_cast<char>(n)};
}

// Starts one daemon per test on a fresh database in a temporary folder. The virtual hooks are
// called from SetUp rather than the constructor, so the subclasses' overrides are the ones used.
class DaemonTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Runs before the daemon starts so a subclass can seed the database, for example with
        // credentials, before the daemon opens it.
        Prepare();
        daemon_ = std::make_unique<test::DaemonProcess>(QString::fromStdString(DbPath()), ExtraArguments(),
                                                        MaxDescriptors());
        // A port of 0 means the daemon did not start; its output explains why.
        ASSERT_NE(daemon_->Port(), 0) << daemon_->Errors().toStdString();
    }
    virtual QStringList ExtraArguments() const { return {}; }
    // Every fixture here passes 0 except the few-descriptors one, which passes 64.
    virtual int MaxDescriptors() const { return 0; }
    // Runs before the daemon starts, on its database file.
    virtual void Prepare() {}

    // A raw client with its report counter created; the object's id in *id.
    std::unique_ptr<RawClient> Client(std::uint32_t* id = nullptr) {
        // Returns nullptr both when the connect fails and when the first reply is not Created, so
        // callers only need to check for null.
        auto client = std::make_unique<RawClient>(daemon_->Port());
        if (!client->Connected()) return nullptr;
        client->SendMessage(wire::CreateMessage(appserver::kReportCounterProgId));
        const auto created = client->Reply();
        if (!created || created->op != wire::Op::Created) return nullptr;
        if (id) *id = created->objectId;
        return client;
    }
    std::string DbPath() const { return (dir_.path() + QStringLiteral("/appserver.sqlite")).toStdString(); }

    // A well-behaved client still gets served: creates the object and queues a job.
    void ExpectServing() {
        // Uses the normal client connection rather than a raw socket, with a 10 s call limit. Job
        // numbers in these tests are eight characters long, and Running shows that the daemon
        // process has not exited.
        TSocketConnection connection;
        connection.SetAddress(QStringLiteral("127.0.0.1"));
        connection.SetPort(daemon_->Port());
        connection.SetServerName(QString::fromLatin1(appserver::kReportCounterProgId));
        connection.SetCallTimeout(10000);
        ASSERT_NO_THROW(connection.Open());
        EXPECT_EQ(connection.AppServer().Call("Request", test::SampleRequest()).ToString().size(), 8u);
        EXPECT_TRUE(daemon_->Running());
    }

    QTemporaryDir dir_;
    std::unique_ptr<test::DaemonProcess> daemon_;
};

TEST_F(DaemonTest, BrokenRequestsGetAnErrorReplyAndTheConnectionGoesOn) {
    // Every broken frame goes over one connection, and each must get its own Error reply, so the
    // session has to survive each one.
    RawClient client(daemon_->Port());
    ASSERT_TRUE(client.Connected());
    // The "truncated message" case takes the encoded message without its last 3 bytes and frames
    // it properly. The frame is complete but the message inside it is cut short.
    const std::string valid = wire::EncodeMessage(wire::CreateMessage(appserver::kReportCounterProgId));
    struct Case {
        const char* what;
        std::string frame;
        const char* reason;
    } cases[] = {
        {"garbage body", wire::EncodeFrame("\xFF\xFF\xFF garbage"), "malformed request"},
        {"truncated message", wire::EncodeFrame(valid.substr(0, valid.size() - 3)), "malformed request"},
        {"empty body", wire::EncodeFrame(""), "malformed request"},
        {"a reply sent as a request", wire::EncodeMessageFrame(wire::CreatedMessage(1)), "does not accept"},
        {"an object that was never made", wire::EncodeMessageFrame(wire::InvokeMessage(99, "Request", InvokeKind::Method, {})),
         "no object 99"},
        {"an unknown class", wire::EncodeMessageFrame(wire::CreateMessage("Evil.Class")), "does not serve"},
    };
    for (const Case& c : cases) {
        client.Send(c.frame);
        const auto reply = client.Reply();
        ASSERT_TRUE(reply) << c.what;
        EXPECT_EQ(reply->op, wire::Op::Error) << c.what;
        EXPECT_NE(reply->text.find(c.reason), std::string::npos) << c.what << ": " << reply->text;
    }
    // The same connection still works afterwards. Its first job on the fresh database is numbered
    // 00000001, which shows none of the broken frames stored a job.
    client.SendMessage(wire::CreateMessage(appserver::kReportCounterProgId));
    const auto created = client.Reply();
    ASSERT_TRUE(created);
    ASSERT_EQ(created->op, wire::Op::Created);
    client.SendMessage(wire::InvokeMessage(created->objectId, "Request", InvokeKind::Method, {test::SampleRequest()}));
    const auto result = client.Reply();
    ASSERT_TRUE(result);
    ASSERT_EQ(result->op, wire::Op::Result);
    EXPECT_EQ(result->value.ToString(), "00000001");

    // The release is sent without reading a reply, and the invoke right after it. The next reply
    // read must be an Error.
    client.SendMessage(wire::ReleaseMessage(created->objectId));
    client.SendMessage(wire::InvokeMessage(created->objectId, "Request", InvokeKind::Method, {test::SampleRequest()}));
    const auto afterRelease = client.Reply();
    ASSERT_TRUE(afterRelease);
    EXPECT_EQ(afterRelease->op, wire::Op::Error) << "a released object is gone";
}

TEST_F(DaemonTest, AnOversizedFrameIsRefusedAndOnlyThatClientIsDropped) {
    // This session and its object exist before the oversized frame arrives, so the test can show
    // they outlive it.
    RawClient bystander(daemon_->Port());
    bystander.SendMessage(wire::CreateMessage(appserver::kReportCounterProgId));
    const auto created = bystander.Reply();
    ASSERT_TRUE(created && created->op == wire::Op::Created);

    RawClient attacker(daemon_->Port());
    // The refusal comes from the header alone; the daemon answers without waiting for the
    // announced body and then closes only this connection.
    attacker.Send(Header(0xFFFFFFFFu));  // announces 4 GiB; no body follows
    const auto reply = attacker.Reply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->op, wire::Op::Error);
    EXPECT_NE(reply->text.find("exceeds the maximum"), std::string::npos) << reply->text;
    EXPECT_TRUE(attacker.ClosedByServer());

    // A property read on the first client's object shows its session was untouched.
    bystander.SendMessage(wire::InvokeMessage(created->objectId, "SQLType", InvokeKind::Get, {}));
    const auto still = bystander.Reply();
    ASSERT_TRUE(still);
    EXPECT_EQ(still->op, wire::Op::Result) << "the other session and its object live on";
    ExpectServing();
}

TEST_F(DaemonTest, AClientKilledMidFrameLeavesTheServerServing) {
    // The object id 1 does not matter, since no frame is ever completed. Each client sends half a
    // frame and then aborts.
    for (int i = 0; i < 3; ++i) {
        RawClient dying(daemon_->Port());
        ASSERT_TRUE(dying.Connected());
        const std::string frame = wire::EncodeMessageFrame(
            wire::InvokeMessage(1, "Request", InvokeKind::Method, {test::SampleRequest()}));
        dying.Send(frame.substr(0, frame.size() / 2));
        dying.Abort();
    }
    ExpectServing();
}

class SmallFrameDaemonTest : public DaemonTest {
protected:
    // Sets the daemon's frame limit to 1024 bytes.
    QStringList ExtraArguments() const override { return {QStringLiteral("--max-frame"), QStringLiteral("1024")}; }
};

TEST_F(SmallFrameDaemonTest, TheConfiguredMaximumHolds) {
    RawClient small(daemon_->Port());
    small.SendMessage(wire::CreateMessage(appserver::kReportCounterProgId));
    const auto created = small.Reply();
    ASSERT_TRUE(created);
    EXPECT_EQ(created->op, wire::Op::Created);

    RawClient big(daemon_->Port());
    // A body of 1025 bytes is one over the limit, and the error text names that size.
    big.Send(Header(1025) + std::string(1025, 'x'));
    const auto reply = big.Reply();
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->text.find("1025"), std::string::npos) << reply->text;
    EXPECT_TRUE(big.ClosedByServer());
    ExpectServing();
}

// With its descriptors used up the daemon stops accepting for a while instead of
// retrying accept() at full speed, goes on serving the sessions it has, and
// accepts again once descriptors are back.
class FewDescriptorsDaemonTest : public DaemonTest {
protected:
    // Caps the daemon's descriptors at 64, which the 60 connections below run up against.
    int MaxDescriptors() const override { return 64; }
};

TEST_F(FewDescriptorsDaemonTest, RunningOutOfDescriptorsNeitherSpinsNorStopsServing) {
    std::uint32_t id = 0;
    auto early = Client(&id);
    ASSERT_TRUE(early);
    std::vector<std::unique_ptr<RawClient>> flood;
    // Sixty more connections against a limit of 64 descriptors.
    for (int i = 0; i < 60; ++i) flood.push_back(std::make_unique<RawClient>(daemon_->Port()));
    // The 800 ms lets the connections arrive and the accept failures begin before the daemon's CPU
    // time is measured over the next 2 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    const long long before = daemon_->CpuTicks();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long long used = daemon_->CpuTicks() - before;
    // A negative starting count would make the difference meaningless.
    ASSERT_GE(before, 0);
    // Ticks are 1/100 s, so the limit of 40 is 0.4 s of CPU in 2 s, which is under a fifth of one
    // core.
    EXPECT_LT(used, 40) << "CPU ticks (1/100 s) in 2 s of waiting";

    early->SendMessage(wire::InvokeMessage(id, "SQLType", InvokeKind::Get, {}));
    const auto still = early->Reply();
    ASSERT_TRUE(still) << "a session opened before goes on being served; " << daemon_->Errors().toStdString();
    EXPECT_EQ(still->op, wire::Op::Result);

    // Closing the flood gives the descriptors back, and ExpectServing shows the daemon accepts
    // again.
    flood.clear();
    early.reset();
    ExpectServing();
}

// Replies a client does not read pile up to a small cap; then the session stops
// taking its requests, so the daemon does not grow with what the client sends.
TEST_F(DaemonTest, AClientThatDoesNotReadIsNotReadFrom) {
    std::uint32_t id = 0;
    auto client = Client(&id);
    ASSERT_TRUE(client);
    // 200 × 1024 = 204800 bytes per scheme. With four schemes, one provider fetch answers with
    // about 800 KB.
    const std::string big(200 * 1024, 'v');
    for (int i = 0; i < 4; ++i) {
        Variant values = Variant::ArrayOf({Variant("S" + std::to_string(i)), Variant("U01"), Variant("20240401"),
                                           Variant("HRWR07"), Variant("f;"), Variant(big), Variant(false)});
        client->SendMessage(wire::InvokeMessage(id, "InsertConTable", InvokeKind::Method, {values}));
        const auto saved = client->Reply();
        ASSERT_TRUE(saved && saved->op == wire::Op::Result);
        // An empty answer means the scheme was stored.
        ASSERT_EQ(saved->value.ToString(), "");
    }
    client->SendMessage(wire::InvokeMessage(id, "LoadTable", InvokeKind::Method,
                                            {Variant::ArrayOf({Variant("U01"), Variant("HRWR07")})}));
    // The LoadTable reply is read here so that it does not sit among the unread replies measured
    // below.
    ASSERT_TRUE(client->Reply());

    const long long before = daemon_->ResidentKiB();
    std::string pipelined;
    // 200 fetches are sent in one write and no reply is read.
    for (int i = 0; i < 200; ++i) pipelined += wire::EncodeMessageFrame(wire::FetchRowsMessage(id, "pvdConSave"));
    client->Send(pipelined);  // 200 replies of 800 KB each: 160 MB if all were made
    // Gives the daemon 3 s to work through whatever it is willing to take.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long long grown = daemon_->ResidentKiB() - before;
    // 160 MB if every reply were made. The sanitizer keeps freed memory in
    // quarantine, so a bounded daemon shows more there.
    EXPECT_LT(grown, (test::kUnderAddressSanitizer ? 96 : 48) * 1024) << "KiB the daemon grew by";
    ExpectServing();
}

class TimeoutDaemonTest : public DaemonTest {
protected:
    // A frame must be complete within 500 ms of its first byte, and a connection with no traffic
    // is closed after 1500 ms.
    QStringList ExtraArguments() const override {
        return {QStringLiteral("--frame-timeout-ms"), QStringLiteral("500"), QStringLiteral("--idle-timeout-ms"),
                QStringLiteral("1500")};
    }
};

TEST_F(TimeoutDaemonTest, AFrameBegunMustBeCompleteInTime) {
    RawClient slow(daemon_->Port());
    const std::string frame = wire::EncodeMessageFrame(wire::CreateMessage(appserver::kReportCounterProgId));
    // Six bytes start the frame. The loop then adds one byte every 100 ms, at most six more, and
    // stops before the last byte, so the frame is never completed although bytes keep coming.
    slow.Send(frame.substr(0, 6));
    // Trickling bytes does not keep a frame alive.
    for (std::size_t i = 6; i < frame.size() - 1 && i < 12; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        slow.Send(frame.substr(i, 1));
    }
    // The wait is 3 s, long enough to cover the 500 ms limit plus the trickle.
    const auto reply = slow.Reply(3000);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->op, wire::Op::Error);
    EXPECT_NE(reply->text.find("not completed in time"), std::string::npos) << reply->text;
    EXPECT_TRUE(slow.ClosedByServer());
}

TEST_F(TimeoutDaemonTest, AnIdleConnectionIsClosedAndABusyOneIsNot) {
    std::uint32_t id = 0;
    auto busy = Client(&id);
    ASSERT_TRUE(busy);
    RawClient idle(daemon_->Port());
    // Calls every 500 ms stay inside the 1500 ms idle limit. The idle client sends nothing for the
    // whole 3 s.
    for (int i = 0; i < 6; ++i) {  // 3 s, twice the idle time, with a call every half second
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        busy->SendMessage(wire::InvokeMessage(id, "SQLType", InvokeKind::Get, {}));
        const auto reply = busy->Reply();
        ASSERT_TRUE(reply) << "call " << i;
        EXPECT_EQ(reply->op, wire::Op::Result);
    }
    // The idle notice was probably sent well before this point. It waits in the socket, so a 1 s
    // wait is enough.
    const auto reply = idle.Reply(1000);
    ASSERT_TRUE(reply);
    EXPECT_NE(reply->text.find("idle"), std::string::npos) << reply->text;
    EXPECT_TRUE(idle.ClosedByServer());
}

class TwoSessionDaemonTest : public DaemonTest {
protected:
    // Lets the daemon hold at most two sessions.
    QStringList ExtraArguments() const override { return {QStringLiteral("--max-sessions"), QStringLiteral("2")}; }
};

TEST_F(TwoSessionDaemonTest, ASessionBeyondTheLimitIsRefusedWithAReason) {
    auto first = Client();
    auto second = Client();
    ASSERT_TRUE(first && second);
    // The third client sends nothing; the refusal is sent to it as soon as it connects.
    RawClient third(daemon_->Port());
    const auto refused = third.Reply();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->op, wire::Op::Error);
    EXPECT_NE(refused->text.find("too many sessions"), std::string::npos) << refused->text;
    EXPECT_TRUE(third.ClosedByServer());
    first.reset();
    // Closing the first session frees a place. The 300 ms lets the daemon notice the closed
    // session before ExpectServing takes that place.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ExpectServing();
}

// Another process holding the database's write lock holds up the writer waiting
// for it, and no one else: reads of other clients are answered at once.
TEST_F(DaemonTest, AHeldWriteLockDoesNotFreezeOtherClientsReads) {
    std::uint32_t id = 0;
    auto writer = Client(&id);
    ASSERT_TRUE(writer);
    {
        // Stores one U01 scheme through a connection that closes at the end of the block, so there
        // is a row for the reader to fetch later.
        TSocketConnection seed;  // a scheme to read
        seed.SetAddress(QStringLiteral("127.0.0.1"));
        seed.SetPort(daemon_->Port());
        seed.SetServerName(QString::fromLatin1(appserver::kReportCounterProgId));
        seed.Open();
        Variant values = Variant::ArrayOf({Variant("S"), Variant("U01"), Variant("20240401"), Variant("HRWR07"),
                                           Variant("f;"), Variant("v"), Variant(false)});
        ASSERT_EQ(seed.AppServer().Call("InsertConTable", values).ToString(), "");
    }
    // The test process opens its own SQLite connection to the daemon's file, under a name of its
    // own. BEGIN IMMEDIATE takes the write lock and holds it until ROLLBACK.
    QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock-holder"));
    lock.setDatabaseName(QString::fromStdString(DbPath()));
    ASSERT_TRUE(lock.open());
    {
        QSqlQuery q(lock);
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
        writer->SendMessage(wire::InvokeMessage(id, "Request", InvokeKind::Method, {test::SampleRequest()}));
        // Gives the submission time to reach the daemon and start waiting for the lock before the
        // reads begin.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));

        TSocketConnection reader;
        reader.SetAddress(QStringLiteral("127.0.0.1"));
        reader.SetPort(daemon_->Port());
        reader.SetServerName(QString::fromLatin1(appserver::kReportCounterProgId));
        QElapsedTimer clock;
        clock.start();
        ASSERT_NO_THROW(reader.Open());
        const Variant server = reader.AppServer();
        Variant key = Variant::ArrayOf({Variant("U01"), Variant("HRWR07")});
        server.Call("LoadTable", key);
        const Variant rows = server.Call("GetProviderRows", Variant("pvdConSave"));
        // A high bound of 1 is the header row plus the one seeded scheme.
        EXPECT_EQ(rows.HighBound(1), 1);
        EXPECT_LT(clock.elapsed(), 3000) << "ms for a read while another process writes";
        ASSERT_TRUE(q.exec(QStringLiteral("ROLLBACK")));
    }
    // The handle is cleared before removeDatabase because Qt warns if the named connection is
    // still in use. The query q was already destroyed with its block.
    lock.close();
    lock = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("lock-holder"));
    // With the lock released, the waiting submission must finish. The 15 s wait allows for the
    // time it spent blocked.
    const auto queued = writer->Reply(15000);
    ASSERT_TRUE(queued);
    ASSERT_EQ(queued->op, wire::Op::Result);
    EXPECT_EQ(queued->value.ToString().size(), 8u) << "the waiting writer goes on once the lock is free";
}

// A submission whose reply is lost (the server dies after storing it) and that
// the caller sends again gets the job number of the first: one job, not two. The
// key travels without the caller's doing: the connection makes it.
TEST_F(DaemonTest, ASubmissionSentAgainAfterALostReplyIsStoredOnce) {
    // A go-between that passes everything on but drops the connection instead of
    // passing on the reply to a submission.
    std::atomic<quint16> proxyPort{0};
    // Written by the proxy thread and read only after join, which orders the two.
    std::string swallowed;
    const quint16 daemonPort = daemon_->Port();
    // A one-connection relay on an ephemeral port, made known through the atomic proxyPort. It
    // passes each request and reply on frame by frame, for at most two rounds: the Create and then
    // the submission. When a reply is a Result, it records the job number and aborts the client
    // instead. The daemon has then stored the job, but the client never sees the number. The Qt
    // sockets are created and used only on this thread.
    std::thread proxy([&] {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        proxyPort = server.serverPort();
        if (!server.waitForNewConnection(10000)) return;
        std::unique_ptr<QTcpSocket> client(server.nextPendingConnection());
        QTcpSocket upstream;
        upstream.connectToHost(QHostAddress::LocalHost, daemonPort);
        if (!upstream.waitForConnected(5000)) return;
        wire::FrameReader fromClient;
        wire::FrameReader fromServer;
        for (int round = 0; round < 2; ++round) {
            std::optional<std::string> request;
            while (!(request = fromClient.Take())) {
                if (!client->waitForReadyRead(5000)) return;
                const QByteArray d = client->readAll();
                fromClient.Feed(std::string_view(d.constData(), static_cast<std::size_t>(d.size())));
            }
            // The body is re-framed with EncodeFrame, so the bytes sent upstream are rebuilt
            // frames rather than whatever chunks were read.
            const std::string frame = wire::EncodeFrame(*request);
            upstream.write(frame.data(), static_cast<qint64>(frame.size()));
            upstream.waitForBytesWritten(5000);
            std::optional<std::string> reply;
            while (!(reply = fromServer.Take())) {
                if (!upstream.waitForReadyRead(10000)) return;
                const QByteArray d = upstream.readAll();
                fromServer.Feed(std::string_view(d.constData(), static_cast<std::size_t>(d.size())));
            }
            const wire::Message answer = wire::DecodeMessage(*reply);
            if (answer.op == wire::Op::Result) {
                swallowed = answer.value.ToString();
                client->abort();
                return;
            }
            const std::string back = wire::EncodeFrame(*reply);
            client->write(back.data(), static_cast<qint64>(back.size()));
            client->waitForBytesWritten(5000);
        }
    });
    while (proxyPort == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));

    // All three submissions send this same Variant.
    const Variant request = test::SampleRequest("U07");
    auto submit = [&](quint16 port) {
        TSocketConnection connection;
        connection.SetAddress(QStringLiteral("127.0.0.1"));
        connection.SetPort(port);
        connection.SetServerName(QString::fromLatin1(appserver::kReportCounterProgId));
        connection.Open();
        return connection.AppServer().Call("Request1", request, Variant("PC7")).ToString();
    };
    // The dropped connection surfaces in the client as EOleError.
    EXPECT_THROW(submit(proxyPort), EOleError) << "the reply was lost";
    proxy.join();
    ASSERT_EQ(swallowed.size(), 8u) << "the server stored the first submission";

    const std::string retried = submit(daemonPort);
    EXPECT_EQ(retried, swallowed) << "the retry is answered with the first job";
    const std::string again = submit(daemonPort);
    // The first retry got the stored number. A third submission of the same request is a new job,
    // so the store ends with exactly 2.
    EXPECT_NE(again, swallowed) << "once answered, the same request is a new job";
    appserver::TReportCounterStore store(DbPath());
    EXPECT_EQ(store.JobCount(), 2);
}

// A daemon that asks for sign-in: a session is bound to the user whose credential
// it showed, and every scheme and job call is checked against that user.
class SignInDaemonTest : public DaemonTest {
protected:
    // The daemon refuses sessions without a valid sign-in.
    QStringList ExtraArguments() const override { return {QStringLiteral("--require-sign-in")}; }
    // Credentials are stored before the daemon starts, through the store on its database file.
    void Prepare() override {
        appserver::TReportCounterStore store(DbPath());
        store.SetCredential("U01", "secret-1");
        store.SetCredential("U02", "secret-2");
    }
    // The first reply to a Create that signs in as user with credential.
    std::optional<wire::Message> SignIn(RawClient& client, const std::string& user, const std::string& credential) {
        // The user and credential travel on the Create message itself.
        wire::Message create = wire::CreateMessage(appserver::kReportCounterProgId);
        create.user = user;
        create.credential = credential;
        client.SendMessage(create);
        return client.Reply();
    }
};

TEST_F(SignInDaemonTest, ASessionOpensOnlyWithAGoodCredential) {
    struct Case {
        const char* what;
        std::string user, credential;
        const char* refusal;  // nullptr: admitted
    } cases[] = {
        {"no user", "", "", "requires sign-in"},
        {"wrong credential", "U01", "secret-2", "sign-in refused"},
        {"empty credential", "U01", "", "sign-in refused"},
        {"unknown user", "U99", "secret-1", "sign-in refused"},
        {"user not as stored", "U01\xff", "secret-1", "sign-in refused"},
        {"good", "U01", "secret-1", nullptr},
    };
    // Each case uses a fresh connection, so one case's refusal cannot affect the next. An empty
    // user gets "requires sign-in", while every other failure gets "sign-in refused".
    for (const Case& c : cases) {
        RawClient client(daemon_->Port());
        const auto reply = SignIn(client, c.user, c.credential);
        ASSERT_TRUE(reply) << c.what;
        if (!c.refusal) {
            EXPECT_EQ(reply->op, wire::Op::Created) << c.what << ": " << reply->text;
            continue;
        }
        EXPECT_EQ(reply->op, wire::Op::Error) << c.what;
        EXPECT_NE(reply->text.find(c.refusal), std::string::npos) << c.what << ": " << reply->text;
    }
}

TEST_F(SignInDaemonTest, EverySchemeAndJobCallIsCheckedAgainstTheSessionsUser) {
    RawClient other(daemon_->Port());
    // U02 signs in first and creates the scheme and job that U01's probes then reach for.
    const auto otherObject = SignIn(other, "U02", "secret-2");
    ASSERT_TRUE(otherObject && otherObject->op == wire::Op::Created);
    auto call = [](RawClient& c, std::uint32_t id, const char* member, std::vector<Variant> args) {
        c.SendMessage(wire::InvokeMessage(id, member, InvokeKind::Method, std::move(args)));
        return c.Reply();
    };
    // U02's own scheme and job, to be reached for by U01.
    Variant mine = Variant::ArrayOf({Variant("Theirs"), Variant("U02"), Variant("20240401"), Variant("HRWR07"),
                                     Variant("f;"), Variant("v"), Variant(false)});
    ASSERT_EQ(call(other, otherObject->objectId, "InsertConTable", {mine})->value.ToString(), "");
    const std::string theirJob = call(other, otherObject->objectId, "Request", {test::SampleRequest("U02")})->value.ToString();
    ASSERT_EQ(theirJob.size(), 8u);

    RawClient client(daemon_->Port());
    const auto object = SignIn(client, "U01", "secret-1");
    ASSERT_TRUE(object && object->op == wire::Op::Created);
    const std::uint32_t id = object->objectId;
    const Variant theirKey = Variant::ArrayOf({Variant("Theirs"), Variant("U02"), Variant("HRWR07")});
    const Variant newKey = Variant::ArrayOf({Variant("Mine now"), Variant("U01"), Variant("HRWR07")});
    struct Probe {
        const char* what;
        const char* member;
        std::vector<Variant> args;
    } probes[] = {
        {"read another user's schemes", "LoadTable", {Variant::ArrayOf({Variant("U02"), Variant("HRWR07")})}},
        {"save as another user", "InsertConTable",
         {Variant::ArrayOf({Variant("X"), Variant("U02"), Variant("20240401"), Variant("HRWR07"), Variant("f;"),
                            Variant("forged"), Variant(true)})}},
        {"delete another user's scheme", "DeleteConTable", {theirKey}},
        {"take another user's scheme", "ChangeConName", {theirKey, newKey}},
        {"submit as another user", "Request", {test::SampleRequest("U02")}},
        {"another user's rights", "GetPower", {Variant::ArrayOf({Variant("DB"), Variant("U02"), Variant("HRWR07"), Variant("")})}},
        {"finish another user's job", "UpdateStatus1", {Variant(theirJob), Variant("forged"), Variant::Date(45383.5)}},
    };
    for (const Probe& p : probes) {
        const auto reply = call(client, id, p.member, p.args);
        ASSERT_TRUE(reply) << p.what;
        // A probe counts as refused if it gets an Error op or a non-empty text answer, because
        // these members report a refusal as a message, just as InsertConTable answers "" on
        // success.
        const bool refused = reply->op == wire::Op::Error ||
                             (reply->value.IsText() && !reply->value.ToString().empty());
        EXPECT_TRUE(refused) << p.what;
    }
    // Nothing of U02's changed.
    const auto rows = [&] {
        call(other, otherObject->objectId, "LoadTable", {Variant::ArrayOf({Variant("U02"), Variant("HRWR07")})});
        other.SendMessage(wire::FetchRowsMessage(otherObject->objectId, "pvdConSave"));
        return other.Reply();
    }();
    ASSERT_TRUE(rows && rows->op == wire::Op::Rows);
    // U02 still has exactly one scheme, with its name and values unchanged, so the delete, rename
    // and forged save all failed.
    ASSERT_EQ(rows->value.HighBound(1), 1);
    EXPECT_EQ(rows->value.At(1, 0).ToString(), "Theirs");
    EXPECT_EQ(rows->value.At(1, 4).ToString(), "v");
    appserver::TReportCounterStore store(DbPath());
    // One history row and one job show that both the forged status update and the submission as
    // U02 stored nothing. This check comes before U01's own submission, which adds a second job.
    EXPECT_EQ(store.JobHistory(theirJob).size(), 1u) << "no forged status row";
    EXPECT_EQ(store.JobCount(), 1);

    // The user's own calls go through, and the session stays that user's.
    EXPECT_EQ(call(client, id, "Request", {test::SampleRequest("U01")})->value.ToString().size(), 8u);
    // A second Create with other credentials on the signed-in connection is refused.
    wire::Message again = wire::CreateMessage(appserver::kReportCounterProgId);
    again.user = "U02";
    again.credential = "secret-2";
    client.SendMessage(again);
    const auto switched = client.Reply();
    ASSERT_TRUE(switched);
    EXPECT_EQ(switched->op, wire::Op::Error) << "a session does not change its user";
}

// The client connection signs in with what the host put in the environment.
TEST_F(SignInDaemonTest, TheConnectionSignsInFromTheEnvironment) {
    // The connection is given no user of its own, so it signs in with KVN_APPSERVER_USER and
    // KVN_APPSERVER_CREDENTIAL. They are unset at the end so that later tests in the same process
    // do not inherit them.
    auto open = [&] {
        TSocketConnection connection;
        connection.SetAddress(QStringLiteral("127.0.0.1"));
        connection.SetPort(daemon_->Port());
        connection.SetServerName(QString::fromLatin1(appserver::kReportCounterProgId));
        connection.Open();
        return connection.AppServer().Call("Request", test::SampleRequest("U01")).ToString();
    };
    qunsetenv("KVN_APPSERVER_USER");
    qunsetenv("KVN_APPSERVER_CREDENTIAL");
    EXPECT_THROW(open(), EOleError);
    qputenv("KVN_APPSERVER_USER", "U01");
    qputenv("KVN_APPSERVER_CREDENTIAL", "secret-1");
    EXPECT_EQ(open().size(), 8u);
    qunsetenv("KVN_APPSERVER_USER");
    qunsetenv("KVN_APPSERVER_CREDENTIAL");
}

// Plain TCP beyond loopback is refused unless the operator says the network is
// trusted, and then with a warning.
TEST(Daemon, ListeningBeyondLoopbackNeedsExplicitConsent) {
    // Starts the daemon binary directly, because DaemonProcess runs it on loopback. --port 0 lets
    // it take any free port.
    QTemporaryDir dir;
    const QString db = dir.path() + QStringLiteral("/appserver.sqlite");
    const QString program = QString::fromStdString(test::BinDir()) + QStringLiteral("/kvappserver");
    QProcess refused;
    refused.start(program, {QStringLiteral("--listen"), QStringLiteral("0.0.0.0"), QStringLiteral("--port"),
                            QStringLiteral("0"), QStringLiteral("--db"), db});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_NE(refused.exitCode(), 0);
    EXPECT_NE(refused.readAllStandardError().indexOf("refusing to listen on 0.0.0.0"), -1);

    QProcess allowed;
    allowed.start(program, {QStringLiteral("--listen"), QStringLiteral("0.0.0.0"), QStringLiteral("--port"),
                            QStringLiteral("0"), QStringLiteral("--db"), db, QStringLiteral("--allow-insecure-remote")});
    ASSERT_TRUE(allowed.waitForStarted(5000));
    QByteArray out;
    // Polls stdout for up to 100 × 100 ms until the listening line appears.
    for (int i = 0; i < 100 && !out.contains("listening"); ++i) {
        allowed.waitForReadyRead(100);
        out += allowed.readAllStandardOutput();
    }
    EXPECT_TRUE(out.contains("listening on 0.0.0.0:")) << out.constData();
    EXPECT_NE(allowed.readAllStandardError().indexOf("warning"), -1);
    // This daemon is not under DaemonProcess, so it is stopped by hand.
    allowed.terminate();
    allowed.waitForFinished(5000);
}

TEST(Daemon, RefusesToStartWithoutAUsableDatabase) {
    QTemporaryDir dir;
    // The database path lies in a folder that does not exist, so the daemon never opens a port.
    test::DaemonProcess daemon(dir.path() + QStringLiteral("/missing/appserver.sqlite"));
    EXPECT_EQ(daemon.Port(), 0);
    daemon.Stop();
    EXPECT_NE(daemon.Errors().toStdString().find("does not exist"), std::string::npos);
}

// 32 clients, each on its own thread and connection, submit 200 jobs each.
TEST_F(DaemonTest, ConcurrentClientsEachGetTheirOwnJobNumbers) {
    // 32 threads × 200 submissions = 6400 jobs. Each thread writes only to its own slot of
    // acknowledged and failures, so the threads share no element and need no lock.
    constexpr int kClients = 32;
    constexpr int kSubmissions = 200;
    const quint16 port = daemon_->Port();
    std::vector<std::vector<std::string>> acknowledged(kClients);
    std::vector<std::string> failures(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            try {
                TSocketConnection connection;
                connection.SetAddress(QStringLiteral("127.0.0.1"));
                connection.SetPort(port);
                connection.SetServerName(QString::fromLatin1(appserver::kReportCounterProgId));
                // 30 s per call, since the 32 clients all contend for the same database.
                connection.SetCallTimeout(30000);
                connection.Open();
                const Variant server = connection.AppServer();
                const Variant request = test::SampleRequest("U" + std::to_string(c));
                for (int i = 0; i < kSubmissions; ++i) {
                    const std::string number = server.Call("Request", request).ToString();
                    // Request answers "ERROR" on failure, and the reason is read from the
                    // ErrorDescript property.
                    if (number == "ERROR") {
                        failures[c] = server.Get("ErrorDescript").ToString();
                        return;
                    }
                    acknowledged[c].push_back(number);
                }
            } catch (const std::exception& e) {
                failures[c] = e.what();
            }
        });
    }
    for (std::thread& t : clients) t.join();

    std::set<std::string> numbers;
    std::size_t total = 0;
    for (int c = 0; c < kClients; ++c) {
        EXPECT_EQ(failures[c], "") << "client " << c;
        total += acknowledged[c].size();
        numbers.insert(acknowledged[c].begin(), acknowledged[c].end());
    }
    EXPECT_EQ(total, static_cast<std::size_t>(kClients * kSubmissions));
    // A set removes duplicates, so its size equals the total only when every number is different.
    EXPECT_EQ(numbers.size(), total) << "every acknowledged number is different";

    appserver::TReportCounterStore store(DbPath());
    EXPECT_EQ(store.JobCount(), static_cast<std::int64_t>(total)) << "nothing stored twice, nothing unacknowledged";
    for (int c = 0; c < kClients; ++c) {
        for (const std::string& number : acknowledged[c]) {
            // Each acknowledged number must be stored and must belong to the thread that got it,
            // as "U" followed by the thread's index.
            const auto job = store.Job(number);
            ASSERT_TRUE(job) << number;
            ASSERT_EQ(job->user, "U" + std::to_string(c)) << number << " belongs to its submitter";
        }
    }
}

// Test-only certificates (tests/appserver/data): a CA, a server certificate it
// issued for localhost and 127.0.0.1 with its key, and an unrelated CA.
QString TestCertificate(const char* name) {
    // Builds the path under the source folder, so the tests find the files wherever they are
    // built.
    return QString::fromUtf8(test::SourceDir()) + QStringLiteral("/tests/appserver/data/") + QString::fromLatin1(name);
}

// A daemon serving TLS and asking for sign-in.
class TlsDaemonTest : public SignInDaemonTest {
protected:
    // Replaces the sign-in fixture's arguments but keeps its Prepare, so the credentials for U01
    // and U02 are still stored.
    QStringList ExtraArguments() const override {
        return {QStringLiteral("--require-sign-in"), QStringLiteral("--tls-cert"), TestCertificate("server.pem"),
                QStringLiteral("--tls-key"), TestCertificate("server.key")};
    }
    void SetUp() override {
        // The skip comes before the base SetUp, so no daemon is started without TLS support.
        if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS backend here";
        SignInDaemonTest::SetUp();
    }
    // Builds the connection without opening it, signed in as U01. The TLS flag and CA file come
    // from the caller. The 5 s connect limit keeps a failed handshake from hanging the test.
    std::unique_ptr<TSocketConnection> Connection(const QString& caFile, bool tls = true) {
        auto connection = std::make_unique<TSocketConnection>();
        connection->SetAddress(QStringLiteral("127.0.0.1"));
        connection->SetPort(daemon_->Port());
        connection->SetServerName(QString::fromLatin1(appserver::kReportCounterProgId));
        connection->SetUserName(QStringLiteral("U01"));
        connection->SetCredential(QStringLiteral("secret-1"));
        connection->SetTls(tls);
        connection->SetTlsCaFile(caFile);
        connection->SetConnectTimeout(5000);
        connection->SetCallTimeout(10000);
        return connection;
    }
};

TEST_F(TlsDaemonTest, ASignedInSessionWorksOverTls) {
    auto connection = Connection(TestCertificate("test-ca.pem"));
    ASSERT_NO_THROW(connection->Open());
    const Variant server = connection->AppServer();
    const Variant scheme = Variant::ArrayOf({Variant("Over TLS"), Variant("U01"), Variant("20240401"),
                                             Variant("HRWR07"), Variant("f;"), Variant("v"), Variant(false)});
    EXPECT_EQ(server.Call("InsertConTable", scheme).ToString(), "");
    const std::string job = server.Call("Request", test::SampleRequest("U01")).ToString();
    ASSERT_EQ(job.size(), 8u) << job;
    connection->Close();

    // The store is opened after Close and shows one job, stored for U01.
    appserver::TReportCounterStore store(DbPath());
    EXPECT_EQ(store.JobCount(), 1);
    const auto stored = store.Job(job);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->user, "U01");
}

// The client trusts only what it was given: a certificate that does not verify
// fails the connect with a reason, and nothing is sent.
TEST_F(TlsDaemonTest, AServerWhoseCertificateDoesNotVerifyIsRefused) {
    // Cleared first because that variable alone turns TLS on with its CA, and it would otherwise
    // decide the cases below.
    qunsetenv("KVN_APPSERVER_TLS_CA");
    struct Case {
        const char* what;
        QString caFile;
        const char* reason;
    } cases[] = {
        {"another CA", TestCertificate("other-ca.pem"), "over TLS"},
        {"the system's CAs", QString(), "over TLS"},
        {"the server's key, not a certificate", TestCertificate("server.key"), "no PEM certificate"},
        {"a missing CA file", TestCertificate("missing.pem"), "no PEM certificate"},
    };
    for (const Case& c : cases) {
        auto connection = Connection(c.caFile);
        try {
            connection->Open();
            ADD_FAILURE() << c.what << ": connected";
        } catch (const EOleError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.what << ": " << e.what();
        }
        EXPECT_FALSE(connection->Connected()) << c.what;
    }

    appserver::TReportCounterStore store(DbPath());
    // Not one job was stored through any of the refused connections. The right CA still connects,
    // so the failures came from the client's checks and not from the daemon.
    EXPECT_EQ(store.JobCount(), 0);
    auto good = Connection(TestCertificate("test-ca.pem"));
    EXPECT_NO_THROW(good->Open());
}

// A plain client gets a clean failure (no hang, no crash) and the server goes on.
TEST_F(TlsDaemonTest, APlainClientIsRefusedCleanly) {
    auto plain = Connection(QString(), false);
    EXPECT_THROW(plain->Open(), EOleError);
    EXPECT_FALSE(plain->Connected());

    RawClient raw(daemon_->Port());
    ASSERT_TRUE(raw.Connected());
    raw.SendMessage(wire::CreateMessage(appserver::kReportCounterProgId));
    // A TLS server never answers an unencrypted frame, and the raw client gets nothing within 3 s.
    EXPECT_FALSE(raw.Reply(3000)) << "no plain reply from a TLS server";

    EXPECT_TRUE(daemon_->Running());
    // The client environment alone turns TLS on.
    qputenv("KVN_APPSERVER_TLS_CA", TestCertificate("test-ca.pem").toLocal8Bit());
    auto fromEnvironment = Connection(QString(), false);
    EXPECT_NO_THROW(fromEnvironment->Open());
    EXPECT_TRUE(fromEnvironment->Connected());
    qunsetenv("KVN_APPSERVER_TLS_CA");
}

// Beyond loopback the daemon listens on its own only with TLS and sign-in both.
TEST(Daemon, ListeningBeyondLoopbackNeedsTlsAndSignIn) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS backend here";
    QTemporaryDir dir;
    const QString db = dir.path() + QStringLiteral("/appserver.sqlite");
    const QString program = QString::fromStdString(test::BinDir()) + QStringLiteral("/kvappserver");
    const QStringList tls{QStringLiteral("--tls-cert"), TestCertificate("server.pem"), QStringLiteral("--tls-key"),
                          TestCertificate("server.key")};
    const QStringList signIn{QStringLiteral("--require-sign-in")};
    struct Case {
        const char* what;
        QStringList extra;
        // The first four refusals show that TLS and sign-in are each required. The last two show
        // that a key file must hold a key and that certificate and key must be given together.
        const char* refusal;  // nullptr: listens, without a warning
    } cases[] = {
        {"neither", {}, "without encryption (--tls-cert/--tls-key) and sign-in"},
        {"TLS only", tls, "without sign-in"},
        {"sign-in only", signIn, "without encryption"},
        {"a key that is no key", signIn + QStringList{QStringLiteral("--tls-cert"), TestCertificate("server.pem"),
                                                      QStringLiteral("--tls-key"), TestCertificate("server.pem")},
         "no unencrypted EC or RSA private key"},
        {"a certificate without its key", signIn + QStringList{QStringLiteral("--tls-cert"), TestCertificate("server.pem")},
         "go together"},
        {"both", tls + signIn, nullptr},
    };
    for (const Case& c : cases) {
        QProcess daemon;
        // No report page: its fixed port may be another test daemon's, and the
        // warning that says so is not the one this test looks for.
        daemon.start(program, QStringList{QStringLiteral("--listen"), QStringLiteral("0.0.0.0"), QStringLiteral("--port"),
                                          QStringLiteral("0"), QStringLiteral("--db"), db,
                                          QStringLiteral("--no-report-page")} +
                                  c.extra);
        // A refused start must exit nonzero and give its reason on stderr.
        if (c.refusal) {
            ASSERT_TRUE(daemon.waitForFinished(10000)) << c.what;
            EXPECT_NE(daemon.exitCode(), 0) << c.what;
            const QByteArray errors = daemon.readAllStandardError();
            EXPECT_NE(errors.indexOf(c.refusal), -1) << c.what << ": " << errors.constData();
            continue;
        }
        ASSERT_TRUE(daemon.waitForStarted(5000));
        QByteArray out;
        // Reads stdout for up to about 10 s, until a TLS line appears.
        for (int i = 0; i < 100 && !out.contains("TLS"); ++i) {
            daemon.waitForReadyRead(100);
            out += daemon.readAllStandardOutput();
        }
        EXPECT_TRUE(out.contains("listening on 0.0.0.0:")) << c.what << ": " << out.constData();
        EXPECT_TRUE(out.contains("connections are TLS")) << c.what;
        EXPECT_EQ(daemon.readAllStandardError().indexOf("warning"), -1) << c.what;
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
}

// A daemon that takes its certificate, key and sign-in from a server profile
// alone. The profile sits beside copies of the certificate and key and names them
// relative to its folder, in keys of mixed case.
class ProfileDaemonTest : public TlsDaemonTest {
protected:
    // The profile lives in the test's temporary folder, beside the database.
    QString ProfilePath() const { return dir_.path() + QStringLiteral("/server.ini"); }
    // Only --profile is passed, so TLS and sign-in can come from the profile alone.
    QStringList ExtraArguments() const override { return {QStringLiteral("--profile"), ProfilePath()}; }
    void Prepare() override {
        // Keeps the inherited credential seeding, then copies the certificate and key into a tls
        // subfolder that the profile names relative to its own folder.
        TlsDaemonTest::Prepare();
        ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("tls")));
        ASSERT_TRUE(QFile::copy(TestCertificate("server.pem"), dir_.path() + QStringLiteral("/tls/server.pem")));
        ASSERT_TRUE(QFile::copy(TestCertificate("server.key"), dir_.path() + QStringLiteral("/tls/server.key")));
        QFile profile(ProfilePath());
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        // The TlsCertificate in [Other] names a missing file, so the daemon only starts if keys
        // outside the appserver section are ignored. The spaced section name, the upper-case key
        // with blanks and the quoted lower-case key check that case, blanks and quotes are
        // accepted.
        profile.write("; the server's own settings\n"
                      "[Other]\nTlsCertificate=missing.pem\n"
                      "[ appserver ]\n  TLSCERTIFICATE = tls/server.pem  \ntlskey=\"tls/server.key\"\nRequireSignIn=1\n");
    }
};

TEST_F(ProfileDaemonTest, TheProfileAloneGivesTlsAndSignIn) {
    auto connection = Connection(TestCertificate("test-ca.pem"));
    ASSERT_NO_THROW(connection->Open());
    EXPECT_EQ(connection->AppServer().Call("Request", test::SampleRequest("U01")).ToString().size(), 8u);
    connection->Close();

    auto plain = Connection(QString(), false);
    EXPECT_THROW(plain->Open(), EOleError) << "the server speaks TLS only";
    qunsetenv("KVN_APPSERVER_USER");
    qunsetenv("KVN_APPSERVER_CREDENTIAL");
    // The environment is cleared first so the connection cannot pick up a user from it.
    auto anonymous = Connection(TestCertificate("test-ca.pem"));
    anonymous->SetUserName(QString());
    anonymous->SetCredential(QString());
    // Both the open and a call are inside the check, so a refusal at either point counts.
    EXPECT_THROW(
        {
            anonymous->Open();
            anonymous->AppServer().Call("Request", test::SampleRequest("U01"));
        },
        EOleError)
        << "the profile asked for sign-in";
    EXPECT_TRUE(daemon_->Running());
}

// Sections and keys without regard to case, values trimmed and unquoted, the
// first of two equal keys counts, relative paths against the profile's folder.
TEST(ServerProfile, ReadsTheClassicProfileFormat) {
    struct Case {
        const char* what;
        const char* text;
        const char* certificate;  // "" : none
        std::optional<bool> signIn;
        std::optional<bool> deny;
    } cases[] = {
        {"plain", "[AppServer]\nTlsCertificate=a.pem\nRequireSignIn=1\nDenyWithoutRights=0\n", "/etc/kv/a.pem", true,
         false},
        {"case and blanks", "\xEF\xBB\xBF[APPSERVER]\r\n  tlscertificate =  sub/a.pem \r\nrequiresignin= yes\r\n",
         "/etc/kv/sub/a.pem", true, std::nullopt},
        {"quoted absolute", "[appserver]\nTlsCertificate='/srv/x.pem'\n", "/srv/x.pem", std::nullopt, std::nullopt},
        {"first key counts", "[AppServer]\nRequireSignIn=0\nREQUIRESIGNIN=1\n", "", false, std::nullopt},
        {"sections merge", "[AppServer]\nRequireSignIn=1\n[Other]\nDenyWithoutRights=1\n[appserver]\nDenyWithoutRights=off\n",
         "", true, false},
        {"comments, keys outside the section", "TlsCertificate=no.pem\n;[AppServer]\n[Other]\nRequireSignIn=1\n", "",
         std::nullopt, std::nullopt},
        {"a section without its bracket", "[AppServer\nDenyWithoutRights=2\n", "", std::nullopt, true},
    };
    for (const Case& c : cases) {
        QString error;
        // Relative paths resolve against /etc/kv, so sub/a.pem becomes /etc/kv/sub/a.pem. An
        // absent key gives nullopt, and an empty certificate means none was named.
        const auto profile = appserver::ParseServerProfile(c.text, QStringLiteral("/etc/kv"), &error);
        ASSERT_TRUE(profile) << c.what << ": " << error.toStdString();
        EXPECT_EQ(profile->tlsCertificate.toStdString(), c.certificate) << c.what;
        EXPECT_EQ(profile->requireSignIn, c.signIn) << c.what;
        EXPECT_EQ(profile->denyWithoutRights, c.deny) << c.what;
    }
}

// A profile the daemon cannot follow stops the start with the reason; it never
// falls back to plain TCP or to no sign-in.
TEST(Daemon, RefusesAProfileItCannotFollow) {
    if (!QSslSocket::supportsSsl()) GTEST_SKIP() << "Qt has no TLS backend here";
    QTemporaryDir dir;
    const QString db = dir.path() + QStringLiteral("/appserver.sqlite");
    const QString program = QString::fromStdString(test::BinDir()) + QStringLiteral("/kvappserver");
    const QString key = TestCertificate("server.key"), certificate = TestCertificate("server.pem");
    struct Case {
        const char* what;
        QByteArray text;  // empty: the profile is not written
        QByteArray refusal;
    } cases[] = {
        {"a missing certificate", "[AppServer]\nTlsCertificate=missing.pem\nTlsKey=" + key.toUtf8() + "\n",
         "cannot open " + dir.path().toUtf8() + "/missing.pem"},
        {"a certificate that is a folder", "[AppServer]\nTlsCertificate=.\nTlsKey=" + key.toUtf8() + "\n",
         "is not a regular file"},
        {"a key that is no key", "[AppServer]\nTlsCertificate=" + certificate.toUtf8() + "\nTlsKey=" +
                                     certificate.toUtf8() + "\n",
         "no unencrypted EC or RSA private key"},
        {"a certificate without its key", "[AppServer]\nTlsCertificate=" + certificate.toUtf8() + "\n", "go together"},
        {"a flag that is no flag", "[AppServer]\nRequireSignIn=yess\n", "RequireSignIn wants 1 or 0"},
        {"a missing profile", QByteArray(), "the server profile cannot be read"},
        {"a profile too large", "[AppServer]\n" + QByteArray(70 * 1024, ';'), "the server profile cannot be read"},
    };
    for (const Case& c : cases) {
        const QString path = dir.path() + QStringLiteral("/profile.ini");
        // Removed each time so that the missing-profile case finds no file left over from an
        // earlier case.
        QFile::remove(path);
        if (!c.text.isEmpty()) {
            // The QFile closes at the end of the block, so the text is on disk before the daemon
            // reads it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text);
        }
        QProcess daemon;
        daemon.start(program, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), db,
                               QStringLiteral("--profile"), path});
        ASSERT_TRUE(daemon.waitForFinished(10000)) << c.what;
        EXPECT_NE(daemon.exitCode(), 0) << c.what;
        const QByteArray errors = daemon.readAllStandardError();
        EXPECT_NE(errors.indexOf(c.refusal), -1) << c.what << ": " << errors.constData();
    }
    // The command line wins: its certificate and key serve although the profile's do not exist.
    const QString path = dir.path() + QStringLiteral("/profile.ini");
    QFile::remove(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[AppServer]\nTlsCertificate=missing.pem\nTlsKey=missing.key\n");
    // Closed so that the text is written out before the daemon starts and reads it.
    file.close();
    // The command-line certificate and key take precedence over the missing files the profile
    // names, so the daemon starts and opens a port.
    test::DaemonProcess daemon(db, {QStringLiteral("--profile"), path, QStringLiteral("--tls-cert"), certificate,
                                    QStringLiteral("--tls-key"), key});
    EXPECT_NE(daemon.Port(), 0) << daemon.Errors().toStdString();
}

}  // namespace
}  // namespace kv
