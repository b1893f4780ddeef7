// "My notices": the completion notices the application server holds for the
// signed-in user (GetNotices on the server object), newest first, with channel,
// job number, program, status (done, or failed with its reason) and time. The
// work center opens it from its menu; kvhost --notices shows or prints it
// without the work center.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

#include "kv/Variant.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace kv::host {

struct NoticeEntry {
    QString JobNo;
    QString Channel;   // MSG, SMS or MAIL
    QString Outcome;   // DONE or FAILED
    QString Text;
    QString Recorded;  // UTC, ISO 8601, as the server stores it
    QString Address;
    QString Program;   // "" from a server that does not say
    bool Failed() const { return Outcome.compare(QLatin1String("FAILED"), Qt::CaseInsensitive) == 0; }
    // "done", or "failed: <reason>" with the reason the run gave.
    QString Status() const;
    // The moment in local time, "yyyy-MM-dd HH:mm:ss"; the stored text when it is no moment.
    QString LocalTime() const;
};

// The rows of a GetNotices answer, newest first (rows recorded in the same
// second keep the server's order reversed: the later one first). A row that is
// not a list of at least five texts is skipped and counted in *skipped. An answer
// that is not a list gives none.
std::vector<NoticeEntry> NoticesNewestFirst(const Variant& rows, int* skipped = nullptr);

// The notices of one user, or the reason they could not be read.
struct NoticeRead {
    std::vector<NoticeEntry> Notices;
    QString Error;     // "" when they were read
    QString Source;    // where they came from, for the window's status line
};
using NoticeReader = std::function<NoticeRead(const QString& user)>;

// Reads through the application server the client profile names (AppServerLink.h),
// connecting afresh for each read.
NoticeRead ReadNoticesFromServer(const QString& user);

// The notice lines as plain text, one per notice (a headless --notices run prints these).
QStringList NoticeLines(const NoticeRead& read, const QString& user);

class NoticesView : public QDialog {
    Q_OBJECT

public:
    enum Column { kTimeColumn, kChannelColumn, kJobColumn, kProgramColumn, kStatusColumn, kTextColumn, kColumnCount };

    NoticesView(QString user, NoticeReader reader, QWidget* parent = nullptr);

    const QString& User() const { return user_; }
    // What the list shows: one item per notice, or none with the empty or error line.
    QTreeWidget& List() const { return *list_; }
    // "No notices for DS.", the read error, or hidden while there are notices.
    QString MessageText() const;

public slots:
    void Refresh();

private:
    QString user_;
    NoticeReader reader_;
    QTreeWidget* list_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* source_ = nullptr;
    QPushButton* refresh_ = nullptr;
};

}  // namespace kv::host
