// UTF-8 well-formedness, checked wherever text crosses a boundary: CBOR text on
// the wire must be exactly this, and the conversion tables read past the end of
// truncated or malformed sequences.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence. The empty text is well-formed.
bool IsValidUtf8(std::string_view text) noexcept;

// UTF-16 bytes to UTF-8; unpaired surrogates become U+FFFD, an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

// The text of a file as UTF-8, judged by its byte order mark: a UTF-8 mark is
// dropped, UTF-16LE and UTF-16BE after their marks are decoded, text without a
// mark is returned as it stands.
std::string TextOfByteOrderMark(std::string_view bytes);

}  // namespace kv
