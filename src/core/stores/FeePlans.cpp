/*
 * Turns a fee plan's stored texts into a checked FeePlan and back, reads every plan from the
 * FeePlans table, saves one, and picks the plan a period falls under. fromRecord is the one gate:
 * all() leaves out any row it refuses, and save() refuses the record before writing, then stores
 * the parsed plan's own texts so that what is written reads back the same. The free-year rule
 * travels as a single text column, written by FreeYearRule::text and read by
 * FreeYearRule::fromText. planFor works on the plans all() returned.
 */
#include "core/stores/FeePlans.h"

#include "core/data/Statement.h"
#include "core/stores/RowWriter.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <QVariant>

namespace shouju::feeplans {

namespace {

// Computed once; all() reads these columns back by position, right after PlanID.
const QStringList& storedColumns()
{
    static const QStringList columns = feePlanRecord().names(Edited);
    return columns;
}

} // namespace

// Stops at the first text that fails and sets why, which must not be null. Blank optional texts
// fall back: fees and the meal price to zero, the sibling percent to Percent(), the column to 0,
// the run to 1.
std::optional<FeePlan> fromRecord(const FeePlanRecord& r, QString* why)
{
    FeePlan plan;
    plan.className = trimBlanks(r.BanJi);
    if (plan.className.isEmpty()) {
        *why = QStringLiteral("请选择班级（或“%1”）。").arg(kAllClasses);
        return std::nullopt;
    }
    plan.periodKind = trimBlanks(r.PeriodKind);
    if (plan.periodKind != periodkind::kMonthly && plan.periodKind != periodkind::kTerm &&
        plan.periodKind != periodkind::kOnce) {
        *why = QStringLiteral("周期只能是 每月、每学期 或 一次性。");
        return std::nullopt;
    }
    const std::optional<QDate> from = parseDayText(trimBlanks(r.ValidFrom));
    if (!from || !from->isValid()) {
        *why = QStringLiteral("起用日期不是一个日期（例如 2026-09-01）。");
        return std::nullopt;
    }
    plan.validFrom = *from;
    for (std::size_t i = 0; i < plan.fees.size(); ++i) {
        const QString text = trimBlanks(r.fei[i]);
        // A blank fee is 0.00; a text that is no amount, or a negative one such as -5, is refused.
        const auto amount = text.isEmpty() ? std::optional(Money{}) : Money::fromDecimalText(text);
        if (!amount || amount->fen() < 0) {
            *why = QStringLiteral("第 %1 项收费的金额“%2”不是一个金额。").arg(i + 1).arg(text);
            return std::nullopt;
        }
        plan.fees[i] = *amount;
    }
    // read starts true so that a blank column or run, which skips toInt, still passes the check
    // after it.
    bool read = true;
    const QString percent = trimBlanks(r.SiblingPercent);
    const std::optional<Percent> sibling = percent.isEmpty() ? Percent() : Percent::fromText(percent);
    if (!sibling) {
        *why = QStringLiteral("第二个孩子起的优惠是 0 到 100 之间的百分比（至多两位小数，例如 10 或 33.33）。");
        return std::nullopt;
    }
    plan.siblingPercent = *sibling;
    const QString column = trimBlanks(r.SiblingColumn);
    plan.siblingColumn = column.isEmpty() ? 0 : column.toInt(&read);
    if (!read || plan.siblingColumn < 0 || plan.siblingColumn > 6) {
        *why = QStringLiteral("优惠的收费项是 1 到 6（0 为全部收费项）。");
        return std::nullopt;
    }
    const QString price = trimBlanks(r.MealPrice);
    const auto meal = price.isEmpty() ? std::optional(Money{}) : Money::fromDecimalText(price);
    if (!meal || *meal < Money{}) {
        *why = QStringLiteral("伙食费每天的金额“%1”不是一个金额。").arg(price);
        return std::nullopt;
    }
    plan.mealPrice = *meal;
    const QString run = trimBlanks(r.MealMinRun);
    plan.mealMinRun = run.isEmpty() ? 1 : run.toInt(&read);
    if (!read || plan.mealMinRun < 1 || plan.mealMinRun > 31) {
        *why = QStringLiteral("连续缺勤几天起退是 1 到 31 之间的整数。");
        return std::nullopt;
    }
    // Only the exact text 1 means sick only; any other text reads as false.
    plan.mealSickOnly = trimBlanks(r.MealSickOnly) == QStringLiteral("1");
    // fromText sets why itself when it refuses.
    const auto freeYear = FreeYearRule::fromText(r.FreeYear, why);
    if (!freeYear)
        return std::nullopt;
    plan.freeYear = *freeYear;
    return plan;
}

} // namespace shouju::feeplans

namespace shouju {

// Empty when off, which fromText reads back as off. For a private rule waiving columns 1 and 3
// from age 5 it gives 民办, a space, the standard's text, then 列=1,3;年龄=5;截止=08-31, with the month
// and day padded to two digits.
QString FreeYearRule::text() const
{
    if (!on)
        return {};
    QStringList parts{publicSchool ? QStringLiteral("公办") : QStringLiteral("民办 ") + standard.toText()};
    QStringList cols;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c])
            cols << QString::number(c + 1);
    parts << QStringLiteral("列=") + cols.join(u',');
    // The cut-off is written only with an age, as covers looks at it only then.
    if (age > 0)
        parts << QStringLiteral("年龄=%1").arg(age)
              << QStringLiteral("截止=%1-%2").arg(cutMonth, 2, 10, QLatin1Char('0')).arg(cutDay, 2, 10, QLatin1Char('0'));
    return parts.join(u';');
}

std::optional<FreeYearRule> FreeYearRule::fromText(const QString& text, QString* why)
{
    FreeYearRule rule;
    const QString trimmed = text.trimmed();
    // A blank text is a rule that is off, not an error.
    if (trimmed.isEmpty())
        return rule;
    // Sets why with the whole text, the detail and an example, and returns nullopt for the
    // optional result.
    const auto refuse = [why, &trimmed](const QString& detail) {
        *why = QStringLiteral("免保教费的规则“%1”读不懂：%2（例如 公办;列=1 或 民办 500;列=1;年龄=5;截止=08-31）。")
                   .arg(trimmed, detail);
        return std::nullopt;
    };
    const QStringList parts = trimmed.split(u';', Qt::SkipEmptyParts);
    const QString kind = parts.value(0).trimmed();
    rule.on = true;
    if (kind == QStringLiteral("公办")) {
        rule.publicSchool = true;
    } else if (kind.startsWith(QStringLiteral("民办"))) {
        rule.publicSchool = false;
        // mid(2) drops the two characters 民办; what follows must be an amount above zero.
        const auto standard = Money::fromDecimalText(kind.mid(2).trimmed());
        if (!standard || *standard <= Money{})
            return refuse(QStringLiteral("民办园要写上公办园每月的标准"));
        rule.standard = *standard;
    } else {
        return refuse(QStringLiteral("先写 公办 或 民办"));
    }
    bool anyColumn = false;
    // Every later part is key=value. A repeated 年龄 or 截止 keeps its last value, while each 列 part
    // adds its columns to those before.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString key = parts[i].section(u'=', 0, 0).trimmed();
        const QString value = parts[i].section(u'=', 1).trimmed();
        bool read = false;
        if (key == QStringLiteral("列")) {
            for (const QString& c : value.split(u',', Qt::SkipEmptyParts)) {
                const int column = c.trimmed().toInt(&read);
                if (!read || column < 1 || column > 6)
                    return refuse(QStringLiteral("收费项是 1 到 6"));
                rule.columns[std::size_t(column - 1)] = true;
                anyColumn = true;
            }
        } else if (key == QStringLiteral("年龄")) {
            rule.age = value.toInt(&read);
            if (!read || rule.age < 1 || rule.age > 9)
                return refuse(QStringLiteral("年龄是 1 到 9 岁"));
        } else if (key == QStringLiteral("截止")) {
            // The leading 2000 turns MM-dd into a full date to check; any day that year has, 02-29
            // included, is accepted.
            const QDate cut = QDate::fromString(QStringLiteral("2000-") + value, QStringLiteral("yyyy-MM-dd"));
            if (!cut.isValid())
                return refuse(QStringLiteral("截止日写成 08-31"));
            rule.cutMonth = cut.month();
            rule.cutDay = cut.day();
        } else {
            return refuse(QStringLiteral("不认识“%1”").arg(key));
        }
    }
    // A rule must waive at least one column.
    if (!anyColumn)
        return refuse(QStringLiteral("要写明免哪一项收费（列=1）"));
    return rule;
}

bool FreeYearRule::covers(QDate periodFirst, const std::optional<QDate>& born) const
{
    // Without an age every child is covered; with one, a child with no known birthday is not.
    if (!on)
        return false;
    if (age == 0)
        return true;
    if (!born)
        return false;
    // The school year begins in September: its cut-off day is that year's.
    const int year = periodFirst.month() >= 9 ? periodFirst.year() : periodFirst.year() - 1;
    const QDate cut(year, cutMonth, cutDay);
    return born->addYears(age) <= cut;
}

Money FreeYearRule::limit(Money planned, int months) const
{
    if (publicSchool)
        return planned;
    return std::min(planned, Money::fromFen(standard.fen() * months));
}

} // namespace shouju

namespace shouju::feeplans {

// A failed query sets error and returns nothing; rows fromRecord refuses are skipped silently, so
// fewer plans than rows may come back.
std::optional<std::vector<FeePlan>> all(const QSqlDatabase& db, QString* error)
{
    Statement query(db);
    if (!query.exec(QStringLiteral("select PlanID, %1 from FeePlans order by BanJi, PeriodKind, ValidFrom")
                        .arg(storedColumns().join(QStringLiteral(", "))))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    std::vector<FeePlan> plans;
    while (query.next()) {
        QStringList values;
        // Column 0 is PlanID, so stored column c-1 is read at position c.
        for (int c = 1; c <= storedColumns().size(); ++c)
            values << query.value(c).toString();
        QString why;
        // A row another program wrote wrongly is left out rather than misread.
        if (auto plan = fromRecord(feePlanRecord().fromValues(storedColumns(), values), &why)) {
            plan->id = query.value(0).toLongLong();
            plans.push_back(*plan);
        }
    }
    return plans;
}

// The record is checked first; the stored texts are then rebuilt from the parsed plan, e.g. the
// date is written as yyyy-MM-dd whatever form parseDayText accepted, and each amount through its
// own toText.
SaveOutcome save(const QSqlDatabase& db, const FeePlanRecord& record, const ActivityStamp& stamp)
{
    QString why;
    const std::optional<FeePlan> plan = fromRecord(record, &why);
    if (!plan)
        return SaveOutcome{SaveOutcome::Failed, 0, why};
    FeePlanRecord stored;
    stored.BanJi = plan->className;
    stored.PeriodKind = plan->periodKind;
    stored.ValidFrom = plan->validFrom.toString(QStringLiteral("yyyy-MM-dd"));
    for (std::size_t i = 0; i < plan->fees.size(); ++i)
        stored.fei[i] = plan->fees[i].toText();
    stored.SiblingPercent = plan->siblingPercent.toText();
    stored.SiblingColumn = QString::number(plan->siblingColumn);
    stored.MealPrice = plan->mealPrice.toText();
    stored.MealMinRun = QString::number(plan->mealMinRun);
    stored.MealSickOnly = plan->mealSickOnly ? QStringLiteral("1") : QStringLiteral("0");
    stored.FreeYear = plan->freeYear.text();
    // The plan of the same class, kind and first day is the one changed.
    qint64 id = 0;
    {
        Statement query(db);
        // The lookup uses the rebuilt texts, so a date typed another way still finds its plan; id
        // stays 0 when no row matches.
        query.prepare(QStringLiteral("select PlanID from FeePlans where BanJi=? and PeriodKind=? and ValidFrom=?"));
        query.addBindValue(stored.BanJi);
        query.addBindValue(stored.PeriodKind);
        query.addBindValue(stored.ValidFrom);
        if (!query.exec())
            return SaveOutcome{SaveOutcome::Failed, 0, query.lastError().text()};
        if (query.next())
            id = query.value(0).toLongLong();
    }
    ActivityNote note;
    note.newAction = QStringLiteral("新增收费标准");
    note.changeAction = QStringLiteral("修改收费标准");
    note.labels = feePlanRecord().labels(Edited, true);
    // Builds the log's description from the first three values, in the order the labels give them.
    note.describe = [](const QStringList& v) {
        return QStringLiteral("%1 %2 自 %3 起").arg(v.value(0), v.value(1), v.value(2));
    };
    note.stamp = stamp;
    return writeRow(db, feePlanRecord().table, feePlanRecord().key().name, storedColumns(),
                    feePlanRecord().values(stored, Edited), id, &note);
}

// The class name is trimmed and compared ignoring case. Among matching plans the one with the
// latest first day not after periodStart wins, e.g. plans from 2025-09-01 and 2026-03-01 give the
// first for a period from 2026-02-01; on equal first days the earlier in the vector stays. The
// all-classes plan is tried only when the class has none.
std::optional<FeePlan> planFor(const std::vector<FeePlan>& plans, const QString& className, const QString& kind,
                               QDate periodStart)
{
    const auto latest = [&](const QString& forClass) -> std::optional<FeePlan> {
        std::optional<FeePlan> found;
        for (const FeePlan& plan : plans)
            if (plan.className.compare(forClass, Qt::CaseInsensitive) == 0 && plan.periodKind == kind &&
                plan.validFrom <= periodStart && (!found || plan.validFrom > found->validFrom))
                found = plan;
        return found;
    };
    if (auto own = latest(trimBlanks(className)))
        return own;
    return latest(kAllClasses);
}

} // namespace shouju::feeplans
