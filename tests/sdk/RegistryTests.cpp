/*
 * Tests RegistryFile, the reader of registry-editor export text. LoadFromText accepts a headed
 * export in UTF-8, UTF-8 with BOM or UTF-16LE with BOM, and keys are matched without case through
 * NormalizeKey. Lines it cannot use are recorded in SkippedLines instead of failing the load.
 * ReadString gives string values and the decimal text of dwords, ReadDword only dwords, and
 * ValueNames the names in file order. Load and Shared read from disk, Shared reusing one parse
 * until the file changes, and ReadRegistryString reads through the file named by KVN_REGISTRY.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "TestSupport.h"
#include "kv/Registry.h"

namespace kv {
namespace {

const char* const kHeader = "Windows Registry Editor Version 5.00\r\n";
const char* const kVornik = "HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik";

// Uses EXPECT_TRUE, not ASSERT, so a failed load is reported and the test goes on with whatever
// reg holds.
RegistryFile Parse(const std::string& text) {
    RegistryFile reg;
    std::string error;
    EXPECT_TRUE(RegistryFile::LoadFromText(text, reg, &error)) << error;
    return reg;
}

// UTF-16LE with BOM, the way the Windows registry editor saves exports.
std::string Utf16LeWithBom(const std::u16string& text) {
    // Writes the BOM bytes FF FE, then each UTF-16 code unit low byte first; for "AB" the output
    // is FF FE 41 00 42 00.
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

TEST(RegistryFile, ReadsValuesOfAnExport) {
    const RegistryFile reg = Parse(std::string(kHeader) +
                                   "\r\n"
                                   "; settings of the client\r\n"
                                   "[HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik]\r\n"
                                   "\"ClientPath\"=\"C:\\\\KVN\\\\Client\\\\\"\r\n"
                                   "\"Quoted\"=\"say \\\"hi\\\"\"\r\n"
                                   "\"Loose\"=\"C:\\Path\"\r\n"
                                   "\"Count\"=dword:0000abcd\r\n"
                                   "\"Minus\"=dword:FFFFFFFF\r\n"
                                   "\"Spaced\" = \"yes\"\r\n"
                                   "@=\"the default\"\r\n"
                                   "\"中文\"=\"值\"\r\n");
    struct Case {
        const char* name;
        std::optional<std::string> text;
        std::optional<std::int32_t> dword;
    };
    // A dword read as text gives its unsigned decimal value: dword:0000abcd gives "43981" and
    // dword:FFFFFFFF gives "4294967295". ReadDword reads the same bits as an int32, so FFFFFFFF
    // reads as -1, and string values give no dword.
    const Case cases[] = {
        {"ClientPath", "C:\\KVN\\Client\\", std::nullopt},
        {"clientpath", "C:\\KVN\\Client\\", std::nullopt},
        {"Quoted", "say \"hi\"", std::nullopt},
        {"Loose", "C:\\Path", std::nullopt},  // a lone backslash stands as written
        {"Count", "43981", 0xabcd},
        {"Minus", "4294967295", -1},
        {"Spaced", "yes", std::nullopt},
        {"", "the default", std::nullopt},
        {"中文", "值", std::nullopt},
        {"Missing", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reg.ReadString(kVornik, c.name), c.text);
        EXPECT_EQ(reg.ReadDword(kVornik, c.name), c.dword);
    }
    // Names come back in file order, with the default value "@" as the empty name.
    EXPECT_EQ(reg.ValueNames(kVornik), (std::vector<std::string>{"ClientPath", "Quoted", "Loose", "Count", "Minus",
                                                                  "Spaced", "", "中文"}));
    // Every line of the export was accepted, the comment and the blank line included.
    EXPECT_TRUE(reg.SkippedLines().empty());
}

TEST(RegistryFile, KeysMatchWithoutCaseAndWithShortRoots) {
    const RegistryFile reg = Parse(std::string(kHeader) +
                                   "[HKLM\\Software\\KVN\\Vornik\\]\n\"A\"=\"1\"\n"
                                   "[hkey_classes_root\\ReportCounterS.dmReportCounter]\n\"Library\"=\"x.dll\"\n");
    // The key was written with the short root HKLM and a trailing backslash; long or short roots,
    // any case, doubled separators and surrounding spaces all match it.
    const char* const forms[] = {
        "HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik", "hklm\\software\\kvn\\vornik",
        "HKLM\\\\Software\\KVN\\Vornik\\",           " HKEY_LOCAL_MACHINE\\SOFTWARE\\kvn\\VORNIK ",
    };
    for (const char* key : forms) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(reg.HasKey(key));
        EXPECT_EQ(reg.ReadString(key, "a"), "1");
    }
    // Value names also match without case, and HKCR stands for HKEY_CLASSES_ROOT.
    EXPECT_EQ(reg.ReadString("HKCR\\reportcounters.DMREPORTCOUNTER", "LIBRARY"), "x.dll");
    // Keys above a written key exist too; siblings and prefixes of names do not.
    EXPECT_TRUE(reg.HasKey("HKLM\\Software\\KVN"));
    EXPECT_TRUE(reg.HasKey("HKLM"));
    // "KV" is only a prefix of the path part "KVN", not a key of its own, so keys match by whole
    // path parts.
    EXPECT_FALSE(reg.HasKey("HKLM\\Software\\KV"));
    EXPECT_FALSE(reg.HasKey("HKLM\\Software\\KVN\\Vornik\\Sub"));
    EXPECT_FALSE(reg.HasKey("HKCU\\Software\\KVN\\Vornik"));
    EXPECT_FALSE(reg.HasKey(""));
    // A parent key exists but holds none of its child's values.
    EXPECT_EQ(reg.ReadString("HKLM\\Software\\KVN", "A"), std::nullopt);
}

TEST(RegistryFile, AcceptsTheFileEncodingsOfTheTools) {
    struct Case {
        const char* label;
        std::string bytes;
    };
    // REGEDIT4 serves as a header as well as version 5.00, and blank lines may come before it. The
    // UTF-16 case is built from a u16string, so its non-ASCII value really is UTF-16 in the bytes.
    const Case cases[] = {
        {"utf-8", std::string(kHeader) + "[HKLM\\K]\r\n\"Name\"=\"繁體\"\r\n"},
        {"utf-8 with BOM", "\xEF\xBB\xBF" + std::string(kHeader) + "[HKLM\\K]\r\n\"Name\"=\"繁體\"\r\n"},
        {"regedit4, lf only", "REGEDIT4\n\n[HKLM\\K]\n\"Name\"=\"繁體\"\n"},
        {"utf-16le with BOM",
         Utf16LeWithBom(u"Windows Registry Editor Version 5.00\r\n\r\n[HKLM\\K]\r\n\"Name\"=\"繁體\"\r\n")},
        {"blank lines before the header", "\r\n\r\n" + std::string(kHeader) + "[HKLM\\K]\r\n\"Name\"=\"繁體\"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RegistryFile reg;
        std::string error;
        ASSERT_TRUE(RegistryFile::LoadFromText(c.bytes, reg, &error)) << error;
        EXPECT_EQ(reg.ReadString("HKLM\\K", "Name"), "繁體");
    }
}

TEST(RegistryFile, RefusesTextWithoutTheHeader) {
    // Each text is refused with "not a registry export" and leaves no key: an empty text, values
    // with no header, a header of another version, a comment before REGEDIT4, a bare UTF-16 BOM,
    // and binary bytes.
    const std::string cases[] = {
        "",
        "[HKLM\\K]\n\"A\"=\"1\"\n",
        "Windows Registry Editor Version 4.00\n[HKLM\\K]\n",
        "; comment\nREGEDIT4\n",
        std::string("\xFF\xFE", 2),
        std::string("\x00\x01\x02\x03", 4),
    };
    for (const std::string& text : cases) {
        RegistryFile reg;
        std::string error;
        EXPECT_FALSE(RegistryFile::LoadFromText(text, reg, &error));
        EXPECT_NE(error.find("not a registry export"), std::string::npos) << error;
        EXPECT_FALSE(reg.HasKey("HKLM\\K"));
    }
}

TEST(RegistryFile, SkipsMalformedLinesAndReadsTheRest) {
    const RegistryFile reg = Parse(std::string(kHeader) +        // line 1
                                   "\"Orphan\"=\"no key yet\"\n"  // 2
                                   "[HKLM\\K]\n"                   // 3
                                   "\"Good1\"=\"1\"\n"             // 4
                                   "\"Unterminated=\"x\"\n"        // 5
                                   "\"NoValue\"=\n"                // 6
                                   "\"BadDword\"=dword:12345678A\n"  // 7
                                   "\"NotHex\"=dword:xyz\n"        // 8
                                   "garbage line\n"                // 9
                                   "\"Trailing\"=\"x\" junk\n"     // 10
                                   "\"Good2\"=\"2\"\n"             // 11
                                   "\"Deleted\"=-\n"               // 12: a deletion, nothing to read
                                   "[HKLM\\Unclosed\n"             // 13: its values belong nowhere
                                   "[-HKLM\\Other]\n"              // 14
                                   "\"AfterDeletion\"=\"x\"\n"     // 15
                                   "[]\n"                          // 16
                                   "[HKLM\\K]\n"                   // 17
                                   "\"Good1\"=\"again\"\n");       // 18
    EXPECT_EQ(reg.SkippedLines(), (std::vector<int>{2, 5, 6, 7, 8, 9, 10, 13, 15, 16}));
    EXPECT_EQ(reg.ReadString("HKLM\\K", "Good1"), "again");  // the later line wins
    EXPECT_EQ(reg.ReadString("HKLM\\K", "Good2"), "2");
    // Good1 keeps its first place in ValueNames, though its value came from the key opened again
    // later.
    EXPECT_EQ(reg.ValueNames("HKLM\\K"), (std::vector<std::string>{"Good1", "Good2"}));
    // The unclosed key line created no key.
    EXPECT_FALSE(reg.HasKey("HKLM\\Unclosed"));
}

// Files as the registry editor imports them. Every file is read in both formats the
// editor writes: a REGEDIT4 file of single-byte text, and a version 5.00 file in
// UTF-16LE with BOM (hex(1)/hex(2) text differs between the two and is given per
// format). Line ends are CRLF unless a case says otherwise.
TEST(RegistryFile, ReadsFilesAsTheRegistryEditorImportsThem) {
    struct Check {
        const char* key;
        const char* name;  // nullptr: only whether the key exists
        std::optional<std::string> text;
        std::optional<std::int32_t> dword = std::nullopt;
    };
    struct Case {
        const char* label;
        std::string regedit4;  // the lines after the header, '\n' for each line end
        std::string version5;  // the same for version 5.00 when it differs
        const char* lineEnd;
        std::vector<Check> checks;
    };
    // In the deletion case, "=-" removes a value even with a comment after it, and "[-HKLM\K]"
    // removes K and K\Sub but not K.Other. A key opened after its deletion starts empty, so Old is
    // gone and New is read. In the continuation case, a backslash after a hex byte with no comma
    // ends the value, which is then dropped from ValueNames, and the next line is read on its own.
    const std::vector<Case> cases = {
        {"hex(2) and hex(1) text in the file's format",
         "[HKLM\\K]\n\"Path\"=hex(2):25,50,41,54,48,25,00\n\"One\"=hex(1):41,42,00\n",
         "[HKLM\\K]\n\"Path\"=hex(2):25,00,50,00,41,00,54,00,48,00,25,00,00,00\n\"One\"=hex(1):41,00,42,00,00,00\n",
         "\r\n",
         {{"HKLM\\K", "Path", "%PATH%"}, {"HKLM\\K", "One", "AB"}}},
        {"comments after the data and inside a hex list",
         "[HKLM\\K]\n"
         "\"Value\"=\"Value 2\";comment\n"
         "\"Num\"=dword:02040608 ;comment\n"
         "\"Hex\"=hex(4):08,06,\\;comment\n"
         "; a comment line inside the list\n"
         "  04,02\n"
         "\"After\"=\"read\"\n",
         "", "\r\n",
         {{"HKLM\\K", "Value", "Value 2"},
          {"HKLM\\K", "Num", "33818120", 0x02040608},
          {"HKLM\\K", "Hex", "33818120", 0x02040608},
          {"HKLM\\K", "After", "read"}}},
        {"lines ending in CR alone",
         "[HKLM\\K]\n\"A\"=\"1\"\n\"Blob\"=hex(4):01,\\\n  00,00,00\n\"B\"=\"2\"\n", "", "\r",
         {{"HKLM\\K", "A", "1"}, {"HKLM\\K", "Blob", "1", 1}, {"HKLM\\K", "B", "2"}}},
        {"deleted values and keys",
         "[HKLM\\A]\n\"Gone\"=\"x\"\n\"Stays\"=\"y\"\n\"Gone\"=- ;comment\n"
         "[HKLM\\K]\n\"Old\"=\"x\"\n"
         "[HKLM\\K\\Sub]\n\"S\"=\"1\"\n"
         "[HKLM\\K.Other]\n\"T\"=\"2\"\n"
         "[-HKLM\\K]\n"
         "[HKLM\\K]\n\"New\"=\"z\"\n"
         "[HKLM\\A]\n\"Gone\"=\"back\"\n\"Gone\"=-\n",
         "", "\r\n",
         {{"HKLM\\A", "Gone", std::nullopt},
          {"HKLM\\A", "Stays", "y"},
          {"HKLM\\K", "Old", std::nullopt},
          {"HKLM\\K", "New", "z"},
          {"HKLM\\K\\Sub", nullptr, std::nullopt},
          {"HKLM\\K\\Sub", "S", std::nullopt},
          {"HKLM\\K.Other", "T", "2"}}},
        {"a backslash continues a hex list only after a comma",
         "[HKLM\\K]\n"
         "\"First\"=hex:4c,69,6e,65\\\n"
         "\"Other\"=\"Value 2\"\n"
         "\"Second\"=hex:01\\\n"
         "[HKLM\\L]\n"
         "\"InL\"=\"yes\"\n"
         // After a comma the list would go on, but a key line is never hex data.
         "\"Third\"=hex:01,\\\n"
         "[HKLM\\M]\n"
         "\"InM\"=\"yes\"\n",
         "", "\r\n",
         {{"HKLM\\K", "First", std::nullopt},
          {"HKLM\\K", "Other", "Value 2"},
          {"HKLM\\L", "InL", "yes"},
          {"HKLM\\K", "InL", std::nullopt},
          {"HKLM\\M", "InM", "yes"},
          {"HKLM\\L", "InM", std::nullopt}}},
        {"a blank line inside a continued hex list",
         "[HKLM\\K]\n\"Path\"=hex(2):25,50,\\\n\n   \n41,54,48,25,00\n\"After\"=\"read\"\n",
         "[HKLM\\K]\n\"Path\"=hex(2):25,00,50,00,\\\n\n   \n41,00,54,00,48,00,25,00,00,00\n\"After\"=\"read\"\n",
         "\r\n",
         {{"HKLM\\K", "Path", "%PATH%"}, {"HKLM\\K", "After", "read"}}},
    };
    // Replaces each '\n' with the case's line end, so one case text yields CRLF, LF or CR-only
    // files.
    const auto withLineEnds = [](std::string text, const char* lineEnd) {
        std::string out;
        for (char c : text) out += c == '\n' ? std::string(lineEnd) : std::string(1, c);
        return out;
    };
    for (const Case& c : cases) {
        const std::string regedit4 = withLineEnds("REGEDIT4\n\n" + c.regedit4, c.lineEnd);
        std::u16string wide;  // the cases are ASCII
        // Widening each byte to a char16_t is right only for ASCII, which every case text is.
        for (char ch : withLineEnds("Windows Registry Editor Version 5.00\n\n" +
                                        (c.version5.empty() ? c.regedit4 : c.version5),
                                    c.lineEnd))
            wide += static_cast<char16_t>(static_cast<unsigned char>(ch));
        for (const auto& [format, bytes] : {std::pair<const char*, std::string>{"REGEDIT4", regedit4},
                                            std::pair<const char*, std::string>{"version 5 UTF-16LE",
                                                                                Utf16LeWithBom(wide)}}) {
            SCOPED_TRACE(std::string(c.label) + ", " + format);
            RegistryFile reg;
            std::string error;
            ASSERT_TRUE(RegistryFile::LoadFromText(bytes, reg, &error)) << error;
            for (const Check& check : c.checks) {
                SCOPED_TRACE(std::string(check.key) + " " + (check.name ? check.name : "(key)"));
                // A check with no name tests only the key: a text means the key must exist,
                // nullopt means it must not.
                if (!check.name) {
                    EXPECT_EQ(reg.HasKey(check.key), check.text.has_value());
                    continue;
                }
                EXPECT_EQ(reg.ReadString(check.key, check.name), check.text);
                EXPECT_EQ(reg.ReadDword(check.key, check.name), check.dword);
                const std::vector<std::string> names = reg.ValueNames(check.key);
                // A nullopt text here also means the name must be absent from ValueNames, so
                // deleted and dropped values have to vanish from the list and not just read as
                // empty.
                EXPECT_EQ(std::count(names.begin(), names.end(), check.name), check.text ? 1 : 0);
            }
        }
    }
}

TEST(RegistryFile, ParsesPastMultiLineHexValues) {
    const RegistryFile reg = Parse(std::string(kHeader) +
                                   "[HKLM\\K]\n"
                                   "\"Blob\"=hex:01,02,03,\\\n"
                                   "  04,05\n"
                                   "\"After\"=\"still read\"\n"
                                   // "C:\a" as REG_EXPAND_SZ in UTF-16LE
                                   "\"Expand\"=hex(2):43,00,3a,00,5c,00,\\\n"
                                   "  61,00,00,00\n"
                                   "\"AsDword\"=hex(4):0a,00,00,00\n"
                                   "\"Multi\"=hex(7):41,00,00,00,00,00\n"
                                   "\"BadHex\"=hex:zz\n"
                                   "\"Last\"=hex:01,\\\n");
    EXPECT_EQ(reg.ReadString("HKLM\\K", "After"), "still read");
    EXPECT_EQ(reg.ReadString("HKLM\\K", "Blob"), std::nullopt);  // binary: present but not text
    EXPECT_EQ(reg.ReadString("HKLM\\K", "Expand"), "C:\\a");
    EXPECT_EQ(reg.ReadDword("HKLM\\K", "AsDword"), 10);
    EXPECT_EQ(reg.ReadString("HKLM\\K", "Multi"), std::nullopt);
    // Blob and Multi stay listed though they read as no text, Last is kept though nothing follows
    // its continuation mark, and BadHex is missing.
    EXPECT_EQ(reg.ValueNames("HKLM\\K"),
              (std::vector<std::string>{"Blob", "After", "Expand", "AsDword", "Multi", "Last"}));
    EXPECT_EQ(reg.SkippedLines(), std::vector<int>{10});
}

TEST(RegistryFile, NormalizesKeyPaths) {
    // Short roots expand to their full names, and everything is lowercased. Doubled backslashes
    // collapse and a trailing one drops. HKLMX is no short root and stays as written, and a path
    // of separators alone becomes empty.
    const std::pair<const char*, const char*> cases[] = {
        {"HKLM\\Software\\KVN", "hkey_local_machine\\software\\kvn"},
        {"hkcr\\X", "hkey_classes_root\\x"},
        {"HKCU", "hkey_current_user"},
        {"HKU\\.DEFAULT", "hkey_users\\.default"},
        {"HKCC\\a\\\\b\\", "hkey_current_config\\a\\b"},
        {"HKLMX\\a", "hklmx\\a"},
        {"\\\\", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(RegistryFile::NormalizeKey(in), out) << in;
}

class RegistryFileOnDisk : public ::testing::Test {
protected:
    test::TempDir dir;
};

TEST_F(RegistryFileOnDisk, LoadsFromThePathOfTheEnvironment) {
    const std::string path =
        dir.Write("registry.reg", std::string(kHeader) + "[HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik]\n"
                                                         "\"ClientPath\"=\"/opt/kvn/\"\n");
    test::ScopedEnv env("KVN_REGISTRY", path);
    // DefaultPath is taken from KVN_REGISTRY when it is set.
    EXPECT_EQ(RegistryFile::DefaultPath(), path);
    EXPECT_EQ(ReadRegistryString(kVornik, "ClientPath"), "/opt/kvn/");
    EXPECT_EQ(ReadRegistryString(kVornik, "ServerPath"), std::nullopt);

    // A changed file is seen at the next call.
    dir.Write("registry.reg", std::string(kHeader) + "[HKLM\\Software\\KVN\\Vornik]\n\"ClientPath\"=\"/srv/\"\n");
    EXPECT_EQ(ReadRegistryString(kVornik, "ClientPath"), "/srv/");
}

TEST_F(RegistryFileOnDisk, IsParsedOncePerChangeOfTheFile) {
    const std::string path = dir.Write("registry.reg", std::string(kHeader) + "[HKLM\\K]\n\"A\"=\"1\"\n");
    // Only a file whose times have settled is trusted unchanged while its stamp is.
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(250)); };
    settle();
    // Shared returns a pointer to a cached parse; getting the same pointer back shows the file was
    // not parsed again.
    const auto first = RegistryFile::Shared(path);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(RegistryFile::Shared(path), first);  // the same parse, not read again
    EXPECT_EQ(first->ReadString("HKLM\\K", "A"), "1");

    // The same size, rewritten in place: its times tell it apart.
    dir.Write("registry.reg", std::string(kHeader) + "[HKLM\\K]\n\"A\"=\"2\"\n");
    EXPECT_EQ(RegistryFile::Shared(path)->ReadString("HKLM\\K", "A"), "2");
    // Rewritten again at once, likely within the same step of the file clock.
    dir.Write("registry.reg", std::string(kHeader) + "[HKLM\\K]\n\"A\"=\"3\"\n");
    EXPECT_EQ(RegistryFile::Shared(path)->ReadString("HKLM\\K", "A"), "3");

    // Replaced by another file of the same size.
    settle();
    const auto third = RegistryFile::Shared(path);
    EXPECT_EQ(RegistryFile::Shared(path), third);
    const std::string other = dir.Write("other.reg", std::string(kHeader) + "[HKLM\\K]\n\"A\"=\"4\"\n");
    // rename puts a different file of the same size at the same path, and Shared must still notice
    // it.
    std::filesystem::rename(other, path);
    EXPECT_EQ(RegistryFile::Shared(path)->ReadString("HKLM\\K", "A"), "4");

    // A file that turns bad is not answered from the last good parse.
    dir.Write("registry.reg", "not a registry file\n");
    std::string error;
    EXPECT_EQ(RegistryFile::Shared(path, &error), nullptr);
    EXPECT_NE(error.find("not a registry export"), std::string::npos) << error;
}

TEST_F(RegistryFileOnDisk, MissingOrUnreadableFilesAreReportedNotThrown) {
    {
        test::ScopedEnv env("KVN_REGISTRY", std::nullopt);
        // With KVN_REGISTRY unset or empty, the path falls back to /etc/kvn/registry.reg.
        EXPECT_EQ(RegistryFile::DefaultPath(), "/etc/kvn/registry.reg");
    }
    {
        test::ScopedEnv env("KVN_REGISTRY", "");
        EXPECT_EQ(RegistryFile::DefaultPath(), "/etc/kvn/registry.reg");
    }
    RegistryFile reg;
    std::string error;
    const std::string missing = dir.File("none.reg");
    // A missing file fails with its path in the error.
    EXPECT_FALSE(RegistryFile::Load(missing, reg, &error));
    EXPECT_NE(error.find(missing), std::string::npos) << error;

    EXPECT_FALSE(RegistryFile::Load(dir.Path(), reg, &error));  // a folder

    const std::string bad = dir.Write("bad.reg", "not a registry file\n");
    EXPECT_FALSE(RegistryFile::Load(bad, reg, &error));
    EXPECT_NE(error.find("not a registry export"), std::string::npos) << error;

    test::ScopedEnv env("KVN_REGISTRY", bad);
    // A registry file that does not parse makes the value read as absent, not throw.
    EXPECT_EQ(ReadRegistryString(kVornik, "ClientPath"), std::nullopt);
}

}  // namespace
}  // namespace kv
