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
