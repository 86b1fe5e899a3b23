#pragma once

#include <QString>

#include <optional>

namespace shouju {

struct AppContext;

// An option's value, or nothing when the option was not given.
using OptionalText = std::optional<QString>;

// `shouju --export-receipts FILE.xlsx|FILE.csv` and `shouju --print-pdf FILE.pdf`,
// with optional `--from DATE` and `--to DATE` (either end open): no window,
// progress on standard error. The exit code.
int exportReceiptsCommand(AppContext& ctx, const QString& path, const OptionalText& from, const OptionalText& to);
int printPdfCommand(AppContext& ctx, const QString& path, const OptionalText& from, const OptionalText& to);
// `shouju --fee-report FILE.pdf|FILE.xlsx --from DATE --to DATE [--by month|class|child]`.
int feeReportCommand(AppContext& ctx, const QString& path, const OptionalText& from, const OptionalText& to,
                     const QString& by);
// `shouju --day-report FILE.pdf|FILE.xlsx --date DATE [--cashier NAME]`; without
// --cashier, everyone's receipts of the day.
int dayReportCommand(AppContext& ctx, const QString& path, const QString& date, const QString& cashier,
                     bool cashierGiven);
// `shouju --book-report FILE.pdf|FILE.xlsx [--book FIRST-LAST] [--from DATE] [--to DATE]`.
int bookReportCommand(AppContext& ctx, const QString& path, const QString& range, const OptionalText& from,
                      const OptionalText& to);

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

// `shouju --match-payments FILE --report OUT.xlsx [--bank NAME]`: a payment
// platform's statement matched to children and their open bills, the
// proposals written for review; nothing is saved.
int matchPaymentsCommand(AppContext& ctx, const QString& statementPath, const QString& reportPath,
                         const QString& bankName);

// `shouju --copy-to-server CONNINFO [--data-dir DIR]`: the data folder's
// database copied into an empty server database, keys kept; a summary on
// standard output. The exit code.
int copyToServerCommand(AppContext& ctx, const QString& connInfo);

} // namespace shouju
