/*
 * Tests OpenLocalMachineKey against a registry export file. Each test points an environment
 * variable at a file in a fresh temporary directory, writes the export text, then opens keys and
 * reads values from them. The fixture's members live as long as the test, so the directory and the
 * environment setting last for the whole test and end with it. The tests cover key and value names
 * in any letter case, text and dword values, a missing file or key, and a file rewritten between
 * opens.
 */
#include "platform/PlatformRegistry.h"

#include "TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace kv {
namespace {

class LocalMachineKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        // Only the path is set here; no file is written yet, so a test that opens a key before
        // calling Write sees no file at all.
        File = Dir.path().toStdString() + "/registry.reg";
        Env.Set("KVN_REGISTRY", File);
    }

    // Truncation replaces the whole file on each call, and binary mode writes the CRLF line ends
    // exactly as given.
    void Write(const std::string& text) const { std::ofstream(File, std::ios::binary | std::ios::trunc) << text; }

    QTemporaryDir Dir;
    std::string File;
    test::ScopedEnv Env;
};

// The current-user section repeats ClientPath with a different value, so a read that wrongly took
// the other root would return "wrong root" instead of the path.
const char* const kVornik =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik]\r\n"
    "\"ClientPath\"=\"C:\\\\KVN\\\\Client\"\r\n"
    "\"ProfileType\"=\"1\"\r\n"
    "\"Empty\"=\"\"\r\n"
    "\"Retries\"=dword:0000000a\r\n"
    "\"Blob\"=hex:01,02\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\KVN\\Vornik]\r\n"
    "\"ClientPath\"=\"wrong root\"\r\n";

TEST_F(LocalMachineKeyTest, ReadsTheKeysValuesWithoutRegardToCase) {
    Write(kVornik);
    // The three spellings differ in letter case and in a leading backslash, and each must open the
    // same key.
    for (const char* subKey : {"Software\\KVN\\Vornik", "software\\kvn\\VORNIK", "\\Software\\KVN\\Vornik"}) {
        auto key = OpenLocalMachineKey(subKey);
        ASSERT_TRUE(key.has_value()) << subKey;
        EXPECT_EQ(key->ReadString("ClientPath"), "C:\\KVN\\Client");
        EXPECT_EQ(key->ReadString("clientpath"), "C:\\KVN\\Client");
        EXPECT_EQ(key->ReadString("ProfileType"), "1");
        // A dword value reads as decimal text: hex 0000000a becomes "10".
        EXPECT_EQ(key->ReadString("Retries"), "10");
        EXPECT_TRUE(key->ValueExists("EMPTY"));
        EXPECT_EQ(key->ReadString("Empty"), "");
        EXPECT_FALSE(key->ValueExists("ServerPath"));
        EXPECT_EQ(key->ReadString("ServerPath"), "");
        EXPECT_FALSE(key->ValueExists("Blob"));  // binary: no text to give
    }
}

TEST_F(LocalMachineKeyTest, MissingFileOrKeyOpensNothing) {
    EXPECT_FALSE(OpenLocalMachineKey("Software\\KVN\\Vornik").has_value());  // no file yet
    // The key section is present, but the file lacks the export header as its first line, so it is
    // not taken as an export.
    Write("not a registry export\r\n[HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik]\r\n");
    EXPECT_FALSE(OpenLocalMachineKey("Software\\KVN\\Vornik").has_value());
    Write(kVornik);
    EXPECT_FALSE(OpenLocalMachineKey("Software\\KVN\\Other").has_value());
    // No section names this key itself; a section below it is enough for the key to open.
    EXPECT_TRUE(OpenLocalMachineKey("Software\\KVN").has_value());  // a parent of a written key
}

TEST_F(LocalMachineKeyTest, AChangedFileIsSeenAtTheNextOpen) {
    Write(kVornik);
    ASSERT_EQ(OpenLocalMachineKey("Software\\KVN\\Vornik")->ReadString("ProfileType"), "1");
    Write("Windows Registry Editor Version 5.00\r\n[HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik]\r\n"
          "\"ProfileType\"=\"0\"\r\n");
    // The rewritten file gives the new value, so nothing read at the earlier open carries over to
    // the next one.
    EXPECT_EQ(OpenLocalMachineKey("Software\\KVN\\Vornik")->ReadString("ProfileType"), "0");
}

}  // namespace
}  // namespace kv
