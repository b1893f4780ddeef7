// Data sets and their fields, and TClientDataSet: a small read-mostly data set
// over the rows of an application server's provider. Open asks the server object
// for "GetProviderRows"(ProviderName) and keeps the answer: a 2-D array
// [0..n, 0..f-1] whose row 0 holds the field names. The server object is the one
// given with SetAppServer, else the RemoteServer connection's AppServer (in
// process or over TCP alike).
//
// Navigation as in the classic data sets: First, Next, Prior, Last, Eof, Bof,
// RecordCount, RecNo (from 1). FindKey searches on IndexFieldNames ("A;B;C"),
// Locate on any fields. SetFieldValue changes the current row here only; the
// server's tables are changed through the server's own members.
//
// Fields: a data set given fields before it opens (persistent fields, as a form
// declares them) keeps them across Close and Open and binds them to the columns
// of that name; a data set without any gets one field per column when it opens
// (dynamic fields), gone again at Close. What a display shows of a field is its
// Text, which an OnGetText handler may make; text entered for it goes through
// OnSetText. FieldByName gives the stored value itself, never the display text.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <stdexcept>
#include <string>
#include <vector>

#include "kv/Variant.h"
#include "platform/Classes.h"
#include "platform/SocketConnection.h"

namespace kv {

// A missing field, no server, a provider answer of the wrong shape.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TDataSet;

// What a field holds, as far as the texts it shows are concerned: text (string),
// long text (memo) or anything else (numbers, dates).
enum TFieldType { ftString, ftMemo, ftOther };

class TField;
// Makes the text shown (DisplayText true) or edited for a field; the handler reads
// the stored value itself (Sender->AsString()) and sets Text.
using TFieldGetTextEvent = TEvent<void(TField* Sender, QString& Text, bool DisplayText)>;
// Takes text entered for a field; the handler stores it (Sender->SetAsString()).
using TFieldSetTextEvent = TEvent<void(TField* Sender, const QString& Text)>;

// A field of a data set: its name, the label it is shown under (the name itself
// until a label is given), its type, and the current record's value.
class TField : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QString FieldName READ FieldName)
    Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE SetDisplayLabel)
public:
    TField(const QString& fieldName, TDataSet* dataSet, TFieldType type = ftString);

    QString FieldName() const { return FFieldName; }
    QString DisplayLabel() const { return FDisplayLabel.isEmpty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const QString& text) { FDisplayLabel = text; }
    TFieldType DataType() const { return FDataType; }
    TDataSet* DataSet() const { return FDataSet; }

    // The current record's stored value; Empty without a record.
    Variant Value() const;
    // Changes the current record's value (EDatabaseError without one).
    void SetValue(const Variant& value);
    // The stored value as text ("" for Empty and Null).
    QString AsString() const;
    void SetAsString(const QString& text);
    // What a display shows and what an editor starts from: OnGetText's text when
    // there is a handler, else AsString.
    QString DisplayText() const { return GetText(true); }
    QString Text() const { return GetText(false); }
    // Entered text: through OnSetText when there is a handler, else SetAsString.
    void SetText(const QString& text);

    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

private:
    friend class TDataSet;
    friend class TClientDataSet;
    QString GetText(bool display) const;
    QString FFieldName;
    QString FDisplayLabel;
    TFieldType FDataType;
    TDataSet* FDataSet;
    // The column the field is bound to while its data set is open, else -1.
    int FColumn = -1;
    bool FDynamic = false;
};

// A data set's fields. A data set without records (as the captions of data-aware
// controls use one) keeps only the field list; a client data set adds records.
class TDataSet : public TComponent {
    Q_OBJECT
public:
    explicit TDataSet(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

    // Adds a field (an empty label shows the field's name).
    TField* AddField(const QString& fieldName, const QString& displayLabel = QString(), TFieldType type = ftString);
    int FieldCount() const { return static_cast<int>(FFields.size()); }
    TField* Fields(int index) const { return FFields.at(static_cast<std::size_t>(index)); }
    // The field of that name (letter case ignored), or null.
    TField* FindField(const QString& fieldName) const;

    // Holds the controls that show this data set while many field settings
    // change; holds nest, and the last EnableControls lets them show again.
    void DisableControls() { ++FDisableCount; }
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount > 0; }

    // The current record's value of a field of this data set; a data set without
    // records has none.
    virtual Variant FieldValue(const TField* field) const;
    virtual void SetFieldValueOf(TField* field, const Variant& value);

signals:
    // Fields or values changed while controls were not held (or the last hold
    // ended after such a change): controls that show the data set redraw.
    void DataChanged();

protected:
    void NotifyDataChanged();
    // Drops the fields a data set made for itself when it opened.
    void RemoveDynamicFields();
    TField* AddDynamicField(const QString& fieldName, TFieldType type);

private:
    std::vector<TField*> FFields;
    int FDisableCount = 0;
    bool FChangedWhileDisabled = false;
};

class TClientDataSet : public TDataSet {
    Q_OBJECT
    Q_PROPERTY(QString ProviderName READ ProviderName WRITE SetProviderName)
    Q_PROPERTY(QString IndexFieldNames READ IndexFieldNames WRITE SetIndexFieldNames)
    Q_PROPERTY(bool Active READ Active WRITE SetActive)

public:
    explicit TClientDataSet(TComponent* owner = nullptr);

    QString ProviderName() const { return providerName_; }
    void SetProviderName(const QString& name) { providerName_ = name; }
    QString IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const QString& names) { indexFieldNames_ = names; }
    TSocketConnection* RemoteServer() const { return remoteServer_; }
    void SetRemoteServer(TSocketConnection* connection) { remoteServer_ = connection; }
    void SetAppServer(const Variant& server) { appServer_ = server; }

    bool Active() const noexcept { return active_; }
    void SetActive(bool value);
    // Fetches the provider's rows and moves to the first; raises EDatabaseError
    // (no server, no provider name, malformed answer, a field of this data set
    // the answer lacks) or the server's EOleError.
    void Open();
    void Close();
    // Takes rows in the provider's shape without asking a server. A refused
    // answer leaves the data set as it was.
    void LoadRows(const Variant& rows);

    void First();
    void Next();
    void Prior();
    void Last();
    bool Eof() const noexcept { return eof_; }
    bool Bof() const noexcept { return bof_; }
    int RecordCount() const noexcept { return static_cast<int>(rows_.size()); }
    // The current record, from 1; 0 when there is none.
    int RecNo() const noexcept { return rows_.empty() ? 0 : current_ + 1; }

    const std::vector<std::string>& FieldNames() const noexcept { return fields_; }
    // Index of a field (names without regard to case), -1 when missing.
    int FieldIndex(const std::string& name) const;
    // The current record's value; Empty when there is no record. EDatabaseError for
    // a field the data set does not have.
    Variant FieldByName(const std::string& name) const;
    void SetFieldValue(const std::string& name, const Variant& value);

    // Moves to the first record whose index fields equal keys (fewer keys than index
    // fields compare the leading fields). False, and no move, when none matches.
    bool FindKey(const std::vector<Variant>& keys);
    // The same on the ';'-separated fields given.
    bool Locate(const std::string& fieldNames, const std::vector<Variant>& values);

    Variant FieldValue(const TField* field) const override;
    void SetFieldValueOf(TField* field, const Variant& value) override;

private:
    int RequireField(const std::string& name) const;
    std::vector<int> FieldList(const std::string& names) const;
    bool MoveToMatch(const std::vector<int>& fields, const std::vector<Variant>& values);
    void CheckActive() const;

    QString providerName_;
    QString indexFieldNames_;
    QPointer<TSocketConnection> remoteServer_;
    Variant appServer_;
    bool active_ = false;
    std::vector<std::string> fields_;
    std::vector<std::vector<Variant>> rows_;
    int current_ = 0;
    bool eof_ = true;
    bool bof_ = true;
};

}  // namespace kv
