#include "app/ExportCommands.h"

#include "common/AppContext.h"
#include "common/DateText.h"
#include "common/Prompter.h"
#include "receipts/BatchReceipts.h"
#include "receipts/ReceiptRenderer.h"
#include "reports/SearchExport.h"

#include <cstdio>
#include <optional>

namespace shouju {

namespace {

// The range the options give; false (and said why) when a date does not read as one.
bool rangeOf(const QString& from, const QString& to, ReceiptRange* range)
{
    for (const auto& [text, end] : {std::pair{from, &range->from}, std::pair{to, &range->to}}) {
        if (text.isEmpty())
            continue;
        const auto when = parseDateText(text);
        if (!when) {
            std::fprintf(stderr, "shouju: %s is not a date (write it as 2026-03-05)\n", qPrintable(text));
            return false;
        }
        *end = when->date();
    }
    return true;
}

void noteSkipped(qint64 skipped)
{
    if (skipped > 0)
        std::fprintf(stderr, "shouju: %lld receipts left out: their date does not read as a date\n",
                     static_cast<long long>(skipped));
}

} // namespace

int exportReceiptsCommand(AppContext& ctx, const QString& path, const QString& from, const QString& to)
{
    ReceiptRange range;
    if (!rangeOf(from, to, &range))
        return 1;
    qint64 skipped = 0;
    const Status written = exportReceiptRange(ctx.databasePath, ctx.settingsPath, range, path, &skipped);
    noteSkipped(skipped);
    if (!written) {
        std::fprintf(stderr, "shouju: not exported: %s\n", qPrintable(written.message));
        return 1;
    }
    return 0;
}

int printPdfCommand(AppContext& ctx, const QString& path, const QString& from, const QString& to)
{
    ReceiptRange range;
    if (!rangeOf(from, to, &range))
        return 1;
    qint64 skipped = 0;
    Failure failure;
    const std::vector<qint64> keys = receiptKeysInRange(ctx.databasePath, range, &skipped, &failure);
    noteSkipped(skipped);
    const std::vector<ReceiptLayout> layouts =
        failure.number == ErrNone ? receiptLayouts(ctx.databasePath, ctx.settingsPath, keys, &failure)
                                  : std::vector<ReceiptLayout>{};
    if (failure.number != ErrNone) {
        std::fprintf(stderr, "shouju: %s\n", qPrintable(failure.description));
        return 1;
    }
    if (layouts.empty()) {
        std::fprintf(stderr, "shouju: no receipt in that range\n");
        return 1;
    }
    const int count = int(layouts.size());
    const Status written = exportReceiptsPdf(layouts, path, [&ctx, count](int done) {
        return done % 100 != 0 || !ctx.prompter || ctx.prompter->progress(QStringLiteral("receipts"), done, count);
    });
    if (!written) {
        std::fprintf(stderr, "shouju: not written: %s\n", qPrintable(written.message));
        return 1;
    }
    return 0;
}

} // namespace shouju
