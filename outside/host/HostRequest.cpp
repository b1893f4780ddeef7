/*
 * Builds the Variant request that kvhost hands to ApplyRequest, from a size-bounded JSON file, a
 * mode, or both. BuildHostRequest reads the file, normalizes its encoding with RequestTextAsUtf8
 * and converts it with VariantFromJson, which recurses through FromJsonValue. It then checks the
 * outer shape and applies the mode override, and each stage's failure text is wrapped with the
 * file name. ApplyRequestParams then places the finished request as element 1 of the call's
 * arguments.
 */
#include "HostRequest.h"

#include <QStringDecoder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>
#include <vector>

#include "kv/BoundedFile.h"

namespace kv::host {

namespace {

// Deeper nesting than any request has is refused rather than recursed into.
constexpr int kMaxDepth = 32;

Variant NumberVariant(double d) {
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    if (std::trunc(d) == d && d >= kMin && d <= kMax) return Variant(static_cast<std::int32_t>(d));
    return Variant(d);
}

std::optional<Variant> FromJsonValue(const QJsonValue& v, int depth, QString* error) {
    switch (v.type()) {
    case QJsonValue::Null: return Variant::Null();
    case QJsonValue::Bool: return Variant(v.toBool());
    case QJsonValue::Double: return NumberVariant(v.toDouble());
    case QJsonValue::String: return Variant(v.toString().toStdString());
    case QJsonValue::Array: {
        // The top value has depth 0 and each nested array one more, so 32 levels of arrays pass
        // and an array at the 33rd level is refused. Scalars never add to the depth.
        if (depth >= kMaxDepth) {
            *error = QStringLiteral("arrays nested deeper than %1").arg(kMaxDepth);
            return std::nullopt;
        }
        std::vector<Variant> items;
        for (const QJsonValue& item : v.toArray()) {
            // The first failing element stops the walk, and its reason is already in *error.
            std::optional<Variant> element = FromJsonValue(item, depth + 1, error);
            if (!element) return std::nullopt;
            items.push_back(std::move(*element));
        }
        return Variant::ArrayOf(std::move(items));
    }
    case QJsonValue::Object: *error = QStringLiteral("a JSON object has no Variant form; use arrays"); return std::nullopt;
    default: *error = QStringLiteral("a value of unknown type"); return std::nullopt;
    }
}

// Only the outer form is checked: two elements, the second an array. The type of element 0 and the
// inner contents are not checked here.
bool IsRequestShape(const Variant& v) { return v.IsArray() && v.ElementCount() == 2 && v[1].IsArray(); }

Variant ModeOnlyRequest(int mode) {
    const Variant nothing = Variant::ArrayOf({Variant::ArrayOf(std::vector<Variant>{}),
                                              Variant::ArrayOf(std::vector<Variant>{})});
    return Variant::ArrayOf({Variant(static_cast<std::int32_t>(mode)), Variant::ArrayOf({Variant(true), nothing})});
}

}  // namespace

std::optional<QByteArray> RequestTextAsUtf8(const QByteArray& bytes, QString* error) {
    if (bytes.startsWith("\xEF\xBB\xBF")) return bytes.mid(3);
    const bool littleEndian = bytes.startsWith("\xFF\xFE"), bigEndian = bytes.startsWith("\xFE\xFF");
    if (littleEndian || bigEndian) {
        // A UTF-32 little-endian mark begins with the UTF-16 little-endian one, so the two NUL
        // bytes that follow tell them apart.
        if (littleEndian && bytes.startsWith(QByteArray("\xFF\xFE\0\0", 4))) {
            *error = QStringLiteral("the file is UTF-32; save it as UTF-8");
            return std::nullopt;
        }
        // The size still includes the 2-byte mark, which does not change its parity: the mark plus
        // 5 bytes is 7 and is refused.
        if (bytes.size() % 2 != 0) {
            *error = QStringLiteral("the file starts as UTF-16 but has an odd number of bytes");
            return std::nullopt;
        }
        QStringDecoder decode(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString text = decode(bytes.mid(2));
        // QStringDecoder records malformed input, such as an unpaired surrogate, in hasError
        // instead of failing the call.
        if (decode.hasError()) {
            *error = QStringLiteral("the file starts as UTF-16 but is not valid UTF-16");
            return std::nullopt;
        }
        return text.toUtf8();
    }
    // UTF-16 or UTF-32 without a byte order mark: JSON text never holds a NUL byte.
    if (bytes.contains('\0')) {
        *error = QStringLiteral("the file holds NUL bytes (UTF-16 or UTF-32 without a byte order mark?); "
                                "save it as UTF-8");
        return std::nullopt;
    }
    // Any other text is passed on unchanged for the JSON parser.
    return bytes;
}

std::optional<Variant> VariantFromJson(const QByteArray& json, QString* error) {
    // A top-level scalar is valid JSON too; wrapping it lets one parser take both.
    QJsonParseError parseError{};
    // For example, "1,2" becomes [1,2], which parses but has two elements and is refused as not a
    // single value. "{}" parses here and is refused later in FromJsonValue.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + json + "]", &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) {
        *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                             : QStringLiteral("not a single JSON value");
        return std::nullopt;
    }
    return FromJsonValue(doc.array().first(), 0, error);
}

std::optional<Variant> BuildHostRequest(const QString& file, std::optional<int> mode, QString* error) {
    // The error is cleared first, so a call with neither a file nor a mode returns nullopt with an
    // empty error, which tells the caller there is no request rather than a bad one.
    error->clear();
    if (file.isEmpty()) {
        if (!mode) return std::nullopt;
        return ModeOnlyRequest(*mode);
    }
    std::string bytes, why;
    // The read itself enforces kMaxRequestBytes, so an oversized file fails here with the reader's
    // reason.
    if (!ReadRegularFile(file.toStdString(), kMaxRequestBytes, bytes, &why)) {
        *error = QStringLiteral("cannot read the request: %1").arg(QString::fromStdString(why));
        return std::nullopt;
    }
    const std::optional<QByteArray> json = RequestTextAsUtf8(QByteArray::fromStdString(bytes), error);
    if (!json) {
        *error = QStringLiteral("the request %1 is not usable: %2").arg(file, *error);
        return std::nullopt;
    }
    std::optional<Variant> request = VariantFromJson(*json, error);
    if (!request) {
        *error = QStringLiteral("the request %1 is not usable: %2").arg(file, *error);
        return std::nullopt;
    }
    if (!IsRequestShape(*request)) {
        *error = QStringLiteral("the request %1 is not [Mode, [IsScheme, values]]").arg(file);
        return std::nullopt;
    }
    // The override replaces whatever the file had in element 0, of any type, with an int32.
    if (mode) (*request)[0] = Variant(static_cast<std::int32_t>(*mode));
    return request;
}

Variant ApplyRequestParams(const Variant& request) { return Variant::ArrayOf({Variant(), request}); }

}  // namespace kv::host
