// The date conventions of the option dialog: masks, empty texts, display text to
// stored text and back, over the five date types.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "forms/OptionDates.h"
#include "platform/Mask.h"

namespace kv {
namespace {

std::string Show(const std::optional<QString>& s) {
    return s ? "\"" + s->toStdString() + "\"" : std::string("invalid");
}

struct LooksCase {
    int kind;
    const char* sep;
    const char* dateMask;
    const char* yearMonthMask;
    const char* emptyDate;
    const char* emptyYearMonth;
};

TEST(OptionDates, MasksAndEmptyTextsFollowTheDateTypeAndSeparator) {
    const LooksCase cases[] = {
        {1, "/", "9999/99/99;1; ", "9999/99;1; ", "    /  /  ", "    /  "},
        {2, "/", "99/99/9999;1; ", "99/9999;1; ", "  /  /    ", "  /    "},
        {3, ".", "99.99.9999;1; ", "99.9999;1; ", "  .  .    ", "  .    "},
        {4, "/", "99/99/99;1; ", "99/99;1; ", "  /  /  ", "  /  "},
        {5, "-", "999-99-99;1; ", "999-99;1; ", "   -  -  ", "   -  "},
        // Only the separator's first character counts, as in the shown dates.
        {1, "-/", "9999-99-99;1; ", "9999-99;1; ", "    -  -  ", "    -  "},
        // A separator the mask would read as a digit position stays a literal.
        {1, "0", "9999\\099\\099;1; ", "9999\\099;1; ", "    0  0  ", "    0  "},
        // An unknown date type looks like type 1.
        {0, "/", "9999/99/99;1; ", "9999/99;1; ", "    /  /  ", "    /  "},
    };
    for (const LooksCase& c : cases) {
        const TDateStyle style{c.kind, QString::fromUtf8(c.sep)};
        SCOPED_TRACE(testing::Message() << "type " << c.kind << " separator " << c.sep);
        EXPECT_EQ(DateMask(style), QString::fromUtf8(c.dateMask));
        EXPECT_EQ(YearMonthMask(style), QString::fromUtf8(c.yearMonthMask));
        EXPECT_EQ(EmptyDateText(style), QString::fromUtf8(c.emptyDate));
        EXPECT_EQ(EmptyYearMonthText(style), QString::fromUtf8(c.emptyYearMonth));
        // What a masked edit under the mask shows with nothing typed.
        EXPECT_EQ(FormatMaskText(DateMask(style), QString()), EmptyDateText(style));
        EXPECT_EQ(FormatMaskText(YearMonthMask(style), QString()), EmptyYearMonthText(style));
    }
}

struct StoreCase {
    int kind;
    const char* sep;
    const char* text;
    const char* stored;  // nullptr: refused as invalid
};

TEST(OptionDates, DateTextsAreStoredAsEightDigitsOrRefused) {
    const StoreCase cases[] = {
        {1, "/", "2004/03/15", "20040315"},
        {1, "/", "  2004/03/15 ", "20040315"},
        {1, " ", " 2004 03 15 ", "20040315"},  // a blank separator and blanks around
        {1, "/", "2004/3/5", "20040305"},
        {2, "/", "03/15/2004", "20040315"},
        {3, "/", "15/03/2004", "20040315"},
        {4, "/", "93/01/01", "20040101"},
        {4, ".", "100.01.01", "20110101"},  // type 4 shows at least two digits
        {5, "/", "093/03/15", "20040315"},
        {0, "/", "2004/03/15", "20040315"},  // unknown type: read as type 1
        // Blank inputs, with or without the separators, are empty, not invalid.
        {1, "/", "", ""},
        {1, "/", "    /  /  ", ""},
        {2, "/", "  /  /    ", ""},
        {5, "/", "   /  /  ", ""},
        {3, ".", " . . ", ""},
        // A part missing, letters, the wrong order or separator: refused.
        {1, "/", "2004/03/  ", nullptr},
        {1, "/", "    /03/15", nullptr},
        {1, "/", "2004/ab/15", nullptr},
        {1, "/", "2004/03/15/01", nullptr},
        {1, "/", "2004-03-15", nullptr},
        {1, "/", "2004/+3/15", nullptr},
        {2, "/", "15/03/2004", nullptr},  // month 15
        // Not a day.
        {1, "/", "2004/02/30", nullptr},
        {1, "/", "2003/02/29", nullptr},
        {1, "/", "2004/00/10", nullptr},
        {3, "/", "32/01/2004", nullptr},
        // A year below 1000 would make a seven-character "date".
        {1, "/", "999/01/01", nullptr},
        {1, "/", "0999/01/01", nullptr},
        {2, "/", "01/01/0999", nullptr},
        {4, "/", "-1/01/01", nullptr},
        // Without a separator the widths of the mask cut the text.
        {1, "", "20040315", "20040315"},
        {2, "", "03152004", "20040315"},
        {3, "", "15032004", "20040315"},
        {4, "", "930101", "20040101"},
        {4, "", "1000101", "20110101"},
        {1, "", "2004031", nullptr},
        {1, "", "0315", nullptr},
    };
    for (const StoreCase& c : cases) {
        const TDateStyle style{c.kind, QString::fromUtf8(c.sep)};
        const auto got = ToStoredDate(QString::fromUtf8(c.text), style);
        const auto want = c.stored ? std::optional<QString>(QString::fromUtf8(c.stored)) : std::nullopt;
        EXPECT_EQ(got, want) << "type " << c.kind << " separator '" << c.sep << "' text '" << c.text
                             << "': got " << Show(got) << ", want " << Show(want);
    }
}

TEST(OptionDates, YearMonthTextsAreStoredAsSixDigitsOrRefused) {
    const StoreCase cases[] = {
        {1, "/", "2004/03", "200403"},
        {2, "/", "03/2004", "200403"},
        {3, "-", "12-2004", "200412"},
        {4, "/", "93/02", "200402"},
        {5, "/", "093/02", "200402"},
        {1, "/", "    /  ", ""},
        {2, "/", "  /    ", ""},
        {1, "/", "", ""},
        // An unreadable part is refused, not passed on garbled.
        {1, "/", "2004/ab", nullptr},
        {1, "/", "2004/  ", nullptr},
        {1, "/", "2004/00", nullptr},
        {1, "/", "2004/13", nullptr},
        {1, "/", "0000/03", nullptr},
        {1, "/", "999/03", nullptr},
        {1, "/", "2004/03/15", nullptr},
        {2, "/", "2004/03", nullptr},
        {1, "", "200403", "200403"},
        {2, "", "032004", "200403"},
        {5, "", "09302", "200402"},
    };
    for (const StoreCase& c : cases) {
        const TDateStyle style{c.kind, QString::fromUtf8(c.sep)};
        const auto got = ToStoredYearMonth(QString::fromUtf8(c.text), style);
        const auto want = c.stored ? std::optional<QString>(QString::fromUtf8(c.stored)) : std::nullopt;
        EXPECT_EQ(got, want) << "type " << c.kind << " separator '" << c.sep << "' text '" << c.text
                             << "': got " << Show(got) << ", want " << Show(want);
    }
}

TEST(OptionDates, StoredValuesShowInTheDateTypeAndReadBackUnchanged) {
    struct Case {
        int kind;
        const char* sep;
        const char* date;       // 20040315 shown
        const char* yearMonth;  // 200402 shown
    } cases[] = {
        {1, "/", "2004/03/15", "2004/02"},
        {2, "/", "03/15/2004", "02/2004"},
        {3, ".", "15.03.2004", "02.2004"},
        {4, "/", "93/03/15", "93/02"},
        {5, "-", "093-03-15", "093-02"},
        {1, "", "20040315", "200402"},
    };
    for (const Case& c : cases) {
        const TDateStyle style{c.kind, QString::fromUtf8(c.sep)};
        SCOPED_TRACE(testing::Message() << "type " << c.kind << " separator '" << c.sep << "'");
        const QString shown = StoredDateText(QStringLiteral("20040315"), style);
        EXPECT_EQ(shown, QString::fromUtf8(c.date));
        // The masked edit keeps the text as it is, and it reads back unchanged.
        EXPECT_EQ(FormatMaskText(DateMask(style), shown), shown);
        EXPECT_EQ(ToStoredDate(shown, style), QStringLiteral("20040315"));

        const QString month = StoredYearMonthText(QStringLiteral("200402"), style);
        EXPECT_EQ(month, QString::fromUtf8(c.yearMonth));
        EXPECT_EQ(FormatMaskText(YearMonthMask(style), month), month);
        EXPECT_EQ(ToStoredYearMonth(month, style), QStringLiteral("200402"));
    }
    // What is not a stored value leaves the input empty.
    const TDateStyle type1{1, QStringLiteral("/")};
    for (const char* junk : {"", "20043", "2004/03", "abcdef", "200413", "200400", "20040315"})
        EXPECT_EQ(StoredYearMonthText(QString::fromUtf8(junk), type1), QString()) << junk;
    for (const char* junk : {"", "2004031", "20040230", "2004/03/", "abcdefgh", "200403"})
        EXPECT_EQ(StoredDateText(QString::fromUtf8(junk), type1), QString()) << junk;
}

}  // namespace
}  // namespace kv
