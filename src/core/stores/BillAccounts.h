#pragma once

#include "core/base/Result.h"
#include "core/records/Receipt.h"
#include "core/stores/ActivityLog.h"
#include "core/text/Money.h"
#include "core/text/Percent.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace shouju {

using Fees = std::array<Money, 6>;

Money sumOf(const Fees& fees);
Fees operator-(const Fees& a, const Fees& b);
Fees& operator+=(Fees& a, const Fees& b);

// A bill with its reduction lines and what receipts paid on it, per fee column.
struct BillState
{
    qint64 billId = 0;
    qint64 childId = 0;
    QString kind;
    QString period;
    QDate first; // the period's first day: bills are paid oldest first
    Fees planned{};
    Fees reduced{};
    Fees paid{};
    Fees net() const { return planned - reduced; }
    // What is still owed; below zero where more was paid than owed.
    Fees open() const { return net() - paid; }
};

// A child's bills, oldest first, and the credit (预收) per fee column that
// receipts paid beyond them and no bill has taken yet.
struct ChildAccount
{
    qint64 childId = 0;
    // The office bills this child: it has a bill, or its class has a plan.
    bool usesBills = false;
    std::vector<BillState> bills;
    Fees credit{};
    // What the open bills still ask, per fee column (nothing below zero).
    Fees owed() const;
};

// A standing reduction of a child: over the periods that begin from `from` to
// `to` (no end when invalid), a fixed amount or a percentage off a fee column.
struct StandingReduction
{
    qint64 id = 0;
    qint64 childId = 0;
    int column = 1; // 1–6
    Money amount;   // used when percent is 0
    Percent percent; // used unless zero
    QDate from;
    QDate to;
    QString reason;
};

namespace bills {

// The reasons of the reduction lines a leaving's refund and the free final
// year make: lines of their own, never taken for sibling lines.
inline const QString kLeavingLine = QStringLiteral("离园退费");
inline const QString kFreeYearLine = QStringLiteral("免保教费");

// "2026年9月" for "2026-09", "2026年秋季" for "2026-秋".
QString periodLabel(const QString& period);

// The bills of the children of these keys (every bill when none are given), oldest first per child.
std::optional<std::vector<BillState>> billStates(const QSqlDatabase& db, const std::vector<qint64>& childIds,
                                                 QString* error);
std::optional<ChildAccount> accountOf(const QSqlDatabase& db, qint64 childId, QString* error);

// The child of the register a receipt pays for: the one of its name (and
// 学号 when it has one; the class when that leaves more than one); 0 when
// there is none or no single one.
qint64 childPaying(const QSqlDatabase& db, const ReceiptRecord& record, QString* error);
// How many children of the register that look-up leaves: 0 none, 1 the one
// it pays for, more when the receipt must say which (its 学号).
int childrenMatching(const QSqlDatabase& db, const ReceiptRecord& record, QString* error);

// Inside the caller's transaction: the receipt's fees go to the open bills
// of the child it pays for, per column, oldest bill first; what is left over
// becomes the child's credit. Nothing for a child the office does not bill,
// or for amounts below zero (a reversal). With registerNew, a name the
// register does not know yet is added first (新增幼儿, logged), so that the
// receipt pays for the child it was written for. An error text, or an empty one.
QString allocate(const QSqlDatabase& db, qint64 receiptId, const ReceiptRecord& record, const ActivityStamp& stamp,
                 bool registerNew = false);
// SQL true for a receipt row (of that alias) whose child the office bills;
// one value to bind: kAllClasses.
QString billedChildCondition(const QString& alias);
// Inside the caller's transaction: allocate for stored receipts (restored
// ones), leaving out the voided and the reversed.
QString allocateStored(const QSqlDatabase& db, const std::vector<qint64>& receiptIds, const ActivityStamp& stamp);
// Inside the caller's transaction: what these receipts paid goes back to the
// bills and credit they paid (a voided, reversed, deleted or changed receipt).
QString release(const QSqlDatabase& db, const std::vector<qint64>& receiptIds);

// The child's standing reductions, in the order they were made.
std::optional<std::vector<StandingReduction>> standingOf(const QSqlDatabase& db, qint64 childId, QString* error);
// Saves a standing reduction (logged 减免) and puts its line on the child's
// bills already made for periods in its range.
Status addStanding(const QSqlDatabase& db, const StandingReduction& reduction, const ActivityStamp& stamp);
// Ends a standing reduction with the periods that begin on or before last
// (logged 结束减免): its lines on the bills of later periods go to nothing,
// those bills ask their full amount again and the child's credit pays them.
Status endStanding(const QSqlDatabase& db, qint64 standingId, QDate last, const ActivityStamp& stamp);
// Removes a standing reduction that no bill carries (logged 删除减免); one a
// bill carries is refused, naming how many, with the way to end it instead.
Status removeStanding(const QSqlDatabase& db, qint64 standingId, const ActivityStamp& stamp);
// The child's standing reductions of the same column whose periods meet this one's.
std::vector<StandingReduction> overlapping(const std::vector<StandingReduction>& standing,
                                           const StandingReduction& reduction);

// The amount a reduction takes off a planned fee: never more than the fee.
Money reductionOn(const StandingReduction& reduction, Money planned);
// A bill whose amounts, or whose child's standing reductions, changed.
struct BillToRestand
{
    qint64 childId = 0;
    qint64 billId = 0;
    QDate first; // its period's first day
    Fees planned{};
};
// Inside the caller's transaction: the lines of the children's standing
// reductions on these bills: each line follows its bill's amounts (updated in
// place, made where missing, never more than the column asks after the lines
// before it), in the order the reductions were made; *made counts the lines
// made. Two reads whatever the number of bills; the writes go with the next round trip.
QString applyStanding(const QSqlDatabase& db, const std::vector<BillToRestand>& bills, const ActivityStamp& stamp,
                      qint64* made = nullptr);

// Inside the caller's transaction: wherever one of these children holds
// credit in a column in which a bill of theirs is still open, the credit pays
// it, oldest bill first, as payments of the receipts it came from. Credit and
// an open bill of the same column never stand side by side.
QString rebalance(const QSqlDatabase& db, const std::vector<qint64>& childIds, const ActivityStamp& stamp);

// Inside the caller's transaction: what receipts paid on these bills beyond
// a column's amount less its reductions becomes the child's credit, the
// latest payment first. A few reads whatever the number; the writes go with
// the next round trip.
QString creditOverpaid(const QSqlDatabase& db, const std::vector<BillToRestand>& bills, const ActivityStamp& stamp);
// A bill just made, with the sibling lines it carries.
struct NewBill
{
    qint64 childId = 0;
    qint64 billId = 0;
    QDate periodFirst;
    Fees planned{};
    Fees siblingLines{};
    QString siblingReason;
    Fees freeYear{}; // the most the free final year waives, after the other lines
};
// Inside the caller's transaction, for bills just made, in their order: the
// sibling lines, the standing reductions' lines, then the credit the rest
// takes (a child's credit is taken by its bills in that order). A few reads
// whatever the number of bills; the writes go with the caller's next round
// trip. lines counts the lines made.
QString settleNewBills(const QSqlDatabase& db, const std::vector<NewBill>& bills, const ActivityStamp& stamp,
                       qint64* lines);

// "保育费 1200 伙食费 300": the amounts above zero, under the office's fee titles (收费N where one is blank).
QString describeFees(const Fees& fees, const QStringList& feeTitles);
// "2026年9月 保育费 1200 伙食费 300；2026年10月 …" for the open bills, under the office's fee titles.
QString describeOwed(const ChildAccount& account, const QStringList& feeTitles);

} // namespace bills

} // namespace shouju
