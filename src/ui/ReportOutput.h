#pragma once

#include "core/reports/TablePages.h"
#include "core/stores/ActivityLog.h"

#include <QSqlDatabase>

#include <functional>

namespace shouju {

struct AppContext;

// A line of the activity log for a report or export that went out (打印报表, 导出PDF, 导出报表):
// what it was and the file's name.
void logOutput(AppContext& ctx, const QString& action, const QString& what, const QString& path = {});

// A file to write, chosen by the clerk in the save dialog (filter as the
// dialog takes it, its suffixes "(*.pdf)" the ones allowed): a name without
// one of them gets the first; a file the program must not write (the data
// folder's own, a folder) is refused with the reason. Empty when none.
QString chooseOutputFile(AppContext& ctx, const QString& title, const QString& proposed, const QString& filter);

// A report to the default printer, the clerk told when it fails. True when printed.
bool printReport(AppContext& ctx, const PrintedTable& document, const QString& documentName);
// A report saved as a PDF file the clerk names. True when saved.
bool saveReportPdf(AppContext& ctx, const PrintedTable& document, const QString& suggestedName);
// A workbook written where the clerk chooses (stem.xlsx proposed), logged and
// said; the clerk told when write fails. True when written.
bool exportReportWorkbook(AppContext& ctx, const QString& stem, const std::function<Status(const QString&)>& write);

// A receipt just saved by an action (a refund) printed at once on the receipt
// printer and its print counted; when it cannot be printed the clerk is told
// it was saved and can be printed again from the list.
void printSavedReceipt(AppContext& ctx, const QSqlDatabase& db, qint64 receiptId, const QString& number,
                       const QString& name, const ActivityStamp& stamp);

} // namespace shouju
