/*
 * Makes the bills of a period and moves existing bills to a plan's new amounts. generate works
 * inside one transaction: it reads the register, the fee plans and the period's bills, decides who
 * is enrolled and which plan applies, ranks children within each family by birthday, and collects
 * every missing bill as a Pending entry. writeNewBills then inserts them in a few batched
 * statements and passes them to settleNewBills for their sibling and free-year lines.
 * applyChangesWithin rewrites only bills still holding the amounts the clerk saw, resizes their
 * reduction lines, then re-applies standing reductions, moves overpayment to credit and
 * rebalances. periodOf and its helpers turn month, term and one-time keys into dates.
 */
#include "core/stores/Bills.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/stores/BillAccounts.h"
#include "core/data/Statement.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <QHash>
#include <QSet>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <memory>
#include <numeric>

namespace shouju::bills {

namespace {

// The amounts a sibling percentage comes off: one column, or every column (0).
Fees siblingBase(const Fees& fees, int column)
{
    // Columns not chosen stay zero, so the percentage takes nothing from them: column 2 with fees
    // {100, 50, …} gives {0, 50, 0, …}, and column 0 copies all six.
    Fees base{};
    for (std::size_t i = 0; i < base.size(); ++i)
        if (column == 0 || column == int(i) + 1)
            base[i] = fees[i];
    return base;
}

struct Child
{
    qint64 id = 0;
    QString name;
    QString className;
    QString guardian;
    QString phone; // digits only
    std::optional<QDate> born;
    std::optional<QDate> started;
    std::optional<QDate> left;
};

// The birthday of the register's 身份证 box: an 18-digit ID number carries it
// as yyyyMMdd from its seventh digit on; a typed date is read as one.
std::optional<QDate> birthdayOf(const QString& text)
{
    // Only an 18-character text is tried as an ID number; if those eight characters do not form a
    // valid date, the text is still read as a typed date below.
    if (text.size() == 18) {
        const QDate day = QDate::fromString(text.mid(6, 8), QStringLiteral("yyyyMMdd"));
        if (day.isValid())
            return day;
    }
    return parseDayText(text);
}

// The bill a child already has for the chosen period, with its six stored amounts, compared with
// the plan's to list changes.
struct Existing
{
    qint64 billId = 0;
    std::array<Money, 6> fees{};
};

// Families: children joined by a shared guardian phone or a shared guardian name.
std::vector<int> familiesOf(const std::vector<Child>& children)
{
    // Union-find over child indices: each child starts as its own root.
    std::vector<int> parent(children.size());
    std::iota(parent.begin(), parent.end(), 0);
    const auto root = [&parent](int i) {
        while (parent[std::size_t(i)] != i)
            i = parent[std::size_t(i)] = parent[std::size_t(parent[std::size_t(i)])];
        return i;
    };
    QHash<QString, int> seen;
    for (int i = 0; i < int(children.size()); ++i) {
        const Child& c = children[std::size_t(i)];
        // Two keys per child: the phone digits, only when at least seven long, and the guardian
        // name. The prefixes keep a phone and a name of the same text apart, and an empty key
        // links nothing.
        for (const QString& key : {c.phone.size() >= 7 ? QStringLiteral("tel:") + c.phone : QString(),
                                   c.guardian.isEmpty() ? QString() : QStringLiteral("name:") + c.guardian}) {
            if (key.isEmpty())
                continue;
            // The first child holding a key is remembered and each later holder joins its set. If
            // A and B share a phone and B and C share a guardian name, all three end with one
            // root.
            if (const auto it = seen.constFind(key); it != seen.cend())
                parent[std::size_t(root(i))] = root(*it);
            else
                seen.insert(key, i);
        }
    }
    // Each child's family is its set's root index; equal values mean the same family.
    std::vector<int> family(children.size());
    for (int i = 0; i < int(children.size()); ++i)
        family[std::size_t(i)] = root(i);
    return family;
}

// A new bill, known before any is written.
struct Pending
{
    qint64 childId;
    FeePlan plan;
    QString kind;
    QString key;
    QDate first;
    int rank; // 2 and after: a second child of its family
    std::optional<QDate> born;
};

// The new bills in a few statements whatever their number: the rows (each
// statement returns its keys), then their lines and the credit they take,
// in the order given.
QString writeNewBills(const QSqlDatabase& db, const std::vector<Pending>& pending, const ActivityStamp& stamp,
                      GenerateOutcome* out)
{
    // How many 12-value rows one insert may carry, as the dialect allows.
    const std::size_t kPage = dialect::rowsPerStatement(db, 12, 400);
    const QString oneRow = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // The returned keys are matched back by child, kind and period, so nothing rests on the order
    // the rows come back in.
    QHash<QString, qint64> made; // child|kind|period → its bill
    Statement query(db);
    // With a page of 400, 900 pending bills go in three statements of 400, 400 and 100.
    for (std::size_t start = 0; start < pending.size(); start += kPage) {
        const std::size_t count = std::min(kPage, pending.size() - start);
        // One placeholder group per row, joined by commas; the binds below follow in the same
        // twelve-per-row order.
        query.prepare(QStringLiteral("insert into Bills (YouID, PeriodKind, Period, PlanID, fei1, fei2, fei3, fei4, "
                                     "fei5, fei6, CreatedAt, CreatedBy) values %1 returning BillID, YouID, "
                                     "PeriodKind, Period")
                          .arg(QStringList(int(count), oneRow).join(u',')));
        for (std::size_t i = start; i < start + count; ++i) {
            const Pending& p = pending[i];
            for (const QVariant& v : QVariantList{p.childId, p.kind, p.key, p.plan.id})
                query.addBindValue(v);
            for (const Money& fee : p.plan.fees)
                query.addBindValue(fee.toText());
            query.addBindValue(stamp.when);
            query.addBindValue(stamp.user);
        }
        if (!query.exec())
            return query.lastError().text();
        // Each returned row maps its child|kind|period to the new BillID.
        while (query.next())
            made.insert(QStringLiteral("%1|%2|%3").arg(query.value(1).toLongLong()).arg(query.value(2).toString(),
                                                                                       query.value(3).toString()),
                        query.value(0).toLongLong());
        // Finished before the statement is prepared again for the next page.
        query.finish();
    }
    std::vector<NewBill> bills;
    for (const Pending& p : pending) {
        NewBill bill;
        bill.childId = p.childId;
        bill.billId = made.value(QStringLiteral("%1|%2|%3").arg(p.childId).arg(p.kind, p.key));
        // A pending bill with no returned key stops the whole write with this text.
        if (bill.billId == 0)
            return QStringLiteral("a new bill's key did not come back");
        bill.periodFirst = p.first;
        bill.planned = p.plan.fees;
        // The lines sum to the percentage of what they come off, rounded once.
        if (p.rank >= 2 && !p.plan.siblingPercent.isZero()) {
            bill.siblingLines = p.plan.siblingPercent.ofEach(siblingBase(p.plan.fees, p.plan.siblingColumn));
            bill.siblingReason = QStringLiteral("第二个孩子起优惠 %1%").arg(p.plan.siblingPercent.toText());
        }
        // The free final year: never a one-time fee's.
        if (p.kind != periodkind::kOnce && p.plan.freeYear.covers(p.first, p.born)) {
            const auto period = periodOf(p.key);
            // Months the period spans, inclusive: a month gives 1, a September-to-January term
            // gives 12 + 1 − 9 + 1 = 5; a key that is no period counts as 1.
            const int months = period ? (period->last.year() - period->first.year()) * 12 + period->last.month() -
                                            period->first.month() + 1
                                      : 1;
            // Only the columns the plan marks for the free year take its limit.
            for (std::size_t c = 0; c < 6; ++c)
                if (p.plan.freeYear.columns[c])
                    bill.freeYear[c] = p.plan.freeYear.limit(p.plan.fees[c], months);
        }
        bills.push_back(bill);
    }
    // Counted before settling; the sibling lines settleNewBills writes are counted in
    // out->reductions.
    out->created += qint64(bills.size());
    return settleNewBills(db, bills, stamp, &out->reductions);
}

} // namespace

std::optional<BillPeriod> periodOf(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Term keys are tried first; anything else must be exactly "yyyy-MM".
    if (const auto term = termOfKey(trimmed))
        return BillPeriod{periodkind::kTerm, term->key, term->first, term->last};
    static const QRegularExpression month(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const auto match = month.match(trimmed);
    // "2026-13" matches the pattern but makes an invalid date, so it yields nothing.
    const QDate first = match.hasMatch() ? QDate(match.captured(1).toInt(), match.captured(2).toInt(), 1) : QDate();
    if (!first.isValid())
        return std::nullopt;
    // The last day is the day before the next month's first: "2026-02" runs 2026-02-01 to
    // 2026-02-28.
    return BillPeriod{periodkind::kMonthly, trimmed, first, first.addMonths(1).addDays(-1)};
}

QDate periodFirstDay(const QString& key)
{
    if (const auto period = periodOf(key))
        return period->first;
    // A one-time bill's key is a plain date.
    return QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
}

bool billIn(const QString& kind, const QString& key, const BillPeriod& chosen)
{
    // The same key matches whatever the kind; otherwise only a one-time bill whose day lies in
    // first..last inclusive.
    if (key == chosen.key)
        return true;
    if (kind != periodkind::kOnce)
        return false;
    const QDate day = periodFirstDay(key);
    return day.isValid() && day >= chosen.first && day <= chosen.last;
}

QStringList billedPeriods(const QSqlDatabase& db)
{
    Statement query(db);
    QStringList periods;
    // A failed query leaves the list empty.
    if (query.exec(QStringLiteral("select distinct Period from Bills")))
        while (query.next())
            periods << query.value(0).toString();
    std::sort(periods.begin(), periods.end(), [](const QString& a, const QString& b) {
        const auto x = periodOf(a), y = periodOf(b);
        const QDate dx = x ? x->first : QDate(), dy = y ? y->first : QDate();
        // Newest first by first day. Unreadable keys have a null date, which compares below any
        // valid one, so they come last; equal days fall back to text order.
        return dx != dy ? dx > dy : a < b;
    });
    return periods;
}

Status generate(const QSqlDatabase& db, const BillPeriod& period, const ActivityStamp& stamp, GenerateOutcome* out)
{
    *out = GenerateOutcome{};
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    // Everything up to the commit shares this transaction; each early return leaves it
    // uncommitted.
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    QString error;
    const auto plans = feeplans::all(db, &error);
    if (!plans)
        return failed(error);

    Statement query(db);
    // Only ids above zero, in id order, which the stable sort below keeps for ties.
    if (!query.exec(QStringLiteral("select YouID, XinName, BanJi, JiaZhangName, tel, ShengDate, StartDate, LeaveDate "
                                   "from you where YouID>0 order by YouID")))
        return failed(query.lastError().text());
    std::vector<Child> children;
    static const QRegularExpression notDigits(QStringLiteral("[^0-9]"));
    while (query.next()) {
        Child c;
        c.id = query.value(0).toLongLong();
        c.name = trimBlanks(query.value(1).toString());
        c.className = trimBlanks(query.value(2).toString());
        c.guardian = trimBlanks(query.value(3).toString());
        // Reduced to digits so differently written copies of one number meet in familiesOf.
        c.phone = query.value(4).toString().remove(notDigits);
        c.born = birthdayOf(trimBlanks(query.value(5).toString()));
        c.started = parseDayText(trimBlanks(query.value(6).toString()));
        c.left = parseDayText(trimBlanks(query.value(7).toString()));
        children.push_back(c);
    }
    // Bills already made for exactly this period kind and key.
    query.prepare(QStringLiteral("select BillID, YouID, fei1, fei2, fei3, fei4, fei5, fei6 from Bills where "
                                 "PeriodKind=? and Period=?"));
    query.addBindValue(period.kind);
    query.addBindValue(period.key);
    if (!query.exec())
        return failed(query.lastError().text());
    QHash<qint64, Existing> existing;
    while (query.next()) {
        Existing bill{query.value(0).toLongLong(), {}};
        for (int i = 0; i < 6; ++i)
            bill.fees[std::size_t(i)] = Money::fromDecimalText(query.value(2 + i).toString()).value_or(Money{});
        // Keyed by child: if one child had two such bills, the later row replaces the earlier.
        existing.insert(query.value(1).toLongLong(), bill);
    }

    // Who is billed this period, with the plan that applies.
    std::vector<std::optional<FeePlan>> planOf(children.size());
    std::vector<bool> enrolled(children.size(), false);
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Child& c = children[i];
        // A missing start date counts as started; a start after the period's last day counts as
        // not started.
        if (c.started && *c.started > period.last) {
            ++out->notStarted;
            continue;
        }
        // Leaving on or after the period's first day still bills the child.
        if (c.left && *c.left < period.first) {
            ++out->left;
            continue;
        }
        enrolled[i] = true;
        // The plan is chosen by class, period kind and the period's first day.
        planOf[i] = feeplans::planFor(*plans, c.className, period.kind, period.first);
        if (!planOf[i])
            ++out->withoutPlan;
    }
    // The eldest of a family first; a child without a readable birthday after those with one.
    const std::vector<int> family = familiesOf(children);
    // Child indices sorted by birthday, eldest first; those without one follow. The sort is
    // stable, so equal birthdays keep id order.
    std::vector<std::size_t> order(children.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(), [&children](std::size_t a, std::size_t b) {
        const auto& x = children[a].born;
        const auto& y = children[b].born;
        if (x.has_value() != y.has_value())
            return x.has_value();
        // Both birthdays present compare as dates; both absent give false, keeping their order.
        return x && *x < *y;
    });
    std::vector<Pending> pending;
    const auto makeBill = [&pending](const Child& c, const FeePlan& plan, const QString& kind, const QString& key,
                                     QDate first, int rank) -> QString {
        pending.push_back({c.id, plan, kind, key, first, rank, c.born});
        return {};
    };
    QHash<int, int> billedInFamily;
    for (const std::size_t i : order) {
        const Child& c = children[i];
        // An elder sibling billed otherwise (by term, or not at all) still makes this one a second child.
        if (!enrolled[i])
            continue;
        // The rank is counted before the plan and existing-bill checks, so a sibling who already
        // has a bill, or has no plan, still takes a place: an eldest without a plan makes the next
        // child rank 2.
        const int rank = ++billedInFamily[family[i]];
        if (!planOf[i])
            continue;
        const FeePlan& plan = *planOf[i];
        // An existing bill is never rewritten here; when its six amounts differ from the plan's it
        // is reported, with the plan's sibling percentage.
        if (const auto it = existing.constFind(c.id); it != existing.cend()) {
            if (it->fees != plan.fees)
                out->changed.push_back(BillChange{it->billId, c.id, c.name, it->fees, plan.fees, plan.siblingPercent});
        } else if (const QString made = makeBill(c, plan, period.kind, period.key, period.first, rank);
                   !made.isEmpty()) {
            return failed(made);
        }
    }
    // One-time plans whose day falls in the period: a bill of their own per child, once.
    QSet<QString> onceMade;
    // One-time bills already in the period; comparing yyyy-MM-dd text in order gives the same
    // result as comparing the dates.
    query.prepare(QStringLiteral("select YouID, Period from Bills where PeriodKind=? and Period>=? and Period<=?"));
    query.addBindValue(periodkind::kOnce);
    query.addBindValue(period.first.toString(QStringLiteral("yyyy-MM-dd")));
    query.addBindValue(period.last.toString(QStringLiteral("yyyy-MM-dd")));
    if (!query.exec())
        return failed(query.lastError().text());
    while (query.next())
        onceMade.insert(query.value(0).toString() + u'|' + query.value(1).toString());
    // The distinct days of one-time plans starting inside the period, sorted so earlier days are
    // billed first.
    QList<QDate> onceDays;
    for (const FeePlan& plan : *plans)
        if (plan.periodKind == periodkind::kOnce && plan.validFrom >= period.first && plan.validFrom <= period.last &&
            !onceDays.contains(plan.validFrom))
            onceDays << plan.validFrom;
    std::sort(onceDays.begin(), onceDays.end());
    QHash<int, int> onceInFamily;
    for (const QDate day : onceDays) {
        // Ranks start over for each day, so sibling order is decided per one-time fee.
        onceInFamily.clear();
        const QString key = day.toString(QStringLiteral("yyyy-MM-dd"));
        for (const std::size_t i : order) {
            const Child& c = children[i];
            if (!enrolled[i])
                continue;
            const int rank = ++onceInFamily[family[i]];
            const auto plan = feeplans::planFor(*plans, c.className, periodkind::kOnce, day);
            // The plan found for that day must start on that very day; a child with such a bill
            // already is skipped.
            if (!plan || plan->validFrom != day || onceMade.contains(QString::number(c.id) + u'|' + key))
                continue;
            if (const QString made = makeBill(c, *plan, periodkind::kOnce, key, day, rank); !made.isEmpty())
                return failed(made);
        }
    }
    // Every insert happens here, after all decisions, in batches.
    if (const QString written = writeNewBills(db, pending, stamp, out); !written.isEmpty())
        return failed(written);
    // The activity entry is written only when at least one bill was created.
    if (out->created > 0 &&
        !appendActivity(db, stamp,
                        {QStringLiteral("生成应收"), 0,
                         QStringLiteral("%1：新建 %2 张，优惠 %3 笔；%4 名幼儿没有收费标准，%5 名尚未入园，%6 名已离园")
                             .arg(period.key)
                             .arg(out->created)
                             .arg(out->reductions)
                             .arg(out->withoutPlan)
                             .arg(out->notStarted)
                             .arg(out->left)},
                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

QString applyChangesWithin(const QSqlDatabase& db, const std::vector<BillChange>& changes, const ActivityStamp& stamp,
                           QStringList* stale, QStringList* names)
{
    // Decided on what is written: only a bill still holding the amounts the
    // clerk saw changes. The updates go in pages, each page one round trip.
    constexpr std::size_t kPage = 500;
    // Collected across pages: the children whose bills changed, the changes applied, and the bills
    // whose standing reductions must be made anew.
    std::vector<qint64> children;
    std::vector<const BillChange*> applied;
    std::vector<BillToRestand> restand;
    for (std::size_t start = 0; start < changes.size(); start += kPage) {
        const std::size_t end = std::min(changes.size(), start + kPage);
        // Each page's updates are all sent ahead before any result is read.
        std::vector<std::unique_ptr<Statement>> updates;
        for (std::size_t i = start; i < end; ++i) {
            const BillChange& change = changes[i];
            auto update = std::make_unique<Statement>(db);
            // The where clause repeats the amounts the clerk saw, so a bill changed since matches
            // nothing, and returning Period yields a row only when the update happened.
            update->prepare(QStringLiteral("update Bills set fei1=?, fei2=?, fei3=?, fei4=?, fei5=?, fei6=? where "
                                           "BillID=? and fei1=? and fei2=? and fei3=? and fei4=? and fei5=? and fei6=? "
                                           "returning Period"));
            for (const Money& fee : change.planNow)
                update->addBindValue(fee.toText());
            update->addBindValue(change.billId);
            for (const Money& fee : change.billed)
                update->addBindValue(fee.toText());
            update->execAhead();
            updates.push_back(std::move(update));
        }
        for (std::size_t i = start; i < end; ++i) {
            Statement& update = *updates[i - start];
            const BillChange& change = changes[i];
            // No row and no error means the bill no longer holds those amounts; its child is named
            // in stale when a list was given.
            if (!update.next()) {
                if (update.lastError().isValid())
                    return update.lastError().text();
                if (stale)
                    *stale << change.childName;
                continue;
            }
            applied.push_back(&change);
            // The bill's period is read back from the update to give its first day for the
            // standing reductions.
            restand.push_back({change.childId, change.billId, periodFirstDay(update.value(0).toString()), change.planNow});
            *names << change.childName;
            children.push_back(change.childId);
        }
    }
    // The sibling lines follow the new amounts, and the standing ones after them.
    if (!applied.empty()) {
        std::vector<qint64> billIds;
        for (const BillChange* change : applied)
            billIds.push_back(change->billId);
        Statement query(db);
        // The lines of no standing reduction: the sibling lines, and those a leaving or the free year made.
        query.exec(QStringLiteral("select ReductionID, BillID, FeeColumn, Amount, coalesce(Reason, '') from "
                                  "BillReductions where StandingID is null and BillID in (%1)")
                       .arg(keyList(billIds)));
        if (query.lastError().isValid())
            return query.lastError().text();
        struct Line
        {
            qint64 id;
            int column;
            Money amount;
            bool own; // a leaving's refund or the free year's waiver
        };
        QHash<qint64, std::vector<Line>> linesOf;
        while (query.next()) {
            const QString reason = query.value(4).toString();
            linesOf[query.value(1).toLongLong()].push_back(
                {query.value(0).toLongLong(), query.value(2).toInt(),
                 Money::fromDecimalText(query.value(3).toString()).value_or(Money{}),
                 reason == kLeavingLine || reason == kFreeYearLine});
        }
        query.finish();
        const auto set = [&query](qint64 line, Money amount) {
            query.prepare(QStringLiteral("update BillReductions set Amount=? where ReductionID=?"));
            query.addBindValue(amount.toText());
            query.addBindValue(line);
            // Each new amount is queued with execLater; a failure gives its error text.
            return query.execLater() ? QString() : query.lastError().text();
        };
        for (const BillChange* change : applied) {
            const auto lines = linesOf.value(change->billId);
            // covered holds the new amount only in columns that carry a sibling line, so the
            // shares come off exactly those.
            Fees covered{};
            for (const Line& line : lines)
                if (!line.own && line.column >= 1 && line.column <= 6)
                    covered[std::size_t(line.column - 1)] = change->planNow[std::size_t(line.column - 1)];
            const Fees shares = change->siblingPercent.ofEach(covered);
            for (const Line& line : lines) {
                if (line.column < 1 || line.column > 6)
                    continue;
                const auto c = std::size_t(line.column - 1);
                // A refund or a waiver never takes more than the column asks now: nothing of a bill gone to nothing.
                const Money now =
                    line.own ? std::max(Money{}, std::min(change->planNow[c] - shares[c], line.amount)) : shares[c];
                // An unchanged own line is left alone; sibling lines are always written.
                if (now == line.amount && line.own)
                    continue;
                if (const QString failed = set(line.id, now); !failed.isEmpty())
                    return failed;
            }
        }
    }
    // Standing reductions are made anew on the bills' new amounts before overpayment becomes
    // credit.
    if (const QString standing = applyStanding(db, restand, stamp); !standing.isEmpty())
        return standing;
    if (const QString moved = creditOverpaid(db, restand, stamp); !moved.isEmpty())
        return moved;
    // A child may have several changed bills; each is rebalanced once.
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    // A raised bill is paid from the credit its child holds in that column.
    return rebalance(db, children, stamp);
}

Status applyChanges(const QSqlDatabase& db, const std::vector<BillChange>& changes, const ActivityStamp& stamp,
                    QStringList* stale)
{
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    QStringList names;
    if (const QString error = applyChangesWithin(db, changes, stamp, stale, &names); !error.isEmpty())
        return failed(error);
    QString error;
    if (!names.isEmpty() && !appendActivity(db, stamp,
                                            {QStringLiteral("修改应收"), 0,
                                             QStringLiteral("按新的收费标准修改 %1 张：%2")
                                                 .arg(names.size())
                                                 .arg(names.join(QStringLiteral("、")))},
                                            &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

} // namespace shouju::bills
