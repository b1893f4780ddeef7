/*
 * Captures the values of a form's controls into a scheme's value text, puts such a text back,
 * checks and builds a scheme's save request, and turns a selection panel into its request value.
 * Capture cuts the field list at ';' and lets ValueLine turn each "name.property" item into one
 * line, by the property's kind (KindOf). Date inputs go through SchemeDateValue and its
 * dynamic-date shift. Restore cuts items and CR LF lines in step and hands each to RestorePanel or
 * RestoreProperty; an ERestoreError, or any std::exception, ends the walk with false.
 * SchemeSaveArgs counts the name's bytes in the database encoding before building the server's
 * argument array.
 */
#include "forms/OptionText.h"

#include <QMetaProperty>
#include <QMetaType>
#include <QPointer>

#include <stdexcept>
#include <string>
#include <vector>

#include "components/SelectPnl.h"
#include "components/SelectValue.h"
#include "language/LibRTTI.h"
#include "localize/CodeConverter.h"
#include "platform/CodePage.h"
#include "platform/StdCtrls.h"
#include "runtime/LibStrs.h"

namespace kv {

namespace {

const QString kFieldSep(QChar(0x03));
const QString kLineEnd = QStringLiteral("\r\n");
const QString kItemSep = QStringLiteral(";");

// The code page of texts stored in the database when no converter says another.
constexpr int kDefaultDatabaseCodePage = 936;

// A line that cannot be put back; ends the walk.
class ERestoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QString FromVariantText(const Variant& value) {
    return QString::fromStdString(value.ToString());
}

// toStdString and fromStdString both use UTF-8, so these two helpers are where text changes
// representation on its way into and out of Variant.
Variant TextVariant(const QString& text) {
    return Variant(text.toStdString());
}

// "name.property", split at the first '.', both sides trimmed and not empty.
struct TSchemeItem {
    QString Name;
    QString Property;
};

// The item is split at the first dot only. " edEmp . text " gives edEmp and text; "a.b.c" gives a
// and "b.c"; ".text" and "edEmp." give nullopt.
std::optional<TSchemeItem> SplitItem(const QString& item) {
    const qsizetype dot = item.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    TSchemeItem result{item.left(dot).trimmed(), item.mid(dot + 1).trimmed()};
    if (result.Name.isEmpty() || result.Property.isEmpty())
        return std::nullopt;
    return result;
}

// How a property's value is written into a value line and read back.
enum class TPropKind { Integer, Character, Enumeration, Float, Text, Other };

// Enumerations are tested before IsIntegerType, so an enum property is written by its value name
// rather than its number. Flag sets fall to Other and are skipped by both capture and restore.
// Bool counts as an enumeration and is written as "True" or "False".
TPropKind KindOf(const QMetaProperty& property) {
    if (property.isEnumType())
        return property.isFlagType() ? TPropKind::Other : TPropKind::Enumeration;
    if (IsIntegerType(property.metaType())) return TPropKind::Integer;
    switch (property.metaType().id()) {
    case QMetaType::Bool: return TPropKind::Enumeration;
    case QMetaType::QChar: return TPropKind::Character;
    case QMetaType::Double:
    case QMetaType::Float: return TPropKind::Float;
    case QMetaType::QString: return TPropKind::Text;
    default: return TPropKind::Other;
    }
}

// Unsigned types are read through toULongLong. Through toLongLong, the largest ULongLong value
// would print as -1.
QString IntegerText(const QObject* control, const QMetaProperty& property) {
    const QVariant value = property.read(control);
    switch (property.metaType().id()) {
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: return QString::number(value.toULongLong());
    default: return QString::number(value.toLongLong());
    }
}

QString EnumerationText(const QObject* control, const QMetaProperty& property) {
    if (property.metaType().id() == QMetaType::Bool)
        return property.read(control).toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return GetStrPropByName(control, QString::fromLatin1(property.name()));
}

// The two halves of "begin 0x03 end".
QString FirstHalf(const QString& pair) {
    return FieldAt(pair, kFieldSep, 1);
}
QString SecondHalf(const QString& pair) {
    return FieldAt(pair, kFieldSep, 2);
}

// An entry's shift applies when it is switched on and moves the date at all:
// fields N1, mode and N2 all "0" keep the day as it is.
bool ShiftWanted(const QString& entry, int flag, int n1, int mode, int n2) {
    // For a date edit's entry, the flag is field 3, N1 is field 4, mode is field 6 and N2 is field
    // 7. The unit is not looked at, so "Y" with N1 "0", unit "1", mode "0" and N2 "0" still keeps
    // the day as it is. Any flag but "Y" never shifts.
    if (FieldAt(entry, kFieldSep, flag) != QLatin1String("Y"))
        return false;
    return !(FieldAt(entry, kFieldSep, n1) == QLatin1String("0") &&
             FieldAt(entry, kFieldSep, mode) == QLatin1String("0") &&
             FieldAt(entry, kFieldSep, n2) == QLatin1String("0"));
}

// The day moved as the entry's fields from `first` on say (N1, unit, mode, N2).
QString Shifted(const QString& stored, const QString& entry, int first) {
    // ShiftDynamicDate takes N2 (first + 3) before mode (first + 2), the reverse of their order in
    // the entry. For a date edit, first is 4: N1 is field 4, unit 5, mode 6, N2 7.
    return ShiftDynamicDate(stored, FieldAt(entry, kFieldSep, first), FieldAt(entry, kFieldSep, first + 1),
                            FieldAt(entry, kFieldSep, first + 3), FieldAt(entry, kFieldSep, first + 2));
}

// Blank text and unreadable text both collapse to "", so a date that cannot be read is stored as
// the empty date.
QString StoredDateOrEmpty(const QString& text, const TDateStyle& style) {
    return ToStoredDate(text, style).value_or(QString());
}

// The line of one field-list item.
QString ValueLine(const TOptionContext& context, const QString& item) {
    const auto parts = SplitItem(item);
    if (!parts || !context.Root)
        return {};
    TComponent* control = context.Root->FindComponent(parts->Name);
    if (!control)
        return {};
    const QMetaProperty property = FindPropertyByName(control, parts->Property);
    // A combo box gives its ItemIndex whenever the named property is missing or unreadable.
    // RestoreOptions mirrors this with SetItemIndex.
    if (!property.isValid() || !property.isReadable()) {
        if (auto* combo = qobject_cast<TCustomComboBox*>(control))
            return QString::number(combo->ItemIndex());
        return {};
    }
    QString line;
    switch (KindOf(property)) {
    case TPropKind::Integer: line = IntegerText(control, property); break;
    // A character is written as its code: 'A' gives "65". RestoreProperty reads it back and
    // refuses codes outside 0..0xFFFF.
    case TPropKind::Character: line = QString::number(GetOrdPropByName(control, parts->Property)); break;
    case TPropKind::Enumeration: line = EnumerationText(control, property); break;
    case TPropKind::Float: line = GetStrPropByName(control, parts->Property); break;
    case TPropKind::Text: {
        const QString text = GetStrPropByName(control, parts->Property);
        // For a date input the text read above is not used: SchemeDateValue reads the control
        // itself. A date input without a dynamic-date entry therefore gives an empty line even
        // when it holds a date.
        if (NameInList(control->Name(), context.DateFields))
            line = SchemeDateValue(context, control);
        else if (NameInList(control->Name(), context.YearMonthFields))
            line = ToStoredYearMonth(text, context.DateStyle).value_or(QString());
        else
            line = text;
        break;
    }
    // Returns at once, so no panel suffix is added below.
    case TPropKind::Other: return {};
    }
    auto* panel = qobject_cast<TSelectPanel*>(control);
    // The suffix is added only for the item naming the panel's Style, whose line already starts
    // with the style name. A date range panel adds its begin and end. Any other panel adds its
    // saved value from the first separator on. A saved value without a separator adds nothing.
    if (panel && QLatin1String(property.name()) == QLatin1String("Style")) {
        if (panel->Style() == TSelectPanel::sp_Range && NameInList(panel->Name(), context.DateFields)) {
            const QString range = SchemeDateValue(context, panel);
            line += kFieldSep + FirstHalf(range) + kFieldSep + SecondHalf(range);
        } else {
            // The saved value leads with the same style name; its other fields follow.
            const QString saved = panel->SaveValue();
            const qsizetype sep = saved.indexOf(kFieldSep);
            if (sep >= 0)
                line += saved.mid(sep);
        }
    }
    return line;
}

// ---- restore ----------------------------------------------------------------------

void RestorePanel(const TOptionContext& context, TSelectPanel* panel, const QString& line) {
    // A date range panel first gets the date mask, then a range whose stored dates are turned into
    // display text. A stored date that cannot be read becomes an empty end. A line with any other
    // style leaves the panel as it is.
    const QString style = FieldAt(line, kFieldSep, 1);
    if (style == QLatin1String("sp_Range")) {
        if (NameInList(panel->Name(), context.DateFields)) {
            panel->SetEditMask(DateMask(context.DateStyle));
            TSelectValue range;
            range.Style = style;
            range.Begin = StoredDateText(FieldAt(line, kFieldSep, 2), context.DateStyle);
            range.End = StoredDateText(FieldAt(line, kFieldSep, 3), context.DateStyle);
            panel->SetSaveValue(EncodeSelectValue(range));
        } else {
            panel->SetSaveValue(line);
        }
    } else if (style == QLatin1String("sp_Discrete") || style == QLatin1String("sp_UserChoice")) {
        // Damaged rows raise ESaveValueError, which ends the walk.
        panel->SetSaveValue(line);
    }
}

// A line that TryStrToInt64 refuses throws, and the whole restore ends with false.
qint64 IntegerOf(const QString& line) {
    qint64 value = 0;
    if (!TryStrToInt64(line, value))
        throw ERestoreError("not a number: " + line.toStdString());
    return value;
}

void Write(QObject* control, const QString& property, const QString& text) {
    // Any refusal by SetPropertyByPath, such as an unknown enumeration name, becomes an
    // ERestoreError.
    if (!SetPropertyByPath(control, property, text))
        throw ERestoreError("cannot set " + property.toStdString() + " to " + text.toStdString());
}

// Puts the line into a property of a control that is not a selection panel.
// False when the property is of a kind a line cannot hold (the item is skipped).
bool RestoreProperty(const TOptionContext& context, TComponent* control, const QMetaProperty& property,
                     const QString& line) {
    const QString name = QString::fromLatin1(property.name());
    switch (KindOf(property)) {
    // The integer goes through IntegerOf, so a line that is no number throws instead of being
    // written. The value is written back as plain decimal text.
    case TPropKind::Integer: Write(control, name, QString::number(IntegerOf(line))); return true;
    case TPropKind::Character: {
        const qint64 code = IntegerOf(line);
        if (code < 0 || code > 0xFFFF)
            throw ERestoreError("not a character code: " + line.toStdString());
        SetOrdPropByName(control, name, static_cast<int>(code));
        return true;
    }
    case TPropKind::Enumeration:
    case TPropKind::Float: Write(control, name, line); return true;
    case TPropKind::Text:
        // The mask of the date type is set before the text is written. A stored value that is no
        // date or year-month writes "" rather than the raw line.
        if (NameInList(control->Name(), context.DateFields)) {
            SetStrPropByName(control, QStringLiteral("EditMask"), DateMask(context.DateStyle));
            Write(control, name, StoredDateText(line, context.DateStyle));
        } else if (NameInList(control->Name(), context.YearMonthFields)) {
            SetStrPropByName(control, QStringLiteral("EditMask"), YearMonthMask(context.DateStyle));
            Write(control, name, StoredYearMonthText(line, context.DateStyle));
        } else {
            Write(control, name, line);
        }
        return true;
    // False makes RestoreOptions skip this item, AfterRestoreValue included.
    case TPropKind::Other: return false;
    }
    return false;
}

}  // namespace

// The list is cut at commas, and each entry is trimmed and compared whole, ignoring case.
// ("EDDATE", " edDate , edTo") is true. An empty or blank name is always false, even against a
// list with empty entries.
bool NameInList(const QString& name, const QString& list) {
    const QString wanted = name.trimmed();
    if (wanted.isEmpty())
        return false;
    for (const QString& entry : list.split(QLatin1Char(',')))
        if (entry.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString SchemeDateValue(const TOptionContext& context, TComponent* control) {
    if (!control)
        return {};
    const QString name = control->Name();
    // The first entry whose field 2 names the control decides. Kind "1" reads the control's Text.
    // Kind "0" applies only to a selection panel. Any other kind, or a kind "0" entry on a control
    // that is no panel, gives "" without looking at later entries. A panel's empty begin or end is
    // not shifted, and its end uses fields 8 to 12.
    for (const QString& entry : context.DynamicDateEntries) {
        if (FieldAt(entry, kFieldSep, 2).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        const QString kind = FieldAt(entry, kFieldSep, 1);
        if (kind == QLatin1String("1")) {
            QString d = StoredDateOrEmpty(GetStrPropByName(control, QStringLiteral("Text")), context.DateStyle);
            if (ShiftWanted(entry, 3, 4, 6, 7))
                d = Shifted(d, entry, 4);
            return d;
        }
        auto* panel = qobject_cast<TSelectPanel*>(control);
        if (kind != QLatin1String("0") || !panel)
            return {};
        QString b = StoredDateOrEmpty(panel->BeginEdit()->Text(), context.DateStyle);
        QString e = StoredDateOrEmpty(panel->EndEdit()->Text(), context.DateStyle);
        if (!b.isEmpty() && ShiftWanted(entry, 3, 4, 6, 7))
            b = Shifted(b, entry, 4);
        if (!e.isEmpty() && ShiftWanted(entry, 8, 9, 11, 12))
            e = Shifted(e, entry, 9);
        return b + kFieldSep + e;
    }
    return {};
}

QString SchemeValueText(const TOptionContext& context, const QString& fieldList) {
    QString rest = fieldList;
    QString text;
    // Each CutField removes one item through its ';'. "edEmp.text;cbo06.itemindex;" gives two
    // lines, each ending in CR LF.
    while (!rest.isEmpty())
        text += ValueLine(context, CutField(rest, kItemSep).trimmed()) + kLineEnd;
    return text;
}

// Without a converter the value comes back unchanged. In older editions the database conversion is
// reversed by hand: Big5-to-GB becomes GB-to-Big5, GB-to-Big5 becomes Big5-to-GB, and anything
// else becomes none. A conversion that throws leaves the value unchanged.
Variant ToDatabaseText(TCodeConverter* converter, const Variant& value) {
    if (!converter)
        return value;
#if KV_EDITION >= 9
    return converter->ToServer(value);
#else
    // The earlier converter has no ToServer; the same reversal of the database kind.
    const int kind = converter->DBConvertKind() == ckBig5ToGB   ? ckGBToBig5
                     : converter->DBConvertKind() == ckGBToBig5 ? ckBig5ToGB
                                                                : ckNone;
    try {
        return converter->ConvertValue(kind, value);
    } catch (const std::exception&) {
        return value;
    }
#endif
}

// The name is counted after the same conversion that SchemeSaveArgs sends. A code page that is not
// positive or not supported falls back to the default. A name whose 10 characters take two bytes
// each counts 20, exactly kSchemeNameMaxBytes.
std::optional<int> SchemeNameBytes(const QString& name, TCodeConverter* converter) {
    const QString stored = FromVariantText(ToDatabaseText(converter, TextVariant(name)));
    int codePage = converter ? converter->DBCodePage().toInt() : kDefaultDatabaseCodePage;
    if (codePage <= 0 || !IsCodePageSupported(codePage))
        codePage = kDefaultDatabaseCodePage;
    std::string bytes;
    if (!UnicodeToCodePage(stored.toStdString(), codePage, bytes))
        return std::nullopt;
    return static_cast<int>(bytes.size());
}

TSchemeSaveArgs SchemeSaveArgs(const QString& name, const TSchemeOwner& owner, const QString& today,
                               const QString& fieldList, const QString& valueText, bool replace,
                               TCodeConverter* converter) {
    // The checks run in order: blank, not storable, too long. NameBytes is set only once the bytes
    // are counted, so Empty and NotStorable leave it at 0, while a 21-byte name gives TooLong with
    // NameBytes 21. Args is filled only when all three checks pass. Only the name and the value
    // text are converted; the other fields go as given.
    TSchemeSaveArgs result;
    if (name.trimmed().isEmpty()) {
        result.Error = TSchemeNameError::Empty;
        return result;
    }
    const auto bytes = SchemeNameBytes(name, converter);
    if (!bytes) {
        result.Error = TSchemeNameError::NotStorable;
        return result;
    }
    result.NameBytes = *bytes;
    if (*bytes > kSchemeNameMaxBytes) {
        result.Error = TSchemeNameError::TooLong;
        return result;
    }
    result.Args = Variant::ArrayOf({
        ToDatabaseText(converter, TextVariant(name)),
        TextVariant(owner.UserID),
        TextVariant(today),
        TextVariant(owner.ProgramCode),
        TextVariant(fieldList),
        ToDatabaseText(converter, TextVariant(valueText)),
        Variant(replace),
    });
    return result;
}

bool RestoreOptions(const TOptionContext& context, const QString& fieldList, const QString& values) {
    // The root is held through a QPointer, so a callback that deletes it is noticed instead of
    // being used afterwards.
    const QPointer<TComponent> root = context.Root;
    if (!root)
        return false;
    QString items = fieldList;
    QString lines = values;
    try {
        while (!items.isEmpty()) {
            const QString item = CutField(items, kItemSep).trimmed();
            // The line is cut before any item is checked, so an item that is skipped still uses up
            // its line, and later items stay paired with their own lines.
            const QString line = CutField(lines, kLineEnd);
            const auto parts = SplitItem(item);
            if (!parts)
                continue;
            QPointer<TComponent> control = root->FindComponent(parts->Name);
            if (!control)
                continue;
            // The callback may delete the control or the root. A deleted control skips the item; a
            // deleted root ends the restore with false.
            if (const auto before = context.BeforeRestoreValue) {
                before(control, line);
                if (!root)
                    return false;
                if (!control)
                    continue;
            }
            // Panels skip the property lookup and the AfterRestoreValue callback.
            if (auto* panel = qobject_cast<TSelectPanel*>(control.data())) {
                RestorePanel(context, panel, line);
                continue;
            }
            const QMetaProperty property = FindPropertyByName(control, parts->Property);
            if (property.isValid()) {
                // A property of a kind no line holds: another version of the form
                // may have saved it; the items after it still fit.
                if (!RestoreProperty(context, control, property, line))
                    continue;
            } else if (auto* combo = qobject_cast<TCustomComboBox*>(control.data())) {
                combo->SetItemIndex(static_cast<int>(IntegerOf(line)));
            }
            if (const auto after = context.AfterRestoreValue) {
                after(control, line);
                if (!root)
                    return false;
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

Variant PanelValue(TSelectPanel* panel) {
    if (!panel)
        return {};
    // In range mode the marker is followed by the texts as the edits show them, not as stored
    // dates.
    if (panel->IsRangeMode())
        return Variant::ArrayOf({TextVariant(QString(QChar(0x04))), TextVariant(panel->BeginEdit()->Text()),
                                 TextVariant(panel->EndEdit()->Text())});
    // PlaceWaitingRows runs before RowTexts, so the rows it places are part of the read. The array
    // has bounds 0..n: the marker is at 0 and the rows are at 1..n, so three rows give indices
    // 0..3.
    panel->ListView()->PlaceWaitingRows();
    const std::vector<QStringList> rows = panel->ListView()->RowTexts();
    Variant list = Variant::Array(0, static_cast<int>(rows.size()));
    list[0] = TextVariant(QString(QChar(0x05)));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::vector<Variant> cells;
        for (const QString& cell : rows[i]) cells.push_back(TextVariant(cell));
        list[static_cast<int>(i) + 1] = Variant::ArrayOf(std::move(cells));
    }
    return list;
}

bool GetPanelValues(TSelectPanel* panel, Variant& values, int index) {
    // The bounds are inclusive. On any refusal, values is left untouched.
    if (!panel || !values.IsArray() || values.DimCount() != 1 || index < values.LowBound() ||
        index > values.HighBound())
        return false;
    values[index] = PanelValue(panel);
    return true;
}

}  // namespace kv
