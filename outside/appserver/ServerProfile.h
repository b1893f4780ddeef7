// The server profile of kvappserver (--profile FILE): an INI file in the classic
// profile format whose [AppServer] section names the TLS certificate and key and
// may turn on sign-in and the rights check, so an installation keeps them in one
// place instead of on every command line.
//
//   [AppServer]
//   TlsCertificate=server.pem      ; relative paths are relative to the profile's folder
//   TlsKey=server.key
//   RequireSignIn=1
//   DenyWithoutRights=1
//
// Read as the classic reader does: section and key names without regard to case,
// names and values trimmed, a value in matching quotes unquoted, ';' starts a
// comment line, the first of two equal keys counts, keys before any section belong
// to none. Unlike the classic integer reading of a flag, a flag that is neither a
// number nor true/false/yes/no/on/off is an error: a misspelt "RequireSignIn=yess"
// must not quietly leave the server open.
#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string_view>

namespace kv::appserver {

struct ServerProfile {
    QString tlsCertificate;  // absolute, "" when the profile names none
    QString tlsKey;
    std::optional<bool> requireSignIn;
    std::optional<bool> denyWithoutRights;
};

// Larger than any real profile; a bigger file is refused, not read.
inline constexpr std::size_t kMaxServerProfileBytes = 64 * 1024;

// The profile in text; relative paths are taken against folder. Nullopt with the
// reason in *error for a flag that is no flag.
std::optional<ServerProfile> ParseServerProfile(std::string_view text, const QString& folder, QString* error);

// Reads the profile file: a regular file of at most kMaxServerProfileBytes. Nullopt
// with the reason (naming the file) in *error when it cannot be read or parsed.
std::optional<ServerProfile> ReadServerProfile(const QString& path, QString* error);

}  // namespace kv::appserver
