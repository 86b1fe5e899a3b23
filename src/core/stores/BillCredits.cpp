/*
 * Moves fee money between a child's bills and its credit, which is kept as the BillPayments rows
 * whose BillID is 0. The credits of a run of children are read once, oldest first, into vectors
 * that takeCredit lowers in place. payFromCredit writes a payment on the bill for each part taken
 * and notes each credit it touches in CreditsTaken, so writeCreditsLeft writes each credit's final
 * amount once, at the end. rebalance lets held credit pay open bills, creditOverpaid turns what
 * bills were paid beyond their amount into credit, and settleNewBills puts the reduction lines on
 * new bills before their credit pays them. Writes are queued with execLater and go with the
 * caller's next round trip.
 */
#include "core/stores/BillAccounts.h"

#include "core/data/Database.h"
#include "core/data/Statement.h"
#include "core/stores/BillRows.h"

#include <QHash>
#include <QSet>
#include <QVariant>

#include <algorithm>

namespace shouju::bills {

using namespace rows;

namespace {

// A payment of a child's credit (BillID 0), its amount what is left of it.
struct Credit
{
    qint64 paymentId;
    qint64 receiptId;
    // An index 0–5, as columnIndex gives it; rows store the column as 1–6, hence the +1 wherever a
    // payment is inserted.
    int column;
    // Lowered in place as bills take from it; the stored row is only brought to this amount by
    // writeCreditLeft.
    Money amount;
};

// What of the credits, oldest first, pays wanted, per column: the part of
// each credit taken (its amount left is lowered by it).
std::vector<std::pair<Credit*, Money>> takeCredit(std::vector<Credit>& credits, Fees wanted)
{
    // Example: 500 wanted in column 0 and credits of 300 and 400 there, oldest first: the first
    // gives all 300, the second gives 200 and is left with 200.
    std::vector<std::pair<Credit*, Money>> taken;
    for (Credit& credit : credits) {
        Money& want = wanted[std::size_t(credit.column)];
        const Money use = std::min(want, credit.amount);
        // A column wanted at zero or below, or a credit already used up, takes nothing and is not
        // listed.
        if (use <= Money{})
            continue;
        want = want - use;
        credit.amount = credit.amount - use;
        // The pointers point into the credits vector, so that vector must not grow or shrink while
        // they are in use.
        taken.emplace_back(&credit, use);
    }
    return taken;
}

// A credit as it is left: its amount, or gone when nothing is; with the next round trip.
QString writeCreditLeft(Statement& query, const Credit& credit)
{
    // A credit that is used up is deleted rather than kept at zero.
    if (credit.amount > Money{}) {
        query.prepare(QStringLiteral("update BillPayments set Amount=? where PaymentID=?"));
        query.addBindValue(credit.amount.toText());
    } else {
        query.prepare(QStringLiteral("delete from BillPayments where PaymentID=?"));
    }
    query.addBindValue(credit.paymentId);
    return query.execLater() ? QString() : query.lastError().text();
}

// The credits taken from by a run of bills, each once, in the order first taken.
struct CreditsTaken
{
    // Pointers into the vectors that creditsOf read; ids keeps a credit from being listed twice
    // when several bills take from it.
    std::vector<Credit*> used;
    QSet<qint64> ids;
};

// What a bill wants of its child's credits (oldest first), as payments of
// the receipts they came from; with the next round trip.
QString payFromCredit(Statement& query, std::vector<Credit>& credits, qint64 childId, qint64 billId,
                      const Fees& wanted, const ActivityStamp& stamp, CreditsTaken& taken)
{
    for (const auto& [credit, use] : takeCredit(credits, wanted)) {
        if (!taken.ids.contains(credit->paymentId)) {
            taken.ids.insert(credit->paymentId);
            taken.used.push_back(credit);
        }
        // The bill's payment is stored under the receipt the credit came from, and marked to go
        // with the next round trip.
        if (const QString failed =
                insertPayment(query, credit->receiptId, childId, billId, credit->column + 1, use, stamp, true);
            !failed.isEmpty())
            return failed;
    }
    return {};
}

// The credits taken from, as they are left; with the next round trip.
QString writeCreditsLeft(Statement& query, const CreditsTaken& taken)
{
    for (const Credit* credit : taken.used)
        if (const QString failed = writeCreditLeft(query, *credit); !failed.isEmpty())
            return failed;
    return {};
}

// The credits of these children (BillID 0), oldest first, by child.
std::optional<QHash<qint64, std::vector<Credit>>> creditsOf(Statement& query, const std::vector<qint64>& children)
{
    QHash<qint64, std::vector<Credit>> credits;
    // Ordered by PaymentID, so each child's credits come oldest first and are taken in that order.
    if (!query.exec(QStringLiteral("select PaymentID, DanBiaoID, YouID, FeeColumn, Amount from BillPayments where "
                                   "BillID=0 and YouID in (%1) order by PaymentID")
                        .arg(keyList(children))))
        return std::nullopt;
    // Rows whose fee column is outside 1–6 are left out and are never taken.
    while (query.next())
        if (const int column = columnIndex(query.value(3)); column >= 0)
            credits[query.value(2).toLongLong()].push_back(
                {query.value(0).toLongLong(), query.value(1).toLongLong(), column, amountOf(query.value(4))});
    // Frees the result so the same Statement can go on to prepare the writes.
    query.finish();
    return credits;
}

} // namespace

QString rebalance(const QSqlDatabase& db, const std::vector<qint64>& childIds, const ActivityStamp& stamp)
{
    if (childIds.empty())
        return {};
    // The bills are locked before the credits are read, so another desk paying the same child
    // waits until this transaction commits.
    if (const QString held = holdBills(db, childIds); !held.isEmpty())
        return held;
    Statement query(db);
    auto credits = creditsOf(query, childIds);
    if (!credits)
        return query.lastError().text();
    // What a child's credits come to per column; a bill takes no more than that.
    QHash<qint64, Fees> credit;
    for (auto it = credits->cbegin(); it != credits->cend(); ++it)
        for (const Credit& c : *it)
            credit[it.key()][std::size_t(c.column)] += c.amount;
    // Only children holding some credit above zero have their bills read.
    std::vector<qint64> holders;
    for (auto it = credit.cbegin(); it != credit.cend(); ++it)
        if (std::any_of(it->begin(), it->end(), [](Money m) { return m > Money{}; }))
            holders.push_back(it.key());
    if (holders.empty())
        return {};
    std::sort(holders.begin(), holders.end());
    QString error;
    const auto states = billStates(db, holders, &error);
    if (!states)
        return error;
    CreditsTaken taken;
    for (const BillState& bill : *states) {
        // The child's credit not yet spoken for; each bill lowers it, so later bills of the child
        // get only what the earlier ones left.
        Fees& left = credit[bill.childId];
        const Fees open = bill.open();
        Fees wanted{};
        bool any = false;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            // Example: credit of 300 in a column, and bills open 200 then 500, oldest first: the
            // first wants 200 and left falls to 100, so the second wants 100. An overpaid column,
            // whose open amount is below zero, wants nothing.
            wanted[i] = std::max(Money{}, std::min(open[i], left[i]));
            left[i] = left[i] - wanted[i];
            any = any || wanted[i] > Money{};
        }
        if (any)
            if (const QString failed = payFromCredit(query, (*credits)[bill.childId], bill.childId, bill.billId,
                                                     wanted, stamp, taken);
                !failed.isEmpty())
                return failed;
    }
    // The credit rows are written only after every bill has taken from them.
    return writeCreditsLeft(query, taken);
}

QString creditOverpaid(const QSqlDatabase& db, const std::vector<BillToRestand>& bills, const ActivityStamp& stamp)
{
    if (bills.empty())
        return {};
    QString error;
    // Every bill of these children is read; only the given bills are kept below.
    const auto states = billStates(db, childrenOf(bills), &error);
    if (!states)
        return error;
    QSet<qint64> wanted;
    for (const BillToRestand& bill : bills)
        wanted.insert(bill.billId);
    QHash<qint64, std::pair<qint64, Fees>> excessOf; // bill → its child and what was paid beyond, per column
    for (const BillState& bill : *states) {
        if (!wanted.contains(bill.billId))
            continue;
        Fees excess{};
        bool any = false;
        for (std::size_t column = 0; column < excess.size(); ++column) {
            // The excess is the open amount negated, where that amount is below zero.
            excess[column] = std::max(Money{}, Money{} - bill.open()[column]);
            any = any || excess[column] > Money{};
        }
        if (any)
            excessOf.insert(bill.billId, {bill.childId, excess});
    }
    if (excessOf.isEmpty())
        return {};
    std::vector<qint64> overpaid(excessOf.keyBegin(), excessOf.keyEnd());
    std::sort(overpaid.begin(), overpaid.end());
    Statement query(db);
    // Latest payment first, so the newest money on a bill is the first to become credit.
    if (!query.exec(QStringLiteral("select PaymentID, BillID, DanBiaoID, FeeColumn, Amount from BillPayments where "
                                   "BillID in (%1) order by PaymentID desc")
                        .arg(keyList(overpaid))))
        return query.lastError().text();
    struct Payment
    {
        qint64 id;
        qint64 billId;
        qint64 receiptId;
        int column;
        Money amount;
    };
    std::vector<Payment> payments;
    while (query.next())
        if (const int column = columnIndex(query.value(3)); column >= 0)
            payments.push_back({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toLongLong(),
                                column, amountOf(query.value(4))});
    query.finish();
    // The latest payment first becomes credit, as the receipt's own.
    for (const Payment& payment : payments) {
        auto& [childId, excess] = excessOf[payment.billId];
        Money& left = excess[std::size_t(payment.column)];
        // This column's excess has already been moved, so older payments on it stay whole.
        if (left <= Money{})
            continue;
        // Example: a column asks 1000 and was paid 800 (payment 5) and 400 (payment 9), so the
        // excess is 200. Payment 9 is lowered to 200, a credit of 200 is made for its receipt, and
        // payment 5 is left whole.
        const Money moved = std::min(left, payment.amount);
        left = left - moved;
        // A payment moved whole is deleted rather than kept at zero.
        if (moved == payment.amount) {
            query.prepare(QStringLiteral("delete from BillPayments where PaymentID=?"));
        } else {
            query.prepare(QStringLiteral("update BillPayments set Amount=? where PaymentID=?"));
            query.addBindValue((payment.amount - moved).toText());
        }
        query.addBindValue(payment.id);
        if (!query.execLater())
            return query.lastError().text();
        // The moved part becomes a BillID 0 row of the same receipt and child.
        if (const QString failed =
                insertPayment(query, payment.receiptId, childId, 0, payment.column + 1, moved, stamp, true);
            !failed.isEmpty())
            return failed;
    }
    return {};
}

QString settleNewBills(const QSqlDatabase& db, const std::vector<NewBill>& bills, const ActivityStamp& stamp,
                       qint64* lines)
{
    if (bills.empty())
        return {};
    // Each child is listed once, so its standing reductions and credits are read once for all its
    // bills.
    std::vector<qint64> children;
    for (const NewBill& bill : bills)
        children.push_back(bill.childId);
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    Statement query(db);
    if (!query.exec(standingOfChildrenSql(children)))
        return query.lastError().text();
    // standingFrom reads the standing rows to the end before the same statement reads the credits.
    const QHash<qint64, std::vector<StandingReduction>> standing = standingFrom(query);
    auto credits = creditsOf(query, children);
    if (!credits)
        return query.lastError().text();
    query.finish();
    // Binds the values in order to the statement just prepared and queues it.
    const auto later = [&query](const QVariantList& values) {
        for (const QVariant& v : values)
            query.addBindValue(v);
        return query.execLater() ? QString() : query.lastError().text();
    };
    CreditsTaken creditsTaken;
    for (const NewBill& bill : bills) {
        // What the lines so far take off each column; each later line is capped by what is left of
        // the planned fee.
        Fees reduced = bill.siblingLines;
        for (int column = 0; column < 6; ++column) {
            if (bill.siblingLines[std::size_t(column)] <= Money{})
                continue;
            query.prepare(reductionLineInsert());
            if (const QString failed = later({bill.billId, column + 1, bill.siblingLines[std::size_t(column)].toText(),
                                              bill.siblingReason, stamp.when, stamp.user, QVariant()});
                !failed.isEmpty())
                return failed;
            // Only counted when a counter is given; *lines is added to, not reset.
            if (lines)
                ++*lines;
        }
        // In the order the reductions were made, so the earlier ones take first when a column runs
        // short.
        for (const StandingReduction& reduction : standing.value(bill.childId)) {
            const Money off = standingOff(reduction, bill.periodFirst, bill.planned, reduced);
            if (off <= Money{})
                continue;
            reduced[std::size_t(reduction.column - 1)] += off;
            query.prepare(reductionLineInsert());
            // Unlike the sibling and free-year lines, a standing line carries its StandingID.
            if (const QString failed = later({bill.billId, reduction.column, off.toText(), reasonOf(reduction),
                                              stamp.when, stamp.user, reduction.id});
                !failed.isEmpty())
                return failed;
            if (lines)
                ++*lines;
        }
        for (std::size_t column = 0; column < 6; ++column) {
            // Example: planned 1200, a sibling line of 100 and a standing 10% line of 120 leave
            // 980, so a free year of 1200 makes a line of 980.
            const Money off = std::min(bill.freeYear[column], bill.planned[column] - reduced[column]);
            if (off <= Money{})
                continue;
            reduced[column] += off;
            query.prepare(reductionLineInsert());
            if (const QString failed = later({bill.billId, int(column) + 1, off.toText(), kFreeYearLine, stamp.when,
                                              stamp.user, QVariant()});
                !failed.isEmpty())
                return failed;
            if (lines)
                ++*lines;
        }
        // A child without credit rows has its new bills left open.
        const auto held = credits->find(bill.childId);
        if (held == credits->end())
            continue;
        // The credits are lowered in place, so a child's later bills in the list take only what
        // its earlier ones left.
        if (const QString failed =
                payFromCredit(query, *held, bill.childId, bill.billId, bill.planned - reduced, stamp, creditsTaken);
            !failed.isEmpty())
            return failed;
    }
    return writeCreditsLeft(query, creditsTaken);
}

} // namespace shouju::bills
