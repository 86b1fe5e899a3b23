/*
 * Lays out a PrintedTable on A4 landscape pages and paints it on any paged device, including PDF.
 * paginate splits the sections into pages of blocks using fixed heights alone, so tablePageCount
 * and renderTablePages agree on the number of pages. renderTablePages then measures the columns
 * with the device's fonts, centres each section, and repeats the title, the subtitles and a "page
 * x of y" footer on every page. All drawing is in points: the painter is scaled by the device's
 * dpi over 72, and pointFont shrinks each font by the same ratio.
 */
#include "core/reports/TablePages.h"

#include "core/base/PdfFile.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <numeric>

namespace shouju {

namespace {

// Every length here is in points; the page is A4 landscape inside 12 mm margins.
constexpr double kPageWidth = 841.89;
constexpr double kPageHeight = 595.28;
// The 12 mm margin is about 34.02 pt, which leaves a content area of about 773.86 × 527.25 pt.
constexpr double kMargin = 12 / 25.4 * 72;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;
constexpr double kContentHeight = kPageHeight - 2 * kMargin;
constexpr double kTitleHeight = 26;
constexpr double kSubtitleHeight = 15;
constexpr double kAfterTitle = 8;
constexpr double kHeadingHeight = 22;
constexpr double kBeforeHeading = 10;
constexpr double kRowHeight = 17;
constexpr double kFooterHeight = 20;
constexpr double kCellPadding = 4;
const QString kFace = QStringLiteral("宋体");
const QString kHeadingFace = QStringLiteral("黑体");

// One step of a page: a section's heading, its header row, or one of its rows.
struct Block
{
    // section indexes sections; row indexes that section's rows and stays -1 for a heading or a
    // header.
    enum class Kind { Heading, Header, Row } kind;
    int section;
    int row = -1;
};
using Page = std::vector<Block>;

double titleBlockHeight(const PrintedTable& d)
{
    // For example, with two subtitle lines the title block is 26 + 2·15 + 8 = 64 pt.
    return kTitleHeight + kSubtitleHeight * double(d.subtitle.size()) + kAfterTitle;
}

// Pages do not depend on the device: every row is one line of a fixed height.
std::vector<Page> paginate(const PrintedTable& d)
{
    // The title and footer repeat on every page, so every page has the same room. With no subtitle
    // it is 527.25 − 34 − 20 = 473.25 pt, which fits a header and 26 rows (17 + 26·17 = 459 pt); a
    // 27th row would need 476 pt.
    const double room = kContentHeight - titleBlockHeight(d) - kFooterHeight;
    // Pagination starts from one empty page, so a document with no sections still yields a single
    // page.
    std::vector<Page> pages(1);
    double used = 0;
    // The 0.001 tolerance lets a block that fits exactly pass despite floating-point rounding.
    auto fits = [&](double height) { return used + height <= room + 0.001; };
    auto newPage = [&] {
        pages.emplace_back();
        used = 0;
    };
    for (int s = 0; s < int(d.sections.size()); ++s) {
        const PrintedTable::Section& section = d.sections[std::size_t(s)];
        const double gap = used > 0 ? kBeforeHeading : 0;
        const double headingHeight = section.heading.isEmpty() ? 0 : kHeadingHeight;
        // A heading never stands alone at a page's foot: its header and first row go with it.
        const double opening = gap + headingHeight + kRowHeight + (section.rows.empty() ? 0 : kRowHeight);
        // A page break happens only when the page already holds something. A section that cannot
        // open even on an empty page starts there anyway.
        if (!fits(opening) && used > 0)
            newPage();
        // The gap is added only between sections on the same page, never at the top of a new page.
        used += used > 0 ? gap : 0;
        if (!section.heading.isEmpty()) {
            pages.back().push_back({Block::Kind::Heading, s});
            used += kHeadingHeight;
        }
        pages.back().push_back({Block::Kind::Header, s});
        used += kRowHeight;
        for (int r = 0; r < int(section.rows.size()); ++r) {
            // When a row overflows, it moves to a new page, and the section's header (not its
            // heading) is repeated above it.
            if (!fits(kRowHeight)) {
                newPage();
                pages.back().push_back({Block::Kind::Header, s});
                used += kRowHeight;
            }
            pages.back().push_back({Block::Kind::Row, s, r});
            used += kRowHeight;
        }
    }
    return pages;
}

struct Fonts
{
    QFont title, subtitle, heading, header, cell, total, footer;
};

// Column widths of a section: as wide as their widest text; text columns give
// way (and their texts are cut with "…") when the page is too narrow; a narrow
// table is widened to the page.
std::vector<double> columnWidths(const PrintedTable::Section& section, const Fonts& fonts, const QPaintDevice& device)
{
    // Cells are measured in the bold total font, so a bold total row fits within the same widths.
    const QFontMetricsF header(fonts.header, &device);
    const QFontMetricsF cell(fonts.total, &device);
    std::vector<double> widths(std::size_t(section.headers.size()));
    for (int c = 0; c < section.headers.size(); ++c)
        widths[std::size_t(c)] = header.horizontalAdvance(section.headers[c]);
    for (const QStringList& row : section.rows)
        for (int c = 0; c < std::min(row.size(), section.headers.size()); ++c)
            widths[std::size_t(c)] = std::max(widths[std::size_t(c)], cell.horizontalAdvance(row[c]));
    for (double& w : widths)
        w += 2 * kCellPadding;
    const double natural = std::accumulate(widths.begin(), widths.end(), 0.0);
    // A sum of zero or less happens only when the section has no columns.
    if (natural <= 0)
        return widths;
    if (natural > kContentWidth) {
        double numbers = 0;
        for (const int c : section.numberColumns)
            if (c < int(widths.size()))
                numbers += widths[std::size_t(c)];
        const double texts = natural - numbers;
        // Example: with 300 pt of number columns and 600 pt of text columns, factor = (773.86 −
        // 300) / 600 ≈ 0.79 and only the text columns shrink. If the number columns alone take 80%
        // of the width or more, every column shrinks by the same ratio instead.
        const bool textsGiveWay = texts > 0 && numbers < kContentWidth * 0.8;
        const double factor = textsGiveWay ? (kContentWidth - numbers) / texts : kContentWidth / natural;
        for (int c = 0; c < int(widths.size()); ++c)
            if (!textsGiveWay || !section.numberColumns.contains(c))
                widths[std::size_t(c)] *= factor;
    } else if (natural > kContentWidth * 0.5) {
        for (double& w : widths)
            w *= kContentWidth / natural;
    }
    return widths;
}

void paintRow(QPainter& painter, const PrintedTable::Section& section, const QStringList& texts,
              const std::vector<double>& widths, double left, double top, const QFont& font)
{
    painter.setFont(font);
    const QFontMetricsF metrics(font, painter.device());
    double x = left;
    for (int c = 0; c < int(widths.size()); ++c) {
        const double w = widths[std::size_t(c)];
        // Missing texts are drawn as blank cells, and texts beyond the last width are ignored.
        const QString text = c < texts.size() ? texts[c] : QString();
        // Each text is elided to the width inside its cell's padding. Number columns are aligned
        // right and the rest left.
        const QRectF cell(x + kCellPadding, top, w - 2 * kCellPadding, kRowHeight);
        const Qt::Alignment align =
            (section.numberColumns.contains(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
        painter.drawText(cell, align, metrics.elidedText(text, Qt::ElideRight, cell.width()));
        x += w;
    }
}

} // namespace

QFont pointFont(const QString& family, double points, bool bold, const QPaintDevice& device)
{
    QFont font(family);
    // The size is divided by the same dpi/72 ratio that renderTablePages scales the painter by, so
    // the two cancel out. For example, at 144 dpi a 10 pt font is set to 5 pt, then doubled by the
    // painter's scale to 10 pt on paper. Metrics taken on the device then come out in points.
    font.setPointSizeF(points * 72.0 / device.logicalDpiY());
    font.setBold(bold);
    return font;
}

PrintedTable::Section sectionOf(const ExportTable& table, const QList<int>& columns)
{
    PrintedTable::Section section;
    for (int i = 0; i < columns.size(); ++i) {
        // numberColumns holds positions within the section, not the table's column indexes. For
        // example, with columns {2, 5} and an amount at table column 5, numberColumns becomes {1}.
        section.headers << table.headers[columns[i]];
        if (table.amountColumns.contains(columns[i]) || table.countColumns.contains(columns[i]))
            section.numberColumns << i;
    }
    for (const QStringList& row : table.rows) {
        QStringList line;
        for (const int c : columns)
            line << row.value(c);
        section.rows.push_back(line);
    }
    return section;
}

void setReportPage(QPagedPaintDevice& device)
{
    // The margins equal kMargin, so the content area drawn on matches the one paginate measures.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                     QMarginsF(kMargin, kMargin, kMargin, kMargin), QPageLayout::Point));
}

int tablePageCount(const PrintedTable& document)
{
    // Uses the same paginate as renderTablePages, so the count matches the pages that get printed.
    return int(paginate(document).size());
}

PrintedTable::Section sectionWithTotal(const ExportTable& table, const QStringList& total)
{
    PrintedTable::Section section;
    section.heading = table.sheetName;
    section.headers = table.headers;
    section.rows = table.rows;
    section.numberColumns = table.countColumns + table.amountColumns;
    if (!total.isEmpty()) {
        // The total row is appended after the rows and flagged; when total is empty, no total row
        // is added.
        section.rows.push_back(total);
        section.lastRowIsTotal = true;
    }
    return section;
}

bool renderTablePages(QPagedPaintDevice& device, const PrintedTable& d)
{
    // Pagination runs first, so the footer already knows how many pages there are.
    const std::vector<Page> pages = paginate(d);
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The painter's origin is the top-left of the margins; one unit is one point.
    painter.scale(device.logicalDpiX() / 72.0, device.logicalDpiY() / 72.0);
    // The order follows Fonts' fields: title 15 bold, subtitle 10, heading 11 bold, header 9.5
    // bold, cell 9.5, total 9.5 bold, footer 9.
    const Fonts fonts{pointFont(kHeadingFace, 15, true, device),   pointFont(kFace, 10, false, device),
                      pointFont(kHeadingFace, 11, true, device),   pointFont(kFace, 9.5, true, device),
                      pointFont(kFace, 9.5, false, device),        pointFont(kFace, 9.5, true, device),
                      pointFont(kFace, 9, false, device)};
    std::vector<std::vector<double>> widths;
    std::vector<double> lefts;
    for (const PrintedTable::Section& section : d.sections) {
        widths.push_back(columnWidths(section, fonts, device));
        const double total = std::accumulate(widths.back().begin(), widths.back().end(), 0.0);
        // Each section is centred in the content width. The max keeps a section that is too wide
        // from starting left of the margin.
        lefts.push_back(std::max(0.0, (kContentWidth - total) / 2));
    }
    QPen rule(Qt::black);
    rule.setWidthF(0.8);
    QPen hairline(QColor(150, 150, 150));
    hairline.setWidthF(0.3);

    for (std::size_t p = 0; p < pages.size(); ++p) {
        // A new page is begun before every page except the first. If that fails, the painter is
        // ended and false is returned.
        if (p > 0 && !device.newPage()) {
            painter.end();
            return false;
        }
        painter.setPen(Qt::black);
        painter.setFont(fonts.title);
        painter.drawText(QRectF(0, 0, kContentWidth, kTitleHeight), Qt::AlignHCenter | Qt::AlignTop, d.title);
        painter.setFont(fonts.subtitle);
        // The title and subtitles are redrawn at the top of each page, matching the room that
        // paginate set aside.
        double y = kTitleHeight;
        for (const QString& line : d.subtitle) {
            painter.drawText(QRectF(0, y, kContentWidth, kSubtitleHeight), Qt::AlignHCenter | Qt::AlignVCenter, line);
            y += kSubtitleHeight;
        }
        y += kAfterTitle;
        for (std::size_t b = 0; b < pages[p].size(); ++b) {
            const Block& block = pages[p][b];
            const PrintedTable::Section& section = d.sections[std::size_t(block.section)];
            const std::vector<double>& w = widths[std::size_t(block.section)];
            const double left = lefts[std::size_t(block.section)];
            const double right = left + std::accumulate(w.begin(), w.end(), 0.0);
            switch (block.kind) {
            case Block::Kind::Heading:
                // A heading that is not the first block on its page gets the gap that paginate
                // counted for it.
                if (b > 0)
                    y += kBeforeHeading;
                painter.setPen(Qt::black);
                painter.setFont(fonts.heading);
                painter.drawText(QRectF(left, y, kContentWidth - left, kHeadingHeight),
                                 Qt::AlignLeft | Qt::AlignVCenter, section.heading);
                y += kHeadingHeight;
                break;
            case Block::Kind::Header:
                // A header that follows a row, from a section without a heading, gets the gap. A
                // header repeated at the top of a page does not.
                if (b > 0 && pages[p][b - 1].kind == Block::Kind::Row)
                    y += kBeforeHeading;
                // The header row is drawn with a grey fill and a rule above and below.
                painter.fillRect(QRectF(left, y, right - left, kRowHeight), QColor(235, 235, 235));
                painter.setPen(Qt::black);
                paintRow(painter, section, section.headers, w, left, y, fonts.header);
                painter.setPen(rule);
                painter.drawLine(QPointF(left, y), QPointF(right, y));
                painter.drawLine(QPointF(left, y + kRowHeight), QPointF(right, y + kRowHeight));
                y += kRowHeight;
                break;
            case Block::Kind::Row: {
                // A section's last row is a total only when lastRowIsTotal is set. A total is bold
                // with rules above and below; any other row gets a hairline beneath.
                const bool total = section.lastRowIsTotal && block.row == int(section.rows.size()) - 1;
                painter.setPen(Qt::black);
                paintRow(painter, section, section.rows[std::size_t(block.row)], w, left, y,
                         total ? fonts.total : fonts.cell);
                painter.setPen(total ? rule : hairline);
                painter.drawLine(QPointF(left, total ? y : y + kRowHeight),
                                 QPointF(right, total ? y : y + kRowHeight));
                if (total)
                    painter.drawLine(QPointF(left, y + kRowHeight), QPointF(right, y + kRowHeight));
                y += kRowHeight;
                break;
            }
            }
        }
        painter.setPen(Qt::black);
        painter.setFont(fonts.footer);
        // The footer sits at the foot of the content area and shows this page's number out of all
        // pages.
        painter.drawText(QRectF(0, kContentHeight - kFooterHeight, kContentWidth, kFooterHeight),
                         Qt::AlignHCenter | Qt::AlignBottom,
                         QStringLiteral("第 %1 页，共 %2 页").arg(p + 1).arg(pages.size()));
    }
    return painter.end();
}

Status saveTablePdf(const PrintedTable& document, const QString& path)
{
    return writePdfFile(path, document.title, [&document](QPdfWriter& writer) {
        // The page layout must be set before rendering begins, because renderTablePages paints
        // onto the writer's pages.
        setReportPage(writer);
        return renderTablePages(writer, document);
    });
}

} // namespace shouju
