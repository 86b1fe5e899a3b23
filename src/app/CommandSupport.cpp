/*
 * Helpers that the windowless commands call before and around their work. Each one turns an
 * option's text into a checked value (a day, a date range, a period key or an output kind), or
 * opens the database. When it refuses, it prints one "shouju:" line to standard error and returns
 * false or nothing, so the caller only has to return its exit code.
 */
#include "app/CommandSupport.h"

#include "core/base/AppContext.h"
#include "core/base/DataFolder.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/stores/Bills.h"
#include "core/text/DateText.h"

#include <QRegularExpression>

#include <cstdio>
#include <tuple>

namespace shouju::commands {

std::optional<QDate> commandDay(const QString& text)
{
    // The pattern must match the whole trimmed text, so "2026-03" or a day with trailing words
    // fails before parseDayText sees it. Being a static local, the expression is built once and
    // reused on later calls.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(\d{4}-\d{1,2}-\d{1,2}|\d{4}/\d{1,2}/\d{1,2}|\d{4}年\d{1,2}月\d{1,2}日)$)"));
    if (!pattern.match(text.trimmed()).hasMatch())
        return std::nullopt;
    return parseDayText(text.trimmed());
}

bool rangeOf(const std::optional<QString>& from, const std::optional<QString>& to, ReceiptRange* range)
{
    // Both ends go through one loop. A missing option leaves that end of range untouched, which
    // keeps it open. An unreadable end returns false at once, so range may already hold the --from
    // day by then.
    for (const auto& [option, text, end] : {std::tuple{"--from", from, &range->from}, std::tuple{"--to", to, &range->to}}) {
        if (!text)
            continue;
        const auto day = commandDay(*text);
        if (!day) {
            std::fprintf(stderr, "shouju: %s needs a day such as 2026-03-05, not \"%s\"\n", option, qPrintable(*text));
            return false;
        }
        *end = *day;
    }
    // Checked only when both ends were given. Equal days pass, giving a one-day range.
    if (range->from && range->to && *range->from > *range->to) {
        std::fprintf(stderr, "shouju: --from %s comes after --to %s\n", qPrintable(*from), qPrintable(*to));
        return false;
    }
    return true;
}

void noteSkipped(qint64 skipped)
{
    if (skipped > 0)
        std::fprintf(stderr, "shouju: %lld receipts left out: their date does not read as a date\n",
                     static_cast<long long>(skipped));
}

bool writable(const AppContext& ctx, const QString& path, const QStringList& suffixes)
{
    if (const Status fine = checkOutputPath(path, suffixes, ctx.programFolder); !fine) {
        std::fprintf(stderr, "shouju: nothing written: %s\n", qPrintable(fine.message));
        return false;
    }
    return true;
}

std::optional<bool> workbookPath(const AppContext& ctx, const QString& path)
{
    if (!writable(ctx, path, {QStringLiteral(".pdf"), QStringLiteral(".xlsx")}))
        return std::nullopt;
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

bool opened(Database& db)
{
    if (db.open(nullptr))
        return true;
    std::fprintf(stderr, "shouju: %s\n", qPrintable(db.openFailure().description));
    return false;
}

std::optional<QString> periodKey(const QString& period)
{
    // 全部 becomes the empty key, and any other text must be a period that bills::periodOf accepts.
    // Blank text is refused first, so an empty key can only come from 全部.
    const QString key = period.trimmed() == QStringLiteral("全部") ? QString() : period.trimmed();
    if (period.trimmed().isEmpty() || (!key.isEmpty() && !bills::periodOf(key))) {
        std::fprintf(stderr, "shouju: --period must be a month (2026-09), a term (2026-秋) or 全部, not \"%s\"\n",
                     qPrintable(period));
        return std::nullopt;
    }
    return key;
}

QString schoolOf(const AppContext& ctx)
{
    return ReadSetting(setting::kMain, setting::kUnit1, ctx.settingsPath).trimmed();
}

} // namespace shouju::commands
