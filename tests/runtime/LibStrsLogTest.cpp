// The general alert log and the code-page routines of LibStrs.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "runtime/LibStrs.h"

namespace kv {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    // Keeps the current value, if any, before overwriting it. The destructor restores that value,
    // or unsets the variable when there was none.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* v = std::getenv(name))
            saved_ = v;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (saved_)
            setenv(name_, saved_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore or unset the variable a second time when it is destroyed.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object. String literals, as used
    // here, do.
    const char* name_;
    std::optional<std::string> saved_;
};

// A private registry file and a fixed clock (2004-03-15 09:08:07.006).
class AlertLogTest : public ::testing::Test {
protected:
    // Each test gets its own registry file through KVN_REGISTRY, a fixed clock, and a ClientPath
    // pointing at the temporary folder, so alert logs land in dir_/Log.
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // Held in an optional so it can be made once dir_ exists. Declared after dir_, it is
        // destroyed first.
        registry_.emplace("KVN_REGISTRY", (dir_.path() + QStringLiteral("/registry.reg")).toStdString());
        SetClock([] { return EncodeDate(2004, 3, 15) + EncodeTime(9, 8, 7, 6); });
        WriteRegistry({{"ClientPath", Escape(dir_.path())}});
    }
    // An empty function clears the fixed clock so that later tests do not inherit it.
    void TearDown() override { SetClock({}); }

    // Doubles backslashes and escapes quotes, the registry file's string escaping. For example,
    // a\b is written as a\\b and is read back as a\b.
    static QString Escape(const QString& value) {
        QString v = value;
        return v.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    }

    // Values already in the file's escaped form.
    void WriteRegistry(const std::vector<std::pair<const char*, QString>>& values) {
        // The header and the installation key the log routine reads ClientPath and ServerPath
        // from.
        QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                      "[HKEY_LOCAL_MACHINE\\Software\\KVN\\Vornik]\r\n");
        for (const auto& [name, value] : values)
            text += u'"' + QString::fromUtf8(name) + QStringLiteral("\"=\"") + value +
                    QStringLiteral("\"\r\n");
        // Truncate replaces earlier contents, so after each call only the given values are
        // present.
        QFile file(dir_.path() + QStringLiteral("/registry.reg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    QString LogDir() const { return dir_.path() + QStringLiteral("/Log"); }

    // A missing file reads as a marker naming the path, so comparisons fail with a readable
    // message instead of an empty string.
    static QString ReadAll(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QStringLiteral("<missing %1>").arg(path);
        return QString::fromUtf8(file.readAll());
    }

    QTemporaryDir dir_;
    std::optional<ScopedEnv> registry_;
};

// M names the file by year and month, D by year, month and day, Y by year alone. An empty, unknown
// or lower-case period falls back to the daily name. A source containing a dot gets no ".log"
// suffix, as in "my.src".
TEST_F(AlertLogTest, FileNameFollowsSourceAndPeriod) {
    const struct {
        const char* source;
        const char* period;
        const char* file;
    } cases[] = {
        {"libstrs", "M", "Alert_libstrs_200403.log"},
        {"libstrs", "D", "Alert_libstrs_20040315.log"},
        {"libstrs", "Y", "Alert_libstrs_2004.log"},
        {"libstrs", "", "Alert_libstrs_20040315.log"},
        {"libstrs", "W", "Alert_libstrs_20040315.log"},
        {"libstrs", "m", "Alert_libstrs_20040315.log"},  // periods are upper case
        {"my.src", "D", "Alert_my.src_20040315"},         // a dot: no ".log"
        {"报表", "M", "Alert_报表_200403.log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = LogDir() + u'/' + QString::fromUtf8(c.file);
        // Removed first so that the expected content is only the one line this call appends.
        QFile::remove(path);
        EXPECT_TRUE(WriteAlertLog(QString::fromUtf8(c.source), QStringLiteral("hello"),
                                  QString::fromUtf8(c.period)));
        // Line format: a bracketed timestamp with milliseconds after a colon, a space, the text,
        // then a newline.
        EXPECT_EQ(ReadAll(path).toStdString(), "[2004/03/15 09:08:07:006] hello\n");
    }
}

TEST_F(AlertLogTest, LinesAreAppended) {
    EXPECT_TRUE(WriteAlertLog(QStringLiteral("libstrs"), QStringLiteral("first"), QStringLiteral("D")));
    // Moving the clock between writes shows that each line takes its own time, while both go to
    // the same daily file in call order.
    SetClock([] { return EncodeDate(2004, 3, 15) + EncodeTime(23, 59, 59, 999); });
    EXPECT_TRUE(WriteAlertLog(QStringLiteral("libstrs"), QStringLiteral("第二行"), QStringLiteral("D")));
    EXPECT_EQ(ReadAll(LogDir() + QStringLiteral("/Alert_libstrs_20040315.log")).toStdString(),
              "[2004/03/15 09:08:07:006] first\n[2004/03/15 23:59:59:999] 第二行\n");
}

// ClientPath wins. An empty or absent ClientPath falls back to ServerPath. Backslashes count as
// separators and a trailing separator is dropped, so every case ends in the same Log folder below
// the expected one.
TEST_F(AlertLogTest, FolderComesFromClientPathElseServerPath) {
    const QString client = dir_.path() + QStringLiteral("/client/a/b");
    const QString server = dir_.path() + QStringLiteral("/server");
    const QString clientBackslashed = QString(client).replace(u'/', u'\\') + u'\\';
    const struct {
        const char* what;
        std::vector<std::pair<const char*, QString>> values;
        QString folder;
    } cases[] = {
        // Missing parents are created.
        {"client", {{"ClientPath", Escape(client)}, {"ServerPath", Escape(server)}}, client},
        {"backslashes", {{"ClientPath", Escape(clientBackslashed)}}, client},
        {"empty client", {{"ClientPath", QString()}, {"ServerPath", Escape(server)}}, server},
        {"no client", {{"ServerPath", Escape(server + u'/')}}, server},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first so that the check also shows missing parent folders being created.
        QDir(c.folder).removeRecursively();
        WriteRegistry(c.values);
        EXPECT_TRUE(WriteAlertLog(QStringLiteral("x"), QStringLiteral("t"), QStringLiteral("Y")));
        EXPECT_TRUE(QFile::exists(c.folder + QStringLiteral("/Log/Alert_x_2004.log")));
    }
}

TEST_F(AlertLogTest, UnwritableLogGivesFalse) {
    // The configured folder is a file: no Log folder can be made below it.
    const QString file = dir_.path() + QStringLiteral("/plain");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A Log folder cannot be made under a regular file, so the write reports false instead of
    // raising.
    WriteRegistry({{"ClientPath", Escape(file)}});
    EXPECT_FALSE(WriteAlertLog(QStringLiteral("libstrs"), QStringLiteral("t"), QStringLiteral("D")));

    // The log file's name is taken by a folder.
    WriteRegistry({{"ClientPath", Escape(dir_.path())}});
    // A directory with the log file's exact name makes opening the file for appending fail.
    ASSERT_TRUE(QDir().mkpath(LogDir() + QStringLiteral("/Alert_libstrs_20040315.log")));
    EXPECT_FALSE(WriteAlertLog(QStringLiteral("libstrs"), QStringLiteral("t"), QStringLiteral("D")));
}

TEST_F(AlertLogTest, SourceCannotLeadOutOfTheLogFolder) {
    // With Alert_.. present, a name built by plain joining, such as Alert_../../escape, would
    // resolve above the Log folder. Both separator styles must still be refused, and nothing may
    // appear in either place.
    ASSERT_TRUE(QDir().mkpath(LogDir() + QStringLiteral("/Alert_..")));
    EXPECT_FALSE(WriteAlertLog(QStringLiteral("../../escape"), QStringLiteral("t"), QStringLiteral("D")));
    EXPECT_FALSE(WriteAlertLog(QStringLiteral("..\\..\\escape"), QStringLiteral("t"), QStringLiteral("D")));
    EXPECT_TRUE(QDir(dir_.path()).entryList({QStringLiteral("*escape*")}).isEmpty());
    EXPECT_TRUE(QDir(LogDir() + QStringLiteral("/Alert_..")).isEmpty());
}

// ---- code pages -----------------------------------------------------------------

const std::string kZhongWenGbk = "\xD6\xD0\xCE\xC4";  // 中文 in code page 936

class CodePageTest : public AlertLogTest {
protected:
    // Conversion failures go to the daily libstrs log. Tests that expect clean conversions check
    // that this file was never created.
    QString Log() const { return ReadAll(LogDir() + QStringLiteral("/Alert_libstrs_20040315.log")); }
    bool LogExists() const { return QFile::exists(LogDir() + QStringLiteral("/Alert_libstrs_20040315.log")); }
};

TEST_F(CodePageTest, SingleTexts) {
    // Text encodes to bytes in the code page.
    const Variant bytes = WideToCodePage(Variant("中文"), 936);
    EXPECT_EQ(bytes.Type(), VarType::Bytes);
    EXPECT_EQ(bytes.ToString(), kZhongWenGbk);

    const Variant text = CodePageToWide(Variant::Bytes(kZhongWenGbk), 936);
    EXPECT_EQ(text.Type(), VarType::String);
    EXPECT_EQ(text.ToString(), "中文");

    // Unicode is never decoded again, bytes are never encoded again.
    const Variant unicode = CodePageToWide(Variant("中文"), 936);
    EXPECT_EQ(unicode.Type(), VarType::String);
    EXPECT_EQ(unicode.ToString(), "中文");
    // Already bytes: returned as given, whatever code page is asked for.
    const Variant raw = WideToCodePage(Variant::Bytes(kZhongWenGbk), 950);
    EXPECT_EQ(raw.Type(), VarType::Bytes);
    EXPECT_EQ(raw.ToString(), kZhongWenGbk);

    // Code page 950 gives other bytes for the same text, and they decode back to it with the same
    // page.
    const Variant big5 = WideToCodePage(Variant("中文"), 950);
    EXPECT_EQ(big5.ToString(), "\xA4\xA4\xA4\xE5");
    EXPECT_EQ(CodePageToWide(big5, 950).ToString(), "中文");
    EXPECT_FALSE(LogExists());
}

// Empty text and empty bytes still switch type like any other text or bytes. Empty, null, numbers,
// booleans and dates keep their type and value in both directions.
TEST_F(CodePageTest, NonTextValuesComeBackUnchanged) {
    const Variant values[] = {Variant(), Variant::Null(), Variant(7), Variant(2.5), Variant(true),
                              Variant::Date(38000), Variant(""), Variant::Bytes("")};
    for (const Variant& v : values) {
        SCOPED_TRACE(DebugString(v));
        const Variant a = WideToCodePage(v, 936);
        const Variant b = CodePageToWide(v, 936);
        EXPECT_EQ(a.Type(), v.Type() == VarType::String ? VarType::Bytes : v.Type());
        EXPECT_EQ(b.Type(), v.Type() == VarType::Bytes ? VarType::String : v.Type());
        EXPECT_EQ(a.ToString(), v.ToString());
        EXPECT_EQ(b.ToString(), v.ToString());
    }
    EXPECT_FALSE(LogExists());
}

TEST_F(CodePageTest, OneDimensionalArraysAreWalkedAtEveryDepth) {
    // Bounds 1..2. The check below shows that the converted array keeps its lower bound of 1.
    Variant inner = Variant::Array(1, 2);  // own bounds are kept
    inner[1] = Variant::Bytes("\xCE\xC4");  // 文, as received from outside
    inner[2] = Variant::ArrayOf({Variant("深"), Variant(3), Variant::Bytes("\xC9\xEE")});
    const Variant request = Variant::ArrayOf({Variant("中"), inner, Variant(5), Variant::Null()});

    // Text in an array stays text; bytes in it are read in the code page, at any depth.
    const Variant encoded = WideToCodePage(request, 936);
    EXPECT_EQ(encoded[0].Type(), VarType::String);
    EXPECT_EQ(encoded[0].ToString(), "中");
    EXPECT_EQ(encoded[1].LowBound(), 1);
    EXPECT_EQ(encoded[1][1].Type(), VarType::String);
    EXPECT_EQ(encoded[1][1].ToString(), "文");
    EXPECT_EQ(encoded[1][2][0].Type(), VarType::String);
    EXPECT_EQ(encoded[1][2][0].ToString(), "深");
    EXPECT_EQ(encoded[1][2][1].ToInt(), 3);
    EXPECT_EQ(encoded[1][2][2].Type(), VarType::String);
    EXPECT_EQ(encoded[1][2][2].ToString(), "深");
    EXPECT_EQ(encoded[2].ToInt(), 5);
    EXPECT_TRUE(encoded[3].IsNull());

    const Variant decoded = CodePageToWide(request, 936);
    EXPECT_EQ(decoded, encoded) << DebugString(decoded);
    EXPECT_EQ(decoded[1][2][0].Type(), VarType::String);
    EXPECT_FALSE(LogExists());
}

TEST_F(CodePageTest, TwoDimensionalArraysConvertElementsWithoutRecursion) {
    // Two dimensions, the first 0..1 and the second 1..2. Each element is converted on its own,
    // and an array held in an element is not entered.
    Variant grid = Variant::Array2(0, 1, 1, 2);
    grid.At(0, 1) = Variant("中");
    grid.At(1, 1) = Variant::Bytes(kZhongWenGbk);
    grid.At(0, 2) = Variant::ArrayOf({Variant::Bytes(kZhongWenGbk)});
    grid.At(1, 2) = Variant(9);

    const Variant encoded = WideToCodePage(grid, 936);
    EXPECT_EQ(encoded.DimCount(), 2);
    EXPECT_EQ(encoded.LowBound(2), 1);
    EXPECT_EQ(encoded.At(0, 1).Type(), VarType::String);
    EXPECT_EQ(encoded.At(0, 1).ToString(), "中");
    EXPECT_EQ(encoded.At(1, 1).Type(), VarType::String);
    // Bytes in an element are decoded even by WideToCodePage, the same as in one-dimensional
    // arrays.
    EXPECT_EQ(encoded.At(1, 1).ToString(), "中文");
    EXPECT_EQ(encoded.At(0, 2)[0].Type(), VarType::Bytes);  // nested array left alone
    EXPECT_EQ(encoded.At(1, 2).ToInt(), 9);

    const Variant decoded = CodePageToWide(grid, 936);
    EXPECT_EQ(decoded.At(1, 1).ToString(), "中文");
    EXPECT_EQ(decoded.At(0, 2)[0].Type(), VarType::Bytes);
}

TEST_F(CodePageTest, RoundTripThroughGbk) {
    Variant grid = Variant::Array2(1, 2, 1, 1);
    grid.At(1, 1) = Variant("薪资报表");
    grid.At(2, 1) = Variant("半月");
    const Variant values[] = {
        Variant("后台处理"),
        Variant::ArrayOf({Variant("公司"), Variant::ArrayOf({Variant("部门"), Variant::ArrayOf({Variant("员工")})}),
                          Variant(1), Variant("")}),
        Variant::ArrayOf({grid, Variant("直接查询")}),
        grid,
    };
    for (const Variant& v : values) {
        // Decoding an encoding gives back every value. For a single text the reverse order is
        // skipped, because encoding it alone ends as bytes, while arrays keep text either way.
        EXPECT_EQ(CodePageToWide(WideToCodePage(v, 936), 936), v) << DebugString(v);
        // The way a request travels; a single text ends as the code page's bytes.
        if (v.IsArray()) {
            EXPECT_EQ(WideToCodePage(CodePageToWide(v, 936), 936), v) << DebugString(v);
        }
    }
    EXPECT_FALSE(LogExists());
}

// A request as the job and report layers send it: converted before the server call
// and back after it. It comes back as the same text, readable as UTF-8, whatever the
// server echoes as bytes in the code page.
TEST_F(CodePageTest, RequestWithChineseConditionsSurvivesTheServerRoundTrip) {
    const QString f(QChar(0x03));
    const QString r(QChar(0x04));
    const QString s(QChar(0x01));
    // The options text mixes ASCII names, control characters and Chinese items. It must come back
    // unchanged, byte for byte in UTF-8.
    const QString options = QStringLiteral("spCompany") + f + QStringLiteral("sp_UserChoice") + f +
                            QStringLiteral("False") + f + QStringLiteral("总公司") + s + QStringLiteral("台北") + r +
                            QStringLiteral("分公司") + r;
    Variant conditions = Variant::Array2(0, 1, 0, 2);
    conditions.At(0, 0) = Variant("部门");
    conditions.At(1, 0) = Variant("人事部");
    conditions.At(0, 1) = Variant("员工");
    conditions.At(1, 1) = Variant("张三");
    conditions.At(0, 2) = Variant("期间");
    conditions.At(1, 2) = Variant("2004/03");
    const Variant environment =
        Variant::ArrayOf({Variant("HRWR07C"), Variant("薪资报表"), Variant(1), Variant::Date(38061.5)});
    const Variant request =
        Variant::ArrayOf({Variant(options.toStdString()), environment, conditions, Variant("后台处理")});

    // The request is already all text, so decoding changes nothing.
    const Variant sent = CodePageToWide(request, 936);
    EXPECT_EQ(sent, request);
    const Variant back = WideToCodePage(sent, 936);
    EXPECT_EQ(back, request) << DebugString(back);
    EXPECT_EQ(QString::fromUtf8(back[0].ToString()), options);
    EXPECT_EQ(back[2].At(1, 1).Type(), VarType::String);
    EXPECT_EQ(QString::fromUtf8(back[2].At(1, 1).ToString()), QStringLiteral("张三"));

    // The server's answer holding the conditions as bytes of the code page.
    Variant answer = back;
    // The answer echoes some conditions as code-page bytes. WideToCodePage decodes bytes inside
    // arrays, so the answer still equals the original request.
    answer[1][1] = Variant::Bytes("\xD0\xBD\xD7\xCA\xB1\xA8\xB1\xED");  // 薪资报表
    answer[2].At(1, 0) = Variant::Bytes("\xC8\xCB\xCA\xC2\xB2\xBF");      // 人事部
    EXPECT_EQ(WideToCodePage(answer, 936), request);
    EXPECT_FALSE(LogExists());
}

TEST_F(CodePageTest, UnconvertibleTextsAreKeptAndLogged) {
    // "中" has no form in code page 437; the other elements are still converted.
    const Variant mixed = WideToCodePage(Variant::ArrayOf({Variant("中"), Variant("abc")}), 437);
    EXPECT_EQ(mixed[0].Type(), VarType::String);
    EXPECT_EQ(mixed[0].ToString(), "中");
    EXPECT_EQ(mixed[1].Type(), VarType::String);
    EXPECT_EQ(mixed[1].ToString(), "abc");
    ASSERT_TRUE(LogExists());
    EXPECT_TRUE(Log().startsWith(QStringLiteral("[2004/03/15 09:08:07:006] LINE[2735] "))) << Log().toStdString();

    // An unknown code page leaves the text as it is and adds a log line naming the page.
    const Variant unknown = WideToCodePage(Variant("abc"), 12345);
    EXPECT_EQ(unknown.Type(), VarType::String);

    // 0xFF starts no character in code page 936.
    const Variant bad = CodePageToWide(Variant::Bytes("\xFF\xFF"), 936);
    // Bytes that do not decode stay bytes, unchanged.
    EXPECT_EQ(bad.Type(), VarType::Bytes);
    EXPECT_EQ(bad.ToString(), "\xFF\xFF");

    const QStringList lines = Log().split(u'\n', Qt::SkipEmptyParts);
    // One log line per failure, in order: the unconvertible text, the unknown page, then the
    // undecodable bytes.
    ASSERT_EQ(lines.size(), 3) << Log().toStdString();
    EXPECT_TRUE(lines[1].contains(QStringLiteral("] LINE[2735] ")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("12345")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("] LINE[115] ")));
}

TEST_F(CodePageTest, CountedListTextDecodesSingleByteItemsWithSystemCodePage) {
    // The single-byte item is decoded with the page taken from KVN_SYSTEM_CODEPAGE. Each item, the
    // number written in decimal, is followed by the separator.
    ScopedEnv cp("KVN_SYSTEM_CODEPAGE", "936");
    const QString m(QChar(0x03));
    EXPECT_EQ(CountedListText(QStringLiteral("P"), Variant::ArrayOf({Variant(1), Variant::Bytes(kZhongWenGbk)})),
              QStringLiteral("P") + m + u'1' + m + QStringLiteral("中文") + m);
}

}  // namespace
}  // namespace kv
