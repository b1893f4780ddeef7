/*
 * Tests the platform helpers for host names, user names, temporary and executable paths, path
 * text, ASCII-only text comparison, file-system checks and the classic %-placeholder Format. Most
 * tests are tables: each helper gets every row's input, and that input is streamed into the
 * failure message so a failing row is named. Tests that change the environment go through
 * test::ScopedEnv. File-system tests share a fixture whose QTemporaryDir gives each test a fresh
 * root folder. Format takes a QString and a vector of Variant, and it either returns text or
 * throws EFormatError.
 */
#include "platform/SysUtils.h"

#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "kv/Variant.h"

namespace kv {
namespace {

// ComputerNameOf keeps the first 15 characters, so "a-much-longer-host-name" becomes
// "a-much-longer-h". A 15-character name stays whole, and an empty host gives "Unknown".
TEST(SysUtils, ComputerNameIsTheHostNameCutTo15) {
    struct Case {
        const char* Host;
        const char* Expected;
    } const cases[] = {
        {"vm", "vm"},
        {"exactly15chars_", "exactly15chars_"},
        {"a-much-longer-host-name", "a-much-longer-h"},
        {"", "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComputerNameOf(c.Host), c.Expected) << c.Host;
    // The live host name cannot be predicted, so only the rule is checked: never empty and at most
    // 15 bytes.
    const std::string actual = GetComputerName();
    EXPECT_FALSE(actual.empty());
    EXPECT_LE(actual.size(), 15u);
}

TEST(SysUtils, UserNameComesFromTheAccountNotTheEnvironment) {
    // The account name is read first. Overriding USER afterwards must leave GetUserName unchanged,
    // which shows it does not read that variable.
    const std::string account = GetUserName();
    ASSERT_FALSE(account.empty());
    test::ScopedEnv env;
    env.Set("USER", "someone-else-entirely");
    EXPECT_EQ(GetUserName(), account);
}

TEST(SysUtils, TempPathFollowsTmpdirAndEndsWithSlash) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    test::ScopedEnv env;
    env.Set("TMPDIR", dir.path().toStdString());
    EXPECT_EQ(TempPath(), dir.path().toStdString() + "/");
    // An empty TMPDIR counts as unset, and TempPath falls back to /tmp/, again with one trailing
    // slash.
    env.Set("TMPDIR", "");
    EXPECT_EQ(TempPath(), "/tmp/");
}

TEST(SysUtils, ExecutableDirHoldsTheRunningProgram) {
    const std::string dir = ExecutableDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    // kv_platform_tests is the test binary itself, so it must lie in the returned directory, which
    // ends in a slash.
    EXPECT_TRUE(FileExists(dir + "kv_platform_tests"));
}

TEST(SysUtils, PathTextHelpers) {
    struct Case {
        const char* Input;
        const char* Normalized;
        const char* FilePath;
        const char* FileName;
        const char* WithDelimiter;
    } const cases[] = {
        {"C:\\app\\VornikC.ini", "C:/app/VornikC.ini", "C:\\app\\", "VornikC.ini", "C:\\app\\VornikC.ini/"},
        {"\\sub\\dir\\", "/sub/dir/", "\\sub\\dir\\", "", "\\sub\\dir\\"},
        {"/opt/kvn/x.so", "/opt/kvn/x.so", "/opt/kvn/", "x.so", "/opt/kvn/x.so/"},
        {"\\\\server\\share", "//server/share", "\\\\server\\", "share", "\\\\server\\share/"},
        {"mixed/a\\b", "mixed/a/b", "mixed/a\\", "b", "mixed/a\\b/"},
        {"name", "name", "", "name", "name/"},
        {"", "", "", "", ""},
    };
    // NormalizePath only turns backslashes into slashes. ExtractFilePath keeps everything up to
    // and including the last separator of either kind, untouched, so "mixed/a\\b" gives
    // "mixed/a\\". ExtractFileName is the rest after that separator. IncludeTrailingPathDelimiter
    // appends "/" unless the text already ends in either separator, and it leaves empty text
    // empty.
    for (const auto& c : cases) {
        EXPECT_EQ(NormalizePath(c.Input), c.Normalized) << c.Input;
        EXPECT_EQ(ExtractFilePath(c.Input), c.FilePath) << c.Input;
        EXPECT_EQ(ExtractFileName(c.Input), c.FileName) << c.Input;
        EXPECT_EQ(IncludeTrailingPathDelimiter(c.Input), c.WithDelimiter) << c.Input;
    }
}

TEST(SysUtils, TextComparesWithoutAsciiCaseOnly) {
    EXPECT_TRUE(SameText("ClientPath", "CLIENTPATH"));
    EXPECT_FALSE(SameText("ClientPath", "ClientPath2"));
    EXPECT_FALSE(SameText("\xC4", "\xE4"));  // bytes of multi-byte characters are not folded
    // CompareText orders like a case-blind byte comparison, so "abcd" comes after "ABC" as the
    // longer string with an equal prefix.
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("abcd", "ABC"), 0);
    EXPECT_EQ(CompareText("", ""), 0);
    // Only ASCII letters change case; bytes above 127 pass through UpperCase as they are.
    EXPECT_EQ(UpperCase("Yes\xD6\xD0"), "YES\xD6\xD0");
    EXPECT_EQ(LowerCase("TRUE"), "true");
    // Trim strips spaces, tabs and line ends at both ends, keeps inner spaces, and turns an
    // all-blank string into empty text.
    EXPECT_EQ(Trim(" \t value x \r\n"), "value x");
    EXPECT_EQ(Trim("   "), "");

    // CaseInsensitiveLess makes keys that differ only in case equivalent. A lookup by "SERVERPATH"
    // finds the entry, and inserting "serverpath" is refused.
    std::map<std::string, int, CaseInsensitiveLess> names{{"ServerPath", 1}};
    EXPECT_EQ(names.count("SERVERPATH"), 1u);
    EXPECT_FALSE(names.emplace("serverpath", 2).second);
}

// Each test gets a new QTemporaryDir, removed together with the fixture, and SetUp stops the test
// if the directory could not be made. Touch writes one byte into a file under the root; the
// temporary stream closes the file at the end of the statement.
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Dir.isValid()); }
    std::string Root() const { return Dir.path().toStdString(); }
    void Touch(const std::string& relative) const { std::ofstream(Root() + "/" + relative) << "x"; }

    QTemporaryDir Dir;
};

TEST_F(FileSystemTest, ForceDirectoriesCreatesAllMissingParents) {
    // The path joins a slash-separated root with backslashes, and the check uses slashes, so
    // ForceDirectories accepts both separators. It still returns true on an existing tree or with
    // a trailing separator, and false on empty text.
    const std::string nested = Root() + "\\Log\\2004\\03";
    EXPECT_TRUE(ForceDirectories(nested));
    EXPECT_TRUE(QDir(QString::fromStdString(Root() + "/Log/2004/03")).exists());
    EXPECT_TRUE(ForceDirectories(nested));  // already there
    EXPECT_TRUE(ForceDirectories(Root() + "/Log/"));
    EXPECT_FALSE(ForceDirectories(""));

    Touch("plain");
    EXPECT_FALSE(ForceDirectories(Root() + "/plain"));        // a file is in the way
    EXPECT_FALSE(ForceDirectories(Root() + "/plain/below"));  // a file as a parent
}

// FileExists and DirectoryExists accept backslashes, tell files from folders and match names
// exactly; empty text is neither a file nor a folder.
TEST_F(FileSystemTest, FilesAndFoldersAreTold) {
    Touch("VornikC.ini");
    ASSERT_TRUE(ForceDirectories(Root() + "/Profile"));
    EXPECT_TRUE(FileExists(Root() + "/VornikC.ini"));
    EXPECT_TRUE(FileExists(Root() + "\\VornikC.ini"));
    EXPECT_FALSE(FileExists(Root() + "/Profile"));
    EXPECT_FALSE(FileExists(Root() + "/vornikc.ini"));  // exact names only
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(DirectoryExists(Root() + "\\Profile"));
    EXPECT_FALSE(DirectoryExists(Root() + "/VornikC.ini"));
    EXPECT_FALSE(DirectoryExists(""));
}

// FindFileCaseInsensitive returns the path with slashes, its last component replaced by the name
// on disk that matches it without case. An exact match is preferred. Otherwise the first match in
// byte order wins, so "EXACT.INI" beats "Exact.ini" because 'X' sorts before 'x'. With no match,
// or no such folder, the input comes back only normalized.
TEST_F(FileSystemTest, FindFileMatchesTheLastComponentWithoutCase) {
    Touch("VornikC.ini");
    Touch("Exact.ini");
    Touch("EXACT.INI");
    struct Case {
        std::string Input;
        std::string Expected;
    } const cases[] = {
        {Root() + "/VornikC.ini", Root() + "/VornikC.ini"},
        {Root() + "/vornikc.INI", Root() + "/VornikC.ini"},
        {Root() + "\\VORNIKC.ini", Root() + "/VornikC.ini"},
        {Root() + "/exact.ini", Root() + "/EXACT.INI"},   // several: first in byte order
        {Root() + "/Exact.ini", Root() + "/Exact.ini"},   // an exact name wins
        {Root() + "\\missing.ini", Root() + "/missing.ini"},
        {Root() + "/nofolder/VornikC.ini", Root() + "/nofolder/VornikC.ini"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindFileCaseInsensitive(c.Input), c.Expected) << c.Input;
}

// ---- classic formatting ----------------------------------------------------------------

TEST(ClassicFormat, PlaceholdersFollowTheClassicRules) {
    // A width pads on the left, and a minus pads on the right. Precision truncates %s but sets a
    // minimum digit count for %d, so "%5.3d" turns -7 into "-007", padded to " -007". %u reads -1
    // as the unsigned 32-bit 4294967295. "%1:s" picks an argument by index, and later plain
    // placeholders continue after it, so the trailing %s takes index 1 again. "*" takes the width
    // from the next argument.
    const struct {
        const char* format;
        std::vector<Variant> args;
        const char* expected;
    } cases[] = {
        {"作业编号: %s", {Variant("J0001")}, "作业编号: J0001"},
        {"[%5s][%-5s][%.2s]", {Variant("ab"), Variant("cd"), Variant("efgh")}, "[   ab][cd   ][ef]"},
        {"%s/%s/%s/%s", {Variant(42), Variant(2.5), Variant(true), Variant::Null()}, "42/2.5/True/"},
        {"%d|%5.3d|%u", {Variant(-12), Variant(-7), Variant(-1)}, "-12| -007|4294967295"},
        {"%d", {Variant("123")}, "123"},  // a variant text that reads as a number
        {"%x|%.4x", {Variant(255), Variant(255)}, "FF|00FF"},
        {"%1:s %0:s %s", {Variant("a"), Variant("b")}, "b a b"},
        {"%*d|%-*d|", {Variant(4), Variant(7), Variant(3), Variant(8)}, "   7|8  |"},
        {"100%% %f %.1f", {Variant(2.5), Variant(2.25)}, "100% 2.50 2.3"},  // halves round away from zero
        {"%n|%.0n", {Variant(1234567.891), Variant(-1234.5)}, "1,234,567.89|-1,235"},
        {"%e|%.3e", {Variant(1234.5), Variant(0.000123)}, "1.23450000000000E+003|1.23E-004"},
        {"%g|%g|%g", {Variant(0.5), Variant(1e20), Variant(123456.0)}, "0.5|1E20|123456"},
        {"no placeholders", {Variant("left over")}, "no placeholders"},
        {"%s", {Variant::Date(38061.5)}, "2004/03/15 12:00:00"},
    };
    // %e defaults to 15 significant digits and a three-digit exponent, while %.3e means three
    // significant digits. %n adds thousands separators with two decimals unless a precision is
    // given. Arguments left over are ignored, and a boolean shows as True while null shows as
    // nothing.
    for (const auto& c : cases) EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
}

TEST(ClassicFormat, MismatchesRaise) {
    const struct {
        const char* format;
        std::vector<Variant> args;
    } cases[] = {
        {"%s %s", {Variant("one")}},                   // an argument short
        {"%3:s", {Variant("a")}},                      // index past the arguments
        {"%d", {Variant("abc")}},                      // not a number
        {"%d", {Variant::Null()}},
        {"%f", {Variant("x")}},
        {"%z", {Variant("a")}},                        // unknown type
        {"50%", {}},                                   // a lone percent sign at the end
        {"%s", {Variant::ArrayOf({Variant(1)})}},     // an array shows as no text
        {"%99999999999d", {Variant(1)}},               // a width beyond reason
    };
    // Every row, whatever its mismatch, must make Format throw EFormatError.
    for (const auto& c : cases) EXPECT_THROW(Format(QString::fromUtf8(c.format), c.args), EFormatError) << c.format;
}

}  // namespace
}  // namespace kv
