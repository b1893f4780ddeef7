// dmReportCounter on its own (no transport): schemes, rights and the job queue in
// a real SQLite file, and in a PostgreSQL database where the cases take the engine
// as a parameter.
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "AppServerTestSupport.h"
#include "PostgresTestSupport.h"
#include "dmReportCounter.h"
#include "kv/Wire.h"

namespace kv {
namespace {

using appserver::TdmReportCounter;
using namespace std::string_literals;

Variant SchemeValues(const Variant& name, const std::string& user, const Variant& values, bool replace,
                     const std::string& program = "HRWR07") {
    return Variant::ArrayOf({name, Variant(user), Variant("20240401"), Variant(program),
                             Variant("edEmp.text;cbo06.itemindex;"), values, Variant(replace)});
}

Variant Key(const Variant& name, const std::string& user = "U01", const std::string& program = "HRWR07") {
    return Variant::ArrayOf({name, Variant(user), Variant(program)});
}

class ReportCounterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        if (db_.empty()) db_ = test::StoreFor(test::Engine::SQLite, dir_.path(), nullptr);
    }

    const std::string& DbPath() const { return db_; }
    std::unique_ptr<TdmReportCounter> Open() { return std::make_unique<TdmReportCounter>(DbPath()); }

    // Scheme rows of one user and program as the provider hands them out.
    static Variant Rows(TdmReportCounter& server, const std::string& user, const std::string& program = "HRWR07") {
        Variant key = Variant::ArrayOf({Variant(user), Variant(program)});
        server.LoadTable(key);
        return server.GetProviderRows("pvdConSave");
    }
    static int RowCount(const Variant& rows) { return rows.HighBound(1) - rows.LowBound(1); }

    std::string Save(TdmReportCounter& server, const Variant& name, const Variant& values, bool replace = false,
                     const std::string& user = "U01") {
        Variant v = SchemeValues(name, user, values, replace);
        return server.InsertConTable(v);
    }

    QTemporaryDir dir_;
    std::string db_;  // the store setting: a file, or a PostgreSQL URL
};

// The same cases on each engine.
class ReportCounterOnEngines : public ReportCounterTest, public ::testing::WithParamInterface<test::Engine> {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::string why;
        db_ = test::StoreFor(GetParam(), dir_.path(), &why);
        if (db_.empty()) GTEST_SKIP() << why;
    }
};

INSTANTIATE_TEST_SUITE_P(Engines, ReportCounterOnEngines,
                         ::testing::Values(test::Engine::SQLite, test::Engine::PostgreSQL), test::EngineName);

TEST_P(ReportCounterOnEngines, SchemesSurviveClosingAndReopeningTheFile) {
    const Variant gbName = Variant::Bytes("\xD4\xC2\xB1\xA8");  // a name in the database code page
    const Variant gbValues = Variant::Bytes("001\r\n\xB9\xAB\xCB\xBE\r\n");
    {
        auto server = Open();
        EXPECT_EQ(Save(*server, Variant("\xE5\xB7\xA5\xE8\xB5\x84"), Variant("A\r\n1\r\n")), "");
        EXPECT_EQ(Save(*server, gbName, gbValues), "");
        EXPECT_EQ(Save(*server, Variant("Annual"), Variant("")), "");
        EXPECT_EQ(Save(*server, Variant("Other user"), Variant(""), false, "U02"), "");
    }
    auto server = Open();
    const Variant rows = Rows(*server, "U01");
    ASSERT_EQ(rows.DimCount(), 2);
    ASSERT_EQ(RowCount(rows), 3);
    const std::vector<std::string> header = {"NCONDITION", "CREATOR", "PROGRAMME", "SCONDITION", "VCONDITION", "CREATE_DATE"};
    for (int f = 0; f < 6; ++f) EXPECT_EQ(rows.At(0, f).ToString(), header[static_cast<std::size_t>(f)]);
    // Ordered by name: texts (by their bytes) before code-page names.
    EXPECT_EQ(rows.At(1, 0).ToString(), "Annual");
    EXPECT_EQ(rows.At(2, 0).Type(), VarType::String);
    EXPECT_EQ(rows.At(2, 0).ToString(), "\xE5\xB7\xA5\xE8\xB5\x84");
    EXPECT_EQ(rows.At(2, 1).ToString(), "U01");
    EXPECT_EQ(rows.At(2, 2).ToString(), "HRWR07");
    EXPECT_EQ(rows.At(2, 3).ToString(), "edEmp.text;cbo06.itemindex;");
    EXPECT_EQ(rows.At(2, 4).ToString(), "A\r\n1\r\n");
    EXPECT_EQ(rows.At(2, 5).ToString(), "20240401");
    EXPECT_EQ(rows.At(3, 0).Type(), VarType::Bytes) << "a Bytes name comes back as Bytes";
    EXPECT_EQ(rows.At(3, 0).ToString(), gbName.ToString());
    EXPECT_EQ(rows.At(3, 4).Type(), VarType::Bytes);
    EXPECT_EQ(rows.At(3, 4).ToString(), gbValues.ToString());
}

TEST_F(ReportCounterTest, ProviderIsEmptyBeforeLoadTableAndUnknownProvidersFail) {
    auto server = Open();
    const Variant rows = server->GetProviderRows("PVDCONSAVE");  // provider names without regard to case
    EXPECT_EQ(RowCount(rows), 0);
    EXPECT_THROW(server->GetProviderRows("pvdOther"), EOleError);
}

TEST_P(ReportCounterOnEngines, SavingUnderAnExistingNameNeedsReplace) {
    auto server = Open();
    ASSERT_EQ(Save(*server, Variant("Monthly"), Variant("old\r\n")), "");

    EXPECT_NE(Save(*server, Variant("Monthly"), Variant("new\r\n"), false), "");
    EXPECT_EQ(Rows(*server, "U01").At(1, 4).ToString(), "old\r\n") << "a refused save changes nothing";

    EXPECT_EQ(Save(*server, Variant("Monthly"), Variant("new\r\n"), true), "");
    const Variant rows = Rows(*server, "U01");
    ASSERT_EQ(RowCount(rows), 1);
    EXPECT_EQ(rows.At(1, 4).ToString(), "new\r\n");
}

TEST_F(ReportCounterTest, MalformedSchemeValuesAreAnsweredWithAnErrorText) {
    auto server = Open();
    struct Case {
        const char* what;
        Variant values;
    } cases[] = {
        {"not an array", Variant("x")},
        {"six values", Variant::ArrayOf({Variant("n"), Variant("U01"), Variant("20240401"), Variant("HRWR07"),
                                         Variant(""), Variant("")})},
        {"blank name", SchemeValues(Variant("   "), "U01", Variant(""), false)},
        {"name is an array", SchemeValues(Variant::ArrayOf({Variant("n")}), "U01", Variant(""), false)},
        {"replace flag not a Boolean", Variant::ArrayOf({Variant("n"), Variant("U01"), Variant("20240401"),
                                                         Variant("HRWR07"), Variant(""), Variant(""), Variant("abc")})},
    };
    for (Case& c : cases) EXPECT_NE(server->InsertConTable(c.values), "") << c.what;
    EXPECT_EQ(RowCount(Rows(*server, "U01")), 0);
}

TEST_P(ReportCounterOnEngines, DeleteRemovesOnlyThatSchemeAndIsIdempotent) {
    auto server = Open();
    ASSERT_EQ(Save(*server, Variant("A"), Variant("")), "");
    ASSERT_EQ(Save(*server, Variant("B"), Variant("")), "");
    ASSERT_EQ(Save(*server, Variant("A"), Variant(""), false, "U02"), "");

    Variant key = Key(Variant("A"));
    EXPECT_EQ(server->DeleteConTable(key), "");
    EXPECT_EQ(server->DeleteConTable(key), "") << "already gone is not a failure";
    const Variant rows = Rows(*server, "U01");
    ASSERT_EQ(RowCount(rows), 1);
    EXPECT_EQ(rows.At(1, 0).ToString(), "B");
    EXPECT_EQ(RowCount(Rows(*server, "U02")), 1) << "another user's scheme of the same name stays";

    Variant bad = Variant::ArrayOf({Variant("A")});
    EXPECT_NE(server->DeleteConTable(bad), "");
}

TEST_P(ReportCounterOnEngines, RenameKeepsTheSchemeAndRefusesTakenOrMissingNames) {
    auto server = Open();
    ASSERT_EQ(Save(*server, Variant("Old"), Variant("v\r\n")), "");
    ASSERT_EQ(Save(*server, Variant("Taken"), Variant("t\r\n")), "");

    struct Case {
        const char* what;
        const char* from;
        const char* to;
        bool ok;
    } cases[] = {
        {"to a taken name", "Old", "Taken", false},
        {"a missing scheme", "Missing", "Free", false},
        {"to a blank name", "Old", " ", false},
        {"to a new name", "Old", "New", true},
        {"differing only in case is another name", "New", "new", true},
    };
    for (const Case& c : cases) {
        Variant from = Key(Variant(c.from)), to = Key(Variant(c.to));
        const std::string answer = server->ChangeConName(from, to);
        EXPECT_EQ(answer.empty(), c.ok) << c.what << ": " << answer;
    }
    const Variant rows = Rows(*server, "U01");
    ASSERT_EQ(RowCount(rows), 2);
    EXPECT_EQ(rows.At(1, 0).ToString(), "Taken");
    EXPECT_EQ(rows.At(1, 4).ToString(), "t\r\n");
    EXPECT_EQ(rows.At(2, 0).ToString(), "new");
    EXPECT_EQ(rows.At(2, 4).ToString(), "v\r\n");
}

TEST_P(ReportCounterOnEngines, SqlInjectionAttemptsAreStoredAsPlainText) {
    const std::vector<std::string> hostile = {
        "x'); DROP TABLE schemes; --",
        "' OR '1'='1",
        "Robert\"; DELETE FROM jobs; --",
        "a\\'b",
        "%_*",
    };
    auto server = Open();
    ASSERT_EQ(Save(*server, Variant("keep me"), Variant(""), false, "U02"), "");
    for (const std::string& name : hostile) {
        EXPECT_EQ(Save(*server, Variant(name), Variant(name + "\r\n")), "") << name;
    }
    const Variant rows = Rows(*server, "U01");
    ASSERT_EQ(RowCount(rows), static_cast<int>(hostile.size()));
    std::set<std::string> names, values;
    for (int r = 1; r <= RowCount(rows); ++r) {
        names.insert(rows.At(r, 0).ToString());
        values.insert(rows.At(r, 4).ToString());
    }
    for (const std::string& name : hostile) {
        EXPECT_TRUE(names.count(name)) << name;
        EXPECT_TRUE(values.count(name + "\r\n")) << name;
    }
    // Keys are compared, not interpreted.
    EXPECT_EQ(RowCount(Rows(*server, "' OR '1'='1")), 0);
    EXPECT_EQ(RowCount(Rows(*server, "U01' --")), 0);
    Variant key = Key(Variant("' OR '1'='1"));
    EXPECT_EQ(server->DeleteConTable(key), "");
    EXPECT_EQ(RowCount(Rows(*server, "U01")), static_cast<int>(hostile.size()) - 1);
    EXPECT_EQ(RowCount(Rows(*server, "U02")), 1);
    Variant job = test::SampleRequest("U01'; DROP TABLE jobs; --");
    const std::string number = server->Request(job);
    ASSERT_NE(number, "ERROR");
    EXPECT_EQ(server->Store().Job(number)->user, "U01'; DROP TABLE jobs; --");
}

TEST_P(ReportCounterOnEngines, RequestQueuesTheWholeRequestUnderAnEightDigitNumber) {
    auto server = Open();
    const Variant request = test::SampleRequest("U07");
    const std::string first = server->Request(request);
    EXPECT_EQ(first, "00000001");
    const std::string second = server->Request(test::SampleRequest("U07", true));
    EXPECT_EQ(second, "00000002");

    const auto job = server->Store().Job(first);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->user, "U07");
    EXPECT_EQ(job->program, "HRWR07");
    EXPECT_EQ(job->kind, "R");
    EXPECT_EQ(job->mode, 0);
    EXPECT_EQ(job->status, "QUEUED");
    EXPECT_EQ(wire::EncodeVariant(wire::DecodeVariant(job->request)), wire::EncodeVariant(request))
        << "the stored request is the request, bit for bit";
    const auto periodic = server->Store().Job(second);
    ASSERT_TRUE(periodic);
    EXPECT_EQ(periodic->kind, "r");
    EXPECT_EQ(periodic->mode, 2);
    EXPECT_EQ(wire::DecodeVariant(periodic->request).ElementCount(), 5u);
}

TEST_F(ReportCounterTest, Request1RegistersTheRunWithTheComputerName) {
    auto server = Open();
    const std::string number = server->Request1(test::SampleRequest(), Variant("PC-07"));
    ASSERT_EQ(number.size(), 8u);
    const auto job = server->Store().Job(number);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->computer, "PC-07");
    EXPECT_EQ(job->status, "REGISTERED");
}

TEST_F(ReportCounterTest, BadlyShapedRequestsFailWithADescription) {
    class Opaque : public IDispatchObject {
    public:
        Variant Invoke(const std::string&, InvokeKind, std::vector<Variant>&) override { return Variant(); }
    };
    Variant withObject = test::SampleRequest();
    withObject.Elements()[2] = Variant::ArrayOf({Variant(DispatchPtr(std::make_shared<Opaque>()))});
    struct Case {
        const char* what;
        Variant request;
        const char* description;
    } cases[] = {
        {"empty", Variant(), "not an array"},
        {"a text", Variant("request"), "not an array"},
        {"two elements", Variant::ArrayOf({Variant::Array(1, 1), Variant::Array(1, 1)}), "at least 3"},
        {"two dimensions", Variant::Array2(0, 2, 0, 0), "one-dimensional"},
        {"names not an array",
         Variant::ArrayOf({Variant::Array(1, 1), Variant("names"), Variant::Array(1, 1)}), "option names"},
        {"an automation object inside", withObject, "cannot be stored"},
    };
    auto server = Open();
    for (const Case& c : cases) {
        EXPECT_EQ(server->Request(c.request), "ERROR") << c.what;
        EXPECT_NE(server->ErrorDescript().find(c.description), std::string::npos)
            << c.what << ": " << server->ErrorDescript();
    }
    EXPECT_EQ(server->Request1(Variant(std::int32_t{5}), Variant("PC")), "ERROR");
    EXPECT_EQ(server->Store().JobCount(), 0);
}

TEST_P(ReportCounterOnEngines, UpdateStatus1AppendsToTheJobsHistory) {
    auto server = Open();
    Variant number(server->Request1(test::SampleRequest(), Variant("PC")));
    server->UpdateStatus1(number, Variant("E;000001;"), Variant::Date(45383.5));
    server->UpdateStatus1(number, Variant(""), Variant::Date(45383.75));

    const auto history = server->Store().JobHistory(number.ToString());
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[0].status, "REGISTERED");
    EXPECT_EQ(history[1].status, "FINISHED");
    EXPECT_EQ(history[1].messages, "E;000001;");
    EXPECT_EQ(history[1].clientTime, std::optional<double>(45383.5));
    EXPECT_EQ(history[2].clientTime, std::optional<double>(45383.75));
    EXPECT_EQ(server->Store().Job(number.ToString())->status, "FINISHED");

    Variant unknown("ERROR");
    EXPECT_THROW(server->UpdateStatus1(unknown, Variant(""), Variant::Date(1)), EOleError);
}

TEST_P(ReportCounterOnEngines, GetPowerGivesFullRightsUnlessTheSiteSaysOtherwise) {
    auto server = Open();
    const Variant query = Variant::ArrayOf({Variant("SDTest60"), Variant("U01"), Variant("HRWR07"), Variant("")});
    const Variant full = server->GetPower(query);
    ASSERT_EQ(full.LowBound(), 0);
    ASSERT_EQ(full.HighBound(), 5);
    EXPECT_EQ(full[1].ToString(), "HRWR07,Y,Y,YYYYYYYY,,");
    EXPECT_EQ(full[4].ToString(), "");
    ASSERT_TRUE(full[5].IsArray());
    EXPECT_EQ(full[5][0].ToInt(), 0);

    server->Store().SetRights("U01", "HRWR07", {"HRWR07,N,Y,YYYYYYNN,x,y", "a", "b", "DEPT", {"D01", "D02"}});
    const Variant limited = server->GetPower(query);
    EXPECT_EQ(limited[1].ToString(), "HRWR07,N,Y,YYYYYYNN,x,y");
    EXPECT_EQ(limited[2].ToString(), "a");
    EXPECT_EQ(limited[3].ToString(), "b");
    EXPECT_EQ(limited[4].ToString(), "DEPT");
    ASSERT_EQ(limited[5].HighBound(), 2);
    EXPECT_EQ(limited[5][0].ToInt(), 2);
    EXPECT_EQ(limited[5][1].ToString(), "D01");
    EXPECT_EQ(limited[5][2].ToString(), "D02");
    EXPECT_EQ(server->GetPower(Variant::ArrayOf({Variant("DB"), Variant("U02"), Variant("HRWR07"), Variant("")}))[1]
                  .ToString(),
              "HRWR07,Y,Y,YYYYYYYY,,")
        << "rights are per user";
}

TEST_F(ReportCounterTest, MembersAreFoundByNameWithoutRegardToCase) {
    auto server = Open();
    std::vector<Variant> args{test::SampleRequest()};
    EXPECT_EQ(server->Invoke("REQUEST", InvokeKind::Method, args).ToString(), "00000001");
    std::vector<Variant> none;
    EXPECT_EQ(server->Invoke("sqltype", InvokeKind::Get, none).ToInt(), appserver::kSQLTypeSQLite);

    struct Case {
        const char* what;
        const char* member;
        InvokeKind kind;
        std::size_t argc;
    } refused[] = {
        {"unknown member", "NoSuchMember", InvokeKind::Method, 0},
        {"too few arguments", "ChangeConName", InvokeKind::Method, 1},
        {"too many arguments", "Request", InvokeKind::Method, 2},
        {"assigning a method", "Request", InvokeKind::Put, 1},
        {"assigning a read-only property", "ErrorDescript", InvokeKind::Put, 1},
        {"malformed LoadTable key", "LoadTable", InvokeKind::Method, 1},
        {"malformed GetPower query", "GetPower", InvokeKind::Method, 1},
    };
    for (const Case& c : refused) {
        std::vector<Variant> a(c.argc, Variant("x"));
        EXPECT_THROW(server->Invoke(c.member, c.kind, a), EOleError) << c.what;
    }
}

TEST_F(ReportCounterTest, AnObjectRefusesCallsFromAnotherThread) {
    auto server = Open();
    std::string error;
    std::thread([&] {
        std::vector<Variant> args{test::SampleRequest()};
        try {
            server->Invoke("Request", InvokeKind::Method, args);
        } catch (const EOleError& e) {
            error = e.what();
        }
    }).join();
    EXPECT_NE(error.find("thread other than"), std::string::npos) << error;
    EXPECT_EQ(server->Store().JobCount(), 0);
}

TEST_P(ReportCounterOnEngines, ConcurrentWritersInProcessGetDistinctNumbers) {
    constexpr int kThreads = 8;
    constexpr int kEach = 50;
    Open();  // the schema exists before the race starts
    std::vector<std::vector<std::string>> numbers(kThreads);
    std::vector<std::string> failures(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            try {
                TdmReportCounter server(DbPath());  // each thread its own connection
                for (int i = 0; i < kEach; ++i) {
                    const std::string n = server.Request(test::SampleRequest("T" + std::to_string(t)));
                    if (n == "ERROR") failures[t] = server.ErrorDescript();
                    else numbers[t].push_back(n);
                }
            } catch (const std::exception& e) {
                failures[t] = e.what();
            }
        });
    }
    for (auto& th : threads) th.join();
    std::set<std::string> all;
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[t], "") << "thread " << t;
        all.insert(numbers[t].begin(), numbers[t].end());
    }
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(Open()->Store().JobCount(), kThreads * kEach);
}

TEST_F(ReportCounterTest, AnUnusableDatabaseIsAClearCreationError) {
    const std::string path = (dir_.path() + QStringLiteral("/no/such/folder/db.sqlite")).toStdString();
    try {
        appserver::CreateReportCounter(path);
        FAIL() << "created on a missing folder";
    } catch (const EOleError& e) {
        EXPECT_NE(std::string(e.what()).find("no/such/folder"), std::string::npos) << e.what();
    }
    const std::string notDb = test::WriteFile(dir_.path() + QStringLiteral("/text.sqlite"), std::string(4096, 'x'));
    EXPECT_THROW(appserver::CreateReportCounter(notDb), EOleError);
}

TEST_F(ReportCounterTest, DefaultDatabaseComesFromTheEnvironment) {
    test::ScopedEnv db("KVN_APPSERVER_DB", DbPath());
    EXPECT_EQ(appserver::TReportCounterStore::DefaultPath(), DbPath());
    QTemporaryDir home;
    test::ScopedEnv unset("KVN_APPSERVER_DB", std::nullopt);
    test::ScopedEnv data("XDG_DATA_HOME", home.path().toStdString());
    EXPECT_EQ(appserver::TReportCounterStore::DefaultPath(), home.path().toStdString() + "/kvn/appserver.sqlite");
    EXPECT_TRUE(QDir(home.path() + QStringLiteral("/kvn")).exists());
}

// Keys are kept byte for byte: user IDs that differ only in bytes that are not
// UTF-8 are different users, and each sees only its own schemes.
TEST_P(ReportCounterOnEngines, UserIdsThatAreNotUtf8StayApart) {
    auto server = Open();
    const std::vector<std::string> users = {"U\xff", "U\xfe", "U\xEF\xBF\xBD", "U"};
    for (const std::string& user : users)
        ASSERT_EQ(Save(*server, Variant("Mine"), Variant(user), false, user), "") << "user " << users.size();
    for (const std::string& user : users) {
        const Variant rows = Rows(*server, user);
        ASSERT_EQ(RowCount(rows), 1);
        EXPECT_EQ(rows.At(1, 1).ToString(), user) << "the creator comes back as sent";
        EXPECT_EQ(rows.At(1, 4).ToString(), user) << "and sees its own scheme only";
    }
    Variant gone = Key(Variant("Mine"), "U\xff");
    EXPECT_EQ(server->DeleteConTable(gone), "");
    EXPECT_EQ(RowCount(Rows(*server, "U\xff")), 0);
    EXPECT_EQ(RowCount(Rows(*server, "U\xfe")), 1) << "deleting one user's scheme leaves the other's";

    // Jobs keep their submitter as sent, too.
    const std::string number = server->Request(test::SampleRequest("U\xfe"));
    ASSERT_EQ(number.size(), 8u) << server->ErrorDescript();
    EXPECT_EQ(server->Store().Job(number)->user, "U\xfe");
}

// A name is one name whether it travels as text or as bytes: the second save is
// refused (or replaces), delete and rename find it by either kind.
TEST_P(ReportCounterOnEngines, ASchemeNameIsOneNameWhateverItsKind) {
    struct Case {
        const char* what;
        std::string name;
    } cases[] = {{"ascii", "dup"}, {"utf-8", "\xE5\xB7\xA5\xE8\xB5\x84"}, {"code page", "\xD4\xC2\xB1\xA8"}};
    for (const Case& c : cases) {
        auto server = Open();
        ASSERT_EQ(Save(*server, Variant(c.name), Variant("first")), "") << c.what;
        EXPECT_NE(Save(*server, Variant::Bytes(c.name), Variant("second")), "") << c.what;
        Variant rows = Rows(*server, "U01");
        ASSERT_EQ(RowCount(rows), 1) << c.what;
        EXPECT_EQ(rows.At(1, 4).ToString(), "first") << c.what;

        EXPECT_EQ(Save(*server, Variant::Bytes(c.name), Variant("second"), true), "") << c.what;
        rows = Rows(*server, "U01");
        ASSERT_EQ(RowCount(rows), 1) << c.what;
        EXPECT_EQ(rows.At(1, 4).ToString(), "second") << c.what;

        Variant from = Key(Variant::Bytes(c.name));
        Variant to = Key(Variant("renamed"));
        EXPECT_EQ(server->ChangeConName(from, to), "") << c.what;
        Variant byText = Key(Variant("renamed"));
        EXPECT_EQ(server->DeleteConTable(byText), "");
        EXPECT_EQ(RowCount(Rows(*server, "U01")), 0) << c.what;
    }
}

// Names and values sent as text that holds code-page bytes (not UTF-8) come back
// with every byte.
TEST_P(ReportCounterOnEngines, CodePageBytesSentAsTextComeBackByteForByte) {
    const std::string name = "\xD4\xC2\xB1\xA8 \x80\xFF";
    const std::string values = "001\r\n\xB9\xAB\xCB\xBE\r\n\x00\x01"s;
    {
        auto server = Open();
        ASSERT_EQ(Save(*server, Variant(name), Variant(values)), "");
    }
    auto server = Open();
    const Variant rows = Rows(*server, "U01");
    ASSERT_EQ(RowCount(rows), 1);
    EXPECT_EQ(rows.At(1, 0).ToString(), name);
    EXPECT_EQ(rows.At(1, 4).ToString(), values);
    Variant key = Key(Variant(name));
    EXPECT_EQ(server->DeleteConTable(key), "");
    EXPECT_EQ(RowCount(Rows(*server, "U01")), 0) << "found again by the same text";
}

// A submission carrying a key already stored is answered with the first job.
TEST_P(ReportCounterOnEngines, ASubmissionKeySeenBeforeReturnsTheFirstJob) {
    auto server = Open();
    server->SetCallContext(appserver::CallContext{"", "key-1"});
    const std::string first = server->Request1(test::SampleRequest("U01"), Variant("PC1"));
    ASSERT_EQ(first.size(), 8u) << server->ErrorDescript();
    EXPECT_EQ(server->Request1(test::SampleRequest("U01"), Variant("PC1")), first);
    {
        auto other = Open();  // another connection to the same file, as after a restart
        other->SetCallContext(appserver::CallContext{"", "key-1"});
        EXPECT_EQ(other->Request1(test::SampleRequest("U01"), Variant("PC1")), first);
        other->SetCallContext(appserver::CallContext{"", "key-1"});
        EXPECT_EQ(other->Request1(test::SampleRequest("U02"), Variant("PC1")), "ERROR") << "another user's key";
    }
    EXPECT_EQ(server->Store().JobCount(), 1);
    server->SetCallContext({});
    const std::string plain = server->Request(test::SampleRequest("U01"));
    EXPECT_NE(plain, first) << "without a key every submission is a job";
    EXPECT_EQ(server->Store().JobCount(), 2);
}

// A file made by the first layout opens: names that arrived as bytes but are
// valid UTF-8 take the one form, one that would collide with a name stored as
// text stays as it was, and nothing is lost.
TEST_F(ReportCounterTest, AFileOfTheFirstLayoutIsTakenOver) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("first-layout"));
        db.setDatabaseName(QString::fromStdString(DbPath()));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE schemes (id INTEGER PRIMARY KEY, ncondition TEXT NOT NULL, creator TEXT NOT NULL,"
            " programme TEXT NOT NULL, scondition TEXT NOT NULL DEFAULT '', vcondition TEXT NOT NULL DEFAULT '',"
            " create_date TEXT NOT NULL DEFAULT '', UNIQUE (creator, programme, ncondition))")));
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE jobs (id INTEGER PRIMARY KEY AUTOINCREMENT, job_no TEXT UNIQUE, user_id TEXT NOT NULL,"
            " program TEXT NOT NULL, kind TEXT NOT NULL, mode INTEGER NOT NULL, computer TEXT NOT NULL DEFAULT '',"
            " created TEXT NOT NULL, status TEXT NOT NULL, request BLOB NOT NULL)")));
        const char* rows[] = {
            "INSERT INTO schemes (ncondition, creator, programme, vcondition) VALUES (CAST('bytes' AS BLOB), 'U01', 'HRWR07', 'b')",
            "INSERT INTO schemes (ncondition, creator, programme, vcondition) VALUES ('dup', 'U01', 'HRWR07', 'text')",
            "INSERT INTO schemes (ncondition, creator, programme, vcondition) VALUES (CAST('dup' AS BLOB), 'U01', 'HRWR07', 'blob')",
            "INSERT INTO schemes (ncondition, creator, programme, vcondition) VALUES (X'D4C2', 'U01', 'HRWR07', 'gb')",
            "PRAGMA user_version = 1"};
        for (const char* sql : rows) ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << sql;
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("first-layout"));

    auto server = Open();
    const Variant rows = Rows(*server, "U01");
    ASSERT_EQ(RowCount(rows), 4) << "nothing is lost";
    Variant key = Key(Variant("bytes"));
    EXPECT_EQ(server->DeleteConTable(key), "");
    EXPECT_EQ(RowCount(Rows(*server, "U01")), 3) << "the name stored as bytes is found by its text";
    EXPECT_EQ(Save(*server, Variant::Bytes("\xD4\xC2"), Variant("x")), "a scheme of this name already exists");
    server->SetCallContext(appserver::CallContext{"", "k"});
    EXPECT_EQ(server->Request(test::SampleRequest()).size(), 8u) << server->ErrorDescript();
}

// Server objects made one after another in a thread share one SQLite connection
// between them; what they read must be what a newly opened connection reads.
TEST_F(ReportCounterTest, AServerObjectMadeAgainSeesWhatOthersCommittedMeanwhile) {
    Save(*Open(), Variant("First"), Variant("1"));
    // Written meanwhile by another thread's server object and by a connection of
    // its own (as another process would write).
    std::thread([&] {
        auto other = Open();
        EXPECT_EQ(Save(*other, Variant("From a thread"), Variant("2")), "");
    }).join();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("outside-writer"));
        db.setDatabaseName(QString::fromStdString(DbPath()));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO schemes (ncondition, creator, programme, vcondition)"
                                          " VALUES ('From outside', 'U01', 'HRWR07', '3')")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("outside-writer"));
    auto server = Open();
    const Variant rows = Rows(*server, "U01");
    ASSERT_EQ(RowCount(rows), 3);
    EXPECT_EQ(rows.At(1, 0).ToString(), "First");
    EXPECT_EQ(rows.At(2, 0).ToString(), "From a thread");
    EXPECT_EQ(rows.At(3, 0).ToString(), "From outside");
    // Two objects alive at once each work on their own.
    auto second = Open();
    EXPECT_EQ(Save(*second, Variant("Second"), Variant("4")), "");
    EXPECT_EQ(RowCount(Rows(*server, "U01")), 4);
}

// A server object's connection may stay open for the next one, but what it
// committed is in the database file itself once the object is gone, as after a
// close: a copy of the file alone (say, a backup) holds the saved scheme.
TEST_F(ReportCounterTest, WhatAReleasedServerObjectSavedIsInTheFileItself) {
    EXPECT_EQ(Save(*Open(), Variant("Kept"), Variant("1")), "");
    const QString copy = QString::fromStdString(DbPath()) + ".copy";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(DbPath()), copy));
    TdmReportCounter fromCopy(copy.toStdString());
    const Variant rows = Rows(fromCopy, "U01");
    ASSERT_EQ(RowCount(rows), 1);
    EXPECT_EQ(rows.At(1, 0).ToString(), "Kept");
}

// A database file removed and made again at the same path is a new database: a
// server object made afterwards neither shows the old file's schemes nor writes
// into the removed file.
TEST_F(ReportCounterTest, AFileMadeAgainAtTheSamePathIsOpenedAfresh) {
    EXPECT_EQ(Save(*Open(), Variant("Old"), Variant("1")), "");
    for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(QString::fromStdString(DbPath() + suffix));
    ASSERT_FALSE(QFile::exists(QString::fromStdString(DbPath())));
    {
        // Another program makes a database of the same name there.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("replacement"));
        db.setDatabaseName(QString::fromStdString(DbPath()));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TABLE placeholder (x)")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("replacement"));
    {
        auto server = Open();
        EXPECT_EQ(RowCount(Rows(*server, "U01")), 0) << "the removed file's schemes are gone";
        EXPECT_EQ(Save(*server, Variant("New"), Variant("2")), "");
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reader"));
    db.setDatabaseName(QString::fromStdString(DbPath()));
    ASSERT_TRUE(db.open());
    {
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT ncondition FROM schemes")));
        ASSERT_TRUE(q.next()) << "the scheme went into the file at the path";
        EXPECT_EQ(q.value(0).toString(), QStringLiteral("New"));
        EXPECT_FALSE(q.next());
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("reader"));
}

// A server that denies by default gives a user without a rights row no rights;
// a row still says what it says.
TEST_P(ReportCounterOnEngines, GetPowerDeniesByDefaultWhenTheServerSaysSo) {
    TdmReportCounter::Policy deny;
    deny.denyWithoutRights = true;
    TdmReportCounter server(DbPath(), deny);
    const Variant query = Variant::ArrayOf({Variant("DB"), Variant("U01"), Variant("HRWR07"), Variant("")});
    EXPECT_EQ(server.GetPower(query)[1].ToString(), "HRWR07,N,N,NNNNNNNN,,");
    server.Store().SetRights("U01", "HRWR07", appserver::RightsRow{"HRWR07,Y,N,YNNNNNNN,,", "", "", "", {}});
    EXPECT_EQ(server.GetPower(query)[1].ToString(), "HRWR07,Y,N,YNNNNNNN,,");
    EXPECT_EQ(Open()->GetPower(Variant::ArrayOf({Variant("DB"), Variant("U02"), Variant("HRWR07"), Variant("")}))[1].ToString(),
              "HRWR07,Y,Y,YYYYYYYY,,")
        << "full rights stay the default of a server not told otherwise";
}

// Credentials are checked against what was stored, byte for byte.
TEST_P(ReportCounterOnEngines, CredentialsMatchOnlyWhatWasStored) {
    appserver::TReportCounterStore store(DbPath());
    store.SetCredential("U01", "pa55");
    EXPECT_TRUE(store.CheckCredential("U01", "pa55"));
    for (const auto& [user, secret] : std::vector<std::pair<std::string, std::string>>{
             {"U01", "pa56"}, {"U01", ""}, {"U01", "pa55 "}, {"u01", "pa55"}, {"U02", "pa55"}})
        EXPECT_FALSE(store.CheckCredential(user, secret)) << user << "/" << secret;
    store.SetCredential("U01", "");
    EXPECT_FALSE(store.CheckCredential("U01", "pa55")) << "a removed credential admits no one";
}

// Every text the store keeps comes back with its bytes and its kind, whatever the
// engine: code-page bytes, bytes that are valid UTF-8, text that is not, NUL
// bytes, empty values, in names, owners, values, rights and the job tables.
TEST_P(ReportCounterOnEngines, EveryStoredValueComesBackWithItsBytesAndKind) {
    struct Case {
        const char* what;
        Variant value;
        VarType kind;  // as it comes back
    };
    const std::vector<Case> cases = {
        {"text", Variant("edEmp.text;\xE5\xB7\xA5"), VarType::String},
        {"empty text", Variant(""), VarType::String},
        {"code-page bytes", Variant::Bytes("\xB9\xAB\xCB\xBE"), VarType::Bytes},
        {"bytes that are UTF-8", Variant::Bytes("abc"), VarType::Bytes},
        {"empty bytes", Variant::Bytes(""), VarType::Bytes},
        {"text that is not UTF-8", Variant("\xFF\xFEx"), VarType::Bytes},
        {"a NUL byte", Variant::Bytes(std::string("a\0b", 3)), VarType::Bytes},
        {"quotes and a backslash", Variant("'\\x41'); --"), VarType::String},
    };
    appserver::TReportCounterStore store(DbPath());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string user = "U\xA4" + std::to_string(i);  // not UTF-8 either
        ASSERT_EQ(store.SaveScheme({c.value, user, "P\\x00", c.value, c.value, "20240401"}, false),
                  appserver::TReportCounterStore::SaveResult::Inserted)
            << c.what;
        const auto rows = store.LoadSchemes(user, "P\\x00");
        ASSERT_EQ(rows.size(), 1u) << c.what;
        EXPECT_EQ(rows[0].name.ToString(), c.value.ToString()) << c.what;
        EXPECT_EQ(rows[0].name.Type(), c.value.Type() == VarType::Bytes ? VarType::Bytes : VarType::String) << c.what;
        for (const Variant& v : {rows[0].fieldList, rows[0].valueText}) {
            EXPECT_EQ(v.ToString(), c.value.ToString()) << c.what;
            EXPECT_EQ(v.Type(), c.kind) << c.what;
        }
        EXPECT_EQ(rows[0].creator, user);

        const std::string text = c.value.ToString();
        store.SetRights(user, text, appserver::RightsRow{text, text, "", text, {text, "x"}});
        const auto rights = store.Rights(user, text);
        ASSERT_TRUE(rights) << c.what;
        EXPECT_EQ(rights->power, text) << c.what;
        EXPECT_EQ(rights->limitPrefix, text) << c.what;
        EXPECT_EQ(rights->limitItems, (std::vector<std::string>{text, "x"})) << c.what;

        appserver::NewJob job{user, "HRWR07", "R", 0, text, "QUEUED", text, "", std::nullopt, ""};
        const std::string number = store.AddJob(job);
        ASSERT_TRUE(store.AppendJobStatus(number, "DONE", text, 45383.25)) << c.what;
        const auto record = store.Job(number);
        ASSERT_TRUE(record) << c.what;
        EXPECT_EQ(record->user, user);
        EXPECT_EQ(record->computer, text) << c.what;
        EXPECT_EQ(record->request, text) << c.what;
        const auto history = store.JobHistory(number);
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(history[1].messages, text) << c.what;
        EXPECT_EQ(history[1].clientTime, 45383.25);
    }
    // Two users who differ only in bytes that are not UTF-8 keep their own rows.
    EXPECT_EQ(store.LoadSchemes("U\xA4" "0", "P\\x00").size(), 1u);
    EXPECT_TRUE(store.LoadSchemes("U\xA5" "0", "P\\x00").empty());
    EXPECT_EQ(store.IntegrityCheck(), "ok");
}

class ReportCounterOnPostgres : public ReportCounterTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        std::string why;
        db_ = test::StoreFor(test::Engine::PostgreSQL, dir_.path(), &why);
        if (db_.empty()) GTEST_SKIP() << why;
    }
};

// The setting is read strictly, a password never appears in a message, and a
// database laid out by a newer server is refused rather than written into.
TEST_F(ReportCounterOnPostgres, SettingsAreCheckedAndANewerLayoutIsRefused) {
    using appserver::EStoreError;
    using appserver::TReportCounterStore;
    EXPECT_TRUE(TReportCounterStore::IsServerUrl(DbPath()));
    EXPECT_FALSE(TReportCounterStore::IsServerUrl(dir_.path().toStdString() + "/postgresql://x"));
    const auto errorOf = [](const std::string& setting) -> std::string {
        try {
            TReportCounterStore store(setting);
        } catch (const EStoreError& e) {
            return e.what();
        }
        return "(opened)";
    };
    const std::string port = std::to_string(test::PostgresCluster::Shared().Port());
    const std::string noDb = errorOf("postgresql://postgres@127.0.0.1:" + port + "/");
    EXPECT_NE(noDb.find("postgresql://user@host:port/dbname expected"), std::string::npos) << noDb;
    const std::string missing = errorOf("postgresql://postgres:s3cret@127.0.0.1:" + port + "/no_such_db");
    EXPECT_NE(missing.find("cannot open the database"), std::string::npos) << missing;
    EXPECT_EQ(missing.find("s3cret"), std::string::npos) << missing;
    EXPECT_NE(errorOf(DbPath() + "?sslmode=x;host=y").find("holds a ';'"), std::string::npos);

    {
        TReportCounterStore store(DbPath());
        store.AddJob(appserver::NewJob{"U01", "HRWR07", "R", 0, "", "QUEUED", "r", "", std::nullopt, ""});
    }
    EXPECT_EQ(errorOf(DbPath()), "(opened)") << "a second opening finds the layout made";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("newer-layout"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(test::PostgresCluster::Shared().Port());
        db.setUserName(QStringLiteral("postgres"));
        db.setDatabaseName(QString::fromStdString(DbPath().substr(DbPath().rfind('/') + 1)));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE kv_schema SET version = 99")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("newer-layout"));
    const std::string newer = errorOf(DbPath());
    EXPECT_NE(newer.find("newer application server (schema 99)"), std::string::npos) << newer;
}

}  // namespace
}  // namespace kv
