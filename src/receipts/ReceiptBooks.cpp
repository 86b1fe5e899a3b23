/*
 * Keeps the receipt books of the ReceiptBooks table and reports on their numbers. read loads the
 * books. list, nextFree, proposalNote and reconcile each count a book's use through registeredIn,
 * which reads the ReceiptNumbers register for that book's range. add and reconcile check, write
 * and append their activity line inside one transaction, and commit only when all of it succeeded.
 * buildBookReport opens its own database and builds one line per number, with unused numbers
 * filled in, either for a typed range or for every book. bookReportDocument and
 * writeBookReportWorkbook then lay that report out as printed pages or as a workbook.
 */
#include "receipts/ReceiptBooks.h"

#include "common/DateText.h"
#include "common/Settings.h"
#include "common/TextUtil.h"
#include "data/Database.h"
#include "data/Dialect.h"
#include "data/TextRows.h"

#include <QRegularExpression>
#include <QSqlError>
#include "data/Statement.h"
#include <QVariant>

#include <map>

namespace shouju {

namespace {

// add's cap on a book's size; buildBookReport allows ten times this for a typed range.
constexpr qint64 kMostPerBook = 10000;

// The states of a book's numbers as the 核销 report lists them; every one but the last is a registered number's.
const QStringList kStates = {QStringLiteral("有效"), QStringLiteral("作废"), QStringLiteral("已删除"),
                             QStringLiteral("恢复时撤销"), QStringLiteral("未使用")};
constexpr int kMostDigits = 18; // what a 64-bit number holds whole

// Accepts only 1 to 18 ASCII digits, so toLongLong cannot overflow. Leading zeros drop out of the
// value: "00050" gives 50, and the width is carried separately as the text's length. Empty text,
// signs, blanks or longer text give nothing.
std::optional<qint64> valueOf(const QString& number)
{
    if (number.isEmpty() || number.size() > kMostDigits)
        return std::nullopt;
    for (const QChar c : number)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return number.toLongLong();
}

// Pads with zeros back to the book's width, for example numberText(7, 5) gives "00007". A wider
// value is not cut.
QString numberText(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString rangeText(const QString& first, const QString& last)
{
    return first + QStringLiteral("–") + last;
}

// The registered numbers of a book's range, with their states.
std::optional<std::map<qint64, QString>> registeredIn(const QSqlDatabase& db, const QString& first,
                                                      const QString& last, ActionErrors& errors)
{
    // The bounds compare as text, and the length filter keeps only numbers of the book's width, so
    // text order matches numeric order. For 00001–00050 this takes "00049" and excludes "0002".
    Statement query(db);
    query.prepare(QStringLiteral("select DanHao, State from ReceiptNumbers where DanHao >= ? and DanHao <= ? and "
                                 "length(DanHao) = ?"));
    query.addBindValue(first);
    query.addBindValue(last);
    query.addBindValue(int(first.size()));
    if (!query.exec()) {
        errors.fail(Database::failureOf(query.lastError()));
        return std::nullopt;
    }
    // Keyed by value, so the numbers come out sorted. Register rows that are not all digits are
    // dropped, and for a repeated value emplace keeps the first state.
    std::map<qint64, QString> found;
    while (query.next())
        if (const auto value = valueOf(query.value(0).toString()))
            found.emplace(*value, query.value(1).toString());
    return found;
}

} // namespace

// Reconciliation takes precedence over being used up. used is counted only by list, so a book
// taken from read alone reads 在用 whenever its size is positive.
QString ReceiptBook::state() const
{
    if (!reconciledAt.isEmpty())
        return QStringLiteral("已核销");
    return used >= size ? QStringLiteral("用完") : QStringLiteral("在用");
}

ReceiptBooks::ReceiptBooks(QSqlDatabase db) : m_db(std::move(db)) {}

std::optional<std::vector<ReceiptBook>> ReceiptBooks::read(ActionErrors& errors) const
{
    Statement query(m_db);
    if (!query.exec(QStringLiteral("select BookID, FirstNumber, LastNumber, ReceivedBy, ReceivedAt, ReconciledAt, "
                                   "ReconciledBy from ReceiptBooks order by BookID"))) {
        errors.fail(Database::failureOf(query.lastError()));
        return std::nullopt;
    }
    std::vector<ReceiptBook> books;
    while (query.next()) {
        ReceiptBook book;
        book.id = query.value(0).toLongLong();
        book.first = query.value(1).toString();
        book.last = query.value(2).toString();
        book.receivedBy = query.value(3).toString();
        book.receivedAt = query.value(4).toString();
        book.reconciledAt = query.value(5).toString();
        book.reconciledBy = query.value(6).toString();
        // For example, 00001–00050 gives 50; an end that is not a number counts as 0.
        book.size = valueOf(book.last).value_or(0) - valueOf(book.first).value_or(0) + 1;
        books.push_back(book);
    }
    return books;
}

std::optional<std::vector<ReceiptBook>> ReceiptBooks::list(ActionErrors& errors) const
{
    // One register query per book; the first failing count stops the listing with its reason
    // already in errors.
    auto books = read(errors);
    if (!books)
        return std::nullopt;
    for (ReceiptBook& book : *books) {
        const auto used = registeredIn(m_db, book.first, book.last, errors);
        if (!used)
            return std::nullopt;
        book.used = qint64(used->size());
    }
    return books;
}

Status ReceiptBooks::add(const QString& firstTyped, const QString& lastTyped, const QString& receivedBy,
                         const QString& receivedAt, const ActivityStamp& stamp)
{
    // Both ends lose NULs and outer blanks before the checks. The checks run in order: digits,
    // width, order, then size. For example, 00001–10000 passes with 10,000 numbers, while
    // 00001–10001 is refused.
    const QString first = trimBlanks(withoutNul(firstTyped));
    const QString last = trimBlanks(withoutNul(lastTyped));
    const auto refused = [](const QString& why) { return Status::failure(ErrInvalidArgument, why); };
    const auto from = valueOf(first);
    const auto to = valueOf(last);
    if (!from || !to)
        return refused(QStringLiteral("起止号码只能是数字（最多 %1 位），例如 00001 和 00050。").arg(kMostDigits));
    if (first.size() != last.size())
        return refused(QStringLiteral("起止号码的位数要相同，例如 00001 和 00050。"));
    if (*from > *to)
        return refused(QStringLiteral("起始号码要小于结束号码。"));
    if (*to - *from + 1 > kMostPerBook)
        return refused(QStringLiteral("一本票据最多 %1 张。").arg(kMostPerBook));
    // The read of existing books, the overlap check, the insert and the log line share one
    // transaction; every early return leaves without committing.
    Transaction transaction(m_db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, transaction.error());
    ActionErrors errors;
    const auto books = read(errors);
    if (!books)
        return Status::failure(ErrDatabase, errors.last().description);
    for (const ReceiptBook& book : *books) {
        const auto otherFrom = valueOf(book.first);
        const auto otherTo = valueOf(book.last);
        // Two closed ranges overlap unless one ends before the other begins. Only values are
        // compared, so 0001–0050 and 00020–00030 count as overlapping although their widths
        // differ. Books with ends that are not numbers are passed over.
        if (otherFrom && otherTo && !(*to < *otherFrom || *from > *otherTo))
            return refused(QStringLiteral("号码和已登记的票据本 %1 重叠。").arg(rangeText(book.first, book.last)));
    }
    Statement query(m_db);
    query.prepare(QStringLiteral("insert into ReceiptBooks (FirstNumber, LastNumber, ReceivedBy, ReceivedAt) values "
                                 "(?, ?, ?, ?) returning BookID"));
    query.addBindValue(first);
    query.addBindValue(last);
    query.addBindValue(trimBlanks(withoutNul(receivedBy)));
    query.addBindValue(trimBlanks(withoutNul(receivedAt)));
    if (!query.exec() || !query.next())
        return Status::failure(ErrDatabase, query.lastError().text());
    // From the statement itself: a server gives no last-insert id.
    const qint64 id = query.value(0).toLongLong();
    // Releases the insert's result before appendActivity uses the same connection.
    query.finish();
    QString error;
    if (!appendActivity(m_db, stamp,
                        {QStringLiteral("登记票据本"), id,
                         QStringLiteral("%1，共 %2 张，领用人 %3")
                             .arg(rangeText(first, last))
                             .arg(*to - *from + 1)
                             .arg(trimBlanks(receivedBy))},
                        &error))
        return Status::failure(ErrDatabase, error);
    if (!transaction.commit())
        return Status::failure(ErrDatabase, transaction.error());
    return Status::success();
}

// Walks the books in BookID order, passing over reconciled books and books with unreadable ends,
// and answers from the first one with room left.
QString ReceiptBooks::nextFree(ActionErrors& errors) const
{
    const auto books = read(errors);
    if (!books)
        return {};
    for (const ReceiptBook& book : *books) {
        const auto from = valueOf(book.first);
        const auto to = valueOf(book.last);
        if (!book.reconciledAt.isEmpty() || !from || !to)
            continue;
        const auto used = registeredIn(m_db, book.first, book.last, errors);
        if (!used)
            return {};
        // Any registered number counts as used, whatever its state.
        if (qint64(used->size()) >= book.size)
            continue; // used up
        // The book's own width keeps the answer in the register's text form.
        const int width = int(book.first.size());
        if (used->empty())
            return book.first;
        // Paper is used in order: after the highest number issued; a gap
        // below it only once the book's end is reached.
        if (used->rbegin()->first < *to)
            return numberText(used->rbegin()->first + 1, width);
        // Reached only when the highest number is the book's last one yet fewer numbers are
        // registered than the book holds, so a gap exists. For example, in 00001–00050 with
        // everything but 7 registered, this returns 00007.
        for (qint64 n = *from; n <= *to; ++n)
            if (!used->count(n))
                return numberText(n, width);
    }
    return {};
}

QString ReceiptBooks::proposalNote(const QString& proposed, ActionErrors& errors) const
{
    const auto books = read(errors);
    if (!books || books->empty())
        return {};
    // A proposal that is not a number matches no book and falls through to the every-book-used-up
    // note.
    const auto value = valueOf(proposed);
    std::size_t current = books->size();
    // Stops at the first book, by BookID, whose range of the same width holds the proposal.
    // value_or(-1) on the last number keeps a book with an unreadable end from matching.
    for (std::size_t i = 0; i < books->size() && current == books->size(); ++i) {
        const ReceiptBook& book = (*books)[i];
        if (value && proposed.size() == book.first.size() && *value >= valueOf(book.first).value_or(0) &&
            *value <= valueOf(book.last).value_or(-1))
            current = i;
    }
    if (current == books->size())
        return QStringLiteral("登记的票据本都已用完：单号 %1 不在任何票据本中。请在“票据管理”中登记新的票据本。")
            .arg(proposed);
    const ReceiptBook& book = (*books)[current];
    if (proposed != book.first)
        return {};
    // Only a book's first number can follow a used-up one: the books before it are counted then alone.
    for (std::size_t i = current; i-- > 0;) {
        const ReceiptBook& before = (*books)[i];
        if (!before.reconciledAt.isEmpty())
            continue;
        const auto used = registeredIn(m_db, before.first, before.last, errors);
        if (!used)
            return {};
        if (qint64(used->size()) >= before.size)
            return QStringLiteral("票据本 %1 已用完，从下一本 %2 开始。")
                .arg(rangeText(before.first, before.last), rangeText(book.first, book.last));
    }
    return {};
}

Status ReceiptBooks::reconcile(qint64 bookId, const ActivityStamp& stamp)
{
    // All checks, the update and the log line sit in one transaction, so a refusal or failure
    // commits nothing.
    Transaction transaction(m_db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, transaction.error());
    ActionErrors errors;
    const auto books = read(errors);
    if (!books)
        return Status::failure(ErrDatabase, errors.last().description);
    const ReceiptBook* book = nullptr;
    for (const ReceiptBook& b : *books)
        if (b.id == bookId)
            book = &b;
    if (!book)
        return Status::failure(ErrNotFound, QStringLiteral("没有这本票据。"));
    if (!book->reconciledAt.isEmpty())
        return Status::failure(ErrInvalidArgument, QStringLiteral("这本票据已经核销了。"));
    const auto used = registeredIn(m_db, book->first, book->last, errors);
    if (!used)
        return Status::failure(ErrDatabase, errors.last().description);
    // value_or(0) and value_or(-1) make an unreadable range an empty loop, which leaves no unused
    // numbers.
    const qint64 from = valueOf(book->first).value_or(0);
    const qint64 to = valueOf(book->last).value_or(-1);
    QStringList unused;
    for (qint64 n = from; n <= to; ++n)
        if (!used->count(n))
            unused << numberText(n, int(book->first.size()));
    // Any registered state counts as accounted for. The message gives the count and at most ten
    // numbers, with " 等" after them when more are missing.
    if (!unused.isEmpty())
        return Status::failure(ErrInvalidArgument,
                               QStringLiteral("还有 %1 个号码没有用过（%2%3），每个号码都要开出、作废或删除后才能核销。")
                                   .arg(unused.size())
                                   .arg(unused.mid(0, 10).join(QStringLiteral("、")),
                                        unused.size() > 10 ? QStringLiteral(" 等") : QString()));
    // Indexing with operator[] starts each state at zero. States outside kStates are counted but
    // never reach the log line.
    std::map<QString, int> counts;
    for (const auto& [number, state] : *used)
        ++counts[state];
    QStringList parts;
    // Drops 未使用, the last state, which no registered number has. The log then reads, for example,
    // "票据本 00001–00050：有效 45，作废 3，已删除 2".
    for (const QString& state : kStates.mid(0, kStates.size() - 1))
        if (counts[state] > 0)
            parts << QStringLiteral("%1 %2").arg(state).arg(counts[state]);
    Statement query(m_db);
    query.prepare(QStringLiteral("update ReceiptBooks set ReconciledAt = ?, ReconciledBy = ? where BookID = ?"));
    query.addBindValue(stamp.when);
    query.addBindValue(stamp.user);
    query.addBindValue(bookId);
    if (!query.exec())
        return Status::failure(ErrDatabase, query.lastError().text());
    QString error;
    if (!appendActivity(m_db, stamp,
                        {QStringLiteral("票据核销"), bookId,
                         QStringLiteral("票据本 %1：%2").arg(rangeText(book->first, book->last),
                                                          parts.join(QStringLiteral("，")))},
                        &error))
        return Status::failure(ErrDatabase, error);
    if (!transaction.commit())
        return Status::failure(ErrDatabase, transaction.error());
    return Status::success();
}

Status buildBookReport(const QString& databasePath, const QString& settingsPath, const QString& range,
                       std::optional<QDate> from, std::optional<QDate> to, BookReport* report)
{
    *report = BookReport{};
    report->from = from;
    report->to = to;
    report->schoolName = trimBlanks(ReadSetting(setting::kMain, setting::kUnit1, kSettingBufferSize, settingsPath));
    Database db(databasePath);
    if (!db.open(nullptr))
        return Status::failure(db.openFailure().number, db.openFailure().description);
    std::vector<std::pair<QString, QString>> ranges;
    if (!range.isEmpty()) {
        // The ends may be joined by a hyphen, an en dash, a tilde or 至, as in "00001至00050".
        // Anything other than exactly two parts is refused.
        const QStringList ends = range.split(QRegularExpression(QStringLiteral("[-–~至]")));
        if (ends.size() != 2 || !valueOf(ends[0].trimmed()) || !valueOf(ends[1].trimmed()) ||
            ends[0].trimmed().size() != ends[1].trimmed().size() ||
            valueOf(ends[0].trimmed()) > valueOf(ends[1].trimmed()))
            return Status::failure(ErrInvalidArgument,
                                   QStringLiteral("号码范围写作 起始-结束，位数相同，例如 00001-00050"));
        ranges.emplace_back(ends[0].trimmed(), ends[1].trimmed());
        // A typed range is capped at 100,000 numbers.
        if (*valueOf(ranges[0].second) - *valueOf(ranges[0].first) + 1 > kMostPerBook * 10)
            return Status::failure(ErrInvalidArgument, QStringLiteral("号码范围太大"));
    } else {
        ActionErrors errors;
        // With no range typed, every book is reported in BookID order.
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
        // One query per range. b is the receipt still on record under the same number, s is its
        // state row, and d is the receipt it reverses. The columns are 0 number, 1 state, 2 first
        // save, 3 summary, 4–6 b's name, total and date, 7 void reason, 8 reversal link, 9 d's
        // name.
        TextRows rows(db.connection(),
                      QStringLiteral("select n.DanHao, n.State, n.FirstSavedAt, n.Summary, b.XinName, b.zongE, "
                                     "b.DanDate, s.VoidReason, s.ReversalOf, d.XinName, d.zongE from ReceiptNumbers n "
                                     "left join DanBiao b on b.DanBiaoID = n.DanBiaoID and b.DanHao = n.DanHao "
                                     "left join ReceiptState s on s.DanBiaoID = n.DanBiaoID "
                                     "left join DanBiao d on d.DanBiaoID = s.ReversalOf "
                                     "where n.DanHao >= ? and n.DanHao <= ? and length(n.DanHao) = ?"),
                      {first, last, int(first.size())});
        std::map<qint64, BookReportLine> found;
        while (rows.next()) {
            const auto value = valueOf(rows.text(0));
            if (!value)
                continue;
            BookReportLine line;
            line.book = rangeText(first, last);
            line.number = rows.text(0);
            line.state = rows.text(1);
            // A receipt still on record supplies the date, name and total. Otherwise the
            // register's first-save time and summary stand in, and no total is given.
            const bool onRecord = !rows.text(4).isEmpty() || !rows.text(5).isEmpty();
            line.date = onRecord ? rows.text(6) : rows.text(2);
            line.name = onRecord ? rows.text(4) : rows.text(3);
            line.total = onRecord ? rows.text(5) : QString();
            // A void shows its reason. Otherwise a nonzero reversal link shows the reversed
            // receipt's name.
            if (line.state == QStringLiteral("作废"))
                line.note = QStringLiteral("原因：") + rows.text(7);
            else if (!rows.text(8).isEmpty() && rows.text(8) != QStringLiteral("0"))
                line.note = QStringLiteral("红冲 %1").arg(rows.text(9));
            found.emplace(*value, line);
        }
        if (!rows.ok())
            return Status::failure(ErrDatabase, rows.error());
        const qint64 a = *valueOf(first);
        const qint64 b = *valueOf(last);
        // Walks every number of the range in order, so lines come out sorted with the gaps filled.
        // For example, 00001–00003 with only 00002 registered gives 00001 未使用, 00002 with its
        // state, and 00003 未使用.
        for (qint64 n = a; n <= b; ++n) {
            auto it = found.find(n);
            BookReportLine line;
            if (it != found.end()) {
                line = it->second;
                if (from || to) {
                    // With a period set, a registered number whose date does not parse is left out
                    // as well.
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
            // Counts any state, but only the states of kStates reach the report.
            ++counts[line.state];
            if (line.state == QStringLiteral("有效") || line.state == QStringLiteral("作废"))
                totals[line.state] += Money::fromDecimalText(line.total).value_or(Money());
            report->lines.push_back(line);
        }
    }
    report->range = names.join(QStringLiteral("，"));
    // kStates order places 有效 and 作废 at indexes 0 and 1, which the i < 2 checks of both layouts
    // rely on.
    for (const QString& state : kStates) {
        report->counts.emplace_back(state, counts[state]);
        report->totals.emplace_back(state, totals[state]);
    }
    return Status::success();
}

namespace {

// The cell order must follow kHeaders.
QStringList lineCells(const BookReportLine& line)
{
    return {line.book, line.number, line.state, line.date, line.name, line.total, line.note};
}

const QStringList kHeaders = {QStringLiteral("票据本"), QStringLiteral("单号"), QStringLiteral("状态"),
                              QStringLiteral("日期"),   QStringLiteral("姓名"), QStringLiteral("合计"),
                              QStringLiteral("说明")};

// An open end shows as …, so a report with only a start reads "期间：<start> 至 …".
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
    // The school name and a space come before the title only when a name is set.
    document.title = (report.schoolName.isEmpty() ? QString() : report.schoolName + u' ') + QStringLiteral("票据核销表");
    document.subtitle << QStringLiteral("票据本：") + report.range;
    if (const QString period = periodText(report); !period.isEmpty())
        document.subtitle << period;
    PrintedTable::Section summary;
    summary.heading = QStringLiteral("汇总");
    summary.headers = {QStringLiteral("状态"), QStringLiteral("张数"), QStringLiteral("合计")};
    // Counts and totals are columns 1 and 2.
    summary.numberColumns = {1, 2};
    qint64 all = 0;
    for (std::size_t i = 0; i < report.counts.size(); ++i) {
        const bool summed = i < 2; // 有效 and 作废 have amounts on record
        summary.rows.push_back({report.counts[i].first, QString::number(report.counts[i].second),
                                summed ? report.totals[i].second.toFixedText() : QString()});
        all += report.counts[i].second;
    }
    // The grand total counts every state, 未使用 included, so it equals the number of lines without a
    // period.
    summary.rows.push_back({QStringLiteral("共计"), QString::number(all), QString()});
    summary.lastRowIsTotal = true;
    document.sections.push_back(summary);
    PrintedTable::Section numbers;
    numbers.heading = QStringLiteral("逐号明细");
    numbers.headers = kHeaders;
    // Column 5 is 合计.
    numbers.numberColumns = {5};
    for (const BookReportLine& line : report.lines)
        numbers.rows.push_back(lineCells(line));
    document.sections.push_back(numbers);
    return document;
}

Status writeBookReportWorkbook(const BookReport& report, const QString& path)
{
    ExportTable numbers;
    numbers.sheetName = QStringLiteral("逐号明细");
    numbers.headers = kHeaders;
    numbers.amountColumns = {5};
    // Column 2 holds each line's state.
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
    // The summary sheet comes first, then the numbers.
    return writeWorkbook({summary, numbers}, path);
}

} // namespace shouju
