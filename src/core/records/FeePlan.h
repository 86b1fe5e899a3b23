#pragma once

#include "core/records/Record.h"

#include <array>

namespace shouju {

// A row of FeePlans: what a class owes per period from a day on. A change
// from a later day is a new row; earlier periods keep the plan they had.
struct FeePlanRecord
{
    QString BanJi;      // a class of the settings, or kAllClasses
    QString PeriodKind; // 每月, 每学期 or 一次性
    QString ValidFrom;  // yyyy-MM-dd
    std::array<QString, 6> fei;
    QString SiblingPercent; // from the second child of a family on, this percentage off
    QString SiblingColumn;  // the fee column (1–6) it comes off; 0 or empty: every column
    QString MealPrice;      // the meal column's price per school day, refunded for absences
    QString MealMinRun;     // only runs of at least this many absent school days are refunded (1: every day)
    QString MealSickOnly;   // "1": only 病假 days count
    QString FreeYear;       // the free final year's rule: "公办;列=1" or "民办 500;列=1;年龄=5;截止=08-31"
};

inline const QString kAllClasses = QStringLiteral("全部班级");
namespace periodkind {
inline const QString kMonthly = QStringLiteral("每月");
inline const QString kTerm = QStringLiteral("每学期");
inline const QString kOnce = QStringLiteral("一次性");
} // namespace periodkind

const RecordTable<FeePlanRecord>& feePlanRecord();

} // namespace shouju
