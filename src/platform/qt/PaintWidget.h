// Widget side (private to the platform): the widget of self-drawn controls.
#pragma once

#include <QWidget>

#include "platform/Controls.h"
#include "WidgetSite.h"

namespace kv {

// The widget of self-drawn controls: paints through its control's site.
class TPaintWidget : public QWidget, public TSiteWidget<IPaintSite> {
public:
    explicit TPaintWidget(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kv
