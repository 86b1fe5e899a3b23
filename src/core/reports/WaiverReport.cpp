/*
 * Builds the 免保教费 report from the database and turns it into a sheet, a printed document and a
 * workbook. waiverReport reads every free-year reduction line, keeps those whose bill period lies
 * inside the term, and folds them into one WaivedChild per child, sorted by class and then name.
 * waiverTable walks that sorted list to write the lines, a 小计 row after each class and a 合计 row at
 * the end. waiverDocument and writeWaiverWorkbook both start from waiverTable, so the paper and
 * the workbook show the same rows.
 */
#include "core/reports/WaiverReport.h"

#include "core/data/Statement.h"
#include "core/reports/FeePublication.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/Bills.h"
#include "core/text/TextUtil.h"

#include <QHash>
#include <QSet>
#include <QVariant>

#include <algorithm>

namespace shouju {

Money WaiverReport::total() const
{
    // Adds up every child's amount; with no children the result is a default Money.
    Money sum;
    for (const WaivedChild& c : children)
        sum += c.amount;
    return sum;
}

std::optional<WaiverReport> waiverReport(const QSqlDatabase& db, const Term& term, const QString& school,
                                         QString* error)
{
    // error must point somewhere: it is written when the query fails.
    WaiverReport report;
    report.school = school;
    report.term = term;
    Statement query(db);
    query.prepare(QStringLiteral("select b.YouID, b.BillID, b.PeriodKind, b.Period, r.Amount, y.XinName, y.XieHao, "
                                 "y.BanJi, y.ShengDate from BillReductions r join Bills b on b.BillID=r.BillID join "
                                 "you y on y.YouID=b.YouID where r.Reason=? order by b.YouID"));
    // Only reductions whose Reason is the free year's line are read; the grouping below goes by a
    // hash, so it does not rely on the YouID order.
    query.addBindValue(bills::kFreeYearLine);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    // Maps a child's id to its index in report.children, so that rows of one child add to a single
    // entry.
    QHash<qint64, std::size_t> at;
    QHash<qint64, QSet<qint64>> counted; // a child's bills already counted in months
    while (query.next()) {
        const QString kind = query.value(2).toString();
        const QString key = query.value(3).toString();
        // A key that bills::periodOf cannot read is skipped, as is any period reaching outside the
        // term, so no bill is counted in part.
        const auto period = bills::periodOf(key);
        // The term's own bills and the months within it.
        if (!period || period->first < term.first || period->last > term.last)
            continue;
        const qint64 child = query.value(0).toLongLong();
        if (!at.contains(child)) {
            at.insert(child, report.children.size());
            // A new entry takes className, name, number and idNumber from columns 7, 5, 6 and 8,
            // and starts at zero months and a default amount.
            report.children.push_back({trimBlanks(query.value(7).toString()), trimBlanks(query.value(5).toString()),
                                       trimBlanks(query.value(6).toString()), trimBlanks(query.value(8).toString()), 0,
                                       Money{}});
        }
        WaivedChild& c = report.children[at.value(child)];
        // Every reduction row adds its amount; text that does not parse adds a default Money
        // instead of failing the report.
        c.amount += Money::fromDecimalText(query.value(4).toString()).value_or(Money{});
        const qint64 bill = query.value(1).toLongLong();
        // One bill can carry several reduction rows, so months are counted once per bill while
        // amounts count every row.
        if (!counted[child].contains(bill)) {
            counted[child].insert(bill);
            // A term-kind bill counts the months of its period inclusively: September 2024 to
            // January 2025 gives 1*12 + 1 - 9 + 1 = 5. Any other kind counts one month.
            c.months += kind == periodkind::kTerm ? (period->last.year() - period->first.year()) * 12 +
                                                        period->last.month() - period->first.month() + 1
                                                  : 1;
        }
    }
    // Stable, so children with the same class and name keep the order they were read in; the sort
    // also puts each class in one run, which waiverTable's subtotals need.
    std::stable_sort(report.children.begin(), report.children.end(), [](const WaivedChild& a, const WaivedChild& b) {
        return a.className != b.className ? a.className < b.className : a.name < b.name;
    });
    return report;
}

ExportTable waiverTable(const WaiverReport& report)
{
    ExportTable table;
    table.sheetName = QStringLiteral("免保教费");
    table.headers = {QStringLiteral("班级"), QStringLiteral("姓名"), QStringLiteral("学号"),
                     QStringLiteral("身份证号码"), QStringLiteral("月数"), QStringLiteral("免除金额")};
    table.amountColumns = {5};
    // The subtotals are rows of their own: the totals row counts the children's lines only once.
    table.totalsRow = false;
    // Running sums for the current class, emptied by subtotal after each class.
    Money classSum;
    int classMonths = 0;
    int classChildren = 0;
    // Example: a class 大一班 with two children of 5 and 3 months gives the row 大一班 小计, 2 人, blank,
    // blank, 8, and the class's amount.
    const auto subtotal = [&](const QString& className) {
        table.rows.push_back({className + QStringLiteral(" 小计"), QStringLiteral("%1 人").arg(classChildren), QString(),
                              QString(), QString::number(classMonths), classSum.toFixedText()});
        classSum = Money{};
        classMonths = 0;
        classChildren = 0;
    };
    for (std::size_t i = 0; i < report.children.size(); ++i) {
        const WaivedChild& c = report.children[i];
        table.rows.push_back({c.className, c.name, c.number, c.idNumber, QString::number(c.months), c.amount.toFixedText()});
        classSum += c.amount;
        classMonths += c.months;
        ++classChildren;
        // A class ends at the end of the list or where the next child's class differs.
        if (i + 1 == report.children.size() || report.children[i + 1].className != c.className)
            subtotal(c.className);
    }
    // The 合计 months are summed from the children, not from the 小计 rows.
    int months = 0;
    for (const WaivedChild& c : report.children)
        months += c.months;
    table.rows.push_back({QStringLiteral("合计"), QStringLiteral("%1 人").arg(report.children.size()), QString(),
                          QString(), QString::number(months), report.total().toFixedText()});
    return table;
}

PrintedTable waiverDocument(const WaiverReport& report)
{
    PrintedTable document;
    // The school and a space come first only when a school is named.
    document.title = (report.school.isEmpty() ? QString() : report.school + u' ') + QStringLiteral("免保教费明细");
    document.subtitle = {termTitle(report.term)};
    // All six columns are kept; months and amount are right-aligned, and the 合计 row, which is the
    // last one, is set as the total.
    PrintedTable::Section lines = sectionOf(waiverTable(report), {0, 1, 2, 3, 4, 5});
    lines.numberColumns = {4, 5};
    lines.lastRowIsTotal = true;
    document.sections.push_back(std::move(lines));
    return document;
}

Status writeWaiverWorkbook(const WaiverReport& report, const QString& path)
{
    return writeWorkbook({waiverTable(report)}, path);
}

} // namespace shouju
