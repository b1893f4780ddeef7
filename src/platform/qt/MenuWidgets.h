// Widget side of menus (private to the platform): the Qt objects that show a menu
// tree. An item keeps one action; an item with items below it (and every menu's
// root item) keeps the Qt menu that lists them.
#pragma once

#include <QAction>
#include <QMenu>

#include "platform/Menus.h"

namespace kv {

struct TMenuWidgets {
    // The action that shows the item in its parent's Qt menu.
    static QAction* Action(const TMenuItem* item) { return item->FAction; }
    // The Qt menu of the items below it, null while it has none.
    static QMenu* SubMenu(const TMenuItem* item) { return item->FSubMenu; }
    // The Qt menu a pop-up menu shows.
    static QMenu* Menu(const TPopupMenu* menu) { return SubMenu(menu->Items()); }
};

}  // namespace kv
