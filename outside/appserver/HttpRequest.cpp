/*
 * Reads one HTTP request head strictly and splits a query into decoded name/value pairs.
 * ParseHttpRequest looks only at the first maxHeadBytes bytes. It finds the empty line, checks the
 * request line, then each header line, then the body headers. It returns Incomplete, Complete with
 * the head's length, or Bad with a status and reason. The query stays undecoded until ParseQuery,
 * which splits it on '&' and '=' and runs each part through DecodeQueryComponent.
 */
#include "HttpRequest.h"

#include "kv/Utf8.h"

namespace kv::appserver {

namespace {

bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    // OR-ing with 0x20 folds ASCII upper case onto lower case, so one range test covers both
    // letter cases.
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~': return true;
    default: return false;
    }
}

// Lower folds ASCII letters only, independent of locale, so every byte outside A-Z passes through
// unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = Lower(c);
    return out;
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// Only spaces and tabs count as blanks, the optional whitespace HTTP allows around a field value.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

HttpParseResult Bad(int status, std::string reason) {
    HttpParseResult r;
    r.state = HttpParseState::Bad;
    r.status = status;
    r.reason = std::move(reason);
    return r;
}

}  // namespace

const std::string* HttpRequest::Header(std::string_view lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName) return &value;
    return nullptr;
}

// Each call parses from the start of the buffer, so a caller passes the whole accumulated input
// again after more bytes arrive.
HttpParseResult ParseHttpRequest(std::string_view bytes, const HttpLimits& limits) {
    // Only the bytes within the limit are looked at: the end of the head must lie there.
    const std::string_view window = bytes.substr(0, limits.maxHeadBytes);
    const std::size_t end = window.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        // A bare LF ends no line here; saying so early beats waiting for the limit.
        const std::size_t lf = window.find('\n');
        // A LF without a CR before it is refused at once, even if the head is not yet complete.
        if (lf != std::string_view::npos && (lf == 0 || window[lf - 1] != '\r'))
            return Bad(400, "a line does not end in CR LF");
        // The window holds no terminator, so if the buffer has reached the limit the head cannot
        // end within it. Example: with a 16384-byte limit, a terminator that ends at byte 16386
        // still yields 431.
        if (bytes.size() >= limits.maxHeadBytes) return Bad(431, "the request head is too large");
        return {};
    }
    // The head keeps the last header's CR LF but not the empty line, so nextLine returns every
    // line and then stops.
    std::string_view head = window.substr(0, end + 2);  // every line with its CR LF
    HttpParseResult result;
    HttpRequest& request = result.request;

    const auto nextLine = [&head](std::string_view& line) -> bool {
        const std::size_t crlf = head.find("\r\n");
        if (crlf == std::string_view::npos) return false;
        line = head.substr(0, crlf);
        head.remove_prefix(crlf + 2);
        return true;
    };
    std::string_view line;
    if (!nextLine(line) || line.empty()) return Bad(400, "no request line");
    // Lines are split only at CR LF, so a stray LF or CR inside a line is caught by these
    // character checks.
    for (const char c : line)
        if (c == '\r' || c == '\n' || c == '\0') return Bad(400, "a control character in the request line");

    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    // Exactly two spaces are required. Example: "GET /a?b=1 HTTP/1.1" gives sp1 = 3 and sp2 = 10,
    // so the method is "GET", the target "/a?b=1" and the version "HTTP/1.1".
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos)
        return Bad(400, "the request line is not METHOD TARGET VERSION");
    const std::string_view method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (method.empty()) return Bad(400, "no method");
    for (const char c : method)
        if (c < 'A' || c > 'Z') return Bad(400, "the method is not an upper-case token");
    if (target.empty() || target.front() != '/') return Bad(400, "the target is not a path");
    for (const char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F)
            return Bad(400, "the target holds a character that must be escaped");
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/") return Bad(400, "no HTTP version");
    // A well-formed version other than these two, such as HTTP/2.0, gets 505 rather than 400.
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return Bad(505, "only HTTP/1.1 and HTTP/1.0 are served");
    request.method = method;
    request.target = target;
    // The target is split at the first '?', so later '?' characters stay in the query.
    const std::size_t question = target.find('?');
    request.path = target.substr(0, question);
    request.query = question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    if (request.query.find('#') != std::string::npos || request.path.find('#') != std::string::npos)
        return Bad(400, "a fragment in the target");
    request.version = version;

    while (nextLine(line)) {
        if (line.empty()) break;
        if (line.front() == ' ' || line.front() == '\t') return Bad(400, "a folded header line");
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return Bad(400, "a header line without a name");
        const std::string_view name = line.substr(0, colon);
        for (const char c : name)
            if (!IsTokenChar(static_cast<unsigned char>(c))) return Bad(400, "a header name that is no token");
        const std::string_view value = TrimBlanks(line.substr(colon + 1));
        for (const char c : value) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7F) return Bad(400, "a control character in a header value");
        }
        // The count is checked before the append, so header maxHeaders + 1 is the one that yields
        // 431.
        if (request.headers.size() >= limits.maxHeaders) return Bad(431, "too many header fields");
        // Names are stored in lower case, which is why Header lookups take lower-case names.
        request.headers.emplace_back(LowerText(name), std::string(value));
    }

    if (request.version == "HTTP/1.1" && !request.Header("host")) return Bad(400, "an HTTP/1.1 request without Host");
    int lengths = 0;
    for (const auto& [name, value] : request.headers) {
        if (name == "transfer-encoding") return Bad(400, "a request body is not accepted");
        if (name == "content-length") {
            // A second Content-Length is refused even when it repeats the same value.
            if (++lengths > 1) return Bad(400, "Content-Length given twice");
            if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos)
                return Bad(400, "Content-Length is not a number");
            // Only an all-zero length such as "0" or "000" is let through. Any other number
            // announces a body.
            if (value.find_first_not_of('0') != std::string::npos) return Bad(400, "a request body is not accepted");
        }
    }
    result.state = HttpParseState::Complete;
    // The consumed count includes the empty line's CR LF, so any bytes after it belong to the next
    // request.
    result.consumed = end + 4;
    return result;
}

bool DecodeQueryComponent(std::string_view text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // For "%41", i is 0 and the size is 3, so both hex digits exist. A trailing "%4" fails
            // here.
            if (i + 2 >= text.size()) return false;
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return false;
            // Example: "a%20b+c" decodes to "a b c".
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    // NUL and UTF-8 are checked after the whole component is decoded, so escaped bytes are checked
    // too.
    return out.find('\0') == std::string::npos && IsValidUtf8(out);
}

std::optional<std::vector<std::pair<std::string, std::string>>> ParseQuery(std::string_view query, std::string* error) {
    std::vector<std::pair<std::string, std::string>> pairs;
    const auto fail = [error](std::string why) {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
        // Empty items such as the gap in "a=1&&b=2" are skipped. An item with no '=' gets an empty
        // value.
        if (item.empty()) continue;
        const std::size_t eq = item.find('=');
        std::string name, value;
        if (!DecodeQueryComponent(item.substr(0, eq), name) ||
            !DecodeQueryComponent(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1), value))
            return fail("a parameter that does not decode: " + std::string(item.substr(0, 64)));
        // Duplicate names are compared after decoding and with ASCII case ignored, so "A=1&a=2"
        // fails.
        for (const auto& [seen, unused] : pairs)
            if (SameText(seen, name)) return fail("the parameter " + name + " is given twice");
        pairs.emplace_back(std::move(name), std::move(value));
    }
    return pairs;
}

}  // namespace kv::appserver
