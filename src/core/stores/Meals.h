#pragma once

#include "core/base/Result.h"
#include "core/records/Receipt.h"
#include "core/stores/ActivityLog.h"
#include "core/text/CapitalAmount.h"
#include "core/text/Money.h"

#include <QDate>
#include <QHash>
#include <QSqlDatabase>

#include <optional>
#include <vector>

namespace shouju {

// A child's attendance mark on a school day; present is no mark at all.
namespace attendance {
inline const QString kAbsent = QStringLiteral("缺");
inline const QString kSick = QStringLiteral("病");
inline const QString kPersonal = QStringLiteral("事");
} // namespace attendance

// How a day differs from the weekday calendar.
namespace daykind {
inline const QString kHoliday = QStringLiteral("放假"); // a weekday without school
inline const QString kMakeUp = QStringLiteral("补课");  // a weekend day with school
} // namespace daykind

// A child's meal refund for a month: what the attendance and the plan's rule
// give now, and what was settled before.
struct MealRefund
{
    qint64 childId = 0;
    QString name;
    QString className;
    int days = 0;
    int presentDays = 0; // the month's school days the child was present (fed)
    Money amount;
    int settledDays = 0;
    Money settled;
    Money difference() const { return amount - settled; }
};

namespace meals {

// The school days of a month: its weekdays, less the holidays, with the make-up days, in order.
std::optional<std::vector<QDate>> schoolDays(const QSqlDatabase& db, QDate month, QString* error);

// The children of a class enrolled some day between first and last (started
// by last, not left before first), by their names' initials: key and name.
std::optional<std::vector<std::pair<qint64, QString>>> classChildren(const QSqlDatabase& db, const QString& className,
                                                                     QDate first, QDate last, QString* error);
// Marks a day 放假 or 补课; an empty kind makes it an ordinary day again.
Status setDayKind(const QSqlDatabase& db, QDate day, const QString& kind);

// Marks a child's day (缺, 病 or 事); an empty mark: present.
Status setMark(const QSqlDatabase& db, qint64 childId, QDate day, const QString& mark, const ActivityStamp& stamp);
// Marks every one of these children present on day (their marks removed), in one statement.
Status clearMarks(const QSqlDatabase& db, const std::vector<qint64>& children, QDate day);
// The marks of these children from first to last, by child and day.
std::optional<QHash<qint64, QHash<QDate, QString>>> marksOf(const QSqlDatabase& db, const std::vector<qint64>& children,
                                                            QDate first, QDate last, QString* error);

// The absent school days a rule refunds: those in runs of at least minRun
// consecutive absent school days (weekends and holidays between them do not
// break a run), only 病假 ones when sickOnly (another absence breaks the run).
int refundableDays(const std::vector<QDate>& schoolDays, const QHash<QDate, QString>& marks, int minRun,
                   bool sickOnly);

// Each child of the register (of a class, or all) whose plan for the month
// has a meal price: its refund now and what was settled before.
std::optional<std::vector<MealRefund>> refunds(const QSqlDatabase& db, QDate month, const QString& className,
                                               QString* error);
// Settles the differences in one transaction, logged (伙食费结算): each as a
// row of its own and as the child's credit in the meal column, which the next
// bill takes. Settling again settles only what changed since.
Status settle(const QSqlDatabase& db, QDate month, const std::vector<MealRefund>& refunds, int mealColumn,
              const ActivityStamp& stamp, qint64* settled);

// A child's refund paid out on a receipt of its own (a negative meal fee): in
// one transaction the receipt under the next number and the settlement of the
// difference, which then is no credit; logged (伙食费退费收据). *number is the receipt's number.
SaveOutcome refundByReceipt(const QSqlDatabase& db, QDate month, const MealRefund& refund, int mealColumn, CapitalStyle style,
                            const ActivityStamp& stamp, QString* number);

// Inside the caller's transaction, for a receipt that paid out a month's meal
// refund (its remark "伙食费退费 2026-10（3 天）" and a total below zero): its
// refund goes back to the month's settlement of the child (sign -1: the
// receipt voided, reversed or deleted; the settlement then offers it again),
// or is taken again (+1: the receipt restored, or its reversal voided).
// Nothing for any other receipt.
QString settleRefundReceipt(const QSqlDatabase& db, const ReceiptRecord& record, int sign, const ActivityStamp& stamp);

} // namespace meals

} // namespace shouju
