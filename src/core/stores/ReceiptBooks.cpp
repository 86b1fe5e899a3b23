/*
 * Registers paper receipt books, numeric ranges of equal width, and follows them against
 * ReceiptNumbers, which holds every issued receipt number with its state. A book's use is the
 * count of registered numbers within its range, read on each call and never stored. Adding and
 * reconciling each run in one transaction and are logged. nextFree proposes the next number from
 * the first open book with room, in BookID order. proposalNote says when a proposal has left every
 * book or has just moved past a used-up one.
 */
#include "core/stores/ReceiptBooks.h"

#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/TextRows.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <QRegularExpression>
#include <QSqlError>
#include "core/data/Statement.h"
#include <QVariant>

#include <map>

namespace shouju {

namespace books {

// The last state, 未使用, is left out of a reconciliation's summary.
const QStringList& numberStates()
{
    static const QStringList states = {QStringLiteral("有效"), QStringLiteral("作废"), QStringLiteral("已删除"),
                                       QStringLiteral("恢复时撤销"), QStringLiteral("未使用")};
    return states;
}

// Only ASCII digits count, with leading zeros allowed: "00050" gives 50. Empty text, text longer
// than kMostDigits or any other character gives no value.
std::optional<qint64> valueOf(const QString& number)
{
    if (number.isEmpty() || number.size() > kMostDigits)
        return std::nullopt;
    for (const QChar c : number)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return number.toLongLong();
}

// Pads with zeros to at least width: (50, 5) gives "00050". A longer value is not cut.
QString numberText(qint64 value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

QString rangeText(const QString& first, const QString& last)
{
    return first + QStringLiteral("–") + last;
}

} // namespace books

using namespace books;

namespace {

// The registered numbers of a book's range, with their states.
std::optional<std::map<qint64, QString>> registeredIn(const QSqlDatabase& db, const QString& first,
                                                      const QString& last, ActionErrors& errors)
{
    Statement query(db);
    // Text comparison matches numeric order only among numbers of equal width, hence the length
    // test. Without it, "0002" would fall between "00001" and "00050" in text order.
    query.prepare(QStringLiteral("select DanHao, State from ReceiptNumbers where DanHao >= ? and DanHao <= ? and "
                                 "length(DanHao) = ?"));
    query.addBindValue(first);
    query.addBindValue(last);
    query.addBindValue(int(first.size()));
    if (!query.exec()) {
        errors.fail(Database::failureOf(query.lastError()));
        return std::nullopt;
    }
    // Keyed by value, so the map is in numeric order. A stored number that is not all digits is
    // dropped.
    std::map<qint64, QString> found;
    while (query.next())
        if (const auto value = valueOf(query.value(0).toString()))
            found.emplace(*value, query.value(1).toString());
    return found;
}

} // namespace

QString ReceiptBook::state() const
{
    // Reconciliation outranks being used up.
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
        // For example, 00001–00050 gives 50. A bound that is not a number counts as 0.
        book.size = valueOf(book.last).value_or(0) - valueOf(book.first).value_or(0) + 1;
        books.push_back(book);
    }
    return books;
}

std::optional<std::vector<ReceiptBook>> ReceiptBooks::list(ActionErrors& errors) const
{
    auto books = read(errors);
    if (!books)
        return std::nullopt;
    for (ReceiptBook& book : *books) {
        // A failure reading any one book fails the whole list.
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
    // Typed bounds are stripped of NUL characters and blanks before any check, and are stored as
    // stripped.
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
    // The overlap check reads the books inside the same transaction as the insert.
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
        // Two ranges overlap unless one ends before the other starts. 00051–00100 passes beside
        // 00001–00050, since 51 > 50. Only values are compared, so "0001"–"0050" is refused beside
        // "00001"–"00050" too. A book whose bounds are not numbers is not checked.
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
    // Closes the insert's result before the log write uses the same connection.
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
    // Any return before this leaves the transaction uncommitted.
    if (!transaction.commit())
        return Status::failure(ErrDatabase, transaction.error());
    return Status::success();
}

// Reconciled books, books whose bounds are not numbers and full books are passed over. The first
// remaining book in BookID order gives the number, and an empty text means no book has room.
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
        if (qint64(used->size()) >= book.size)
            continue; // used up
        const int width = int(book.first.size());
        if (used->empty())
            return book.first;
        // Paper is used in order: after the highest number issued; a gap
        // below it only once the book's end is reached.
        if (used->rbegin()->first < *to)
            return numberText(used->rbegin()->first + 1, width);
        for (qint64 n = *from; n <= *to; ++n)
            if (!used->count(n))
                return numberText(n, width);
    }
    return {};
}

// Finds the first book, in BookID order, that holds the proposed number at the same width. An
// empty text means there is nothing to say, or a read failed.
QString ReceiptBooks::proposalNote(const QString& proposed, ActionErrors& errors) const
{
    const auto books = read(errors);
    if (!books || books->empty())
        return {};
    const auto value = valueOf(proposed);
    std::size_t current = books->size();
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
    // A number inside a book but not at its start needs no note.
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

// Every number of the book's range must be registered, whatever its state. The check and the
// update run in one transaction, and the change is logged with a count per state.
Status ReceiptBooks::reconcile(qint64 bookId, const ActivityStamp& stamp)
{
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
    const qint64 from = valueOf(book->first).value_or(0);
    const qint64 to = valueOf(book->last).value_or(-1);
    QStringList unused;
    for (qint64 n = from; n <= to; ++n)
        if (!used->count(n))
            unused << numberText(n, int(book->first.size()));
    // Up to the first ten unused numbers are named, followed by "等" when there are more.
    if (!unused.isEmpty())
        return Status::failure(ErrInvalidArgument,
                               QStringLiteral("还有 %1 个号码没有用过（%2%3），每个号码都要开出、作废或删除后才能核销。")
                                   .arg(unused.size())
                                   .arg(unused.mid(0, 10).join(QStringLiteral("、")),
                                        unused.size() > 10 ? QStringLiteral(" 等") : QString()));
    // Counts per state are read from the registered numbers, for example "有效 45，作废 5". A state
    // with no numbers is omitted.
    std::map<QString, int> counts;
    for (const auto& [number, state] : *used)
        ++counts[state];
    QStringList parts;
    for (const QString& state : numberStates().mid(0, numberStates().size() - 1))
        if (counts[state] > 0)
            parts << QStringLiteral("%1 %2").arg(state).arg(counts[state]);
    Statement query(m_db);
    // The reconciliation stamp is written by BookID, and from then on state() reports 已核销.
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

} // namespace shouju
