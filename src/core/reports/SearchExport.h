#pragma once

#include "core/base/Result.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace shouju {

// A sheet of texts: which columns hold amounts (written as numbers, summed in
// a totals row) and which one holds dates (written as dates where it reads as one).
struct ExportTable
{
    QString sheetName;
    QStringList headers;
    std::vector<QStringList> rows;
    QList<int> amountColumns;
    QList<int> countColumns; // whole numbers, summed in the totals row as well
    int dateColumn = -1;
    // A row whose text here is 作废 adds nothing to the totals row.
    int stateColumn = -1;
    bool totalsRow = true;
};

// Rows read one after the other: next fills a row and says whether there was
// one; finished says, once next has said no, whether reading ended on an error
// (a file is then not written).
struct RowSource
{
    std::function<bool(QStringList& row)> next;
    std::function<Status()> finished;
};
// The table's own rows.
RowSource rowsOf(const ExportTable& table);

// Writes the table as an Excel workbook (.xlsx: header row frozen, columns
// sized, amounts exact, a text that is no amount kept as text in red, a
// totals row) or as CSV (any other name: UTF-8 with a byte-order mark, so
// that Excel keeps the Chinese). The file appears only when complete.
Status writeTable(const ExportTable& table, const QString& path);
// The same with the rows as a source gives them, written as they come.
Status writeTableFrom(const ExportTable& shape, const RowSource& rows, const QString& path);
// Several sheets in one workbook (.xlsx), each as writeTable writes one.
Status writeWorkbook(const std::vector<ExportTable>& sheets, const QString& path);
// The CSV form alone, whatever the file's name.
Status writeCsv(const ExportTable& table, const QString& path);

// Every receipt of the receipt list's search, with the office's fee titles.
Status exportReceiptSearch(const QString& databasePath, const QString& settingsPath, const QString& idText,
                           const QString& key, const QString& path);

// Receipts dated from..to (either end open) as the office typed their dates;
// a receipt whose date reads as no date is left out when an end is given and
// counted in skipped. Newest first.
struct ReceiptRange
{
    std::optional<QDate> from;
    std::optional<QDate> to;
};
Status exportReceiptRange(const QString& databasePath, const QString& settingsPath, const ReceiptRange& range,
                          const QString& path, qint64* skipped);
// The keys of those receipts, newest first.
std::vector<qint64> receiptKeysInRange(const QString& databasePath, const ReceiptRange& range, qint64* skipped,
                                       Failure* failure);

// The header and column layout of a receipt export, with the office's fee titles.
ExportTable receiptTable(const QString& settingsPath);
// The receipt columns an export reads, in the order of receiptTable's headers.
const QStringList& receiptExportColumns();

// Every child of the child list's search.
Status exportChildSearch(const QString& databasePath, const QString& idText, const QString& key,
                         const QString& path);

} // namespace shouju
