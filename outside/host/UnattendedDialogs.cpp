#include "UnattendedDialogs.h"

#include <QApplication>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cstdlib>

#include "HostSession.h"
#include "PluginObjects.h"

namespace kv::host {

namespace {

// The plug-in's modal result that ends a run as cancelled.
constexpr int kCancelled = 2;

// A message box's text: the caption of its control named "Message".
QString BoxText(const QWidget* window) {
    for (const QWidget* w : window->findChildren<QWidget*>())
        if (const QObject* c = ControlOf(w); c && c->objectName() == QLatin1String("Message"))
            return c->property("Caption").toString();
    return {};
}

bool StillModal(const QWidget* window) {
    return window && window->isVisible() && window->windowModality() != Qt::NonModal;
}

}  // namespace

UnattendedDialogs::UnattendedDialogs(const HostLog& log, std::ostream& errors)
    : log_(log), errors_(errors), polls_(std::make_unique<QObject>()) {
    SchedulePoll();
}

UnattendedDialogs::~UnattendedDialogs() = default;

void UnattendedDialogs::SchedulePoll() { QTimer::singleShot(PollMs, polls_.get(), [this] { Poll(); }); }

void UnattendedDialogs::Poll() {
    SchedulePoll();
    seen_.erase(std::remove_if(seen_.begin(), seen_.end(), [](const Seen& s) { return !StillModal(s.window); }),
                seen_.end());
    QWidget* window = QApplication::activeModalWidget();
    if (!StillModal(window)) return;
    QObject* form = ControlOf(window);
    const bool box = form && IsA(form, "TMessageForm");
    const QString what = box ? BoxText(window) : form ? form->objectName() : window->windowTitle();
    auto seen = std::find_if(seen_.begin(), seen_.end(), [&](const Seen& s) { return s.window == window; });
    if (seen != seen_.end()) {
        if (seen->since.elapsed() > BoundMs) GiveUp(what);
        // A close handler refused: asked again until the bound.
        if (form) form->setProperty("ModalResult", kCancelled);
        return;
    }
    Seen entry{window, {}};
    entry.since.start();
    seen_.push_back(entry);
    ++answered_;
    const std::string line = box ? "message box (nobody to answer, cancelled): " + Printable(what.toStdString())
                                 : "modal window \"" + Printable(what.toStdString()) + "\" (nobody to answer, cancelled)";
    errors_ << "kvhost: " << line << std::endl;
    log_.Line(line);
    // Only the plug-in's forms end by their modal result; any other window is closed.
    if (form)
        form->setProperty("ModalResult", kCancelled);
    else
        window->close();
}

void UnattendedDialogs::GiveUp(const QString& what) {
    const std::string line = "the modal window \"" + Printable(what.toStdString()) + "\" did not close within " +
                             std::to_string(BoundMs) + " ms; giving up";
    errors_ << "kvhost: " << line << std::endl;
    log_.Line(line);
    // Deep inside the plug-in's loop nothing can be unwound safely: leave at once.
    std::_Exit(kExitFailed);
}

}  // namespace kv::host
