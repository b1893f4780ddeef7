// libFuzzer entry for kvappserver's server profile: any bytes must parse without
// crashing, and a profile that parses gives absolute paths or none.
#include "ServerProfile.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    QString error;
    const auto profile = kv::appserver::ParseServerProfile(text, QStringLiteral("/etc/kv"), &error);
    if (!profile) {
        if (error.isEmpty()) std::abort();  // a refusal always says why
        return 0;
    }
    for (const QString& path : {profile->tlsCertificate, profile->tlsKey})
        if (!path.isEmpty() && QDir::isRelativePath(path)) std::abort();
    return 0;
}
