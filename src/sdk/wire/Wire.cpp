// CBOR codec of kv::Variant and of the socket connection's messages, on QtCore's
// CBOR stream classes. The decoder reads the stream itself rather than through
// QCborValue so that every length a peer announces is checked against the bytes
// actually present before anything is built from it.
#include "kv/Wire.h"

#include <QByteArray>
#include <QCborStreamReader>
#include <QCborStreamWriter>

#include <cstring>
#include <limits>

#include "kv/Utf8.h"

namespace kv::wire {
namespace {

// Every error in encoding and decoding goes through here, so callers only ever see EWireError with
// a readable reason.
[[noreturn]] void Fail(const std::string& what) { throw EWireError(what); }

// ---- encoding -------------------------------------------------------------------

class Encoder {
public:
    // The writer appends straight into out_, which is declared before writer_ so that it exists
    // when the writer is built from its address.
    Encoder() : writer_(&out_) {}

    // Text that is not valid UTF-8 cannot be a CBOR text string, so it is sent as a byte string
    // under kTagRawText; Decoder::Text and Decoder::Tagged accept both forms and give back the
    // same bytes.
    void Text(std::string_view text) {
        if (IsValidUtf8(text)) {
            writer_.appendTextString(text.data(), static_cast<qsizetype>(text.size()));
        } else {
            writer_.append(QCborTag(kTagRawText));
            writer_.appendByteString(text.data(), static_cast<qsizetype>(text.size()));
        }
    }

    // Each Variant becomes exactly one CBOR item. depth counts only array nesting and grows in
    // Array, so scalars never fail the nesting check.
    void Value(const Variant& v, int depth) {
        switch (v.Type()) {
        // Empty goes out as CBOR undefined, which the decoder turns back into a default Variant.
        case VarType::Empty: writer_.appendUndefined(); return;
        case VarType::Null: writer_.appendNull(); return;
        case VarType::Bool: writer_.append(v.ToBool()); return;
        case VarType::Int: writer_.append(static_cast<qint64>(v.ToInt())); return;
        case VarType::Double: writer_.append(v.ToDouble()); return;
        // A date is its double value wrapped in kTagDate, so the decoder can tell it from a plain
        // Double.
        case VarType::Date:
            writer_.append(QCborTag(kTagDate));
            writer_.append(v.ToDouble());
            return;
        case VarType::String: Text(v.ToString()); return;
        // Bytes are sent untagged as a byte string; only text uses the raw-text tag, so the two
        // kinds stay apart on decoding.
        case VarType::Bytes: {
            const std::string bytes = v.ToString();
            writer_.appendByteString(bytes.data(), static_cast<qsizetype>(bytes.size()));
            return;
        }
        case VarType::Array: Array(v, depth + 1); return;
        // An automation object has no wire form, so encoding it throws rather than sending
        // something the peer cannot rebuild.
        case VarType::Dispatch: Fail("an automation object cannot be sent over the connection");
        }
        // Reached only when Type() returns a value that no case above handles.
        Fail("unknown value kind");
    }

    // Each element starts again at depth 0, because argument lists are not counted as array
    // nesting.
    void Values(const std::vector<Variant>& values) {
        writer_.startArray(values.size());
        for (const Variant& v : values) Value(v, 0);
        writer_.endArray();
    }

    // These raw pieces are used only by EncodeMessage, which must pair each StartArray with an
    // EndArray before calling Bytes.
    void UInt(quint64 n) { writer_.append(n); }
    void StartArray(quint64 n) { writer_.startArray(n); }
    void EndArray() { writer_.endArray(); }

    // Call only after every container is closed, or the copy holds an unfinished item.
    std::string Bytes() const { return std::string(out_.constData(), static_cast<std::size_t>(out_.size())); }

private:
    // Layout: tag, [[low1, high1 (, low2, high2)], [elements]]. For example, a 1-D array with
    // bounds 0..2 becomes tag, [[0, 2], [e0, e1, e2]]. Elements are written in the order
    // Elements() holds them.
    void Array(const Variant& v, int depth) {
        if (depth > kMaxNesting) Fail("arrays nested more than " + std::to_string(kMaxNesting) + " deep");
        const int dims = v.DimCount();
        writer_.append(QCborTag(kTagArray));
        writer_.startArray(2);
        writer_.startArray(static_cast<quint64>(dims) * 2);
        for (int d = 1; d <= dims; ++d) {
            writer_.append(static_cast<qint64>(v.LowBound(d)));
            writer_.append(static_cast<qint64>(v.HighBound(d)));
        }
        writer_.endArray();
        const auto& elements = v.Elements();
        writer_.startArray(elements.size());
        // Elements reuse this array's depth, and a nested array adds one in Value, so each level
        // of nesting counts once.
        for (const Variant& e : elements) Value(e, depth);
        writer_.endArray();
        // Closes the outer two-item array that holds bounds and elements.
        writer_.endArray();
    }

    QByteArray out_;
    QCborStreamWriter writer_;
};

// ---- decoding -------------------------------------------------------------------

class Decoder {
public:
    // fromRawData does not copy, so the caller's bytes must stay alive for as long as the decoder
    // is used. DecodeVariant and DecodeMessage keep both within one call.
    Decoder(std::string_view bytes, const DecodeLimits& limits)
        : data_(QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()))),
          reader_(data_),
          maxNesting_(limits.maxNesting),
          elementsLeft_(limits.maxElements) {}

    // The check for Invalid runs first, so truncated input reports the reader's own error through
    // Expect. The budget counts every value, including each tagged array and each of its elements
    // but not its bounds. For example, a 1-D array of two ints costs 3.
    Variant Value(int depth) {
        Expect(reader_.type() != QCborStreamReader::Invalid, "a value");
        // Every value built costs far more memory than its one byte of input at
        // least; the budget bounds what a frame can make us build.
        if (elementsLeft_ == 0) Fail("more values than the decoder accepts in one input");
        --elementsLeft_;
        switch (reader_.type()) {
        case QCborStreamReader::UnsignedInteger:
        // Integers of both signs must fit in int32; Int32 rejects anything wider.
        case QCborStreamReader::NegativeInteger: return Variant(Int32());
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
        case QCborStreamReader::Double: return Variant(Float());
        case QCborStreamReader::SimpleType: {
            // Undefined leaves v default-constructed, which mirrors the encoder writing undefined
            // for Empty.
            Variant v;
            if (reader_.isTrue()) v = Variant(true);
            else if (reader_.isFalse()) v = Variant(false);
            else if (reader_.isNull()) v = Variant::Null();
            else if (!reader_.isUndefined()) Fail("unknown simple value");
            Advance();
            return v;
        }
        case QCborStreamReader::ByteArray: return Variant::Bytes(RawString());
        case QCborStreamReader::String: return Variant(Utf8String());
        case QCborStreamReader::Tag: return Tagged(depth);
        // Maps and any other CBOR kinds have no Variant form and are refused.
        default: Fail("unexpected CBOR item where a value was expected");
        }
    }

    // Both definite and indefinite arrays are accepted. With a known count, the loop fails as soon
    // as more elements than announced have been read.
    std::vector<Variant> Values() {
        std::vector<Variant> out;
        const auto count = EnterArray("a list of values");
        while (reader_.hasNext()) {
            out.push_back(Value(0));
            if (count && out.size() > *count) Fail("more elements than announced");
        }
        LeaveArray();
        return out;
    }

    // Mirrors Encoder::Text: a plain text string must be valid UTF-8, while a kTagRawText byte
    // string is taken as is. Any other tag or kind fails.
    std::string Text() {
        if (reader_.isString()) return Utf8String();
        if (reader_.isTag()) {
            const quint64 tag = static_cast<quint64>(reader_.toTag());
            Advance();
            Expect(tag == kTagRawText && reader_.isByteArray(), "a text");
            return RawString();
        }
        Fail("a text was expected");
    }

    // The value is checked before Advance, so an out-of-range number leaves the reader on it when
    // the error is thrown.
    quint64 UInt(quint64 max) {
        Expect(reader_.isUnsignedInteger(), "an unsigned integer");
        const quint64 n = reader_.toUnsignedInteger();
        if (n > max) Fail("number out of range");
        Advance();
        return n;
    }

    // Enters an array; its announced length (when known) must fit in what is left.
    std::optional<std::size_t> EnterArray(const char* what) {
        Expect(reader_.isArray(), what);
        std::optional<std::size_t> count;
        // Every element takes at least one byte, so a count above the bytes left cannot be honest.
        // For example, 1000 announced with 10 bytes left fails before anything is reserved.
        // Indefinite arrays return nullopt.
        if (reader_.isLengthKnown()) {
            const quint64 n = reader_.length();
            if (n > static_cast<quint64>(Remaining())) Fail("array longer than the input");
            count = static_cast<std::size_t>(n);
        }
        if (!reader_.enterContainer()) Fail(ReaderError());
        return count;
    }

    // Indefinite-length arrays fail here, because a fixed shape needs a known count.
    void ExpectArrayOf(std::size_t n, const char* what) {
        const auto count = EnterArray(what);
        if (!count || *count != n) Fail(std::string("malformed ") + what);
    }

    // hasNext can be false because of a read error rather than a real end, so lastError is checked
    // before leaving.
    void LeaveArray() {
        if (reader_.hasNext()) Fail("more elements than expected");
        if (reader_.lastError() != QCborError::NoError) Fail(ReaderError());
        if (!reader_.leaveContainer()) Fail(ReaderError());
    }

    // A valid value followed by extra bytes is refused, so each input holds exactly one item.
    void ExpectEnd() {
        if (reader_.currentOffset() != data_.size()) Fail("trailing bytes after the value");
    }

private:
    // The reader's own error, such as truncation, is reported in preference to the generic "was
    // expected" message.
    void Expect(bool ok, const char* what) {
        if (ok) return;
        if (reader_.lastError() != QCborError::NoError) Fail(ReaderError());
        Fail(std::string(what) + " was expected");
    }

    std::string ReaderError() {
        const QCborError e = reader_.lastError();
        if (e == QCborError::EndOfFile) return "truncated input";
        return "malformed input: " + e.toString().toStdString();
    }

    // Bytes not yet consumed; this is the upper bound for every announced length.
    qsizetype Remaining() const { return data_.size() - reader_.currentOffset(); }

    // next() returns false only on a stream error, which becomes an exception here.
    void Advance() {
        if (!reader_.next()) Fail(ReaderError());
    }

    // The accepted range is -2^31 to 2^31-1. For example, -2147483648 arrives with an absolute
    // value of 0x80000000 and passes, while -2147483649 fails.
    std::int32_t Int32() {
        Expect(reader_.isInteger(), "an integer");
        qint64 value = 0;
        if (reader_.isUnsignedInteger()) {
            const quint64 n = reader_.toUnsignedInteger();
            if (n > static_cast<quint64>(std::numeric_limits<std::int32_t>::max())) Fail("integer out of range");
            value = static_cast<qint64>(n);
        } else {
            // The absolute value; 0 means it wrapped past 2^64.
            const quint64 n = static_cast<quint64>(reader_.toNegativeInteger());
            if (n == 0 || n > 0x80000000ull) Fail("integer out of range");
            value = -static_cast<qint64>(n);
        }
        Advance();
        // The checks above keep value inside int32, so this narrowing keeps the number unchanged.
        return static_cast<std::int32_t>(value);
    }

    double Float() {
        double d = 0;
        // Half floats go through float, because the reader returns them as qfloat16.
        if (reader_.isFloat16()) d = static_cast<double>(static_cast<float>(reader_.toFloat16()));
        else if (reader_.isFloat()) d = static_cast<double>(reader_.toFloat());
        else if (reader_.isDouble()) d = reader_.toDouble();
        else Fail("a floating-point number was expected");
        Advance();
        return d;
    }

    // The bytes of a text or byte string, chunk by chunk, never more than the input holds.
    std::string RawString() {
        std::string out;
        for (;;) {
            // A negative size signals a reader error. A chunk larger than the remaining input is
            // refused before resize, so a claimed length cannot make us allocate more than the
            // input holds.
            const qsizetype chunk = reader_.currentStringChunkSize();
            if (chunk < 0 || chunk > Remaining()) Fail(chunk < 0 ? ReaderError() : "string longer than the input");
            const std::size_t old = out.size();
            out.resize(old + static_cast<std::size_t>(chunk));
            const auto r = reader_.readStringChunk(out.data() + old, chunk);
            if (r.status == QCborStreamReader::Error) Fail(ReaderError());
            // Shrinks back to what was actually read. Indefinite-length strings loop here once per
            // chunk until EndOfString.
            out.resize(old + static_cast<std::size_t>(r.data));
            if (r.status == QCborStreamReader::EndOfString) return out;
        }
    }

    std::string Utf8String() {
        std::string s = RawString();
        // Only CBOR text strings are checked; raw-text bytes bypass this on purpose, matching
        // Encoder::Text.
        if (!IsValidUtf8(s)) Fail("text is not valid UTF-8");
        return s;
    }

    // The tag number is read first, then Advance moves onto the tagged content that each case
    // inspects.
    Variant Tagged(int depth) {
        const quint64 tag = static_cast<quint64>(reader_.toTag());
        Advance();
        switch (tag) {
        case kTagDate: {
            Expect(reader_.isFloat16() || reader_.isFloat() || reader_.isDouble(), "a date");
            return Variant::Date(Float());
        }
        case kTagRawText:
            Expect(reader_.isByteArray(), "raw text");
            return Variant(RawString());
        // Only tagged arrays add nesting depth; bare arrays are never taken as values.
        case kTagArray: return Array(depth + 1);
        default: Fail("unknown tag " + std::to_string(tag));
        }
    }

    Variant Array(int depth) {
        // A frame nested deeper than maxNesting_ is refused before any of its bounds are read.
        if (depth > maxNesting_) Fail("arrays nested more than " + std::to_string(maxNesting_) + " deep");
        ExpectArrayOf(2, "array");
        const auto boundsCount = EnterArray("array bounds");
        // Two bounds give one dimension and four give two. Indefinite bounds arrays have no count
        // and fail.
        if (!boundsCount || (*boundsCount != 2 && *boundsCount != 4)) Fail("an array must have 1 or 2 dimensions");
        std::int32_t b[4] = {0, 0, 0, 0};
        for (std::size_t i = 0; i < *boundsCount; ++i) b[i] = Int32();
        LeaveArray();
        const int dims = static_cast<int>(*boundsCount / 2);
        // expected is the product of extents. For example, bounds [1, 3, 0, 1] give 3 × 2 = 6. A
        // high bound one below the low one gives extent 0 and an empty array.
        long long expected = 1;
        for (int d = 0; d < dims; ++d) {
            const long long extent = static_cast<long long>(b[2 * d + 1]) - b[2 * d] + 1;
            if (extent < 0) Fail("array bounds out of order");
            // Checked: two extents of 2^32 would wrap to 0 and let an empty element
            // list pass for bounds that claim every index.
            if (extent != 0 && expected > std::numeric_limits<long long>::max() / extent)
                Fail("array bounds claim more elements than can exist");
            expected *= extent;
        }
        // Elements are read before the array is made, so its size is bounded by the
        // input that is really there, not by the bounds it claims.
        std::vector<Variant> elements;
        const auto count = EnterArray("array elements");
        // A known count must match the bounds exactly. An indefinite list is checked element by
        // element below.
        if (count && static_cast<long long>(*count) != expected) Fail("element count does not match the bounds");
        while (reader_.hasNext()) {
            // Stops an indefinite list at the first element past the bounds instead of reading it
            // all first.
            if (static_cast<long long>(elements.size()) >= expected) Fail("element count does not match the bounds");
            elements.push_back(Value(depth));
        }
        LeaveArray();
        // Also catches lists shorter than the bounds claim.
        if (static_cast<long long>(elements.size()) != expected) Fail("element count does not match the bounds");
        // Leaves the outer pair, after both the bounds and the elements have been consumed.
        LeaveArray();

        // The Variant is built only now that its element count is known to be backed by real
        // input. Cells are filled in the order they were sent.
        Variant v = dims == 1 ? Variant::Array(b[0], b[1]) : Variant::Array2(b[0], b[1], b[2], b[3]);
        auto& cells = v.Elements();
        for (std::size_t i = 0; i < elements.size(); ++i) cells[i] = std::move(elements[i]);
        return v;
    }

    // data_ must precede reader_, because reader_ is built from it in the initializer list.
    QByteArray data_;
    QCborStreamReader reader_;
    int maxNesting_;
    // A single budget shared by the whole input, so the limit covers values at every depth
    // together.
    std::size_t elementsLeft_;
};

// Reads the frame length header in network byte order. For example, the bytes 00 00 01 2C give
// 300.
std::uint32_t ReadBigEndian32(const char* p) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t{u[0]} << 24) | (std::uint32_t{u[1]} << 16) | (std::uint32_t{u[2]} << 8) | std::uint32_t{u[3]};
}

std::string FrameTooLarge(std::uint64_t size, std::uint32_t max) {
    return "frame of " + std::to_string(size) + " bytes exceeds the maximum of " + std::to_string(max) + " bytes";
}

}  // namespace

// ---- values -------------------------------------------------------------------------

std::string EncodeVariant(const Variant& value) {
    Encoder e;
    e.Value(value, 0);
    return e.Bytes();
}

// Only the nesting limit is chosen by the caller; the element budget takes kDefaultMaxElements.
Variant DecodeVariant(std::string_view cbor, int maxNesting) {
    return DecodeVariant(cbor, DecodeLimits{maxNesting, kDefaultMaxElements});
}

// The input must be exactly one value; leftover bytes fail in ExpectEnd.
Variant DecodeVariant(std::string_view cbor, const DecodeLimits& limits) {
    Decoder d(cbor, limits);
    Variant v = d.Value(0);
    d.ExpectEnd();
    return v;
}

// ---- messages -------------------------------------------------------------------------

Message CreateMessage(std::string progId) {
    // Only the fields named by the layout before EncodeMessage are set; the rest keep the Message
    // defaults.
    Message m;
    m.op = Op::Create;
    m.text = std::move(progId);
    return m;
}

Message InvokeMessage(std::uint32_t objectId, std::string member, InvokeKind kind, std::vector<Variant> args) {
    Message m;
    m.op = Op::Invoke;
    m.objectId = objectId;
    m.text = std::move(member);
    m.kind = kind;
    m.args = std::move(args);
    return m;
}

Message FetchRowsMessage(std::uint32_t objectId, std::string provider) {
    Message m;
    m.op = Op::FetchRows;
    m.objectId = objectId;
    m.text = std::move(provider);
    return m;
}

Message ReleaseMessage(std::uint32_t objectId) {
    Message m;
    m.op = Op::Release;
    m.objectId = objectId;
    return m;
}

Message CreatedMessage(std::uint32_t objectId) {
    Message m;
    m.op = Op::Created;
    m.objectId = objectId;
    return m;
}

Message ResultMessage(Variant result, std::vector<Variant> args) {
    Message m;
    m.op = Op::Result;
    m.value = std::move(result);
    m.args = std::move(args);
    return m;
}

Message RowsMessage(Variant rows) {
    Message m;
    m.op = Op::Rows;
    m.value = std::move(rows);
    return m;
}

Message ErrorMessage(std::string text) {
    Message m;
    m.op = Op::Error;
    m.text = std::move(text);
    return m;
}

// Layout: a CBOR array led by the operation number.
//   Create [1, progId (, user, credential)]   (the long form: see Message::features)
//   Invoke [2, object, member, kind, [args] (, key)]
//   FetchRows [3, object, name]   Release [4, object]
//   Created [16, object (, features)]         Result [17, value, [args]]
//   Rows [18, value]              Error [31, text]
std::string EncodeMessage(const Message& m) {
    // The comma expressions run left to right, so items are written in the layout order.
    Encoder e;
    switch (m.op) {
    case Op::Create:
        // The long form is used when there is a user or when features is nonzero. With features
        // set and no user, two empty texts are sent, which DecodeMessage reads as the long form
        // without sign-in. It then sets features to kFeatureKeys rather than reading a number.
        e.StartArray(m.user.empty() && m.features == 0 ? 2 : 4), e.UInt(1), e.Text(m.text);
        if (!m.user.empty() || m.features != 0) e.Text(m.user), e.Text(m.credential);
        break;
    case Op::Invoke:
        // The sixth item, the call key, is present only when a key is set.
        e.StartArray(m.key.empty() ? 5 : 6), e.UInt(2), e.UInt(m.objectId), e.Text(m.text),
            e.UInt(static_cast<quint64>(m.kind));
        e.Values(m.args);
        if (!m.key.empty()) e.Text(m.key);
        break;
    case Op::FetchRows:
        e.StartArray(3), e.UInt(3), e.UInt(m.objectId), e.Text(m.text);
        break;
    case Op::Release:
        e.StartArray(2), e.UInt(4), e.UInt(m.objectId);
        break;
    case Op::Created:
        // A third item appears only for nonzero features; zero gives the short form.
        e.StartArray(m.features == 0 ? 2 : 3), e.UInt(16), e.UInt(m.objectId);
        if (m.features != 0) e.UInt(m.features);
        break;
    case Op::Result:
        e.StartArray(3), e.UInt(17);
        e.Value(m.value, 0);
        e.Values(m.args);
        break;
    case Op::Rows:
        e.StartArray(2), e.UInt(18);
        e.Value(m.value, 0);
        break;
    case Op::Error:
        e.StartArray(2), e.UInt(31), e.Text(m.text);
        break;
    default: Fail("unknown message kind");
    }
    // Closes the array opened by whichever case ran.
    e.EndArray();
    return e.Bytes();
}

Message DecodeMessage(std::string_view body, int maxNesting) {
    return DecodeMessage(body, DecodeLimits{maxNesting, kDefaultMaxElements});
}

// The message must be a definite array of at least two items, so count can be dereferenced from
// here on.
Message DecodeMessage(std::string_view body, const DecodeLimits& limits) {
    Decoder d(body, limits);
    const auto count = d.EnterArray("a message");
    if (!count || *count < 2) Fail("malformed message");
    Message m;
    // Operation numbers above 255 are refused before the switch.
    const quint64 op = d.UInt(255);
    auto expectCount = [&](std::size_t n) {
        if (*count != n) Fail("malformed message");
    };
    const quint32 maxId = std::numeric_limits<std::uint32_t>::max();
    switch (op) {
    case 1:
        if (*count != 2 && *count != 4) Fail("malformed message");
        m.op = Op::Create, m.text = d.Text();
        if (*count == 4) {
            m.user = d.Text();
            m.credential = d.Text();
            // Empty both: the long form without signing in.
            if (m.user.empty() && !m.credential.empty()) Fail("malformed sign-in");
            m.features = kFeatureKeys;
        }
        break;
    case 2:
        if (*count != 5 && *count != 6) Fail("malformed message");
        m.op = Op::Invoke;
        m.objectId = static_cast<std::uint32_t>(d.UInt(maxId));
        m.text = d.Text();
        // InvokeKind::Put is the largest value accepted, so the cast happens only after the range
        // check.
        m.kind = static_cast<InvokeKind>(d.UInt(static_cast<quint64>(InvokeKind::Put)));
        m.args = d.Values();
        if (*count == 6) {
            m.key = d.Text();
            // A key, when sent, must be non-empty and at most kMaxCallKeyBytes long.
            if (m.key.empty() || m.key.size() > kMaxCallKeyBytes) Fail("malformed call key");
        }
        break;
    case 3:
        expectCount(3), m.op = Op::FetchRows;
        m.objectId = static_cast<std::uint32_t>(d.UInt(maxId));
        m.text = d.Text();
        break;
    case 4:
        expectCount(2), m.op = Op::Release, m.objectId = static_cast<std::uint32_t>(d.UInt(maxId));
        break;
    case 16:
        if (*count != 2 && *count != 3) Fail("malformed message");
        m.op = Op::Created, m.objectId = static_cast<std::uint32_t>(d.UInt(maxId));
        if (*count == 3) m.features = static_cast<std::uint32_t>(d.UInt(maxId));
        break;
    case 17:
        expectCount(3), m.op = Op::Result;
        m.value = d.Value(0);
        m.args = d.Values();
        break;
    case 18:
        expectCount(2), m.op = Op::Rows, m.value = d.Value(0);
        break;
    case 31:
        expectCount(2), m.op = Op::Error, m.text = d.Text();
        break;
    default: Fail("unknown message kind " + std::to_string(op));
    }
    // LeaveArray refuses items left unread, and ExpectEnd refuses bytes after the message.
    d.LeaveArray();
    d.ExpectEnd();
    return m;
}

// ---- frames -------------------------------------------------------------------------

std::string EncodeFrame(std::string_view body, std::uint32_t maxFrameBytes) {
    // maxFrameBytes is a uint32, so any size that passes this check fits the header. The header is
    // written as four big-endian bytes; for example, 300 becomes 00 00 01 2C.
    if (body.size() > maxFrameBytes) Fail(FrameTooLarge(body.size(), maxFrameBytes));
    const auto n = static_cast<std::uint32_t>(body.size());
    std::string frame;
    frame.reserve(kFrameHeaderBytes + body.size());
    frame.push_back(static_cast<char>((n >> 24) & 0xFF));
    frame.push_back(static_cast<char>((n >> 16) & 0xFF));
    frame.push_back(static_cast<char>((n >> 8) & 0xFF));
    frame.push_back(static_cast<char>(n & 0xFF));
    frame.append(body);
    return frame;
}

std::string EncodeMessageFrame(const Message& message, std::uint32_t maxFrameBytes) {
    return EncodeFrame(EncodeMessage(message), maxFrameBytes);
}

FrameReader::FrameReader(std::uint32_t maxFrameBytes) : max_(maxFrameBytes) {}

// After a refused header, every further Feed throws. The stream cannot be resynchronised once a
// length is rejected.
void FrameReader::Feed(std::string_view bytes) {
    if (failed_) Fail("the connection's byte stream was already refused");
    buffer_.append(bytes);
    CheckPendingHeader();
}

// Checks every header that has arrived, so an oversized frame is refused as soon
// as its length is known, even behind frames not yet taken.
void FrameReader::CheckPendingHeader() {
    // Walks from start_ over the complete frames already buffered and stops at the first body that
    // is not all here. Earlier headers are checked again on each Feed.
    std::size_t pos = start_;
    while (buffer_.size() - pos >= kFrameHeaderBytes) {
        const std::uint32_t n = ReadBigEndian32(buffer_.data() + pos);
        if (n > max_) {
            // The buffer is dropped and failed_ is set before throwing, so Take returns nothing
            // and later Feeds are refused.
            failed_ = true;
            buffer_.clear();
            buffer_.shrink_to_fit();
            start_ = 0;
            Fail(FrameTooLarge(n, max_));
        }
        if (buffer_.size() - pos - kFrameHeaderBytes < n) return;
        pos += kFrameHeaderBytes + n;
    }
}

std::optional<std::string> FrameReader::Take() {
    // Returns nothing until the header and the whole body are buffered; the bytes stay in place
    // for the next call.
    if (failed_ || Buffered() < kFrameHeaderBytes) return std::nullopt;
    const std::uint32_t n = ReadBigEndian32(buffer_.data() + start_);
    if (Buffered() - kFrameHeaderBytes < n) return std::nullopt;
    std::string body = buffer_.substr(start_ + kFrameHeaderBytes, n);
    start_ += kFrameHeaderBytes + n;
    // A drained buffer is reset. Otherwise the consumed front is erased once it passes half the
    // buffer, which bounds memory while keeping erases rare.
    if (start_ == buffer_.size()) {
        buffer_.clear();
        start_ = 0;
    } else if (start_ > buffer_.size() / 2) {
        buffer_.erase(0, start_);
        start_ = 0;
    }
    return body;
}

}  // namespace kv::wire
