/*
 * Turns property names and texts into typed reads and writes through QObject metadata.
 * FindPropertyByName resolves a name exactly first and then without letter case, and every getter
 * and setter here goes through it. Text writes pass through SetPropertyFromText: a string-list
 * object takes the whole text, and any other type goes to ValueFromText, which picks a parser by
 * enumeration first and then by meta type id. Each parser returns an invalid QVariant when the
 * text does not fit, and WriteProperty refuses invalid values, so a failed parse writes nothing.
 * SetPropertyByPath walks dotted segments through object-pointer properties before the final text
 * write.
 */
#include "language/LibRTTI.h"

#include <QByteArray>
#include <QMetaEnum>
#include <QMetaObject>
#include <QMetaType>
#include <QObject>

#include <limits>

#include "platform/Classes.h"
#include "platform/Graphics.h"
#include "platform/Types.h"

namespace kv {

namespace {

// An identifier-to-number converter for integer properties of a declared type.
using IdentConverter = bool (*)(const QString&, int&);

// Adapts IdentToColor to the IdentConverter signature; the TColor is stored into an int, and value
// stays untouched when the identifier is unknown.
bool IdentToColorInt(const QString& ident, int& value) {
    TColor color = 0;
    if (!IdentToColor(ident.trimmed(), color)) return false;
    value = color;
    return true;
}

// The converter for the property's declared type (Q_CLASSINFO
// "PropertyType:<Name>"), looked up from the most derived class upwards; null
// when the class declares none.
IdentConverter ConverterFor(const QMetaObject* meta, const QMetaProperty& property) {
    const QByteArray key = QByteArray("PropertyType:") + property.name();
    const int index = meta->indexOfClassInfo(key.constData());
    if (index < 0) return nullptr;
    const QByteArray type = meta->classInfo(index).value();
    // Only these three declared types get a converter; any other declared name falls back to plain
    // number parsing in IntegerFromText.
    if (type == "TColor") return &IdentToColorInt;
    if (type == "TCursor") return &IdentToCursor;
    if (type == "TFontCharset") return &IdentToCharset;
    return nullptr;
}

// True for properties typed as a pointer to a QObject subclass; these hold objects rather than
// values that text can be converted to.
bool IsObjectPointer(const QMetaProperty& property) {
    return property.metaType().flags().testFlag(QMetaType::PointerToQObject);
}


// Ordinal covers enumerations and sets, every type IsIntegerType accepts, Bool and QChar;
// GetOrdPropByName and SetOrdPropByName act on nothing else.
bool IsOrdinal(const QMetaProperty& property) {
    const int id = property.metaType().id();
    return property.isEnumType() || IsIntegerType(property.metaType()) || id == QMetaType::Bool ||
           id == QMetaType::QChar;
}

// The range a value of an integer type can hold.
bool FitsIntegerType(const QMetaType& type, qint64 value) {
    // Types that are not listed, Long and LongLong among them, pass unchecked; ULong and ULongLong
    // only reject negatives, because any non-negative qint64 fits them. Example: 70000 fails Short
    // and UShort but passes Int.
    auto within = [value](qint64 lo, qint64 hi) { return value >= lo && value <= hi; };
    switch (type.id()) {
        case QMetaType::Int: return within(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        case QMetaType::UInt: return within(0, std::numeric_limits<unsigned>::max());
        case QMetaType::Short: return within(std::numeric_limits<short>::min(), std::numeric_limits<short>::max());
        case QMetaType::UShort: return within(0, std::numeric_limits<unsigned short>::max());
        // Char shares the signed char range here, so 200 is rejected for Char but accepted for
        // UChar.
        case QMetaType::Char:
        case QMetaType::SChar: return within(std::numeric_limits<signed char>::min(), std::numeric_limits<signed char>::max());
        case QMetaType::UChar: return within(0, std::numeric_limits<unsigned char>::max());
        case QMetaType::ULong:
        case QMetaType::ULongLong: return value >= 0;
        default: return true;
    }
}

QVariant IntegerVariant(const QMetaType& type, qint64 value) {
    // The value starts as a qint64 QVariant and is converted to the target meta type; range checks
    // are left to the callers, and a failed conversion yields an invalid QVariant that
    // WriteProperty then refuses.
    QVariant v(value);
    if (!v.convert(type)) return {};
    return v;
}

bool WriteProperty(QObject* object, const QMetaProperty& property, const QVariant& value) {
    // Every write in this file passes this gate: an invalid value from any failed parse, or a
    // read-only property, returns false without touching the object.
    if (!value.isValid() || !property.isWritable()) return false;
    return property.write(object, value);
}

// The value of one enumeration name, letter case ignored.
bool EnumKeyValue(const QMetaEnum& meta, const QString& key, int& value) {
    // Linear scan over the keys; the first case-insensitive match wins, so keys that differ only
    // in case resolve to the lower index.
    for (int i = 0; i < meta.keyCount(); ++i)
        if (key.compare(QLatin1String(meta.key(i)), Qt::CaseInsensitive) == 0) {
            value = meta.value(i);
            return true;
        }
    return false;
}

// "[a, b]", "a,b" or "a|b"; "[]" and "" are the empty set.
bool SetNamesValue(const QMetaEnum& meta, QString text, int& value) {
    // Brackets are stripped only as a pair, so " [ ] " becomes empty and yields 0. Example:
    // "[fsBold | fsItalic]" becomes "fsBold , fsItalic" after the replace, and the two key values
    // are OR-ed together.
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2).trimmed();
    value = 0;
    if (text.isEmpty()) return true;
    text.replace(QLatin1Char('|'), QLatin1Char(','));
    // An empty part, as from "a,,b" or a trailing comma, matches no key and fails the whole set;
    // callers then discard the partial bits left in value.
    for (const QString& part : text.split(QLatin1Char(','))) {
        int bit = 0;
        if (!EnumKeyValue(meta, part.trimmed(), bit)) return false;
        value |= bit;
    }
    return true;
}

QVariant EnumValueFromText(const QMetaProperty& property, const QString& text) {
    qint64 number = 0;
    int value = 0;
    // A number wins over names for both enumerations and sets, so "3" sets those bits directly
    // without checking them against the declared keys; a number outside the int range gives an
    // invalid value.
    if (TryStrToInt64(text, number)) {
        if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) return {};
        value = static_cast<int>(number);
    } else {
        const QMetaEnum meta = property.enumerator();
        // Flag enumerations accept set syntax; plain enumerations accept exactly one name.
        const bool ok = meta.isFlag() ? SetNamesValue(meta, text, value) : EnumKeyValue(meta, text.trimmed(), value);
        if (!ok) return {};
    }
    return IntegerVariant(property.metaType(), value);
}

QVariant BoolFromText(const QString& text) {
    // Only True, False, 0 and 1 are accepted; "2" or "yes" give an invalid value, so nothing is
    // written. Hex forms of 0 and 1 also pass through TryStrToInt64.
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;
    qint64 number = 0;
    if (TryStrToInt64(t, number) && (number == 0 || number == 1)) return number == 1;
    return {};
}

QVariant IntegerFromText(const QMetaType& type, const QString& text, IdentConverter converter) {
    int known = 0;
    // An identifier is tried before a number, so a text that is both is read as the identifier; an
    // identifier's value skips the FitsIntegerType range check.
    if (converter && converter(text.trimmed(), known)) return IntegerVariant(type, known);
    qint64 number = 0;
    if (!TryStrToInt64(text, number) || !FitsIntegerType(type, number)) return {};
    return IntegerVariant(type, number);
}

QVariant FloatFromText(const QMetaType& type, const QString& text) {
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);  // C locale: '.' is the decimal point
    if (!ok) return {};
    // The parsed double is then converted to the property's own type, Float or Double.
    QVariant v(d);
    return v.convert(type) ? v : QVariant();
}

QVariant StandardFromText(const QMetaType& type, const QString& text) {
    // All remaining types rely on QVariant's conversion from QString; a type without one gives an
    // invalid value.
    QVariant v(text);
    if (!v.convert(type)) return {};
    return v;
}

// The typed value text stands for in the property; invalid when it cannot be.
QVariant ValueFromText(const QMetaObject* meta, const QMetaProperty& property, const QString& text) {
    const QMetaType type = property.metaType();
    // Enumerations are tested before the type id, so that they accept key names and set syntax
    // rather than only numbers.
    if (property.isEnumType()) return EnumValueFromText(property, text);
    switch (type.id()) {
        case QMetaType::QString: return text;
        case QMetaType::QByteArray: return text.toUtf8();
        // A QChar property takes exactly one character; an empty or longer text is rejected.
        case QMetaType::QChar: return text.size() == 1 ? QVariant(text.at(0)) : QVariant();
        case QMetaType::Bool: return BoolFromText(text);
        case QMetaType::Double:
        case QMetaType::Float: return FloatFromText(type, text);
        default: break;
    }
    // The converter is looked up on the metaobject passed in by SetPropertyFromText, which is the
    // object's own most derived one.
    if (IsIntegerType(type)) return IntegerFromText(type, text, ConverterFor(meta, property));
    return StandardFromText(type, text);
}

TStrings* StringsOf(const QObject* object, const QMetaProperty& property) {
    // A property that is not an object pointer gives null without being read; a null object or one
    // that is not a TStrings also gives null.
    if (!IsObjectPointer(property)) return nullptr;
    return qobject_cast<TStrings*>(property.read(object).value<QObject*>());
}

// Sets one property of object (no path) from text.
bool SetPropertyFromText(QObject* object, const QString& name, const QString& text) {
    // Object-pointer properties are handled only when they hold a TStrings, whose whole text is
    // replaced; the property itself is never written, so it may be read-only. Any other object
    // type returns false.
    const QMetaProperty property = FindPropertyByName(object, name);
    if (!property.isValid()) return false;
    if (IsObjectPointer(property)) {
        TStrings* strings = StringsOf(object, property);
        if (!strings) return false;
        strings->SetText(text);
        return true;
    }
    return WriteProperty(object, property, ValueFromText(object->metaObject(), property, text));
}

}  // namespace

// Bool and QChar are excluded here; IsOrdinal adds them separately.
bool IsIntegerType(const QMetaType& type) {
    switch (type.id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::SChar:
        case QMetaType::UChar:
            return true;
        default:
            return false;
    }
}

// Trace: "-$10" sets negative and base 16 with magnitude 16, skips the 32-bit rule and gives -16.
// "$FFFFFFFF" gives 4294967295, which the 32-bit rule maps to -1, while "$100000000" exceeds 32
// bits and stays 4294967296. A sign or prefix with nothing after it, as in "+" or "0x", leaves t
// empty and fails.
bool TryStrToInt64(const QString& text, qint64& value) {
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+'))) {
        negative = t.startsWith(QLatin1Char('-'));
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty()) return false;
    for (QChar c : t) {
        // Only ASCII digits pass, so digits of other scripts and any inner blank make the text
        // fail.
        const bool digit = c.isDigit() && c.unicode() < 128;
        const bool hex = base == 16 && QStringLiteral("abcdefABCDEF").contains(c);
        if (!digit && !hex) return false;
    }
    bool ok = false;
    const quint64 magnitude = t.toULongLong(&ok, base);
    if (!ok) return false;
    // A hex text names the bit pattern of a 32-bit value ($FFFFFFFF is -1), as
    // colours and flags are written.
    if (base == 16 && magnitude <= 0xFFFFFFFFull && !negative) {
        value = magnitude > 0x7FFFFFFFull ? static_cast<qint64>(static_cast<qint32>(static_cast<quint32>(magnitude)))
                                          : static_cast<qint64>(magnitude);
        return true;
    }
    // A negative magnitude may be one larger than qint64's maximum, so the minimum qint64 value
    // itself parses.
    constexpr quint64 limit = static_cast<quint64>(std::numeric_limits<qint64>::max());
    if (magnitude > limit + (negative ? 1 : 0)) return false;
    value = negative ? static_cast<qint64>(0 - magnitude) : static_cast<qint64>(magnitude);
    return true;
}

QMetaProperty FindPropertyByName(const QObject* object, const QString& name) {
    // An exact match through indexOfProperty comes first, so a name spelled as declared always
    // finds that property; only otherwise are the properties scanned without letter case.
    if (!object || name.isEmpty()) return {};
    const QMetaObject* meta = object->metaObject();
    const QByteArray exact = name.toUtf8();
    const int index = meta->indexOfProperty(exact.constData());
    if (index >= 0) return meta->property(index);
    // The scan runs from the highest index down, and derived classes' properties come after their
    // bases', so a derived property wins over an inherited one whose name differs only in case.
    for (int i = meta->propertyCount() - 1; i >= 0; --i) {
        const QMetaProperty p = meta->property(i);
        if (name.compare(QLatin1String(p.name()), Qt::CaseInsensitive) == 0) return p;
    }
    return {};
}

bool HasProperty(const QObject* object, const QString& name) { return FindPropertyByName(object, name).isValid(); }

QString GetStrPropByName(const QObject* object, const QString& name) {
    const QMetaProperty property = FindPropertyByName(object, name);
    if (!property.isValid() || !property.isReadable()) return {};
    // String lists are read through their Text before the event check, and event handlers read as
    // empty text rather than as some conversion of the handler.
    if (IsObjectPointer(property)) {
        const TStrings* strings = StringsOf(object, property);
        return strings ? strings->Text() : QString();
    }
    if (IsEventProperty(property)) return {};
    const QVariant value = property.read(object);
    // Enumerations read as key names: a flag set gives its keys as joined by valueToKeys, and a
    // plain enumeration gives its single key, or empty text when the number has no key.
    if (property.isEnumType()) {
        const QMetaEnum meta = property.enumerator();
        const int number = value.toInt();
        return meta.isFlag() ? QString::fromLatin1(meta.valueToKeys(number)) : QString::fromLatin1(meta.valueToKey(number));
    }
    // Every other type gives QVariant's own text, which is empty for types without a string
    // conversion.
    return value.toString();
}

void SetStrPropByName(QObject* object, const QString& name, const QString& value) {
    if (!object) return;
    const QMetaProperty property = FindPropertyByName(object, name);
    // Event properties are filtered here; the resolved declared name is passed on, so the second
    // lookup inside SetPropertyFromText finds it by exact match.
    if (!property.isValid() || IsEventProperty(property)) return;
    SetPropertyFromText(object, QString::fromLatin1(property.name()), value);
}

int GetOrdPropByName(const QObject* object, const QString& name) {
    const QMetaProperty property = FindPropertyByName(object, name);
    if (!property.isValid() || !property.isReadable() || !IsOrdinal(property)) return 0;
    const QVariant value = property.read(object);
    // A QChar reads as its UTF-16 code unit, and every other ordinal through QVariant::toInt, so a
    // bool gives 0 or 1.
    if (property.metaType().id() == QMetaType::QChar) return value.toChar().unicode();
    return value.toInt();
}

void SetOrdPropByName(QObject* object, const QString& name, int value) {
    const QMetaProperty property = FindPropertyByName(object, name);
    if (!property.isValid() || !IsOrdinal(property)) return;
    const QMetaType type = property.metaType();
    QVariant v;
    // Bool takes any nonzero as true, QChar takes 0 to 0xFFFF, enumerations skip the range check
    // and other integers must fit their type; anything else leaves v invalid, so WriteProperty
    // writes nothing.
    if (type.id() == QMetaType::Bool)
        v = value != 0;
    else if (type.id() == QMetaType::QChar)
        v = value >= 0 && value <= 0xFFFF ? QVariant(QChar(static_cast<char16_t>(value))) : QVariant();
    else if (property.isEnumType() || FitsIntegerType(type, value))
        v = IntegerVariant(type, value);
    WriteProperty(object, property, v);
}

bool IsEventProperty(const QMetaProperty& property) {
    // Invalid properties, enumerations and object pointers are excluded first, then every built-in
    // type below QMetaType::User, leaving only registered custom types to the name test.
    if (!property.isValid() || property.isEnumType() || IsObjectPointer(property)) return false;
    const QMetaType type = property.metaType();
    if (type.id() < QMetaType::User) return false;
    // The system's handler types are TEvent<...> instances named T...Event.
    const QByteArray name = type.name();
    return name.endsWith("Event") || name.startsWith("kv::TEvent<");
}

QVariant GetMethodPropByName(const QObject* object, const QString& name) {
    const QMetaProperty property = FindPropertyByName(object, name);
    // The returned QVariant keeps the property's own type, which GetEventPropByName unpacks with
    // value<E>().
    if (!IsEventProperty(property) || !property.isReadable()) return {};
    return property.read(object);
}

void SetMethodPropByName(QObject* object, const QString& name, const QVariant& handler) {
    const QMetaProperty property = FindPropertyByName(object, name);
    if (!IsEventProperty(property)) return;
    // An invalid handler is replaced by a default-constructed value of the property's type, which
    // clears it; a handler of any other type is ignored without a write.
    if (!handler.isValid())
        WriteProperty(object, property, QVariant(property.metaType()));
    else if (handler.metaType() == property.metaType())
        WriteProperty(object, property, handler);
}

QObject* GetObjectPropByName(const QObject* object, const QString& name) {
    const QMetaProperty property = FindPropertyByName(object, name);
    if (!property.isValid() || !property.isReadable() || !IsObjectPointer(property)) return nullptr;
    return property.read(object).value<QObject*>();
}

bool SetPropertyByPath(QObject* object, const QString& path, const QString& value) {
    if (!object) return false;
    // Example: "Font.Charset" splits into two segments; "Font" must resolve to an object, and
    // "Charset" is then set on it. A path without dots has one segment and sets the property on
    // object itself. Segments are trimmed, so "Font . Charset" works too.
    const QStringList segments = path.split(QLatin1Char('.'));
    QObject* owner = object;
    for (qsizetype i = 0; i + 1 < segments.size(); ++i) {
        owner = GetObjectPropByName(owner, segments[i].trimmed());
        if (!owner) return false;
    }
    // A plain text is no value of an object: replacing a whole list from one
    // entry would throw away lines a language file never meant to touch.
    const QString last = segments.last().trimmed();
    if (IsObjectPointer(FindPropertyByName(owner, last))) return false;
    return SetPropertyFromText(owner, last, value);
}

}  // namespace kv
