/*
 * Turns a day's DayFigures into the close-out, on paper and as a workbook. Both forms share
 * headLines for the text about the day and receiptTableOf for the lists of receipts.
 * dayMethodTable gives the sums by method. countedCash decides which counted cash to show: a
 * closed day's recorded count wins over the one typed in.
 */
#include "core/reports/DayReport.h"

#include "core/records/Receipt.h"
#include "core/reports/SearchExport.h"

namespace shouju {

namespace {

QString dayText(const DayFigures& f)
{
    return f.day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The lines over the tables: who, which numbers, the cash.
QStringList headLines(const DayFigures& f, std::optional<Money> counted)
{
    QStringList lines;
    // The first arg fills %1 and %2 together, and the next two fill %3 and %4; voided receipts are
    // given as a separate count.
    lines << QStringLiteral("日期：%1　收费员：%2　收据 %3 张（作废 %4 张另列）")
                 .arg(dayText(f), dayclose::cashierText(f.cashier))
                 .arg(f.inForce)
                 .arg(f.voids().size());
    // The line of numbers appears only when the day used numbers. Gaps end in "…" when the list of
    // gaps was cut short.
    if (!f.firstNumber.isEmpty()) {
        QString numbers = QStringLiteral("单号：%1 至 %2").arg(f.firstNumber, f.lastNumber);
        if (!f.gaps.isEmpty())
            numbers += QStringLiteral("　空号：") + f.gaps.join(QStringLiteral("、")) +
                       (f.gapsCut ? QStringLiteral(" …") : QString());
        QStringList voided;
        for (const DayReceipt& r : f.voids())
            voided << r.number;
        if (!voided.isEmpty())
            numbers += QStringLiteral("　作废号：") + voided.join(QStringLiteral("、"));
        lines << numbers;
    }
    // The difference is counted minus expected cash: with 500.00 expected and 480.00 counted,
    // differenceText gets -20.00.
    QString cash = QStringLiteral("现金应有 %1 元").arg(f.cash.toFixedText());
    if (counted)
        cash += QStringLiteral("　实点 %1 元　%2")
                    .arg(counted->toFixedText(),
                         dayclose::differenceText(*counted - f.cash));
    lines << cash;
    // A closed day names its closer, or shows 未登录 when no one was signed in.
    if (f.closed)
        lines << QStringLiteral("已于 %1 由 %2 结账").arg(f.closed->closedAt, f.closed->closedBy.isEmpty()
                                                                               ? QStringLiteral("（未登录）")
                                                                               : f.closed->closedBy);
    else
        lines << QStringLiteral("尚未结账");
    return lines;
}

} // namespace

ExportTable dayMethodTable(const DayFigures& f)
{
    ExportTable table;
    table.sheetName = QStringLiteral("日结");
    table.headers = {QStringLiteral("收款方式"), QStringLiteral("收据张数"), QStringLiteral("金额")};
    table.countColumns = {1};
    table.amountColumns = {2};
    // The sums come from f.methods, but the counts rescan the receipts. A receipt counts for a
    // method only when it is not voided and its amount was read; the bool adds 1 or 0.
    for (const auto& [method, sum] : f.methods) {
        qint64 count = 0;
        for (const DayReceipt& r : f.receipts)
            count += !r.voided && r.amountRead && r.method == method;
        table.rows.push_back({method, QString::number(count), sum.toFixedText()});
    }
    return table;
}

namespace {

// withReason puts the void reason in the last column; otherwise that column marks 作废 or 红冲, or
// stays blank. An amount that was not read shows as text rather than as a figure.
ExportTable receiptTableOf(const QString& name, const std::vector<DayReceipt>& receipts, bool withReason)
{
    ExportTable table;
    table.sheetName = name;
    table.headers = {QStringLiteral("单号"), QStringLiteral("姓名"), QStringLiteral("收款方式"), QStringLiteral("金额"),
                     withReason ? QStringLiteral("作废原因") : QStringLiteral("状态")};
    table.amountColumns = {3};
    for (const DayReceipt& r : receipts)
        table.rows.push_back({r.number, r.name, r.method, r.amountRead ? r.total.toFixedText() : QStringLiteral("（不是金额）"),
                              withReason  ? r.voidReason
                              : r.voided  ? QStringLiteral("作废")
                              : r.reversal ? QStringLiteral("红冲")
                                          : QString()});
    return table;
}

} // namespace

std::optional<Money> countedCash(const DayFigures& figures, std::optional<Money> typed)
{
    // A closed day's own count wins, but only when its stored text parses as money; otherwise the
    // typed value is used.
    if (figures.closed)
        if (auto closed = Money::fromDecimalText(figures.closed->cashCounted))
            return closed;
    return typed;
}

PrintedTable dayReportDocument(const DayFigures& f, const QString& schoolName, std::optional<Money> counted)
{
    PrintedTable document;
    document.title = (schoolName.isEmpty() ? QString() : schoolName + u' ') + QStringLiteral("收费日结");
    document.subtitle = headLines(f, counted);
    ExportTable methods = dayMethodTable(f);
    methods.sheetName = QStringLiteral("按收款方式");
    // The totals row uses the day's own in-force count and total rather than adding up the rows.
    document.sections.push_back(sectionWithTotal(
        methods, {QStringLiteral("合计"), QString::number(f.inForce), f.total.toFixedText()}));
    document.sections.push_back(sectionWithTotal(receiptTableOf(QStringLiteral("收据"), f.receipts, false), {}));
    // The printed pages list voids and reversals only when there are some; the headings say
    // whether each is counted in the total.
    if (const auto voids = f.voids(); !voids.empty())
        document.sections.push_back(sectionWithTotal(receiptTableOf(QStringLiteral("作废（不计入）"), voids, true), {}));
    if (const auto reversals = f.reversals(); !reversals.empty())
        document.sections.push_back(sectionWithTotal(receiptTableOf(QStringLiteral("红冲（已计入）"), reversals, false), {}));
    return document;
}

Status writeDayReportWorkbook(const DayFigures& f, const QString& schoolName, std::optional<Money> counted,
                              const QString& path)
{
    Q_UNUSED(schoolName);
    ExportTable sums = dayMethodTable(f);
    // The head lines above the sums, as lines of their own under the totals row.
    std::vector<ExportTable> sheets{sums, receiptTableOf(QStringLiteral("收据"), f.receipts, false),
                                    receiptTableOf(QStringLiteral("作废"), f.voids(), true),
                                    receiptTableOf(QStringLiteral("红冲"), f.reversals(), false)};
    // The figures above the tables become rows of a 说明 sheet, followed by the head lines
    // themselves in the content column.
    ExportTable about;
    about.sheetName = QStringLiteral("说明");
    about.headers = {QStringLiteral("项目"), QStringLiteral("内容")};
    about.totalsRow = false;
    about.rows = {{QStringLiteral("日期"), dayText(f)},
                  {QStringLiteral("收费员"), dayclose::cashierText(f.cashier)},
                  {QStringLiteral("收据张数"), QString::number(f.inForce)},
                  {QStringLiteral("合计"), f.total.toFixedText()},
                  {QStringLiteral("现金应有"), f.cash.toFixedText()}};
    if (counted) {
        about.rows.push_back({QStringLiteral("现金实点"), counted->toFixedText()});
        about.rows.push_back(
            {QStringLiteral("差额"), dayclose::differenceText(*counted - f.cash)});
    }
    for (const QString& line : headLines(f, counted))
        about.rows.push_back({QString(), line});
    sheets.push_back(about);
    return writeWorkbook(sheets, path);
}

} // namespace shouju
