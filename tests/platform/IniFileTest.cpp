/*
 * Tests the profile reader TIniFile with two kinds of input: text handed to FromText, and files on
 * disk. A parameterized fixture joins one profile table with LF, CRLF or CR line ends. It then
 * checks string, integer, boolean, whole-section and section-list reads against one set of
 * expectations, so the line end must never change a result. Further tests feed odd and
 * byte-order-marked text. A temporary-directory fixture writes real files to check name matching,
 * backslash paths, reading at construction, and the refusal of oversized, special and folder
 * paths.
 */
#include "platform/IniFile.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

namespace kv {
namespace {

using Lines = std::vector<std::string>;

// One profile that exercises the classic rules; written with the line end of
// the test parameter.
const Lines kProfile = {
    "\xEF\xBB\xBF; leading comment after the byte-order mark",
    "orphan=before any section",
    "[Server Information]",
    "  ComputerName =  host1; host2;  ",
    "ServerPort=2000",
    "computername=second one loses",
    "[CodePage]",
    "UICodePage=950",
    "Hex=0x1F",
    "HexUpper=0XfF",
    "HexAllOnes=0xFFFFFFFF",
    "HexTooLong=0x100000000",
    "Dollar=$10",
    "Bad=12abc",
    "Empty=",
    "Big=99999999999",
    "Neg= -42 ",
    "Plus=+7",
    "PlusMinus=+-7",
    "Spaced=1 2",
    "Quoted=\" padded \"",
    "EmptyQuoted=\"\"",
    "Single='x'",
    "Mismatch=\"x'",
    "Bytes=\xD6\xD0\xCE\xC4",
    "NoEquals",
    "=no name",
    "[WorkDLLPath]",
    "b=\\sub",
    "a=D:\\mods",
    "; a comment inside a section",
    "c = x = y",
    "[ server information ]",
    "Extra=merged into the first",
    "[Empty Section]",
    "[Unclosed",
    "Key=v",
};

// Appends the line end after every line, the last one included, so each profile ends with a line
// end; with CR the text holds no '\n' at all, so the expectations only pass if a lone CR ends a
// line.
std::string Join(const Lines& lines, const std::string& eol) {
    std::string text;
    for (const auto& line : lines)
        text += line + eol;
    return text;
}

class IniProfileTest : public ::testing::TestWithParam<std::string> {
protected:
    // Built fresh for each test and each line end from the joined profile text, so no test sees
    // the reads of another.
    TIniFile Ini = TIniFile::FromText(Join(kProfile, GetParam()));
};

// Test names may hold only letters, digits and underscores, so the generator maps each line end to
// LF, CRLF or CR instead of using the raw parameter.
INSTANTIATE_TEST_SUITE_P(LineEnds, IniProfileTest, ::testing::Values("\n", "\r\n", "\r"),
                         [](const auto& info) {
                             return info.param == "\n" ? "LF" : info.param == "\r\n" ? "CRLF" : "CR";
                         });

// The default "<def>" comes back only where the key is absent: the Empty and NoEquals rows expect
// the empty text instead, and the last four rows cover a missing key, a missing section, a key
// above every section and an empty key name.
TEST_P(IniProfileTest, ReadStringFollowsProfileRules) {
    struct Case {
        const char* Section;
        const char* Key;
        const char* Expected;
    } const cases[] = {
        {"Server Information", "ComputerName", "host1; host2;"},  // trimmed, inner blanks kept
        {"SERVER INFORMATION", "computername", "host1; host2;"},  // names without regard to case
        {"server information", "Extra", "merged into the first"},  // repeated section merged
        {"CodePage", "Empty", ""},                                 // present but empty: not the default
        {"CodePage", "Quoted", " padded "},                        // quotes removed, content kept
        {"CodePage", "EmptyQuoted", ""},                           // "" is the empty text, not two quotes
        {"CodePage", "Single", "x"},
        {"CodePage", "Mismatch", "\"x'"},
        {"CodePage", "Bytes", "\xD6\xD0\xCE\xC4"},  // bytes as stored
        {"CodePage", "NoEquals", ""},
        {"WorkDLLPath", "c", "x = y"},  // split at the first '='
        {"Unclosed", "Key", "v"},
        {"CodePage", "Missing", "<def>"},
        {"Missing", "UICodePage", "<def>"},
        {"", "orphan", "<def>"},  // keys before the first section belong to none
        {"CodePage", "", "<def>"},
    };
    // Section and key are streamed into the failure message, because the loop alone would not say
    // which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(Ini.ReadString(c.Section, c.Key, "<def>"), c.Expected) << c.Section << " / " << c.Key;
}

// The section is asked as "codepage" to show that lookup ignores case. The table expects hex after
// 0x, 0X or $ (0x1F gives 31, $10 gives 16) and a leading '+' to be accepted. A value filling all
// 32 bits wraps (0xFFFFFFFF gives -1), and surrounding blanks are trimmed (" -42 " gives -42).
// Anything past 32 bits, stray characters, inner blanks, quotes, a doubled sign or no digits give
// the default -5.
TEST_P(IniProfileTest, ReadIntegerTakesDecimalOrHexElseDefault) {
    struct Case {
        const char* Key;
        int Expected;
    } const cases[] = {
        {"UICodePage", 950}, {"Hex", 31},         {"HexUpper", 255},  {"HexAllOnes", -1},
        {"Dollar", 16},      {"Neg", -42},        {"Plus", 7},        {"HexTooLong", -5},
        {"Bad", -5},         {"Empty", -5},       {"Big", -5},        {"PlusMinus", -5},
        {"Spaced", -5},      {"Quoted", -5},      {"Missing", -5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Ini.ReadInteger("codepage", c.Key, -5), c.Expected) << c.Key;
}

TEST_P(IniProfileTest, ReadBoolIsNonZeroInteger) {
    EXPECT_TRUE(Ini.ReadBool("CodePage", "UICodePage", false));
    EXPECT_FALSE(Ini.ReadBool("CodePage", "Missing", false));
    // Bad holds no number, so the passed default comes back either way; only a parsed non-zero
    // value such as 950 gives true.
    EXPECT_TRUE(Ini.ReadBool("CodePage", "Bad", true));  // not a number: default
    EXPECT_FALSE(Ini.ReadBool("CodePage", "Bad", false));
}

TEST_P(IniProfileTest, WholeSectionReadsKeepFileOrderAndFirstOfEachKey) {
    // The list starts with a stale entry to show that each whole-section read replaces the
    // contents instead of appending.
    Lines lines{"stale"};
    Ini.ReadSectionValues("workdllpath", lines);
    // Rows are name=value rebuilt from the parsed pair: the name loses its blanks and the value is
    // split at the first '=', so "c = x = y" comes back as "c=x = y".
    EXPECT_EQ(lines, (Lines{"b=\\sub", "a=D:\\mods", "c=x = y"}));

    Ini.ReadSectionValues("Server Information", lines);
    // The later computername line is dropped because the first of each key wins; Extra comes from
    // the repeated header and follows the keys of the first one.
    EXPECT_EQ(lines, (Lines{"ComputerName=host1; host2;", "ServerPort=2000", "Extra=merged into the first"}));

    Lines keys{"stale"};
    Ini.ReadSection("server information", keys);
    EXPECT_EQ(keys, (Lines{"ComputerName", "ServerPort", "Extra"}));

    // A declared section with no keys and a section never declared both leave the list empty.
    Ini.ReadSectionValues("Empty Section", lines);
    EXPECT_TRUE(lines.empty());
    Ini.ReadSectionValues("Missing", lines);
    EXPECT_TRUE(lines.empty());
}

TEST_P(IniProfileTest, SectionsAndValuesExist) {
    Lines sections;
    // Sections are listed once each, in the order first met, with the spelling of their first
    // header; the repeated header adds none, and the "[Unclosed" line still opens a section.
    Ini.ReadSections(sections);
    EXPECT_EQ(sections, (Lines{"Server Information", "CodePage", "WorkDLLPath", "Empty Section", "Unclosed"}));
    EXPECT_TRUE(Ini.SectionExists("empty section"));
    EXPECT_FALSE(Ini.SectionExists("Missing"));
    // NoEquals has no '=', yet it counts as a key with an empty value.
    EXPECT_TRUE(Ini.ValueExists("codepage", "noequals"));
    EXPECT_FALSE(Ini.ValueExists("codepage", "nothing"));
}

TEST(IniFromText, OddInputIsReadWithoutHarm) {
    // Empty text, a lone mark, an unfinished header, empty names, an embedded NUL and a lone quote
    // must all parse without failing; none of them declares section x.
    const std::string cases[] = {
        "",
        "\xEF\xBB\xBF",
        "[",
        "[]\n=\n==\n",
        std::string("[a]\nk=v\0w\n", 11),
        "[a]\nk=\"\n",
    };
    for (const auto& text : cases) {
        TIniFile ini = TIniFile::FromText(text);
        EXPECT_EQ(ini.ReadString("x", "y", "d"), "d");
        // Exists stays false for each text-built reader, whatever the text holds.
        EXPECT_FALSE(ini.Exists());
    }
    // The explicit length 11 keeps the embedded NUL, which the const char* constructor would cut
    // off; the value is expected back with it, three bytes long.
    EXPECT_EQ(TIniFile::FromText(std::string("[a]\nk=v\0w\n", 11)).ReadString("a", "k", ""),
              std::string("v\0w", 3));
    // A single quote has no partner, so it is kept as the value rather than removed.
    EXPECT_EQ(TIniFile::FromText("[a]\nk=\"\n").ReadString("a", "k", "d"), "\"");
}

TEST(IniFromText, ByteOrderMarkDoesNotHideTheFirstSection) {
    // UTF-8, UTF-16LE and UTF-16BE, each led by its mark.
    const std::u16string text = u"[CodePage]\r\nUICodePage=950\r\nName=中\r\n";
    // FF FE marks UTF-16LE and FE FF marks UTF-16BE; each string starts with its mark, then gets
    // one byte pair per UTF-16 unit, low byte first for LE and high byte first for BE.
    std::string le = "\xFF\xFE", be = "\xFE\xFF";
    for (char16_t c : text) {
        le += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        be += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    }
    const std::string utf8 = "\xEF\xBB\xBF[CodePage]\r\nUICodePage=950\r\nName=中\r\n";
    // All three encodings must give the same integer and the same text as the UTF-8 literal, so
    // the mark has to be consumed before the first header is matched.
    for (const std::string& bytes : {utf8, le, be}) {
        TIniFile ini = TIniFile::FromText(bytes);
        EXPECT_EQ(ini.ReadInteger("CodePage", "UICodePage", 0), 950);
        EXPECT_EQ(ini.ReadString("CodePage", "Name", ""), "中");
    }
}

// Profiles on disk: name matching and when the file is read.
class IniFileOnDisk : public ::testing::Test {
protected:
    // Without a temporary directory every path below would be meaningless, so the test stops at
    // once.
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }

    // QDir::filePath joins with '/', so these are the plain on-disk paths the reader is expected
    // to report back.
    std::string PathOf(const std::string& name) const { return QDir(Dir.path()).filePath(QString::fromStdString(name)).toStdString(); }

    void Write(const std::string& name, const std::string& text) const {
        // Binary mode keeps line ends byte for byte, and trunc lets a test overwrite a file it
        // wrote before.
        std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
        out << text;
    }

    QTemporaryDir Dir;
};

TEST_F(IniFileOnDisk, MissingFileGivesEveryDefault) {
    TIniFile ini(PathOf("VornikC.ini"));
    // A missing file gives Exists false, and every read returns its default; the whole-section
    // read still clears the stale entry.
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.ReadString("CodePage", "UICodePage", "936"), "936");
    EXPECT_EQ(ini.ReadInteger("Server Information", "ServerPort", 211), 211);
    Lines lines{"stale"};
    ini.ReadSectionValues("WorkDLLPath", lines);
    EXPECT_TRUE(lines.empty());
}

TEST_F(IniFileOnDisk, FileNameMatchedExactlyFirstThenWithoutCase) {
    Write("VornikC.ini", "[A]\nWho=exact\n");
    Write("VORNIKC.INI", "[A]\nWho=upper\n");
    Write("Other.Ini", "[A]\nWho=other\n");
    // vornikc.ini has no exact match, and two names match it without case; in byte order 'O'
    // (0x4F) comes before 'o' (0x6F), so the all-capital name is the one read.
    struct Case {
        std::string Name;
        const char* Expected;
    } const cases[] = {
        {"VornikC.ini", "exact"},
        {"VORNIKC.INI", "upper"},
        {"vornikc.ini", "upper"},  // several matches: the first name in byte order
        {"other.ini", "other"},
        {"OTHER.INI", "other"},
    };
    for (const auto& c : cases) {
        TIniFile ini(PathOf(c.Name));
        EXPECT_TRUE(ini.Exists()) << c.Name;
        // FileName returns the path as asked for, not the file that was matched.
        EXPECT_EQ(ini.FileName(), PathOf(c.Name));
        EXPECT_EQ(ini.ReadString("a", "who", "none"), c.Expected) << c.Name;
    }
}

TEST_F(IniFileOnDisk, BackslashSeparatorsReachTheFile) {
    ASSERT_TRUE(QDir(Dir.path()).mkdir("Profile"));
    Write("Profile/VornikC.ini", "[CodePage]\r\nUICodePage=950\r\n");
    // The path uses backslashes and another case; ResolvedFileName is expected to give the real
    // file, with '/' separators and its stored spelling.
    std::string windowsStyle = Dir.path().toStdString() + "\\Profile\\vornikc.INI";
    TIniFile ini(windowsStyle);
    EXPECT_TRUE(ini.Exists());
    EXPECT_EQ(ini.ResolvedFileName(), PathOf("Profile/VornikC.ini"));
    EXPECT_EQ(ini.ReadInteger("CodePage", "UICodePage", 0), 950);
}

TEST_F(IniFileOnDisk, EachInstanceReadsTheFileOnceAndAlone) {
    Write("VornikC.ini", "[A]\nK=first\n");
    TIniFile before(PathOf("VornikC.ini"));
    Write("VornikC.ini", "[A]\nK=second\n");
    // Each reader keeps the contents seen at its construction: before was built ahead of the
    // rewrite and still reads first.
    TIniFile after(PathOf("VornikC.ini"));
    EXPECT_EQ(before.ReadString("A", "K", ""), "first");
    EXPECT_EQ(after.ReadString("A", "K", ""), "second");
}

// A profile larger than any real one is not read, and the reader says so; a path
// that is a device or a FIFO is never opened (reading it would not end).
TEST_F(IniFileOnDisk, OversizedOrSpecialFilesAreNotRead) {
    // Nine bytes of header and key, a comment of kMaxProfileBytes characters and its line end make
    // kMaxProfileBytes + 10 bytes, just over the limit, although the key itself is valid.
    Write("Big.ini", "[A]\nK=v\n;" + std::string(TIniFile::kMaxProfileBytes, 'x') + "\n");
    const TIniFile big(PathOf("Big.ini"));
    EXPECT_FALSE(big.Exists());
    EXPECT_EQ(big.ReadString("A", "K", "d"), "d");
    // LoadError must name both the reason and the path, so the message can be used on its own.
    EXPECT_NE(big.LoadError().find("too large"), std::string::npos) << big.LoadError();
    EXPECT_NE(big.LoadError().find(PathOf("Big.ini")), std::string::npos) << big.LoadError();

    // mkfifo creates a named pipe; opening it for reading would wait for a writer.
    ASSERT_EQ(::mkfifo(PathOf("Fifo.ini").c_str(), 0600), 0);
    for (const std::string& special : {PathOf("Fifo.ini"), std::string("/dev/zero")}) {
        const TIniFile ini(special);
        EXPECT_FALSE(ini.Exists()) << special;
        EXPECT_EQ(ini.ReadString("A", "K", "d"), "d");
    }

    // A small file in the same directory shows that the refusals come from size and file type, and
    // that a successful load leaves LoadError empty.
    Write("Small.ini", "[A]\nK=v\n");
    const TIniFile small(PathOf("Small.ini"));
    EXPECT_TRUE(small.Exists());
    EXPECT_EQ(small.LoadError(), "");
}

TEST_F(IniFileOnDisk, FolderWithTheProfileNameIsNoProfile) {
    // A directory carrying the profile's name must be treated like a missing profile.
    ASSERT_TRUE(QDir(Dir.path()).mkdir("VornikC.ini"));
    TIniFile ini(PathOf("VornikC.ini"));
    EXPECT_FALSE(ini.Exists());
    EXPECT_EQ(ini.ReadString("A", "K", "d"), "d");
}

}  // namespace
}  // namespace kv
