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
