#pragma once

#include "app/ExportCommands.h"

namespace shouju {

// The reports of the children's bills without a window: the exit code, what
// was written or why not on standard error.
// `shouju --arrears FILE.pdf|FILE.xlsx --period 2026-09|2026-秋|全部 [--class NAME]`.
int arrearsCommand(AppContext& ctx, const QString& path, const QString& period, const QString& className);
// `shouju --statement FILE.pdf|FILE.xlsx --child NAME [--number 学号] --from DATE --to DATE`.
int statementCommand(AppContext& ctx, const QString& path, const QString& child, const QString& number,
                     const OptionalText& from, const OptionalText& to);

// `shouju --meal-statement FILE.pdf|FILE.xlsx --month 2026-09`.
int mealStatementCommand(AppContext& ctx, const QString& path, const QString& month);

// `shouju --notices FILE.pdf|DIR --period 2026-09|2026-秋|全部 [--class NAME] [--per-page 2|3|4] [--due DATE]`:
// the notices of the children who still owe, counted on their bills and logged.
int noticesCommand(AppContext& ctx, const QString& target, const QString& period, const QString& className,
                   const OptionalText& perPage, const OptionalText& due);
// `shouju --fee-publication FILE.pdf|FILE.xlsx --term 2026-秋`.
int feePublicationCommand(AppContext& ctx, const QString& path, const QString& termKey);
// `shouju --waiver-report FILE.pdf|FILE.xlsx --term 2026-秋`.
int waiverReportCommand(AppContext& ctx, const QString& path, const QString& termKey);

} // namespace shouju
