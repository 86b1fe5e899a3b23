#pragma once

// What the bill accounts' files share: reading amounts and fee columns,
// writing payments and reduction lines, holding a child's bills, reading and
// reckoning standing reductions. Only for the stores of bills.

#include "core/stores/BillAccounts.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <vector>

namespace shouju {

class Statement;
struct ActivityStamp;

namespace bills::rows {

// A stored amount; one that is no amount counts as nothing.
Money amountOf(const QVariant& value);
// A stored fee column (1–6) as an index 0–5; -1 for anything else.
int columnIndex(const QVariant& value);
// A payment row of a receipt on a bill (BillID 0: the child's credit); later: with the next round trip.
QString insertPayment(Statement& query, qint64 receiptId, qint64 childId, qint64 billId, int column, Money amount,
                      const ActivityStamp& stamp, bool later = false);
// On a server the children's bills are held (their rows locked, in key order)
// until the caller's commit, so that two desks paying one child read and pay
// its bills one after the other; the wait is bounded by the connection's
// lock_timeout. Goes with the next statement. On a file the write lock holds them.
QString holdBills(const QSqlDatabase& db, const std::vector<qint64>& childIds);
// The statement of a reduction line: BillID, FeeColumn, Amount, Reason, CreatedAt, CreatedBy, StandingID.
const QString& reductionLineInsert();
// A standing reduction from its columns StandingID, FeeColumn, Amount, Percent, FromDate, ToDate, Reason, from first on.
StandingReduction standingRow(const Statement& query, qint64 childId, int first);
// The statement of these children's standing reductions, in the order they
// were made, and its rows by child (read to the end).
QString standingOfChildrenSql(const std::vector<qint64>& childIds);
QHash<qint64, std::vector<StandingReduction>> standingFrom(Statement& query);
// Whether a standing reduction covers a bill of the period that starts that day.
bool covers(const StandingReduction& reduction, QDate periodFirst);
// What a standing reduction takes off its column of a bill of that period,
// past what the lines before it took; nothing when it does not cover the period.
Money standingOff(const StandingReduction& reduction, QDate periodFirst, const Fees& planned, const Fees& taken);
// A reduction line's reason: the reduction's own and its amount or percentage.
QString reasonOf(const StandingReduction& reduction);
// The children of these bills, each once, in key order.
std::vector<qint64> childrenOf(const std::vector<BillToRestand>& bills);

} // namespace bills::rows

} // namespace shouju
