/*
 * Implements fields and data sets. A TField reads and writes its value through its data set's
 * virtual FieldValue and SetFieldValueOf: the base TDataSet has no records, and TClientDataSet
 * answers from rows_ at current_. Open asks the server for the provider's rows and hands the
 * answer to LoadRows, which checks it, binds persistent fields to columns by name or makes dynamic
 * ones, and moves to the first record. Every change goes through NotifyDataChanged, which holds
 * back DataChanged while controls are disabled. FindKey and Locate turn ';'-separated names into
 * column indexes, and MoveToMatch scans the rows in order.
 */
#include "platform/ClientDataSet.h"

#include <QStringList>

#include "kv/Automation.h"
#include "platform/SocketConnection.h"

namespace kv {
namespace {

constexpr const char* kProviderRowsMember = "GetProviderRows";

// Text compares by its bytes whatever its kind, so a key typed as String finds a
// value stored as Bytes with the same bytes.
bool SameValue(const Variant& a, const Variant& b) {
    // Two text values compare as strings; any other pair uses Variant's own equality.
    if (a.IsText() && b.IsText()) return a.ToString() == b.ToString();
    return a == b;
}

}  // namespace

// ---- fields --------------------------------------------------------------------------

TField::TField(const QString& fieldName, TDataSet* dataSet, TFieldType type)
    : TPersistent(dataSet), FFieldName(fieldName), FDataType(type), FDataSet(dataSet) {}

Variant TField::Value() const { return FDataSet ? FDataSet->FieldValue(this) : Variant(); }

void TField::SetValue(const Variant& value) {
    if (!FDataSet) throw EDatabaseError("field '" + FFieldName.toStdString() + "' has no data set");
    FDataSet->SetFieldValueOf(this, value);
}

QString TField::AsString() const { return QString::fromStdString(Value().ToString()); }

void TField::SetAsString(const QString& text) { SetValue(Variant(text.toStdString())); }

QString TField::GetText(bool display) const {
    if (!OnGetText) return AsString();
    // A copy: the handler may replace itself.
    const TFieldGetTextEvent handler = OnGetText;
    QString text;
    handler(const_cast<TField*>(this), text, display);
    return text;
}

void TField::SetText(const QString& text) {
    if (!OnSetText) {
        SetAsString(text);
        return;
    }
    const TFieldSetTextEvent handler = OnSetText;
    handler(this, text);
}

// ---- data sets -----------------------------------------------------------------------

TField* TDataSet::AddField(const QString& fieldName, const QString& displayLabel, TFieldType type) {
    // AddField notifies at once, unlike AddDynamicField, whose caller LoadRows notifies once after
    // all columns are added.
    auto* field = new TField(fieldName, this, type);
    field->SetDisplayLabel(displayLabel);
    FFields.push_back(field);
    NotifyDataChanged();
    return field;
}

TField* TDataSet::AddDynamicField(const QString& fieldName, TFieldType type) {
    auto* field = new TField(fieldName, this, type);
    // The flag marks the field for RemoveDynamicFields and makes LoadRows skip it when binding
    // persistent fields.
    field->FDynamic = true;
    FFields.push_back(field);
    return field;
}

// Persistent fields keep their order; any pointer to a dynamic field taken from Fields() is
// deleted here.
void TDataSet::RemoveDynamicFields() {
    std::vector<TField*> kept;
    for (TField* field : FFields) {
        if (field->FDynamic)
            delete field;
        else
            kept.push_back(field);
    }
    FFields = std::move(kept);
}

TField* TDataSet::FindField(const QString& fieldName) const {
    if (fieldName.isEmpty()) return nullptr;
    // The first case-insensitive match wins, so with duplicate names the earlier field is
    // returned.
    for (TField* field : FFields)
        if (field->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return field;
    return nullptr;
}

void TDataSet::EnableControls() {
    // An EnableControls without a matching DisableControls is ignored, so the count never goes
    // below zero.
    if (FDisableCount == 0) return;
    // Only the outermost release signals, and only after a change: Disable twice, change, Enable
    // leaves the count at 1 with no signal; the second Enable emits once.
    if (--FDisableCount > 0 || !FChangedWhileDisabled) return;
    FChangedWhileDisabled = false;
    emit DataChanged();
}

void TDataSet::NotifyDataChanged() {
    if (ControlsDisabled()) {
        FChangedWhileDisabled = true;
        return;
    }
    emit DataChanged();
}

Variant TDataSet::FieldValue(const TField*) const { return Variant(); }

void TDataSet::SetFieldValueOf(TField*, const Variant&) {
    throw EDatabaseError("the data set has no record to change");
}

// ---- client data set -----------------------------------------------------------------

TClientDataSet::TClientDataSet(TComponent* owner) : TDataSet(owner) {}

void TClientDataSet::SetActive(bool value) {
    // Setting the current state does nothing; calling Open directly while active reloads the rows.
    if (value == active_) return;
    if (value) Open();
    else Close();
}

void TClientDataSet::Open() {
    if (providerName_.isEmpty()) throw EDatabaseError("the data set has no provider name");
    Variant server = appServer_;
    // A set appServer_ takes precedence; remoteServer_ is a QPointer, so a destroyed connection
    // reads as null here.
    if (server.IsEmpty() && remoteServer_) server = remoteServer_->AppServer();
    // Only a Dispatch variant can be asked for a member.
    if (server.Type() != VarType::Dispatch) throw EDatabaseError("the data set has no application server");
    std::vector<Variant> args{Variant(providerName_.toStdString())};
    LoadRows(server.CallArgs(kProviderRowsMember, args));
}

void TClientDataSet::Close() {
    // Persistent fields survive Close but are unbound (FColumn -1), so their Value is Empty until
    // the next load.
    active_ = false;
    fields_.clear();
    rows_.clear();
    current_ = 0;
    eof_ = bof_ = true;
    RemoveDynamicFields();
    for (int i = 0; i < FieldCount(); ++i) Fields(i)->FColumn = -1;
    NotifyDataChanged();
}

void TClientDataSet::LoadRows(const Variant& rows) {
    if (!rows.IsArray() || rows.DimCount() != 2)
        throw EDatabaseError("the provider's answer is not a two-dimensional array");
    // The bounds need not start at 0. For example, bounds [0..3][0..1] give two field names from
    // row 0 and three records.
    const int firstRow = rows.LowBound(1);
    const int lastRow = rows.HighBound(1);
    const int firstField = rows.LowBound(2);
    const int lastField = rows.HighBound(2);
    if (lastRow < firstRow) throw EDatabaseError("the provider's answer has no row of field names");
    std::vector<std::string> fields;
    for (int f = firstField; f <= lastField; ++f) {
        const Variant& name = rows.At(firstRow, f);
        // Every name must be non-empty text; duplicate names are accepted, and FieldIndex then
        // finds the first.
        if (!name.IsText() || name.ToString().empty()) throw EDatabaseError("the provider's answer has a field without a name");
        fields.push_back(name.ToString());
    }
    std::vector<std::vector<Variant>> records;
    // lastRow - firstRow is the number of data rows, since the first row holds the names.
    records.reserve(static_cast<std::size_t>(lastRow - firstRow));
    for (int r = firstRow + 1; r <= lastRow; ++r) {
        std::vector<Variant> record;
        record.reserve(fields.size());
        for (int f = firstField; f <= lastField; ++f) record.push_back(rows.At(r, f));
        records.push_back(std::move(record));
    }
    // The data set's own fields must all be in the answer; nothing changes when
    // one is missing.
    std::vector<int> columns;
    for (int i = 0; i < FieldCount(); ++i) {
        const TField* field = Fields(i);
        if (field->FDynamic) continue;
        int column = -1;
        // Binding is by name, ignoring case; with duplicate names the earlier column is used.
        for (std::size_t c = 0; c < fields.size() && column < 0; ++c)
            if (QString::fromStdString(fields[c]).compare(field->FieldName(), Qt::CaseInsensitive) == 0)
                column = static_cast<int>(c);
        if (column < 0) throw EDatabaseError("field '" + field->FieldName().toStdString() + "' not found");
        columns.push_back(column);
    }
    // Members change only from here on, after every check has passed.
    fields_ = std::move(fields);
    rows_ = std::move(records);
    active_ = true;
    // Dropping the previous load's dynamic fields makes FieldCount() count only persistent fields,
    // which picks the branch below.
    RemoveDynamicFields();
    if (FieldCount() == 0) {
        for (std::size_t c = 0; c < fields_.size(); ++c) {
            // The type is guessed from the first record only. Text, Empty or Null gives ftString,
            // anything else ftOther; with no records every field is ftString.
            const bool text = rows_.empty() || rows_.front()[c].IsText() || rows_.front()[c].IsEmpty() ||
                              rows_.front()[c].IsNull();
            AddDynamicField(QString::fromStdString(fields_[c]), text ? ftString : ftOther)->FColumn =
                static_cast<int>(c);
        }
    } else {
        for (int i = 0; i < FieldCount(); ++i) Fields(i)->FColumn = columns[static_cast<std::size_t>(i)];
    }
    First();
    NotifyDataChanged();
}

Variant TClientDataSet::FieldValue(const TField* field) const {
    // Empty when closed, when the field is unbound, or when there are no rows; navigation keeps
    // current_ inside rows_ otherwise.
    if (!active_ || !field || field->FColumn < 0 || rows_.empty()) return Variant();
    return rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(field->FColumn)];
}

void TClientDataSet::SetFieldValueOf(TField* field, const Variant& value) {
    CheckActive();
    if (!field || field->FColumn < 0)
        throw EDatabaseError("field '" + (field ? field->FieldName().toStdString() : std::string()) +
                             "' is not bound to the data set's rows");
    // A bound field with no rows is refused rather than indexing an empty vector.
    if (rows_.empty()) throw EDatabaseError("the data set has no record to change");
    rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(field->FColumn)] = value;
    NotifyDataChanged();
}

void TClientDataSet::CheckActive() const {
    if (!active_) throw EDatabaseError("the data set is closed");
}

void TClientDataSet::First() {
    CheckActive();
    current_ = 0;
    bof_ = true;
    // With no rows, First leaves both Eof and Bof true.
    eof_ = rows_.empty();
}

void TClientDataSet::Last() {
    CheckActive();
    // Last sets Eof at once, unlike First; with three rows current_ becomes 2, Eof true, Bof
    // false.
    current_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1;
    eof_ = true;
    bof_ = rows_.empty();
}

void TClientDataSet::Next() {
    CheckActive();
    // At the last row Next does not move and only sets Eof; a real move clears Bof but leaves Eof
    // as it was.
    if (current_ + 1 < static_cast<int>(rows_.size())) {
        ++current_;
        bof_ = false;
    } else {
        eof_ = true;
    }
}

void TClientDataSet::Prior() {
    CheckActive();
    // At the first row Prior does not move and only sets Bof; a real move clears Eof.
    if (current_ > 0) {
        --current_;
        eof_ = false;
    } else {
        bof_ = true;
    }
}

int TClientDataSet::FieldIndex(const std::string& name) const {
    const QString wanted = QString::fromStdString(name);
    // A linear scan over the provider's names; the first case-insensitive match wins.
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (QString::fromStdString(fields_[i]).compare(wanted, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    return -1;
}

int TClientDataSet::RequireField(const std::string& name) const {
    CheckActive();
    const int index = FieldIndex(name);
    if (index < 0) throw EDatabaseError("field '" + name + "' not found");
    return index;
}

Variant TClientDataSet::FieldByName(const std::string& name) const {
    const int index = RequireField(name);
    // The name is still checked when there are no rows, so an unknown field throws even on an
    // empty data set.
    if (rows_.empty()) return Variant();
    return rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(index)];
}

void TClientDataSet::SetFieldValue(const std::string& name, const Variant& value) {
    const int index = RequireField(name);
    if (rows_.empty()) throw EDatabaseError("the data set has no record to change");
    rows_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(index)] = value;
    NotifyDataChanged();
}

std::vector<int> TClientDataSet::FieldList(const std::string& names) const {
    std::vector<int> fields;
    // Empty parts are skipped and each name is trimmed, so "A;;B" yields two fields; any unknown
    // name throws through RequireField.
    const QStringList parts = QString::fromStdString(names).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& part : parts) fields.push_back(RequireField(part.trimmed().toStdString()));
    return fields;
}

bool TClientDataSet::MoveToMatch(const std::vector<int>& fields, const std::vector<Variant>& values) {
    // Only the first values.size() fields are compared. With index fields "A;B" and keys {1}, the
    // first row whose A equals 1 matches.
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        bool match = true;
        for (std::size_t k = 0; k < values.size() && match; ++k)
            match = SameValue(rows_[r][static_cast<std::size_t>(fields[k])], values[k]);
        if (match) {
            current_ = static_cast<int>(r);
            // A match leaves the cursor on a record, so both flags are cleared.
            bof_ = eof_ = false;
            return true;
        }
    }
    // When no row matches, current_ and the flags stay as they were.
    return false;
}

bool TClientDataSet::FindKey(const std::vector<Variant>& keys) {
    CheckActive();
    const std::vector<int> fields = FieldList(indexFieldNames_.toStdString());
    if (fields.empty()) throw EDatabaseError("the data set has no index fields");
    // Keys beyond the index fields would have no column to compare, so more keys than fields are
    // refused.
    if (keys.empty() || keys.size() > fields.size())
        throw EDatabaseError("FindKey needs between 1 and " + std::to_string(fields.size()) + " key values");
    return MoveToMatch(fields, keys);
}

bool TClientDataSet::Locate(const std::string& fieldNames, const std::vector<Variant>& values) {
    CheckActive();
    const std::vector<int> fields = FieldList(fieldNames);
    // Unlike FindKey, Locate needs exactly one value per named field.
    if (fields.empty() || fields.size() != values.size())
        throw EDatabaseError("Locate needs one value for each field named");
    return MoveToMatch(fields, values);
}

}  // namespace kv
