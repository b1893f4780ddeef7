// Where the build put things, for the test executable at hand. kv_test generates
// the first two for every suite; a suite that runs further built files names them
// with kv_test_paths in its CMakeLists, which defines those functions in one
// generated unit of the suite. Using one a suite was not given fails at link time.
// The paths are never in a unit's compile flags: the units then compile the same
// in every clone, and the compiler cache serves a second clone.
#pragma once

#include <string>

namespace kv::test {

// The folder of the built programs and modules this suite runs against.
const char* BuiltBinDir();
// The top of the source tree.
const char* SourceDir();

// Built programs and modules, by path.
std::string AppServerDaemon();      // the application server's daemon (kvappserver)
std::string Kvhost();               // the reference host program
std::string HostTestProgram();      // the host tests' report program
std::string ReportCounterModule();  // the application server's automation library
std::string WorkCenterModule();     // the work-center object's automation library
std::string PayrollServerModule();  // the payroll server module (HRWR07S.so)
std::string QueueManagerModule();   // the queue manager's automation library
std::string TestServerModule();     // the server module of the tests' report program
std::string SdkTestObj();           // the SDK tests' automation library
// Folders.
std::string RuntimeTestLibs();    // stand-ins of the download library
std::string LanguageTestLibs();   // stand-ins of the translation library
std::string RunnerTestModules();  // the runner tests' light server module

}  // namespace kv::test
