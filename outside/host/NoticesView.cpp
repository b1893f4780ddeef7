/*
 * Turns the rows of the application server's GetNotices answer into NoticeEntry values, newest
 * first, and shows them as text lines or in the NoticesView dialog. ReadNoticesFromServer opens an
 * AppServerLink, calls GetNotices for the user and converts the answer with NoticesNewestFirst,
 * putting failures in NoticeRead.Error instead of throwing. The dialog gets its rows only through
 * its NoticeReader, and Refresh, called from the constructor and by the Refresh button, is what
 * fills the list. NoticeLines formats the same NoticeRead for a headless run.
 */
#include "NoticesView.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "AppServerLink.h"

namespace kv::host {

namespace {

// What a failed run's notice says before its reason (JobRunner.h writes it).
constexpr const char* kFailedMark = ": failed: ";
// Fields of a GetNotices row, in order.
enum : int { kRowJob, kRowChannel, kRowOutcome, kRowText, kRowRecorded, kRowAddress, kRowProgram, kRowMinimum = 5 };

// Text of element k of a row, "" when it is missing or no text.
QString Field(const Variant& row, int k) {
    // Positions count from the row's lower bound, so k 3 on a row with bounds 1..7 reads element
    // 4; a five-element row reaches no Address or Program, which then read as "".
    const int at = row.LowBound() + k;
    if (at > row.HighBound()) return {};
    const Variant& v = row[at];
    // Nested arrays and dispatch objects give no text, and a conversion that throws also gives ""
    // instead of losing the row.
    if (v.IsArray() || v.Type() == VarType::Dispatch) return {};
    try {
        return QString::fromStdString(v.ToString());
    } catch (const std::exception&) {
        return {};
    }
}

// A run's messages come one per line; a list row shows them on one.
QString OneLine(const QString& text) {
    // E.g. "a\r\n\n  b " splits into "a" and "  b ", trims to "a" and "b" and joins as "a; b";
    // parts left empty by trimming are removed.
    QStringList parts = text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
    for (QString& part : parts) part = part.trimmed();
    parts.removeAll(QString());
    return parts.join(QStringLiteral("; "));
}

}  // namespace

QString NoticeEntry::Status() const {
    if (!Failed()) return QStringLiteral("done");
    // The reason is the text after the first ": failed: "; without that mark the whole text is the
    // reason, and a blank reason leaves just "failed".
    const int mark = Text.indexOf(QLatin1String(kFailedMark));
    const QString reason = OneLine(mark >= 0 ? Text.mid(mark + int(qstrlen(kFailedMark))) : Text);
    return reason.isEmpty() ? QStringLiteral("failed") : QStringLiteral("failed: ") + reason;
}

QString NoticeEntry::LocalTime() const {
    // A moment is tried with and then without milliseconds; text neither reads is shown as stored.
    QDateTime moment = QDateTime::fromString(Recorded, Qt::ISODateWithMs);
    if (!moment.isValid()) moment = QDateTime::fromString(Recorded, Qt::ISODate);
    if (!moment.isValid()) return Recorded;
    return moment.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

std::vector<NoticeEntry> NoticesNewestFirst(const Variant& rows, int* skipped) {
    std::vector<NoticeEntry> out;
    int bad = 0;
    // Only a one-dimensional array is read; any other answer gives no notices and zero skipped.
    if (rows.IsArray() && rows.DimCount() == 1) {
        for (int i = rows.LowBound(); i <= rows.HighBound(); ++i) {
            const Variant& row = rows[i];
            // A row of another shape, or with fewer than kRowMinimum elements, is counted instead
            // of read.
            if (!row.IsArray() || row.DimCount() != 1 || static_cast<int>(row.ElementCount()) < kRowMinimum) {
                ++bad;
                continue;
            }
            out.push_back(NoticeEntry{Field(row, kRowJob), Field(row, kRowChannel), Field(row, kRowOutcome),
                                      Field(row, kRowText), Field(row, kRowRecorded), Field(row, kRowAddress),
                                      Field(row, kRowProgram)});
        }
    }
    // The server gives them oldest first: reversed, then ordered by moment, so
    // rows of one second keep the later one first.
    std::reverse(out.begin(), out.end());
    // Because the sort is stable, notices with equal moments keep the reversed server order, the
    // later one first.
    std::stable_sort(out.begin(), out.end(), [](const NoticeEntry& a, const NoticeEntry& b) {
        const QDateTime ta = QDateTime::fromString(a.Recorded, Qt::ISODateWithMs);
        const QDateTime tb = QDateTime::fromString(b.Recorded, Qt::ISODateWithMs);
        if (ta.isValid() && tb.isValid()) return ta > tb;
        return false;
    });
    if (skipped) *skipped = bad;
    return out;
}

NoticeRead ReadNoticesFromServer(const QString& user) {
    NoticeRead read;
    AppServerLink link;
    // Open writes its reason into read.Error, which is then prefixed; Notices stays empty and
    // Source unset.
    if (!link.Open(&read.Error)) {
        read.Error = QStringLiteral("The application server cannot be reached: ") + read.Error;
        return read;
    }
    const ServerAddress& at = *link.Address();
    // The in-process case has no host and port to show.
    read.Source = at.InProcess() ? QStringLiteral("application server in this process")
                                 : QStringLiteral("application server %1:%2").arg(at.Host).arg(at.Port);
    try {
        // Call or the conversion may throw; the error then replaces the notices, while Source,
        // already set, still says which server was asked.
        const Variant rows = link.Server().Call("GetNotices", Variant(user.toStdString()));
        int skipped = 0;
        read.Notices = NoticesNewestFirst(rows, &skipped);
        if (skipped > 0) read.Source += QStringLiteral(" (%1 unreadable rows left out)").arg(skipped);
    } catch (const std::exception& e) {
        read.Error = QStringLiteral("The notices cannot be read: ") + QString::fromUtf8(e.what());
    }
    return read;
}

QStringList NoticeLines(const NoticeRead& read, const QString& user) {
    QStringList lines;
    // An error or an empty list gives a single line; otherwise each line joins time, channel, job,
    // program ("-" when unknown) and status with two spaces.
    if (!read.Error.isEmpty()) return {read.Error};
    if (read.Notices.empty()) return {QStringLiteral("No notices for %1.").arg(user)};
    for (const NoticeEntry& n : read.Notices)
        lines << QStringList{n.LocalTime(), n.Channel, n.JobNo, n.Program.isEmpty() ? QStringLiteral("-") : n.Program,
                             n.Status()}
                     .join(QStringLiteral("  "));
    return lines;
}

NoticesView::NoticesView(QString user, NoticeReader reader, QWidget* parent)
    : QDialog(parent), user_(std::move(user)), reader_(std::move(reader)) {
    setObjectName(QStringLiteral("frmNotices"));
    setWindowTitle(QStringLiteral("My notices - %1").arg(user_));
    auto* layout = new QVBoxLayout(this);
    list_ = new QTreeWidget;
    list_->setObjectName(QStringLiteral("lvNotices"));
    list_->setColumnCount(kColumnCount);
    list_->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Channel"), QStringLiteral("Job"),
                            QStringLiteral("Program"), QStringLiteral("Status"), QStringLiteral("Notice")});
    list_->setRootIsDecorated(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSortingEnabled(false);
    message_ = new QLabel;
    message_->setObjectName(QStringLiteral("lblNoticesMessage"));
    message_->setWordWrap(true);
    source_ = new QLabel;
    source_->setObjectName(QStringLiteral("lblNoticesSource"));
    refresh_ = new QPushButton(QStringLiteral("&Refresh"));
    refresh_->setObjectName(QStringLiteral("btnRefresh"));
    refresh_->setShortcut(QKeySequence(Qt::Key_F5));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    buttons->addButton(refresh_, QDialogButtonBox::ActionRole);
    connect(refresh_, &QPushButton::clicked, this, &NoticesView::Refresh);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(message_);
    layout->addWidget(list_, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(source_, 1);
    bottom->addWidget(buttons);
    layout->addLayout(bottom);
    resize(900, 360);
    Refresh();
}

QString NoticesView::MessageText() const { return message_->isHidden() ? QString() : message_->text(); }

void NoticesView::Refresh() {
    // With no reader the dialog shows an error instead of calling an empty function.
    const NoticeRead read = reader_ ? reader_(user_) : NoticeRead{{}, QStringLiteral("Nothing reads the notices."), {}};
    // Cleared before the error check, so a failed refresh shows no rows from an earlier read
    // beside its error.
    list_->clear();
    source_->setText(read.Source);
    if (!read.Error.isEmpty()) {
        message_->setText(read.Error);
        message_->setStyleSheet(QStringLiteral("color: #b00020;"));
        message_->show();
        return;
    }
    message_->setStyleSheet(QString());
    message_->setText(QStringLiteral("No notices for %1.").arg(user_));
    // The empty-list text is set on every refresh but shown only without notices; MessageText
    // gives "" while it is hidden.
    message_->setVisible(read.Notices.empty());
    for (const NoticeEntry& n : read.Notices) {
        auto* item =
            new QTreeWidgetItem(QStringList{n.LocalTime(), n.Channel, n.JobNo, n.Program, n.Status(), OneLine(n.Text)});
        // Tooltips carry the address and the full multi-line text that the Notice column shows on
        // one line.
        item->setToolTip(kChannelColumn, n.Address);
        item->setToolTip(kTextColumn, n.Text);
        if (n.Failed()) item->setForeground(kStatusColumn, QColor(0xb0, 0x00, 0x20));
        list_->addTopLevelItem(item);
    }
    // Columns before the Notice column fit their contents; the Notice column, the last, is not
    // resized.
    for (int c = 0; c < kTextColumn; ++c) list_->resizeColumnToContents(c);
}

}  // namespace kv::host
