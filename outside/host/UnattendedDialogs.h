// The plug-in's own modal windows in a run nobody watches (headless). The plug-in
// runs them in its own event loop, which handles the host's events too: while an
// object of this class lives, a timer finds the active modal window through Qt's
// object tree (each control's widget carries the control as "kvControl"), writes
// a message box's text to standard error and the log, and ends the window as
// cancelled, so the run goes on to its outcome instead of waiting for a click.
// A window that stays modal for BoundMs after it was answered ends the process
// with kExitFailed: an unattended host never waits for ever.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <ostream>
#include <vector>

#include "HostLog.h"

namespace kv::host {

class UnattendedDialogs {
public:
    UnattendedDialogs(const HostLog& log, std::ostream& errors);
    ~UnattendedDialogs();
    UnattendedDialogs(const UnattendedDialogs&) = delete;
    UnattendedDialogs& operator=(const UnattendedDialogs&) = delete;

    // How many windows were answered so far.
    int Answered() const { return answered_; }

    int PollMs = 20;
    int BoundMs = 10000;

private:
    void SchedulePoll();
    void Poll();
    void GiveUp(const QString& what);

    struct Seen {
        QPointer<QWidget> window;
        QElapsedTimer since;
    };

    const HostLog& log_;
    std::ostream& errors_;
    std::unique_ptr<QObject> polls_;  // the pending poll's context: gone, it is cancelled
    std::vector<Seen> seen_;
    int answered_ = 0;
};

}  // namespace kv::host
