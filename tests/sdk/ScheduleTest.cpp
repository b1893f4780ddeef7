/*
 * Exercises the kv::schedule API through Variant arrays shaped the way a dialog page builds them.
 * ReadRecurrence, ReadPeriod and ReadDynamicFields turn those arrays into Recurrence, Period and
 * DynamicField values, or refuse them with a reason text. FirstRunDay, NextRunDay, NextRuns and
 * RunAfter compute run days and moments from the values that were read. ShiftDynamicDate,
 * ApplyDynamicDates and DynamicValuesForRun move option dates relative to a run day, and Preview
 * joins both halves into a list of coming runs with their shifted values. Failures are checked
 * both by an empty or missing result and by a fragment of the reason text.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "kv/Schedule.h"
#include "kv/Variant.h"

namespace kv::schedule {
namespace {

// Every date expected below was worked out by hand from a calendar, not by the code.

const std::string kEtx(1, '\x03');
// Marks a Variant array as a date range. RangeValue puts it first, before the begin and end texts,
// and the apply tests refuse a range target whose first element is something else.
const std::string kRangeMark(1, '\x04');

// Puts kEtx between neighbouring fields and none after the last. Record({"a","b"}) is a, kEtx, b;
// one field gives that field alone, and an empty list gives the empty text. Empty fields keep
// their place, which the "no control" case relies on.
std::string Record(std::initializer_list<const char*> fields) {
    std::string r;
    bool first = true;
    for (const char* f : fields) {
        if (!first)
            r += kEtx;
        r += f;
        first = false;
    }
    return r;
}

// Builds the counted form of the dynamic-field array with bounds 0 to n: element 0 holds the
// record count as a 32-bit integer and elements 1 to n hold the records, so two records give three
// elements. ReadDynamicFields refuses a count larger than the records that follow it.
Variant DynamicArray(const std::vector<std::string>& records) {
    Variant a = Variant::Array(0, static_cast<int>(records.size()));
    a[0] = Variant(static_cast<std::int32_t>(records.size()));
    for (std::size_t i = 0; i < records.size(); ++i)
        a[static_cast<int>(i) + 1] = Variant(records[i]);
    return a;
}

// Builds a zero-based array of three: the mark, then the begin text, then the end text.
Variant RangeValue(const char* begin, const char* end) {
    return Variant::ArrayOf({Variant(kRangeMark), Variant(begin), Variant(end)});
}

// Recurrence arrays as the dialog's page builds them: numbers from edits as texts,
// list indexes as integers, the hourly interval as a floating-point number.
Variant EveryDays(const char* n) { return Variant::ArrayOf({0, n}); }
// Weekdays run from 0 for Sunday to 6 for Saturday, as the cases below show: 3 is the weekday of
// Wednesday 2024-05-15, and 5 is the Friday two days later.
Variant EveryWeeks(const char* n, int weekday) { return Variant::ArrayOf({1, Variant::ArrayOf({n, weekday})}); }
// Monthly arrays carry a choice first. Choice 0 means a day of the month and is followed by the
// month interval and the day, both as texts.
Variant MonthsOnDay(const char* m, const char* d) { return Variant::ArrayOf({2, Variant::ArrayOf({0, m, d})}); }
// Choice 1 means a weekday ordinal within the month. Ordinals count from 0 for the first, so 3 is
// the fourth, and kLastOrdinal picks the month's last such weekday.
Variant MonthsOnWeekday(const char* m, int ordinal, int weekday) {
    return Variant::ArrayOf({2, Variant::ArrayOf({1, m, ordinal, weekday})});
}
// Hours is the only kind whose interval is a double. The reader also accepts the interval as a
// text or as Bytes, including fractions such as 0.25.
Variant EveryHours(double h) { return Variant::ArrayOf({3, h}); }

// A period has four elements: the mark "Y", which ReadPeriod requires; the time of day as HH:MM;
// the recurrence; and the cycle range.
Variant PeriodArray(const char* time, const Variant& recurrence, const Variant& range) {
    return Variant::ArrayOf({"Y", time, recurrence, range});
}
// Range arrays start with the start day as YYYYMMDD followed by an end kind. Kind 0 has no end;
// kind 1 (AfterRuns) adds a number of runs; kind 2 (EndDay) adds the last allowed day.
Variant NoEnd(const char* start) { return Variant::ArrayOf({start, 0}); }
Variant AfterRuns(const char* start, const char* n) { return Variant::ArrayOf({start, 1, n}); }
Variant EndDay(const char* start, const char* end) { return Variant::ArrayOf({start, 2, end}); }

// Uses EXPECT rather than ASSERT, so a refused array records a failure with its reason but still
// returns a default Recurrence. Table loops can then go on to the next case instead of stopping
// the test.
Recurrence Read(const Variant& array) {
    std::string why;
    const auto r = ReadRecurrence(array, &why);
    EXPECT_TRUE(r.has_value()) << why;
    return r.value_or(Recurrence{});
}

// Follows the same pattern for periods: a refused array fails the test with the reader's reason
// and yields a default Period.
Period ReadP(const Variant& array) {
    std::string why;
    const auto p = ReadPeriod(array, &why);
    EXPECT_TRUE(p.has_value()) << why;
    return p.value_or(Period{});
}

// ---- first and next run days -------------------------------------------------------

TEST(ScheduleRunDays, FirstRunDayForEveryKind) {
    // Each case carries its own label for the failure message. expected is the first run day as
    // YYYYMMDD, or the empty text when FirstRunDay cannot give one. Day 31 lands on the month's
    // last day: 29 February in 2024 and 28 February in 2023.
    const struct {
        const char* what;
        const char* start;
        Variant recurrence;
        const char* expected;
    } cases[] = {
        {"every 5 days: the start day", "20240515", EveryDays("5"), "20240515"},
        // Wednesday 2024-05-15.
        {"weekly Friday, still this week", "20240515", EveryWeeks("1", 5), "20240517"},
        {"weekly Monday, passed: next week", "20240515", EveryWeeks("1", 1), "20240520"},
        {"every 2 weeks Monday", "20240515", EveryWeeks("2", 1), "20240527"},
        {"every 2 weeks Friday", "20240515", EveryWeeks("2", 5), "20240524"},
        {"weekly on the start's weekday", "20240515", EveryWeeks("1", 3), "20240515"},
        {"every 3 weeks on the start's weekday", "20240515", EveryWeeks("3", 3), "20240529"},
        {"weekly Sunday from a Saturday", "20240518", EveryWeeks("1", 0), "20240519"},
        {"weekly Saturday across the year", "20241229", EveryWeeks("1", 6), "20250104"},
        {"monthly day 20 after the 15th", "20240115", MonthsOnDay("1", "20"), "20240120"},
        {"monthly day 10 before the 15th", "20240115", MonthsOnDay("1", "10"), "20240210"},
        {"monthly on the start day", "20240115", MonthsOnDay("1", "15"), "20240115"},
        {"day 31 in a leap February", "20240205", MonthsOnDay("1", "31"), "20240229"},
        {"day 31 in a common February", "20230205", MonthsOnDay("1", "31"), "20230228"},
        {"day 31 in April", "20240401", MonthsOnDay("1", "31"), "20240430"},
        {"every 3 months, day still to come", "20240115", MonthsOnDay("3", "20"), "20240320"},
        {"every 3 months, day passed", "20240115", MonthsOnDay("3", "10"), "20240410"},
        {"day 10 passed in December", "20241215", MonthsOnDay("1", "10"), "20250110"},
        {"first Monday before the start", "20240115", MonthsOnWeekday("1", 0, 1), "20240205"},
        {"first Monday on the start day", "20240101", MonthsOnWeekday("1", 0, 1), "20240101"},
        {"last Friday", "20240115", MonthsOnWeekday("1", kLastOrdinal, 5), "20240126"},
        {"last Friday of a month ending on Friday", "20240501", MonthsOnWeekday("1", kLastOrdinal, 5), "20240531"},
        {"last Sunday of a month ending on Sunday", "20240301", MonthsOnWeekday("1", kLastOrdinal, 0), "20240331"},
        {"second Tuesday passed", "20240115", MonthsOnWeekday("1", 1, 2), "20240213"},
        {"fourth Thursday", "20241101", MonthsOnWeekday("1", 3, 4), "20241128"},
        {"every 2 months, first Monday", "20240115", MonthsOnWeekday("2", 0, 1), "20240205"},
        {"every 2 months, last Friday", "20240115", MonthsOnWeekday("2", kLastOrdinal, 5), "20240223"},
        // Failures give the empty text.
        {"hourly has no first run day", "20240515", EveryHours(1.5), ""},
        {"start day that does not exist", "20240230", EveryDays("1"), ""},
        {"start day too short", "2024051", EveryDays("1"), ""},
        {"start day with a sign", "+0240515", EveryDays("1"), ""},
        {"start day empty", "", EveryWeeks("1", 1), ""},
        {"past the calendar's end", "99991215", MonthsOnDay("1", "10"), ""},
    };
    // The weekly expectations match taking the first wanted weekday on or after the start, then
    // moving on every minus 1 weeks. Every 2 weeks on Friday from Wednesday 15 May takes Friday 17
    // May plus 7 days, giving 24 May. Every 3 weeks on Wednesday gives 15 May plus 14 days, giving
    // 29 May.
    for (const auto& c : cases)
        EXPECT_EQ(FirstRunDay(c.start, Read(c.recurrence)), c.expected) << c.what;
}

// Builds Recurrence values directly, without going through ReadRecurrence's checks. The test shows
// that both run-day functions still answer with the empty text for weekday 7, an interval of 0 and
// ordinal 5.
TEST(ScheduleRunDays, FirstRunDayRefusesRecurrencesOutOfRange) {
    Recurrence weekly;
    weekly.kind = RecurrenceKind::Weeks;
    weekly.weekday = 7;
    Recurrence never;
    never.every = 0;
    Recurrence fifth;
    fifth.kind = RecurrenceKind::Months;
    fifth.onWeekday = true;
    // Ordinal 5 is also refused by the reader, in the "ordinal 5" case further down.
    fifth.ordinal = 5;
    for (const Recurrence& r : {weekly, never, fifth}) {
        EXPECT_EQ(FirstRunDay("20240515", r), "");
        EXPECT_EQ(NextRunDay("20240515", r), "");
    }
}

// NextRunDay is given the previous run day, not the start, and recomputes from the recurrence.
// After a run clamped to 29 February, day 31 returns to 31 March and day 30 to 30 March, rather
// than keeping the 29th.
TEST(ScheduleRunDays, NextRunDayFollowsTheRecurrenceNotThePreviousDay) {
    const struct {
        const char* what;
        const char* day;
        Variant recurrence;
        const char* expected;
    } cases[] = {
        {"10 days across February", "20240220", EveryDays("10"), "20240301"},
        {"2 weeks", "20240527", EveryWeeks("2", 1), "20240610"},
        {"day 31 into a leap February", "20240131", MonthsOnDay("1", "31"), "20240229"},
        {"day 31 back to a long month", "20240229", MonthsOnDay("1", "31"), "20240331"},
        {"day 30 from a shortened run", "20240229", MonthsOnDay("1", "30"), "20240330"},
        {"every 2 months, last Friday", "20240223", MonthsOnWeekday("2", kLastOrdinal, 5), "20240426"},
        {"first Monday", "20240205", MonthsOnWeekday("1", 0, 1), "20240304"},
        {"12 months", "20240229", MonthsOnDay("12", "29"), "20250228"},
        {"calendar's end", "99991231", EveryDays("1"), ""},
        {"hourly", "20240515", EveryHours(2), ""},
        {"bad day", "20241301", EveryDays("1"), ""},
    };
    // Ten days from 20 February 2024 cross the leap day: 9 days reach 29 February and the 10th is
    // 1 March. Twelve months on day 29 from 29 February 2024 land on 28 February 2025, the last
    // day that month has.
    for (const auto& c : cases)
        EXPECT_EQ(NextRunDay(c.day, Read(c.recurrence)), c.expected) << c.what;
}

// ---- the preview: coming runs with their dynamic values -----------------------------

// Four options: a single day field (last day of the previous month), a range whose
// begin is the first of the previous month and whose end is the day before the run,
// a month field (the previous month), and a value no field touches.
struct SchedulePreview : ::testing::Test {
    // Option values are indexed from 0. Element 0 is left empty and no record points at it.
    // Elements 1 to 3 are the targets of the three records, and element 4, "kept", is never
    // touched.
    Variant values = Variant::ArrayOf({Variant(), "20200101", RangeValue("20200101", "20201231"), "202001", "kept"});
    // A single field (kind 1) is: kind, control, change flag, N1, unit, mode, N2, D or M, option
    // index. A range (kind 0) has two groups of flag, N1, unit, mode and N2, for the begin and
    // then the end, before the D or M and the index. spPeriod's begin of -1, 1, 1 gives the first
    // of the previous month, and its end of 0, 0, 0, -1 gives the day before the run.
    Variant dynamic = DynamicArray({
        Record({"1", "edPayDay", "Y", "-1", "1", "2", "0", "D", "1"}),
        Record({"0", "spPeriod", "Y", "-1", "1", "1", "0", "Y", "0", "0", "0", "-1", "D", "2"}),
        Record({"1", "edPayMonth", "Y", "-1", "0", "0", "0", "M", "3"}),
    });

    // One row per expected run: its day and HH:MM time, edPayDay's value, spPeriod's begin and
    // end, and edPayMonth's YYYYMM.
    struct Expected {
        const char* day;
        const char* time;
        const char* single;
        const char* begin;
        const char* end;
        const char* month;
    };

    // Asks Preview for 5 runs. moment is the submission moment as YYYYMMDDhhmmss. It is left empty
    // for the non-hourly kinds, which the cases show work without it.
    void Check(const char* what, const Variant& period, const std::vector<Expected>& expected,
               const char* moment = "") {
        std::string why;
        const auto runs = Preview(period, dynamic, values, 5, moment, &why);
        // A fatal assertion inside this helper only leaves Check, so later Check calls in the same
        // test still run. Comparing the sizes first keeps the loop from reading past either
        // vector.
        ASSERT_EQ(runs.size(), expected.size()) << what << ": " << why;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            const auto& r = runs[i];
            const auto& e = expected[i];
            EXPECT_EQ(r.run.day, e.day) << what << " run " << i;
            EXPECT_EQ(r.run.Time(), e.time) << what << " run " << i;
            // There is one entry per dynamic record, in record order, however many option values
            // exist; option 4 has no entry.
            ASSERT_EQ(r.values.size(), 3u);
            EXPECT_EQ(r.values[0].control, "edPayDay");
            EXPECT_EQ(r.values[0].value, e.single) << what << " run " << i;
            EXPECT_TRUE(r.values[1].range);
            EXPECT_EQ(r.values[1].begin, e.begin) << what << " run " << i;
            EXPECT_EQ(r.values[1].end, e.end) << what << " run " << i;
            EXPECT_TRUE(r.values[2].month);
            EXPECT_EQ(r.values[2].value, e.month) << what << " run " << i;
        }
    }
};

// Runs fall on 20 February, 1 March and every tenth day after. Each run's range ends the day
// before the run. The 1 March run therefore ends its range on 29 February, while its begin and
// single value use February's first and last days.
TEST_F(SchedulePreview, EveryTenDaysAcrossALeapFebruary) {
    Check("every 10 days", PeriodArray("08:30", EveryDays("10"), NoEnd("20240220")),
          {{"20240220", "08:30", "20240131", "20240101", "20240219", "202401"},
           {"20240301", "08:30", "20240229", "20240201", "20240229", "202402"},
           {"20240311", "08:30", "20240229", "20240201", "20240310", "202402"},
           {"20240321", "08:30", "20240229", "20240201", "20240320", "202402"},
           {"20240331", "08:30", "20240229", "20240201", "20240330", "202402"}});
}

// The start, Wednesday 15 May, gives a first run on Monday 27 May and then one every 14 days. The
// June runs switch their previous-month values to May.
TEST_F(SchedulePreview, EveryTwoWeeksOnMonday) {
    Check("every 2 weeks on Monday", PeriodArray("07:05", EveryWeeks("2", 1), NoEnd("20240515")),
          {{"20240527", "07:05", "20240430", "20240401", "20240526", "202404"},
           {"20240610", "07:05", "20240531", "20240501", "20240609", "202405"},
           {"20240624", "07:05", "20240531", "20240501", "20240623", "202405"},
           {"20240708", "07:05", "20240630", "20240601", "20240707", "202406"},
           {"20240722", "07:05", "20240630", "20240601", "20240721", "202406"}});
}

// Day 31 is clamped to each month's last day, such as 29 February and 30 April. The run after a
// clamped one goes back to the 31st.
TEST_F(SchedulePreview, MonthlyOnDayThirtyOne) {
    Check("monthly on day 31", PeriodArray("23:59", MonthsOnDay("1", "31"), NoEnd("20240115")),
          {{"20240131", "23:59", "20231231", "20231201", "20240130", "202312"},
           {"20240229", "23:59", "20240131", "20240101", "20240228", "202401"},
           {"20240331", "23:59", "20240229", "20240201", "20240330", "202402"},
           {"20240430", "23:59", "20240331", "20240301", "20240429", "202403"},
           {"20240531", "23:59", "20240430", "20240401", "20240530", "202404"}});
}

// Expected runs are the last Fridays of every second month from February: 23 February, 26 April,
// 28 June, 30 August and 25 October.
TEST_F(SchedulePreview, EveryTwoMonthsOnTheLastFriday) {
    Check("every 2 months on the last Friday",
          PeriodArray("00:00", MonthsOnWeekday("2", kLastOrdinal, 5), NoEnd("20240115")),
          {{"20240223", "00:00", "20240131", "20240101", "20240222", "202401"},
           {"20240426", "00:00", "20240331", "20240301", "20240425", "202403"},
           {"20240628", "00:00", "20240531", "20240501", "20240627", "202405"},
           {"20240830", "00:00", "20240731", "20240701", "20240829", "202407"},
           {"20241025", "00:00", "20240930", "20240901", "20241024", "202409"}});
}

// With a 1.5-hour interval the runs start at the submission moment, 22:00 on 31 December, not at
// the period's 08:30. The dynamic values follow each run's own day, so the runs after midnight
// take December as the previous month.
TEST_F(SchedulePreview, EveryHourAndAHalfAcrossMidnightFollowsEachRunsDay) {
    Check("every 1.5 hours", PeriodArray("08:30", EveryHours(1.5), NoEnd("20241231")),
          {{"20241231", "22:00", "20241130", "20241101", "20241230", "202411"},
           {"20241231", "23:30", "20241130", "20241101", "20241230", "202411"},
           {"20250101", "01:00", "20241231", "20241201", "20241231", "202412"},
           {"20250101", "02:30", "20241231", "20241201", "20241231", "202412"},
           {"20250101", "04:00", "20241231", "20241201", "20241231", "202412"}},
          "20241231220000");
}

// Three repetitions stop the list at three runs, even though Check asks for five.
TEST_F(SchedulePreview, RangesEndTheRunsSooner) {
    Check("3 repetitions", PeriodArray("08:00", EveryDays("1"), AfterRuns("20240301", "3")),
          {{"20240301", "08:00", "20240229", "20240201", "20240229", "202402"},
           {"20240302", "08:00", "20240229", "20240201", "20240301", "202402"},
           {"20240303", "08:00", "20240229", "20240201", "20240302", "202402"}});
    // The end day, 31 May, is itself a Friday, so it stays in the list.
    Check("end day, inclusive", PeriodArray("08:00", EveryWeeks("1", 5), EndDay("20240515", "20240531")),
          {{"20240517", "08:00", "20240430", "20240401", "20240516", "202404"},
           {"20240524", "08:00", "20240430", "20240401", "20240523", "202404"},
           {"20240531", "08:00", "20240430", "20240401", "20240530", "202404"}});
    // The hourly runs from 22:00 stop after 23:30, because the next run at 01:00 would fall on 1
    // January, after the end day.
    Check("hourly up to its end day", PeriodArray("08:00", EveryHours(1.5), EndDay("20241231", "20241231")),
          {{"20241231", "22:00", "20241130", "20241101", "20241230", "202411"},
           {"20241231", "23:30", "20241130", "20241101", "20241230", "202411"}},
          "20241231220000");
}

// Each impossible period must give an empty run list and a reason containing the given fragment.
// Only the fragment is checked, not the whole wording.
TEST_F(SchedulePreview, AnImpossibleScheduleSaysWhy) {
    const struct {
        const char* what;
        Variant period;
        const char* moment;
        const char* reason;  // a part of the reason
    } cases[] = {
        // The end day lies after the start day but before the first Friday.
        {"end before the first run", PeriodArray("08:00", EveryWeeks("1", 5), EndDay("20240515", "20240516")),
         "", "before the first run day 20240517"},
        {"end before the start", PeriodArray("08:00", EveryDays("1"), EndDay("20240515", "20240501")), "",
         "20240501"},
        {"hourly, end before the submission day", PeriodArray("08:00", EveryHours(1), EndDay("20241230", "20241230")),
         "20241231220000", "before the first run day"},
        {"hourly without a submission moment", PeriodArray("08:00", EveryHours(1), NoEnd("20241231")), "",
         "submission moment"},
        {"hourly with a bad moment", PeriodArray("08:00", EveryHours(1), NoEnd("20241231")), "20241231250000",
         "submission moment"},
        {"start day invalid", PeriodArray("08:00", EveryDays("1"), NoEnd("20240230")), "", "start day"},
        {"unreadable recurrence", PeriodArray("08:00", EveryDays("0"), NoEnd("20240515")), "", "every 0 days"},
        {"first run past the calendar", PeriodArray("08:00", MonthsOnDay("1", "1"), NoEnd("99991215")), "",
         "calendar"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_TRUE(Preview(c.period, dynamic, values, 5, c.moment, &why).empty()) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
    // A dynamic field that cannot be applied empties the preview too, with its reason.
    std::string why;
    // Element 0 of the dynamic array holds the count, so index 1 replaces edPayDay with a record
    // pointing at option 9, past the five values. Each TEST_F gets a fresh fixture, so this change
    // stays within this test.
    dynamic[1] = Variant(Record({"1", "edPayDay", "Y", "-1", "1", "2", "0", "D", "9"}));
    EXPECT_TRUE(Preview(PeriodArray("08:00", EveryDays("1"), NoEnd("20240515")), dynamic, values, 5, "", &why)
                    .empty());
    EXPECT_NE(why.find("option index 9"), std::string::npos) << why;
}

// ---- runs -----------------------------------------------------------------------------

TEST(ScheduleRuns, CountsAndTheCalendarsEndBoundTheList) {
    std::string why;
    const Period daily = ReadP(PeriodArray("08:00", EveryDays("1"), NoEnd("99991230")));
    // Asking for 5 daily runs from 30 December 9999 yields only the 30th and the 31st.
    const auto last = NextRuns(daily, 5, "", &why);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[1].Moment(), "99991231080000");
    EXPECT_EQ(why, "");  // cut short by the calendar, not an error

    // A count of 0 gives no runs and a non-empty reason; a negative count gives no runs either.
    EXPECT_TRUE(NextRuns(daily, 0, "", &why).empty());
    EXPECT_NE(why, "");
    EXPECT_TRUE(NextRuns(daily, -3, "", &why).empty());

    // Every hour until 9999: the count is capped, not run to the end.
    const Period hourly = ReadP(PeriodArray("08:00", EveryHours(1), NoEnd("20240101")));
    // INT_MAX runs are requested, but the list stops at kMaxRuns entries. The hourly runs are
    // counted from the given midnight moment, not from the period's 08:00.
    const auto many = NextRuns(hourly, INT_MAX, "20240101000000", &why);
    ASSERT_EQ(many.size(), static_cast<std::size_t>(kMaxRuns));
    // 9999 hours after 2024-01-01 00:00 is 416 days and 15 hours on.
    EXPECT_EQ(many.back().Moment(), "20250220150000");
}

TEST(ScheduleRuns, FractionalHoursKeepTheirSeconds) {
    // The interval 0.01 hours, given as text, is 36 seconds.
    const Period p = ReadP(PeriodArray("00:00", Variant::ArrayOf({3, "0.01"}), NoEnd("20240101")));
    // No reason pointer is passed, so nullptr has to be accepted. Starting from the moment
    // 23:59:30, adding 36 seconds crosses into 2 January at 00:00:06, keeping the seconds instead
    // of rounding to a minute.
    const auto runs = NextRuns(p, 3, "20240101235930", nullptr);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].Moment(), "20240102000006");  // 36 seconds on
    EXPECT_EQ(runs[2].Moment(), "20240102000042");
}

TEST(ScheduleRuns, RunAfterRespectsTheEndDay) {
    const Period p = ReadP(PeriodArray("06:15", MonthsOnDay("1", "31"), EndDay("20240101", "20240331")));
    std::string why;
    // A Run holds the day as YYYYMMDD followed by the hour, minute and second. The run after 31
    // January for monthly day 31 is the clamped 29 February.
    const auto next = RunAfter(p, schedule::Run{"20240131", 6, 15, 0}, &why);
    ASSERT_TRUE(next.has_value()) << why;
    EXPECT_EQ(*next, (schedule::Run{"20240229", 6, 15, 0}));
    // 31 March is the end day itself, so no run follows, and the reason names the end day.
    EXPECT_FALSE(RunAfter(p, schedule::Run{"20240331", 6, 15, 0}, &why).has_value());
    EXPECT_NE(why.find("end day"), std::string::npos) << why;
    // The invalid day 20240332 gives no run; the reason is not checked for this call.
    EXPECT_FALSE(RunAfter(p, schedule::Run{"20240332", 6, 15, 0}, &why).has_value());

    const Period hourly = ReadP(PeriodArray("06:15", EveryHours(2.25), NoEnd("20240101")));
    // 2 hours 15 minutes after 23:00 on 29 February 2024 is 01:15 on 1 March, across the leap day.
    const auto h = RunAfter(hourly, schedule::Run{"20240229", 23, 0, 0}, &why);
    ASSERT_TRUE(h.has_value()) << why;
    EXPECT_EQ(h->Moment(), "20240301011500");
}

// ---- the dynamic date shift -----------------------------------------------------------

// The runtime's table covers the rules; these are what the move to the SDK could break.
TEST(ScheduleShift, EdgesOfTheStandardCalendar) {
    // All arguments are texts, in the order ShiftDynamicDate takes them: base day, N1, unit, N2,
    // mode. The empty text stands for no result.
    const struct {
        const char* base;
        const char* n1;
        const char* unit;
        const char* n2;
        const char* mode;
        const char* expected;
    } cases[] = {
        {"18991230", "0", "0", "0", "0", "18991230"},  // an ordinary day, not "no date"
        {"18991130", "1", "1", "0", "0", "18991230"},
        {"00010101", "0", "0", "0", "2", "00010106"},
        {"00010102", "0", "0", "0", "1", ""},          // its Sunday lies before year 1
        {"00010201", "-1", "1", "0", "1", "00010101"},
        {"000101", "-1", "", "", "", ""},
        {"99991231", "0", "1", "0", "2", "99991231"},
        {"20240517", "-2147483648", "1", "0", "0", ""},
        {"20240517", "\t1 ", "0", " -1\r", "0", "20240523"},  // blanks around numbers
        {"20240517", "0", " 1", "0", "2", ""},          // unit and mode are exact
        {"2024\xE2\x82\xAC", "0", "1", "0", "0", ""},   // non-ASCII: no date
        {"2024\xE2\x82\xAC\x30", "0", "1", "0", "0", ""},
        {"+0240517", "0", "1", "0", "1", ""},
        {"2024+501", "0", "1", "0", "1", ""},
        {"+20405", "0", "", "", "", ""},
    };
    // The cases fit unit 0 as weeks and unit 1 as months, with mode 1 the first and mode 2 the
    // last day of that week or month. 1 January of year 1 is a Monday, so its week's Saturday is
    // the 6th. Blanks around N1 and N2 are trimmed, so 17 May plus a week less a day is 23 May,
    // but unit and mode must match exactly. An N1 of INT_MIN months gives the empty text.
    for (const auto& c : cases)
        EXPECT_EQ(ShiftDynamicDate(c.base, c.n1, c.unit, c.n2, c.mode), c.expected)
            << c.base << " N1 " << c.n1 << " unit " << c.unit << " N2 " << c.n2 << " mode " << c.mode;
}

// ---- applying dynamic dates --------------------------------------------------------

TEST(ScheduleApply, SingleAndMonthFieldsOnARunDay) {
    // The run day is Friday 17 May 2024, so with unit 0 the week runs from Sunday 12 to Saturday
    // 18 May, which is where the two weekday cases land. With flag N, junk numbers are not read. A
    // month field reads only N1, so the x texts in the "month field, last month" case pass.
    const struct {
        const char* what;
        std::string record;
        const char* expected;
    } cases[] = {
        {"last day of the month", Record({"1", "edA", "Y", "0", "1", "2", "0", "D", "1"}), "20240531"},
        {"first day of last month", Record({"1", "edA", "Y", "-1", "1", "1", "0", "D", "1"}), "20240401"},
        {"a week on, two days back", Record({"1", "edA", "Y", "1", "0", "0", "-2", "D", "1"}), "20240522"},
        {"this week's Sunday", Record({"1", "edA", "Y", "0", "0", "1", "0", "D", "1"}), "20240512"},
        {"this week's Saturday", Record({"1", "edA", "Y", "0", "0", "2", "0", "D", "1"}), "20240518"},
        {"all zero: the run day", Record({"1", "edA", "Y", "0", "0", "0", "0", "D", "1"}), "20240517"},
        {"unchanged field", Record({"1", "edA", "N", "x", "9", "9", "x", "D", "1"}), "19991231"},
        {"month field, last month", Record({"1", "edA", "Y", "-1", "x", "x", "x", "M", "1"}), "202404"},
        {"month field, all zero", Record({"1", "edA", "Y", "0", "0", "0", "0", "M", "1"}), "202405"},
        {"month field, a year on", Record({"1", "edA", "Y", "12", "1", "2", "0", "M", "1"}), "202505"},
    };
    for (const auto& c : cases) {
        // Option 1, the text 19991231, is the one each record shifts. Option 2, the integer 7, has
        // no record and must come back unchanged.
        const Variant values = Variant::ArrayOf({Variant(), "19991231", 7});
        std::string why;
        // The result is a new array. A D field yields YYYYMMDD and an M field YYYYMM, so twelve
        // months on from May 2024 is 202505.
        const auto out = ApplyDynamicDates(values, DynamicArray({c.record}), "20240517", &why);
        ASSERT_TRUE(out.has_value()) << c.what << ": " << why;
        EXPECT_EQ((*out)[1], Variant(c.expected)) << c.what;
        EXPECT_EQ((*out)[2], Variant(7)) << c.what;
    }
}

// Range records change only the sides whose flag is Y. spDays moves its begin to the first of
// April and keeps the end 20201231. spMonths keeps its begin 202001 and moves its end to the run's
// month, 202405.
TEST(ScheduleApply, RangeFieldsChangeOnlyTheSidesThatFollowTheRunDay) {
    const Variant values =
        Variant::ArrayOf({Variant(), RangeValue("20200101", "20201231"), RangeValue("202001", "202012")});
    const Variant dynamic = DynamicArray({
        Record({"0", "spDays", "Y", "-1", "1", "1", "0", "N", "0", "0", "0", "0", "D", "1"}),
        Record({"0", "spMonths", "N", "0", "0", "0", "0", "Y", "0", "0", "0", "0", "M", "2"}),
    });
    std::string why;
    const auto out = ApplyDynamicDates(values, dynamic, "20240517", &why);
    ASSERT_TRUE(out.has_value()) << why;
    EXPECT_EQ((*out)[1], RangeValue("20240401", "20201231"));
    EXPECT_EQ((*out)[2], RangeValue("202001", "202405"));

    // DynamicValuesForRun gives the same shifted sides as display entries, one per record, with
    // begin and end as texts.
    const auto shown = DynamicValuesForRun(values, dynamic, "20240517", &why);
    ASSERT_TRUE(shown.has_value()) << why;
    ASSERT_EQ(shown->size(), 2u);
    EXPECT_EQ((*shown)[0].begin, "20240401");
    EXPECT_EQ((*shown)[0].end, "20201231");
    EXPECT_EQ((*shown)[1].end, "202405");
}

// The request may already be in the database code page: a shifted value stays Bytes.
TEST(ScheduleApply, ShiftedValuesKeepTheirTextKind) {
    // The plain value, the range mark and both range sides are all Bytes here.
    Variant values = Variant::ArrayOf(
        {Variant(), Variant::Bytes("20200101"),
         Variant::ArrayOf({Variant::Bytes(kRangeMark), Variant::Bytes("20200101"), Variant::Bytes("x")})});
    const Variant dynamic = DynamicArray({
        Record({"1", "edA", "Y", "0", "0", "0", "0", "D", "1"}),
        Record({"0", "spB", "Y", "0", "0", "0", "0", "N", "0", "0", "0", "0", "D", "2"}),
    });
    const auto out = ApplyDynamicDates(values, dynamic, "20240517");
    ASSERT_TRUE(out.has_value());
    // Variant equality tells Bytes from text, so these checks confirm the shifted dates come back
    // as Bytes. The untouched end "x", whose flag is N, keeps its kind too.
    EXPECT_EQ((*out)[1], Variant::Bytes("20240517"));
    EXPECT_EQ((*out)[2][1], Variant::Bytes("20240517"));
    EXPECT_EQ((*out)[2][2], Variant::Bytes("x"));
}

// Every failing case must leave both ApplyDynamicDates and DynamicValuesForRun without a result,
// and the values must still equal the copy taken before the calls.
TEST(ScheduleApply, FailuresGiveNoValuesAndTouchNothing) {
    // Option 1 is a single date, option 3 is an array whose first element is not the range mark,
    // and option 4 is a plain text. All three are refused as range targets with "not a date
    // range".
    const Variant values = Variant::ArrayOf({Variant(), "20200101", RangeValue("20200101", "20201231"),
                                             Variant::ArrayOf({"\x05", "a", "b"}), "not a range"});
    const Variant before = values;
    const struct {
        const char* what;
        Variant dynamic;
        const char* runDay;
        const char* reason;
    } cases[] = {
        {"option index past the values", DynamicArray({Record({"1", "edA", "Y", "0", "1", "2", "0", "D", "5"})}),
         "20240517", "option index 5"},
        {"option index not a number", DynamicArray({Record({"1", "edA", "Y", "0", "1", "2", "0", "D", "x"})}),
         "20240517", "option index"},
        {"option index missing", DynamicArray({Record({"1", "edA", "Y", "0", "1", "2", "0", "D"})}), "20240517",
         "no option index"},
        {"range value is a text",
         DynamicArray({Record({"0", "spA", "Y", "0", "1", "1", "0", "N", "0", "0", "0", "0", "D", "4"})}),
         "20240517", "not a date range"},
        {"range value is a row list",
         DynamicArray({Record({"0", "spA", "Y", "0", "1", "1", "0", "N", "0", "0", "0", "0", "D", "3"})}),
         "20240517", "not a date range"},
        {"range value is a plain date",
         DynamicArray({Record({"0", "spA", "Y", "0", "1", "1", "0", "N", "0", "0", "0", "0", "D", "1"})}),
         "20240517", "not a date range"},
        {"shift past the calendar", DynamicArray({Record({"1", "edA", "Y", "1", "0", "0", "0", "D", "1"})}),
         "99991231", "leaves the calendar"},
        {"second field fails after the first applied",
         DynamicArray({Record({"1", "edA", "Y", "0", "0", "0", "0", "D", "1"}),
                       Record({"1", "edB", "Y", "0", "0", "0", "0", "D", "0"}),
                       Record({"1", "edC", "Y", "0", "0", "0", "0", "D", "99"})}),
         "20240517", "edC: option index 99"},
        {"two fields on one option",
         DynamicArray({Record({"0", "spA", "Y", "0", "1", "1", "0", "N", "0", "0", "0", "0", "D", "2"}),
                       Record({"1", "edB", "Y", "-1", "0", "0", "0", "M", "2"})}),
         "20240517", "both set option 2"},
        {"run day invalid", DynamicArray({Record({"1", "edA", "Y", "0", "1", "2", "0", "D", "1"})}), "20240231",
         "run day"},
        {"run day empty", DynamicArray({Record({"1", "edA", "Y", "0", "1", "2", "0", "D", "1"})}), "", "run day"},
    };
    // A failure in a later record still drops the whole result. The reason pairs the control name
    // with the problem, as in "edC: option index 99". Two records aimed at the same option are
    // refused as well.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(ApplyDynamicDates(values, c.dynamic, c.runDay, &why).has_value()) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_FALSE(DynamicValuesForRun(values, c.dynamic, c.runDay).has_value()) << c.what;
        EXPECT_EQ(values, before) << c.what;
    }
}

TEST(ScheduleApply, NoDynamicFieldsLeaveTheValuesAsTheyAre) {
    const Variant values = Variant::ArrayOf({Variant(), "20200101"});
    // A count of 0 with no records leaves nothing to apply, so the result equals the input.
    const auto out = ApplyDynamicDates(values, Variant::ArrayOf({0}), "20240517");
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(*out, values);
}

// ---- readers of the request's arrays ----------------------------------------------------

TEST(ScheduleReaders, RecurrenceArraysAsTheDialogBuildsThem) {
    // Fields a kind does not use come back as every 1, weekday 0, monthDay 1, ordinal 0, onWeekday
    // false and hours 1, and each case checks them all.
    const struct {
        const char* what;
        Variant array;
        RecurrenceKind kind;
        int every, weekday, monthDay, ordinal;
        bool onWeekday;
        double hours;
    } cases[] = {
        {"days as text", EveryDays("3"), RecurrenceKind::Days, 3, 0, 1, 0, false, 1},
        {"days as integer", Variant::ArrayOf({0, 3}), RecurrenceKind::Days, 3, 0, 1, 0, false, 1},
        {"days as whole double", Variant::ArrayOf({"0", 3.0}), RecurrenceKind::Days, 3, 0, 1, 0, false, 1},
        {"days with blanks", Variant::ArrayOf({0, " 12 "}), RecurrenceKind::Days, 12, 0, 1, 0, false, 1},
        {"weeks", EveryWeeks("2", 6), RecurrenceKind::Weeks, 2, 6, 1, 0, false, 1},
        {"months on day", MonthsOnDay("3", "31"), RecurrenceKind::Months, 3, 0, 31, 0, false, 1},
        {"months on weekday", MonthsOnWeekday("2", 4, 5), RecurrenceKind::Months, 2, 5, 1, 4, true, 1},
        {"hours as double", EveryHours(1.5), RecurrenceKind::Hours, 1, 0, 1, 0, false, 1.5},
        {"hours as text", Variant::ArrayOf({3, " 0.25"}), RecurrenceKind::Hours, 1, 0, 1, 0, false, 0.25},
        {"hours as bytes", Variant::ArrayOf({3, Variant::Bytes("2.")}), RecurrenceKind::Hours, 1, 0, 1, 0, false, 2},
    };
    // Numbers are accepted as texts, integers, whole doubles or Bytes, with blanks around them.
    // The Bytes "2." reads as 2 hours.
    for (const auto& c : cases) {
        const Recurrence r = Read(c.array);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.every, c.every) << c.what;
        EXPECT_EQ(r.weekday, c.weekday) << c.what;
        EXPECT_EQ(r.monthDay, c.monthDay) << c.what;
        EXPECT_EQ(r.ordinal, c.ordinal) << c.what;
        EXPECT_EQ(r.onWeekday, c.onWeekday) << c.what;
        EXPECT_DOUBLE_EQ(r.hours, c.hours) << c.what;
    }
}

// Every refusal must give no value and a reason holding the fragment. The kind must be a whole
// number from 0 to 3, so a fraction, a Boolean or an array fails. A one-element array, a 2-D array
// or bounds starting at 1 count as "not an array".
TEST(ScheduleReaders, HostileRecurrencesAreRefusedWithAReason) {
    const struct {
        const char* what;
        Variant array;
        const char* reason;
    } cases[] = {
        {"empty", Variant(), "not an array"},
        {"a text", Variant("0"), "not an array"},
        {"2-D", Variant::Array2(0, 1, 0, 1), "not an array"},
        {"kind only", Variant::ArrayOf({0}), "not an array"},
        {"bounds from 1", Variant::Array(1, 2), "not an array"},
        {"kind 9", Variant::ArrayOf({9, "1"}), "unknown recurrence kind"},
        {"kind -1", Variant::ArrayOf({-1, "1"}), "unknown recurrence kind"},
        {"kind a fraction", Variant::ArrayOf({1.5, "1"}), "unknown recurrence kind"},
        {"kind a Boolean", Variant::ArrayOf({true, "1"}), "unknown recurrence kind"},
        {"kind an array", Variant::ArrayOf({Variant::ArrayOf({0}), "1"}), "unknown recurrence kind"},
        {"every 0 days", EveryDays("0"), "every 0 days"},
        {"negative days", EveryDays("-3"), "every -3 days"},
        {"days not a number", EveryDays("abc"), "not a whole number"},
        {"days huge", EveryDays("99999999999"), "not a whole number"},
        {"days missing", Variant::ArrayOf({0, Variant()}), "no number of days"},
        {"days an array", Variant::ArrayOf({0, Variant::ArrayOf({"1"})}), "not a whole number"},
        {"weeks not an array", Variant::ArrayOf({1, "2"}), "not an array"},
        {"no weekday", Variant::ArrayOf({1, Variant::ArrayOf({"2"})}), "no weekday"},
        {"weekday 7", EveryWeeks("1", 7), "weekday"},
        {"weekday null", Variant::ArrayOf({1, Variant::ArrayOf({"1", Variant::Null()})}), "no weekday"},
        {"every 0 weeks", EveryWeeks("0", 1), "every 0 weeks"},
        {"weeks 2-D", Variant::ArrayOf({1, Variant::Array2(0, 1, 0, 1)}), "no number of weeks"},
        {"no day of the month", Variant::ArrayOf({2, Variant::ArrayOf({0, "1"})}), "no day of the month"},
        {"day 40", MonthsOnDay("1", "40"), "day of the month"},
        {"day 0", MonthsOnDay("1", "0"), "day of the month"},
        {"monthly choice 2", Variant::ArrayOf({2, Variant::ArrayOf({2, "1", "5"})}), "monthly choice"},
        {"every 0 months", MonthsOnDay("0", "5"), "every 0 months"},
        {"ordinal 5", MonthsOnWeekday("1", 5, 0), "ordinal"},
        {"no weekday for the ordinal", Variant::ArrayOf({2, Variant::ArrayOf({1, "1", 0})}), "no weekday"},
        {"no ordinal", Variant::ArrayOf({2, Variant::ArrayOf({1, "1"})}), "no weekday ordinal"},
        {"hours not a number", Variant::ArrayOf({3, "abc"}), "not a number"},
        {"hours with a comma", Variant::ArrayOf({3, "1,5"}), "not a number"},
        {"hours missing", Variant::ArrayOf({3, Variant()}), "no hour interval"},
        {"hours infinite", Variant::ArrayOf({3, "inf"}), "not a number"},
        {"hours nan", Variant::ArrayOf({3, "nan"}), "not a number"},
        {"hours zero", EveryHours(0), "not a positive number"},
        {"hours negative", EveryHours(-1.5), "not a positive number"},
        {"hours huge", EveryHours(1e300), "too large"},
        {"hours tiny", EveryHours(1e-5), "shorter than a second"},
    };
    // Hour intervals must be finite, positive and at least a second; 1e-5 hours is only 0.036
    // seconds. They must also not be too large, and a comma decimal is refused. Day counts past
    // the 32-bit range, such as 99999999999, are "not a whole number".
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(ReadRecurrence(c.array, &why).has_value()) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

TEST(ScheduleReaders, PeriodArrays) {
    // The reader splits 07:05 into hour 7 and minute 5, and keeps the start and end days as
    // YYYYMMDD texts.
    const Period p = ReadP(PeriodArray("07:05", MonthsOnDay("1", "31"), EndDay("20240101", "20241231")));
    EXPECT_EQ(p.hour, 7);
    EXPECT_EQ(p.minute, 5);
    EXPECT_EQ(p.recurrence.monthDay, 31);
    EXPECT_EQ(p.range.start, "20240101");
    EXPECT_EQ(p.range.end, RangeEnd::OnDay);
    EXPECT_EQ(p.range.endDay, "20241231");
    // The run count " 3" is trimmed to 3.
    const Period n = ReadP(PeriodArray("23:59", EveryDays("1"), AfterRuns("20240101", " 3")));
    EXPECT_EQ(n.range.end, RangeEnd::AfterRuns);
    EXPECT_EQ(n.range.runs, 3);

    // One valid recurrence is reused, so each case fails only on the element it names.
    const Variant good = EveryDays("1");
    const struct {
        const char* what;
        Variant array;
        const char* reason;
    } cases[] = {
        {"not an array", Variant("Y"), "not an array"},
        {"three elements", Variant::ArrayOf({"Y", "08:00", good}), "not an array"},
        {"2-D", Variant::Array2(0, 3, 0, 0), "not an array"},
        {"not marked", Variant::ArrayOf({"N", "08:00", good, NoEnd("20240101")}), "marked"},
        {"mark an integer", Variant::ArrayOf({1, "08:00", good, NoEnd("20240101")}), "marked"},
        {"hour 24", PeriodArray("24:00", good, NoEnd("20240101")), "time of day"},
        {"minute 60", PeriodArray("12:60", good, NoEnd("20240101")), "time of day"},
        {"no colon", PeriodArray("1230", good, NoEnd("20240101")), "time of day"},
        {"empty time", PeriodArray("", good, NoEnd("20240101")), "time of day"},
        {"time with a sign", PeriodArray("-1:30", good, NoEnd("20240101")), "time of day"},
        {"time an integer", Variant::ArrayOf({"Y", 800, good, NoEnd("20240101")}), "time of day"},
        {"bad recurrence", PeriodArray("08:00", EveryDays("0"), NoEnd("20240101")), "recurrence: every 0 days"},
        {"range not an array", PeriodArray("08:00", good, Variant("20240101")), "cycle range"},
        {"range start only", PeriodArray("08:00", good, Variant::ArrayOf({"20240101"})), "cycle range"},
        {"start invalid", PeriodArray("08:00", good, NoEnd("20240230")), "start day"},
        {"start an integer", PeriodArray("08:00", good, Variant::ArrayOf({20240101, 0})), "start day"},
        {"end kind 3", PeriodArray("08:00", good, Variant::ArrayOf({"20240101", 3})), "end"},
        {"runs missing", PeriodArray("08:00", good, Variant::ArrayOf({"20240101", 1})), "number of runs"},
        {"runs 0", PeriodArray("08:00", good, AfterRuns("20240101", "0")), "number of runs"},
        {"runs negative", PeriodArray("08:00", good, AfterRuns("20240101", "-5")), "number of runs"},
        {"runs huge", PeriodArray("08:00", good, AfterRuns("20240101", "1e9")), "number of runs"},
        {"end day missing", PeriodArray("08:00", good, Variant::ArrayOf({"20240101", 2})), "end day"},
        {"end day displayed form", PeriodArray("08:00", good, EndDay("20240101", "2024-12-31")), "end day"},
    };
    // The time must be a text with a colon, an hour below 24 and a minute below 60, and no sign.
    // The run count must be positive and not as large as "1e9". The end day must be YYYYMMDD, not
    // the displayed 2024-12-31 form.
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(ReadPeriod(c.array, &why).has_value()) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

TEST(ScheduleReaders, DynamicFieldRecords) {
    std::string why;
    // The single record's N2 of " 0" is trimmed. The range record's begin flag N leaves its empty
    // numbers unread, and its fifteenth field lies beyond what a range uses.
    const auto fields = ReadDynamicFields(
        DynamicArray({Record({"1", "edA", "Y", "-1", "1", "2", " 0", "D", "4"}),
                      Record({"0", "spB", "N", "", "", "", "", "Y", "1", "0", "1", "x", "M", "7", "8"})}),
        &why);
    ASSERT_TRUE(fields.has_value()) << why;
    ASSERT_EQ(fields->size(), 2u);
    const DynamicField& a = (*fields)[0];
    EXPECT_FALSE(a.range);
    EXPECT_EQ(a.control, "edA");
    // DateShift holds the flag, N1, unit, mode and N2, in that order.
    EXPECT_EQ(a.shift, (DateShift{true, -1, 1, 2, 0}));
    EXPECT_EQ(a.optionIndex, 4);
    const DynamicField& b = (*fields)[1];
    EXPECT_TRUE(b.range);
    EXPECT_TRUE(b.month);
    EXPECT_FALSE(b.shift.changes);
    EXPECT_EQ(b.endShift, (DateShift{true, 1, 0, 0, 0}));  // a month reads N1 only
    EXPECT_EQ(b.optionIndex, 7);                           // a further index is ignored
    // Formatting and then reading gives back an equal field, so the dropped extra field and the
    // trimmed blank do not change the result.
    for (const DynamicField& f : *fields)
        EXPECT_EQ(ReadDynamicField(FormatDynamicField(f)), f) << f.control;
    // Passing false leaves the option index off, so the record ends after D.
    EXPECT_EQ(FormatDynamicField(a, false), Record({"1", "edA", "Y", "-1", "1", "2", "0", "D"}));

    // The count in element 0 must be a non-negative number no larger than the records after it.
    // Each record must be a text whose kind, control, flags, numbers, D or M and index all pass
    // their checks.
    const std::string single = Record({"1", "edA", "Y", "0", "1", "2", "0", "D", "1"});
    const struct {
        const char* what;
        Variant array;
        const char* reason;
    } cases[] = {
        {"not an array", Variant("1"), "not an array"},
        {"2-D", Variant::Array2(0, 1, 0, 1), "not an array"},
        {"empty array", Variant::Array(0, -1), "not an array"},
        {"from 1", Variant::Array(1, 2), "not an array"},
        {"count not a number", Variant::ArrayOf({"x", single}), "count"},
        {"count negative", Variant::ArrayOf({-1}), "count"},
        {"count past the array", Variant::ArrayOf({5, single}), "larger than the array"},
        {"count huge", Variant::ArrayOf({"2147483647", single}), "larger than the array"},
        {"record not a text", Variant::ArrayOf({1, 20240101}), "not a text"},
        {"record an array", Variant::ArrayOf({1, Variant::ArrayOf({single})}), "not a text"},
        {"kind 2", DynamicArray({Record({"2", "edA", "Y", "0", "1", "2", "0", "D", "1"})}), "kind"},
        {"empty record", DynamicArray({""}), "kind"},
        {"too few fields", DynamicArray({Record({"1", "edA", "Y", "0", "1"})}), "fields"},
        {"range too short", DynamicArray({Record({"0", "spA", "Y", "0", "1", "2", "0", "D", "1"})}), "fields"},
        {"no control", DynamicArray({Record({"1", "", "Y", "0", "1", "2", "0", "D", "1"})}), "no control"},
        {"flag X", DynamicArray({Record({"1", "edA", "X", "0", "1", "2", "0", "D", "1"})}), "flag"},
        {"N1 not a number", DynamicArray({Record({"1", "edA", "Y", "one", "1", "2", "0", "D", "1"})}), "N1"},
        {"unit 2", DynamicArray({Record({"1", "edA", "Y", "0", "2", "2", "0", "D", "1"})}), "unit"},
        {"mode 3", DynamicArray({Record({"1", "edA", "Y", "0", "1", "3", "0", "D", "1"})}), "mode"},
        {"N2 not a number when added", DynamicArray({Record({"1", "edA", "Y", "0", "1", "0", "x", "D", "1"})}),
         "N2"},
        {"N2 huge", DynamicArray({Record({"1", "edA", "Y", "0", "1", "0", "99999999999", "D", "1"})}), "N2"},
        {"kind of value Q", DynamicArray({Record({"1", "edA", "Y", "0", "1", "2", "0", "Q", "1"})}), "D (day)"},
        {"index negative", DynamicArray({Record({"1", "edA", "Y", "0", "1", "2", "0", "D", "-1"})}),
         "option index"},
        {"end flag of a range", DynamicArray({Record({"0", "spA", "N", "0", "1", "2", "0", "?", "0", "1", "2", "0", "D", "1"})}),
         "end change flag"},
    };
    // Each refused array must give no fields and a reason holding the case's fragment.
    for (const auto& c : cases) {
        EXPECT_FALSE(ReadDynamicFields(c.array, &why).has_value()) << c.what;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
    }
}

}  // namespace
}  // namespace kv::schedule
