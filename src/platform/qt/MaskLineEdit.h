// Widget side (private to the platform): the widget of masked edits.
#pragma once

#include <QLineEdit>

class QMenu;

namespace kv {

// The widget of masked edits: under a mask its context menu cuts, pastes and
// deletes through the control's mask rules.
class TMaskLineEdit : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    // The standard menu, or under a mask one whose editing actions go through the
    // control.
    QMenu* CreateMaskedContextMenu();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace kv
