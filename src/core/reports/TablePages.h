#pragma once

#include "core/base/Result.h"
#include "core/reports/SearchExport.h"

#include <QFont>
#include <QList>
#include <QPagedPaintDevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace shouju {

// A report on paper: a title and lines under it, then tables one after the
// other. Each page repeats the title, a table's header row where the table
// goes on, and carries "第 N 页，共 M 页" at its foot.
struct PrintedTable
{
    struct Section
    {
        QString heading;
        QStringList headers;
        std::vector<QStringList> rows;
        QList<int> numberColumns; // set right-aligned
        bool lastRowIsTotal = false; // set bold under a rule
    };
    QString title;
    QStringList subtitle;
    std::vector<Section> sections;
};

// Some columns of a sheet of texts as a table on paper, its amount and count columns set right-aligned.
PrintedTable::Section sectionOf(const ExportTable& table, const QList<int>& columns);

// A sheet as a table on paper, every count and amount column right-aligned, with
// a totals row of its own at the foot when one is given.
PrintedTable::Section sectionWithTotal(const ExportTable& table, const QStringList& total);

// The pages of a report on A4 landscape paper, onto any device of pages (a PDF
// writer, a printer). False when the device cannot be painted on.
bool renderTablePages(QPagedPaintDevice& device, const PrintedTable& document);
// How many pages the document takes.
int tablePageCount(const PrintedTable& document);

// A font of that many points for a painter scaled to draw in points on device.
QFont pointFont(const QString& family, double points, bool bold, const QPaintDevice& device);

// The report as a PDF file; nothing is left when it fails.
Status saveTablePdf(const PrintedTable& document, const QString& path);

// Sets a device to the report's paper: A4 landscape with 12 mm margins.
void setReportPage(QPagedPaintDevice& device);

} // namespace shouju
