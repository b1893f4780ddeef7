// The wire codec: values survive the trip exactly, hostile input is refused
// without crashing or reserving what it announces.
#include <QByteArray>
#include <QCborStreamWriter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kv/Wire.h"

namespace kv {
namespace {

using wire::EWireError;

// Same kind, same value, same bounds, all the way down (stricter than ==, which
// need not tell Bytes from String).
::testing::AssertionResult Identical(const Variant& a, const Variant& b, const std::string& at = "value") {
    // Kinds are compared first, so a String and a Bytes holding the same bytes fail here, before
    // ToString could make them look equal.
    if (a.Type() != b.Type()) return ::testing::AssertionFailure() << at << ": kinds differ";
    switch (a.Type()) {
    case VarType::Empty:
    case VarType::Null: return ::testing::AssertionSuccess();
    case VarType::Bool:
        return a.ToBool() == b.ToBool() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << at;
    case VarType::Int:
        return a.ToInt() == b.ToInt() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << at;
    case VarType::Double:
    case VarType::Date: {
        const double x = a.ToDouble(), y = b.ToDouble();
        // NaN never equals itself, so two NaNs count as the same; 0.0 == -0.0 is true, so the sign
        // bit is also checked to keep -0.0 from passing as 0.0.
        const bool same = (std::isnan(x) && std::isnan(y)) || (x == y && std::signbit(x) == std::signbit(y));
        return same ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << at << ": " << x << " vs " << y;
    }
    case VarType::String:
    case VarType::Bytes:
        // Both sides are already known to be the same kind here, so comparing the ToString results
        // is enough for String and Bytes alike.
        return a.ToString() == b.ToString() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << at;
    case VarType::Array: {
        // Bounds are checked dimension by dimension before the elements, so a shifted array (1..3
        // against 0..2) fails even when its contents match.
        if (a.DimCount() != b.DimCount()) return ::testing::AssertionFailure() << at << ": dimensions differ";
        for (int d = 1; d <= a.DimCount(); ++d)
            if (a.LowBound(d) != b.LowBound(d) || a.HighBound(d) != b.HighBound(d))
                return ::testing::AssertionFailure() << at << ": bounds of dimension " << d << " differ";
        const auto& x = a.Elements();
        const auto& y = b.Elements();
        if (x.size() != y.size()) return ::testing::AssertionFailure() << at << ": sizes differ";
        for (std::size_t i = 0; i < x.size(); ++i) {
            // Each level extends the path, so a mismatch deep inside reports where it is, such as
            // "value[3][0]".
            auto r = Identical(x[i], y[i], at + "[" + std::to_string(i) + "]");
            if (!r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    // A dispatch value is a failure even against itself; such values are refused by the encoder
    // and never come back from a decode.
    case VarType::Dispatch: return ::testing::AssertionFailure() << at << ": dispatch";
    }
    // Reached only for a kind that none of the cases above handles.
    return ::testing::AssertionFailure() << at;
}

// Each int is truncated to one char, so values in 0..255 land as exactly that byte; used for raw
// CBOR that the Qt writer would not produce.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

// Crafts CBOR by hand for inputs our encoder would never make.
template <class Fn>
std::string Cbor(Fn write) {
    QByteArray out;
    // The writer fills out while write runs; the result is copied into a std::string so tests can
    // slice and concatenate it like encoder output.
    QCborStreamWriter w(&out);
    write(w);
    return std::string(out.constData(), static_cast<std::size_t>(out.size()));
}

Variant Grid() {
    // Two rows (0..1) by three columns (1..3) give six cells, each of a different kind, including
    // a Bytes cell and an Empty inside a nested array, so one value exercises most encodings.
    Variant g = Variant::Array2(0, 1, 1, 3);
    g.At(0, 1) = Variant("name");
    g.At(1, 1) = Variant(std::int32_t{7});
    g.At(0, 2) = Variant::Bytes("\xB9\xAB");
    g.At(1, 2) = Variant::Null();
    g.At(0, 3) = Variant::ArrayOf({Variant(true), Variant()});
    g.At(1, 3) = Variant::Date(45000.25);
    return g;
}

Variant Nested(int depth) {
    Variant v = Variant(std::int32_t{1});
    // Each pass wraps the previous value in a one-element array, so Nested(3) is three arrays
    // around the int 1 and Nested(0) is the bare int.
    for (int i = 0; i < depth; ++i) v = Variant::ArrayOf({v});
    return v;
}

struct RoundTripCase {
    const char* name;
    Variant value;
};

// gtest prints a failing case by its name instead of trying to dump the Variant.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class WireRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(WireRoundTrip, DecodesToTheIdenticalValue) {
    const Variant& v = GetParam().value;
    // Encode, decode, then compare with Identical rather than ==, so a change of kind, such as a
    // whole Double coming back as an Int, counts as a failure.
    EXPECT_TRUE(Identical(wire::DecodeVariant(wire::EncodeVariant(v)), v));
}

Variant Bounded(int low, int high) {
    Variant a = Variant::Array(low, high);
    // Element i holds i*10, so Bounded(-2, 1) holds -20, -10, 0, 10 at indices -2..1; a lost lower
    // bound shows up in the contents as well as the bounds.
    for (int i = low; i <= high; ++i) a[i] = Variant(static_cast<std::int32_t>(i * 10));
    return a;
}

// The generator uses each case's own name as the test suffix, so names must stay unique and be
// valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, WireRoundTrip,
    ::testing::Values(
        RoundTripCase{"Empty", Variant()}, RoundTripCase{"Null", Variant::Null()},
        RoundTripCase{"True", Variant(true)}, RoundTripCase{"False", Variant(false)},
        RoundTripCase{"IntZero", Variant(std::int32_t{0})},
        RoundTripCase{"IntMax", Variant(std::numeric_limits<std::int32_t>::max())},
        RoundTripCase{"IntMin", Variant(std::numeric_limits<std::int32_t>::min())},
        RoundTripCase{"Double", Variant(3.141592653589793)}, RoundTripCase{"NegativeZero", Variant(-0.0)},
        RoundTripCase{"WholeDouble", Variant(2.0)},  // stays a Double, not an Int
        RoundTripCase{"Infinity", Variant(std::numeric_limits<double>::infinity())},
        RoundTripCase{"NaN", Variant(std::numeric_limits<double>::quiet_NaN())},
        RoundTripCase{"Date", Variant::Date(45383.6875)}, RoundTripCase{"EmptyString", Variant("")},
        RoundTripCase{"Chinese", Variant("\xE5\xB7\xA5\xE8\xB5\x84")},
        RoundTripCase{"StringNotUtf8", Variant(std::string("\xB9\xAB\xCB\xBE"))},
        RoundTripCase{"StringWithNul", Variant(std::string("a\0b", 3))},
        RoundTripCase{"StringWithSurrogate", Variant(std::string("\xED\xA0\x80"))},
        RoundTripCase{"StringOverlong", Variant(std::string("\xC0\xAF"))},
        RoundTripCase{"StringCutMidCharacter", Variant(std::string("\xE5\xB7"))},
        RoundTripCase{"StringLargestCodePoint", Variant(std::string("\xF4\x8F\xBF\xBF"))},
        RoundTripCase{"Bytes", Variant::Bytes("\xB9\xAB\xCB\xBE")}, RoundTripCase{"EmptyBytes", Variant::Bytes("")},
        RoundTripCase{"AsciiBytes", Variant::Bytes("abc")},
        RoundTripCase{"ArrayFromOne", Bounded(1, 12)}, RoundTripCase{"ArrayNegativeBounds", Bounded(-2, 1)},
        RoundTripCase{"EmptyArray", Variant::Array(0, -1)}, RoundTripCase{"TwoDimensional", Grid()},
        RoundTripCase{"EmptyRowsGrid", Variant::Array2(0, 0, 0, 5)},
        RoundTripCase{"DeepButAllowed", Nested(wire::kMaxNesting)}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

class NoTransfer : public IDispatchObject {
public:
    // Returns Empty for every call; the class only serves to put a dispatch object into a Variant.
    Variant Invoke(const std::string&, InvokeKind, std::vector<Variant>&) override { return Variant(); }
};

TEST(WireEncode, RefusesWhatCannotTravel) {
    const Variant object(DispatchPtr(std::make_shared<NoTransfer>()));
    EXPECT_THROW(wire::EncodeVariant(object), EWireError);
    // The dispatch object sits after a valid element, so the encoder must refuse it inside arrays,
    // not only at the top level.
    EXPECT_THROW(wire::EncodeVariant(Variant::ArrayOf({Variant(std::int32_t{1}), object})), EWireError);
    // One level past kMaxNesting is refused while encoding, while DeepButAllowed shows that
    // exactly kMaxNesting levels still round-trip.
    EXPECT_THROW(wire::EncodeVariant(Nested(wire::kMaxNesting + 1)), EWireError);
}

TEST(WireDecode, RefusesEveryTruncation) {
    // Mixing a grid, text and a date puts cut points inside headers, string bodies, floating-point
    // payloads and nested arrays.
    const std::string full = wire::EncodeVariant(Variant::ArrayOf({Grid(), Variant("text"), Variant::Date(1.5)}));
    // Every proper prefix, from empty up to one byte short, must throw; none may decode as a
    // shorter valid value.
    for (std::size_t n = 0; n < full.size(); ++n)
        EXPECT_THROW(wire::DecodeVariant(std::string_view(full).substr(0, n)), EWireError) << "prefix of " << n;
}

struct BadInput {
    const char* name;
    std::string bytes;
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class WireDecodeRefuses : public ::testing::TestWithParam<BadInput> {};

TEST_P(WireDecodeRefuses, WithAnError) { EXPECT_THROW(wire::DecodeVariant(GetParam().bytes), EWireError); }

// A nesting bomb far deeper than the limit: must end in an error, not a stack overflow.
std::string DeepBomb(int levels) {
    return Cbor([levels](QCborStreamWriter& w) {
        for (int i = 0; i < levels; ++i) {
            // Each level is a tagged array of bounds 0..0 and a one-element list whose single
            // element opens the next level, so depth grows by one per pass.
            w.append(QCborTag(wire::kTagArray));
            w.startArray(2);
            w.startArray(2), w.append(0), w.append(0), w.endArray();
            w.startArray(1);
        }
        // The enclosing arrays are never closed; the test only demands an EWireError, which the
        // nesting limit must raise long before 100000 levels.
        w.appendUndefined();
    });
}

// Each input here must throw EWireError: trailing bytes after a valid value, integers just outside
// int32 (2^31 and -2^31-1), text that is not valid UTF-8, maps, arrays without the array tag,
// unknown tags, and lengths that announce more than follows.
INSTANTIATE_TEST_SUITE_P(
    Malformed, WireDecodeRefuses,
    ::testing::Values(
        BadInput{"Nothing", ""}, BadInput{"TrailingBytes", wire::EncodeVariant(Variant(true)) + "x"},
        BadInput{"IntAboveInt32", Cbor([](QCborStreamWriter& w) { w.append(qint64{1} << 31); })},
        BadInput{"IntBelowInt32", Cbor([](QCborStreamWriter& w) { w.append(-(qint64{1} << 31) - 1); })},
        BadInput{"SmallestNegative64", Bytes({0x3B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        BadInput{"TextNotUtf8", Bytes({0x62, 0xB9, 0xAB})},
        BadInput{"TextWithSurrogate", Bytes({0x63, 0xED, 0xA0, 0x80})},
        BadInput{"TextAboveUnicode", Bytes({0x64, 0xF4, 0x90, 0x80, 0x80})},
        BadInput{"Map", Cbor([](QCborStreamWriter& w) { w.startMap(0), w.endMap(); })},
        BadInput{"UntaggedArray", Cbor([](QCborStreamWriter& w) { w.startArray(0), w.endArray(); })},
        BadInput{"UnknownTag", Cbor([](QCborStreamWriter& w) { w.append(QCborTag(1)), w.append(0); })},
        BadInput{"DateNotANumber", Cbor([](QCborStreamWriter& w) { w.append(QCborTag(wire::kTagDate)), w.append(QLatin1String("x")); })},
        BadInput{"SimpleValue", Bytes({0xF0})},
        // Announces 2^64-1 elements / bytes with almost nothing behind.
        BadInput{"HugeArrayLength", Bytes({0xDA, 0x00, 0x4B, 0x56, 0x03, 0x82, 0x82, 0x00, 0x00, 0x9B, 0xFF, 0xFF, 0xFF,
                                           0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        BadInput{"HugeByteString", Bytes({0x5B, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x41})},
        BadInput{"HugeText", Bytes({0x7A, 0x7F, 0xFF, 0xFF, 0xFF, 0x41})},
        // Bounds that claim two thousand million elements, with one present.
        BadInput{"BoundsLie", Cbor([](QCborStreamWriter& w) {
                     // An array travels as the array tag over a two-item array: a flat list of
                     // low/high bounds, then the elements; bounds 0..2147483646 claim 2147483647
                     // elements while only one follows.
                     w.append(QCborTag(wire::kTagArray));
                     w.startArray(2);
                     w.startArray(2), w.append(0), w.append(2147483646), w.endArray();
                     w.startArray(1), w.append(1), w.endArray();
                     w.endArray();
                 })},
        BadInput{"BoundsLieIndefinite", Cbor([](QCborStreamWriter& w) {
                     // The same claim with an indefinite-length element list, so no count is known
                     // up front; the decoder must still refuse rather than reserve room for what
                     // the bounds announce.
                     w.append(QCborTag(wire::kTagArray));
                     w.startArray(2);
                     w.startArray(2), w.append(0), w.append(2147483646), w.endArray();
                     w.startArray(), w.append(1), w.endArray();
                     w.endArray();
                 })},
        BadInput{"TooManyElements", Cbor([](QCborStreamWriter& w) {
                     // Bounds 1..1 call for one element but two follow; surplus elements are
                     // refused as well as missing ones.
                     w.append(QCborTag(wire::kTagArray));
                     w.startArray(2);
                     w.startArray(2), w.append(1), w.append(1), w.endArray();
                     w.startArray(), w.append(1), w.append(2), w.endArray();
                     w.endArray();
                 })},
        // Both dimensions span the whole int32 range: 2^32 x 2^32 wraps to 0 in 64
        // bits, which must not pass for "no elements".
        BadInput{"BoundsProductWraps", Cbor([](QCborStreamWriter& w) {
                     // Four bounds make two dimensions, each spanning 2^32 indexes; 2^32 * 2^32 =
                     // 2^64 wraps to 0 in 64 bits and would match the empty element list if the
                     // product went unchecked.
                     w.append(QCborTag(wire::kTagArray));
                     w.startArray(2);
                     w.startArray(4);
                     for (int d = 0; d < 2; ++d)
                         w.append(qint64{std::numeric_limits<std::int32_t>::min()}),
                             w.append(qint64{std::numeric_limits<std::int32_t>::max()});
                     w.endArray();
                     w.startArray(0), w.endArray();
                     w.endArray();
                 })},
        BadInput{"BoundsReversed", Cbor([](QCborStreamWriter& w) {
                     // Low 5 lies above high 1; unlike the empty shape 0..-1, which round-trips in
                     // EmptyArray, this is refused.
                     w.append(QCborTag(wire::kTagArray));
                     w.startArray(2);
                     w.startArray(2), w.append(5), w.append(1), w.endArray();
                     w.startArray(0), w.endArray();
                     w.endArray();
                 })},
        BadInput{"ThreeDimensions", Cbor([](QCborStreamWriter& w) {
                     // Six bounds of 0..0 make three dimensions of one element each, matching the
                     // single element given, so only the dimension count is at fault.
                     w.append(QCborTag(wire::kTagArray));
                     w.startArray(2);
                     w.startArray(6);
                     for (int i = 0; i < 6; ++i) w.append(0);
                     w.endArray();
                     w.startArray(1), w.append(1), w.endArray();
                     w.endArray();
                 })},
        BadInput{"NestingBomb", DeepBomb(100000)}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// Bounds from outside are multiplied without wrapping; an empty dimension still
// makes a valid empty array, however wide the other one is.
TEST(VariantArray, BoundsWhoseProductOverflowsAreRefused) {
    constexpr int lo = std::numeric_limits<std::int32_t>::min();
    constexpr int hi = std::numeric_limits<std::int32_t>::max();
    // Each dimension spans 2^32 indexes, so the product 2^64 overflows and must throw rather than
    // wrap.
    EXPECT_THROW(Variant::Array2(lo, hi, lo, hi), EVariantError);
    // 65537 * 65537 = 4295098369 fits in 64 bits yet is still refused, so a size ceiling applies
    // on top of the overflow check.
    EXPECT_THROW(Variant::Array2(0, 65536, 0, 65536), EVariantError);
    // A second dimension of 0..-1 holds nothing, so the element count is 0 however wide the first
    // dimension is.
    const Variant empty = Variant::Array2(lo, hi, 0, -1);
    EXPECT_EQ(empty.ElementCount(), 0u);
    // No index is valid in an empty dimension, so any element access throws.
    EXPECT_THROW((void)empty.At(0, 0), EVariantError);
    Variant grown = Variant::Array2(lo, hi, 0, -1);
    // Growing this shape to a bound of hi must throw, and the failed Redim must leave the array as
    // it was, still empty.
    EXPECT_THROW(grown.Redim(hi), EVariantError);
    EXPECT_EQ(grown.ElementCount(), 0u);

    // The same shapes over the wire: the empty one travels, the wrapping one does not.
    const Variant back = wire::DecodeVariant(wire::EncodeVariant(empty));
    // The full int32 bounds survive the trip even though no elements stand behind them.
    EXPECT_EQ(back.LowBound(1), lo);
    EXPECT_EQ(back.HighBound(1), hi);
    EXPECT_EQ(back.ElementCount(), 0u);
}

// A frame of one-byte elements would make the decoder build tens of bytes per
// input byte; the element budget stops it early, whatever the frame size.
TEST(WireDecode, ElementBudgetBoundsWhatOneInputBuilds) {
    // One element more than the default budget; each 0 is a single CBOR byte, so the whole input
    // stays small.
    const std::size_t n = wire::kDefaultMaxElements + 1;
    const std::string many = Cbor([n](QCborStreamWriter& w) {
        w.append(QCborTag(wire::kTagArray));
        w.startArray(2);
        w.startArray(2), w.append(1), w.append(static_cast<qint64>(n)), w.endArray();
        w.startArray(n);
        for (std::size_t i = 0; i < n; ++i) w.append(0);
        w.endArray();
        w.endArray();
    });
    // If the input exceeded the frame limit, the frame check rather than the element budget could
    // be what refuses it.
    EXPECT_LT(many.size(), wire::kDefaultMaxFrameBytes) << "fits in a frame, so only the budget can stop it";
    EXPECT_THROW(wire::DecodeVariant(many), EWireError);
    // A small message decodes fine, so the later throw comes from the budget and not from
    // DecodeMessage itself.
    const std::string body = wire::EncodeMessage(wire::ResultMessage(Variant(), {}));
    EXPECT_NO_THROW(wire::DecodeMessage(body));
    // With a budget of n+1 the array decodes (the array counts as one, plus its n elements);
    // carried in a Rows message and decoded under default limits it is refused again.
    EXPECT_THROW(wire::DecodeMessage(wire::EncodeMessage(wire::RowsMessage(wire::DecodeVariant(many, wire::DecodeLimits{
                                                             wire::kMaxNesting, n + 1})))),
                 EWireError)
        << "the budget holds for messages as for values";
    // Nested arrays count every element at every level.
    Variant nested = Variant::Array(1, 2);
    // The outer array, its two elements and the three inner ones make 1 + 2 + 3 = 6 counted
    // values.
    nested[1] = Variant::ArrayOf({Variant(1), Variant(2)});
    nested[2] = Variant::ArrayOf({Variant(3)});
    const std::string small = wire::EncodeVariant(nested);
    // A budget of 5 is one short of those 6 and throws; 6 decodes to the same value.
    EXPECT_THROW(wire::DecodeVariant(small, wire::DecodeLimits{wire::kMaxNesting, 5}), EWireError);
    EXPECT_TRUE(Identical(wire::DecodeVariant(small, wire::DecodeLimits{wire::kMaxNesting, 6}), nested));
}

TEST(WireDecode, NestingLimitIsTheCallersChoice) {
    // Five array levels around an int: a limit of 4 refuses it and 5 accepts it, so the limit
    // counts array levels and is inclusive.
    const std::string bytes = wire::EncodeVariant(Nested(5));
    EXPECT_THROW(wire::DecodeVariant(bytes, 4), EWireError);
    EXPECT_TRUE(Identical(wire::DecodeVariant(bytes, 5), Nested(5)));
}

// ---- messages ----------------------------------------------------------------------

TEST(WireMessage, EveryKindRoundTrips) {
    // One message of each operation, plus ones with key, features, user and credential set, each
    // round-tripped and compared field by field.
    const std::vector<wire::Message> messages = {
        wire::CreateMessage("ReportCounterS.dmReportCounter"),
        wire::InvokeMessage(7, "ChangeConName", InvokeKind::Method,
                            {Variant::ArrayOf({Variant::Bytes("\xB7\xBD"), Variant("U01")}), Variant(true)}),
        wire::InvokeMessage(0xFFFFFFFFu, "SQLType", InvokeKind::Get, {}),
        wire::InvokeMessage(1, "X", InvokeKind::Put, {Variant()}),
        wire::FetchRowsMessage(3, "pvdConSave"),
        wire::ReleaseMessage(3),
        wire::CreatedMessage(42),
        wire::ResultMessage(Variant("00000001"), {Variant::Null(), Grid()}),
        wire::RowsMessage(Grid()),
        wire::ErrorMessage("no such member \xB9"),  // an error text that is not UTF-8 still travels
        [] {
            wire::Message keyed = wire::InvokeMessage(2, "Request1", InvokeKind::Method, {Variant("r"), Variant("PC")});
            keyed.key = "6f1c2a9e-key";
            return keyed;
        }(),
        [] {  // the long form of Create, not signing in
            wire::Message create = wire::CreateMessage("ReportCounterS.dmReportCounter");
            create.features = wire::kFeatureKeys;
            return create;
        }(),
        [] {  // signing in is always the long form
            wire::Message create = wire::CreateMessage("ReportCounterS.dmReportCounter");
            create.user = "U01";
            create.credential = "secret";
            create.features = wire::kFeatureKeys;
            return create;
        }(),
        [] {
            wire::Message created = wire::CreatedMessage(42);
            created.features = wire::kFeatureKeys;
            return created;
        }(),
    };
    for (const wire::Message& m : messages) {
        const wire::Message back = wire::DecodeMessage(wire::EncodeMessage(m));
        // Failures are labelled with the operation code, since the messages carry no other name.
        SCOPED_TRACE(static_cast<int>(m.op));
        EXPECT_EQ(back.op, m.op);
        EXPECT_EQ(back.objectId, m.objectId);
        EXPECT_EQ(back.text, m.text);
        EXPECT_EQ(back.kind, m.kind);
        ASSERT_EQ(back.args.size(), m.args.size());
        // Arguments and values go through Identical, so a kind that changes in transit fails even
        // when == would pass.
        for (std::size_t i = 0; i < m.args.size(); ++i) EXPECT_TRUE(Identical(back.args[i], m.args[i]));
        EXPECT_TRUE(Identical(back.value, m.value));
        EXPECT_EQ(back.key, m.key);
        EXPECT_EQ(back.user, m.user);
        EXPECT_EQ(back.credential, m.credential);
        EXPECT_EQ(back.features, m.features);
    }
}

TEST(WireMessage, RefusesMalformedMessages) {
    // Each body is a message array wrong in one way: the op code comes first and the number of
    // fields after it depends on the op.
    const std::vector<std::pair<const char*, std::string>> bad = {
        {"not an array", Cbor([](QCborStreamWriter& w) { w.append(1); })},
        {"unknown operation", Cbor([](QCborStreamWriter& w) { w.startArray(2), w.append(9), w.append(1), w.endArray(); })},
        {"missing field", Cbor([](QCborStreamWriter& w) { w.startArray(2), w.append(2), w.append(1), w.endArray(); })},
        {"extra field", Cbor([](QCborStreamWriter& w) {
             // Op 4 takes two items, as the 32-bit id case shows; a third is refused.
             w.startArray(3), w.append(4), w.append(1), w.append(1), w.endArray();
         })},
        {"invoke kind out of range", Cbor([](QCborStreamWriter& w) {
             // Invoke layout is op 2, object id, member, kind, argument array; a kind of 3 is
             // refused.
             w.startArray(5), w.append(2), w.append(1), w.append(QLatin1String("m")), w.append(3);
             w.startArray(0), w.endArray(), w.endArray();
         })},
        {"object id above 32 bits", Cbor([](QCborStreamWriter& w) {
             // 2^32 is one past the largest object id that fits in 32 bits.
             w.startArray(2), w.append(4), w.append(quint64{1} << 32), w.endArray();
         })},
        {"a credential without a user", Cbor([](QCborStreamWriter& w) {
             // Op 1 in its four-item form carries name, user and credential; an empty user
             // alongside a credential is refused.
             w.startArray(4), w.append(1), w.append(QLatin1String("p")), w.append(QLatin1String(""));
             w.append(QLatin1String("secret")), w.endArray();
         })},
        {"created with two feature fields", Cbor([](QCborStreamWriter& w) {
             // Op 16 with four items, one more than the two-item id plus feature field it may
             // carry.
             w.startArray(4), w.append(16), w.append(1), w.append(1), w.append(1), w.endArray();
         })},
        {"indefinite message", Cbor([](QCborStreamWriter& w) { w.startArray(), w.append(4), w.append(1), w.endArray(); })},
        {"member not a text", Cbor([](QCborStreamWriter& w) {
             // Op 3 expects a member text where the integer 7 sits.
             w.startArray(3), w.append(3), w.append(1), w.append(7), w.endArray();
         })},
    };
    for (const auto& [what, bytes] : bad) EXPECT_THROW(wire::DecodeMessage(bytes), EWireError) << what;
}

// ---- frames ------------------------------------------------------------------------

TEST(WireFrame, HeaderIsBigEndianLength) {
    // 0x0102 = 258 body bytes give the header 00 00 01 02, most significant byte first.
    const std::string frame = wire::EncodeFrame(std::string(0x0102, 'x'));
    ASSERT_EQ(frame.size(), 4u + 0x0102);
    EXPECT_EQ(frame.substr(0, 4), Bytes({0x00, 0x00, 0x01, 0x02}));
    // The limit is inclusive: 16 bytes pass a limit of 16, 17 do not.
    EXPECT_THROW(wire::EncodeFrame(std::string(17, 'x'), 16), EWireError);
    EXPECT_NO_THROW(wire::EncodeFrame(std::string(16, 'x'), 16));
}

TEST(WireFrame, ReassemblesFramesFedByteByByte) {
    // The empty middle frame must produce an empty body, distinct from Take returning nothing.
    const std::string stream = wire::EncodeFrame("first") + wire::EncodeFrame("") + wire::EncodeFrame("third one");
    wire::FrameReader reader;
    std::vector<std::string> bodies;
    for (char c : stream) {
        // Draining after every single byte shows Take returns a body only once its header and the
        // whole body have arrived.
        reader.Feed(std::string_view(&c, 1));
        while (auto body = reader.Take()) bodies.push_back(*body);
    }
    EXPECT_EQ(bodies, (std::vector<std::string>{"first", "", "third one"}));
    // Nothing is left behind once all three frames are taken.
    EXPECT_EQ(reader.Buffered(), 0u);
}

TEST(WireFrame, OversizedHeaderIsRefusedBeforeAnyBody) {
    wire::FrameReader reader(1024);
    reader.Feed(Bytes({0xFF, 0xFF}));
    // Two header bytes do not yet give a length, so nothing is returned and nothing thrown.
    EXPECT_FALSE(reader.Take());
    // The moment the length is known (4 GiB - 1), before a single body byte.
    EXPECT_THROW(reader.Feed(Bytes({0xFF, 0xFF})), EWireError);
    // After a refusal the reader stays failed: it drops what it held, refuses further input and
    // returns no more frames.
    EXPECT_TRUE(reader.Failed());
    EXPECT_EQ(reader.Buffered(), 0u);
    EXPECT_THROW(reader.Feed("more"), EWireError);
    EXPECT_FALSE(reader.Take());
}

TEST(WireFrame, MaximumItselfIsAccepted) {
    wire::FrameReader reader(8);
    reader.Feed(wire::EncodeFrame("12345678"));
    // A body of exactly 8 bytes meets a limit of 8.
    EXPECT_EQ(reader.Take(), std::optional<std::string>("12345678"));
    // Nine bytes is one past the limit and throws inside Feed, not later at Take.
    EXPECT_THROW(reader.Feed(wire::EncodeFrame("123456789")), EWireError);
}

TEST(WireFrame, OversizedFrameBehindAGoodOneIsRefusedOnArrival) {
    wire::FrameReader reader(8);
    // The good frame is still waiting when the next header announces 65536 bytes; Feed checks that
    // header in the same call and throws without waiting for Take.
    EXPECT_THROW(reader.Feed(wire::EncodeFrame("ok") + Bytes({0x00, 0x01, 0x00, 0x00})), EWireError);
}

}  // namespace
}  // namespace kv
