// libFuzzer entry for the report page's request reader and query decoding: any
// bytes give a verdict without crashing; a bad request says why with an error
// status; a complete one consumed no more than it was given, within the limit,
// and its parts are what the reader promises.
#include "HttpRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kv/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kv::appserver;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    HttpLimits limits;
    limits.maxHeadBytes = 2048;
    limits.maxHeaders = 16;
    const HttpParseResult r = ParseHttpRequest(bytes, limits);
    switch (r.state) {
    case HttpParseState::Incomplete:
        if (size >= limits.maxHeadBytes) std::abort();  // the limit always ends the wait
        break;
    case HttpParseState::Bad:
        if (r.reason.empty() || r.status < 400 || r.status > 599) std::abort();
        break;
    case HttpParseState::Complete: {
        if (r.consumed > size || r.consumed > limits.maxHeadBytes) std::abort();
        if (r.request.path.empty() || r.request.path.front() != '/') std::abort();
        if (r.request.headers.size() > limits.maxHeaders) std::abort();
        std::string why;
        if (const auto pairs = ParseQuery(r.request.query, &why)) {
            for (const auto& [name, value] : *pairs)
                if (!kv::IsValidUtf8(name) || !kv::IsValidUtf8(value)) std::abort();
        } else if (why.empty()) {
            std::abort();
        }
        break;
    }
    }
    // The query reader on its own, over the raw bytes.
    std::string why;
    if (!ParseQuery(bytes, &why) && why.empty()) std::abort();
    return 0;
}
