#pragma once

#include "core/base/Result.h"
#include "core/reports/TablePages.h"
#include "core/text/Money.h"

#include <QDate>
#include <QString>

#include <optional>
#include <vector>

namespace shouju {

// One number of a book in the 核销 report.
struct BookReportLine
{
    QString book; // "00001–00050"
    QString number;
    QString state; // 有效, 作废, 已删除, 恢复时撤销, 未使用
    QString date;
    QString name;
    QString total;
    QString note; // the void's reason, the reversal's link
};

struct BookReport
{
    QString schoolName;
    QString range; // the books or the number range reported
    std::optional<QDate> from, to;
    std::vector<BookReportLine> lines;
    // Per state, in the order above: numbers and the totals of the receipts still on record.
    std::vector<std::pair<QString, qint64>> counts;
    std::vector<std::pair<QString, Money>> totals;
};

// The 核销 report: every number of one range ("00001-00050"), or of every
// registered book when range is empty. With a period, only the numbers first
// saved in it (unused numbers have no date and are then left out).
Status buildBookReport(const QString& databasePath, const QString& settingsPath, const QString& range,
                       std::optional<QDate> from, std::optional<QDate> to, BookReport* report);
// As A4 pages (print or PDF) and as a workbook (a sheet of numbers, one of counts).
PrintedTable bookReportDocument(const BookReport& report);
Status writeBookReportWorkbook(const BookReport& report, const QString& path);

} // namespace shouju
