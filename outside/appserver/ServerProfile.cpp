#include "ServerProfile.h"

#include <QDir>
#include <QFileInfo>

#include <string>

#include "kv/BoundedFile.h"

namespace kv::appserver {

namespace {

constexpr std::string_view kSection = "appserver";

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view Unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

std::optional<bool> Flag(const std::string& value) {
    const std::string v = Lower(value);
    if (v == "true" || v == "yes" || v == "on") return true;
    if (v == "false" || v == "no" || v == "off") return false;
    bool ok = false;
    const long long n = QString::fromStdString(v).toLongLong(&ok);
    if (ok) return n != 0;
    return std::nullopt;
}

}  // namespace

std::optional<ServerProfile> ParseServerProfile(std::string_view text, const QString& folder, QString* error) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    // The first value of each key of the section, by lower-case key.
    std::optional<std::string> certificate, key, signIn, deny;
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            const std::size_t close = line.rfind(']');
            inSection =
                Lower(Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1))) ==
                kSection;
            continue;
        }
        if (!inSection) continue;
        const std::size_t eq = line.find('=');
        const std::string name = Lower(Trim(line.substr(0, eq)));
        const std::string value =
            eq == std::string_view::npos ? std::string() : std::string(Unquote(Trim(line.substr(eq + 1))));
        std::optional<std::string>* slot = name == "tlscertificate"      ? &certificate
                                           : name == "tlskey"            ? &key
                                           : name == "requiresignin"     ? &signIn
                                           : name == "denywithoutrights" ? &deny
                                                                         : nullptr;
        if (slot && !*slot) *slot = value;
    }

    ServerProfile profile;
    const QDir base(folder);
    const auto path = [&](const std::optional<std::string>& value) {
        if (!value || value->empty()) return QString();
        return QDir::cleanPath(base.absoluteFilePath(QString::fromStdString(*value)));
    };
    profile.tlsCertificate = path(certificate);
    profile.tlsKey = path(key);
    struct FlagKey {
        const char* name;
        const std::optional<std::string>& value;
        std::optional<bool>& target;
    } flags[] = {{"RequireSignIn", signIn, profile.requireSignIn},
                 {"DenyWithoutRights", deny, profile.denyWithoutRights}};
    for (const FlagKey& f : flags) {
        if (!f.value) continue;
        f.target = Flag(*f.value);
        if (!f.target) {
            if (error)
                *error = QStringLiteral("%1 wants 1 or 0 (true/false, yes/no), not \"%2\"")
                             .arg(QString::fromLatin1(f.name), QString::fromStdString(*f.value));
            return std::nullopt;
        }
    }
    return profile;
}

std::optional<ServerProfile> ReadServerProfile(const QString& path, QString* error) {
    std::string bytes, why;
    if (!ReadRegularFile(path.toStdString(), kMaxServerProfileBytes, bytes, &why)) {
        if (error) *error = QStringLiteral("the server profile cannot be read: ") + QString::fromStdString(why);
        return std::nullopt;
    }
    QString reason;
    auto profile = ParseServerProfile(bytes, QFileInfo(path).absolutePath(), &reason);
    if (!profile && error) *error = QStringLiteral("server profile ") + path + QStringLiteral(": ") + reason;
    return profile;
}

}  // namespace kv::appserver
