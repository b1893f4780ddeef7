/*
 * Tests the shared-library layer. LibraryFileName turns Windows names into shared-object names,
 * and LibrarySearchFolders lists the executable's folder and then KVN_LIBRARY_PATH.
 * LoadLibraryByName searches those folders without regard to case, then falls back to the system
 * loader. The loading tests copy the prebuilt automation library into temporary folders under the
 * names they need. LoadedFrom then tells which copy a handle came from. LastLoadError keeps the
 * message of the last failed load and is empty after a success.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport.h"
#include "kv/Library.h"

namespace kv {
namespace {

namespace fs = std::filesystem;

// The automation library built for these tests, outside the test program's folder.
const std::string kTestObj = test::SdkTestObj();

// Creates the parent folders first, so names with a folder part such as "sub/Nested.so" work, and
// overwrites any existing copy.
std::string CopyTestObj(const test::TempDir& dir, const std::string& fileName) {
    const std::string target = dir.File(fileName);
    fs::create_directories(fs::path(target).parent_path());
    fs::copy_file(kTestObj, target, fs::copy_options::overwrite_existing);
    return target;
}

// Which file a loaded handle came from.
std::string LoadedFrom(void* handle) {
    // Looks up the handle's KvCreateObject export and asks ModuleFileName which file holds that
    // address, so it only works on copies of the test library.
    return ModuleFileName(GetProcAddress(handle, "KvCreateObject"));
}

TEST(LibraryFileName, MapsWindowsNamesToSharedObjects) {
    // A trailing .dll in any case becomes .so, a name with no extension gains .so, and backslashes
    // become slashes; a last part that already has another extension, like libm.so.6 or
    // my.dll.bak, stands unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"Vizudiziva.dll", "Vizudiziva.so"},
        {"HRWR07S.DLL", "HRWR07S.so"},
        {"KVDownLoad.Dll", "KVDownLoad.so"},
        {"ReportCounterS", "ReportCounterS.so"},
        {"ReportCounterS.so", "ReportCounterS.so"},
        {"libm.so.6", "libm.so.6"},
        {"/opt/kvn/bin/X.dll", "/opt/kvn/bin/X.so"},
        {"bin\\Tools\\X.DLL", "bin/Tools/X.so"},
        {"/opt/v1.2/Lib", "/opt/v1.2/Lib.so"},  // a dot in a folder is no extension
        {"my.dll.bak", "my.dll.bak"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(LibraryFileName(in), out) << in;
}

TEST(LibrarySearch, ModuleFolderFirstThenTheEnvironment) {
    const std::string exeFolder = fs::canonical("/proc/self/exe").parent_path().string();
    {
        // The empty entries, from the doubled colon and the trailing one, are dropped.
        test::ScopedEnv env("KVN_LIBRARY_PATH", "/a/one::/b/two:");
        EXPECT_EQ(LibrarySearchFolders(), (std::vector<std::string>{exeFolder, "/a/one", "/b/two"}));
    }
    test::ScopedEnv env("KVN_LIBRARY_PATH", std::nullopt);
    EXPECT_EQ(LibrarySearchFolders(), std::vector<std::string>{exeFolder});
}

TEST(ModuleFileName, GivesAbsolutePathsOfLoadedModules) {
    EXPECT_EQ(ModuleFileName(reinterpret_cast<const void*>(&LoadedFrom)), fs::canonical("/proc/self/exe").string());
    // A null pointer or a stack address lies in no loaded module and gives an empty name.
    EXPECT_EQ(ModuleFileName(nullptr), "");
    int onTheStack = 0;
    EXPECT_EQ(ModuleFileName(&onTheStack), "");
    EXPECT_EQ(GetProcAddress(nullptr, "KvCreateObject"), nullptr);
}

class LoadLibraryByNameTest : public ::testing::Test {
protected:
    test::TempDir first, second;
};

TEST_F(LoadLibraryByNameTest, FindsAWindowsNameThroughTheLibraryPath) {
    const std::string path = CopyTestObj(first, "TestObj.so");
    {
        test::ScopedEnv env("KVN_LIBRARY_PATH", std::nullopt);
        std::string error;
        // Without the library path the copy cannot be found; the error names the requested name,
        // and LastLoadError returns the same text.
        EXPECT_EQ(LoadLibraryByName("TestObj.dll", &error), nullptr);
        EXPECT_NE(error.find("TestObj.dll"), std::string::npos) << error;
        EXPECT_EQ(LastLoadError(), error);
    }
    test::ScopedEnv env("KVN_LIBRARY_PATH", first.Path());
    void* handle = LoadLibraryByName("TestObj.dll");
    ASSERT_NE(handle, nullptr) << LastLoadError();
    // A successful load clears the previous error.
    EXPECT_EQ(LastLoadError(), "");
    EXPECT_NE(GetProcAddress(handle, "KvCreateObject"), nullptr);
    EXPECT_EQ(GetProcAddress(handle, "NoSuchExport"), nullptr);
    EXPECT_EQ(LoadedFrom(handle), fs::canonical(path).string());
}

TEST_F(LoadLibraryByNameTest, TheFirstFolderThatHoldsTheFileWins) {
    const std::string inFirst = CopyTestObj(first, "Order.so");
    CopyTestObj(second, "Order.so");
    const std::string onlyInSecond = CopyTestObj(second, "Second.so");
    test::ScopedEnv env("KVN_LIBRARY_PATH", first.Path() + ":" + second.Path());
    // Both folders hold Order.so, and the copy in the folder listed first is loaded; "Second" has
    // no extension and exists only in the second folder.
    EXPECT_EQ(LoadedFrom(LoadLibraryByName("Order.DLL")), fs::canonical(inFirst).string());
    EXPECT_EQ(LoadedFrom(LoadLibraryByName("Second")), fs::canonical(onlyInSecond).string());
}

TEST_F(LoadLibraryByNameTest, AcceptsANameThatDiffersOnlyInCase) {
    const std::string exact = CopyTestObj(first, "MixedCase.so");
    const std::string upper = CopyTestObj(second, "UPPERCASE.SO");
    test::ScopedEnv env("KVN_LIBRARY_PATH", first.Path() + ":" + second.Path());
    // UPPERCASE.SO is found for uppercase.dll, where the case differs even in the extension.
    EXPECT_EQ(LoadedFrom(LoadLibraryByName("uppercase.dll")), fs::canonical(upper).string());
    EXPECT_EQ(LoadedFrom(LoadLibraryByName("MIXEDCASE.dll")), fs::canonical(exact).string());
    // A relative name with a folder part is looked up inside each search folder.
    const std::string nested = CopyTestObj(second, "sub/Nested.so");
    EXPECT_EQ(LoadedFrom(LoadLibraryByName("sub\\nested.DLL")), fs::canonical(nested).string());
}

TEST_F(LoadLibraryByNameTest, AbsolutePathsAreLoadedAsTheyStand) {
    const std::string path = CopyTestObj(first, "Absolute.so");
    test::ScopedEnv env("KVN_LIBRARY_PATH", std::nullopt);
    EXPECT_EQ(LoadedFrom(LoadLibraryByName(first.File("Absolute.DLL"))), fs::canonical(path).string());
    EXPECT_EQ(LoadedFrom(LoadLibraryByName(first.File("absolute.so"))), fs::canonical(path).string());
    // Nothing exists at this absolute path, and with no library path set the load fails.
    EXPECT_EQ(LoadLibraryByName(second.File("Absolute.dll")), nullptr);
}

TEST_F(LoadLibraryByNameTest, FallsBackToTheSystemLoaderPath) {
    test::ScopedEnv env("KVN_LIBRARY_PATH", first.Path());
    // libm.so.6 is in no search folder, so only the system loader can supply it.
    void* libm = LoadLibraryByName("libm.so.6");
    ASSERT_NE(libm, nullptr) << LastLoadError();
    EXPECT_NE(GetProcAddress(libm, "cos"), nullptr);
}

TEST_F(LoadLibraryByNameTest, AFileThatIsNoLibraryStopsTheSearchWithItsError) {
    first.Write("Broken.so", "this is not an ELF file");
    CopyTestObj(second, "Broken.so");
    test::ScopedEnv env("KVN_LIBRARY_PATH", first.Path() + ":" + second.Path());
    std::string error;
    // The broken file in the first folder ends the search even though a good copy sits in the
    // second, and its path appears in the error.
    EXPECT_EQ(LoadLibraryByName("Broken.dll", &error), nullptr);
    EXPECT_NE(error.find(first.File("Broken.so")), std::string::npos) << error;
    EXPECT_EQ(LoadLibraryByName("", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kv
