/*
 * Shows a report PDF in a window, and checks without a window whether a file is a PDF with pages;
 * both paths build their reason through LoadErrorText, so they give the same verdict. The viewer's
 * document, view, toolbar and label are Qt children of the widget and go with it. Construct first,
 * then Load. The page label reads the document's page count and the navigator's current page, so
 * it is refreshed after loading, after each jump and on every page change the navigator reports.
 */
#include "ReportViewer.h"

#include <QAction>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

namespace kv::queuemanager {

namespace {

// Turns a load failure into the reason handed to callers; any error not listed gets the general
// text.
QString LoadErrorText(QPdfDocument::Error error) {
    switch (error) {
    case QPdfDocument::Error::FileNotFound: return QStringLiteral("the file is not there");
    case QPdfDocument::Error::InvalidFileFormat: return QStringLiteral("the file is no PDF");
    case QPdfDocument::Error::IncorrectPassword: return QStringLiteral("the PDF is locked with a password");
    case QPdfDocument::Error::UnsupportedSecurityScheme: return QStringLiteral("the PDF's protection is not supported");
    default: return QStringLiteral("the PDF cannot be read");
    }
}

}  // namespace

bool IsReadablePdf(const QString& pdf, QString* error) {
    QPdfDocument document;
    const QPdfDocument::Error result = document.load(pdf);
    // A file that loads but has zero pages is refused too; on success *error is left untouched.
    if (result == QPdfDocument::Error::None && document.pageCount() > 0) return true;
    if (error) *error = result == QPdfDocument::Error::None ? QStringLiteral("the PDF has no pages") : LoadErrorText(result);
    return false;
}

TReportViewer::TReportViewer(QString title, QString workbook, QWidget* parent)
    : QWidget(parent), workbook_(std::move(workbook)) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("ReportViewer"));
    document_ = new QPdfDocument(this);
    view_ = new QPdfView(this);
    view_->setObjectName(QStringLiteral("ReportPages"));
    view_->setDocument(document_);
    view_->setPageMode(QPdfView::PageMode::MultiPage);
    view_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    view_->setPageSpacing(8);

    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ViewerBar"));
    QAction* previous = bar->addAction(QStringLiteral("◀ Previous"));
    QAction* next = bar->addAction(QStringLiteral("Next ▶"));
    pageLabel_ = new QLabel(bar);
    pageLabel_->setObjectName(QStringLiteral("PageLabel"));
    pageLabel_->setContentsMargins(8, 0, 8, 0);
    bar->addWidget(pageLabel_);
    bar->addSeparator();
    QAction* fit = bar->addAction(QStringLiteral("Fit width"));
    QAction* zoomIn = bar->addAction(QStringLiteral("Zoom +"));
    QAction* zoomOut = bar->addAction(QStringLiteral("Zoom −"));
    bar->addSeparator();
    openWorkbook_ = bar->addAction(QStringLiteral("Open the workbook"));
    openWorkbook_->setObjectName(QStringLiteral("OpenWorkbook"));
    // Enabled only when the path names an existing file at construction time; opening the file is
    // left to the desktop.
    openWorkbook_->setEnabled(!workbook_.isEmpty() && QFileInfo(workbook_).isFile());
    openWorkbook_->setToolTip(workbook_.isEmpty() ? QStringLiteral("This report has no workbook")
                                                  : QFileInfo(workbook_).fileName());

    // Steps past either end are dropped by GoToPage's range check, so Previous on page 0 does
    // nothing.
    connect(previous, &QAction::triggered, this, [this] { GoToPage(CurrentPage() - 1); });
    connect(next, &QAction::triggered, this, [this] { GoToPage(CurrentPage() + 1); });
    connect(fit, &QAction::triggered, this, [this] { view_->setZoomMode(QPdfView::ZoomMode::FitToWidth); });
    // From a fit mode the zoom starts at 1.0; each step multiplies and clamps into 0.25 to 4.0,
    // e.g. Custom 3.5 × 1.25 = 4.375 becomes 4.0.
    const auto zoomBy = [this](qreal factor) {
        const qreal current = view_->zoomMode() == QPdfView::ZoomMode::Custom ? view_->zoomFactor() : 1.0;
        view_->setZoomMode(QPdfView::ZoomMode::Custom);
        view_->setZoomFactor(qBound(0.25, current * factor, 4.0));
    };
    connect(zoomIn, &QAction::triggered, this, [zoomBy] { zoomBy(1.25); });
    connect(zoomOut, &QAction::triggered, this, [zoomBy] { zoomBy(0.8); });
    connect(openWorkbook_, &QAction::triggered, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(workbook_)); });
    // Keeps the label in step with scrolling in multi-page mode, not only with the buttons.
    connect(view_->pageNavigator(), &QPdfPageNavigator::currentPageChanged, this, [this] { UpdatePageLabel(); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(view_, 1);
    resize(900, 700);
    // Nothing is loaded yet, so the label reads "No pages" until Load succeeds.
    UpdatePageLabel();
}

bool TReportViewer::Load(const QString& pdf, QString* error) {
    const QPdfDocument::Error result = document_->load(pdf);
    // The same test as IsReadablePdf, so the window and headless mode agree.
    if (result != QPdfDocument::Error::None || document_->pageCount() <= 0) {
        if (error) *error = result == QPdfDocument::Error::None ? QStringLiteral("the PDF has no pages") : LoadErrorText(result);
        return false;
    }
    UpdatePageLabel();
    return true;
}

int TReportViewer::PageCount() const { return document_->pageCount(); }

int TReportViewer::CurrentPage() const { return view_->pageNavigator()->currentPage(); }

void TReportViewer::GoToPage(int page) {
    // Out-of-range pages are ignored, including every page while no document is loaded.
    if (page < 0 || page >= PageCount()) return;
    // Jumps to the page's top-left and keeps the current zoom.
    view_->pageNavigator()->jump(page, QPointF(), view_->pageNavigator()->currentZoom());
    UpdatePageLabel();
}

void TReportViewer::UpdatePageLabel() {
    // CurrentPage counts from 0, the label from 1: index 2 of 5 shows "Page 3 of 5".
    pageLabel_->setText(PageCount() > 0 ? QStringLiteral("Page %1 of %2").arg(CurrentPage() + 1).arg(PageCount())
                                        : QStringLiteral("No pages"));
}

}  // namespace kv::queuemanager
