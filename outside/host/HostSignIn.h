// The host's sign-in carried to the plug-in: a report program's connection to the
// application server signs in with KVN_APPSERVER_USER and KVN_APPSERVER_CREDENTIAL
// when its own properties do not say otherwise, so the host puts the user it
// signed in and that user's credential in its own environment before it loads the
// plug-in. The plug-in's calls stay as they are.
//
// The credential comes from a file (--credential-file) or standard input
// (--credential-stdin), never from the command line, where any user of the
// machine could read it; it is never written to the transcript or a log.
#pragma once

#include <QString>

#include <cstddef>
#include <istream>
#include <optional>
#include <string>

#include "HostLog.h"
#include "HostOptions.h"

namespace kv::host {

// Longer than any credential; a longer first line is refused.
inline constexpr std::size_t kMaxCredentialBytes = 4096;

// The credential: the first line of the file, or of in when file is "", without
// its line end. Nullopt with the reason in *error (never holding the secret) when
// it cannot be read, is empty or too long.
std::optional<std::string> ReadCredential(const QString& file, std::istream& in, QString* error);

// When the options ask for it, reads the credential and sets the sign-in variables
// for the plug-ins this process loads, logging the user and where the credential
// came from. False (after logging why) when the credential cannot be read; the
// environment is then left as it was. True without doing anything when no
// credential was asked for.
bool SignInForPlugIns(const HostOptions& options, std::istream& in, const HostLog& log);

}  // namespace kv::host
