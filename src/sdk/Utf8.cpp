/*
 * Validates UTF-8, converts UTF-16 bytes of either byte order to UTF-8, and turns text that may
 * begin with a byte order mark into UTF-8. IsValidUtf8 asks ClassifyLeadByte how many continuation
 * bytes each lead announces and which range the first must lie in. Utf16ToUtf8 joins surrogate
 * pairs and encodes each code point with AppendUtf8; TextOfByteOrderMark reaches it for the two
 * UTF-16 marks.
 */
#include "kv/Utf8.h"

#include <cstdint>

namespace kv {

namespace {

// The number of continuation bytes a lead byte announces and the range its first
// continuation byte must lie in (narrower after E0, ED, F0 and F4, which is what
// rules out overlong forms, surrogates and code points above U+10FFFF).
struct LeadByte {
    int extra = -1;  // -1: not a lead byte
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

// C0, C1 and F5 to FF fall through to the default, extra -1, so IsValidUtf8 rejects them.
LeadByte ClassifyLeadByte(unsigned char c) noexcept {
    if (c >= 0xC2 && c <= 0xDF) return {1, 0x80, 0xBF};
    if (c == 0xE0) return {2, 0xA0, 0xBF};
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return {2, 0x80, 0xBF};
    if (c == 0xED) return {2, 0x80, 0x9F};
    if (c == 0xF0) return {3, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {3, 0x80, 0xBF};
    if (c == 0xF4) return {3, 0x80, 0x8F};
    return {};
}

bool IsContinuation(unsigned char c) noexcept { return c >= 0x80 && c <= 0xBF; }

}  // namespace

bool IsValidUtf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const LeadByte lead = ClassifyLeadByte(*p);
        // Rejects a character cut off by the end: a lead announcing 2 extra bytes needs end - p of
        // at least 3.
        if (lead.extra < 0 || end - p <= lead.extra) return false;
        // Only the first continuation byte gets the narrowed range; the rest use the plain 80..BF.
        if (p[1] < lead.low || p[1] > lead.high) return false;
        for (int i = 2; i <= lead.extra; ++i)
            if (!IsContinuation(p[i])) return false;
        p += lead.extra + 1;
    }
    return true;
}

}  // namespace kv

namespace kv {

namespace {

// U+00E9 becomes C3 A9: 0xC0 | (0xE9 >> 6) is C3 and 0x80 | (0xE9 & 0x3F) is A9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size() / 2);
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    // An odd trailing byte is dropped, since a unit needs two bytes.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const std::uint32_t lo = unit(i + 2);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
                i += 2;
                continue;
            }
        }
        // An unpaired surrogate becomes U+FFFD; after a high surrogate without a low one, the next
        // unit is decoded on its own.
        AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

std::string TextOfByteOrderMark(std::string_view bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xFE)
        return Utf16ToUtf8(bytes.substr(2), false);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF)
        return Utf16ToUtf8(bytes.substr(2), true);
    // A UTF-8 mark is dropped; text without any mark is returned unchanged.
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    return std::string(bytes);
}

}  // namespace kv
