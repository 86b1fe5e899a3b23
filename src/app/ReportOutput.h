#pragma once

#include "reports/TablePages.h"

namespace shouju {

struct AppContext;

// A report to the default printer, the clerk told when it fails. True when printed.
bool printReport(AppContext& ctx, const PrintedTable& document, const QString& documentName);
// A report saved as a PDF file the clerk names. True when saved.
bool saveReportPdf(AppContext& ctx, const PrintedTable& document, const QString& suggestedName);

} // namespace shouju
