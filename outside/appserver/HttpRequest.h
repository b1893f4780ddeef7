// A minimal, strict HTTP/1.1 request reader for the report page: the request line,
// the header fields and nothing else (the page answers GET and HEAD, which carry
// no body). Plain C++, so the fuzz target reaches it alone.
//
// Strict means: lines end in CR LF; the method is an upper-case token; the target
// is origin-form ("/path?query") of visible ASCII; the version is HTTP/1.0 or
// HTTP/1.1; header names are tokens, values hold no control character other than
// a tab; no folded lines; HTTP/1.1 needs Host; a request that announces a body
// (a non-zero Content-Length, any Transfer-Encoding) is refused. Everything that
// does not fit is a 400; a head larger than the limit is a 431 (the reader stops
// at the limit, so a client cannot make the server buffer more).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::appserver {

struct HttpLimits {
    std::size_t maxHeadBytes = 16 * 1024;  // request line, headers and the empty line
    std::size_t maxHeaders = 64;
};

struct HttpRequest {
    std::string method;
    std::string target;   // as sent
    std::string path;     // the target before '?', not decoded
    std::string query;    // after '?', not decoded ("" when none)
    std::string version;  // "HTTP/1.1" or "HTTP/1.0"
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, values trimmed

    // The first header of that (lower-case) name; nullptr when there is none.
    const std::string* Header(std::string_view lowerName) const;
};

enum class HttpParseState { Incomplete, Complete, Bad };

struct HttpParseResult {
    HttpParseState state = HttpParseState::Incomplete;
    HttpRequest request;        // when Complete
    std::size_t consumed = 0;   // bytes of the head, when Complete
    int status = 0;             // when Bad: 400, 431, 501 or 505
    std::string reason;         // when Bad: what was wrong, for the error page
};

// Reads one request head from the start of `bytes`. Incomplete while the empty
// line has not arrived and the head is still within the limit.
HttpParseResult ParseHttpRequest(std::string_view bytes, const HttpLimits& limits = {});

// Undoes %XX escapes (and '+' as a space, as forms encode it). False for a '%' not
// followed by two hex digits, or a result that is not well-formed UTF-8 or holds a
// NUL.
bool DecodeQueryComponent(std::string_view text, std::string& out);

// "a=1&b=2" into its decoded pairs, in order. Nullopt, with the reason in *error,
// for a component that does not decode or a name that comes twice (compared
// without regard to ASCII case).
std::optional<std::vector<std::pair<std::string, std::string>>> ParseQuery(std::string_view query,
                                                                         std::string* error = nullptr);

}  // namespace kv::appserver
