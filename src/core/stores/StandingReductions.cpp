/*
 * Keeps a child's standing reductions (one fee column reduced by a fixed amount or a percent over
 * a span of days) and the bill lines they put on that child's bills. Adding and ending a reduction
 * each run in one transaction. First the reduction row changes. Then the child's bills get their
 * lines written or recomputed, creditOverpaid and rebalance run, and an activity entry is
 * appended, all before the commit. Removing a reduction is refused once any bill carries a
 * non-zero line from it. applyStanding recomputes every standing line of a set of bills, and
 * putLine adds a single reduction's line to one bill.
 */
#include "core/stores/BillAccounts.h"

#include "core/data/Database.h"
#include "core/data/Statement.h"
#include "core/stores/BillRows.h"
#include "core/stores/ActivityLog.h"
#include "core/text/TextUtil.h"

#include <QHash>
#include <QVariant>

#include <algorithm>

namespace shouju::bills {

using namespace rows;

// Returns every reduction of one child in StandingID order. A child with none gives an empty
// vector; nothing (with error set) comes back only when the read fails.
std::optional<std::vector<StandingReduction>> standingOf(const QSqlDatabase& db, qint64 childId, QString* error)
{
    Statement query(db);
    query.prepare(QStringLiteral("select StandingID, FeeColumn, Amount, Percent, FromDate, ToDate, Reason from "
                                 "StandingReductions where YouID=? order by StandingID"));
    query.addBindValue(childId);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    std::vector<StandingReduction> found;
    while (query.next())
        found.push_back(standingRow(query, childId, 0));
    return found;
}

// A non-zero percent wins over the fixed amount, and the result is clamped to 0..planned. Planned
// 300 at 10% gives 30, and a fixed 500 on planned 300 gives 300. A planned amount of 0 or less
// gives 0 without looking at the reduction.
Money reductionOn(const StandingReduction& reduction, Money planned)
{
    if (planned <= Money{})
        return {};
    const Money off = !reduction.percent.isZero() ? reduction.percent.of(planned) : reduction.amount;
    return std::clamp(off, Money{}, planned);
}

namespace {

// One standing reduction's line on a bill, unless it has one; never more than
// what the column still owes after the bill's other lines.
QString putLine(Statement& query, const StandingReduction& reduction, qint64 billId, const Fees& planned,
                const ActivityStamp& stamp, qint64* made)
{
    // Every line already on the bill is read. A line tied to this reduction ends the call with
    // nothing written, so adding twice still leaves one line. Lines of the same column from
    // anything else are summed as already taken.
    query.prepare(QStringLiteral("select StandingID, FeeColumn, Amount from BillReductions where BillID=?"));
    query.addBindValue(billId);
    if (!query.exec())
        return query.lastError().text();
    Money already;
    while (query.next()) {
        if (!query.value(0).isNull() && query.value(0).toLongLong() == reduction.id)
            return {};
        if (query.value(1).toInt() == reduction.column)
            already += amountOf(query.value(2));
    }
    // The column is 1-based while Fees is indexed from 0, so the caller must pass a column from 1
    // to 6. Example: planned 300 with other lines of 250 and a fixed 100 off gives left 50 and off
    // 50. With other lines of 300 or more, off is 0 or less and no line is written.
    const Money left = planned[std::size_t(reduction.column - 1)] - already;
    const Money off = std::min(reductionOn(reduction, planned[std::size_t(reduction.column - 1)]), left);
    if (off <= Money{})
        return {};
    query.prepare(reductionLineInsert());
    for (const QVariant& v : QVariantList{billId, reduction.column, off.toText(), reasonOf(reduction), stamp.when,
                                          stamp.user, reduction.id})
        query.addBindValue(v);
    if (!query.exec())
        return query.lastError().text();
    // Counts only lines actually inserted. addStanding reports this count in its activity text.
    if (made)
        ++*made;
    return {};
}

// The reduction of that key, with its child; nothing (and why) when it is gone.
std::optional<StandingReduction> standingById(const QSqlDatabase& db, qint64 standingId, QString* error)
{
    // The child is found first, then that child's whole list is loaded through standingOf, so the
    // row has the same shape as everywhere else. A row gone between the two reads gives the same
    // not-found text.
    Statement query(db);
    query.prepare(QStringLiteral("select YouID from StandingReductions where StandingID=?"));
    query.addBindValue(standingId);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    if (!query.next()) {
        *error = QStringLiteral("这条减免已经没有了。");
        return std::nullopt;
    }
    const qint64 childId = query.value(0).toLongLong();
    // Ends the first read before standingOf runs another statement on the same connection.
    query.finish();
    const auto all = standingOf(db, childId, error);
    if (!all)
        return std::nullopt;
    for (const StandingReduction& r : *all)
        if (r.id == standingId)
            return r;
    *error = QStringLiteral("这条减免已经没有了。");
    return std::nullopt;
}

} // namespace

// Finds reductions of the same fee column, other than this one, whose day spans meet. An invalid
// to date means no end, and both ends count. Example: this one runs 2026-01-01..2026-02-28;
// another from 2026-02-28 with no end overlaps on that one day, while one from 2026-03-01 does
// not.
std::vector<StandingReduction> overlapping(const std::vector<StandingReduction>& standing,
                                           const StandingReduction& reduction)
{
    std::vector<StandingReduction> found;
    for (const StandingReduction& r : standing) {
        if (r.id == reduction.id || r.column != reduction.column)
            continue;
        const bool startsBeforeTheOtherEnds = !r.to.isValid() || reduction.from <= r.to;
        const bool endsAfterTheOtherStarts = !reduction.to.isValid() || r.from <= reduction.to;
        if (startsBeforeTheOtherEnds && endsAfterTheOtherStarts)
            found.push_back(r);
    }
    return found;
}

Status endStanding(const QSqlDatabase& db, qint64 standingId, QDate last, const ActivityStamp& stamp)
{
    // Storage failures come back as ErrDatabase, while a missing reduction is ErrNotFound and a
    // bad date ErrInvalidArgument. This lets the caller tell a desk's input from a database
    // failure.
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    QString error;
    const auto reduction = standingById(db, standingId, &error);
    if (!reduction)
        return Status::failure(ErrNotFound, error);
    // The last day may equal the from day, which makes a one-day reduction, but it may not come
    // before it. An invalid date is refused with the same message.
    if (!last.isValid() || last < reduction->from)
        return Status::failure(ErrInvalidArgument, QStringLiteral("结束日期不能早于减免的开始日期 %1。")
                                                       .arg(reduction->from.toString(QStringLiteral("yyyy-MM-dd"))));
    Statement query(db);
    query.prepare(QStringLiteral("update StandingReductions set ToDate=? where StandingID=?"));
    query.addBindValue(last.toString(QStringLiteral("yyyy-MM-dd")));
    query.addBindValue(standingId);
    if (!query.exec())
        return failed(query.lastError().text());
    query.finish();
    // Every bill of the child follows: the lines of later periods go to nothing (a desk may change a line, never remove one).
    const auto states = billStates(db, {reduction->childId}, &error);
    if (!states)
        return failed(error);
    // Every bill of the child is passed, each with its first day and planned fees, so
    // applyStanding recomputes all standing lines of each bill against the new ToDate written
    // above in this transaction.
    std::vector<BillToRestand> bills;
    for (const BillState& bill : *states)
        bills.push_back({reduction->childId, bill.billId, bill.first, bill.planned});
    // Lines are recomputed before creditOverpaid and rebalance run, so both of them see the bills'
    // new lines. Any failure returns before the commit is reached.
    if (const QString lines = applyStanding(db, bills, stamp); !lines.isEmpty())
        return failed(lines);
    if (const QString moved = creditOverpaid(db, bills, stamp); !moved.isEmpty())
        return failed(moved);
    if (const QString paid = rebalance(db, {reduction->childId}, stamp); !paid.isEmpty())
        return failed(paid);
    if (!appendActivity(db, stamp,
                        {QStringLiteral("结束减免"), reduction->childId,
                         QStringLiteral("第%1项 %2，%3 起，到 %4 为止")
                             .arg(reduction->column)
                             .arg(reasonOf(*reduction), reduction->from.toString(QStringLiteral("yyyy-MM-dd")),
                                  last.toString(QStringLiteral("yyyy-MM-dd")))},
                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

Status removeStanding(const QSqlDatabase& db, qint64 standingId, const ActivityStamp& stamp)
{
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    QString error;
    const auto reduction = standingById(db, standingId, &error);
    if (!reduction)
        return Status::failure(ErrNotFound, error);
    Statement query(db);
    // Only lines with a non-zero amount block the delete. A reduction that never made a line, or
    // whose lines all stand at 0, can still be removed.
    query.prepare(QStringLiteral("select Amount from BillReductions where StandingID=?"));
    query.addBindValue(standingId);
    if (!query.exec())
        return failed(query.lastError().text());
    qint64 carried = 0;
    while (query.next())
        if (amountOf(query.value(0)) != Money{})
            ++carried;
    query.finish();
    if (carried > 0)
        return Status::failure(ErrInvalidArgument,
                               QStringLiteral("已有 %1 张账单减去了这一项，不能删除。要让它不再减，请用“结束”，"
                                              "之后的账单会照原价收。")
                                   .arg(carried));
    // No bill is recomputed after the delete: no non-zero line from this reduction is left, so no
    // bill's amount depends on it.
    query.prepare(QStringLiteral("delete from StandingReductions where StandingID=?"));
    query.addBindValue(standingId);
    if (!query.exec())
        return failed(query.lastError().text());
    if (!appendActivity(db, stamp,
                        {QStringLiteral("删除减免"), reduction->childId,
                         QStringLiteral("第%1项 %2，%3 起")
                             .arg(reduction->column)
                             .arg(reasonOf(*reduction), reduction->from.toString(QStringLiteral("yyyy-MM-dd")))},
                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

QString applyStanding(const QSqlDatabase& db, const std::vector<BillToRestand>& bills, const ActivityStamp& stamp,
                      qint64* made)
{
    // No bills means no read at all.
    if (bills.empty())
        return {};
    std::vector<qint64> billIds;
    for (const BillToRestand& bill : bills)
        billIds.push_back(bill.billId);
    // Two reads whatever the number of bills: the children's standing
    // reductions (sent ahead) and the bills' lines.
    Statement standingRead(db);
    standingRead.prepare(standingOfChildrenSql(childrenOf(bills)));
    // The reductions read is sent ahead before the lines read runs. Its rows are only collected by
    // standingFrom after the lines loop, and its error is checked after that.
    standingRead.execAhead();
    Statement query(db);
    if (!query.exec(QStringLiteral("select BillID, ReductionID, StandingID, FeeColumn, Amount from BillReductions "
                                   "where BillID in (%1)")
                        .arg(keyList(billIds))))
        return query.lastError().text();
    QHash<qint64, Fees> taken;                   // per bill and column: the lines that stay as they are (the sibling line)
    QHash<qint64, QHash<qint64, qint64>> lineOf; // per bill: standing reduction → its line
    while (query.next()) {
        const qint64 bill = query.value(0).toLongLong();
        const int column = columnIndex(query.value(3));
        // A line without a StandingID (null or 0) is left as it is and counts toward its column's
        // taken amount; a negative columnIndex is not counted. A line tied to a standing reduction
        // is only remembered by its ReductionID, to be rewritten below.
        if (query.value(2).isNull() || query.value(2).toLongLong() == 0) {
            if (column >= 0)
                taken[bill][std::size_t(column)] += amountOf(query.value(4));
        } else {
            lineOf[bill].insert(query.value(2).toLongLong(), query.value(1).toLongLong());
        }
    }
    query.finish();
    const QHash<qint64, std::vector<StandingReduction>> standing = standingFrom(standingRead);
    if (standingRead.lastError().isValid())
        return standingRead.lastError().text();
    // Updated, not deleted and made again: a desk may change a line, never remove one.
    for (const BillToRestand& bill : bills) {
        // Indexing taken creates an empty Fees for a bill with no fixed lines. Each reduction's
        // share is added to it, so a later reduction of the same column sees what earlier ones
        // already took.
        Fees& billTaken = taken[bill.billId];
        const QHash<qint64, qint64> lines = lineOf.value(bill.billId);
        for (const StandingReduction& reduction : standing.value(bill.childId)) {
            // Columns outside 1..6 are skipped, which keeps the 0-based Fees index in range.
            if (reduction.column < 1 || reduction.column > 6)
                continue;
            const std::size_t column = std::size_t(reduction.column - 1);
            const Money off = standingOff(reduction, bill.first, bill.planned, billTaken);
            billTaken[column] += off;
            // An existing line is always updated, even to 0. A new line is inserted only for a
            // positive amount, and made counts only those inserts.
            if (const auto line = lines.constFind(reduction.id); line != lines.cend()) {
                query.prepare(QStringLiteral("update BillReductions set Amount=? where ReductionID=?"));
                query.addBindValue(off.toText());
                query.addBindValue(*line);
            } else if (off > Money{}) {
                query.prepare(reductionLineInsert());
                for (const QVariant& v : QVariantList{bill.billId, reduction.column, off.toText(), reasonOf(reduction),
                                                      stamp.when, stamp.user, reduction.id})
                    query.addBindValue(v);
                if (made)
                    ++*made;
            } else {
                continue;
            }
            // A failed statement stops the whole loop, and later bills in the list are not
            // touched.
            if (!query.execLater())
                return query.lastError().text();
        }
    }
    return {};
}

Status addStanding(const QSqlDatabase& db, const StandingReduction& reduction, const ActivityStamp& stamp)
{
    const auto invalid = [](const QString& why) { return Status::failure(ErrInvalidArgument, why); };
    // All checks run before the transaction opens, so a refused reduction writes nothing. A zero
    // percent requires a positive fixed amount instead.
    if (reduction.column < 1 || reduction.column > 6)
        return invalid(QStringLiteral("请选择减免的收费项目。"));
    if (reduction.percent.isZero() && reduction.amount <= Money{})
        return invalid(QStringLiteral("请填写减免的金额或比例。"));
    if (!reduction.from.isValid())
        return invalid(QStringLiteral("请填写减免从哪一天起。"));
    if (reduction.to.isValid() && reduction.to < reduction.from)
        return invalid(QStringLiteral("减免的结束日期早于开始日期。"));
    if (trimBlanks(reduction.reason).isEmpty())
        return invalid(QStringLiteral("请写明减免的原因。"));
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    Statement query(db);
    query.prepare(QStringLiteral("insert into StandingReductions (YouID, FeeColumn, Amount, Percent, FromDate, ToDate, "
                                 "Reason, CreatedAt, CreatedBy) values (?, ?, ?, ?, ?, ?, ?, ?, ?) returning StandingID"));
    for (const QVariant& v :
         QVariantList{reduction.childId, reduction.column, reduction.amount.toText(), reduction.percent.toText(),
                      reduction.from.toString(QStringLiteral("yyyy-MM-dd")),
                      reduction.to.isValid() ? reduction.to.toString(QStringLiteral("yyyy-MM-dd")) : QString(),
                      trimBlanks(reduction.reason), stamp.when, stamp.user})
        query.addBindValue(v);
    if (!query.exec() || !query.next())
        return failed(query.lastError().text());
    // saved keeps the new StandingID and the same trimmed reason that was stored, so bill lines
    // and the activity text match the stored row. An invalid to date was stored as an empty text,
    // meaning no end.
    StandingReduction saved = reduction;
    saved.id = query.value(0).toLongLong();
    saved.reason = trimBlanks(reduction.reason);
    query.finish();
    QString error;
    const auto states = billStates(db, {reduction.childId}, &error);
    if (!states)
        return failed(error);
    qint64 lines = 0;
    std::vector<BillToRestand> covered;
    for (const BillState& bill : *states)
        if (covers(saved, bill.first)) {
            if (const QString put = putLine(query, saved, bill.billId, bill.planned, stamp, &lines); !put.isEmpty())
                return failed(put);
            covered.push_back({reduction.childId, bill.billId, bill.first, bill.planned});
        }
    // What was paid beyond the bills' new net is the child's credit, as after a plan change.
    if (const QString moved = creditOverpaid(db, covered, stamp); !moved.isEmpty())
        return failed(moved);
    if (const QString paid = rebalance(db, {reduction.childId}, stamp); !paid.isEmpty())
        return failed(paid);
    query.prepare(QStringLiteral("select XinName from you where YouID=?"));
    query.addBindValue(reduction.childId);
    // A failed name read is not an error; the activity text just starts with an empty name.
    const QString name = query.exec() && query.next() ? query.value(0).toString() : QString();
    query.finish();
    if (!appendActivity(db, stamp,
                        {QStringLiteral("减免"), reduction.childId,
                         QStringLiteral("%1：第%2项 %3，%4 起%5；已有账单 %6 张")
                             .arg(name)
                             .arg(saved.column)
                             .arg(reasonOf(saved), saved.from.toString(QStringLiteral("yyyy-MM-dd")),
                                  saved.to.isValid()
                                      ? QStringLiteral(" 至 ") + saved.to.toString(QStringLiteral("yyyy-MM-dd"))
                                      : QString())
                             .arg(lines)},
                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

} // namespace shouju::bills
