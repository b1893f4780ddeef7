// Widget side (private to the platform): how a widget holds its control's site
// (see "what a control's widget may ask of it" in platform/Controls.h).
#pragma once

class QWidget;

namespace kv {

// Mixed into a widget class whose control has a site for it. The site is the
// widget's only way to its control; null before the control takes the widget and
// after the control is gone.
template <class Site>
class TSiteWidget {
public:
    virtual ~TSiteWidget() = default;
    Site* GetSite() const { return FSite; }
    void SetSite(Site* site) { FSite = site; }

private:
    Site* FSite = nullptr;
};

// Hands site to widget when the widget is one that takes it (a control may be
// given a widget of another class by a descendant); null takes it back.
template <class Site>
void OfferSite(QWidget* widget, Site* site) {
    if (auto* holder = dynamic_cast<TSiteWidget<Site>*>(widget)) holder->SetSite(site);
}

}  // namespace kv
