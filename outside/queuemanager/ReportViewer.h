// The queue manager's viewer window: the report's PDF, page by page (Qt PDF), with
// page and zoom controls and, when the run has one, a button that opens the
// workbook beside it in the desktop's spreadsheet program.
#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QLabel;
class QPdfDocument;
class QPdfView;

namespace kv::queuemanager {

// Whether the file is a PDF with pages; false with the reason in *error. The
// viewer's own Load says the same; this one needs no window.
bool IsReadablePdf(const QString& pdf, QString* error);

class TReportViewer : public QWidget {
    Q_OBJECT
public:
    // workbook: the run's .xlsx, "" when it has none.
    TReportViewer(QString title, QString workbook, QWidget* parent = nullptr);

    // Loads the PDF; false with the reason in *error when it is no readable PDF.
    bool Load(const QString& pdf, QString* error);

    int PageCount() const;
    int CurrentPage() const;  // from 0
    const QString& Workbook() const { return workbook_; }
    QAction* OpenWorkbookAction() const { return openWorkbook_; }

    void GoToPage(int page);

private:
    void UpdatePageLabel();

    QString workbook_;
    QPdfDocument* document_ = nullptr;
    QPdfView* view_ = nullptr;
    QLabel* pageLabel_ = nullptr;
    QAction* openWorkbook_ = nullptr;
};

}  // namespace kv::queuemanager
