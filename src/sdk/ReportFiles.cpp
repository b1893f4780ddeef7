/*
 * Works out where report files live and what they are called. ReportFolder picks the folder from
 * an environment override, the registry ServerPath value or the user's data directory.
 * ReportMainTable and ReportKeyOf build the name parts, and SafeReportName turns a name into a
 * file stem of letters, digits, '-', '_' and %XX escapes. ReportFilePath and ReportStemPath then
 * add the folder and a suffix chosen by ReportFileKind. FindReportStems works the other way: it
 * scans a folder for PDF stems that contain the escaped job number and file base, and returns them
 * newest first.
 */
#include "kv/ReportFiles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "kv/Registry.h"

namespace kv {

namespace {

// The longest escaped stem kept before the hash tail. A longer name ends up as 158 to 160 escaped
// characters, then a '-' and 16 hex digits, so at most 177 characters.
constexpr std::size_t kMaxStem = 160;

// These are the bytes SafeReportName copies unchanged and ReportStemPath accepts. Every other
// byte, including '.', '/' and any non-ASCII byte, must appear escaped.
bool KeptByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Writes all 16 nibbles, most significant first and in lowercase, so the width is fixed: 255 gives
// "00000000000000ff".
std::string Hex64(std::uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string out(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4) out[static_cast<std::size_t>(i)] = digits[value & 0xF];
    return out;
}

// Strips '/' and '\\' from the end but keeps a lone one, so "/" stays "/" and "a//" becomes "a".
// Callers can then append "/..." without doubling the separator.
std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
    return path;
}

// An unset variable and one set to an empty string are treated the same, so both fall through to
// the next source.
std::string NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : std::string();
}

const char* Suffix(ReportFileKind kind) {
    switch (kind) {
    case ReportFileKind::Pdf: return ".pdf";
    case ReportFileKind::Workbook: return ".xlsx";
    case ReportFileKind::Html: return ".html";
    case ReportFileKind::PrintPdf: return ".print.pdf";
    case ReportFileKind::Messages: return ".messages.txt";
    }
    // Values outside the listed kinds get the plain PDF suffix.
    return ".pdf";
}

}  // namespace

// Takes the first source that yields a non-empty text: the environment override as given, then the
// registry server path with "/Report" appended, then XDG_DATA_HOME, HOME plus "/.local/share", or
// /tmp as a last resort. Each of the last three is followed by a fixed subfolder.
std::string ReportFolder() {
    if (std::string env = NonEmptyEnv("KVN_REPORT_DIR"); !env.empty()) return env;
    if (auto server = ReadRegistryString("HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik", "ServerPath");
        server && !server->empty())
        return WithoutTrailingSeparators(*server) + "/Report";
    std::string base = NonEmptyEnv("XDG_DATA_HOME");
    if (base.empty()) {
        const std::string home = NonEmptyEnv("HOME");
        base = home.empty() ? std::string("/tmp") : home + "/.local/share";
    }
    return WithoutTrailingSeparators(base) + "/kvn/Report";
}

// substr clamps, so a job number shorter than eight characters is used whole: "AB12" gives
// "AB120001".
std::string ReportKeyOf(std::string_view jobNo) { return std::string(jobNo.substr(0, 8)) + "0001"; }

// Plain concatenation with no separators, so different splits of the same characters give the same
// table name.
std::string ReportMainTable(std::string_view programCode, std::string_view jobNo, std::string_view fileBase,
                            std::string_view extName) {
    std::string out;
    out.reserve(programCode.size() + jobNo.size() + fileBase.size() + extName.size());
    out.append(programCode).append(jobNo).append(fileBase).append(extName);
    return out;
}

// Escapes each non-kept byte as '%' plus two uppercase hex digits, so "a b" becomes "a%20b". An
// empty name maps to a lone "%" so that no stem is empty.
std::string SafeReportName(std::string_view name) {
    if (name.empty()) return "%";
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (KeptByte(c)) {
            out += ch;
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        }
    }
    if (out.size() > kMaxStem) {
        // FNV-1a over the whole name keeps long names that share a beginning apart.
        std::uint64_t hash = 1469598103934665603ULL;
        for (char ch : name) {
            hash ^= static_cast<unsigned char>(ch);
            hash *= 1099511628211ULL;
        }
        // Cutting alone could make two long names equal. The hash tail is computed from the
        // unescaped name, and it keeps such names apart after the cut.
        out.resize(kMaxStem);
        // Do not leave half an escape at the cut.
        if (out[kMaxStem - 1] == '%') out.resize(kMaxStem - 1);
        else if (out[kMaxStem - 2] == '%') out.resize(kMaxStem - 2);
        out += '-';
        out += Hex64(hash);
    }
    return out;
}

std::string ReportFileName(std::string_view mainTable, ReportFileKind kind) {
    return SafeReportName(mainTable) + Suffix(kind);
}

std::string ReportFilePath(const std::string& folder, std::string_view mainTable, ReportFileKind kind) {
    return folder + "/" + ReportFileName(mainTable, kind);
}

// Accepts only stems built from the kept bytes and '%', which is what SafeReportName produces. An
// empty stem, or one with any other byte such as '/' or '.', gives an empty string instead of a
// path.
std::string ReportStemPath(const std::string& folder, std::string_view stem, ReportFileKind kind) {
    if (stem.empty()) return {};
    for (char ch : stem)
        if (!KeptByte(static_cast<unsigned char>(ch)) && ch != '%') return {};
    return folder + "/" + std::string(stem) + Suffix(kind);
}

// Matches by substring: any PDF stem that contains the escaped job number plus file base counts,
// so longer stems built from the same key are found too.
std::vector<std::string> FindReportStems(const std::string& folder, std::string_view jobNo,
                                         std::string_view fileBase) {
    std::string key(jobNo);
    key.append(fileBase);
    const std::string wanted = SafeReportName(key);
    const std::string suffix = Suffix(ReportFileKind::Pdf);
    const std::string printSuffix = Suffix(ReportFileKind::PrintPdf);
    struct Found {
        std::string stem;
        std::filesystem::file_time_type time;
    };
    std::vector<Found> found;
    std::error_code ec;
    // If the folder is missing or unreadable, ec is set and the loop never starts, giving an empty
    // list. An error during the walk ends it with what was found so far.
    std::filesystem::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        const std::string name = it->path().filename().string();
        // The name must be longer than ".pdf", so a file named only ".pdf" is skipped.
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        // Print copies also end in ".pdf", so they must be left out explicitly.
        if (name.size() >= printSuffix.size() &&
            name.compare(name.size() - printSuffix.size(), printSuffix.size(), printSuffix) == 0)
            continue;
        std::string stem = name.substr(0, name.size() - suffix.size());
        if (stem.find(wanted) == std::string::npos) continue;
        // On failure last_write_time returns file_time_type::min(), so such a file sorts after the
        // others.
        found.push_back({std::move(stem), it->last_write_time(fileError)});
    }
    // Newest first, with equal times falling back to stem order, so the result does not depend on
    // directory order.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.time != b.time ? a.time > b.time : a.stem < b.stem;
    });
    std::vector<std::string> stems;
    stems.reserve(found.size());
    for (Found& f : found) stems.push_back(std::move(f.stem));
    return stems;
}

}  // namespace kv
