/*
 * Implements the run-time helpers declared alongside: user and host names from POSIX calls,
 * well-known folders, path splitting and existence checks, ASCII-only case folding and trimming,
 * and a Format engine. Every function that touches the file system passes its path through
 * NormalizePath first, so '\' separators from configuration values work. Format builds a
 * TFormatter over the format text and the argument list and runs it once. The formatter walks the
 * text with a single cursor, parses each placeholder, takes arguments in order or from an explicit
 * index, and turns them into text through the Variant helpers. Any variant conversion failure
 * becomes EFormatError.
 */
#include "platform/SysUtils.h"

#include <QDir>
#include <QString>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/CodePage.h"
#include "platform/DateTime.h"

namespace fs = std::filesystem;

namespace kv {

namespace {

// The classic NetBIOS limit on computer names.
constexpr std::size_t kMaxComputerNameLength = 15;

// Lower-cases only 'A'..'Z'; every other byte passes through, which keeps CompareText, SameText
// and LowerCase byte-safe for multi-byte text.
char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Both separators count, so the split helpers work on paths before and after NormalizePath.
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string GetUserName() {
    // The buffer size suggested by the system, with a sane floor.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system gives no limit; the 16384-byte buffer is used then.
    std::vector<char> buffer(static_cast<std::size_t>(suggested > 0 ? suggested : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // The password entry is used only when the lookup succeeds, finds an entry and has a non-empty
    // name; otherwise $USER is tried, and an empty string is returned when that is unset too.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && found->pw_name[0] != '\0')
        return found->pw_name;
    const char* user = std::getenv("USER");
    return user != nullptr ? std::string(user) : std::string();
}

std::string ComputerNameOf(std::string_view hostName) {
    if (hostName.empty())
        return "Unknown";
    // substr clamps, so a short name such as "build01" comes back whole, while a 20-character name
    // keeps its first 15.
    return std::string(hostName.substr(0, kMaxComputerNameLength));
}

std::string GetComputerName() {
    char name[256] = {};
    // Passing one byte less than the zero-filled buffer keeps a terminating zero even when the
    // name is cut at the buffer's end; a failure yields "Unknown" through ComputerNameOf.
    if (gethostname(name, sizeof name - 1) != 0)
        return ComputerNameOf({});
    return ComputerNameOf(name);
}

std::string TempPath() {
    std::string path = QDir::tempPath().toStdString();
    // Guarantees a non-empty path, so IncludeTrailingPathDelimiter always adds or keeps a '/'.
    if (path.empty())
        path = "/tmp";
    return IncludeTrailingPathDelimiter(path);
}

std::string ExecutableDir() {
    std::error_code ec;
    // The error_code overload reports failure instead of throwing; the link names the executable
    // file, and its parent is the folder returned.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty())
        return {};
    return IncludeTrailingPathDelimiter(exe.parent_path().string());
}

std::string NormalizePath(const std::string& path) {
    std::string result = path;
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
    // An empty path stays empty rather than becoming "/", which would name the root.
    if (path.empty() || IsSeparator(path.back()))
        return path;
    return path + '/';
}

std::string ExtractFilePath(const std::string& path) {
    auto pos = path.find_last_of("/\\");
    return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

std::string ExtractFileName(const std::string& path) {
    auto pos = path.find_last_of("/\\");
    // A path that ends with a separator yields an empty name; FindFileCaseInsensitive relies on
    // that to stop early.
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

bool FileExists(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    // The error_code overload returns false for a missing or unreadable path instead of throwing.
    return fs::is_regular_file(NormalizePath(path), ec);
}

bool DirectoryExists(const std::string& path) {
    if (path.empty())
        return false;
    std::error_code ec;
    return fs::is_directory(NormalizePath(path), ec);
}

bool ForceDirectories(const std::string& path) {
    if (path.empty())
        return false;
    const fs::path target(NormalizePath(path));
    std::error_code ec;
    fs::create_directories(target, ec);
    // create_directories reports an error for an existing folder reached through
    // a trailing separator on some libraries; what counts is the result.
    return fs::is_directory(target, ec);
}

std::string FindFileCaseInsensitive(const std::string& path) {
    const std::string normal = NormalizePath(path);
    std::error_code ec;
    // An exact match costs one lookup and wins; an empty path is returned as it is.
    if (normal.empty() || fs::exists(normal, ec))
        return normal;
    // Only the last component is matched loosely; the folder part must exist with exactly the case
    // given.
    const std::string wanted = ExtractFileName(normal);
    if (wanted.empty())
        return normal;
    const std::string folder = ExtractFilePath(normal);
    std::string best;
    // A folder that cannot be opened or read sets ec and ends the loop, leaving the normalised
    // input as the result; with no folder part the current directory is searched.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : fs::path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Directory order is unspecified, so the smallest byte-wise name among the matches is kept
        // to make the pick repeatable: for conf/App.INI with entries app.ini and APP.ini, APP.ini
        // wins because 'A' sorts before 'a', giving conf/APP.ini.
        if (SameText(name, wanted) && (best.empty() || name < best))
            best = std::move(name);
    }
    return best.empty() ? normal : folder + best;
}

int CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // The cast to unsigned char makes bytes >= 0x80 sort after ASCII instead of below zero.
        const auto ca = static_cast<unsigned char>(FoldAscii(a[i]));
        const auto cb = static_cast<unsigned char>(FoldAscii(b[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    // When the shared prefix matches, the shorter text sorts first: "ab" against "ABC" gives -1.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
    // The size test ends the check early for texts of different lengths.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string UpperCase(std::string_view s) {
    std::string result(s);
    for (char& c : result)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::string LowerCase(std::string_view s) {
    std::string result(s);
    for (char& c : result)
        c = FoldAscii(c);
    return result;
}

std::string Trim(std::string_view s) {
    // The unsigned cast keeps bytes >= 0x80 from counting as blanks, so multi-byte characters at
    // either end survive.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t begin = 0, end = s.size();
    while (begin < end && isBlank(s[begin]))
        ++begin;
    // For an all-blank input the first loop reaches end, this loop does nothing, and the result is
    // empty.
    while (end > begin && isBlank(s[end - 1]))
        --end;
    return std::string(s.substr(begin, end - begin));
}

QString Trim(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    // Compares UTF-16 code units, so only U+0000..U+0020 are cut; other white space such as U+00A0
    // stays.
    while (begin < end && s.at(begin).unicode() <= u' ')
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= u' ')
        --end;
    return s.mid(begin, end - begin);
}

// ---- classic formatting --------------------------------------------------------

namespace {

[[noreturn]] void InvalidFormat(const QString& format) {
    // Every mismatch between placeholder and argument ends here, with the whole format text in the
    // message.
    throw EFormatError("Format '" + format.toStdString() + "' invalid or incompatible with argument");
}

QString DateText(double value) {
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, ms = 0;
    DecodeDateTime(value, y, m, d, h, n, s, ms);
    QString text = QString::asprintf("%04d/%02d/%02d", y, m, d);
    // The time part appears only when hours, minutes or seconds are non-zero; milliseconds are
    // never shown.
    if (h != 0 || n != 0 || s != 0) text += QString::asprintf(" %02d:%02d:%02d", h, n, s);
    return text;
}

// The shortest text that reads back as the same number (15 significant digits).
QString GeneralFloatText(double value, int precision) {
    // 'g' drops trailing zeros; toUpper turns Qt's 'e' into 'E' and leaves the digits alone.
    QString text = QString::number(value, 'g', precision).toUpper();
    // Exponents as the classic general format writes them: "1E20", "1E-7".
    const qsizetype e = text.indexOf(u'E');
    if (e < 0) return text;
    QString exponent = text.mid(e + 1);
    const bool negative = exponent.startsWith(u'-');
    // Trace: 1e20 gives "1E+20", and the exponent "+20" loses its sign, giving "1E20"; 1e-7 gives
    // "1E-07", which is negative, and "07" loses its zero, giving "1E-7". The size > 1 test keeps
    // a lone "0".
    if (exponent.startsWith(u'+') || negative) exponent.remove(0, 1);
    while (exponent.size() > 1 && exponent.startsWith(u'0')) exponent.remove(0, 1);
    return text.left(e + 1) + (negative ? QStringLiteral("-") : QString()) + exponent;
}

// "d.ddd...E+ddd" with `digits` significant digits and at least three exponent digits.
QString ScientificText(double value, int digits) {
    // The precision counts digits after the point, hence digits - 1; a zero or negative count
    // still gives one significant digit.
    QString text = QString::number(value, 'E', std::max(digits, 1) - 1);
    const qsizetype e = text.indexOf(u'E');
    if (e < 0 || e + 2 > text.size()) return text;  // inf, nan
    QString exponent = text.mid(e + 2);
    while (exponent.size() < 3) exponent.prepend(u'0');
    return text.left(e + 2) + exponent;
}

QString GroupedText(double value, int decimals) {
    // Works on the magnitude so the sign is never counted in a digit group.
    QString text = QString::number(std::fabs(value), 'f', decimals);
    const qsizetype point = text.indexOf(u'.');
    // Inserting from right to left leaves the positions still to visit unchanged: "1234567.89" has
    // its point at 7, so commas go in at 4 and then at 1, giving "1,234,567.89"; i > 0 keeps a
    // comma from appearing before the first digit.
    for (qsizetype i = (point < 0 ? text.size() : point) - 3; i > 0; i -= 3) text.insert(i, u',');
    return (value < 0 ? QStringLiteral("-") : QString()) + text;
}

QString BytesText(const std::string& bytes) {
    std::string utf8;
    // Single-byte text is decoded in the system code page; when that fails, each byte becomes the
    // character of the same value (Latin-1).
    if (CodePageToUnicode(bytes, SystemCodePage(), utf8)) return QString::fromStdString(utf8);
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A variant as text, the way a variant passed to %s shows.
QString VariantText(const Variant& value, const QString& format) {
    switch (value.Type()) {
        case VarType::Empty:
        // Empty and Null both show as empty text.
        case VarType::Null: return {};
        case VarType::Bool: return value.ToBool() ? QStringLiteral("True") : QStringLiteral("False");
        case VarType::Int: return QString::number(value.ToInt());
        case VarType::Double: return GeneralFloatText(value.ToDouble(), 15);
        case VarType::Date: return DateText(value.ToDouble());
        case VarType::String: return QString::fromStdString(value.ToString());
        case VarType::Bytes: return BytesText(value.ToString());
        case VarType::Array:
        // Arrays and objects have no text form and fall through to the error.
        case VarType::Dispatch: break;
    }
    InvalidFormat(format);
}

std::int32_t VariantInt(const Variant& value, const QString& format) {
    try {
        // A variant conversion failure becomes EFormatError naming the format, so callers of
        // Format handle one exception type.
        return value.ToInt();
    } catch (const EVariantError&) {
        InvalidFormat(format);
    }
}

double VariantDouble(const Variant& value, const QString& format) {
    try {
        return value.ToDouble();
    } catch (const EVariantError&) {
        InvalidFormat(format);
    }
}

QString ZeroPadded(QString digits, int minDigits) {
    while (digits.size() < minDigits) digits.prepend(u'0');
    return digits;
}

// Single-use parser over one format text. It keeps references to the format and the arguments, so
// it must not outlive them; Format ensures this by running it as a temporary.
class TFormatter {
public:
    TFormatter(const QString& format, const std::vector<Variant>& args) : FFormat(format), FArgs(args) {}

    QString Run() {
        QString result;
        // FPos is the only cursor; Placeholder and Number move it past whatever they consume.
        while (FPos < FFormat.size()) {
            const QChar c = FFormat[FPos++];
            if (c != u'%') {
                result += c;
                continue;
            }
            // A '%' as the last character has no type and is rejected.
            if (AtEnd()) InvalidFormat(FFormat);
            if (FFormat[FPos] == u'%') {
                result += u'%';
                ++FPos;
                continue;
            }
            result += Placeholder();
        }
        return result;
    }

private:
    bool AtEnd() const { return FPos >= FFormat.size(); }

    const Variant& NextArg() {
        // Placeholder clamps indices to 0, so FArgIndex is not negative here, but it can pass the
        // end after an explicit index or too many placeholders.
        if (FArgIndex < 0 || static_cast<std::size_t>(FArgIndex) >= FArgs.size())
            throw EFormatError("No argument for format '" + FFormat.toStdString() + "'");
        // Post-increment: after "%2:s" the next plain placeholder takes argument 3.
        return FArgs[static_cast<std::size_t>(FArgIndex++)];
    }

    // Digits, or "*" for the next argument; -1 when neither stands here.
    int Number() {
        // "*" consumes an argument, so in "%*d" the width is the first argument and the value is
        // the second.
        if (!AtEnd() && FFormat[FPos] == u'*') {
            ++FPos;
            return VariantInt(NextArg(), FFormat);
        }
        int value = -1;
        while (!AtEnd() && FFormat[FPos].isDigit() && FFormat[FPos].unicode() < 128) {
            // max turns the -1 "no digits" marker into 0 at the first digit; the ASCII test is
            // needed because isDigit also accepts digits of other scripts.
            value = std::max(value, 0) * 10 + (FFormat[FPos].unicode() - '0');
            // The cap also keeps the running value far from int overflow.
            if (value > 1'000'000) InvalidFormat(FFormat);  // no width the screen could show
            ++FPos;
        }
        return value;
    }

    QString Placeholder() {
        // The first number is read before its role is known: when ':' follows, it is an argument
        // index, otherwise a width. "%1:-8s" reads 1, sets the index, clears the width, sees '-',
        // then reads the width 8.
        int width = Number();
        if (!AtEnd() && FFormat[FPos] == u':') {
            ++FPos;
            FArgIndex = std::max(width, 0);
            width = -1;
        }
        bool left = false;
        // '-' is recognised only before a width: once "%5" has been read, a '-' is taken as the
        // type character and fails.
        if (width < 0 && !AtEnd() && FFormat[FPos] == u'-') {
            left = true;
            ++FPos;
        }
        if (width < 0) width = Number();
        int precision = -1;
        if (!AtEnd() && FFormat[FPos] == u'.') {
            ++FPos;
            precision = Number();
        }
        if (AtEnd()) InvalidFormat(FFormat);
        // The type is case-insensitive, so "%D" equals "%d"; a character outside Latin-1 becomes 0
        // and falls to the unknown-type error.
        const QString text = Converted(FFormat[FPos++].toLower().toLatin1(), precision);
        // A width of -1 (none), or one no larger than the text, leaves the text unpadded; text is
        // never cut to the width.
        if (text.size() >= width) return text;
        const QString padding(width - text.size(), u' ');
        return left ? text + padding : padding + text;
    }

    QString Converted(char type, int precision) {
        switch (type) {
            case 's': {
                const QString text = VariantText(NextArg(), FFormat);
                return precision >= 0 ? text.left(precision) : text;
            }
            case 'd': {
                const long long v = VariantInt(NextArg(), FFormat);
                // Widening to long long lets -v work for the lowest int32 value; the sign goes
                // before the zero padding, so -5 with precision 3 gives "-005".
                const QString digits = ZeroPadded(QString::number(v < 0 ? -v : v), precision);
                return v < 0 ? u'-' + digits : digits;
            }
            // Negative values show as their 32-bit two's complement: -1 gives "4294967295", and
            // with %x "FFFFFFFF".
            case 'u': return ZeroPadded(QString::number(static_cast<std::uint32_t>(VariantInt(NextArg(), FFormat))), precision);
            case 'x':
                return ZeroPadded(QString::number(static_cast<std::uint32_t>(VariantInt(NextArg(), FFormat)), 16).toUpper(),
                                  precision);
            // Defaults when no precision is given: %f and %n use two decimals and %e uses 15
            // significant digits; %g also treats precision 0 as 15.
            case 'f': return QString::number(VariantDouble(NextArg(), FFormat), 'f', precision < 0 ? 2 : precision);
            case 'n': return GroupedText(VariantDouble(NextArg(), FFormat), precision < 0 ? 2 : precision);
            case 'e': return ScientificText(VariantDouble(NextArg(), FFormat), precision < 0 ? 15 : precision);
            case 'g': return GeneralFloatText(VariantDouble(NextArg(), FFormat), precision <= 0 ? 15 : precision);
            default: InvalidFormat(FFormat);
        }
    }

    const QString& FFormat;
    const std::vector<Variant>& FArgs;
    qsizetype FPos = 0;
    // Index of the argument taken by the next placeholder without an explicit index; set by "n:"
    // and advanced by NextArg.
    int FArgIndex = 0;
};

}  // namespace

QString Format(const QString& format, const std::vector<Variant>& args) { return TFormatter(format, args).Run(); }

// "%s" serves only as the format text shown in an error message; the conversion is the one %s
// uses.
QString VarToStr(const Variant& value) { return VariantText(value, QStringLiteral("%s")); }

}  // namespace kv
