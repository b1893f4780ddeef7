// Widget side (private to the platform): a string list as a list model for Qt's
// views.
#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include "platform/Classes.h"

namespace kv {

// Rows read straight from the strings. The row count Qt sees changes only in
// Reset, which the owner calls when the strings announce a change; a row asked
// for in between that is gone reads as empty.
class TStringsModel : public QAbstractListModel {
public:
    TStringsModel(const TStrings* strings, QObject* parent) : QAbstractListModel(parent), FStrings(strings) {
        FRows = strings ? strings->Count() : 0;
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : FRows; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || !FStrings || index.row() >= FStrings->Count()) return {};
        if (role == Qt::DisplayRole || role == Qt::EditRole) return FStrings->Strings(index.row());
        return {};
    }

    void Reset() {
        beginResetModel();
        FRows = FStrings ? FStrings->Count() : 0;
        endResetModel();
    }

private:
    QPointer<const TStrings> FStrings;
    int FRows = 0;
};

}  // namespace kv
