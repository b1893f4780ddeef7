// The host request from the command line: JSON to Variant, and the request built
// from a file and/or a Mode.
#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>

#include "HostRequest.h"
#include "HostTestSupport.h"

namespace kv::test {
namespace {

// One row of the table below: the JSON text, the DebugString expected when it parses, or nullptr
// when it must be refused, in which case reason is a fragment the error has to contain.
struct JsonCase {
    const char* json;
    const char* expected;  // DebugString of the Variant; nullptr: refused
    const char* reason;    // part of the refusal
};

// Only the object refusals name a reason; the others have an empty one, and since
// QString::contains of an empty string is true, those rows only demand that some error text is
// set.
TEST(VariantFromJsonTest, ValuesBecomeVariantsAndObjectsAndBadTextAreRefused) {
    // DebugString prints an array's bounds as low..high, so a four-element array reads [0..3] and
    // an empty one [0..-1]; 2147483648 is one past the largest 32-bit int.
    const JsonCase cases[] = {
        {"[1, \"HRWR07\", true, null]", "Array[0..3]{1, \"HRWR07\", True, Null}", ""},
        {"[[], [[\"\", \"edYear\"]]]", "Array[0..1]{Array[0..-1]{}, Array[0..0]{Array[0..1]{\"\", \"edYear\"}}}", ""},
        {"\"薪资明细表\"", "\"薪资明细表\"", ""},
        {"-2147483648", "-2147483648", ""},
        {"2147483648", "2147483648", ""},  // no 32-bit integer: a double
        {"2.5", "2.5", ""},
        {"{\"Mode\": 1}", nullptr, "object"},
        {"[1, {\"a\": 2}]", nullptr, "object"},
        {"[1, 2", nullptr, ""},
        {"1, 2", nullptr, ""},
        {"", nullptr, ""},
    };
    for (const JsonCase& c : cases) {
        // Tags every failure in this iteration with its JSON text, since the rows share one test
        // body.
        SCOPED_TRACE(c.json);
        QString error;
        const std::optional<Variant> v = VariantFromJson(QByteArray(c.json), &error);
        if (c.expected) {
            // An ASSERT here ends the whole test at the first row that fails to parse, printing
            // the parser's error, so *v below is never read from an empty optional.
            ASSERT_TRUE(v.has_value()) << error.toStdString();
            EXPECT_EQ(DebugString(*v), c.expected);
        } else {
            EXPECT_FALSE(v.has_value());
            // Both checks hold for every refusal: an error is written, and for the object rows it
            // names "object".
            EXPECT_FALSE(error.isEmpty());
            EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        }
    }
}

// The kind follows the value and not only its spelling: 7 fits in 32 bits and stays Int,
// 2147483648 overflows it and becomes Double, and any fraction is Double; each text must parse, as
// the optional is dereferenced directly.
TEST(VariantFromJsonTest, NumbersKeepTheirVariantKind) {
    QString error;
    EXPECT_EQ(VariantFromJson("7", &error)->Type(), VarType::Int);
    EXPECT_EQ(VariantFromJson("2147483648", &error)->Type(), VarType::Double);
    EXPECT_EQ(VariantFromJson("7.25", &error)->Type(), VarType::Double);
}

// The limit lies exactly between 32 and 33 levels: 32 nested arrays parse and 33 do not, and the
// 100000-level text must come back refused with an error instead of exhausting the stack.
TEST(VariantFromJsonTest, NestingDeeperThanAnyRequestIsRefusedNotRecursedInto) {
    // nested(3) is "[[[]]]": the given number of opening brackets followed by as many closing
    // ones.
    const auto nested = [](int levels) { return QByteArray(levels, '[') + QByteArray(levels, ']'); };
    for (const int refused : {33, 500, 100000}) {
        SCOPED_TRACE(refused);
        QString error;
        EXPECT_FALSE(VariantFromJson(nested(refused), &error).has_value());
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    EXPECT_TRUE(VariantFromJson(nested(32), &error).has_value()) << error.toStdString();
}

// Gives these tests HostEnvTest's temporary folder and environment, which Path and WriteFile write
// into.
class BuildRequestTest : public HostEnvTest {};

TEST_F(BuildRequestTest, FileModeAndBothMakeTheRequest) {
    const QString file = Path("request.json");
    // The file holds [Mode, [IsScheme, [names, values]]] with Mode 0, IsScheme true, one name pair
    // and one value row.
    WriteFile(file, R"([0, [true, [[["", "edYear"]], [["2024"]]]]])");
    struct Case {
        const char* name;
        QString file;
        std::optional<int> mode;
        const char* expected;
    } cases[] = {
        {"file alone", file, std::nullopt,
         "Array[0..1]{0, Array[0..1]{True, Array[0..1]{Array[0..0]{Array[0..1]{\"\", \"edYear\"}}, "
         "Array[0..0]{Array[0..0]{\"2024\"}}}}}"},
        {"the Mode replaces the file's", file, 3,
         "Array[0..1]{3, Array[0..1]{True, Array[0..1]{Array[0..0]{Array[0..1]{\"\", \"edYear\"}}, "
         "Array[0..0]{Array[0..0]{\"2024\"}}}}}"},
        {"Mode alone", QString(), 1, "Array[0..1]{1, Array[0..1]{True, Array[0..1]{Array[0..-1]{}, Array[0..-1]{}}}}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        // The three rows show how file and Mode combine: the file as it is; with a Mode, only
        // element 0 replaced (0 becomes 3) and the rest kept; a Mode alone gives IsScheme true
        // with empty names and values.
        const std::optional<Variant> request = BuildHostRequest(c.file, c.mode, &error);
        ASSERT_TRUE(request.has_value()) << error.toStdString();
        EXPECT_EQ(DebugString(*request), c.expected);
        EXPECT_TRUE(error.isEmpty());
    }
}

// Having neither a file nor a Mode gives no request but is no failure: the result is nullopt and
// the stale error text is cleared, so a caller tells "nothing asked" from "refused" by the error.
TEST_F(BuildRequestTest, NoRequestIsNotAnError) {
    QString error = QStringLiteral("stale");
    EXPECT_FALSE(BuildHostRequest(QString(), std::nullopt, &error).has_value());
    EXPECT_TRUE(error.isEmpty());
}

// Every refusal must name the file's path and a fragment of why; Mode 1 is passed, so no row can
// fail merely for lacking a Mode.
TEST_F(BuildRequestTest, UnusableFilesAreRefusedWithTheirName) {
    const QString fifo = Path("request.fifo");
    // Opening a FIFO for reading blocks until a writer appears, so this row shows such a path is
    // turned away as not a regular file without hanging the test.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    struct Case {
        const char* name;
        std::optional<QByteArray> content;  // nullopt: the file is not written
        QString file;                       // empty: a file of the case's own
        const char* why;
    } cases[] = {
        {"missing", std::nullopt, {}, "cannot read"},
        {"not JSON", "Mode=1", {}, "not usable"},
        {"not [Mode, [IsScheme, values]]", "[1, 2]", {}, "not [Mode"},
        {"three elements", "[1, [true, []], 3]", {}, "not [Mode"},
        {"an endless device", std::nullopt, QStringLiteral("/dev/zero"), "not a regular file"},
        {"a FIFO nobody writes", std::nullopt, fifo, "not a regular file"},
        {"larger than any request",
         QByteArray("[1, [true, [[], []]]]") + QByteArray(static_cast<qsizetype>(host::kMaxRequestBytes), ' '), {},
         "too large"},
        {"UTF-16 without a byte order mark", QByteArray("[\0001\0,\0[\0]\0]\0", 12), {}, "UTF-16"},
        {"UTF-32 with a byte order mark", QByteArray("\xFF\xFE\0\0[\0\0\0]\0\0\0", 12), {}, "UTF-32"},
        {"UTF-16 cut in half", QByteArray("\xFF\xFE[\0]", 5), {}, "odd number"},
    };
    // n numbers the generated files bad-1.json, bad-2.json and so on, so each row without its own
    // path gets a fresh file; the "missing" row takes bad-1.json and never writes it.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString file = c.file;
        // Only rows with an empty path get a generated one; /dev/zero and the FIFO keep theirs.
        // The too-large row is valid JSON padded with kMaxRequestBytes spaces, so only its size
        // can refuse it.
        if (file.isEmpty()) file = Path(QStringLiteral("bad-%1.json").arg(++n));
        if (c.content) {
            // The QFile is closed when it goes out of scope at the end of this block, before
            // BuildHostRequest reads the file.
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*c.content);
        }
        QString error;
        EXPECT_FALSE(BuildHostRequest(file, 1, &error).has_value());
        EXPECT_TRUE(error.contains(file)) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.why))) << error.toStdString();
    }
}

// Editors on Windows save "Unicode" (UTF-16 with a byte order mark) or UTF-8 with
// one; both are read as the same request.
TEST_F(BuildRequestTest, ByteOrderMarkedFilesAreDecoded) {
    // The request includes non-ASCII text, so a wrong decoding would change the value compared
    // below, not just fail.
    const QString json = QStringLiteral(R"([0, [true, [[["", "edName"]], [["中文"]]]]])");
    // Each QChar is one UTF-16 code unit; low byte then high byte gives little-endian, the reverse
    // big-endian, each after its own byte order mark. For '[' (0x005B) that is 5B 00 and 00 5B.
    QByteArray utf16le("\xFF\xFE"), utf16be("\xFE\xFF");
    for (const QChar ch : json) {
        utf16le += static_cast<char>(ch.unicode() & 0xFF);
        utf16le += static_cast<char>(ch.unicode() >> 8);
        utf16be += static_cast<char>(ch.unicode() >> 8);
        utf16be += static_cast<char>(ch.unicode() & 0xFF);
    }
    const std::pair<const char*, QByteArray> cases[] = {
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + json.toUtf8()},
        {"UTF-16LE", utf16le},
        {"UTF-16BE", utf16be},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const QString file = Path("request.json");
        QFile f(file);
        // Every case reuses one path; Truncate keeps bytes of an earlier, longer write from
        // trailing the new content.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        QString error;
        const std::optional<Variant> request = BuildHostRequest(file, std::nullopt, &error);
        ASSERT_TRUE(request.has_value()) << error.toStdString();
        // No Mode is passed, so the 0 comes from the file; all three encodings must give this same
        // request.
        EXPECT_EQ(DebugString(*request),
                  "Array[0..1]{0, Array[0..1]{True, Array[0..1]{Array[0..0]{Array[0..1]{\"\", \"edName\"}}, "
                  "Array[0..0]{Array[0..0]{\"中文\"}}}}}");
    }
}

// ApplyRequestParams places the request as element 1 of an array bounded 0..1; element 0 is not
// checked here.
TEST(ApplyRequestParamsTest, TheRequestIsElementOne) {
    const Variant request = Variant::ArrayOf({Variant(std::int32_t{2}), Variant::ArrayOf({Variant(true)})});
    const Variant params = ApplyRequestParams(request);
    ASSERT_TRUE(params.IsArray());
    EXPECT_EQ(params.LowBound(), 0);
    EXPECT_EQ(params.HighBound(), 1);
    EXPECT_EQ(params[1], request);
}

}  // namespace
}  // namespace kv::test
