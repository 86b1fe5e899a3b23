/*
 * Works out and carries out a child's leaving, and the paying out and checking of credit. Share is
 * a fraction applied to money with rounding, and LeaveRule reads the refund rule from settings.
 * planLeaving only reads: the child, the account, the plans, the school days and the month's
 * attendance give per-bill refund figures, bills to cancel, and credit before and after.
 * leaveChild writes such a plan in one transaction: leave date, cancelled bills, leaving lines,
 * credit from overpayment, unsettled meals, rebalancing, a class move and a log entry.
 * payOutCredit writes a negative receipt taking all credit out, and creditsAcrossTerm finds
 * care-column credit paid in an earlier term.
 */
#include "core/stores/ChildStay.h"

#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/Statement.h"
#include "core/records/FeePlan.h"
#include "core/stores/BillRows.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "core/stores/Meals.h"
#include "core/stores/ReceiptStore.h"
#include "core/stores/SaveKeys.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <QVariant>

namespace shouju {

Money Share::of(Money amount) const
{
    // A zero or negative denominator gives zero.
    if (den <= 0)
        return Money{};
    const std::int64_t scaled = amount.fen() * num;
    const std::int64_t half = den / 2;
    // Rounds half away from zero in fen: 1/2 of 101 fen is (101 + 1) / 2 = 51, and 1/3 of −100 fen
    // is −33.
    return Money::fromFen(scaled >= 0 ? (scaled + half) / den : -((-scaled + half) / den));
}

std::optional<Share> Share::fromText(const QString& text)
{
    // Accepts "a" or "a/b".
    const QStringList parts = text.trimmed().split(u'/');
    bool okNum = false;
    // With a single part the denominator is 1, so it counts as read.
    bool okDen = parts.size() == 1;
    const qint64 num = parts.value(0).trimmed().toLongLong(&okNum);
    const qint64 den = parts.size() == 2 ? parts[1].trimmed().toLongLong(&okDen) : 1;
    // Rejected: more than two parts, a negative numerator, a zero denominator, or more than 1000
    // times the whole. "2/3" gives {2, 3}.
    if (!okNum || !okDen || parts.size() > 2 || num < 0 || den <= 0 || num > den * 1000)
        return std::nullopt;
    return Share{num, den};
}

QStringList leaveRuleNames()
{
    return {QStringLiteral("分档"), QStringLiteral("满30天"), QStringLiteral("半月")};
}

QString LeaveRule::name() const
{
    // An index outside the three names gives an empty text.
    return leaveRuleNames().value(int(kind));
}

QString LeaveRule::tiersText() const
{
    QStringList parts;
    for (const Tier& t : tiers)
        parts << t.attended.text() + u'=' + t.refund.text();
    return parts.join(u';');
}

std::optional<std::vector<LeaveRule::Tier>> LeaveRule::tiersFrom(const QString& text, QString* why)
{
    std::vector<Tier> tiers;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const auto attended = Share::fromText(part.section(u'=', 0, 0));
        const auto refund = Share::fromText(part.section(u'=', 1));
        // A refund above the whole, or a part without '=', fails the whole text with why set.
        if (!attended || !refund || refund->num > refund->den || !part.contains(u'=')) {
            *why = QStringLiteral("“%1”不是“出勤比例=退费比例”，例如 1/3=2/3。").arg(part.trimmed());
            return std::nullopt;
        }
        tiers.push_back({*attended, *refund});
    }
    std::stable_sort(tiers.begin(), tiers.end(), [](const Tier& a, const Tier& b) {
        // Ascending by attended fraction, cross-multiplied to avoid division: 1/3 before 1/2 since
        // 1 × 2 < 1 × 3. Equal fractions keep their typed order.
        return a.attended.num * b.attended.den < b.attended.num * a.attended.den;
    });
    return tiers;
}

LeaveRule LeaveRule::fromSettings(const QString& settingsPath)
{
    LeaveRule rule;
    const QString section = QStringLiteral("离园退费");
    const qsizetype kind = leaveRuleNames().indexOf(ReadSetting(section, QStringLiteral("规则"), settingsPath).trimmed());
    // A missing or unknown rule name falls back to tiers.
    rule.kind = kind < 0 ? Tiers : Kind(kind);
    QString why;
    const QString tiers = ReadSetting(section, QStringLiteral("分档"), settingsPath).trimmed();
    // Unreadable or empty tiers text keeps the tiers the rule starts with.
    if (const auto read = tiersFrom(tiers, &why); read && !read->empty())
        rule.tiers = *read;
    return rule;
}

Money LeavePlan::refundTotal() const
{
    Money sum;
    for (const LeaveFigure& f : figures)
        sum += f.refund;
    // The care and meal figures plus the month's unsettled meal refund.
    return sum + unsettledMeal;
}

namespace stay {

namespace {

int monthsOf(QDate first, QDate last)
{
    // Inclusive months, at least one: September to January gives 5.
    return std::max(1, (last.year() - first.year()) * 12 + last.month() - first.month() + 1);
}

QString dayText(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

int careColumn(const QString& settingsPath)
{
    bool read = false;
    // A set column 1 to 6 wins; otherwise the first of three titles found among the fee titles,
    // else column 1.
    const int set = ReadSetting(setting::kMain, QStringLiteral("保育费列"), settingsPath).trimmed().toInt(&read);
    if (read && set >= 1 && set <= 6)
        return set;
    const QStringList titles = feeTitles(settingsPath);
    for (const QString& title : {QStringLiteral("保育费"), QStringLiteral("保教费"), QStringLiteral("保育教育费")})
        if (const qsizetype at = titles.indexOf(title); at >= 0)
            return int(at) + 1;
    return 1;
}

std::optional<LeavePlan> planLeaving(const QSqlDatabase& db, qint64 childId, QDate day, const LeaveRule& rule,
                                     int careColumn, int mealColumn, QString* error)
{
    if (!day.isValid()) {
        *error = QStringLiteral("离园日期不对。");
        return std::nullopt;
    }
    LeavePlan plan;
    plan.childId = childId;
    plan.day = day;
    Statement query(db);
    query.prepare(QStringLiteral("select XinName, BanJi, LeaveDate from you where YouID=?"));
    query.addBindValue(childId);
    if (!query.exec() || !query.next()) {
        *error = query.lastError().isValid() ? query.lastError().text() : QStringLiteral("登记表中没有这个幼儿。");
        return std::nullopt;
    }
    plan.name = trimBlanks(query.value(0).toString());
    plan.className = trimBlanks(query.value(1).toString());
    query.finish();
    // Each lookup runs only if the previous one succeeded, and each sets error; marks being empty
    // covers every failure.
    const auto account = bills::accountOf(db, childId, error);
    const auto plans = account ? feeplans::all(db, error) : std::nullopt;
    const auto schoolDays = plans ? meals::schoolDays(db, day, error) : std::nullopt;
    const QDate monthFirst(day.year(), day.month(), 1);
    const QDate monthLast = monthFirst.addMonths(1).addDays(-1);
    // Marks from the leaving month's first day up to the leaving day.
    const auto marks = schoolDays ? meals::marksOf(db, {childId}, monthFirst, day, error) : std::nullopt;
    if (!marks)
        return std::nullopt;
    const QHash<QDate, QString> absent = marks->value(childId);
    int attended = 0;
    int laterDays = 0;
    // attended counts school days up to the leaving day not marked absent; laterDays counts school
    // days after it.
    for (const QDate& d : *schoolDays) {
        if (d <= day && !absent.contains(d))
            ++attended;
        if (d > day)
            ++laterDays;
    }
    const int monthDays = int(schoolDays->size());
    plan.creditBefore = account->credit;
    Fees freed{};  // what leaving gives back per column, before other open bills take it
    Fees stillOpen{};
    for (const BillState& bill : account->bills) {
        const auto period = bills::periodOf(bill.period);
        const QDate last = period ? period->last : bill.first;
        // A bill starting after the leaving day is cancelled whole, and all paid on it is freed.
        if (bill.first > day) {
            plan.cancelled.push_back(bill);
            freed += bill.paid;
            continue;
        }
        Fees refund{};
        // Only a bill whose period reaches the leaving day gets refund figures; earlier bills keep
        // their amounts.
        if (last >= day) {
            const int months = monthsOf(bill.first, last);
            // Months of the bill after the leaving month: in a September–January term left in
            // October, months is 5 and monthsAfter is 3.
            const int monthsAfter = last > monthLast ? monthsOf(monthLast.addDays(1), last) : 0;
            const auto care = std::size_t(careColumn - 1);
            const Money net = bill.net()[care];
            if (careColumn >= 1 && careColumn <= 6 && net > Money{}) {
                // One month's share of the net care amount: 2500 over 5 months is 500.
                const Money monthShare = Share{1, months}.of(net);
                LeaveFigure f{bill.billId, bill.period, careColumn, net, Money{}, QString()};
                QString after = monthsAfter > 0 ? QStringLiteral("以后 %1 个月全退 %2；")
                                                       .arg(monthsAfter)
                                                       .arg(Money::fromFen(monthShare.fen() * monthsAfter).toFixedText())
                                                 : QString();
                Money part;
                switch (rule.kind) {
                case LeaveRule::Tiers: {
                    f.how = QStringLiteral("本月 %1 个上学日出勤 %2 天").arg(monthDays).arg(attended);
                    bool found = false;
                    for (const LeaveRule::Tier& t : rule.tiers)
                        if (qint64(attended) * t.attended.den <= qint64(monthDays) * t.attended.num) {
                            part = t.refund.of(monthShare);
                            f.how += QStringLiteral("，不超过 %1，退 %2：%3").arg(t.attended.text(), t.refund.text(),
                                                                              part.toFixedText());
                            found = true;
                            break;
                        }
                    if (!found)
                        f.how += QStringLiteral("，超过最高一档，本月不退");
                    // The later months are refunded whole on top of the month's part.
                    part += Money::fromFen(monthShare.fen() * monthsAfter);
                    f.how = after + f.how;
                    break;
                }
                case LeaveRule::Whole30Days: {
                    int absences = 0;
                    for (auto it = absent.cbegin(); it != absent.cend(); ++it)
                        absences += it.key() >= bill.first && it.key() <= day ? 1 : 0;
                    // Days from leaving to the period's end plus the read absences within the
                    // bill; each full 30 refunds one month, up to the bill's months.
                    const int away = int(day.daysTo(last)) + absences;
                    const int whole = std::min(away / 30, months);
                    part = Money::fromFen(monthShare.fen() * whole);
                    f.how = QStringLiteral("离园后 %1 天、缺勤 %2 天，共 %3 天，满 30 天 %4 次，每次退一个月 %5")
                                .arg(day.daysTo(last))
                                .arg(absences)
                                .arg(away)
                                .arg(whole)
                                .arg(monthShare.toFixedText());
                    break;
                }
                case LeaveRule::HalfMonth:
                    // Half a month's share only when leaving on or before the 15th.
                    part = day.day() <= 15 ? Share{1, 2}.of(monthShare) : Money{};
                    f.how = after + (day.day() <= 15 ? QStringLiteral("15 日前离园，本月退半个月：%1").arg(part.toFixedText())
                                                     : QStringLiteral("15 日后离园，本月不退"));
                    part += Money::fromFen(monthShare.fen() * monthsAfter);
                    break;
                }
                // Never more than the column's net amount.
                f.refund = std::min(part, net);
                if (f.refund > Money{} || !f.how.isEmpty())
                    plan.figures.push_back(f);
                refund[care] = f.refund;
            }
            const auto meal = std::size_t(mealColumn - 1);
            // Meal refund: the plan's daily price times the school days left, capped at net; only
            // when the meal column is valid and differs from the care column.
            const auto feePlan = feeplans::planFor(*plans, plan.className, bill.kind, bill.first);
            if (mealColumn >= 1 && mealColumn <= 6 && mealColumn != careColumn && bill.net()[meal] > Money{} &&
                feePlan && feePlan->mealPrice > Money{}) {
                const Money net = bill.net()[meal];
                const Money days = Money::fromFen(feePlan->mealPrice.fen() * laterDays);
                LeaveFigure f{bill.billId, bill.period, mealColumn, net, std::min(days, net),
                              QStringLiteral("离园后本月还有 %1 个上学日，每天 %2：%3")
                                  .arg(laterDays)
                                  .arg(feePlan->mealPrice.toFixedText(), days.toFixedText())};
                refund[meal] = f.refund;
                plan.figures.push_back(f);
            }
        }
        // Paid beyond the net after refunds is freed: net 300 paid 500 frees 200. Paid short of it
        // stays open.
        const Fees net = bill.net() - refund;
        for (std::size_t c = 0; c < 6; ++c) {
            if (bill.paid[c] > net[c])
                freed[c] += bill.paid[c] - std::max(net[c], Money{});
            else
                stillOpen[c] += net[c] - bill.paid[c];
        }
    }
    // Absences of the month before the day that no settlement refunded yet go with the leaving.
    if (mealColumn >= 1 && mealColumn <= 6) {
        // An unsettled absence refund for this child adds to the meal column's freed amount.
        const auto refunds = meals::refunds(db, day, plan.className, error);
        if (!refunds)
            return std::nullopt;
        for (const MealRefund& r : *refunds)
            if (r.childId == childId && r.difference() > Money{}) {
                plan.unsettledMeal = r.difference();
                plan.unsettledMealDays = r.days - r.settledDays;
                freed[std::size_t(mealColumn - 1)] += r.difference();
            }
    }
    for (std::size_t c = 0; c < 6; ++c) {
        // Credit after is old credit plus freed less still open, floored at zero: 0 + 200 − 50
        // gives 150.
        const Money credit = account->credit[c] + freed[c];
        plan.creditAfter[c] = credit > stillOpen[c] ? credit - stillOpen[c] : Money{};
    }
    return plan;
}

Status leaveChild(const QSqlDatabase& db, const LeavePlan& plan, const QString& reason, int mealColumn,
                  const ActivityStamp& stamp)
{
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    Statement query(db);
    // The leave date is written first, inside the same transaction as the rest.
    query.prepare(QStringLiteral("update you set LeaveDate=? where YouID=?"));
    query.addBindValue(dayText(plan.day));
    query.addBindValue(plan.childId);
    if (!query.exec())
        return failed(query.lastError().text());
    // Later periods' bills go to nothing; what paid them becomes credit.
    std::vector<BillChange> cancel;
    // Each cancelled bill is asked to go from its planned amounts to zero, so one changed since
    // comes back as stale.
    for (const BillState& bill : plan.cancelled)
        cancel.push_back({bill.billId, plan.childId, plan.name, bill.planned, Fees{}, Percent()});
    QStringList stale;
    QStringList names;
    if (const QString error = bills::applyChangesWithin(db, cancel, stamp, &stale, &names); !error.isEmpty())
        return failed(error);
    // Any stale bill stops the leaving uncommitted, asking for the refund to be worked out again.
    if (!stale.isEmpty())
        return Status::failure(ErrInvalidArgument, QStringLiteral("%1 的应收刚刚改过，请重新计算离园退费。").arg(plan.name));
    std::vector<bills::BillToRestand> refunded;
    QStringList said;
    for (const LeaveFigure& f : plan.figures) {
        if (f.refund <= Money{})
            continue;
        // One leaving line per positive refund, marked so applyChangesWithin later treats it as
        // the bill's own line.
        query.prepare(bills::rows::reductionLineInsert());
        for (const QVariant& v : QVariantList{f.billId, f.column, f.refund.toText(), bills::kLeavingLine, stamp.when,
                                              stamp.user, QVariant()})
            query.addBindValue(v);
        if (!query.exec())
            return failed(query.lastError().text());
        said << QStringLiteral("%1 收费%2 退 %3").arg(bills::periodLabel(f.period)).arg(f.column).arg(f.refund.toFixedText());
        // planned is filled after the account is read again below.
        refunded.push_back({plan.childId, f.billId, bills::periodFirstDay(f.period), Fees{}});
    }
    if (!refunded.empty()) {
        // What was paid beyond the bill's amounts less its lines (the refund now among them) becomes credit.
        QString error;
        // Read again after the lines are written so the planned amounts come from the stored
        // bills.
        const auto account = bills::accountOf(db, plan.childId, &error);
        if (!account)
            return failed(error);
        for (bills::BillToRestand& r : refunded)
            for (const BillState& bill : account->bills)
                if (bill.billId == r.billId)
                    r.planned = bill.planned;
        if (const QString moved = bills::creditOverpaid(db, refunded, stamp); !moved.isEmpty())
            return failed(moved);
    }
    if (plan.unsettledMeal > Money{} && mealColumn >= 1 && mealColumn <= 6) {
        // The unsettled meal is recorded as a settlement of the leaving month, then paid in with
        // the settlement's id negated.
        query.prepare(QStringLiteral("insert into MealSettlements (YouID, Month, Days, Amount, CreatedAt, CreatedBy) "
                                     "values (?, ?, ?, ?, ?, ?) returning SettleID"));
        for (const QVariant& v : QVariantList{plan.childId, plan.day.toString(QStringLiteral("yyyy-MM")),
                                              plan.unsettledMealDays, plan.unsettledMeal.toText(), stamp.when,
                                              stamp.user})
            query.addBindValue(v);
        if (!query.exec() || !query.next())
            return failed(query.lastError().text());
        const qint64 settled = query.value(0).toLongLong();
        query.finish();
        if (const QString paid = bills::rows::insertPayment(query, -settled, plan.childId, 0, mealColumn,
                                                            plan.unsettledMeal, stamp);
            !paid.isEmpty())
            return failed(paid);
    }
    // Rebalanced after all lines, credit and meal payments are in.
    if (const QString paid = bills::rebalance(db, {plan.childId}, stamp); !paid.isEmpty())
        return failed(paid);
    // The leaving is also recorded as a class move with an empty target class and batch 0.
    query.prepare(QStringLiteral("insert into ClassMoves (BatchID, YouID, Day, Kind, FromClass, ToClass, Reason, "
                                 "CreatedAt, CreatedBy) values (0, ?, ?, ?, ?, '', ?, ?, ?)"));
    for (const QVariant& v : QVariantList{plan.childId, dayText(plan.day), QStringLiteral("离园"), plan.className,
                                          reason, stamp.when, stamp.user})
        query.addBindValue(v);
    if (!query.exec())
        return failed(query.lastError().text());
    QString error;
    if (!appendActivity(db, stamp,
                        {QStringLiteral("离园"), plan.childId,
                         QStringLiteral("%1（%2）%3 离园%4；%5以后的应收 %6 张作废%7")
                             .arg(plan.name, plan.className, dayText(plan.day),
                                  reason.trimmed().isEmpty() ? QString() : QStringLiteral("：") + reason.trimmed(),
                                  said.isEmpty() ? QString() : said.join(QStringLiteral("，")) + QStringLiteral("；"))
                             .arg(plan.cancelled.size())
                             .arg(plan.unsettledMeal > Money{}
                                      ? QStringLiteral("；缺勤伙食费 %1 天 %2").arg(plan.unsettledMealDays).arg(plan.unsettledMeal.toFixedText())
                                      : QString())},
                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

SaveOutcome payOutCredit(const QSqlDatabase& db, qint64 childId, const QString& payMethod, CapitalStyle style,
                         const ActivityStamp& stamp, QString* number)
{
    QString error;
    const auto account = bills::accountOf(db, childId, &error);
    if (!account)
        return SaveOutcome{SaveOutcome::Failed, 0, error, true};
    // The credit of all six columns; nothing to pay out when it is zero or less.
    const Money total = sumOf(account->credit);
    if (total <= Money{})
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("这个幼儿没有预收可退。"), true};
    Statement query(db);
    query.prepare(QStringLiteral("select XinName, BanJi, XieHao from you where YouID=?"));
    query.addBindValue(childId);
    if (!query.exec() || !query.next())
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("登记表中没有这个幼儿。"), true};
    ReceiptStore store(db);
    store.setSaveKey(savekeys::make());
    ReceiptRecord r;
    r.DanHao = store.NextDanHao();
    // The receipt's date is the first ten characters of the stamp's time.
    r.DanDate = stamp.when.left(10);
    r.XinName = trimBlanks(query.value(0).toString());
    r.BanJi = trimBlanks(query.value(1).toString());
    r.XieHao = trimBlanks(query.value(2).toString());
    query.finish();
    const Fees credit = account->credit;
    for (std::size_t c = 0; c < 6; ++c)
        if (credit[c] > Money{})
            r.fei[c] = (Money{} - credit[c]).toText();
    r.zongE = (Money{} - total).toText();
    r.DXzongE = CapitalAmount(Money{} - total, style);
    r.BeiZhu = QStringLiteral("退预收");
    r.PayMethod = payMethod.trimmed().isEmpty() ? QStringLiteral("现金") : payMethod.trimmed();
    r.ShouKuanRen = stamp.user;
    const QString name = r.XinName;
    // The callback gets the new receipt's id and writes one negative payment per credited column
    // outside any bill, so the receipt is what takes the credit out.
    return store.writeNewProposed(r, &stamp, number, [&](qint64 id) -> QString {
        // The receipt takes the credit out: voided, it gives it back.
        Statement pay(db);
        for (std::size_t c = 0; c < 6; ++c)
            if (credit[c] > Money{})
                if (const QString failed = bills::rows::insertPayment(pay, id, childId, 0, int(c) + 1,
                                                                      Money{} - credit[c], stamp);
                    !failed.isEmpty())
                    return failed;
        QString logged;
        // The log's error text becomes the callback's result.
        appendActivity(db, stamp, {QStringLiteral("退费收据"), id, QStringLiteral("%1 退预收 %2 元").arg(name, total.toFixedText())},
                       &logged);
        return logged;
    });
}


std::optional<std::vector<CarriedCredit>> creditsAcrossTerm(const QSqlDatabase& db, int careColumn, QDate today,
                                                            QString* error, qint64 childId)
{
    Statement query(db);
    // Payments outside any bill in the care column are the credit entries; childId 0 reads every
    // child.
    query.prepare(QStringLiteral("select p.YouID, y.XinName, y.BanJi, p.Amount, p.CreatedAt from BillPayments p join you "
                                 "y on y.YouID=p.YouID where p.BillID=0 and p.FeeColumn=?%1 order by p.YouID, p.PaymentID")
                      .arg(childId != 0 ? QStringLiteral(" and p.YouID=?") : QString()));
    query.addBindValue(careColumn);
    if (childId != 0)
        query.addBindValue(childId);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    QHash<qint64, std::size_t> at;
    std::vector<CarriedCredit> all;
    while (query.next()) {
        const qint64 child = query.value(0).toLongLong();
        // The first row of a child makes its entry, and at remembers where it is.
        if (!at.contains(child)) {
            at.insert(child, all.size());
            all.push_back({child, trimBlanks(query.value(1).toString()), trimBlanks(query.value(2).toString()), Money{},
                           QString()});
        }
        CarriedCredit& c = all[at.value(child)];
        const Money amount = Money::fromDecimalText(query.value(3).toString()).value_or(Money{});
        // Every entry is summed, negative ones included, to give the balance.
        c.credit += amount;
        const auto day = parseDayText(query.value(4).toString().left(10));
        // Rows come in payment order, so paidIn ends as the term of the last positive entry with a
        // readable day.
        if (amount > Money{} && day)
            c.paidIn = termOf(*day).key;
    }
    const QString now = termOf(today).key;
    std::vector<CarriedCredit> carried;
    for (const CarriedCredit& c : all)
        if (c.credit > Money{} && !c.paidIn.isEmpty() && c.paidIn != now)
            carried.push_back(c);
    std::stable_sort(carried.begin(), carried.end(), [](const CarriedCredit& a, const CarriedCredit& b) {
        // Sorted by class, then name.
        return a.className != b.className ? a.className < b.className : a.name < b.name;
    });
    return carried;
}

QString carriedCreditText(const std::vector<CarriedCredit>& carried)
{
    // Nothing to say when no credit carries over.
    if (carried.empty())
        return {};
    QStringList names;
    for (const CarriedCredit& c : carried)
        names << QStringLiteral("%1 %2（%3交）").arg(c.name, c.credit.toFixedText(), bills::periodLabel(c.paidIn));
    return QStringLiteral("保育费预收跨学期 %1 人：%2。保育费不得跨学期预收，请退还（幼儿资料 → 离园… → 退还预收）或冲抵本学期应收。")
        .arg(carried.size())
        .arg(names.join(QStringLiteral("、")));
}

} // namespace stay

} // namespace shouju
