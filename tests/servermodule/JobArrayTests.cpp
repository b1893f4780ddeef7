// The job-array reader on its own: the shapes the dialog and a saved scheme send,
// and the texts a code page other than UTF-8 brings.
#include <gtest/gtest.h>

#include "PayrollJob.h"
#include "kv/ReportFiles.h"

namespace kv::payroll {
namespace {

// Condition slots 1 to 10. From slots 4, 5, 6 and 9 the job reads layout 2, year-month 202610,
// period 1 and date type 3, taking the first element of each pair as the value.
Variant Conditions() {
    Variant c = Variant::Array(1, 10);
    c[4] = Variant::ArrayOf({2, "明细"});
    c[5] = "202610";
    c[6] = Variant::ArrayOf({1, "上半月"});
    c[9] = Variant::ArrayOf({3, "公历 DDMMYYYY"});
    return c;
}

// The conditions sit in the sixth element, the output flag in the seventh and the job kind in the
// eighth. The second element becomes extName, and the last is the code page handed to a decoder.
Variant Job(const Variant& conditions, const Variant& flag = 1, const char* kind = "R") {
    return Variant::ArrayOf({"J1", "b", "C01", "DS", "Payroll", conditions, flag, kind, "J10001", 9, true, "936"});
}

TEST(PayrollJobArray, ReadsTheDialogsJob) {
    Variant c = Conditions();
    // The leading element makes this a range, and the ends are trimmed, so " C01 " is read as C01.
    c[1] = Variant::ArrayOf({"\x04", " C01 ", "C02"});
    // A list filter over slots 0 to 3: slot 0 marks the list, and rows are pairs or bare keys.
    // Keys are trimmed and deduplicated, so D04 appears once, and D05 comes from a bare string.
    Variant list = Variant::Array(0, 3);
    list[0] = "\x05";
    list[1] = Variant::ArrayOf({"D04", "研发部"});
    list[2] = Variant::ArrayOf({" D04 ", "研发部"});  // the same key again
    list[3] = "D05";
    c[2] = list;
    // The second element sets everyPage. The empty line among the sign-off texts is dropped, which
    // leaves two.
    c[7] = Variant::ArrayOf({"每页打印签核", true, "S01", "制表:", "", "核准:"});
    c[10] = "20261213";
    const PayrollJob job = ReadPayrollJob(Job(c));
    EXPECT_EQ(job.companies.kind, PanelFilter::Kind::Range);
    EXPECT_EQ(job.companies.begin, "C01");
    EXPECT_EQ(job.companies.end, "C02");
    EXPECT_EQ(job.departments.kind, PanelFilter::Kind::List);
    EXPECT_EQ(job.departments.keys, (std::vector<std::string>{"D04", "D05"}));
    // The employees slot is unset, which reads as accepting everyone.
    EXPECT_EQ(job.employees.kind, PanelFilter::Kind::All);
    EXPECT_EQ(job.layout, 2);
    EXPECT_EQ(job.yearMonth, 202610);
    EXPECT_EQ(job.period, 1);
    EXPECT_TRUE(job.signOff.everyPage);
    EXPECT_EQ(job.signOff.lines, (std::vector<std::string>{"制表:", "核准:"}));
    EXPECT_TRUE(job.footer.lines.empty());
    EXPECT_EQ(job.dateType, 3);
    EXPECT_EQ(job.extName, "b");
    EXPECT_TRUE(job.requestBuilt);
}

// Empty filters accept everyone, even an empty key. Ranges include both ends and compare as text,
// so "E00041" falls past "E0004". An empty start removes the lower bound, and reversed ends accept
// nobody. Saved rows match on captions only.
TEST(PayrollJobArray, PanelFiltersAcceptWhatTheyName) {
    struct Case {
        const char* name;
        Variant value;
        std::vector<std::pair<const char*, bool>> keys;
    } cases[] = {
        {"nothing: everyone", Variant(), {{"", true}, {"E0001", true}}},
        {"a list without rows: everyone", Variant::ArrayOf({"\x05"}), {{"E0001", true}}},
        {"a closed range", Variant::ArrayOf({"\x04", "E0002", "E0004"}), {{"E0001", false}, {"E0002", true}, {"E0004", true}, {"E00041", false}}},
        {"a range open at the start", Variant::ArrayOf({"\x04", "", "E0002"}), {{"A", true}, {"E0003", false}}},
        {"a reversed range: nobody", Variant::ArrayOf({"\x04", "E0009", "E0001"}), {{"E0005", false}}},
        {"saved range", Variant("sp_Range\x03" "E0002\x03" "E0003"), {{"E0002", true}, {"E0004", false}}},
        {"saved discrete rows", Variant("sp_Discrete\x03" "E0002\x01sub\x04" "E0005\x04"), {{"E0002", true}, {"E0003", false}, {"E0005", true}}},
        {"saved user choice, list", Variant("sp_UserChoice\x03" "False\x03" "E0007\x04"), {{"E0007", true}, {"E0008", false}}},
        {"saved user choice, empty list", Variant("sp_UserChoice\x03" "False\x03"), {{"E0007", true}}},
    };
    for (const Case& c : cases) {
        Variant conditions = Conditions();
        conditions[3] = c.value;
        const PayrollJob job = ReadPayrollJob(Job(conditions));
        for (const auto& [key, accepted] : c.keys) EXPECT_EQ(job.employees.Accepts(key), accepted) << c.name << ": " << key;
    }
}

// Flag 2 alone gives HTML and 4 alone gives printing. Flag 6, also as text, and flag 15 give both.
// Booleans, 1 and no flag give neither, while kind "cr" gives HTML even with flag 1.
TEST(PayrollJobArray, FlagAndJobKindChooseTheOutputs) {
    struct Case {
        Variant flag;
        const char* kind;
        bool html, print;
    } cases[] = {
        {true, "R", false, false}, {false, "R", false, false}, {1, "R", false, false}, {2, "R", true, false},
        {4, "r", false, true},     {"6", "R", true, true},     {15, "R", true, true},  {1, "cr", true, false},
        {Variant(), "R", false, false},
    };
    for (const Case& c : cases) {
        const PayrollJob job = ReadPayrollJob(Job(Conditions(), c.flag, c.kind));
        EXPECT_EQ(job.Html(), c.html) << DebugString(c.flag) << " " << c.kind;
        EXPECT_EQ(job.Print(), c.print) << DebugString(c.flag) << " " << c.kind;
    }
}

TEST(PayrollJobArray, CodePageTextsAreDecodedOrShownAsReplacementCharacters) {
    Variant c = Conditions();
    // The footer slot holds two byte texts and an empty last line. The empty one is dropped, so
    // two lines remain.
    c[8] = Variant::ArrayOf({"x", false, "F01", Variant::Bytes("\xD2\xB3\xBD\xC5"), Variant::Bytes("\xFF\xFE"), ""});
    // Without a decoder: replacement characters, never invalid UTF-8.
    const PayrollJob plain = ReadPayrollJob(Job(c));
    ASSERT_EQ(plain.footer.lines.size(), 2u);
    // The two bytes of the second text become two replacement characters.
    EXPECT_EQ(plain.footer.lines[1], "\xEF\xBF\xBD\xEF\xBF\xBD");
    // With one: the code page the job names reaches it.
    std::string seen;
    // The decoder answers with a single invalid byte for the second text.
    const PayrollJob decoded = ReadPayrollJob(Job(c), [&](std::string_view bytes, const std::string& codePage) {
        seen = codePage;
        return bytes == "\xD2\xB3\xBD\xC5" ? std::string("页脚") : std::string("\xFF");
    });
    EXPECT_EQ(seen, "936");
    EXPECT_EQ(decoded.footer.lines[0], "页脚");
    // The expected text is the same as without a decoder, so the rejected answer gives way to
    // per-byte replacement.
    EXPECT_EQ(decoded.footer.lines[1], "\xEF\xBF\xBD\xEF\xBF\xBD") << "a decoder's invalid answer is not trusted";
}

// Type 5 counts years from 1911 and pads them to three digits (2026 gives 115, 1999 gives 088),
// and type 4 gives 15 for 2026. A day that does not exist such as 2023-02-29, a length other than
// eight, non-digits and empty text all give an empty result.
TEST(PayrollJobArray, PrintDatesInEachDateType) {
    struct Case {
        const char* date;
        int type;
        const char* shown;
    } cases[] = {
        {"20261213", 1, "2026/12/13"}, {"20261213", 2, "12/13/2026"}, {"20261213", 3, "13/12/2026"},
        {"20261213", 4, "15/12/13"},   {"20261213", 5, "115/12/13"},  {"19990101", 5, "088/01/01"},
        {"20240229", 1, "2024/02/29"}, {"20230229", 1, ""},           {"2026121", 1, ""},
        {"2026121x", 1, ""},           {"", 1, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatPrintDate(c.date, c.type), c.shown) << c.date << " type " << c.type;
}

}  // namespace
}  // namespace kv::payroll
