#include "kv/Registry.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/stat.h>

#include "SdkText.h"
#include "kv/BoundedFile.h"
#include "kv/Utf8.h"

namespace kv {

namespace {

// A settings file is a few kilobytes; anything this large is not one.
constexpr std::size_t kMaxFileBytes = 16u * 1024u * 1024u;

struct RootAlias {
    const char* shortName;
    const char* longName;
};
constexpr RootAlias kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE"}, {"HKCR", "HKEY_CLASSES_ROOT"}, {"HKCU", "HKEY_CURRENT_USER"},
    {"HKU", "HKEY_USERS"},          {"HKCC", "HKEY_CURRENT_CONFIG"},
};

// LF, CRLF and a lone CR all end a line: files saved by old editors end in CR alone.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return lines;
}

// The two export formats. They differ in how hex(1)/hex(2) text is stored: as the
// file's own single-byte text in REGEDIT4, as UTF-16LE in version 5.00. The old
// Windows 3.1 "REGEDIT" format (no values, only key = text) is not read.
enum class Format { None, Regedit4, Version5 };

Format HeaderFormat(std::string_view line) {
    line = sdk::Trim(line);
    if (line == "Windows Registry Editor Version 5.00") return Format::Version5;
    if (line == "REGEDIT4") return Format::Regedit4;
    return Format::None;
}

// Reads a quoted text at the start of `s` (which starts with '"'), resolving the
// format's two escapes \\ and \". Any other backslash is kept as it stands, so a
// hand-written "C:\Path" still reads sensibly. Advances `s` past the closing quote.
bool ReadQuoted(std::string_view& s, std::string& out) {
    out.clear();
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') {
            s.remove_prefix(i + 1);
            return true;
        }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out += s[++i];
        } else {
            out += c;
        }
    }
    return false;  // unterminated
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = sdk::AsciiLower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Unquoted data (dword, hex, the deletion mark) ends at a ';', which starts a comment.
std::string_view WithoutComment(std::string_view data) {
    return sdk::Trim(data.substr(0, data.find(';')));
}

bool ReadDwordText(std::string_view s, std::uint32_t& out) {
    s = WithoutComment(s);
    if (s.empty() || s.size() > 8) return false;
    std::uint32_t v = 0;
    for (char c : s) {
        const int d = HexDigit(c);
        if (d < 0) return false;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    out = v;
    return true;
}

// A hex list goes on to the next line only when its line ends in ",\"; a backslash
// anywhere else is bad data, and the next line is read as a line of its own.
bool ContinuesHexList(std::string_view data) {
    if (data.empty() || data.back() != '\\') return false;
    data = sdk::Trim(data.substr(0, data.size() - 1));
    return !data.empty() && data.back() == ',';
}

// "hex:..", "hex(N):.." — comma-separated byte pairs, continuations already joined.
bool ReadHexValue(std::string_view s, Format format, RegistryFile::Value& value) {
    s.remove_prefix(3);  // "hex"
    std::string type = "3";
    if (!s.empty() && s.front() == '(') {
        const std::size_t close = s.find(')');
        if (close == std::string_view::npos) return false;
        type = sdk::AsciiLowerCopy(sdk::Trim(s.substr(1, close - 1)));
        s.remove_prefix(close + 1);
    }
    if (s.empty() || s.front() != ':') return false;
    s.remove_prefix(1);
    std::string bytes;
    bytes.reserve(s.size() / 3 + 1);
    while (true) {
        s = sdk::Trim(s);
        if (s.empty()) break;
        if (s.size() < 2 || HexDigit(s[0]) < 0 || HexDigit(s[1]) < 0) return false;
        bytes += static_cast<char>(HexDigit(s[0]) << 4 | HexDigit(s[1]));
        s.remove_prefix(2);
        s = sdk::Trim(s);
        if (s.empty()) break;
        if (s.front() != ',') return false;
        s.remove_prefix(1);
    }
    if (type == "1" || type == "2") {  // REG_SZ / REG_EXPAND_SZ
        std::string text = format == Format::Version5 ? Utf16ToUtf8(bytes, false) : std::move(bytes);
        while (!text.empty() && text.back() == '\0') text.pop_back();
        value.kind = RegistryFile::ValueKind::String;
        value.text = std::move(text);
    } else if (type == "4" && bytes.size() == 4) {  // REG_DWORD, little-endian
        value.kind = RegistryFile::ValueKind::Dword;
        value.dword = 0;
        for (int i = 3; i >= 0; --i) value.dword = value.dword << 8 | static_cast<unsigned char>(bytes[i]);
    } else {
        value.kind = RegistryFile::ValueKind::Binary;
        value.text = std::move(bytes);
    }
    return true;
}

enum class ValueLine { Parsed, Deletion, Malformed };

// Parses the value written at lines[i], advancing i past the lines a hex list runs
// on to. Blank lines and comment lines inside a continued list are passed over, as
// the registry editor does; the list is gathered by appending, so a value of any
// number of lines costs time in proportion to its length.
ValueLine ParseValue(const std::vector<std::string_view>& lines, std::size_t& i, Format format,
                     RegistryFile::Value& value) {
    std::string_view line = sdk::Trim(lines[i]);
    if (line.front() == '@') {
        value.name.clear();
        line.remove_prefix(1);
    } else if (!ReadQuoted(line, value.name)) {
        return ValueLine::Malformed;
    }
    line = sdk::Trim(line);
    if (line.empty() || line.front() != '=') return ValueLine::Malformed;
    line = sdk::Trim(line.substr(1));
    if (line.empty()) return ValueLine::Malformed;
    if (line.front() == '"') {
        value.kind = RegistryFile::ValueKind::String;
        if (!ReadQuoted(line, value.text)) return ValueLine::Malformed;
        line = sdk::Trim(line);
        return line.empty() || line.front() == ';' ? ValueLine::Parsed : ValueLine::Malformed;
    }
    if (WithoutComment(line) == "-") return ValueLine::Deletion;
    if (line.size() > 6 && sdk::EqualsNoCase(line.substr(0, 6), "dword:")) {
        value.kind = RegistryFile::ValueKind::Dword;
        return ReadDwordText(line.substr(6), value.dword) ? ValueLine::Parsed : ValueLine::Malformed;
    }
    if (line.size() < 3 || !sdk::EqualsNoCase(line.substr(0, 3), "hex")) return ValueLine::Malformed;
    std::string_view part = WithoutComment(line);
    if (!ContinuesHexList(part)) return ReadHexValue(part, format, value) ? ValueLine::Parsed : ValueLine::Malformed;
    std::string joined;
    while (ContinuesHexList(part)) {
        joined.append(part.substr(0, part.size() - 1));
        std::size_t next = i + 1;
        while (next < lines.size() && WithoutComment(lines[next]).empty()) ++next;
        // The file, or the list, ended early: keep what it had. A key or value line
        // is never hex data, and taking it in would file what follows under this key.
        const std::string_view ahead = next < lines.size() ? sdk::Trim(lines[next]) : std::string_view();
        if (next == lines.size() || ahead.front() == '[' || ahead.front() == '"' || ahead.front() == '@') {
            part = {};
            break;
        }
        i = next;
        part = WithoutComment(lines[i]);
    }
    joined.append(part);
    return ReadHexValue(joined, format, value) ? ValueLine::Parsed : ValueLine::Malformed;
}

}  // namespace

std::string RegistryFile::DefaultPath() {
    const char* env = std::getenv("KVN_REGISTRY");
    return (env && *env) ? std::string(env) : std::string("/etc/kvn/registry.reg");
}

std::string RegistryFile::NormalizeKey(std::string_view key) {
    key = sdk::Trim(key);
    std::string out;
    out.reserve(key.size() + 16);
    for (char c : key) {
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += sdk::AsciiLower(c);
    }
    while (!out.empty() && out.back() == '\\') out.pop_back();
    const std::size_t sep = out.find('\\');
    const std::string_view root = std::string_view(out).substr(0, sep);
    for (const RootAlias& r : kRoots)
        if (sdk::EqualsNoCase(root, r.shortName))
            return sdk::AsciiLowerCopy(r.longName) + (sep == std::string::npos ? std::string() : out.substr(sep));
    return out;
}

bool RegistryFile::LoadFromText(std::string_view bytes, RegistryFile& out, std::string* error) {
    out = RegistryFile();
    // The registry editor writes version 5.00 files in UTF-16LE with a BOM, older
    // tools and hand-written files plain single-byte text.
    const std::string text = TextOfByteOrderMark(bytes);
    const std::vector<std::string_view> lines = SplitLines(text);

    std::size_t i = 0;
    while (i < lines.size() && sdk::Trim(lines[i]).empty()) ++i;
    const Format format = i == lines.size() ? Format::None : HeaderFormat(lines[i]);
    if (format == Format::None) {
        if (error) *error = "not a registry export: the first line is not \"Windows Registry Editor Version 5.00\"";
        return false;
    }

    Key* current = nullptr;
    for (++i; i < lines.size(); ++i) {
        const int lineNo = static_cast<int>(i) + 1;
        const std::string_view line = sdk::Trim(lines[i]);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            current = nullptr;
            const std::size_t close = line.rfind(']');
            if (close == std::string_view::npos || !sdk::Trim(line.substr(close + 1)).empty()) {
                out.skipped_.push_back(lineNo);
                continue;
            }
            std::string_view path = sdk::Trim(line.substr(1, close - 1));
            const bool deletion = !path.empty() && path.front() == '-';
            if (deletion) path.remove_prefix(1);
            const std::string key = NormalizeKey(path);
            if (key.empty()) {
                out.skipped_.push_back(lineNo);
                continue;
            }
            if (deletion)
                out.EraseKeyTree(key);  // its values that follow belong nowhere
            else
                current = &out.keys_[key];
            continue;
        }
        if (line.front() != '"' && line.front() != '@') {
            out.skipped_.push_back(lineNo);
            continue;
        }
        Value value;
        const ValueLine parsed = ParseValue(lines, i, format, value);
        if (parsed == ValueLine::Malformed || !current) {
            out.skipped_.push_back(lineNo);
            continue;
        }
        const std::string folded = sdk::AsciiLowerCopy(value.name);
        const auto known = current->index.find(folded);
        if (parsed == ValueLine::Deletion) {
            if (known != current->index.end()) {
                current->values[known->second].reset();
                current->index.erase(known);
            }
            continue;
        }
        // A repeated name: the later line wins, as when the file is imported.
        if (known != current->index.end()) {
            *current->values[known->second] = std::move(value);
        } else {
            current->index.emplace(folded, current->values.size());
            current->values.emplace_back(std::move(value));
        }
    }
    return true;
}

void RegistryFile::EraseKeyTree(const std::string& key) {
    keys_.erase(key);
    const std::string below = key + '\\';
    auto it = keys_.lower_bound(below);
    while (it != keys_.end() && it->first.compare(0, below.size(), below) == 0) it = keys_.erase(it);
}

bool RegistryFile::Load(const std::string& path, RegistryFile& out, std::string* error) {
    out = RegistryFile();
    std::string bytes;
    if (!ReadRegularFile(path, kMaxFileBytes, bytes, error)) return false;
    std::string why;
    if (!LoadFromText(bytes, out, &why)) {
        if (error) *error = path + ": " + why;
        return false;
    }
    return true;
}

namespace {

// What tells one version of a file from the next without reading it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    bool operator==(const FileStamp&) const = default;
};

std::int64_t Nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool StampOf(const std::string& path, FileStamp& stamp) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    stamp = {st.st_dev, st.st_ino, st.st_size, Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
    return true;
}

struct CachedFile {
    FileStamp stamp;
    // False while the file's times are too close to the moment it was read: file
    // times advance in coarse steps, so a rewrite of the same size within one step
    // would keep the stamp. Such a file is read again until its times have settled.
    bool settled = false;
    std::shared_ptr<const RegistryFile> file;
};

// File times are taken from a clock that advances in steps of a few milliseconds.
constexpr std::int64_t kSettleNs = 100'000'000;
constexpr std::size_t kMaxCachedFiles = 16;

}  // namespace

std::shared_ptr<const RegistryFile> RegistryFile::Shared(const std::string& path, std::string* error) {
    static std::mutex lock;
    static std::map<std::string, CachedFile> cache;
    std::lock_guard<std::mutex> hold(lock);
    FileStamp before;
    const bool known = StampOf(path, before);
    if (known) {
        auto it = cache.find(path);
        if (it != cache.end() && it->second.settled && it->second.stamp == before) return it->second.file;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    auto file = std::make_shared<RegistryFile>();
    if (!Load(path, *file, error)) {
        cache.erase(path);
        return nullptr;
    }
    FileStamp after;
    CachedFile entry;
    entry.file = std::move(file);
    // Kept for reuse only when the file did not change while it was read.
    if (known && StampOf(path, after) && after == before) {
        entry.stamp = after;
        entry.settled = Nanoseconds(now) - std::max(after.mtimeNs, after.ctimeNs) >= kSettleNs;
    }
    if (cache.size() >= kMaxCachedFiles && !cache.count(path)) cache.clear();
    std::shared_ptr<const RegistryFile> result = entry.file;
    cache[path] = std::move(entry);
    return result;
}

bool RegistryFile::HasKey(const std::string& key) const {
    const std::string k = NormalizeKey(key);
    if (k.empty()) return false;
    auto it = keys_.lower_bound(k);
    if (it == keys_.end()) return false;
    return it->first == k || (it->first.size() > k.size() && it->first.compare(0, k.size(), k) == 0 &&
                              it->first[k.size()] == '\\');
}

const RegistryFile::Value* RegistryFile::Find(const std::string& key, const std::string& name) const {
    auto it = keys_.find(NormalizeKey(key));
    if (it == keys_.end()) return nullptr;
    auto at = it->second.index.find(sdk::AsciiLowerCopy(name));
    return at == it->second.index.end() ? nullptr : &*it->second.values[at->second];
}

std::optional<std::string> RegistryFile::ReadString(const std::string& key, const std::string& name) const {
    const Value* v = Find(key, name);
    if (!v) return std::nullopt;
    switch (v->kind) {
    case ValueKind::String: return v->text;
    case ValueKind::Dword: return std::to_string(v->dword);
    case ValueKind::Binary: break;
    }
    return std::nullopt;
}

std::optional<std::int32_t> RegistryFile::ReadDword(const std::string& key, const std::string& name) const {
    const Value* v = Find(key, name);
    if (!v || v->kind != ValueKind::Dword) return std::nullopt;
    return static_cast<std::int32_t>(v->dword);
}

std::vector<std::string> RegistryFile::ValueNames(const std::string& key) const {
    std::vector<std::string> names;
    auto it = keys_.find(NormalizeKey(key));
    if (it != keys_.end())
        for (const std::optional<Value>& v : it->second.values)
            if (v) names.push_back(v->name);
    return names;
}

std::optional<std::string> ReadRegistryString(const std::string& key, const std::string& name) {
    const std::shared_ptr<const RegistryFile> file = RegistryFile::Shared(RegistryFile::DefaultPath());
    if (!file) return std::nullopt;
    return file->ReadString(key, name);
}

}  // namespace kv
