/*
 * Tests the report-file helpers: how a job number becomes a report key and a main-table name, how
 * any name is escaped into a file stem that stays inside the report folder, and which suffix each
 * file kind takes. It also checks where the report folder is found, and how the stems of a job's
 * runs are found newest first. The payroll module tests build their expected file paths from these
 * same helpers, so their rules hold there too.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "TestSupport.h"
#include "kv/ReportFiles.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The key is the job number's first eight characters followed by 0001, so 2026121300042 gives
// 202612130001. Shorter numbers are kept whole, so A1 gives A10001 and an empty number gives 0001.
TEST(ReportFiles, ReportKeyAndMainTable) {
    struct Case {
        const char* jobNo;
        const char* key;
    } cases[] = {{"", "0001"}, {"A1", "A10001"}, {"20261213", "202612130001"}, {"2026121300042", "202612130001"}};
    for (const Case& c : cases) EXPECT_EQ(ReportKeyOf(c.jobNo), c.key) << c.jobNo;
    // The main table joins program, job number, key and layout letter with nothing between them.
    EXPECT_EQ(ReportMainTable("HRWR07", "2026121300042", ReportKeyOf("2026121300042"), "A"),
              "HRWR072026121300042202612130001A");
}

// Every byte outside the plain set is written as % and two hex digits, % itself included, so
// distinct names give distinct stems. An empty name becomes %.
TEST(ReportFiles, SafeNamesStayInTheFolderAndApart) {
    struct Case {
        const char* name;
        const char* stem;
    } cases[] = {
        {"HRWR07A0001B", "HRWR07A0001B"},
        {"", "%"},
        {"..", "%2E%2E"},
        {"../../etc/passwd", "%2E%2E%2F%2E%2E%2Fetc%2Fpasswd"},
        {"a\\b", "a%5Cb"},
        {"a%2Fb", "a%252Fb"},  // an escape in the input does not collide with an escaped byte
        {"a b&c=d", "a%20b%26c%3Dd"},
        {"\xE8\x96\xAA", "%E8%96%AA"},
    };
    for (const Case& c : cases) EXPECT_EQ(SafeReportName(c.name), c.stem) << c.name;
    // A slash and an underscore must not map to the same stem.
    EXPECT_NE(SafeReportName("a/b"), SafeReportName("a_b"));
    // An embedded NUL byte is escaped like any other byte instead of ending the name.
    EXPECT_EQ(SafeReportName(std::string("a\0b", 3)), "a%00b");

    // Long names are cut, stay under the file system's limit and stay distinct.
    const std::string longA(400, '.'), longB = std::string(399, '.') + "x";
    // longA and longB differ only in their last character, so the cut must still tell them apart.
    const std::string a = SafeReportName(longA), b = SafeReportName(longB);
    // The stem plus the longest suffix, .messages.txt, must fit the common 255-byte file name
    // limit.
    EXPECT_LE(a.size() + std::string(".messages.txt").size(), 255u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find('/'), std::string::npos);
    // Dots are escaped as %2E, so the stem contains none.
    EXPECT_EQ(a.find('.'), std::string::npos);

    test::TempDir dir;
    // ReportFilePath takes the raw name and must still place the file directly in the folder.
    for (const char* hostile : {"../x", "/abs/x", "..", "a/../../b"}) {
        const fs::path path = ReportFilePath(dir.Path(), hostile, ReportFileKind::Html);
        EXPECT_EQ(fs::weakly_canonical(path).parent_path(), fs::weakly_canonical(dir.Path())) << hostile;
    }
}

// Each kind adds its own suffix to the stem, and ReportFilePath joins the folder and that name
// with a slash.
TEST(ReportFiles, FileNamesByKind) {
    struct Case {
        ReportFileKind kind;
        const char* name;
    } cases[] = {{ReportFileKind::Pdf, "T1.pdf"},
                 {ReportFileKind::Workbook, "T1.xlsx"},
                 {ReportFileKind::Html, "T1.html"},
                 {ReportFileKind::PrintPdf, "T1.print.pdf"},
                 {ReportFileKind::Messages, "T1.messages.txt"}};
    for (const Case& c : cases) {
        EXPECT_EQ(ReportFileName("T1", c.kind), c.name);
        EXPECT_EQ(ReportFilePath("/r", "T1", c.kind), std::string("/r/") + c.name);
    }
}

// KVN_REPORT_DIR wins when set and non-empty, while an empty value falls back to the registry's
// ServerPath plus Report. With the variable unset and no registry file, the folder is kvn/Report
// under XDG_DATA_HOME.
TEST(ReportFiles, FolderFromEnvironmentRegistryOrDataFolder) {
    test::TempDir dir;
    const std::string registry = dir.Write(
        "registry.reg", test::RegistryFileText("HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik",
                                               {{"ServerPath", dir.Path() + "/Server/"}}));
    {
        test::ScopedEnv env("KVN_REPORT_DIR", dir.Path() + "/own");
        env.Set("KVN_REGISTRY", registry);
        EXPECT_EQ(ReportFolder(), dir.Path() + "/own");
    }
    {
        test::ScopedEnv env("KVN_REPORT_DIR", std::string());
        env.Set("KVN_REGISTRY", registry);
        EXPECT_EQ(ReportFolder(), dir.Path() + "/Server/Report");
    }
    {
        test::ScopedEnv env("KVN_REPORT_DIR", std::nullopt);
        env.Set("KVN_REGISTRY", dir.File("none.reg"));
        env.Set("XDG_DATA_HOME", dir.Path() + "/data");
        EXPECT_EQ(ReportFolder(), dir.Path() + "/data/kvn/Report");
    }
}

// Writes two runs of J0000042 with different layout letters and one run of J0000043. Only the
// first two stems must come back, newest PDF first.
TEST(ReportFiles, FindsRunsByJobNumberNewestFirst) {
    test::TempDir dir;
    const std::string key = ReportKeyOf("J0000042");
    const std::string older = ReportMainTable("HRWR07", "J0000042", key, "A");
    const std::string newer = ReportMainTable("HRWR07", "J0000042", key, "B");
    // The print PDFs share each stem but must not count as extra runs, as the size check of two
    // shows.
    for (const std::string& table : {older, newer}) {
        test::WriteFile(ReportFilePath(dir.Path(), table, ReportFileKind::Pdf), "%PDF");
        test::WriteFile(ReportFilePath(dir.Path(), table, ReportFileKind::PrintPdf), "%PDF");
    }
    test::WriteFile(ReportFilePath(dir.Path(), ReportMainTable("HRWR07", "J0000043", ReportKeyOf("J0000043"), "A"),
                                   ReportFileKind::Pdf),
                    "%PDF");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(ReportFilePath(dir.Path(), older, ReportFileKind::Pdf), now - std::chrono::hours(1));
    fs::last_write_time(ReportFilePath(dir.Path(), newer, ReportFileKind::Pdf), now);

    const auto stems = FindReportStems(dir.Path(), "J0000042", key);
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_EQ(stems[0], SafeReportName(newer));
    EXPECT_EQ(stems[1], SafeReportName(older));
    EXPECT_EQ(ReportStemPath(dir.Path(), stems[0], ReportFileKind::Workbook),
              ReportFilePath(dir.Path(), newer, ReportFileKind::Workbook));
    // A missing folder gives no stems.
    EXPECT_TRUE(FindReportStems(dir.File("missing"), "J0000042", key).empty());
    // A stem that would climb out, or an empty one, yields an empty path.
    EXPECT_EQ(ReportStemPath(dir.Path(), "../x", ReportFileKind::Pdf), "");
    EXPECT_EQ(ReportStemPath(dir.Path(), "", ReportFileKind::Pdf), "");
}

}  // namespace
}  // namespace kv
