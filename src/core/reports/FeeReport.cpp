/*
 * Summarises what receipts brought in over a span of days, grouped by month, class, child or
 * payment method, and renders the result as sheets, a workbook or a printed document.
 * buildFeeReport does the work and fills a FeeReport. A hash of group keys to positions is shared
 * with addBills, so the bills of the period join the groups the receipts made. Sums by payment
 * method are kept alongside for every grouping. Receipts whose amounts are not numbers are set
 * apart and read again in full. The table, workbook and document functions only read a finished
 * report, and feeReportMethodTable reuses feeReportTable on a copy with the grouping switched.
 */
#include "core/reports/FeeReport.h"

#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/TextRows.h"
#include "core/records/Receipt.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/ReceiptStore.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <QCollator>
#include <QHash>
#include <QLocale>

#include <algorithm>

namespace shouju {

namespace {

// The label for receipts and bills with a blank class; sortGroups compares against this same
// string to rank it after every other class.
const QString kNoClass = QStringLiteral("（未填班级）");

QString isoDay(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The amount of a fee box: empty is nothing, anything else must be a number.
std::optional<Money> amountOf(const QString& text)
{
    const QString trimmed = trimBlanks(text);
    if (trimmed.isEmpty())
        return Money{};
    // Gives no value when the text is not a decimal number; buildFeeReport then sets the whole
    // receipt apart.
    return Money::fromDecimalText(trimmed);
}

// Counts one receipt and adds its six fees and its own total. Bills add only to owed and
// paidOnBills, never to receipts.
void add(FeeGroup& group, const std::array<Money, 6>& fees, Money total)
{
    ++group.receipts;
    for (std::size_t i = 0; i < fees.size(); ++i)
        group.fees[i] += fees[i];
    group.total += total;
}

// Classes in the order the office lists them in its settings, any other after
// them by pinyin; children by pinyin of their names.
void sortGroups(ReportGrouping grouping, std::vector<FeeGroup>& groups, const QStringList& classOrder)
{
    // Listed methods rank by their position, unlisted ones at 1<<19 and 未记录 at 1<<20. With three
    // listed methods the ranks run 0, 1, 2, then the others, then 未记录. stable_sort keeps unlisted
    // methods in the order they were first met, which is newest receipt first.
    if (grouping == ReportGrouping::Method) {
        // The office's methods in its order, any other after them, 未记录 last.
        const auto rank = [&classOrder](const FeeGroup& g) {
            const qsizetype listed = classOrder.indexOf(g.keys[0]);
            return listed >= 0 ? int(listed) : g.keys[0] == kNoPayMethod ? 1 << 20 : 1 << 19;
        };
        std::stable_sort(groups.begin(), groups.end(),
                         [&rank](const FeeGroup& a, const FeeGroup& b) { return rank(a) < rank(b); });
        return;
    }
    if (grouping == ReportGrouping::Month) {
        // Month keys are zero-padded yyyy-MM text, so comparing them as strings puts months in
        // date order, e.g. 2026-09 before 2026-10.
        std::sort(groups.begin(), groups.end(), [](const FeeGroup& a, const FeeGroup& b) { return a.keys < b.keys; });
        return;
    }
    // Numeric mode compares runs of digits by value, so 小2班 sorts before 小10班.
    QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
    collator.setNumericMode(true);
    // With classOrder {大一班, 中一班}, 大一班 ranks -2, 中一班 -1, any unlisted class 0 and 未填班级 1. Listed
    // ranks are always negative, so they come first. Child groups have three keys and all rank 0,
    // so only the collator orders them.
    const auto rank = [&classOrder](const FeeGroup& g) {
        if (g.keys.size() != 1)
            return 0;
        const qsizetype listed = classOrder.indexOf(g.keys[0]);
        return listed >= 0 ? int(listed) - int(classOrder.size()) : g.keys[0] == kNoClass ? 1 : 0;
    };
    std::stable_sort(groups.begin(), groups.end(), [&collator, &rank](const FeeGroup& a, const FeeGroup& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        // Compares key by key: a child by name, then student number, then class. Equal keys keep
        // their first order under stable_sort.
        for (int k = 0; k < std::min(a.keys.size(), b.keys.size()); ++k)
            if (const int c = collator.compare(a.keys[k], b.keys[k]); c != 0)
                return c < 0;
        return false;
    });
}

} // namespace

// The number of headers equals the number of keys each group of that grouping carries;
// feeReportTotals pads its line by this count.
QStringList groupHeaders(ReportGrouping grouping)
{
    switch (grouping) {
    case ReportGrouping::Month:
        return {QStringLiteral("月份")};
    case ReportGrouping::Class:
        return {QStringLiteral("班级")};
    case ReportGrouping::Child:
        return {QStringLiteral("姓名"), QStringLiteral("学号"), QStringLiteral("班级")};
    case ReportGrouping::Method:
        return {QStringLiteral("收款方式")};
    }
    return {};
}

QString groupingName(ReportGrouping grouping)
{
    switch (grouping) {
    case ReportGrouping::Month:
        return QStringLiteral("按月");
    case ReportGrouping::Class:
        return QStringLiteral("按班级");
    case ReportGrouping::Child:
        return QStringLiteral("按幼儿");
    case ReportGrouping::Method:
        return QStringLiteral("按收款方式");
    }
    return {};
}

namespace {

// The group of these keys, added at the end when new; a child (name, number,
// class) is told apart by its name and student number.
FeeGroup& groupOf(QHash<QString, std::size_t>& index, std::vector<FeeGroup>& groups, const QStringList& keys)
{
    // A child's name and number are joined with U+001F so the two cannot run into each other. The
    // class is left out, so a child keeps the class of the row that created its group. The hash
    // holds positions rather than references because push_back may move elements; the returned
    // reference holds only until the next insertion.
    const QString key = keys.size() > 1 ? keys[0] + QChar(0x1f) + keys[1] : keys[0];
    auto found = index.constFind(key);
    if (found == index.cend()) {
        found = index.insert(key, groups.size());
        FeeGroup group;
        group.keys = keys;
        groups.push_back(group);
    }
    return groups[*found];
}

// The bills whose period begins in the report's span, under the groups of the
// receipts (a group of their own where no receipt came in).
Status addBills(const QSqlDatabase& db, ReportGrouping grouping, QHash<QString, std::size_t>& index, FeeReport* report)
{
    QString error;
    // With no bills at all, hasBills stays false and the bill columns are left out of every table.
    const auto states = bills::billStates(db, {}, &error);
    if (!states)
        return Status::failure(ErrDatabase, error);
    if (states->empty())
        return Status::success();
    QHash<qint64, QStringList> children; // name, number, class
    // Maps each child's ID to its trimmed name, number and class. These are in the same trimmed
    // form as the receipt keys, so groupOf matches a bill to its child's receipt group.
    TextRows register_(db, QStringLiteral("select YouID, XinName, XieHao, BanJi from you where YouID>0"), {});
    while (register_.next())
        children.insert(register_.text(0).toLongLong(),
                        {trimBlanks(register_.text(1)), trimBlanks(register_.text(2)), trimBlanks(register_.text(3))});
    if (!register_.ok())
        return Status::failure(ErrDatabase, register_.error());
    for (const BillState& bill : *states) {
        // A bill counts when its first day lies in the span, both ends included; a bill without a
        // valid first day is never counted.
        if (!bill.first.isValid() || bill.first < report->from || bill.first > report->to)
            continue;
        // A bill whose child is missing from the register gets three empty keys: 未填班级 when
        // grouping by class, an unnamed line when grouping by child.
        const QStringList child = children.value(bill.childId, {QString(), QString(), QString()});
        QStringList keys;
        // yyyy-MM matches the zero-padded month key of the receipts, so a month's bills join that
        // month's receipt group.
        if (grouping == ReportGrouping::Month)
            keys << bill.first.toString(QStringLiteral("yyyy-MM"));
        else if (grouping == ReportGrouping::Class)
            keys << (child[2].isEmpty() ? kNoClass : child[2]);
        else
            keys = child;
        FeeGroup& group = groupOf(index, report->groups, keys);
        // Bills add no receipts or fees, so a group made only by bills shows 0 receipts and zero
        // fees beside its owed amount.
        const Money owed = sumOf(bill.net());
        const Money paid = sumOf(bill.paid);
        group.owed += owed;
        group.paidOnBills += paid;
        report->sum.owed += owed;
        report->sum.paidOnBills += paid;
        report->hasBills = true;
    }
    return Status::success();
}

} // namespace

Status buildFeeReport(const QString& databasePath, const QString& settingsPath, QDate from, QDate to,
                      ReportGrouping grouping, FeeReport* report)
{
    *report = FeeReport{};
    report->from = from;
    report->to = to;
    report->grouping = grouping;
    report->schoolName = trimBlanks(ReadSetting(setting::kMain, setting::kUnit1, settingsPath));
    report->notAmounts = receiptTable(settingsPath);
    report->notAmounts.sheetName = QStringLiteral("金额不是数字的收据");
    report->notAmounts.totalsRow = false;
    // Columns 5 to 10 of the receipt export headers are the six fee titles. These fields are set
    // before the dates are checked, so even a failed report carries its period and titles.
    report->feeTitles = report->notAmounts.headers.mid(5, 6);
    if (!from.isValid() || !to.isValid() || from > to)
        return Status::failure(ErrInvalidArgument, QStringLiteral("统计期间不对：开始日期要在结束日期之前"));

    Database db(databasePath);
    if (!db.open(nullptr))
        return Status::failure(db.openFailure());
    // Dates written as the program writes them are sorted out by the database;
    // any other way of writing a date is read here.
    TextRows rows(db.connection(),
                  QStringLiteral("select DanDate, BanJi, XinName, XieHao, fei1, fei2, fei3, fei4, fei5, fei6, zongE, "
                                 "DanBiaoID, PayMethod from DanBiao where DanBiaoID>0 and not (%1 and substr(DanDate, 1, 10) not "
                                 "between ? and ?) and %2 order by DanBiaoID desc")
                      .arg(dialect::startsWithIsoDay(db.connection(), QStringLiteral("DanDate")),
                           receiptstate::notVoided()),
                  {isoDay(from), isoDay(to)});
    // index is shared with addBills; methodIndex builds the method sums whatever the grouping;
    // apart gathers the IDs of receipts set aside.
    QHash<QString, std::size_t> index;
    QHash<QString, std::size_t> methodIndex;
    std::vector<qint64> apart;
    while (rows.next()) {
        const std::optional<QDate> day = parseDayText(rows.text(0));
        if (!day) {
            ++report->undated;
            continue;
        }
        // Needed for dates written in other forms: the query lets them through unfiltered, and
        // only this check keeps them to the span.
        if (*day < from || *day > to)
            continue;
        std::array<Money, 6> fees{};
        bool amounts = true;
        // Reading stops at the first box that is not a number. The receipt is then set apart
        // whole, so the boxes left at zero are never summed.
        for (int i = 0; i < 6 && amounts; ++i) {
            const auto fee = amountOf(rows.text(4 + i));
            amounts = fee.has_value();
            fees[std::size_t(i)] = fee.value_or(Money{});
        }
        const auto total = amountOf(rows.text(10));
        // A receipt with any fee or total that is not a number is in no group and no sum; it
        // appears only in notAmounts.
        if (!amounts || !total) {
            apart.push_back(rows.text(11).toLongLong());
            continue;
        }
        const QString method = trimBlanks(rows.text(12)).isEmpty() ? kNoPayMethod : trimBlanks(rows.text(12));
        QStringList keys;
        switch (grouping) {
        case ReportGrouping::Month:
            // September 2026 gives 2026-09, the same text addBills writes for that month's bills.
            keys << QStringLiteral("%1-%2").arg(day->year(), 4, 10, QLatin1Char('0')).arg(day->month(), 2, 10,
                                                                                          QLatin1Char('0'));
            break;
        case ReportGrouping::Class: {
            const QString banji = trimBlanks(rows.text(1));
            keys << (banji.isEmpty() ? kNoClass : banji);
            break;
        }
        case ReportGrouping::Child:
            // Newest first: the class a child's line shows is the newest receipt's.
            keys << trimBlanks(rows.text(2)) << trimBlanks(rows.text(3)) << trimBlanks(rows.text(1));
            break;
        case ReportGrouping::Method:
            keys << method;
            break;
        }
        // Every counted receipt goes into its group, the grand sum and its method's group, so the
        // method lines add up to sum.
        add(groupOf(index, report->groups, keys), fees, *total);
        add(report->sum, fees, *total);
        add(groupOf(methodIndex, report->methods, {method}), fees, *total);
    }
    if (!rows.ok())
        return Status::failure(ErrDatabase, rows.error());
    // Method grouping takes no bills, since bills are not paid by a method.
    if (grouping != ReportGrouping::Method)
        if (const Status billed = addBills(db.connection(), grouping, index, report); !billed)
            return billed;
    const QStringList methods = payMethods(settingsPath);
    // Method groups are ranked by the settings' payment methods, and every other grouping by the
    // settings' class list; Month ignores the list it is given.
    sortGroups(grouping, report->groups,
               grouping == ReportGrouping::Method ? methods
                                                  : splitClassList(ReadSetting(setting::kMain, setting::kClasses,
                                                                               settingsPath)));
    // The method sums are always sorted, whatever the grouping.
    sortGroups(ReportGrouping::Method, report->methods, methods);

    // Runs after the main query is finished. Each receipt set apart is fetched again with every
    // export column, newest first. A receipt that can no longer be read fails the whole report.
    for (const qint64 key : apart) {
        TextRows receipt(db.connection(),
                         QStringLiteral("select %1 from DanBiao where DanBiaoID=?")
                             .arg(receiptExportColumns().join(QStringLiteral(", "))),
                         {key});
        if (!receipt.next())
            return Status::failure(ErrDatabase, receipt.ok() ? QStringLiteral("收据 %1 读不出来").arg(key)
                                                             : receipt.error());
        QStringList values;
        for (int c = 0; c < receiptExportColumns().size(); ++c)
            values << receipt.text(c);
        report->notAmounts.rows.push_back(values);
    }
    return Status::success();
}

namespace {

QStringList groupLine(const FeeGroup& group, bool withBills)
{
    // Columns in order: the keys, the receipt count, six fees and the receipts' total, then owed,
    // paid and owed less paid (欠费) when withBills is set.
    QStringList line = group.keys;
    line << QString::number(group.receipts);
    for (const Money& fee : group.fees)
        line << fee.toFixedText();
    line << group.total.toFixedText();
    if (withBills)
        line << group.owed.toFixedText() << group.paidOnBills.toFixedText()
             << (group.owed - group.paidOnBills).toFixedText();
    return line;
}

QString periodText(const FeeReport& report)
{
    return QStringLiteral("%1 至 %2").arg(isoDay(report.from), isoDay(report.to));
}

} // namespace

QStringList feeReportTotals(const FeeReport& report)
{
    // Blank cells under the group columns keep the sums aligned, with 合计 in the first, e.g. 合计 and
    // two blanks by child. sum has no keys of its own.
    QStringList totals(groupHeaders(report.grouping).size());
    totals[0] = QStringLiteral("合计");
    return totals + groupLine(report.sum, report.hasBills);
}

ExportTable feeReportTable(const FeeReport& report)
{
    ExportTable table;
    table.sheetName = QStringLiteral("收费统计 %1-%2")
                          .arg(report.from.toString(QStringLiteral("yyyyMMdd")),
                               report.to.toString(QStringLiteral("yyyyMMdd")));
    table.headers = groupHeaders(report.grouping);
    // first is the 收据张数 column, the only count column; every column after it holds an amount.
    const int first = int(table.headers.size());
    table.headers << QStringLiteral("收据张数") << report.feeTitles << QStringLiteral("合计");
    if (report.hasBills)
        table.headers << QStringLiteral("应收") << QStringLiteral("实收") << QStringLiteral("欠费");
    table.countColumns = {first};
    for (int c = first + 1; c < int(table.headers.size()); ++c)
        table.amountColumns << c;
    for (const FeeGroup& group : report.groups)
        table.rows.push_back(groupLine(group, report.hasBills));
    return table;
}

ExportTable feeReportMethodTable(const FeeReport& report)
{
    // The copy with grouping set to Method makes feeReportTable head the sheet with 收款方式.
    FeeReport byMethod = report;
    byMethod.grouping = ReportGrouping::Method;
    byMethod.groups = report.methods;
    byMethod.hasBills = false; // bills are not paid by a method
    ExportTable table = feeReportTable(byMethod);
    table.sheetName = QStringLiteral("按收款方式合计");
    return table;
}

Status writeFeeReportWorkbook(const FeeReport& report, const QString& path)
{
    std::vector<ExportTable> sheets{feeReportTable(report)};
    // Under Method grouping the main sheet already holds the method sums, so they are not added
    // twice.
    if (report.grouping != ReportGrouping::Method)
        sheets.push_back(feeReportMethodTable(report));
    if (!report.notAmounts.rows.empty())
        sheets.push_back(report.notAmounts);
    return writeWorkbook(sheets, path);
}

PrintedTable feeReportDocument(const FeeReport& report)
{
    PrintedTable document;
    document.title = report.schoolName.isEmpty() ? QStringLiteral("收费统计")
                                                  : report.schoolName + QStringLiteral(" 收费统计");
    document.subtitle << QStringLiteral("统计期间：%1　%2").arg(periodText(report), groupingName(report.grouping));
    const ExportTable table = feeReportTable(report);
    PrintedTable::Section main;
    main.headers = table.headers;
    main.rows = table.rows;
    // The printed section takes the totals line as its last row; the sheet gets none here.
    main.rows.push_back(feeReportTotals(report));
    main.lastRowIsTotal = true;
    main.numberColumns = table.countColumns + table.amountColumns;
    document.sections.push_back(main);
    if (report.grouping != ReportGrouping::Method) {
        const ExportTable methods = feeReportMethodTable(report);
        PrintedTable::Section byMethod;
        byMethod.heading = QStringLiteral("按收款方式合计");
        byMethod.headers = methods.headers;
        byMethod.rows = methods.rows;
        QStringList totals{QStringLiteral("合计")};
        // The method section has a single group column, so one 合计 cell comes before the sums. The
        // grand sum is right here because every counted receipt is in exactly one method.
        byMethod.rows.push_back(totals + groupLine(report.sum, false));
        byMethod.lastRowIsTotal = true;
        byMethod.numberColumns = methods.countColumns + methods.amountColumns;
        document.sections.push_back(byMethod);
    }

    if (!report.notAmounts.rows.empty()) {
        // Date, number, class, name, student number, the six fees, the total; and the ID.
        PrintedTable::Section apart = sectionOf(report.notAmounts, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 16});
        apart.heading = QStringLiteral("金额不是数字的收据：%1 张，没有计入上表").arg(report.notAmounts.rows.size());
        document.sections.push_back(apart);
    }
    // Appended after the period line, so it prints as a second subtitle line.
    if (report.undated > 0)
        document.subtitle << QStringLiteral("另有 %1 张收据的日期读不出来，不在任何期间内").arg(report.undated);
    return document;
}

std::pair<QDate, QDate> presetPeriod(PeriodPreset preset, QDate today)
{
    // Every preset but the term starts from the first of today's month. For example, 2026-03-10
    // gives this month as 2026-03-01 to 2026-03-31 and last month as 2026-02-01 to 2026-02-28.
    const QDate month(today.year(), today.month(), 1);
    switch (preset) {
    case PeriodPreset::ThisMonth:
        return {month, month.addMonths(1).addDays(-1)};
    case PeriodPreset::LastMonth:
        return {month.addMonths(-1), month.addDays(-1)};
    case PeriodPreset::ThisTerm: {
        const Term term = termOf(today);
        return {term.first, term.last};
    }
    case PeriodPreset::ThisYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    }
    // Reached only for a value outside the enum, giving a one-day period of today.
    return {today, today};
}

} // namespace shouju
