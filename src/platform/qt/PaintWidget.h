// Widget side (private to the platform): the widget of self-drawn controls.
#pragma once

#include <QWidget>

namespace kv {

// The widget of self-drawn controls: paints through the control's Paint.
class TPaintWidget : public QWidget {
public:
    explicit TPaintWidget(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace kv
