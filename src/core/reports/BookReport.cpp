/*
 * Builds the 核销 report, which walks every receipt number of one typed range or of each registered
 * book, and renders it as A4 pages and as a workbook. buildBookReport fills the BookReport: its
 * lines, and per-state counts and totals. The two renderers only read that struct. Counts and
 * totals follow the order of numberStates(), and both renderers take the first two entries as the
 * states that carry amounts, so that order must keep 有效 and 作废 first.
 */
#include "core/reports/BookReport.h"

#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/TextRows.h"
#include "core/reports/SearchExport.h"
#include "core/stores/ReceiptBooks.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <QRegularExpression>

namespace shouju {

using namespace books;

Status buildBookReport(const QString& databasePath, const QString& settingsPath, const QString& range,
                       std::optional<QDate> from, std::optional<QDate> to, BookReport* report)
{
    *report = BookReport{};
    report->from = from;
    report->to = to;
    report->schoolName = trimBlanks(ReadSetting(setting::kMain, setting::kUnit1, settingsPath));
    Database db(databasePath);
    if (!db.open(nullptr))
        return Status::failure(db.openFailure());
    std::vector<std::pair<QString, QString>> ranges;
    if (!range.isEmpty()) {
        // A range may be joined by a hyphen, en dash, tilde or 至; "00001-00050" splits into
        // "00001" and "00050".
        const QStringList ends = range.split(QRegularExpression(QStringLiteral("[-–~至]")));
        // Both ends must be numbers of the same width, with the first not above the last; "1-050"
        // fails on width, and "00050-00001" fails on order.
        if (ends.size() != 2 || !valueOf(ends[0].trimmed()) || !valueOf(ends[1].trimmed()) ||
            ends[0].trimmed().size() != ends[1].trimmed().size() ||
            valueOf(ends[0].trimmed()) > valueOf(ends[1].trimmed()))
            return Status::failure(ErrInvalidArgument,
                                   QStringLiteral("号码范围写作 起始-结束，位数相同，例如 00001-00050"));
        ranges.emplace_back(ends[0].trimmed(), ends[1].trimmed());
        // At most ten books' worth of numbers: 00001-00050 counts 50 - 1 + 1 = 50 numbers.
        if (*valueOf(ranges[0].second) - *valueOf(ranges[0].first) + 1 > kMostPerBook * 10)
            return Status::failure(ErrInvalidArgument, QStringLiteral("号码范围太大"));
    } else {
        // Without a range, each registered book's first..last becomes a range; a failed read
        // reports the last error recorded.
        ActionErrors errors;
        const auto books = ReceiptBooks(db.connection()).read(errors);
        if (!books)
            return Status::failure(ErrDatabase, errors.last().description);
        for (const ReceiptBook& book : *books)
            ranges.emplace_back(book.first, book.last);
        if (ranges.empty())
            return Status::failure(ErrNotFound, QStringLiteral("还没有登记票据本"));
    }
    QStringList names;
    std::map<QString, qint64> counts;
    std::map<QString, Money> totals;
    for (const auto& [first, last] : ranges) {
        names << rangeText(first, last);
        // Width is fixed by the length test, so comparing the digits as text keeps numeric order.
        // The receipt is joined on its id and its number, so it only counts while it still carries
        // this number. d is the receipt that a reversal points at.
        TextRows rows(db.connection(),
                      QStringLiteral("select n.DanHao, n.State, n.FirstSavedAt, n.Summary, b.XinName, b.zongE, "
                                     "b.DanDate, s.VoidReason, s.ReversalOf, d.XinName, d.zongE from ReceiptNumbers n "
                                     "left join DanBiao b on b.DanBiaoID = n.DanBiaoID and b.DanHao = n.DanHao "
                                     "left join ReceiptState s on s.DanBiaoID = n.DanBiaoID "
                                     "left join DanBiao d on d.DanBiaoID = s.ReversalOf "
                                     "where n.DanHao >= ? and n.DanHao <= ? and length(n.DanHao) = ?"),
                      {first, last, int(first.size())});
        // Keyed by numeric value so the walk below can look up each number n; emplace keeps the
        // first row if a number comes back twice.
        std::map<qint64, BookReportLine> found;
        while (rows.next()) {
            // A stored number that is not all digits cannot match a number of the range and is
            // skipped.
            const auto value = valueOf(rows.text(0));
            if (!value)
                continue;
            BookReportLine line;
            line.book = rangeText(first, last);
            line.number = rows.text(0);
            line.state = rows.text(1);
            // A receipt still on record gives the date, name and total; otherwise the number's
            // first-saved time and summary stand in, with no total.
            const bool onRecord = !rows.text(4).isEmpty() || !rows.text(5).isEmpty();
            line.date = onRecord ? rows.text(6) : rows.text(2);
            line.name = onRecord ? rows.text(4) : rows.text(3);
            line.total = onRecord ? rows.text(5) : QString();
            // A void shows its reason. A reversal (ReversalOf set and not "0") shows the name on
            // the receipt it reverses.
            if (line.state == QStringLiteral("作废"))
                line.note = QStringLiteral("原因：") + rows.text(7);
            else if (!rows.text(8).isEmpty() && rows.text(8) != QStringLiteral("0"))
                line.note = QStringLiteral("红冲 %1").arg(rows.text(9));
            found.emplace(*value, line);
        }
        // Query errors surface only after reading ends, so check before using what was found.
        if (!rows.ok())
            return Status::failure(ErrDatabase, rows.error());
        const qint64 a = *valueOf(first);
        const qint64 b = *valueOf(last);
        // Every number from first to last gets a line, so numbers with no row appear as 未使用.
        for (qint64 n = a; n <= b; ++n) {
            auto it = found.find(n);
            BookReportLine line;
            if (it != found.end()) {
                line = it->second;
                // With a period, a line whose date does not parse is dropped, as is a line whose
                // date falls outside the period.
                if (from || to) {
                    const auto saved = parseDayText(line.date);
                    if (!saved || (from && *saved < *from) || (to && *saved > *to))
                        continue;
                }
            } else {
                if (from || to)
                    continue; // an unused number has no date in any period
                line.book = rangeText(first, last);
                line.number = numberText(n, int(first.size()));
                line.state = QStringLiteral("未使用");
            }
            // Every state is counted, but only 有效 and 作废 are summed; a total that is not a decimal
            // adds zero.
            ++counts[line.state];
            if (line.state == QStringLiteral("有效") || line.state == QStringLiteral("作废"))
                totals[line.state] += Money::fromDecimalText(line.total).value_or(Money());
            report->lines.push_back(line);
        }
    }
    report->range = names.join(QStringLiteral("，"));
    // operator[] yields zero for states never seen, so each state of numberStates() has a count
    // and a total, in that order.
    for (const QString& state : numberStates()) {
        report->counts.emplace_back(state, counts[state]);
        report->totals.emplace_back(state, totals[state]);
    }
    return Status::success();
}

namespace {

// Cell order matches kHeaders; the total is cell 5, the column both renderers format as an amount.
QStringList lineCells(const BookReportLine& line)
{
    return {line.book, line.number, line.state, line.date, line.name, line.total, line.note};
}

const QStringList kHeaders = {QStringLiteral("票据本"), QStringLiteral("单号"), QStringLiteral("状态"),
                              QStringLiteral("日期"),   QStringLiteral("姓名"), QStringLiteral("合计"),
                              QStringLiteral("说明")};

// Empty when there is no period; an open end prints as "…", e.g. "期间：2024-09-01 至 …".
QString periodText(const BookReport& report)
{
    if (!report.from && !report.to)
        return {};
    return QStringLiteral("期间：%1 至 %2")
        .arg(report.from ? report.from->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("…"),
             report.to ? report.to->toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("…"));
}

} // namespace

PrintedTable bookReportDocument(const BookReport& report)
{
    PrintedTable document;
    document.title = (report.schoolName.isEmpty() ? QString() : report.schoolName + u' ') + QStringLiteral("票据核销表");
    document.subtitle << QStringLiteral("票据本：") + report.range;
    if (const QString period = periodText(report); !period.isEmpty())
        document.subtitle << period;
    PrintedTable::Section summary;
    summary.heading = QStringLiteral("汇总");
    summary.headers = {QStringLiteral("状态"), QStringLiteral("张数"), QStringLiteral("合计")};
    summary.numberColumns = {1, 2};
    // The 共计 row counts every state, unused numbers included, but adds no amount, since voided
    // sums are not income.
    qint64 all = 0;
    for (std::size_t i = 0; i < report.counts.size(); ++i) {
        const bool summed = i < 2; // 有效 and 作废 have amounts on record
        summary.rows.push_back({report.counts[i].first, QString::number(report.counts[i].second),
                                summed ? report.totals[i].second.toFixedText() : QString()});
        all += report.counts[i].second;
    }
    summary.rows.push_back({QStringLiteral("共计"), QString::number(all), QString()});
    summary.lastRowIsTotal = true;
    document.sections.push_back(summary);
    PrintedTable::Section numbers;
    numbers.heading = QStringLiteral("逐号明细");
    numbers.headers = kHeaders;
    numbers.numberColumns = {5};
    for (const BookReportLine& line : report.lines)
        numbers.rows.push_back(lineCells(line));
    document.sections.push_back(numbers);
    return document;
}

// The summary sheet comes first, then the per-number sheet with the state in column 2.
Status writeBookReportWorkbook(const BookReport& report, const QString& path)
{
    ExportTable numbers;
    numbers.sheetName = QStringLiteral("逐号明细");
    numbers.headers = kHeaders;
    numbers.amountColumns = {5};
    numbers.stateColumn = 2;
    for (const BookReportLine& line : report.lines)
        numbers.rows.push_back(lineCells(line));
    ExportTable summary;
    summary.sheetName = QStringLiteral("汇总");
    summary.headers = {QStringLiteral("状态"), QStringLiteral("张数"), QStringLiteral("合计")};
    summary.countColumns = {1};
    summary.amountColumns = {2};
    summary.totalsRow = false; // a voided amount is no income: only the count adds up
    qint64 all = 0;
    for (std::size_t i = 0; i < report.counts.size(); ++i) {
        summary.rows.push_back({report.counts[i].first, QString::number(report.counts[i].second),
                                i < 2 ? report.totals[i].second.toText() : QString()});
        all += report.counts[i].second;
    }
    summary.rows.push_back({QStringLiteral("共计"), QString::number(all), QString()});
    return writeWorkbook({summary, numbers}, path);
}

} // namespace shouju
