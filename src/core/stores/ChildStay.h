#pragma once

#include "core/base/Result.h"
#include "core/stores/ActivityLog.h"
#include "core/stores/BillAccounts.h"
#include "core/text/CapitalAmount.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

#include <optional>
#include <vector>

namespace shouju {

// A share as a fraction: 2/3.
struct Share
{
    qint64 num = 0;
    qint64 den = 1;
    QString text() const { return QStringLiteral("%1/%2").arg(num).arg(den); }
    // The amount's share to the fen, half a fen up.
    Money of(Money amount) const;
    static std::optional<Share> fromText(const QString& text);
};

// How the care fee of the month a child leaves in is refunded, as the
// office's rule in the settings' [离园退费].
struct LeaveRule
{
    enum Kind { Tiers, Whole30Days, HalfMonth } kind = Tiers;
    // Tiers: the first tier whose share of the month's school days the child
    // attended is not more than `attended` refunds `refund` of the month's fee.
    struct Tier
    {
        Share attended;
        Share refund;
    };
    std::vector<Tier> tiers{{{1, 3}, {2, 3}}, {{2, 3}, {1, 3}}};
    QString name() const;
    QString tiersText() const; // "1/3=2/3;2/3=1/3"
    // [离园退费] 规则=分档|满30天|半月, 分档=1/3=2/3;2/3=1/3.
    static LeaveRule fromSettings(const QString& settingsPath);
    static std::optional<std::vector<Tier>> tiersFrom(const QString& text, QString* why);
};
QStringList leaveRuleNames();

// One figure of a leaving, with the rule that made it.
struct LeaveFigure
{
    qint64 billId = 0;
    QString period;
    int column = 1; // 1–6
    Money billed;   // what the bill asks in that column (less its reductions)
    Money refund;   // what comes off
    QString how;    // the rule's working, in the clerk's words
};

// What leaving on a day does, worked out before anything is written.
struct LeavePlan
{
    qint64 childId = 0;
    QString name;
    QString className;
    QDate day;                            // the last day at school
    std::vector<BillState> cancelled;     // bills of periods that begin after the day
    std::vector<LeaveFigure> figures;     // the refunds of the period the day falls in
    int unsettledMealDays = 0;            // absences before the day not settled yet, refunded with it
    Money unsettledMeal;
    Fees creditBefore{};                  // the child's credit now
    Fees creditAfter{};                   // and once left: the refund receipt would pay it out
    Money refundTotal() const;
};

namespace stay {

// The fee column of the care fee (保育费): [主设置] 保育费列, else the column
// titled 保育费 / 保教费 / 保育教育费, else the first.
int careColumn(const QString& settingsPath);

// Works out a leaving on day (the child's last day at school): nothing written.
std::optional<LeavePlan> planLeaving(const QSqlDatabase& db, qint64 childId, QDate day, const LeaveRule& rule,
                                     int careColumn, int mealColumn, QString* error);

// Leaves as planned, in one transaction, logged (离园): the leaving day
// (离园) set, the bills of later periods cancelled (their amounts to
// nothing; what was paid on them becomes credit), the refunds as reduction
// lines "离园退费" on the bill of the day's period, the absences before the
// day settled with it, and the move kept. Refused when the child's bills
// changed since the plan was made.
Status leaveChild(const QSqlDatabase& db, const LeavePlan& plan, const QString& reason, int mealColumn,
                  const ActivityStamp& stamp);

// The child's credit paid out on a receipt of its own under the next number
// (each column's credit negated; method 现金 unless given), which then is no
// credit; logged (退费收据). Refused when the child holds no credit.
SaveOutcome payOutCredit(const QSqlDatabase& db, qint64 childId, const QString& payMethod, CapitalStyle style,
                         const ActivityStamp& stamp, QString* number);

// A child holding care-fee credit past the end of the term it was paid in:
// fees may not be taken ahead across terms, so the office pays it out.
struct CarriedCredit
{
    qint64 childId = 0;
    QString name;
    QString className;
    Money credit;
    QString paidIn; // the term key of the latest payment into it
};
// Every such child on that day (childId 0: all), by class and name.
std::optional<std::vector<CarriedCredit>> creditsAcrossTerm(const QSqlDatabase& db, int careColumn, QDate today,
                                                            QString* error, qint64 childId = 0);
// "保育费预收跨学期：张三 300.00（2026年秋季）…", or empty when there is none.
QString carriedCreditText(const std::vector<CarriedCredit>& carried);

} // namespace stay

} // namespace shouju

