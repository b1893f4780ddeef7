/*
 * Implements the shortcut word and the menu tree on top of Qt actions. Free functions turn a
 * shortcut word to and from keys and texts, and into a QKeySequence for display. Each TMenuItem
 * owns a QAction that UpdateAction refreshes after every setter. An item with children also owns a
 * QMenu, which RebuildSubMenu rebuilds from the children's actions whenever the list changes. A
 * TMenu owns the root item, which is the only item with FMenu set; items reach the menu's image
 * list by climbing to it. Keys are matched by TMenu::IsShortCut walking the tree, and TPopupMenu
 * raises OnPopup and refreshes pictures before showing the Qt menu.
 */
#include "platform/Menus.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>
#include <stdexcept>

#include "platform/Dispatch.h"
#include "platform/Forms.h"
#include "platform/Graphics.h"
#include "platform/ImgList.h"
#include "qt/MenuWidgets.h"

namespace kv {

// ---- shortcuts ----------------------------------------------------------------------

TShortCut ShortCut(std::uint16_t key, TShiftState shift) {
    // A key above the low byte cannot share the word with the modifier bits, so it gives scNone;
    // for example ShortCut('A', ssCtrl) is 0x41 | 0x4000 = 0x4041.
    if (key & 0xFF00) return scNone;
    TShortCut result = key;
    if (shift & ssShift) result |= scShift;
    if (shift & ssCtrl) result |= scCtrl;
    if (shift & ssAlt) result |= scAlt;
    return result;
}

void ShortCutToKey(TShortCut shortCut, std::uint16_t& key, TShiftState& shift) {
    // Only the low byte is the key; bits 0x0100 to 0x1000 of the word are dropped.
    key = shortCut & 0xFF;
    shift = {};
    if (shortCut & scShift) shift |= ssShift;
    if (shortCut & scCtrl) shift |= ssCtrl;
    if (shortCut & scAlt) shift |= ssAlt;
}

namespace {

struct KeyName {
    std::uint16_t Key;
    const char* Name;
};

// The names the classic shortcut texts use for keys that are not a letter, a
// digit or a function key.
constexpr KeyName kKeyNames[] = {
    {VK_BACK, "BkSp"}, {VK_TAB, "Tab"},   {VK_ESCAPE, "Esc"}, {VK_RETURN, "Enter"}, {VK_SPACE, "Space"},
    {VK_PRIOR, "PgUp"}, {VK_NEXT, "PgDn"}, {VK_END, "End"},   {VK_HOME, "Home"},     {VK_LEFT, "Left"},
    {VK_UP, "Up"},     {VK_RIGHT, "Right"}, {VK_DOWN, "Down"}, {VK_INSERT, "Ins"},    {VK_DELETE, "Del"},
};

// Table names come first, then digits and capital letters as themselves, then F1 to F24 (VK_F1 + 1
// gives "F2"); any other key gives an empty string, which callers treat as having no name.
QString KeyText(std::uint16_t key) {
    for (const KeyName& k : kKeyNames)
        if (k.Key == key) return QString::fromLatin1(k.Name);
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) return QString(QChar(key));
    if (key >= VK_F1 && key < VK_F1 + 24) return QStringLiteral("F%1").arg(key - VK_F1 + 1);
    return QString();
}

}  // namespace

// A key without a name gives "" even when modifiers are set; otherwise the prefixes come in the
// order Shift, Ctrl, Alt, so 0x6041 reads "Shift+Ctrl+A".
QString ShortCutToText(TShortCut shortCut) {
    const QString name = KeyText(shortCut & 0xFF);
    if (name.isEmpty()) return QString();
    QString text;
    if (shortCut & scShift) text += QLatin1String("Shift+");
    if (shortCut & scCtrl) text += QLatin1String("Ctrl+");
    if (shortCut & scAlt) text += QLatin1String("Alt+");
    return text + name;
}

TShortCut TextToShortCut(const QString& text) {
    QString rest = text.trimmed();
    TShortCut mods = 0;
    // Modifier prefixes in any order, letter case ignored.
    for (bool found = true; found;) {
        // The pass repeats until no prefix is found, so "alt+ctrl+X" loses both prefixes whatever
        // their order; a repeated prefix only sets its bit again.
        found = false;
        for (auto [prefix, bit] : {std::pair{"Shift+", scShift}, std::pair{"Ctrl+", scCtrl}, std::pair{"Alt+", scAlt}})
            if (rest.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) {
                mods |= bit;
                rest = rest.mid(static_cast<qsizetype>(qstrlen(prefix)));
                found = true;
            }
    }
    // Every key code from 1 to 255 is named and compared without case, so "del" finds VK_DELETE;
    // text naming no key gives scNone even when modifiers were parsed.
    for (std::uint16_t key = 1; key < 256; ++key) {
        const QString name = KeyText(key);
        if (!name.isEmpty() && name.compare(rest, Qt::CaseInsensitive) == 0) return static_cast<TShortCut>(key | mods);
    }
    return scNone;
}

namespace {

QKeySequence ShortCutToKeySequence(TShortCut shortCut) {
    std::uint16_t key = 0;
    TShiftState shift;
    ShortCutToKey(shortCut, key, shift);
    const int qtKey = VirtualKeyToQtKey(key);
    // A key with no Qt equivalent gives an empty sequence, so the action shows no shortcut.
    if (qtKey == 0) return {};
    Qt::KeyboardModifiers mods;
    if (shift & ssShift) mods |= Qt::ShiftModifier;
    if (shift & ssCtrl) mods |= Qt::ControlModifier;
    if (shift & ssAlt) mods |= Qt::AltModifier;
    return QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(qtKey)));
}

QString StripAccel(const QString& caption) {
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            // A single '&' is dropped and "&&" becomes one '&', so "Sa&ve && Exit" gives "Save &
            // Exit"; a trailing '&' is dropped.
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&')) out += caption[++i];
            continue;
        }
        out += caption[i];
    }
    return out;
}

}  // namespace

// ---- TMenuItem ----------------------------------------------------------------------

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {
    EnsureApplication();
    FAction = new QAction(this);
    connect(FAction, &QAction::triggered, this, Guarded(this, [this] {
        // Click can run OnClick, which may free this item; the guard keeps FAction from being
        // touched afterwards.
        QPointer<TMenuItem> alive(this);
        Click();
        // Qt flips a checkable action itself; the item decides.
        if (alive) FAction->setChecked(FChecked);
    }));
    UpdateAction();
}

TMenuItem::~TMenuItem() {
    // Set first so that RebuildSubMenu returns at once while the children below leave this item,
    // instead of rebuilding a QMenu about to be deleted.
    SetComponentStateFlag(csDestroying, true);
    if (FParent) FParent->Remove(this);
    Clear();
    delete FSubMenu;
    delete FBitmap;
}

void TMenuItem::UpdateAction() {
    FAction->setText(FCaption);
    FAction->setSeparator(IsLine());
    FAction->setEnabled(FEnabled);
    FAction->setVisible(FVisible);
    // An unchecked item's action is not checkable, so it shows no check box.
    FAction->setCheckable(FChecked);
    FAction->setChecked(FChecked);
    FAction->setShortcut(ShortCutToKeySequence(FShortCut));
    // Shown in the menu only; the form decides what a key does (TMenu::IsShortCut).
    FAction->setShortcutContext(Qt::WidgetShortcut);
    // The text before the first '|' is the tooltip and the text after the last '|' is the status
    // tip: "Open|Opens a file" gives "Open" and "Opens a file"; a hint without '|' is used whole
    // for both.
    const QString shortHint = FHint.section(QLatin1Char('|'), 0, 0);
    FAction->setToolTip(shortHint);
    FAction->setStatusTip(FHint.section(QLatin1Char('|'), -1));
    // The item's own non-empty bitmap comes first, then the menu's image list at ImageIndex; with
    // neither, an empty icon clears any earlier one.
    QIcon icon;
    if (FBitmap && !FBitmap->Empty()) {
        icon = QIcon(QPixmap::fromImage(FBitmap->DrawingImage()));
    } else if (TMenu* menu = GetParentMenu(); menu && menu->Images() && FImageIndex >= 0) {
        const QPixmap pm = menu->Images()->Pixmap(FImageIndex);
        if (!pm.isNull()) icon = QIcon(pm);
    }
    FAction->setIcon(icon);
    // The parent's default action is touched only when it is this item's or this item is default,
    // so another item's default mark stays.
    if (FParent && FParent->FSubMenu)
        if (FParent->FSubMenu->defaultAction() == FAction || FDefault)
            FParent->FSubMenu->setDefaultAction(FDefault ? FAction : nullptr);
}

void TMenuItem::UpdateTree() {
    UpdateAction();
    for (TMenuItem* item : FItems) item->UpdateTree();
}

void TMenuItem::SetCaption(const QString& caption) {
    FCaption = caption;
    UpdateAction();
}

void TMenuItem::SetChecked(bool on) {
    if (on == FChecked) return;
    FChecked = on;
    if (on && FRadioItem) TurnSiblingsOff();
    UpdateAction();
}

// Only radio siblings with the same GroupIndex are unchecked; SetChecked(false) on them does not
// reach further.
void TMenuItem::TurnSiblingsOff() {
    if (!FParent) return;
    for (TMenuItem* sibling : FParent->FItems)
        if (sibling != this && sibling->FRadioItem && sibling->FGroupIndex == FGroupIndex) sibling->SetChecked(false);
}

void TMenuItem::SetEnabled(bool on) {
    FEnabled = on;
    UpdateAction();
}

void TMenuItem::SetVisible(bool on) {
    FVisible = on;
    UpdateAction();
}

void TMenuItem::SetDefault(bool on) {
    if (on == FDefault) return;
    // One default item per menu.
    if (on && FParent)
        for (TMenuItem* sibling : FParent->FItems)
            if (sibling != this && sibling->FDefault) {
                sibling->FDefault = false;
                sibling->UpdateAction();
            }
    FDefault = on;
    UpdateAction();
}

void TMenuItem::SetRadioItem(bool on) {
    FRadioItem = on;
    // Making a checked item a radio item, or moving it to another group, applies the group rule at
    // once.
    if (on && FChecked) TurnSiblingsOff();
}

void TMenuItem::SetGroupIndex(int index) {
    FGroupIndex = index;
    if (FRadioItem && FChecked) TurnSiblingsOff();
}

void TMenuItem::SetShortCut(int shortCut) {
    FShortCut = static_cast<TShortCut>(shortCut);
    UpdateAction();
}

void TMenuItem::SetHint(const QString& hint) {
    FHint = hint;
    UpdateAction();
}

void TMenuItem::SetImageIndex(int index) {
    FImageIndex = index;
    UpdateAction();
}

TBitmap* TMenuItem::Bitmap() const {
    // Created on first use even through the const getter and freed by the destructor; the Changed
    // connection refreshes the icon when the bitmap is edited in place.
    if (!FBitmap) {
        auto* self = const_cast<TMenuItem*>(this);
        self->FBitmap = new TBitmap();
        connect(FBitmap, &TBitmap::Changed, self, Guarded(self, [self] { self->UpdateAction(); }));
    }
    return FBitmap;
}

void TMenuItem::SetBitmap(TBitmap* bitmap) {
    // The picture is copied with Assign; the caller keeps its own bitmap.
    Bitmap()->Assign(bitmap);
    UpdateAction();
}

TMenuItem* TMenuItem::Items(int index) const {
    if (index < 0 || index >= Count()) throw std::out_of_range("Menu index out of range");
    return FItems[static_cast<size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
    const auto it = std::find(FItems.begin(), FItems.end(), item);
    return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
    // A null item is ignored.
    if (!item) return;
    // An item cannot go below itself or one of its own items.
    for (const TMenuItem* p = this; p; p = p->FParent)
        if (p == item) throw EInvalidOperation("Menu inserted twice");
    // The item leaves its old parent first; the index is then checked against this list as it
    // stands after that.
    if (item->FParent) item->FParent->Remove(item);
    if (index < 0 || index > Count()) throw std::out_of_range("Menu index out of range");
    FItems.insert(FItems.begin() + index, item);
    item->FParent = this;
    // The whole moved subtree is refreshed, since its menu and image list may now differ, and a
    // checked radio item unchecks its group among its new siblings.
    RebuildSubMenu();
    item->UpdateTree();
    if (item->FChecked && item->FRadioItem) item->TurnSiblingsOff();
}

void TMenuItem::Delete(int index) {
    // Items checks the index and throws before anything changes; the removed item keeps its own
    // children.
    TMenuItem* item = Items(index);
    FItems.erase(FItems.begin() + index);
    item->FParent = nullptr;
    RebuildSubMenu();
}

void TMenuItem::Remove(TMenuItem* item) {
    // An item not in the list is ignored.
    const int index = IndexOf(item);
    if (index >= 0) Delete(index);
}

// Each child's destructor calls Remove on this item, which shrinks FItems and lets the loop end.
void TMenuItem::Clear() {
    while (!FItems.empty()) delete FItems.back();
}

TMenuItem* TMenuItem::Find(const QString& caption) const {
    const QString wanted = StripAccel(caption);
    // Only direct children are searched, and the first match wins.
    for (TMenuItem* item : FItems)
        if (StripAccel(item->FCaption).compare(wanted, Qt::CaseInsensitive) == 0) return item;
    return nullptr;
}

TMenu* TMenuItem::GetParentMenu() const {
    // Only the root that a TMenu creates has FMenu set, so a tree not under a menu gives null.
    const TMenuItem* top = this;
    while (top->FParent) top = top->FParent;
    return top->FMenu;
}

void TMenuItem::RebuildSubMenu() {
    if (IsDestroying()) return;
    // A childless item drops its QMenu and shows as a plain entry; the root keeps its QMenu even
    // when empty and never attaches it to its own action.
    if (FItems.empty() && !FRoot) {
        FAction->setMenu(nullptr);
        delete FSubMenu;
        FSubMenu = nullptr;
        return;
    }
    if (!FSubMenu) {
        FSubMenu = new QMenu();
        if (!FRoot) FAction->setMenu(FSubMenu);
    }
    // All actions are re-added in FItems order and the default item is marked again.
    FSubMenu->clear();
    for (TMenuItem* item : FItems) {
        FSubMenu->addAction(item->FAction);
        if (item->FDefault) FSubMenu->setDefaultAction(item->FAction);
    }
}

void TMenuItem::Click() {
    // The auto-check toggle comes before OnClick, so the handler sees the new state; a disabled
    // item does neither.
    if (!FEnabled) return;
    if (FAutoCheck) SetChecked(!FChecked);
    if (OnClick) OnClick(this);
}

// ---- TMenu --------------------------------------------------------------------------

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner) {
    FItems = new TMenuItem(this);
    // FRoot is set before RebuildSubMenu so the empty root still gets its QMenu.
    FItems->FRoot = true;
    FItems->FMenu = this;
    FItems->RebuildSubMenu();
}

TMenu::~TMenu() {
    // The tree goes before the menu it points back to.
    delete FItems;
    // With FItems null, a later RefreshItems does nothing.
    FItems = nullptr;
}

// The QPointer reads null once the image list is destroyed.
TCustomImageList* TMenu::Images() const { return FImages.data(); }

void TMenu::SetImages(TCustomImageList* images) {
    FImages = images;
    RefreshItems();
}

void TMenu::SetOwnerDraw(bool on) { FOwnerDraw = on; }

void TMenu::RefreshItems() {
    if (!FItems) return;
    FItems->UpdateTree();
}

namespace {

// Depth-first in item order; a hidden or disabled item is skipped with everything below it.
TMenuItem* FindShortCut(TMenuItem* parent, TShortCut shortCut) {
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible() || !item->Enabled()) continue;
        if (item->ShortCut() == shortCut) return item;
        if (TMenuItem* below = FindShortCut(item, shortCut)) return below;
    }
    return nullptr;
}

}  // namespace

bool TMenu::IsShortCut(std::uint16_t key, TShiftState shift) {
    // Flags other than Shift, Ctrl and Alt are dropped before matching; a key that makes no
    // shortcut word returns false.
    const TShortCut wanted = ShortCut(key, shift & (ssShift | ssCtrl | ssAlt));
    if (wanted == scNone) return false;
    TMenuItem* item = FindShortCut(FItems, wanted);
    if (!item) return false;
    item->Click();
    return true;
}

// ---- TPopupMenu ---------------------------------------------------------------------

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

void TPopupMenu::DoPopup() {
    if (OnPopup) OnPopup(this);
}

void TPopupMenu::Popup(int x, int y) {
    QPointer<TPopupMenu> alive(this);
    // Stored before OnPopup so the handler can read PopupPoint; OnPopup may free the menu, hence
    // the guard, and RefreshItems picks up image changes the handler made.
    FPopupPoint = QPoint(x, y);
    DoPopup();
    if (!alive) return;
    RefreshItems();
    TMenuWidgets::Menu(this)->popup(FPopupPoint);
}

}  // namespace kv
