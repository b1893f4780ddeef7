// CallWebService.so opened by name, as its callers open it, and one call of it
// with its outcome gathered.
#pragma once

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "TestSupport.h"
#include "kv/CallWebService.h"

namespace kv::test {

// Opens the library once per process and keeps it open; yields nullptr when the library or its
// CallWebServiceFx symbol cannot be found, so callers check it first.
inline KvCallWebServiceFxFunc CallWebServiceEntry() {
    // A function-local static, so the lookup runs once even with threads calling at once, and a
    // failed lookup stays null for later calls.
    static const KvCallWebServiceFxFunc entry = [] {
        void* handle = ::dlopen((BinDir() + "/CallWebService.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle ? reinterpret_cast<KvCallWebServiceFxFunc>(::dlsym(handle, "CallWebServiceFx")) : nullptr;
    }();
    return entry;
}

struct CallOutcome {
    int code = -1;
    std::string error;
};

inline CallOutcome CallService(const std::string& address, const char* operation, const std::string& request,
                               const std::string& answerFile) {
    CallOutcome outcome;
    char buffer[CWS_ERROR_TEXT_SIZE];
    // Filled with 'x' rather than zeros, so an empty error text shows the library wrote the
    // terminator itself.
    std::memset(buffer, 'x', sizeof buffer);
    // Expects CallWebServiceEntry() to be non-null, as the tests assert before calling.
    outcome.code = CallWebServiceEntry()(address.c_str(), operation, request.c_str(), answerFile.c_str(), buffer,
                                         sizeof buffer);
    // Copies the text up to the first terminator the library wrote.
    outcome.error = buffer;
    return outcome;
}

}  // namespace kv::test
