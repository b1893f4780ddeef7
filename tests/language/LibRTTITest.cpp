// Published properties by name: lookups without regard to case, the results for
// missing objects and properties, handlers saved and restored by name, and
// values set from text along dotted paths.
#include "language/LibRTTI.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <vector>

#include "platform/Controls.h"
#include "platform/Types.h"

// Readable texts in failure messages.
[[maybe_unused]] static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace kv {
namespace rttitest {

// A windowed control with one property of every kind the functions tell apart.
class TProbe : public TCustomControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ GetText WRITE SetText)
    Q_PROPERTY(kv::TStrings* Items READ Items WRITE SetItems)
    Q_PROPERTY(int ItemIndex MEMBER ItemIndex)
    Q_PROPERTY(kv::Enums::TAlignment Alignment MEMBER Alignment)
    Q_PROPERTY(kv::Enums::TShiftState Shift MEMBER Shift)
    Q_PROPERTY(bool Checked MEMBER Checked)
    Q_PROPERTY(double Ratio MEMBER Ratio)
    Q_PROPERTY(short Small MEMBER Small)
    Q_PROPERTY(QChar PasswordChar MEMBER PasswordChar)
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(kv::rttitest::TProbe* Next MEMBER Next)
    Q_PROPERTY(kv::TNotifyEvent OnChange MEMBER OnChange)

public:
    // The list behind Items is created once, with the probe passed as its owner, and Items()
    // always returns that same pointer.
    explicit TProbe(TComponent* owner) : TCustomControl(owner), FItems(new TStringList(this)) {}
    TStrings* Items() const { return FItems; }
    // A write to Items goes through FItems->Assign instead of replacing FItems, so the pointer
    // from Items() stays the one tests compare with GetObjectPropByName.
    void SetItems(TStrings* items) { FItems->Assign(items); }
    // Count has a READ accessor and no WRITE, which makes it the read-only case; its fixed 7 lets
    // tests see that a write to it changed nothing.
    int Count() const { return 7; }

    // Starts at -1, the value the path table expects to survive every rejected integer text.
    int ItemIndex = -1;
    TAlignment Alignment = taLeftJustify;
    TShiftState Shift;
    bool Checked = false;
    double Ratio = 0;
    // A short gives a range of -32768 to 32767, so 70000 and 40000 must be refused while -300
    // fits.
    short Small = 0;
    // Starts as '#', the value that must remain after a rejected two-character text.
    QChar PasswordChar = QLatin1Char('#');
    // The class-typed property that makes nested paths possible; SetUp points it at an inner probe
    // whose own Next stays null, so a path of Next segments cannot go past that inner probe.
    TProbe* Next = nullptr;
    // Left unassigned by the fixture, so it serves as the handler property that has no handler.
    TNotifyEvent OnChange;

private:
    TStringList* FItems;
};

}  // namespace rttitest

namespace {

using rttitest::TProbe;

// Each test gets an outer probe with caption "caption" and items a and b, plus an inner probe
// captioned "inner" that is reachable as Next.
class LibRTTITest : public ::testing::Test {
protected:
    // The table-driven tests call SetUp again for each row; assigning a new probe to FProbe
    // destroys the previous one, so every row starts from this same state.
    void SetUp() override {
        FProbe = std::make_unique<TProbe>(nullptr);
        FProbe->SetCaption("caption");
        FProbe->Items()->SetStrings({"a", "b"});
        // The inner probe is created with the outer probe as owner and the name "next", and only
        // its raw pointer is kept in Next.
        FProbe->Next = CreateNamed<TProbe>(FProbe.get(), "next");
        FProbe->Next->SetCaption("inner");
    }
    TProbe& Probe() { return *FProbe; }

    // The texts of every published property of the probe and its inner probe, to
    // show that a write that must fail touched nothing.
    static QStringList Snapshot(const QObject* object) {
        // propertyCount also counts inherited properties, so the snapshot covers those of the base
        // classes too; a property that has no text form adds an empty value.
        QStringList texts;
        const QMetaObject* meta = object->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QString name = QLatin1String(meta->property(i).name());
            // Each entry is "name=text", so any changed property shows up as a differing string
            // when the lists are compared.
            texts << name + "=" + GetStrPropByName(object, name);
        }
        return texts;
    }
    // Both probes are captured because a path that goes wrong could write to the inner probe
    // instead of the outer one.
    QStringList SnapshotAll() { return Snapshot(FProbe.get()) + Snapshot(FProbe->Next); }

    std::unique_ptr<TProbe> FProbe;
};

// ---- missing objects and properties ------------------------------------------------------

TEST_F(LibRTTITest, MissingObjectOrPropertyGivesEmptyResultsAndWritesNothing) {
    const QStringList before = SnapshotAll();
    struct Case {
        QObject* object;
        const char* name;
    };
    // The cases are a null object, an unknown name, an empty name, a prefix of a real name (there
    // is no prefix matching) and a dotted name, which the by-name functions treat as one name
    // rather than a path.
    const Case cases[] = {{nullptr, "Caption"}, {FProbe.get(), "NoSuchProperty"}, {FProbe.get(), ""},
                          {FProbe.get(), "Capt"}, {FProbe.get(), "Caption.Name"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every reader must give its empty value: false, a null string, 0, an invalid QVariant, a
        // null pointer and an invalid QMetaProperty.
        EXPECT_FALSE(HasProperty(c.object, c.name));
        EXPECT_EQ(GetStrPropByName(c.object, c.name), QString());
        EXPECT_EQ(GetOrdPropByName(c.object, c.name), 0);
        EXPECT_FALSE(GetMethodPropByName(c.object, c.name).isValid());
        EXPECT_EQ(GetObjectPropByName(c.object, c.name), nullptr);
        EXPECT_FALSE(FindPropertyByName(c.object, c.name).isValid());
        // These writers return nothing, so the snapshot after the loop is their only check;
        // SetPropertyByPath must also report false.
        SetStrPropByName(c.object, c.name, "x");
        SetOrdPropByName(c.object, c.name, 5);
        SetMethodPropByName(c.object, c.name, QVariant::fromValue(TNotifyEvent([](TObject*) {})));
        EXPECT_FALSE(SetPropertyByPath(c.object, c.name, "x"));
    }
    EXPECT_EQ(SnapshotAll(), before);
}

TEST_F(LibRTTITest, NamesMatchWithoutRegardToCase) {
    EXPECT_TRUE(HasProperty(&Probe(), "cAPTION"));
    EXPECT_EQ(GetStrPropByName(&Probe(), "CAPTION"), "caption");
    SetStrPropByName(&Probe(), "caption", "new");
    EXPECT_EQ(Probe().Caption(), "new");
    SetOrdPropByName(&Probe(), "itemindex", 3);
    EXPECT_EQ(Probe().ItemIndex, 3);
    // Font is not declared on TProbe, so this also shows that the case-insensitive lookup finds
    // inherited properties.
    EXPECT_EQ(GetObjectPropByName(&Probe(), "fONT"), Probe().Font());
}

TEST_F(LibRTTITest, ObjectPropertyOnlyForClassTypedProperties) {
    // Items and Next are pointer properties, so the objects they hold come back unchanged.
    EXPECT_EQ(GetObjectPropByName(&Probe(), "Items"), Probe().Items());
    EXPECT_EQ(GetObjectPropByName(&Probe(), "Next"), Probe().Next);
    Probe().Next = nullptr;
    // A class-typed property that holds null gives null.
    EXPECT_EQ(GetObjectPropByName(&Probe(), "Next"), nullptr);
    // Caption and OnChange exist but are not class-typed, so they give null as well.
    EXPECT_EQ(GetObjectPropByName(&Probe(), "Caption"), nullptr);
    EXPECT_EQ(GetObjectPropByName(&Probe(), "OnChange"), nullptr);
}

// ---- ordinal and string access --------------------------------------------------------------

TEST_F(LibRTTITest, OrdinalPropertiesReadAndWriteAsNumbers) {
    // An enumeration is written and read as its ordinal: taCenter reads back as 2.
    SetOrdPropByName(&Probe(), "Alignment", taCenter);
    EXPECT_EQ(Probe().Alignment, taCenter);
    EXPECT_EQ(GetOrdPropByName(&Probe(), "Alignment"), 2);
    SetOrdPropByName(&Probe(), "Checked", 1);
    EXPECT_TRUE(Probe().Checked);
    EXPECT_EQ(GetOrdPropByName(&Probe(), "Checked"), 1);
    // A set travels as the bitwise OR of its members and reads back as the same number.
    SetOrdPropByName(&Probe(), "Shift", ssShift | ssCtrl);
    EXPECT_EQ(GetOrdPropByName(&Probe(), "Shift"), ssShift | ssCtrl);
    // A QChar is handled as its character code, so writing '*' stores the asterisk.
    SetOrdPropByName(&Probe(), "PasswordChar", '*');
    EXPECT_EQ(Probe().PasswordChar, QChar('*'));
    EXPECT_EQ(GetOrdPropByName(&Probe(), "PasswordChar"), '*');
    // Out of the type's range, not ordinal, or read-only: nothing is written.
    SetOrdPropByName(&Probe(), "Small", 70000);
    // Nothing is truncated: cut to 16 bits, 70000 would read as 70000 - 65536 = 4464, but Small
    // must stay 0.
    EXPECT_EQ(Probe().Small, 0);
    SetOrdPropByName(&Probe(), "Caption", 5);
    EXPECT_EQ(Probe().Caption(), "caption");
    // Caption (a string) and Ratio (a double) are not ordinal, so reading either gives 0.
    EXPECT_EQ(GetOrdPropByName(&Probe(), "Caption"), 0);
    EXPECT_EQ(GetOrdPropByName(&Probe(), "Ratio"), 0);
    SetOrdPropByName(&Probe(), "Count", 1);
    // Count keeps its 7 because the property has no writer.
    EXPECT_EQ(GetOrdPropByName(&Probe(), "Count"), 7);
}

TEST_F(LibRTTITest, StringAccessGivesTextsOfValuesEnumNamesAndLists) {
    Probe().Alignment = taRightJustify;
    // Unlike GetOrdPropByName, string access gives an enumeration as the name of its value rather
    // than its number.
    EXPECT_EQ(GetStrPropByName(&Probe(), "Alignment"), "taRightJustify");
    EXPECT_EQ(GetStrPropByName(&Probe(), "ItemIndex"), "-1");
    // A string list reads as its lines, each followed by CR LF, the last one included.
    EXPECT_EQ(GetStrPropByName(&Probe(), "Items"), "a\r\nb\r\n");
    // A handler has no text form and reads as a null string.
    EXPECT_EQ(GetStrPropByName(&Probe(), "OnChange"), QString());
    // Text assigned to a list is split at CR LF, so the text still gives two lines even with no
    // break after the last one; SetPropertyByPath refuses this same text for Items, as the path
    // table shows.
    SetStrPropByName(&Probe(), "Items", "x\r\ny");
    EXPECT_EQ(Probe().Items()->ToStringList(), (QStringList{"x", "y"}));
    // Hint is inherited, so string writes also reach base-class properties.
    SetStrPropByName(&Probe(), "Hint", "tip");
    EXPECT_EQ(Probe().Hint(), "tip");
}

// ---- handlers by name ------------------------------------------------------------------------

TEST_F(LibRTTITest, HandlersAreSavedReplacedAndRestoredByName) {
    // Each counter counts the calls of one handler, which shows which handler is installed at each
    // step.
    int original = 0, replacement = 0;
    Probe().OnExit = [&](TObject*) { ++original; };
    // The lower-case name still finds OnExit, and SetMethodPropByName later takes the returned
    // QVariant to restore this handler.
    const QVariant saved = GetMethodPropByName(&Probe(), "onexit");
    ASSERT_TRUE(saved.isValid());
    SetEventPropByName(&Probe(), "OnExit", TNotifyEvent([&](TObject*) { ++replacement; }));
    // This call reaches the replacement and the call after the restore reaches the original, so
    // each counter ends at 1.
    Probe().OnExit(&Probe());
    SetMethodPropByName(&Probe(), "OnExit", saved);
    Probe().OnExit(&Probe());
    EXPECT_EQ(replacement, 1);
    EXPECT_EQ(original, 1);
    // After the restore, GetEventPropByName gives the handler as an assigned TNotifyEvent.
    EXPECT_TRUE(GetEventPropByName<TNotifyEvent>(&Probe(), "OnExit"));

    // A handler of another type writes nothing; an invalid one clears.
    SetMethodPropByName(&Probe(), "OnExit", QVariant::fromValue(TKeyPressEvent([](TObject*, QChar&) {})));
    // The mismatched TKeyPressEvent left the restored handler in place.
    EXPECT_TRUE(Probe().OnExit);
    SetMethodPropByName(&Probe(), "OnExit", QVariant());
    EXPECT_FALSE(Probe().OnExit);
    // An unassigned handler reads as a valid, empty one.
    EXPECT_TRUE(GetMethodPropByName(&Probe(), "OnChange").isValid());
    // The valid QVariant read from an unassigned handler still gives an empty TNotifyEvent.
    EXPECT_FALSE(GetEventPropByName<TNotifyEvent>(&Probe(), "OnChange"));
}

TEST_F(LibRTTITest, OnlyHandlerPropertiesAreMethodProperties) {
    // Class, enumeration, set, string and integer properties, whether declared or inherited, must
    // neither read as methods nor count as events.
    for (const char* name : {"Caption", "Items", "Alignment", "Shift", "Font", "Next", "ItemIndex"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(GetMethodPropByName(&Probe(), name).isValid());
        EXPECT_FALSE(IsEventProperty(FindPropertyByName(&Probe(), name)));
    }
    // OnChange is declared on TProbe, while the other three come from base classes.
    for (const char* name : {"OnChange", "OnKeyPress", "OnClick", "OnMouseDown"})
        EXPECT_TRUE(IsEventProperty(FindPropertyByName(&Probe(), name))) << name;
}

// ---- values from text along paths -------------------------------------------------------------

struct PathCase {
    // The path passed to SetPropertyByPath, with its odd spacing and case kept as written.
    const char* path;
    const char* value;
    // What SetPropertyByPath must return for this row.
    bool set;
    const char* readPath;  // where the result shows
    const char* expected;  // its text afterwards
};

// The text of the property at the end of a dotted path.
QString ReadPath(QObject* object, const QString& path) {
    // Every segment but the last is resolved as an object; if that gives null, the final read
    // gives an empty string, because the by-name functions give empty results for a null object.
    QStringList parts = path.split('.');
    const QString last = parts.takeLast();
    for (const QString& p : parts) object = GetObjectPropByName(object, p);
    return GetStrPropByName(object, last);
}

// Every row runs on a fresh probe, and where set is false the expected text is the value from
// before the call. Hex texts start with $: $0000FF00 is 65280, and $80000005 read as a signed
// 32-bit number is -2147483648 + 5 = -2147483643. Sets read back in member order, so ssAlt|ssShift
// gives ssShift|ssAlt. 99999999999 is above the int range and 40000 above the short range, so both
// are refused.
const PathCase kPathCases[] = {
    // colours: identifiers, hex and decimal numbers
    {"Color", "clRed", true, "Color", "255"},
    {"Color", " clBlue ", true, "Color", "16711680"},
    {"Color", "$0000FF00", true, "Color", "65280"},
    {"Color", "$80000005", true, "Color", "-2147483643"},
    {"Color", "128", true, "Color", "128"},
    {"Color", "clNoSuchColour", false, "Color", "-2147483633"},
    // character sets and fonts
    {"Font.Charset", "GB2312_CHARSET", true, "Font.Charset", "134"},
    {"font.charset", "136", true, "Font.Charset", "136"},
    {"Font.Charset", "GB2312_CHARST", false, "Font.Charset", "1"},
    {"Font.Name", "Tahoma", true, "Font.Name", "Tahoma"},
    {" Font . Color ", "clRed", true, "Font.Color", "255"},
    // cursors
    {"Cursor", "crHourGlass", true, "Cursor", "-11"},
    {"Cursor", "crNoSuch", false, "Cursor", "0"},
    // enumerations by name (any case) or number
    {"Alignment", "taCenter", true, "Alignment", "taCenter"},
    {"Alignment", " tarightjustify ", true, "Alignment", "taRightJustify"},
    {"Alignment", "2", true, "Alignment", "taCenter"},
    {"Alignment", "taMiddle", false, "Alignment", "taLeftJustify"},
    {"Align", "alClient", true, "Align", "alClient"},
    // sets
    {"Shift", "[ssShift, ssCtrl]", true, "Shift", "ssShift|ssCtrl"},
    {"Shift", "ssAlt|ssShift", true, "Shift", "ssShift|ssAlt"},
    {"Shift", "5", true, "Shift", "ssShift|ssCtrl"},
    {"Shift", "[ssShift,ssBogus]", false, "Shift", ""},
    // Booleans
    {"Checked", "True", true, "Checked", "true"},
    {"Checked", "TRUE", true, "Checked", "true"},
    {"Checked", "1", true, "Checked", "true"},
    {"Checked", "yes", false, "Checked", "false"},
    {"Checked", "2", false, "Checked", "false"},
    // integers within their type
    {"ItemIndex", " 42 ", true, "ItemIndex", "42"},
    {"ItemIndex", "-7", true, "ItemIndex", "-7"},
    {"ItemIndex", "abc", false, "ItemIndex", "-1"},
    {"ItemIndex", "4 2", false, "ItemIndex", "-1"},
    {"ItemIndex", "99999999999", false, "ItemIndex", "-1"},
    {"Small", "40000", false, "Small", "0"},
    {"Small", "-300", true, "Small", "-300"},
    {"Tag", "0x10", true, "Tag", "16"},
    // other types
    {"Ratio", "1.5", true, "Ratio", "1.5"},
    {"Ratio", "1,5", false, "Ratio", "0"},
    {"PasswordChar", "*", true, "PasswordChar", "*"},
    {"PasswordChar", "**", false, "PasswordChar", "#"},
    {"Caption", "文本", true, "Caption", "文本"},
    // a whole string list is no text: its lines stay
    {"Items", "x\r\ny", false, "Items", "a\r\nb\r\n"},
    // nested objects
    {"Next.Caption", "deep", true, "Next.Caption", "deep"},
    {"Next.Font.Charset", "GB2312_CHARSET", true, "Next.Font.Charset", "134"},
    // the font's style is a set of names
    {"Font.Style", "[fsBold]", true, "Font.Style", "fsBold"},
    {"Font.Style", "[fsBold, fsUnderline]", true, "Font.Style", "fsBold|fsUnderline"},
    {"font.style", "fsItalic|fsStrikeOut", true, "Font.Style", "fsItalic|fsStrikeOut"},
    {"Font.Style", "[]", true, "Font.Style", ""},
    {"Font.Style", "[fsHeavy]", false, "Font.Style", ""},
    {"Next.Next.Caption", "x", false, "Next.Caption", "inner"},
    {"Caption.Length", "1", false, "Caption", "caption"},
    // not writable, not settable from text, malformed paths
    {"Count", "3", false, "Count", "7"},
    {"Font", "Arial", false, "Font.Name", ""},
    {"OnChange", "x", false, "Caption", "caption"},
    {"", "x", false, "Caption", "caption"},
    {".", "x", false, "Caption", "caption"},
    {"Next..Caption", "x", false, "Next.Caption", "inner"},
};

TEST_F(LibRTTITest, SetPropertyByPathConvertsTextByTheDeclaredType) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(std::string(c.path) + " := " + c.value);
        // Rebuilds the probe so that no row can see the writes of another.
        SetUp();
        // The default font name is not fixed in the table, so it is recorded here for the Font
        // row, whose expected Font.Name is empty.
        const QString fontName = Probe().Font()->Name();
        EXPECT_EQ(SetPropertyByPath(&Probe(), c.path, c.value), c.set);
        const QString expected = QString::fromUtf8(c.expected);
        // An empty expectation for Font.Name means unchanged from before the call; every other
        // readPath is compared with the literal text.
        if (QString(c.readPath) == "Font.Name" && expected.isEmpty())
            EXPECT_EQ(ReadPath(&Probe(), c.readPath), fontName);
        else
            EXPECT_EQ(ReadPath(&Probe(), c.readPath), expected);
    }
}

TEST_F(LibRTTITest, AFailedPathChangesNothingAnywhere) {
    for (const PathCase& c : kPathCases) {
        // Only refused rows run here, and for each of them nothing on either probe may differ
        // afterwards, not just the property named by readPath.
        if (c.set) continue;
        SCOPED_TRACE(c.path);
        SetUp();
        const QStringList before = SnapshotAll();
        SetPropertyByPath(&Probe(), c.path, c.value);
        EXPECT_EQ(SnapshotAll(), before);
    }
}

// Next.Next is null in the fixture, so the 1000-segment path cannot reach Caption; neither path
// may resolve, and both must return false and write nothing.
TEST_F(LibRTTITest, VeryLongPathsFailQuietly) {
    const QStringList before = SnapshotAll();
    QStringList segments;
    for (int i = 0; i < 1000; ++i) segments << "Next";
    EXPECT_FALSE(SetPropertyByPath(&Probe(), segments.join('.') + ".Caption", "x"));
    QStringList fonts;
    for (int i = 0; i < 1000; ++i) fonts << "Font";
    EXPECT_FALSE(SetPropertyByPath(&Probe(), fonts.join('.'), "x"));
    EXPECT_EQ(SnapshotAll(), before);
}

// ---- classic integer text ------------------------------------------------------------------------

TEST(TryStrToInt64Test, AcceptsClassicIntegerForms) {
    struct Case {
        const char* text;
        bool ok;
        qint64 value;
    };
    // Accepted are decimals with spaces or a sign, hex after $ or 0x, and the int64 limits;
    // $FFFFFFFF gives -1 rather than 4294967295, and -$10 gives -16. Refused are one past
    // INT64_MAX, an empty text, a bare $, an exponent, trailing letters, a non-ASCII digit and a
    // space after the sign.
    const Case cases[] = {
        {"0", true, 0},          {" 12 ", true, 12},       {"-12", true, -12},     {"+5", true, 5},
        {"$FF", true, 255},      {"0x1f", true, 31},       {"$FFFFFFFF", true, -1}, {"-$10", true, -16},
        {"9223372036854775807", true, INT64_MAX},          {"-9223372036854775808", true, INT64_MIN},
        {"9223372036854775808", false, 0},                 {"", false, 0},          {"$", false, 0},
        {"1e3", false, 0},       {"12abc", false, 0},      {"٣", false, 0},       {"- 1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qint64 value = 0;
        EXPECT_EQ(TryStrToInt64(QString::fromUtf8(c.text), value), c.ok);
        // The value is compared only on success; after a refusal its content is not checked.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

}  // namespace
}  // namespace kv

#include "LibRTTITest.moc"
