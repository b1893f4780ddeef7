// The page control of the option dialogs: it draws its own tabs, the active one
// in the active-caption colours and bold, the others in the inactive-caption
// colours. Its tabs are fixed-size: all as wide as the widest caption needs.
#pragma once

#include "platform/ComCtrls.h"

namespace kv {

class TExtPageControl : public TPageControl {
    Q_OBJECT
public:
    // Created with owner-drawn, fixed-size tabs.
    explicit TExtPageControl(TComponent* AOwner);

    // The width every tab gets: the widest caption of a visible tab in bold, with
    // room for the tab's edges. A TabWidth the form sets itself is kept.
    int FixedTabWidth() const;

protected:
    // OnDrawTab when assigned; otherwise the caption of the page of that visible
    // tab, centred on one line.
    void DrawTab(int tabIndex, const QRect& rect, bool active) override;
    bool WidgetEvent(QWidget* widget, QEvent* event) override;
    void FontChanged() override;

private:
    // Gives the tabs the fixed width, unless the form chose a TabWidth of its own.
    void FitTabWidth();
    int FAutoTabWidth = 0;
    bool FFitting = false;
};

}  // namespace kv
