// One POST of a request text to a web service, its answer written into a file
// (see "CallWebServiceFx" in kv/CallWebService.h for the rules).
#pragma once

#include <cstdint>
#include <string>

namespace kv::callwebservice {

struct PostResult {
    int code = 0;  // a KvCallWebServiceError
    std::string error;
};

struct PostLimits {
    int timeoutMs = 20000;
    std::int64_t maxAnswerBytes = 8 * 1024 * 1024;
};

// The limits of a call: the default time-out, or the one the environment sets.
PostLimits LimitsFromEnvironment();

// Posts `request` to `address` under `operation` and writes the answer body into
// `answerFile` (whole or not at all). Needs a Qt application object in the process.
PostResult Post(const std::string& address, const std::string& operation, const std::string& request,
                const std::string& answerFile, const PostLimits& limits);

}  // namespace kv::callwebservice
