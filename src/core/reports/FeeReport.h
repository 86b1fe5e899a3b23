#pragma once

#include "core/base/Result.h"
#include "core/reports/SearchExport.h"
#include "core/reports/TablePages.h"
#include "core/text/Money.h"

#include <QDate>

#include <array>
#include <vector>

namespace shouju {

enum class ReportGrouping { Month, Class, Child, Method };

// One line of the report: the receipts of a month, a class or a child.
struct FeeGroup
{
    QStringList keys; // the month; the class; the name, student number and newest class
    qint64 receipts = 0;
    std::array<Money, 6> fees{};
    Money total; // the receipts' own 合计
    // The bills of the period under this group (a month by its first day, a
    // class or a child of the register): owed less reductions, and what
    // receipts paid on them.
    Money owed;
    Money paidOnBills;
};

// What came in over a period (both days included), grouped, with exact sums.
// A receipt whose date reads as no date is in no period and is counted in
// undated; a receipt with an amount that is no number (an empty box is 0) is
// in no group: it is listed in notAmounts with every column.
struct FeeReport
{
    QDate from;
    QDate to;
    ReportGrouping grouping = ReportGrouping::Month;
    QString schoolName; // 单位文字1, the first heading line of the receipts
    QStringList feeTitles; // the six columns' titles from the settings
    std::vector<FeeGroup> groups; // months in order, classes and children by name
    FeeGroup sum;
    std::vector<FeeGroup> methods; // the sums by payment method, whatever the grouping (未记录 last)
    ExportTable notAmounts; // receipt columns as the exports write them
    bool hasBills = false;  // bills fall in the period: 应收, 实收 and 欠费 are shown
    qint64 undated = 0;
};

Status buildFeeReport(const QString& databasePath, const QString& settingsPath, QDate from, QDate to,
                      ReportGrouping grouping, FeeReport* report);

// The headers of the group columns: 月份; 班级; 姓名, 学号, 班级; 收款方式.
QStringList groupHeaders(ReportGrouping grouping);
// "按月" / "按班级" / "按幼儿" / "按收款方式".
QString groupingName(ReportGrouping grouping);

// The report as a sheet: group columns, 收据张数, six fees, 合计 (and 应收, 实收,
// 欠费 when bills fall in the period), with a totals row.
ExportTable feeReportTable(const FeeReport& report);
// The sums by payment method as a sheet of the same columns.
ExportTable feeReportMethodTable(const FeeReport& report);
// The totals line under the table: 合计 under the group columns, then the sums.
QStringList feeReportTotals(const FeeReport& report);
// The report and, when there are any, the receipts listed apart as a second sheet.
Status writeFeeReportWorkbook(const FeeReport& report, const QString& path);
// The report on paper: title with the school's name and the period, the table
// with its totals, the receipts listed apart.
PrintedTable feeReportDocument(const FeeReport& report);

// The presets of the period, from the given day: this month, last month, this
// term (1 Feb - 31 Aug or 1 Sep - 31 Jan), this year.
enum class PeriodPreset { ThisMonth, LastMonth, ThisTerm, ThisYear };
std::pair<QDate, QDate> presetPeriod(PeriodPreset preset, QDate today);

} // namespace shouju
