// The lookup-window service: the data behind F2 lookups, the lookup, date and phrase
// dialogs run through the modal seam, and the scripted answers of headless runs.
#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QPixmap>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QStringEncoder>
#include <QTableView>

#include "HostScript.h"
#include "LookupDialogs.h"
#include "TableCatalogue.h"
#include "WorkCenterContext.h"
#include "WorkCenterTestSupport.h"

namespace kv::test {
namespace {

using workcenter::TCalendarDialog;
using workcenter::TLookupDialog;
using workcenter::TPhraseDialog;

// The request the dialog sends: 19 elements in edition 9, 17 in edition 7.
Variant F2Request(const char* table, const char* key, const Variant& params, bool multiple, const Variant& filter,
                  int elements = 19, const Variant& baseLimited = Variant::Bytes("\x03" "0\x03")) {
    // Positional request: 0 is the table, 1 the key, 2 the parameters, 3 the multiple-selection
    // flag, 4 the filter text and 14 the company limit bytes. The other elements are fixed values.
    std::vector<Variant> r = {Variant(table), Variant(key), params, Variant(multiple), filter, Variant("C01"),
                              Variant("DEMO"), Variant(std::int32_t{0}), Variant(std::int32_t{1}), Variant(false),
                              Variant(std::int32_t{1}), Variant(""), Variant(""), Variant(""), baseLimited,
                              Variant(true), Variant(true), Variant(), Variant("DS")};
    // resize cuts from the end. 17 drops elements 17 and 18, giving the edition 7 shape. 16 also
    // drops element 16, which RequestShapesAndLimits expects to be rejected.
    r.resize(static_cast<std::size_t>(elements));
    return Variant::ArrayOf(std::move(r));
}

// Collects column 0 of each row as text, in the order the rows came back, so one comparison checks
// both the IDs and their order.
std::vector<std::string> FirstColumn(const workcenter::TRowSet& set) {
    std::vector<std::string> ids;
    for (const auto& row : set.Rows) ids.push_back(row[0].ToString());
    return ids;
}

class WorkCenterLookupTest : public WorkCenterFixture {
protected:
    workcenter::TRowSet Rows(const char* table, const char* key, std::vector<Variant> params, const char* filter,
                             const workcenter::TCompanyLimit& limit = {}) {
        // Builds a fresh context from the fixture's options and calls LookupRows directly with
        // Simplified texts, with no dialog involved.
        workcenter::TWorkCenterContext context(options);
        const workcenter::TTableKey* def = workcenter::FindTableKey(QString::fromUtf8(table), QString::fromUtf8(key));
        EXPECT_NE(def, nullptr);
        return workcenter::LookupRows(context, *def, params, QString::fromUtf8(filter), limit,
                                      workcenter::Language::Simplified);
    }
};

TEST_F(WorkCenterLookupTest, LookupRowsAreNarrowedByParametersFilterAndLimit) {
    using V = std::vector<std::string>;
    // An empty parameter leaves the table unnarrowed, so all three TAXMA rows come back.
    EXPECT_EQ(FirstColumn(Rows("TAXMA", "01", {Variant("")}, "")), (V{"C01", "C02", "C03"}));
    // The parameter narrows CMSME to the rows of company C02.
    EXPECT_EQ(FirstColumn(Rows("CMSME", "01", {Variant("C02")}, "")), (V{"T01", "T02"}));
    EXPECT_EQ(FirstColumn(Rows("CMSMV", "01", {Variant("")}, "E010")), (V{"E0101", "E0102", "E0103", "E0104"}));
    EXPECT_EQ(FirstColumn(Rows("CMSMV", "01", {Variant("")}, "陳")), (V{"E0101"}));
    EXPECT_EQ(FirstColumn(Rows("CMSMV", "01", {Variant("")}, " ZHANG wei ")), (V{"E0001"}));  // any column, any case
    // Two parameters narrow by both company and department: C01 with D04 leaves E0007 to E0009.
    EXPECT_EQ(FirstColumn(Rows("CMSMV", "01", {Variant("C01"), Variant("D04")}, "")), (V{"E0007", "E0008", "E0009"}));
    EXPECT_EQ(FirstColumn(Rows("CMSMS", "01", {Variant("2")}, "")), (V{"S01", "S02", "S03"}));
    // A parameter full of quotes and comment marks is matched as plain text and finds nothing,
    // instead of widening the match.
    EXPECT_TRUE(Rows("CMSMV", "01", {Variant("' OR 1=1 --")}, "").Rows.empty());
    // A company limit that is switched on and lists only C03 keeps only C03, even though no
    // parameter narrows the table.
    EXPECT_EQ(FirstColumn(Rows("TAXMA", "01", {}, "", {true, {QStringLiteral("C03")}})), (V{"C03"}));

    // A footer lookup row: ID, name, then the three lines the form takes from [2..4].
    const auto footers = Rows("CMSMS", "01", {Variant("1")}, "F01");
    ASSERT_EQ(footers.Rows.size(), 1u);
    EXPECT_EQ(footers.Rows[0][1], Variant("标准页脚"));
    EXPECT_EQ(footers.Rows[0][2], Variant("本报表仅供公司内部使用"));
    EXPECT_EQ(footers.Headers, (QStringList{"代号", "名称", "第一行", "第二行", "第三行"}));
}

TEST_F(WorkCenterLookupTest, F2GetDataShowsTheCandidatesAndReturnsThePickedRows) {
    // The answer lambda stands in for the modal run. It inspects the dialog as a user would see it
    // and returns the result code the service acts on.
    answer = [](QDialog& d) {
        auto& lookup = dynamic_cast<TLookupDialog&>(d);
        EXPECT_FALSE(lookup.Multiple());
        EXPECT_EQ(lookup.windowTitle(), QStringLiteral("员工信息查询"));
        EXPECT_EQ(lookup.FilterText(), QStringLiteral("E010"));  // what the user typed
        EXPECT_EQ(lookup.VisibleRowCount(), 4);
        EXPECT_EQ(lookup.ChosenRows().size(), 1u);  // the first fitting row is ready for Enter
        // Visible index 2 among E0101..E0104 is E0103, which is the row that comes back below.
        EXPECT_TRUE(lookup.SelectVisibleRows({2}));
        return static_cast<int>(QDialog::Accepted);
    };
    const Variant picked = F2Window().Call("F2GetData", F2Request("CMSMV", "01", Texts({""}), false, Variant("E010")));
    ASSERT_TRUE(picked.IsArray());
    ASSERT_EQ(picked.ElementCount(), 1u);
    EXPECT_EQ(Col(picked[0], 0), "E0103");  // the panel takes [0][0]
    EXPECT_EQ(Col(picked[0], 1), "黃淑芬");
    // One F2GetData call ran the dialog exactly once.
    EXPECT_EQ(dialogsRun, 1);
}

TEST_F(WorkCenterLookupTest, SeveralRowsComeBackInTheOrderShown) {
    answer = [](QDialog& d) {
        auto& lookup = dynamic_cast<TLookupDialog&>(d);
        EXPECT_TRUE(lookup.Multiple());
        EXPECT_TRUE(lookup.ChosenRows().empty());  // nothing is picked for the user
        // SetFilterText narrows the table as typing would, here to the 5 rows of C01.
        lookup.SetFilterText(QStringLiteral("C01"));
        EXPECT_EQ(lookup.VisibleRowCount(), 5);
        // Visible index 3 is D04 and index 0 is D01. The answer lists D01 first, so rows follow
        // display order, not the order in which they were picked.
        EXPECT_TRUE(lookup.SelectVisibleRows({3, 0}));
        return static_cast<int>(QDialog::Accepted);
    };
    const Variant picked = F2Window().Call("F2GetData", F2Request("CMSME", "01", Variant(""), true, Variant("")));
    ASSERT_EQ(picked.ElementCount(), 2u);
    EXPECT_EQ(Col(picked[0], 0), "D01");
    EXPECT_EQ(Col(picked[1], 0), "D04");
    EXPECT_EQ(picked[1].ElementCount(), 5u);  // every column; the panel keeps what it needs
}

TEST_F(WorkCenterLookupTest, CancelOrNoPickGivesEmpty) {
    // Three ways to end with nothing: cancelling, accepting an empty selection, and accepting
    // after a selection that includes index 99. Index 99 lies past the visible rows, so
    // SelectVisibleRows returns false and nothing is picked.
    const std::function<int(QDialog&)> answers[] = {
        [](QDialog&) { return static_cast<int>(QDialog::Rejected); },
        [](QDialog& d) {
            dynamic_cast<TLookupDialog&>(d).SelectVisibleRows({});
            return static_cast<int>(QDialog::Accepted);
        },
        [](QDialog& d) {
            EXPECT_FALSE(dynamic_cast<TLookupDialog&>(d).SelectVisibleRows({0, 99}));
            return static_cast<int>(QDialog::Accepted);
        },
    };
    for (const auto& a : answers) {
        answer = a;
        EXPECT_TRUE(F2Window().Call("F2GetData", F2Request("TAXMA", "01", Variant(""), true, Variant(""))).IsEmpty());
    }
}

TEST_F(WorkCenterLookupTest, RequestShapesAndLimits) {
    std::vector<std::string> seen;
    // seen records every row the dialog was offered, so the effect of the limit is checked
    // separately from the pick.
    answer = [&seen](QDialog& d) {
        auto& lookup = dynamic_cast<TLookupDialog&>(d);
        for (const auto& row : lookup.Rows()) seen.push_back(row[0].ToString());
        return static_cast<int>(QDialog::Accepted);
    };
    // Edition 7's 17 elements; a GB18030 filter text is decoded; the limit of element 14 applies.
    const std::string gbFilter = QByteArray(QStringEncoder("GB18030")(QStringLiteral("芬摩"))).toStdString();
    const Variant picked = F2Window().Call(
        "F2GetData", F2Request("TAXMA", "01", Variant(""), false, Variant::Bytes(gbFilter), 17,
                               Variant::Bytes("CMP\x03" "2\x03" "C02\x03" "C03\x03")));
    // Only C02 and C03 reach the dialog. The answer picks nothing, so Accept returns the row made
    // ready for Enter, which is the first one shown.
    EXPECT_EQ(seen, (std::vector<std::string>{"C02", "C03"}));
    ASSERT_TRUE(picked.IsArray());
    EXPECT_EQ(Col(picked[0], 0), "C02");

    // Saving the count lets the final check show that none of the four bad requests opened a
    // dialog.
    const int before = dialogsRun;
    // Each of these throws: 16 elements is too short, a bare string is not an array, NOSUCH names
    // no table, and element 14 holds bytes that are not a limit.
    EXPECT_THROW(F2Window().Call("F2GetData", F2Request("TAXMA", "01", Variant(""), false, Variant(""), 16)), EOleError);
    EXPECT_THROW(F2Window().Call("F2GetData", Variant("TAXMA")), EOleError);
    EXPECT_THROW(F2Window().Call("F2GetData", F2Request("NOSUCH", "01", Variant(""), false, Variant(""))), EOleError);
    EXPECT_THROW(F2Window().Call("F2GetData", F2Request("TAXMA", "01", Variant(""), false, Variant(""), 19, Variant("junk"))),
                 EOleError);
    EXPECT_EQ(dialogsRun, before);  // no dialog for a bad request
}

TEST_F(WorkCenterLookupTest, ShowInputDayPicksADayWithMinguoYearsWhenAsked) {
    struct Case {
        Variant flag;
        const char* start;
        QDate shown;          // the day the picker opens on
        const char* year;     // the year box's text
        const char* caption;  // the label under the calendar
    } cases[] = {
        {Variant(true), "20240517", QDate(2024, 5, 17), "民国 113 年", "民国113年05月17日 星期五"},
        {Variant(std::int32_t{1}), "20110101", QDate(2011, 1, 1), "民国 100 年", "民国100年01月01日 星期六"},
        {Variant("Y"), "19120101", QDate(1912, 1, 1), "民国 1 年", "民国1年01月01日 星期一"},
        {Variant(false), "20240517", QDate(2024, 5, 17), "2024 年", "2024年05月17日 星期五"},
        {Variant(false), "20240230", QDate::currentDate(), nullptr, nullptr},  // no such day: today
        {Variant(false), "2024051", QDate::currentDate(), nullptr, nullptr},
        {Variant(true), "19000101", QDate(1912, 1, 1), "民国 1 年", nullptr},  // before year 1 of Minguo
    };
    // true, 1 and "Y" all select Minguo years, which are the Gregorian year minus 1911: 2024
    // becomes 113, 2011 becomes 100 and 1912 becomes 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // The answer checks the day the picker opens on, then sets 2024-06-01 and accepts, so
        // every case must return "20240601" whatever the calendar mode.
        answer = [&c](QDialog& d) {
            auto& calendar = dynamic_cast<TCalendarDialog&>(d);
            EXPECT_EQ(calendar.SelectedDate(), c.shown);
            if (c.year) {
                EXPECT_EQ(calendar.YearBox()->text(), QString::fromUtf8(c.year));
            }
            if (c.caption) {
                EXPECT_EQ(calendar.DateLabel()->text(), QString::fromUtf8(c.caption));
            }
            calendar.SetSelectedDate(QDate(2024, 6, 1));
            return static_cast<int>(QDialog::Accepted);
        };
        EXPECT_EQ(F2Window().Call("ShowInputDay", Variant::ArrayOf({c.flag, Variant(c.start), Variant("DEMO")})),
                  Variant("20240601"));
    }
    answer = nullptr;  // cancelled
    // A cancelled picker returns an empty string rather than the start date.
    EXPECT_EQ(F2Window().Call("ShowInputDay", Texts({"1", "20240517", "DEMO"})), Variant(""));
    // A bare string in place of the three-element array is an error.
    EXPECT_THROW(F2Window().Call("ShowInputDay", Variant("20240517")), EOleError);
}

TEST_F(WorkCenterLookupTest, CalendarPagesFollowTheYearBox) {
    TCalendarDialog minguo(QDate(2024, 5, 17), true, workcenter::Language::Traditional);
    // In Minguo mode the year box holds Minguo years, so 100 turns the calendar to 2011.
    minguo.YearBox()->setValue(100);
    EXPECT_EQ(minguo.Calendar()->yearShown(), 2011);
    // Year 1 and 1912-01-01 are the lower bounds in Minguo mode. In Gregorian mode the calendar
    // stops at 1753-01-01.
    EXPECT_EQ(minguo.YearBox()->minimum(), 1);
    EXPECT_EQ(minguo.Calendar()->minimumDate(), QDate(1912, 1, 1));
    // DateCaption follows the language. Traditional writes the era in traditional characters, and
    // English writes ROC and 113 with slashes.
    EXPECT_EQ(workcenter::DateCaption(QDate(2024, 5, 17), true, workcenter::Language::Traditional),
              QStringLiteral("民國113年05月17日 星期五"));
    EXPECT_EQ(workcenter::DateCaption(QDate(2024, 5, 17), true, workcenter::Language::English),
              QStringLiteral("ROC 113/05/17 Friday"));
    TCalendarDialog gregorian(QDate(2024, 5, 17), false, workcenter::Language::English);
    gregorian.YearBox()->setValue(1999);
    EXPECT_EQ(gregorian.Calendar()->yearShown(), 1999);
    EXPECT_EQ(gregorian.Calendar()->minimumDate(), QDate(1753, 1, 1));
}

TEST_F(WorkCenterLookupTest, GetPhraseOffersTheUsersOwnPhrasesFirst) {
    QStringList shown;
    answer = [&shown](QDialog& d) {
        auto& phrase = dynamic_cast<TPhraseDialog&>(d);
        // Copies every list entry in display order, so order and count can be checked after the
        // dialog closes.
        for (int i = 0; i < phrase.List()->count(); ++i) shown << phrase.List()->item(i)->text();
        // Row 1 is the second entry. DS has one phrase of its own at row 0, so row 1 is the first
        // phrase shared with everyone (5 shown here against 4 for E0005).
        EXPECT_TRUE(phrase.SelectRow(1));
        return static_cast<int>(QDialog::Accepted);
    };
    EXPECT_EQ(F2Window().Call("GetPhrase", "DS", "DEMO", std::int32_t{0}), Variant("本月薪资已核对无误"));
    EXPECT_EQ(shown.value(0), QStringLiteral("月底结账前请再确认一次"));
    EXPECT_EQ(shown.size(), 5);
    shown.clear();
    F2Window().Call("GetPhrase", "E0005", "DEMO", std::int32_t{0});
    EXPECT_EQ(shown.size(), 4);  // everyone's only
    answer = nullptr;
    // With no answer the dialog counts as cancelled, and GetPhrase returns an empty string.
    EXPECT_EQ(F2Window().Call("GetPhrase", "DS", "DEMO", std::int32_t{0}), Variant(""));
}

TEST(WorkCenterHostScriptTest, ParsesAnswersAndReportsBadLines) {
    QStringList problems;
    // Of eleven lines, the full-line comment is skipped, a trailing # comment is cut off, and five
    // lines are valid. Five are reported: rows=a, the nonexistent day 20240230, two rows for a
    // phrase, the unknown verb print and the unknown option frobnicate.
    const workcenter::THostScript script = workcenter::THostScript::Parse(QStringLiteral(
        "# a demo run\n"
        "lookup rows=0,2 filter=E00   # two employees\n"
        "lookup\n"
        "calendar date=20240517\n"
        "calendar cancel\n"
        "phrase row=1\n"
        "lookup rows=a\n"
        "calendar date=20240230\n"
        "phrase row=1,2\n"
        "print everything\n"
        "lookup frobnicate\n"),
        &problems);
    EXPECT_EQ(script.Pending(), 5u);
    EXPECT_EQ(problems.size(), 5);
    EXPECT_TRUE(problems.value(0).startsWith(QStringLiteral("line 7:"))) << S(problems.value(0));
}

TEST_F(WorkCenterLookupTest, ScriptedAnswersDriveTheRealDialogsWithoutBlocking) {
    WriteFile(Path("answers.txt"),
              "lookup rows=0,1 filter=陳\n"  // one row fits: a two-row answer picks nothing
              "lookup rows=1 filter=E010\n"
              "calendar date=20240229\n"
              "phrase row=2\n");
    ScopedEnv script("KVN_HOST_SCRIPT", S(Path("answers.txt")));
    // Clearing RunModal removes the fixture's answer hook. The dialogs then take their answers
    // from the file named by KVN_HOST_SCRIPT, one per dialog in file order.
    options.RunModal = nullptr;
    // First scripted answer: filter 陳 leaves a single row, so rows=0,1 cannot be applied and
    // nothing is returned.
    EXPECT_TRUE(F2Window().Call("F2GetData", F2Request("CMSMV", "01", Variant(""), true, Variant(""))).IsEmpty());
    const Variant picked = F2Window().Call("F2GetData", F2Request("CMSMV", "01", Variant(""), false, Variant("")));
    // Second scripted answer: filter E010 shows E0101..E0104, and rows=1 picks E0102.
    EXPECT_EQ(Col(picked[0], 0), "E0102");
    // 20240229 is a real day because 2024 is a leap year, so the scripted day is returned
    // unchanged.
    EXPECT_EQ(F2Window().Call("ShowInputDay", Texts({"", "20240517", "DEMO"})), Variant("20240229"));
    // For a user with no phrases of their own, row=2 is the third shared phrase.
    EXPECT_EQ(F2Window().Call("GetPhrase", "nobody", "DEMO", std::int32_t{0}), Variant("如有疑问请联系人力资源部"));
    // Nothing left: cancelled at once.
    EXPECT_TRUE(F2Window().Call("F2GetData", F2Request("TAXMA", "01", Variant(""), false, Variant(""))).IsEmpty());
    // The script is used up, so the day picker is also cancelled at once and returns an empty
    // string.
    EXPECT_EQ(F2Window().Call("ShowInputDay", Texts({"", "20240517", "DEMO"})), Variant(""));
}

// Pictures of the two main dialogs, for a person to look at.
TEST_F(WorkCenterLookupTest, ScreenshotsOfTheLookupAndCalendarDialogs) {
    // Pictures go in a folder next to the test binary's folder. mkpath also succeeds when the
    // folder already exists.
    const QString folder = QString::fromStdString(BinDir()) + QStringLiteral("/../workcenter-shots");
    ASSERT_TRUE(QDir().mkpath(folder));
    // show followed by processEvents lets the dialog lay out and paint before grab, so the picture
    // is not blank. hide undoes the show before the answer returns.
    const auto shoot = [&folder](QDialog& d, const QString& name) {
        d.show();
        QApplication::processEvents();
        const QPixmap picture = d.grab();
        EXPECT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(folder + u'/' + name));
        d.hide();
    };
    // Rows 1 and 3 are selected only so the picture shows a selection. Returning Rejected means
    // F2GetData returns nothing.
    answer = [&shoot](QDialog& d) {
        auto& lookup = dynamic_cast<TLookupDialog&>(d);
        lookup.SelectVisibleRows({1, 3});
        shoot(d, QStringLiteral("lookup.png"));
        return static_cast<int>(QDialog::Rejected);
    };
    F2Window().Call("F2GetData", F2Request("CMSMV", "01", Variant(""), true, Variant("C0")));
    answer = [&shoot](QDialog& d) {
        shoot(d, QStringLiteral("calendar.png"));
        return static_cast<int>(QDialog::Rejected);
    };
    F2Window().Call("ShowInputDay", Variant::ArrayOf({Variant(true), Variant("20240517"), Variant("DEMO")}));
    // A non-empty file on disk shows that each save really wrote a picture.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/lookup.png")).size() > 0);
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/calendar.png")).size() > 0);
}

}  // namespace
}  // namespace kv::test
