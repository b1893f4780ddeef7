// The client data set over the scheme provider, fed by a server in process and by
// the daemon over TCP, and over hand-made provider answers.
#include <QTemporaryDir>

#include <initializer_list>
#include <tuple>

#include <gtest/gtest.h>

#include "AppServerTestSupport.h"
#include "dmReportCounter.h"
#include "platform/ClientDataSet.h"
#include "platform/SocketConnection.h"

namespace kv {
namespace {

// Builds the seven-element array that InsertConTable is called with throughout these tests: name,
// user, a date text, programme, a field text, the values text and false. The name is a Variant so
// that a byte-string name can be passed as well as plain text.
Variant Scheme(const Variant& name, const std::string& user, const std::string& values) {
    return Variant::ArrayOf({name, Variant(user), Variant("20240401"), Variant("HRWR07"), Variant("edEmp.text;"),
                             Variant(values), Variant(false)});
}

// Stores five schemes, then loads only U01's rows for HRWR07. That leaves four rows: Beta, Alpha,
// Gamma and the byte-string name. U02's "Alpha" is saved but never loaded. An empty-string answer
// is what these tests take as a successful save. A failed ASSERT here returns from Fill only, so
// the calling test goes on and fails on its later checks.
void Fill(const Variant& server) {
    for (const char* name : {"Beta", "Alpha", "Gamma"})
        ASSERT_EQ(server.Call("InsertConTable", Scheme(Variant(name), "U01", std::string(name) + "\r\n")).ToString(), "");
    ASSERT_EQ(server.Call("InsertConTable", Scheme(Variant::Bytes("\xD4\xC2"), "U01", "gb\r\n")).ToString(), "");
    ASSERT_EQ(server.Call("InsertConTable", Scheme(Variant("Alpha"), "U02", "other\r\n")).ToString(), "");
    // The LoadTable answer is not checked; the row counts in ExpectSchemeBrowsing are what show it
    // worked.
    server.Call("LoadTable", Variant::ArrayOf({Variant("U01"), Variant("HRWR07")}));
}

// Returns the set so calls can be chained. The index field order decides both the order FindKey
// takes its values in and the order First/Next walk the rows.
TClientDataSet& Configure(TClientDataSet& set) {
    set.SetProviderName(QStringLiteral("pvdConSave"));
    set.SetIndexFieldNames(QStringLiteral("NCONDITION;CREATOR;PROGRAMME"));
    return set;
}

// What the form does with the scheme rows: list them, find one by its index key,
// rename it in place.
void ExpectSchemeBrowsing(TClientDataSet& set) {
    // Both callers open the set before calling this; nothing below means anything on a closed set.
    ASSERT_TRUE(set.Active());
    EXPECT_EQ(set.RecordCount(), 4);
    std::vector<std::string> names;
    // Field names are matched without regard to case, so "ncondition" reads NCONDITION. The walk
    // comes out in index order rather than insertion order (Beta was stored first), and the
    // byte-string name is expected last.
    for (set.First(); !set.Eof(); set.Next()) names.push_back(set.FieldByName("ncondition").ToString());
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "Beta", "Gamma", "\xD4\xC2"}));

    // A full three-part key. RecNo counts from 1 in index order: Alpha 1, Beta 2, Gamma 3.
    ASSERT_TRUE(set.FindKey({Variant("Gamma"), Variant("U01"), Variant("HRWR07")}));
    EXPECT_EQ(set.RecNo(), 3);
    EXPECT_EQ(set.FieldByName("VCONDITION").ToString(), "Gamma\r\n");
    EXPECT_EQ(set.FieldByName("CREATE_DATE").ToString(), "20240401");

    // Two values match the first two index fields only. U02's row is absent because Fill loaded
    // U01 alone.
    EXPECT_FALSE(set.FindKey({Variant("Alpha"), Variant("U02")})) << "another user's rows were not loaded";
    EXPECT_EQ(set.RecNo(), 3) << "a failed search does not move";
    // A one-value key matches on NCONDITION alone.
    ASSERT_TRUE(set.FindKey({Variant::Bytes("\xD4\xC2")}));
    EXPECT_EQ(set.FieldByName("VCONDITION").ToString(), "gb\r\n");

    // Locate searches a field outside the index and moves onto Beta's row. The new name is then
    // written in place, and the index follows it: Beta is gone and Delta is found.
    ASSERT_TRUE(set.Locate("VCONDITION", {Variant("Beta\r\n")}));
    set.SetFieldValue("NCONDITION", Variant("Delta"));
    EXPECT_FALSE(set.FindKey({Variant("Beta")}));
    EXPECT_TRUE(set.FindKey({Variant("Delta"), Variant("U01")}));

    // An unknown field throws EDatabaseError, and so does a Locate with two field names but only
    // one value.
    EXPECT_THROW(set.FieldByName("NoSuchField"), EDatabaseError);
    EXPECT_THROW(set.Locate("NCONDITION;CREATOR", {Variant("x")}), EDatabaseError);
}

// Each test gets its own temporary folder, so its SQLite file starts empty and is removed with the
// folder.
class ClientDataSetServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::string DbPath() const { return (dir_.path() + QStringLiteral("/appserver.sqlite")).toStdString(); }
    QTemporaryDir dir_;
};

// The report counter object lives in this process. SetAppServer hands it to the set directly, and
// SetActive(true) fetches the provider's rows.
TEST_F(ClientDataSetServer, ReadsTheProviderOfAServerInProcess) {
    const Variant server(appserver::CreateReportCounter(DbPath()));
    Fill(server);
    TClientDataSet set;
    Configure(set).SetAppServer(server);
    set.SetActive(true);
    ExpectSchemeBrowsing(set);
}

// The same checks run against the daemon started as a child process on the same database path. A
// port of 0 means the daemon did not come up, and Errors holds its output.
TEST_F(ClientDataSetServer, ReadsTheProviderOverTheConnection) {
    test::DaemonProcess daemon(QString::fromStdString(DbPath()));
    ASSERT_NE(daemon.Port(), 0) << daemon.Errors().toStdString();
    TSocketConnection connection;
    connection.SetAddress(QStringLiteral("127.0.0.1"));
    connection.SetPort(daemon.Port());
    connection.SetServerName(QString::fromLatin1(appserver::kReportCounterProgId));
    connection.Open();
    // The schemes are stored through the connection's own server object before the set uses that
    // connection.
    Fill(connection.AppServer());
    TClientDataSet set;
    Configure(set).SetRemoteServer(&connection);
    set.Open();
    ExpectSchemeBrowsing(set);
}

// Array2(0, 0, 0, 1) has a single row, row 0, which is the header, and two columns. So the set
// gets fields A and B but no records.
TEST(ClientDataSet, NavigatesAnEmptyProvider) {
    Variant rows = Variant::Array2(0, 0, 0, 1);
    rows.At(0, 0) = Variant("A");
    rows.At(0, 1) = Variant("B");
    TClientDataSet set;
    set.SetIndexFieldNames(QStringLiteral("A"));
    set.LoadRows(rows);
    EXPECT_EQ(set.RecordCount(), 0);
    // With no records the set is at both ends at once, and RecNo is 0 rather than 1.
    EXPECT_TRUE(set.Eof());
    EXPECT_TRUE(set.Bof());
    EXPECT_EQ(set.RecNo(), 0);
    EXPECT_TRUE(set.FieldByName("b").IsEmpty());
    EXPECT_THROW(set.FieldByName("x"), EDatabaseError);
    EXPECT_FALSE(set.FindKey({Variant("a")}));
    // With no current record there is nowhere to store a value, so the write throws.
    EXPECT_THROW(set.SetFieldValue("A", Variant(1)), EDatabaseError);
}

// Array2(0, 3, 0, 0) is the header row N plus rows 1..3 holding 1, 2 and 3.
TEST(ClientDataSet, WalksBothWays) {
    Variant rows = Variant::Array2(0, 3, 0, 0);
    rows.At(0, 0) = Variant("N");
    for (int r = 1; r <= 3; ++r) rows.At(r, 0) = Variant(static_cast<std::int32_t>(r));
    TClientDataSet set;
    set.LoadRows(rows);
    std::vector<int> seen;
    // Walks from the last record back: Prior past the first record sets Bof, which gives 3, 2, 1.
    for (set.Last(); !set.Bof(); set.Prior()) seen.push_back(set.FieldByName("n").ToInt());
    EXPECT_EQ(seen, (std::vector<int>{3, 2, 1}));
    set.First();
    // From record 1, two Next calls reach record 3. The third sets Eof but leaves the current
    // record on 3.
    set.Next(), set.Next(), set.Next();
    EXPECT_TRUE(set.Eof());
    EXPECT_EQ(set.FieldByName("N").ToInt(), 3) << "past the end stays on the last record";
}

// A closed set refuses to navigate, and a provider name without any server cannot open.
TEST(ClientDataSet, RefusesWhatItCannotUse) {
    TClientDataSet set;
    EXPECT_THROW(set.First(), EDatabaseError) << "closed";
    set.SetProviderName(QStringLiteral("pvdConSave"));
    EXPECT_THROW(set.Open(), EDatabaseError) << "no server";
    struct Case {
        const char* what;
        Variant rows;
    } malformed[] = {
        {"not an array", Variant("rows")},
        {"one dimension", Variant::ArrayOf({Variant("A")})},
        {"no header row", Variant::Array2(0, -1, 0, 1)},
        {"a field without a name", Variant::Array2(0, 0, 0, 1)},
    };
    // Each malformed answer is refused with EDatabaseError. "no header row" has row bounds 0..-1,
    // so it holds no rows at all. "a field without a name" has a header row whose cells were never
    // set.
    for (const Case& c : malformed) EXPECT_THROW(set.LoadRows(c.rows), EDatabaseError) << c.what;
    // After all four refusals the set is still closed.
    EXPECT_FALSE(set.Active());
}

// Rows [NAME, NOTE, AMOUNT] with a header.
Variant PayRows(std::initializer_list<std::tuple<const char*, const char*, double>> records) {
    // Row 0 is the header and rows 1..n are the records. AMOUNT holds a double, which later gives
    // a field of type ftOther.
    Variant rows = Variant::Array2(0, static_cast<int>(records.size()), 0, 2);
    rows.At(0, 0) = Variant("NAME");
    rows.At(0, 1) = Variant("NOTE");
    rows.At(0, 2) = Variant("AMOUNT");
    int r = 1;
    for (const auto& [name, note, amount] : records) {
        rows.At(r, 0) = Variant(name);
        rows.At(r, 1) = Variant(note);
        rows.At(r, 2) = Variant(amount);
        ++r;
    }
    return rows;
}

// Fields given before opening are bound by name and kept across Close and Open;
// their text reads the current record; entered text is stored there.
TEST(ClientDataSet, PersistentFieldsFollowTheCurrentRecord) {
    TClientDataSet set;
    // Fields added before any rows are loaded are bound to the columns by name, in any case. The
    // second argument is the display label.
    TField* name = set.AddField(QStringLiteral("name"), QStringLiteral("Employee"));
    TField* amount = set.AddField(QStringLiteral("AMOUNT"), QString(), ftOther);
    EXPECT_TRUE(name->Value().IsEmpty()) << "closed: no value";
    set.LoadRows(PayRows({{"Ann", "n1", 1.5}, {"Bob", "n2", 2.0}}));
    // The NOTE column is in the rows but gets no field, because the set already has fields of its
    // own.
    ASSERT_EQ(set.FieldCount(), 2) << "no fields are added beside the data set's own";
    EXPECT_EQ(name->Text(), QStringLiteral("Ann"));
    EXPECT_EQ(name->DisplayLabel(), QStringLiteral("Employee"));
    EXPECT_EQ(amount->DisplayLabel(), QStringLiteral("AMOUNT")) << "no label: the name";
    set.Next();
    EXPECT_EQ(name->DisplayText(), QStringLiteral("Bob"));
    EXPECT_DOUBLE_EQ(amount->Value().ToDouble(), 2.0);
    // The entered text goes into the current record, which is Bob's after Next.
    name->SetText(QStringLiteral("Cy"));
    EXPECT_EQ(set.FieldByName("NAME").ToString(), "Cy");
    set.Close();
    EXPECT_EQ(set.FindField(QStringLiteral("NAME")), name) << "kept across Close";
    EXPECT_TRUE(name->Value().IsEmpty());
    // Once closed, the kept field has no record to write to.
    EXPECT_THROW(name->SetText(QStringLiteral("x")), EDatabaseError);
    set.LoadRows(PayRows({{"Dee", "n3", 3.0}}));
    EXPECT_EQ(name->Text(), QStringLiteral("Dee"));
}

// An answer without one of the data set's fields is refused and changes nothing.
TEST(ClientDataSet, AnAnswerLackingAFieldIsRefusedWhole) {
    TClientDataSet set;
    TField* name = set.AddField(QStringLiteral("NAME"));
    set.LoadRows(PayRows({{"Ann", "n1", 1.5}}));
    // BONUS is added while the set is open, so the next answer must carry a BONUS column.
    set.AddField(QStringLiteral("BONUS"));
    try {
        set.LoadRows(PayRows({{"Zed", "z", 9.0}}));
        FAIL() << "an answer without BONUS was taken";
    } catch (const EDatabaseError& e) {
        // The refusal names the missing column.
        EXPECT_NE(std::string(e.what()).find("BONUS"), std::string::npos) << e.what();
    }
    EXPECT_EQ(name->Text(), QStringLiteral("Ann")) << "the rows in hand stay";
}

// Without fields of its own the data set makes one per column when it opens
// (text columns as string fields) and drops them at Close.
TEST(ClientDataSet, DynamicFieldsComeAndGoWithTheRows) {
    TClientDataSet set;
    set.LoadRows(PayRows({{"Ann", "n1", 1.5}}));
    ASSERT_EQ(set.FieldCount(), 3);
    // NOTE holds text and becomes ftString; AMOUNT holds a double and becomes ftOther.
    EXPECT_EQ(set.FindField(QStringLiteral("note"))->DataType(), ftString);
    EXPECT_EQ(set.FindField(QStringLiteral("AMOUNT"))->DataType(), ftOther);
    EXPECT_EQ(set.FindField(QStringLiteral("NAME"))->Text(), QStringLiteral("Ann"));
    set.Close();
    EXPECT_EQ(set.FieldCount(), 0);
    set.LoadRows(PayRows({{"Bob", "n2", 2.0}}));
    // Close dropped the three made fields, so reopening makes three again rather than six.
    EXPECT_EQ(set.FieldCount(), 3) << "made again, not twice";
}

// Handlers make the text shown and take the text entered; the stored value
// itself is what FieldByName and Value give.
TEST(ClientDataSet, TextHandlersStandBetweenDisplayAndStoredValue) {
    TClientDataSet set;
    TField* note = set.AddField(QStringLiteral("NOTE"), QString(), ftMemo);
    std::vector<bool> asked;
    // The display flag is recorded per call. DisplayText asks with true and Text asks with false,
    // which gives the order {true, false} checked below.
    note->OnGetText = [&asked](TField* sender, QString& text, bool display) {
        asked.push_back(display);
        text = QStringLiteral("<") + sender->AsString() + QStringLiteral(">");
    };
    // Entered text is upper-cased before it is stored, so the stored value differs from both the
    // typed text and the shown text.
    note->OnSetText = [](TField* sender, const QString& text) { sender->SetAsString(text.toUpper()); };
    set.LoadRows(PayRows({{"Ann", "memo", 1.0}}));
    EXPECT_EQ(note->DisplayText(), QStringLiteral("<memo>"));
    EXPECT_EQ(note->Text(), QStringLiteral("<memo>"));
    EXPECT_EQ(asked, (std::vector<bool>{true, false}));
    note->SetText(QStringLiteral("typed"));
    EXPECT_EQ(set.FieldByName("NOTE").ToString(), "TYPED");
    EXPECT_EQ(note->AsString(), QStringLiteral("TYPED"));
}

// Changes while controls are held reach the display once, when the last hold ends.
TEST(ClientDataSet, HeldControlsHearOfChangesOnceAtTheEnd) {
    TClientDataSet set;
    TField* name = set.AddField(QStringLiteral("NAME"));
    set.LoadRows(PayRows({{"Ann", "n", 1.0}}));
    int changes = 0;
    QObject::connect(&set, &TDataSet::DataChanged, [&changes] { ++changes; });
    // Holds are counted: two DisableControls calls need two EnableControls calls before the held
    // changes are reported.
    set.DisableControls();
    set.DisableControls();
    name->SetText(QStringLiteral("A"));
    name->SetText(QStringLiteral("B"));
    set.EnableControls();
    EXPECT_EQ(changes, 0) << "still held once";
    // The two held changes reach the DataChanged signal as one.
    set.EnableControls();
    EXPECT_EQ(changes, 1);
    // The count does not go below zero, so the next change is reported at once.
    set.EnableControls();  // one too many: no effect
    EXPECT_FALSE(set.ControlsDisabled());
    name->SetText(QStringLiteral("C"));
    EXPECT_EQ(changes, 2);
}

}  // namespace
}  // namespace kv
