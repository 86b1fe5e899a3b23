/*
 * Row helpers shared by the bill stores. They read amounts, fee columns and standing reductions
 * from query rows, build the payment and reduction-line inserts, lock a child's bills on a server,
 * and reckon what a standing reduction takes off a bill. standingOfChildrenSql selects YouID
 * first, so standingFrom hands standingRow its columns from index 1.
 */
#include "core/stores/BillRows.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Statement.h"

#include <QDate>
#include <QVariant>

#include <algorithm>

namespace shouju::bills::rows {

Money amountOf(const QVariant& value)
{
    // Text that does not parse as an amount gives zero rather than an error.
    return Money::fromDecimalText(value.toString()).value_or(Money{});
}

int columnIndex(const QVariant& value)
{
    const int column = value.toInt();
    // Example: a stored 3 gives 2; a stored 0 or 7 gives -1.
    return column >= 1 && column <= 6 ? column - 1 : -1;
}

QString insertPayment(Statement& query, qint64 receiptId, qint64 childId, qint64 billId, int column, Money amount,
                      const ActivityStamp& stamp, bool later)
{
    query.prepare(QStringLiteral("insert into BillPayments (DanBiaoID, YouID, BillID, FeeColumn, Amount, CreatedAt, "
                                 "CreatedBy) values (?, ?, ?, ?, ?, ?, ?)"));
    // Bound in the order of the insert's columns.
    for (const QVariant& v : QVariantList{receiptId, childId, billId, column, amount.toText(), stamp.when, stamp.user})
        query.addBindValue(v);
    // With later, the insert is queued for the next round trip; otherwise it runs now.
    return (later ? query.execLater() : query.exec()) ? QString() : query.lastError().text();
}

QString holdBills(const QSqlDatabase& db, const std::vector<qint64>& childIds)
{
    // On a file database, or with no children, nothing is sent.
    if (!dialect::isServer(db) || childIds.empty())
        return {};
    Statement lock(db);
    // The rows are locked in BillID order, so two transactions locking overlapping children take
    // the locks in the same order.
    lock.prepare(QStringLiteral("select count(*) from (select 1 from Bills where YouID in (%1) order by BillID for "
                                "update) held")
                     .arg(keyList(childIds)));
    return lock.execLater() ? QString() : lock.lastError().text();
}

const QString& reductionLineInsert()
{
    // Built once and shared by every caller.
    static const QString sql = QStringLiteral("insert into BillReductions (BillID, FeeColumn, Amount, Reason, "
                                              "CreatedAt, CreatedBy, StandingID) values (?, ?, ?, ?, ?, ?, ?)");
    return sql;
}

StandingReduction standingRow(const Statement& query, qint64 childId, int first)
{
    StandingReduction r;
    r.id = query.value(first).toLongLong();
    r.childId = childId;
    r.column = query.value(first + 1).toInt();
    r.amount = amountOf(query.value(first + 2));
    // A percentage that does not parse counts as zero, so the fixed amount is used.
    r.percent = Percent::fromText(query.value(first + 3).toString()).value_or(Percent());
    r.from = QDate::fromString(query.value(first + 4).toString(), QStringLiteral("yyyy-MM-dd"));
    // A date that does not parse is invalid; for the end date that means the reduction has no end.
    r.to = QDate::fromString(query.value(first + 5).toString(), QStringLiteral("yyyy-MM-dd"));
    r.reason = query.value(first + 6).toString();
    return r;
}

QString standingOfChildrenSql(const std::vector<qint64>& childIds)
{
    return QStringLiteral("select YouID, StandingID, FeeColumn, Amount, Percent, FromDate, ToDate, Reason from "
                          "StandingReductions where YouID in (%1) order by StandingID")
        .arg(keyList(childIds));
}

QHash<qint64, std::vector<StandingReduction>> standingFrom(Statement& query)
{
    QHash<qint64, std::vector<StandingReduction>> standing;
    while (query.next()) {
        const qint64 child = query.value(0).toLongLong();
        standing[child].push_back(standingRow(query, child, 1));
    }
    return standing;
}

bool covers(const StandingReduction& reduction, QDate periodFirst)
{
    // Both ends are inclusive; a period with no valid first day is never covered.
    return periodFirst.isValid() && periodFirst >= reduction.from &&
           (!reduction.to.isValid() || periodFirst <= reduction.to);
}

Money standingOff(const StandingReduction& reduction, QDate periodFirst, const Fees& planned, const Fees& taken)
{
    if (reduction.column < 1 || reduction.column > 6 || !covers(reduction, periodFirst))
        return {};
    const std::size_t column = std::size_t(reduction.column - 1);
    // Example: planned 1000 with 900 already taken and a reduction of 200 gives 100; with all 1000
    // taken it gives 0, never below.
    return std::max(Money{}, std::min(reductionOn(reduction, planned[column]), planned[column] - taken[column]));
}

QString reasonOf(const StandingReduction& reduction)
{
    // A percentage gives its text followed by %, a fixed amount its text followed by 元; the
    // reduction's own reason, if any, comes first with a space.
    const QString how = !reduction.percent.isZero() ? QStringLiteral("%1%").arg(reduction.percent.toText())
                                              : reduction.amount.toText() + QStringLiteral("元");
    return reduction.reason.isEmpty() ? how : reduction.reason + u' ' + how;
}

std::vector<qint64> childrenOf(const std::vector<BillToRestand>& bills)
{
    std::vector<qint64> children;
    for (const BillToRestand& bill : bills)
        children.push_back(bill.childId);
    // Sorted first, because std::unique only drops repeats that stand next to each other.
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    return children;
}

} // namespace shouju::bills::rows
