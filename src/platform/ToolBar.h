// The tool bar and its buttons: push, check and drop-down buttons, separators and
// dividers, laid out in a row with the images of an image list.
#pragma once

#include <QPointer>
#include <QString>

#include <vector>

#include "platform/ComCtrlEnums.h"
#include "platform/Controls.h"
#include "platform/Forms.h"
#include "platform/ImgList.h"
#include "platform/Menus.h"

namespace kv {

class TToolBar;

// A button of a tool bar: a push button, a check button that stays down, a
// drop-down button, or a separator / divider (a gap, with a line for a divider).
class TToolButton : public TGraphicControl {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ GetText WRITE SetText)
    Q_PROPERTY(int ImageIndex READ ImageIndex WRITE SetImageIndex)
    Q_PROPERTY(kv::ComCtrlEnums::TToolButtonStyle Style READ Style WRITE SetStyle)
    Q_PROPERTY(bool Down READ Down WRITE SetDown)
    Q_PROPERTY(bool Grouped READ Grouped WRITE SetGrouped)
    Q_PROPERTY(bool AllowAllUp READ AllowAllUp WRITE SetAllowAllUp)
    Q_PROPERTY(kv::TPopupMenu* DropdownMenu READ DropdownMenu WRITE SetDropdownMenu)
public:
    explicit TToolButton(TComponent* AOwner);
    ~TToolButton() override;

    TToolBar* ToolBar() const;
    void SetParent(TWinControl* parent) override;
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int index);
    TToolButtonStyle Style() const { return FStyle; }
    void SetStyle(TToolButtonStyle style);
    bool Down() const { return FDown; }
    void SetDown(bool on);
    bool Grouped() const { return FGrouped; }
    void SetGrouped(bool on) { FGrouped = on; }
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool on) { FAllowAllUp = on; }
    bool IsSeparator() const { return FStyle == tbsSeparator || FStyle == tbsDivider; }
    // The menu a drop-down button's arrow opens below it (its OnPopup is raised
    // first); a click on the button itself stays a click.
    TPopupMenu* DropdownMenu() const { return FDropdownMenu; }
    void SetDropdownMenu(TPopupMenu* menu);
    // A click as the user's: a check button toggles Down first.
    void Click() override;

protected:
    QString GetText() const override;
    void SetText(const QString& text) override;

private:
    friend class TToolBar;
    void UpdateLook();
    void UpdateGroup();
    int FImageIndex = -1;
    TToolButtonStyle FStyle = tbsButton;
    bool FDown = false;
    bool FGrouped = false;
    bool FAllowAllUp = false;
    QPointer<TPopupMenu> FDropdownMenu;
};

// A bar of tool buttons laid out left to right in the order they were put in.
// A wrapable bar (the default) starts a new row for a button that would pass
// its right edge and grows to show every row, so no button is cut off.
class TToolBar : public TWinControl {
    Q_OBJECT
    Q_PROPERTY(kv::TCustomImageList* Images READ Images WRITE SetImages)
    Q_PROPERTY(bool ShowCaptions READ ShowCaptions WRITE SetShowCaptions)
    Q_PROPERTY(bool Flat READ Flat WRITE SetFlat)
    Q_PROPERTY(int ButtonWidth READ ButtonWidth WRITE SetButtonWidth)
    Q_PROPERTY(int ButtonHeight READ ButtonHeight WRITE SetButtonHeight)
    Q_PROPERTY(int Indent READ Indent WRITE SetIndent)
    Q_PROPERTY(bool Wrapable READ Wrapable WRITE SetWrapable)
    Q_PROPERTY(int ButtonCount READ ButtonCount)
public:
    explicit TToolBar(TComponent* AOwner);
    ~TToolBar() override;

    int ButtonCount() const { return static_cast<int>(FButtons.size()); }
    TToolButton* Buttons(int index) const;
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* images);
    bool ShowCaptions() const { return FShowCaptions; }
    void SetShowCaptions(bool on);
    bool Flat() const { return FFlat; }
    void SetFlat(bool on);
    int ButtonWidth() const { return FButtonWidth; }
    void SetButtonWidth(int width);
    int ButtonHeight() const { return FButtonHeight; }
    void SetButtonHeight(int height);
    int Indent() const { return FIndent; }
    void SetIndent(int indent);
    bool Wrapable() const { return FWrapable; }
    void SetWrapable(bool on);

private:
    friend class TToolButton;
    void AddButton(TToolButton* button);
    void RemoveButton(TToolButton* button);
    void LayoutButtons();
    std::vector<TToolButton*> FButtons;
    QPointer<TCustomImageList> FImages;
    bool FShowCaptions = false;
    bool FFlat = false;
    int FButtonWidth = 23;
    int FButtonHeight = 22;
    int FIndent = 0;
    bool FWrapable = true;
    int FLaidOutWidth = -1;
    int FHeightBeforeWrap = -1;
};

}  // namespace kv
