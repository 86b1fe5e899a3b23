#pragma once

#include "core/text/Percent.h"
#include "core/base/Result.h"
#include "core/stores/ActivityLog.h"
#include "core/stores/FeePlans.h"

#include <QDate>
#include <QSqlDatabase>

#include <array>
#include <optional>
#include <vector>

namespace shouju {

// A period bills are made for: a month ("2026-09", 每月 plans) or a term
// ("2026-秋", 每学期 plans).
struct BillPeriod
{
    QString kind;
    QString key;
    QDate first;
    QDate last;
};

// A bill already made whose plan now asks for other amounts: it stays as it
// is until the clerk chooses.
struct BillChange
{
    qint64 billId = 0;
    qint64 childId = 0;
    QString childName;
    std::array<Money, 6> billed{};
    std::array<Money, 6> planNow{};
    Percent siblingPercent; // the plan's, for a sibling line the bill has
};

struct GenerateOutcome
{
    qint64 created = 0;
    qint64 reductions = 0;  // sibling lines made with them
    qint64 withoutPlan = 0; // children of the register with no plan for the period
    qint64 notStarted = 0;  // children whose start comes after the period
    qint64 left = 0;        // children who left before the period began
    std::vector<BillChange> changed;
};

namespace bills {

// The period of a text: "2026-09" a month, "2026-秋" / "2026-春" a term; nothing otherwise.
std::optional<BillPeriod> periodOf(const QString& text);

// The periods bills were made for, newest first (empty when none can be read).
QStringList billedPeriods(const QSqlDatabase& db);
// The first day of a bill's period: of its month or term, or the day of its one-time plan ("2026-09-01").
QDate periodFirstDay(const QString& key);
// Whether a bill of that period kind and key belongs to a chosen period: the
// same key, or a one-time bill whose day falls in it.
bool billIn(const QString& kind, const QString& key, const BillPeriod& chosen);

// Makes the bills of a period that are missing, in one transaction: one per
// child of the register who had started by the period's end (a start date
// that reads as no day counts as started), had not left before it began and
// whose class has a plan of the period's kind. The plan's sibling reduction comes off, as a line of its own,
// for the second and later children of a family (children sharing a guardian
// phone or a guardian name, the eldest first). Bills already made are never
// changed: those whose plan now differs are listed.
Status generate(const QSqlDatabase& db, const BillPeriod& period, const ActivityStamp& stamp, GenerateOutcome* out);

// The clerk's choice after a plan changed: these bills take the plan's
// amounts now, in one transaction, logged (修改应收). Their sibling lines
// follow the new amounts, their standing reductions are made anew, and what
// receipts paid beyond a column's new amount becomes the child's credit. A
// bill that no longer holds the amounts the clerk was shown (changed since)
// is left as it is and its child named in stale.
Status applyChanges(const QSqlDatabase& db, const std::vector<BillChange>& changes, const ActivityStamp& stamp,
                    QStringList* stale = nullptr);
// The same inside the caller's transaction, unlogged; names gets the children of the bills changed.
QString applyChangesWithin(const QSqlDatabase& db, const std::vector<BillChange>& changes, const ActivityStamp& stamp,
                           QStringList* stale, QStringList* names);

} // namespace bills

} // namespace shouju
