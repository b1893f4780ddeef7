#include "forms/OptionDates.h"

#include <QList>
#include <QStringList>

#include "platform/SysUtils.h"
#include "runtime/LibStrs.h"

namespace kv {

namespace {

int EffectiveKind(const TDateStyle& style) {
    return style.Kind >= 1 && style.Kind <= 5 ? style.Kind : 1;
}

// Month and day come first in these types; the year last.
bool YearLast(int kind) {
    return kind == 2 || kind == 3;
}

int YearWidth(int kind) {
    switch (kind) {
    case 4: return 2;
    case 5: return 3;
    default: return 4;
    }
}

bool IsMinguo(int kind) {
    return kind == 4 || kind == 5;
}

// The separator as FormatDate writes it: its first character (a whole surrogate
// pair when it is one).
QString SeparatorOf(const TDateStyle& style) {
    const QString& s = style.Separator;
    if (s.isEmpty())
        return {};
    return s.left(s.at(0).isHighSurrogate() && s.size() > 1 ? 2 : 1);
}

// The separator inside an edit mask: characters that the mask language reads as
// positions or directives are escaped so that they stay literals.
QString MaskLiteral(const QString& separator) {
    static const QString special = QStringLiteral("LlAaCc09#!<>\\;");
    if (separator.size() == 1 && special.contains(separator.at(0)))
        return QLatin1Char('\\') + separator;
    return separator;
}

QString Nines(int n) {
    return QString(n, QLatin1Char('9'));
}

QString Blanks(int n) {
    return QString(n, QLatin1Char(' '));
}

// Nothing but blanks and separators: what an input under its mask shows when
// nothing (or only the separators) was typed.
bool IsBlankInput(const QString& text, const QString& separator) {
    QString rest = text;
    if (!separator.isEmpty())
        rest.remove(separator);
    return Trim(rest).isEmpty();
}

// A part of a display text: ASCII digits only, blanks around allowed.
std::optional<int> PartNumber(const QString& part) {
    const QString t = Trim(part);
    if (t.isEmpty() || t.size() > 9)
        return std::nullopt;
    int value = 0;
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The text cut into `count` parts: at the separator, or, without one, by the
// widths of the mask, the year taking whatever the fixed two-digit parts leave.
std::optional<QList<int>> SplitParts(const QString& text, const QString& separator, int kind, int count) {
    QStringList pieces;
    const QString t = Trim(text);
    if (!separator.isEmpty()) {
        pieces = t.split(separator, Qt::KeepEmptyParts);
        if (pieces.size() != count)
            return std::nullopt;
    } else {
        const qsizetype fixed = 2 * (count - 1);
        if (t.size() <= fixed)
            return std::nullopt;
        if (YearLast(kind)) {
            for (int i = 0; i < count - 1; ++i) pieces.append(t.mid(2 * i, 2));
            pieces.append(t.mid(fixed));
        } else {
            pieces.append(t.left(t.size() - fixed));
            for (int i = 0; i < count - 1; ++i) pieces.append(t.mid(t.size() - fixed + 2 * i, 2));
        }
    }
    QList<int> parts;
    for (const QString& piece : pieces) {
        const auto n = PartNumber(piece);
        if (!n)
            return std::nullopt;
        parts.append(*n);
    }
    return parts;
}

}  // namespace

QString DateMask(const TDateStyle& style) {
    const int kind = EffectiveKind(style);
    const QString s = MaskLiteral(SeparatorOf(style));
    const QString year = Nines(YearWidth(kind));
    const QString body = YearLast(kind) ? Nines(2) + s + Nines(2) + s + year : year + s + Nines(2) + s + Nines(2);
    return body + QStringLiteral(";1; ");
}

QString YearMonthMask(const TDateStyle& style) {
    const int kind = EffectiveKind(style);
    const QString s = MaskLiteral(SeparatorOf(style));
    const QString year = Nines(YearWidth(kind));
    const QString body = YearLast(kind) ? Nines(2) + s + year : year + s + Nines(2);
    return body + QStringLiteral(";1; ");
}

QString EmptyDateText(const TDateStyle& style) {
    const int kind = EffectiveKind(style);
    const QString s = SeparatorOf(style);
    const QString year = Blanks(YearWidth(kind));
    return YearLast(kind) ? Blanks(2) + s + Blanks(2) + s + year : year + s + Blanks(2) + s + Blanks(2);
}

QString EmptyYearMonthText(const TDateStyle& style) {
    const int kind = EffectiveKind(style);
    const QString s = SeparatorOf(style);
    const QString year = Blanks(YearWidth(kind));
    return YearLast(kind) ? Blanks(2) + s + year : year + s + Blanks(2);
}

std::optional<QString> ToStoredDate(const QString& text, const TDateStyle& style) {
    const int kind = EffectiveKind(style);
    const QString s = SeparatorOf(style);
    if (IsBlankInput(text, s))
        return QString();
    const auto parts = SplitParts(text, s, kind, 3);
    if (!parts)
        return std::nullopt;
    const int a = parts->at(0), b = parts->at(1), c = parts->at(2);
    long long year = 0;
    int month = 0, day = 0;
    switch (kind) {
    case 2: year = c; month = a; day = b; break;
    case 3: year = c; month = b; day = a; break;
    default: year = IsMinguo(kind) ? a + 1911LL : a; month = b; day = c; break;
    }
    // "%d%.2d%.2d" would write a three-digit year into a seven-character "date";
    // the validity check below demands the eight digits.
    const QString stored = QString::number(year) + QString::asprintf("%.2d%.2d", month, day);
    if (!IsValidStorageDate(stored))
        return std::nullopt;
    return stored;
}

std::optional<QString> ToStoredYearMonth(const QString& text, const TDateStyle& style) {
    const int kind = EffectiveKind(style);
    const QString s = SeparatorOf(style);
    if (IsBlankInput(text, s))
        return QString();
    const auto parts = SplitParts(text, s, kind, 2);
    if (!parts)
        return std::nullopt;
    const int a = parts->at(0), b = parts->at(1);
    long long year = 0;
    int month = 0;
    if (YearLast(kind)) {
        year = b;
        month = a;
    } else {
        year = IsMinguo(kind) ? a + 1911LL : a;
        month = b;
    }
    const QString stored = QString::number(year) + QString::asprintf("%.2d", month);
    // A year-month is valid when its first day is a valid stored date.
    if (!IsValidStorageDate(stored + QStringLiteral("01")))
        return std::nullopt;
    return stored;
}

QString StoredDateText(const QString& stored, const TDateStyle& style) {
    return FormatDate(EffectiveKind(style), style.Separator, StorageToDate(stored));
}

QString StoredYearMonthText(const QString& stored, const TDateStyle& style) {
    if (stored.size() != 6)
        return {};
    return FormatYearMonth(EffectiveKind(style), style.Separator, StorageToDate(stored + QStringLiteral("01")));
}

}  // namespace kv
