/*
 * Turns a payroll job and its pay lines into a ReportDocument, then writes that document as a PDF,
 * a printout, a web page or an xlsx workbook. BuildDocument alone does the grouping: it emits
 * heading, line, subtotal and total rows in order, and each writer then walks doc.rows and chooses
 * its output by the row's kind. PagePainter lays the rows out in points and splits them into pages
 * for whichever paged device WritePdf or PrintReport gives it. The PDF and workbook writers first
 * fill a ".part" file and then Replace moves it over the target. Amounts stay as integer cents
 * until FormatAmount or the workbook divides them by 100.
 */
#include "PayrollReport.h"

#include <QFile>
#include <QMap>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>

#include <xlsxwriter.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

namespace kv::payroll {

namespace {

// Indexed by PayItem, so the order here must follow the enum.
const char* const kItemTitles[kPayItemCount] = {"基本工资", "岗位津贴", "餐费补贴", "加班费",   "应发合计",
                                                "社会保险", "住房公积金", "个人所得税", "扣款合计", "实发金额"};

// Any value other than 1 or 2, including 3, is shown as the whole month.
QString PeriodName(int period) {
    switch (period) {
    case 1: return QStringLiteral("上半月");
    case 2: return QStringLiteral("下半月");
    default: return QStringLiteral("全月");
    }
}

QStringList Lines(const std::vector<std::string>& lines) {
    QStringList out;
    for (const std::string& line : lines) out << QString::fromStdString(line);
    return out;
}

// A font family with Chinese glyphs. WenQuanYi Micro Hei first: it maps each
// glyph from one character only, so text copied out of the PDF is the text
// written (Noto CJK shares glyphs with the Kangxi radicals, and a PDF reader
// then reads 月 as the radical ⽉). Noto CJK (traditional for a Big5
// interface) when it is missing.
QString ChineseFamily(const std::string& codePage) {
    // If no wanted family is installed, the first family the font database lists for simplified
    // Chinese is used. "" is returned when there is none, and PagePainter::Font then falls back to
    // a generic sans serif.
    const QStringList families = QFontDatabase::families();
    QStringList wanted{QStringLiteral("WenQuanYi Micro Hei")};
    wanted << (codePage == "950"
                   ? QStringList{QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans CJK SC")}
                   : QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC")});
    for (const QString& family : wanted)
        if (families.contains(family)) return family;
    // The loop returns on its first pass, so this takes the list's first family if the list has
    // one.
    for (const QString& family : QFontDatabase::families(QFontDatabase::SimplifiedChinese)) return family;
    return {};
}

// QFile::rename does not overwrite an existing file, so the target is removed first. If the rename
// still fails, the part file is removed too and the error is raised.
void Replace(const QString& from, const QString& to) {
    QFile::remove(to);
    if (!QFile::rename(from, to)) {
        QFile::remove(from);
        throw std::runtime_error(("cannot write " + to).toStdString());
    }
}

QString PartFile(const QString& path) { return path + QStringLiteral(".part"); }

// ---- pages ---------------------------------------------------------------------------

// Everything is drawn in points (1/72 inch): the painter is scaled to the device.
class PagePainter {
public:
    // Keeps references only, so the document and the device must outlive the painter; the callers
    // use it as a temporary.
    PagePainter(const ReportDocument& doc, QPagedPaintDevice& device) : doc_(doc), device_(device) {}

    void Paint() {
        QPainter painter;
        if (!painter.begin(&device_)) throw std::runtime_error("cannot start drawing the report pages");
        // One painter unit becomes one point. For a 300 dpi PDF of portrait A4 with 12 mm margins,
        // the page is 186 mm, about 2197 pixels wide, which divided by 300/72 gives about 527
        // points.
        const double scale = device_.logicalDpiX() / 72.0;
        painter.scale(scale, device_.logicalDpiY() / 72.0);
        width_ = device_.width() / scale;
        height_ = device_.height() / (device_.logicalDpiY() / 72.0);
        Columns();
        // All pages are worked out before drawing, because each page shows the total page count.
        const QList<QList<int>> pages = Paginate();
        for (int p = 0; p < pages.size(); ++p) {
            if (p > 0 && !device_.newPage()) throw std::runtime_error("cannot start a new report page");
            DrawPage(painter, pages[p], p, static_cast<int>(pages.size()), p == pages.size() - 1);
        }
        painter.end();
    }

private:
    // Heights in points of a row, the title band, a header line, a note line and the page number
    // band.
    static constexpr double kRow = 14, kTitle = 24, kHeaderLine = 13, kNoteLine = 12, kPageNumber = 14;

    // The pixel size is in painter units, which are points here. Fractional sizes are rounded, so
    // 8.5 becomes 9, and the size never drops below 1.
    QFont Font(double pixels, bool bold = false) const {
        QFont font(doc_.fontFamily.isEmpty() ? QStringLiteral("Sans Serif") : doc_.fontFamily);
        font.setPixelSize(qMax(1, qRound(pixels)));
        font.setBold(bold);
        return font;
    }

    // Each column gets a share of the page width in proportion to its weight. In the brief layout
    // the weights are 1.1 + 1.6 + 1.6 + 3 × 1.25 = 8.05, so on 527 points the ID column is about
    // 72 points wide.
    void Columns() {
        const int texts = static_cast<int>(doc_.textColumns.size()), amounts = static_cast<int>(doc_.amountItems.size());
        // Text columns: the ID narrow, the names wider; amounts share the rest.
        QList<double> weights;
        for (int i = 0; i < texts; ++i) weights << (i == 0 ? 1.1 : 1.6);
        for (int i = 0; i < amounts; ++i) weights << 1.25;
        double total = 0;
        for (double w : weights) total += w;
        double x = 0;
        columns_.clear();
        for (double w : weights) {
            const double width = width_ * w / total;
            columns_ << QPair<double, double>(x, width);
            x += width;
        }
    }

    // Must stay in step with the top part of DrawPage: the title, the header lines, a 6-point gap,
    // the column header row and a 4-point gap.
    double TopHeight() const { return kTitle + kHeaderLine * doc_.headerLines.size() + 6 + kRow + 4; }
    // Room kept at the foot of every page. The sign-off counts only when it has captions, and the
    // footer counts one note line per line it has.
    double EveryPageNotes() const {
        double h = 0;
        if (doc_.signOffEveryPage && !doc_.signOffLines.isEmpty()) h += kRow + 4;
        if (doc_.footerEveryPage) h += kNoteLine * doc_.footerLines.size();
        return h;
    }
    // Room for the notes drawn once, after the rows on the last page.
    double EndNotes() const {
        double h = 0;
        if (!doc_.signOffEveryPage && !doc_.signOffLines.isEmpty()) h += kRow + 10;
        if (!doc_.footerEveryPage) h += kNoteLine * doc_.footerLines.size() + (doc_.footerLines.isEmpty() ? 0 : 6);
        return h;
    }

    // Row indices per page; the last page keeps room for the closing sign-off and footer.
    QList<QList<int>> Paginate() const {
        // For a brief A4 portrait page (774 points high) with three header lines and no notes on
        // every page: the top is 87 points and the body is 774 − 87 − 14 − 4 = 669 points. That
        // gives 47 rows a page.
        const double body = height_ - TopHeight() - EveryPageNotes() - kPageNumber - 4;
        const int perPage = qMax(1, static_cast<int>(body / kRow));
        QList<QList<int>> pages{{}};
        for (int i = 0; i < doc_.rows.size(); ++i) {
            // Headings are carried only while more than one row stays behind, so a page made only
            // of headings still keeps its first row.
            if (pages.back().size() >= perPage) {
                // Headings go with the rows they head, not at the foot of a page.
                QList<int> carried;
                while (pages.back().size() > 1 && IsHeading(pages.back().back())) carried.prepend(pages.back().takeLast());
                pages.append(carried);
            }
            pages.back() << i;
        }
        // If the closing notes do not fit under the last page's rows, an extra page is added that
        // holds only those notes.
        if (pages.back().size() * kRow + EndNotes() > body) pages.append(QList<int>());
        return pages;
    }

    bool IsHeading(int row) const {
        const ReportRow::Kind kind = doc_.rows[row].kind;
        return kind == ReportRow::Kind::CompanyHeading || kind == ReportRow::Kind::DepartmentHeading;
    }

    // The text is inset by 2 points on each side and cut with an ellipsis to fit the column.
    void Cell(QPainter& p, int column, double y, const QString& text, bool right) const {
        const auto [x, w] = columns_[column];
        const QRectF box(x + 2, y, w - 4, kRow);
        p.drawText(box, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, box.width()));
    }

    // The title, header lines and column heads are repeated on each page. Heading and no-data rows
    // span the full width. A total row puts its caption across the text columns and draws a rule
    // above its amounts, and the grand total also gets a rule below.
    void DrawPage(QPainter& p, const QList<int>& rows, int page, int pageCount, bool last) const {
        double y = 0;
        p.setPen(Qt::black);
        p.setFont(Font(16, true));
        p.drawText(QRectF(0, y, width_, kTitle), Qt::AlignHCenter | Qt::AlignVCenter, doc_.title);
        y += kTitle;
        p.setFont(Font(9));
        for (const QString& line : doc_.headerLines) {
            p.drawText(QRectF(0, y, width_, kHeaderLine), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += kHeaderLine;
        }
        y += 6;
        const int texts = static_cast<int>(doc_.textColumns.size());
        p.setFont(Font(8.5, true));
        p.drawLine(QPointF(0, y), QPointF(width_, y));
        for (int c = 0; c < texts; ++c) Cell(p, c, y, doc_.textColumns[c], false);
        for (int c = 0; c < doc_.amountTitles.size(); ++c) Cell(p, texts + c, y, doc_.amountTitles[c], true);
        y += kRow;
        p.drawLine(QPointF(0, y), QPointF(width_, y));
        y += 4;

        for (int index : rows) {
            const ReportRow& row = doc_.rows[index];
            switch (row.kind) {
            case ReportRow::Kind::CompanyHeading:
            case ReportRow::Kind::DepartmentHeading:
            case ReportRow::Kind::NoData:
                p.setFont(Font(9, row.kind == ReportRow::Kind::CompanyHeading));
                p.drawText(QRectF(2, y, width_ - 4, kRow), Qt::AlignLeft | Qt::AlignVCenter, row.texts.value(0));
                break;
            default: {
                const bool total = row.kind != ReportRow::Kind::Line;
                p.setFont(Font(8.5, total));
                if (total) {
                    // The total's caption spans the text columns.
                    const double span = columns_[texts - 1].first + columns_[texts - 1].second;
                    p.drawText(QRectF(2, y, span - 4, kRow), Qt::AlignLeft | Qt::AlignVCenter, row.texts.value(0));
                    p.drawLine(QPointF(columns_[texts].first, y), QPointF(width_, y));
                } else {
                    for (int c = 0; c < texts; ++c) Cell(p, c, y, row.texts.value(c), false);
                }
                // Each amount column shows the PayItem that doc.amountItems lists at the same
                // position.
                for (int c = 0; c < doc_.amountItems.size(); ++c)
                    Cell(p, texts + c, y, FormatAmount(row.amounts[doc_.amountItems[c]]), true);
                if (row.kind == ReportRow::Kind::GrandTotal)
                    p.drawLine(QPointF(columns_[texts].first, y + kRow), QPointF(width_, y + kRow));
            }
            }
            y += kRow;
        }

        if (last) {
            y += 6;
            p.setFont(Font(9));
            if (!doc_.signOffEveryPage && !doc_.signOffLines.isEmpty()) {
                DrawSignOff(p, y);
                y += kRow + 10;
            }
            if (!doc_.footerEveryPage)
                for (const QString& line : doc_.footerLines) {
                    p.drawText(QRectF(0, y, width_, kNoteLine), Qt::AlignLeft | Qt::AlignVCenter, line);
                    y += kNoteLine;
                }
        }

        // The parts printed on every page sit at its foot, above the page number.
        double foot = height_ - kPageNumber - EveryPageNotes();
        // The notes shown on every page are placed from the bottom up, so the footer lines end
        // exactly where the page number band begins.
        p.setFont(Font(9));
        if (doc_.signOffEveryPage && !doc_.signOffLines.isEmpty()) {
            DrawSignOff(p, foot);
            foot += kRow + 4;
        }
        if (doc_.footerEveryPage)
            for (const QString& line : doc_.footerLines) {
                p.drawText(QRectF(0, foot, width_, kNoteLine), Qt::AlignLeft | Qt::AlignVCenter, line);
                foot += kNoteLine;
            }
        p.setFont(Font(8));
        p.drawText(QRectF(0, height_ - kPageNumber, width_, kPageNumber), Qt::AlignHCenter | Qt::AlignVCenter,
                   QStringLiteral("第 %1 页 / 共 %2 页").arg(page + 1).arg(pageCount));
    }

    // The sign-off captions side by side, each with room to sign.
    void DrawSignOff(QPainter& p, double y) const {
        // The width is split evenly among the captions; callers draw the sign-off only when it has
        // lines, so the division never has a zero divisor.
        const double each = width_ / doc_.signOffLines.size();
        for (int i = 0; i < doc_.signOffLines.size(); ++i)
            p.drawText(QRectF(i * each, y, each, kRow), Qt::AlignLeft | Qt::AlignVCenter,
                       doc_.signOffLines[i] + QStringLiteral(" ____________"));
    }

    const ReportDocument& doc_;
    QPagedPaintDevice& device_;
    double width_ = 0, height_ = 0;
    QList<QPair<double, double>> columns_;
};

// The detailed layout is landscape; the page size and the 12 mm margins set the width and height
// that PagePainter reads back in points.
QPageLayout LayoutOf(const ReportDocument& doc) {
    return QPageLayout(QPageSize(QPageSize::A4), doc.landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(12, 12, 12, 12), QPageLayout::Millimeter);
}

// ---- workbook ------------------------------------------------------------------------

class Workbook {
public:
    // path_ keeps the UTF-8 bytes of the path alive for as long as the workbook exists.
    // constant_memory is off, so the whole sheet stays in memory until the workbook is closed.
    explicit Workbook(const QString& path) : path_(path.toUtf8()) {
        lxw_workbook_options options{};
        options.constant_memory = LXW_FALSE;
        book_ = workbook_new_opt(path_.constData(), &options);
        if (!book_) throw std::runtime_error(("cannot create the workbook " + path).toStdString());
    }
    // Closes the workbook when Close was not reached, for example while an exception unwinds;
    // Close clears book_, so the workbook is never closed twice.
    ~Workbook() {
        if (book_) workbook_close(book_);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    lxw_workbook* Book() { return book_; }
    // book_ is cleared before the error check, so a failing close is not repeated by the
    // destructor.
    void Close() {
        const lxw_error error = workbook_close(book_);
        book_ = nullptr;
        if (error != LXW_NO_ERROR)
            throw std::runtime_error(std::string("cannot write the workbook: ") + lxw_strerror(error));
    }

private:
    QByteArray path_;
    lxw_workbook* book_ = nullptr;
};

// The sheet's strings are passed as UTF-8, which is what toStdString produces.
std::string Utf8(const QString& text) { return text.toStdString(); }

}  // namespace

QString FormatAmount(std::int64_t cents) {
    const bool negative = cents < 0;
    // The magnitude is taken by unsigned negation, so even the most negative int64 has a correct
    // magnitude.
    const std::uint64_t value = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    QString whole = QString::number(value / 100);
    // Commas go in from the right every three digits: −123456789 cents becomes "-1,234,567.89",
    // and 5 cents becomes "0.05".
    for (qsizetype at = whole.size() - 3; at > 0; at -= 3) whole.insert(at, QLatin1Char(','));
    return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char('.') +
           QStringLiteral("%1").arg(value % 100, 2, 10, QLatin1Char('0'));
}

// Expects data.lines to be grouped by company, then by department, as PayrollData gives them; a
// company whose lines are not adjacent would be split into two groups.
ReportDocument BuildDocument(const PayrollJob& job, const PayrollData& data, const std::string& today) {
    ReportDocument doc;
    const bool detailed = job.layout == 2;
    doc.landscape = detailed;
    doc.fontFamily = ChineseFamily(job.uiCodePage);
    doc.title = detailed ? QStringLiteral("薪资明细表（明细）") : QStringLiteral("薪资明细表（简要）");
    // The company the rows belong to; several by their IDs; none: the requesting one.
    QStringList companies;
    QString onlyName;
    // Counts runs of the same company. No lines falls back to the job's CompanyID and
    // data.companyName, one run shows that company's ID and name, and several runs show only their
    // IDs. trimmed drops the trailing space left by an empty name.
    for (const PayLine& line : data.lines)
        if (companies.isEmpty() || companies.back() != line.company) {
            companies << line.company;
            onlyName = line.companyName;
        }
    if (companies.isEmpty()) doc.headerLines << QStringLiteral("公司: %1 %2").arg(QString::fromStdString(job.companyID), data.companyName).trimmed();
    else if (companies.size() == 1) doc.headerLines << QStringLiteral("公司: %1 %2").arg(companies[0], onlyName).trimmed();
    else doc.headerLines << QStringLiteral("公司: %1").arg(companies.join(QStringLiteral("、")));
    // 202405 becomes "2024/05".
    const QString month = QStringLiteral("%1/%2").arg(job.yearMonth / 100).arg(job.yearMonth % 100, 2, 10, QLatin1Char('0'));
    doc.headerLines << QStringLiteral("发薪年月: %1    期间: %2").arg(month, PeriodName(job.period));
    // today must be YYYYMMDD, or the print date shown is empty.
    const std::string printDate = job.printDate.empty() ? today : job.printDate;
    doc.headerLines << QStringLiteral("打印日期: %1").arg(QString::fromStdString(FormatPrintDate(printDate, job.dateType)));

    // The detailed layout has two text columns and every pay item. The brief layout adds the
    // department name as a third text column and shows only gross, deductions and net.
    if (detailed) {
        doc.textColumns = {QStringLiteral("员工编号"), QStringLiteral("姓名")};
        for (int i = 0; i < kPayItemCount; ++i) doc.amountItems << static_cast<PayItem>(i);
    } else {
        doc.textColumns = {QStringLiteral("员工编号"), QStringLiteral("姓名"), QStringLiteral("部门")};
        doc.amountItems = {kGross, kDeductions, kNet};
    }
    for (PayItem item : doc.amountItems) doc.amountTitles << QString::fromUtf8(kItemTitles[item]);

    auto add = [](Amounts& to, const Amounts& from) {
        for (int i = 0; i < kPayItemCount; ++i) to[static_cast<std::size_t>(i)] += from[static_cast<std::size_t>(i)];
    };
    // Companies may pay in different currencies: a total adds up one currency only.
    struct Total {
        // One grand total for each currency, kept in the order the currencies first appear.
        QString currency;
        Amounts amounts{};
        int employees = 0;
    };
    QList<Total> grand;
    Amounts department{}, companyAmounts{};
    int inDepartment = 0, inCompany = 0;
    // Writes the subtotal for the department of the given line, which is the last line of that
    // department, then resets the running sum and the count.
    auto closeDepartment = [&](const PayLine& last) {
        doc.rows << ReportRow{ReportRow::Kind::Subtotal,
                              {QStringLiteral("小计 %1 %2（%3 人）").arg(last.department, last.departmentName).arg(inDepartment)},
                              department, {}};
        department = Amounts{};
        inDepartment = 0;
    };
    // The caption is the company ID and its currency; simplified removes the double space left by
    // an empty currency. The company's sums are added to the grand total of that currency, so
    // companies in X, X and Y give two grand totals, the X one covering both X companies.
    auto closeCompany = [&](const PayLine& last) {
        doc.rows << ReportRow{ReportRow::Kind::CompanyTotal,
                              {QStringLiteral("合计 %1 %2（%3 人）").arg(last.company, last.currency).arg(inCompany).simplified()},
                              companyAmounts, last.currency};
        auto it = std::find_if(grand.begin(), grand.end(), [&](const Total& t) { return t.currency == last.currency; });
        if (it == grand.end()) it = grand.insert(grand.end(), Total{last.currency, {}, 0});
        add(it->amounts, companyAmounts);
        it->employees += inCompany;
        companyAmounts = Amounts{};
        inCompany = 0;
    };
    // The order for each line matters: the department is closed before the company, so a subtotal
    // always comes before its company's total, and both come before the next headings.
    for (int i = 0; i < data.lines.size(); ++i) {
        const PayLine& line = data.lines[i];
        const PayLine* previous = i > 0 ? &data.lines[i - 1] : nullptr;
        const bool newCompany = !previous || previous->company != line.company;
        if (previous && (newCompany || previous->department != line.department)) closeDepartment(*previous);
        if (previous && newCompany) closeCompany(*previous);
        if (newCompany)
            doc.rows << ReportRow{ReportRow::Kind::CompanyHeading,
                                  {QStringLiteral("公司: %1 %2").arg(line.company, line.companyName).trimmed()}, {}, {}};
        // When previous is null, newCompany is true, so previous is never dereferenced here.
        if (newCompany || previous->department != line.department)
            doc.rows << ReportRow{ReportRow::Kind::DepartmentHeading,
                                  {QStringLiteral("部门: %1 %2").arg(line.department, line.departmentName).trimmed()},
                                  {}, {}};
        ReportRow row{ReportRow::Kind::Line, {line.employee, line.employeeName}, line.amounts, {}};
        if (!detailed) row.texts << line.departmentName;
        doc.rows << row;
        add(department, line.amounts);
        add(companyAmounts, line.amounts);
        ++inDepartment;
        ++inCompany;
    }
    // The last department and company are closed after the loop, because no following line closes
    // them.
    if (!data.lines.isEmpty()) {
        closeDepartment(data.lines.back());
        closeCompany(data.lines.back());
    }
    doc.employees = static_cast<int>(data.lines.size());
    // With no lines there is a no-data row and one zero grand total with an empty currency, so the
    // report still ends on a total.
    if (data.lines.isEmpty()) {
        doc.rows << ReportRow{ReportRow::Kind::NoData, {QStringLiteral("无符合条件的资料（no data）")}, {}, {}};
        grand << Total{};
    }
    for (const Total& total : grand)
        doc.rows << ReportRow{ReportRow::Kind::GrandTotal,
                              {QStringLiteral("总计 %1（%2 人）").arg(total.currency).arg(total.employees).simplified()},
                              total.amounts, total.currency};

    doc.signOffLines = Lines(job.signOff.lines);
    doc.signOffEveryPage = job.signOff.everyPage;
    doc.footerLines = Lines(job.footer.lines);
    doc.footerEveryPage = job.footer.everyPage;
    return doc;
}

// The writer's scope ends before the check, so the PDF is finished before its size is read; a
// missing or empty file counts as a failure.
void WritePdf(const ReportDocument& doc, const QString& path) {
    const QString part = PartFile(path);
    {
        QPdfWriter writer(part);
        writer.setResolution(300);
        writer.setPageLayout(LayoutOf(doc));
        writer.setTitle(doc.title);
        writer.setCreator(QStringLiteral("HRWR07S"));
        PagePainter(doc, writer).Paint();
    }
    if (!QFileInfo(part).isFile() || QFileInfo(part).size() == 0) {
        QFile::remove(part);
        throw std::runtime_error(("cannot write the report " + path).toStdString());
    }
    Replace(part, path);
}

// Returns where the output went: the PDF path when there is no default printer, otherwise
// "printer" followed by the printer's name.
QString PrintReport(const ReportDocument& doc, const QString& fallbackPdf) {
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(LayoutOf(doc));
    printer.setDocName(doc.title);
    if (info.isNull()) {
        const QString part = PartFile(fallbackPdf);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(part);
        PagePainter(doc, printer).Paint();
        Replace(part, fallbackPdf);
        return fallbackPdf;
    }
    printer.setPrinterName(info.printerName());
    PagePainter(doc, printer).Paint();
    return QStringLiteral("printer ") + info.printerName();
}

void WriteHtml(const ReportDocument& doc, const QString& path) {
    // Every text is escaped; amounts are not, because FormatAmount gives only digits, commas, a
    // dot and a minus sign.
    auto e = [](const QString& text) { return text.toHtmlEscaped(); };
    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>") + e(doc.title) +
            QStringLiteral("</title>\n<style>body{font-family:'%1',sans-serif;font-size:13px}"
                           "table{border-collapse:collapse}th,td{padding:2px 8px}th{border-bottom:1px solid #000}"
                           "td.n{text-align:right}tr.h td{font-weight:bold;padding-top:8px}"
                           "tr.t td{font-weight:bold;border-top:1px solid #000}</style></head><body>\n")
                .arg(doc.fontFamily) +
            QStringLiteral("<h1>") + e(doc.title) + QStringLiteral("</h1>\n");
    for (const QString& line : doc.headerLines) html += QStringLiteral("<p>") + e(line) + QStringLiteral("</p>\n");
    // Heading rows span this many columns, and a total's caption spans the text columns only.
    const int columns = static_cast<int>(doc.textColumns.size() + doc.amountTitles.size());
    html += QStringLiteral("<table>\n<thead><tr>");
    for (const QString& t : doc.textColumns) html += QStringLiteral("<th>") + e(t) + QStringLiteral("</th>");
    for (const QString& t : doc.amountTitles) html += QStringLiteral("<th>") + e(t) + QStringLiteral("</th>");
    html += QStringLiteral("</tr></thead>\n<tbody>\n");
    for (const ReportRow& row : doc.rows) {
        switch (row.kind) {
        case ReportRow::Kind::CompanyHeading:
        case ReportRow::Kind::DepartmentHeading:
        case ReportRow::Kind::NoData:
            html += QStringLiteral("<tr class=\"h\"><td colspan=\"%1\">").arg(columns) + e(row.texts.value(0)) +
                    QStringLiteral("</td></tr>\n");
            break;
        default: {
            const bool total = row.kind != ReportRow::Kind::Line;
            html += total ? QStringLiteral("<tr class=\"t\">") : QStringLiteral("<tr>");
            if (total)
                html += QStringLiteral("<td colspan=\"%1\">").arg(doc.textColumns.size()) + e(row.texts.value(0)) +
                        QStringLiteral("</td>");
            else
                for (int c = 0; c < doc.textColumns.size(); ++c)
                    html += QStringLiteral("<td>") + e(row.texts.value(c)) + QStringLiteral("</td>");
            for (PayItem item : doc.amountItems)
                html += QStringLiteral("<td class=\"n\">") + FormatAmount(row.amounts[item]) + QStringLiteral("</td>");
            html += QStringLiteral("</tr>\n");
        }
        }
    }
    html += QStringLiteral("</tbody></table>\n");
    if (!doc.signOffLines.isEmpty()) {
        html += QStringLiteral("<p class=\"signoff\">");
        for (const QString& line : doc.signOffLines) html += e(line) + QStringLiteral(" ____________&emsp;");
        html += QStringLiteral("</p>\n");
    }
    for (const QString& line : doc.footerLines) html += QStringLiteral("<p class=\"footer\">") + e(line) + QStringLiteral("</p>\n");
    html += QStringLiteral("</body></html>\n");

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any earlier file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(html.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error(("cannot write the web page " + path).toStdString());
}

void WriteWorkbook(const ReportDocument& doc, const QString& path) {
    // The name ends in ".xlsx": "r.xlsx" becomes "r.xlsx.part.xlsx".
    const QString part = PartFile(path) + QStringLiteral(".xlsx");
    {
        Workbook book(part);
        lxw_workbook* wb = book.Book();
        lxw_worksheet* ws = workbook_add_worksheet(wb, "薪资");
        if (!ws) throw std::runtime_error("cannot add the workbook's sheet");
        lxw_format* bold = workbook_add_format(wb);
        format_set_bold(bold);
        lxw_format* title = workbook_add_format(wb);
        format_set_bold(title);
        format_set_font_size(title, 14);
        lxw_format* head = workbook_add_format(wb);
        format_set_bold(head);
        format_set_bottom(head, LXW_BORDER_THIN);
        lxw_format* money = workbook_add_format(wb);
        format_set_num_format(money, "#,##0.00");
        lxw_format* moneyTotal = workbook_add_format(wb);
        format_set_num_format(moneyTotal, "#,##0.00");
        format_set_bold(moneyTotal);
        format_set_top(moneyTotal, LXW_BORDER_THIN);

        // Rows in order: the title, the header lines, an empty row, the column heads, one sheet
        // row per document row, an empty row, the sign-off and then the footer lines.
        const int texts = static_cast<int>(doc.textColumns.size());
        lxw_row_t r = 0;
        worksheet_write_string(ws, r++, 0, Utf8(doc.title).c_str(), title);
        for (const QString& line : doc.headerLines) worksheet_write_string(ws, r++, 0, Utf8(line).c_str(), nullptr);
        ++r;
        const lxw_row_t headerRow = r;
        for (int c = 0; c < texts; ++c)
            worksheet_write_string(ws, r, static_cast<lxw_col_t>(c), Utf8(doc.textColumns[c]).c_str(), head);
        for (int c = 0; c < doc.amountTitles.size(); ++c)
            worksheet_write_string(ws, r, static_cast<lxw_col_t>(texts + c), Utf8(doc.amountTitles[c]).c_str(), head);
        ++r;
        // groupStart and companyStart are the first sheet rows after the latest department heading
        // and company heading.
        lxw_row_t groupStart = r;
        auto columnName = [](int column) {
            char name[8];
            lxw_col_to_name(name, static_cast<lxw_col_t>(column), LXW_FALSE);
            return std::string(name);
        };
        // Totals are formulas with their values cached: a reader sees the numbers.
        // Department and company totals are SUBTOTALs, which leave the SUBTOTALs
        // inside their range out; a currency's grand total adds its companies'.
        auto totals = [&](const ReportRow& row, const std::function<std::string(const std::string&)>& formulaOf) {
            // Amount column c is the sheet column just after the text columns; with three text
            // columns the amounts are in columns D, E and F.
            for (int c = 0; c < doc.amountItems.size(); ++c) {
                const std::string formula = formulaOf(columnName(texts + c));
                worksheet_write_formula_num(ws, r, static_cast<lxw_col_t>(texts + c), formula.c_str(), moneyTotal,
                                            row.amounts[doc.amountItems[c]] / 100.0);
            }
        };
        // Rows here count from 0 while A1 names count from 1. If a department heading is on row 6,
        // its lines are on rows 7 and 8, and the subtotal on row 9 gives "=SUBTOTAL(9,D8:D9)". max
        // keeps the range from running backwards when there is no row in between.
        auto subtotal = [&](lxw_row_t from) {
            const lxw_row_t to = std::max(from, r > 0 ? r - 1 : 0);
            return [from, to](const std::string& column) {
                return "=SUBTOTAL(9," + column + std::to_string(from + 1) + ":" + column + std::to_string(to + 1) + ")";
            };
        };
        // A company total's range also covers the department subtotals, which SUBTOTAL leaves out,
        // so no amount is counted twice.
        lxw_row_t companyStart = r;
        // The sheet rows of the company totals for each currency; a grand total sums the rows of
        // its own currency.
        QMap<QString, QList<lxw_row_t>> companyTotals;  // by currency
        for (const ReportRow& row : doc.rows) {
            switch (row.kind) {
            case ReportRow::Kind::CompanyHeading:
            case ReportRow::Kind::DepartmentHeading:
            case ReportRow::Kind::NoData:
                worksheet_write_string(ws, r, 0, Utf8(row.texts.value(0)).c_str(), bold);
                if (row.kind == ReportRow::Kind::DepartmentHeading) groupStart = r + 1;
                if (row.kind == ReportRow::Kind::CompanyHeading) companyStart = r + 1;
                break;
            case ReportRow::Kind::Line:
                for (int c = 0; c < texts; ++c)
                    worksheet_write_string(ws, r, static_cast<lxw_col_t>(c), Utf8(row.texts.value(c)).c_str(), nullptr);
                for (int c = 0; c < doc.amountItems.size(); ++c)
                    worksheet_write_number(ws, r, static_cast<lxw_col_t>(texts + c),
                                           row.amounts[doc.amountItems[c]] / 100.0, money);
                break;
            case ReportRow::Kind::Subtotal:
                worksheet_write_string(ws, r, 0, Utf8(row.texts.value(0)).c_str(), bold);
                totals(row, subtotal(groupStart));
                break;
            case ReportRow::Kind::CompanyTotal:
                worksheet_write_string(ws, r, 0, Utf8(row.texts.value(0)).c_str(), bold);
                totals(row, subtotal(companyStart));
                companyTotals[row.currency] << r;
                break;
            case ReportRow::Kind::GrandTotal: {
                worksheet_write_string(ws, r, 0, Utf8(row.texts.value(0)).c_str(), bold);
                const QList<lxw_row_t> rows = companyTotals.value(row.currency);
                totals(row, [&rows](const std::string& column) {
                    std::string formula = "=SUM(";
                    for (int i = 0; i < rows.size(); ++i)
                        formula += (i ? "," : "") + column + std::to_string(rows[i] + 1);
                    // A currency with no company total, as with the no-data case, gets "=0".
                    return rows.isEmpty() ? std::string("=0") : formula + ")";
                });
                break;
            }
            }
            ++r;
        }
        ++r;
        // The sign-off captions go into every second column: 0, 2, 4 and so on.
        if (!doc.signOffLines.isEmpty()) {
            for (int i = 0; i < doc.signOffLines.size(); ++i)
                worksheet_write_string(ws, r, static_cast<lxw_col_t>(i * 2), Utf8(doc.signOffLines[i]).c_str(), nullptr);
            ++r;
        }
        for (const QString& line : doc.footerLines) worksheet_write_string(ws, r++, 0, Utf8(line).c_str(), nullptr);

        // Widths in characters: 12 for the ID column, 16 for the other text columns and 13 for
        // each amount column.
        worksheet_set_column(ws, 0, 0, 12, nullptr);
        if (texts > 1) worksheet_set_column(ws, 1, static_cast<lxw_col_t>(texts - 1), 16, nullptr);
        worksheet_set_column(ws, static_cast<lxw_col_t>(texts), static_cast<lxw_col_t>(texts + doc.amountItems.size() - 1),
                             13, nullptr);
        // Rows up to and including the column heads stay in view when the sheet is scrolled.
        worksheet_freeze_panes(ws, headerRow + 1, 0);
        // Closing here, inside the scope, raises any write error before Replace is called, and it
        // leaves the destructor nothing to do.
        book.Close();
    }
    Replace(part, path);
}

}  // namespace kv::payroll
