#pragma once

#include "core/records/FeePlan.h"

namespace shouju::test {

// A plan from 1 September 2026 asking the first two fee columns (either may be empty).
inline FeePlanRecord planFromSeptember(const QString& banji, const QString& first, const QString& second,
                                       const QString& kind = periodkind::kMonthly)
{
    FeePlanRecord r;
    r.BanJi = banji;
    r.PeriodKind = kind;
    r.ValidFrom = QStringLiteral("2026-09-01");
    r.fei[0] = first;
    r.fei[1] = second;
    return r;
}

// Every class pays 400 a month for meals and gets the day's price back for
// each absent school day in runs of at least minRun days.
inline FeePlanRecord mealPlan(const QString& price, const QString& minRun)
{
    FeePlanRecord r = planFromSeptember(kAllClasses, {}, QStringLiteral("400"));
    r.MealPrice = price;
    r.MealMinRun = minRun;
    return r;
}

} // namespace shouju::test
