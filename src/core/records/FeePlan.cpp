/*
 * Describes the FeePlans table as a RecordTable, built once and shared. Its columns are the key,
 * then the class, the period kind and the start day, then six fee amounts, then the sibling
 * discount, the meal refund settings and the free-year rule. Each column is bound to its
 * FeePlanRecord field.
 */
#include "core/records/FeePlan.h"

namespace shouju {

namespace {

// Field::of needs a plain function pointer, so each instantiation serves one fee column. The index
// is zero-based: fee<0> is fei1 and fee<5> is fei6.
template <int Fee>
QString& fee(FeePlanRecord& r)
{
    return r.fei[Fee];
}

// A typed column is exported, logged and written from the screen.
constexpr unsigned kTyped = Exported | Logged | Edited;

} // namespace

const RecordTable<FeePlanRecord>& feePlanRecord()
{
    using K = ColumnKind;
    using P = FeePlanRecord;
    // The six fee columns add BlankIsZero, so a blank fee is written as 0. MealPrice is also Money
    // but lacks BlankIsZero, so a blank price stays blank. The final false means no recycle table.
    static const RecordTable<FeePlanRecord> table(
        QStringLiteral("FeePlans"), QStringLiteral("收费标准"), QStringLiteral("条"),
        {
            {{QStringLiteral("PlanID"), K::Key, QStringLiteral("ID"), Exported}},
            {{QStringLiteral("BanJi"), K::Text, QStringLiteral("班级"), kTyped}, [](P& p) -> QString& { return p.BanJi; }},
            {{QStringLiteral("PeriodKind"), K::Text, QStringLiteral("周期"), kTyped},
             [](P& p) -> QString& { return p.PeriodKind; }},
            {{QStringLiteral("ValidFrom"), K::Date, QStringLiteral("起用日期"), kTyped},
             [](P& p) -> QString& { return p.ValidFrom; }},
            {{QStringLiteral("fei1"), K::Money, QStringLiteral("收费1"), kTyped | BlankIsZero}, fee<0>},
            {{QStringLiteral("fei2"), K::Money, QStringLiteral("收费2"), kTyped | BlankIsZero}, fee<1>},
            {{QStringLiteral("fei3"), K::Money, QStringLiteral("收费3"), kTyped | BlankIsZero}, fee<2>},
            {{QStringLiteral("fei4"), K::Money, QStringLiteral("收费4"), kTyped | BlankIsZero}, fee<3>},
            {{QStringLiteral("fei5"), K::Money, QStringLiteral("收费5"), kTyped | BlankIsZero}, fee<4>},
            {{QStringLiteral("fei6"), K::Money, QStringLiteral("收费6"), kTyped | BlankIsZero}, fee<5>},
            {{QStringLiteral("SiblingPercent"), K::Text, QStringLiteral("第二个孩子起优惠%"), kTyped},
             [](P& p) -> QString& { return p.SiblingPercent; }},
            {{QStringLiteral("SiblingColumn"), K::Text, QStringLiteral("优惠的收费项"), kTyped},
             [](P& p) -> QString& { return p.SiblingColumn; }},
            {{QStringLiteral("MealPrice"), K::Money, QStringLiteral("伙食费每天"), kTyped},
             [](P& p) -> QString& { return p.MealPrice; }},
            {{QStringLiteral("MealMinRun"), K::Text, QStringLiteral("连续缺勤天数起退"), kTyped},
             [](P& p) -> QString& { return p.MealMinRun; }},
            {{QStringLiteral("MealSickOnly"), K::Text, QStringLiteral("只退病假"), kTyped},
             [](P& p) -> QString& { return p.MealSickOnly; }},
            {{QStringLiteral("FreeYear"), K::Text, QStringLiteral("免保教费"), kTyped},
             [](P& p) -> QString& { return p.FreeYear; }},
        },
        false);
    return table;
}

} // namespace shouju
