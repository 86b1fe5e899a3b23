#pragma once

#include "core/base/Result.h"
#include "core/reports/TablePages.h"
#include "core/stores/DayCloses.h"

#include <optional>

namespace shouju {

// The close-out of a day on paper: the day, the cashier, the numbers used (and
// any gaps), the sums by method and in all, the cash counted and its
// difference, the receipts, and the voided and reversed ones apart.
// counted: the cash counted (a closed day's own when it is closed).
PrintedTable dayReportDocument(const DayFigures& figures, const QString& schoolName, std::optional<Money> counted);

// The sums by method: 收款方式, 收据张数, 金额, a row per method (no totals row).
ExportTable dayMethodTable(const DayFigures& figures);

// The same as a workbook: 日结 (the sums), 收据, 作废, 红冲.
Status writeDayReportWorkbook(const DayFigures& figures, const QString& schoolName, std::optional<Money> counted,
                              const QString& path);

// The cash counted of a figures' close, or the typed one while the day is open.
std::optional<Money> countedCash(const DayFigures& figures, std::optional<Money> typed);

} // namespace shouju
