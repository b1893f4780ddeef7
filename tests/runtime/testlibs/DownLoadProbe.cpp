// Stand-ins of the download library with entries missing, for the update's failure
// table. "CompareFileToDown" always asks for an update. With KV_PROBE_DOWNLOAD the
// library also has "KVDownLoadFileEx", which fails once and then succeeds, and
// "ProbeLog", the arguments of every download call, one line each.
#include <cstring>
#include <string>

#include "kv/KVDownLoad.h"

extern "C" {

__attribute__((visibility("default"))) int CompareFileToDown(const char*, const char*) { return 1; }

#ifdef KV_PROBE_DOWNLOAD
namespace {
std::string calls;
int failuresLeft = 1;
}  // namespace

__attribute__((visibility("default"))) int KVDownLoadFileEx(void* window, const char* source, const char* product,
                                                            const char* timeout, const char* central,
                                                            const char* target, int* bytes, char* errorText,
                                                            int* errorCode, unsigned char flag) {
    calls += std::string(window ? "window" : "0") + "|" + source + "|" + product + "|" + timeout + "|" + central + "|" +
             target + "|" + std::to_string(flag) + "\n";
    *bytes = 0;
    *errorCode = 0;
    if (failuresLeft > 0) {
        --failuresLeft;
        std::strcpy(errorText, "server busy");
        return 0;
    }
    errorText[0] = '\0';
    return 1;
}

__attribute__((visibility("default"))) const char* ProbeLog() { return calls.c_str(); }
#endif

}  // extern "C"
