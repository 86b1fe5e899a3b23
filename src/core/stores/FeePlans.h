#pragma once

#include "core/base/Result.h"
#include "core/records/FeePlan.h"
#include "core/stores/ActivityLog.h"
#include "core/text/Money.h"
#include "core/text/Percent.h"

#include <QDate>
#include <QSqlDatabase>

#include <optional>
#include <vector>

namespace shouju {

// The free final pre-school year on a plan: the care fee of its bills
// waived, in full at a public kindergarten, up to the public standard (per
// month) at a private one; for every child of the class, or (a mixed class)
// only those of at least `age` on the cut-off day of the school year.
struct FreeYearRule
{
    bool on = false;
    bool publicSchool = true;
    Money standard; // a month's public standard, for a private kindergarten
    std::array<bool, 6> columns{};
    int age = 0; // 0: every child of the class
    int cutMonth = 8;
    int cutDay = 31;
    QString text() const;
    // "" (none), "公办;列=1", "民办 500;列=1;年龄=5;截止=08-31"; why, when it does not read.
    static std::optional<FreeYearRule> fromText(const QString& text, QString* why);
    // Whether a child of that birthday is in its final year in the period that begins that day.
    bool covers(QDate periodFirst, const std::optional<QDate>& born) const;
    // The most it waives of a column of a bill of that many months.
    Money limit(Money planned, int months) const;
};

// A plan as the bills read it: amounts exact, the day a date.
struct FeePlan
{
    qint64 id = 0;
    QString className; // a class, or kAllClasses
    QString periodKind;
    QDate validFrom;
    std::array<Money, 6> fees{};
    Percent siblingPercent; // off every sibling from the second child on
    int siblingColumn = 0;  // 1–6; 0: every column
    Money mealPrice;        // per school day of the meal column; 0: no refunds
    int mealMinRun = 1;     // refunded only in runs of at least this many absent school days
    bool mealSickOnly = false;
    FreeYearRule freeYear;
};

namespace feeplans {

// Every plan, by class, period kind and first day.
std::optional<std::vector<FeePlan>> all(const QSqlDatabase& db, QString* error);

// A plan from its texts; why not, when a text is not what it must be (an
// amount, a day, a percentage, a column, a known period kind).
std::optional<FeePlan> fromRecord(const FeePlanRecord& record, QString* why);

// Saves a plan, logged. A plan of the same class, period kind and first day is
// replaced; any other first day is a plan of its own, so that the periods
// before it keep the plan they had.
SaveOutcome save(const QSqlDatabase& db, const FeePlanRecord& record, const ActivityStamp& stamp);

// The plan a class's period beginning on that day falls under: the class's own
// plan of that kind with the latest first day not after it, else the one for
// every class; nothing when neither has begun.
std::optional<FeePlan> planFor(const std::vector<FeePlan>& plans, const QString& className, const QString& kind,
                               QDate periodStart);

} // namespace feeplans

} // namespace shouju
