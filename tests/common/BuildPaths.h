// Where the build put things, for the test executable at hand; kv_test generates
// the definitions.
#pragma once

namespace kv::test {

// The folder of the built programs and modules this suite runs against.
const char* BuiltBinDir();
// The top of the source tree.
const char* SourceDir();

}  // namespace kv::test
