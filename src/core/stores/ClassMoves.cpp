/*
 * Moves children between classes in three ways: a promotion of the whole school by steps, a class
 * change for one child, and the undoing of a promotion batch, each in one transaction. enrolled
 * reads the children still at school on the day. moveWithin then rewrites each child's class or
 * leaving date and re-prices the bills that begin on or after the day from the new class's fee
 * plans. It also keeps a ClassMoves row holding the previous class, the previous leave date and
 * the old planned amounts. undoPromotion reads those rows back to restore all three, and each
 * operation appends an activity entry before it commits.
 */
#include "core/stores/ClassMoves.h"

#include "core/data/Database.h"
#include "core/data/Statement.h"
#include "core/records/FeePlan.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"

#include <QHash>
#include <QVariant>

namespace shouju::stay {

namespace {

// ISO day text, the form written to LeaveDate and ClassMoves.Day.
QString dayText(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

namespace {

// Each planned amount in column order, comma-separated, which is the form amountsFrom reads back.
QString amountsText(const Fees& fees)
{
    QStringList parts;
    for (const Money& fee : fees)
        parts << fee.toText();
    return parts.join(u',');
}

// "billId:f1,…,f6;…" back to the amounts, by bill.
QHash<qint64, Fees> amountsFrom(const QString& text)
{
    QHash<qint64, Fees> bills;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        // The text after the first colon is split on commas. Columns beyond six are ignored,
        // missing ones stay zero and unreadable amounts become zero. For example,
        // "12:100.00,50.00" gives bill 12 with 100.00 and 50.00 in columns 1 and 2 and zero in
        // columns 3 to 6.
        const QStringList fees = part.section(u':', 1).split(u',');
        Fees amounts{};
        for (int c = 0; c < 6 && c < fees.size(); ++c)
            amounts[std::size_t(c)] = Money::fromDecimalText(fees[c]).value_or(Money{});
        // A part with no number before its colon lands under id 0.
        bills.insert(part.section(u':', 0, 0).toLongLong(), amounts);
    }
    return bills;
}

// The stored BanJi and LeaveDate are kept as raw QVariants, untrimmed and possibly null, so that a
// move's row records exactly what was there and an undo can write it back.
struct Enrolled
{
    ClassMove move;
    QVariant leaveDate; // as stored
    QVariant banJi;
};

std::optional<std::vector<Enrolled>> enrolled(const QSqlDatabase& db, QDate day, QString* error)
{
    Statement query(db);
    if (!query.exec(QStringLiteral("select YouID, XinName, XieHao, BanJi, LeaveDate from you where YouID>0"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    std::vector<Enrolled> children;
    while (query.next()) {
        // A child counts as enrolled unless its leave date parses and falls before the day. A
        // blank or unreadable LeaveDate, or one on or after the day, keeps the child in the list.
        const auto left = parseDayText(trimBlanks(query.value(4).toString()));
        if (left && *left < day)
            continue;
        Enrolled e;
        e.move.childId = query.value(0).toLongLong();
        e.move.name = trimBlanks(query.value(1).toString());
        e.move.number = trimBlanks(query.value(2).toString());
        e.move.from = trimBlanks(query.value(3).toString());
        e.leaveDate = query.value(4);
        e.banJi = query.value(3);
        children.push_back(e);
    }
    return children;
}

// Inside the caller's transaction: the children to their classes (or
// leaving), their bills from the day by the new plans, each move kept under batch.
QString moveWithin(const QSqlDatabase& db, const std::vector<Enrolled>& children, QDate day, qint64 batch,
                   const QString& kind, const ActivityStamp& stamp)
{
    // Returns an empty string on success and the error text otherwise; rolling back is left to the
    // caller's transaction.
    QString error;
    const auto plans = feeplans::all(db, &error);
    if (!plans)
        return error;
    std::vector<qint64> ids;
    for (const Enrolled& e : children)
        ids.push_back(e.move.childId);
    const auto states = bills::billStates(db, ids, &error);
    if (!states)
        return error;
    // The pointers point into *states, which outlives this loop.
    QHash<qint64, std::vector<const BillState*>> billsOf;
    for (const BillState& bill : *states)
        billsOf[bill.childId].push_back(&bill);
    std::vector<BillChange> changes;
    Statement query(db);
    for (const Enrolled& e : children) {
        // An empty target class means the child leaves.
        const bool leaves = e.move.to.isEmpty();
        QStringList kept;
        for (const BillState* bill : billsOf.value(e.move.childId)) {
            // Bills of periods that begin before the day are never touched. A child who only
            // changes class keeps the amounts of its one-off bills (kOnce), while a leaving child
            // has those zeroed as well.
            if (bill->first < day || (!leaves && bill->kind == periodkind::kOnce))
                continue;
            Fees now{};
            Percent sibling;
            // For a leaving child, now stays all zero with a default sibling percentage, so every
            // later bill goes to nothing. When the new class has no plan for the bill's kind and
            // start, that bill is left as it is.
            if (!leaves) {
                const auto plan = feeplans::planFor(*plans, e.move.to, bill->kind, bill->first);
                if (!plan)
                    continue;
                now = plan->fees;
                sibling = plan->siblingPercent;
            }
            // A bill whose amounts would not change is neither changed nor recorded, so an undo
            // has nothing to restore for it.
            if (now == bill->planned)
                continue;
            // The old planned amounts are kept as "billId:amounts" pieces, joined with ';' into
            // the Bills column in the form amountsFrom parses.
            kept << QStringLiteral("%1:%2").arg(bill->billId).arg(amountsText(bill->planned));
            changes.push_back({bill->billId, e.move.childId, e.move.name, bill->planned, now, sibling});
        }
        if (leaves) {
            query.prepare(QStringLiteral("update you set LeaveDate=? where YouID=?"));
            // The leave date is set to the day before, so enrolled for the same day no longer
            // lists the child.
            query.addBindValue(dayText(day.addDays(-1)));
        } else {
            query.prepare(QStringLiteral("update you set BanJi=? where YouID=?"));
            query.addBindValue(e.move.to);
        }
        query.addBindValue(e.move.childId);
        if (!query.execLater())
            return query.lastError().text();
        query.prepare(QStringLiteral("insert into ClassMoves (BatchID, YouID, Day, Kind, FromClass, ToClass, "
                                     "PrevLeaveDate, Bills, CreatedAt, CreatedBy) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        // The kind is 离园 for a leaving whatever kind was passed in, and ToClass is then empty. The
        // previous BanJi and LeaveDate go in as they were stored.
        for (const QVariant& v : QVariantList{batch, e.move.childId, dayText(day), leaves ? QStringLiteral("离园") : kind,
                                              e.banJi, e.move.to, e.leaveDate, kept.join(u';'), stamp.when, stamp.user})
            query.addBindValue(v);
        if (!query.execLater())
            return query.lastError().text();
    }
    QStringList names;
    // The bill changes are applied only after every child's rows have been written; the collected
    // names are not used.
    return bills::applyChangesWithin(db, changes, stamp, nullptr, &names);
}

} // namespace

// Each class maps to the next year by its first character, keeping the rest of the name: 托 becomes
// 小, 小 becomes 中 and 中 becomes 大, so "小一班" becomes "中一班". 大 classes get an empty target, which
// means leaving. Any other name maps to itself, and previewMoves and promoteClasses then skip it.
std::vector<ClassStep> usualSteps(const QStringList& classes)
{
    std::vector<ClassStep> steps;
    for (const QString& name : classes) {
        ClassStep step{name, name};
        if (name.startsWith(QStringLiteral("大")))
            step.to.clear();
        else if (name.startsWith(QStringLiteral("中")))
            step.to = QStringLiteral("大") + name.mid(1);
        else if (name.startsWith(QStringLiteral("小")))
            step.to = QStringLiteral("中") + name.mid(1);
        else if (name.startsWith(QStringLiteral("托")))
            step.to = QStringLiteral("小") + name.mid(1);
        steps.push_back(step);
    }
    return steps;
}

// Picks the same children as promoteClasses but writes nothing. Moves come out step by step, and
// within a step in the order enrolled returns the children. A child matches when its trimmed class
// equals the step's trimmed source, and a step whose target equals its source matches no one.
std::optional<std::vector<ClassMove>> previewMoves(const QSqlDatabase& db, const std::vector<ClassStep>& steps,
                                                   QDate day, QString* error)
{
    const auto children = enrolled(db, day, error);
    if (!children)
        return std::nullopt;
    std::vector<ClassMove> moves;
    for (const ClassStep& step : steps)
        for (const Enrolled& e : *children)
            if (e.move.from == step.from.trimmed() && step.to.trimmed() != step.from.trimmed()) {
                ClassMove move = e.move;
                move.to = step.to.trimmed();
                moves.push_back(move);
            }
    return moves;
}

Status promoteClasses(const QSqlDatabase& db, const std::vector<ClassStep>& steps, QDate day,
                      const ActivityStamp& stamp, qint64* batch)
{
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    // An invalid day is refused before any transaction starts.
    if (!day.isValid())
        return Status::failure(ErrInvalidArgument, QStringLiteral("升班日期不对。"));
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    QString error;
    // The children are read inside the transaction, so the selection and the writes see the same
    // rows.
    const auto children = enrolled(db, day, &error);
    if (!children)
        return failed(error);
    std::vector<Enrolled> moving;
    QStringList counts;
    int leaving = 0;
    for (const ClassStep& step : steps) {
        int n = 0;
        for (const Enrolled& e : *children)
            if (e.move.from == step.from.trimmed() && step.to.trimmed() != step.from.trimmed()) {
                Enrolled m = e;
                m.move.to = step.to.trimmed();
                moving.push_back(m);
                ++n;
            }
        // One line per step that moves anyone, for the log, for example "小一班 → 中一班 12 名", with 离园
        // shown for an empty target.
        if (n > 0)
            counts << QStringLiteral("%1 → %2 %3 名").arg(step.from, step.to.trimmed().isEmpty() ? QStringLiteral("离园") : step.to.trimmed()).arg(n);
        leaving += step.to.trimmed().isEmpty() ? n : 0;
    }
    // When no child matches any step, the promotion is refused and nothing is committed.
    if (moving.empty())
        return Status::failure(ErrInvalidArgument, QStringLiteral("没有要升班的幼儿。"));
    Statement query(db);
    // The batch number is one more than the highest so far, or 1 when the table is empty. It is
    // read inside the same transaction as the inserts.
    if (!query.exec(QStringLiteral("select coalesce(max(BatchID), 0) + 1 from ClassMoves")) || !query.next())
        return failed(query.lastError().text());
    *batch = query.value(0).toLongLong();
    query.finish();
    if (const QString moved = moveWithin(db, moving, day, *batch, QStringLiteral("升班"), stamp); !moved.isEmpty())
        return failed(moved);
    if (!appendActivity(db, stamp,
                        {QStringLiteral("升班"), *batch,
                         QStringLiteral("%1 起：%2 名幼儿（%3）").arg(dayText(day)).arg(moving.size()).arg(counts.join(QStringLiteral("，")))},
                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

Status changeClass(const QSqlDatabase& db, qint64 childId, const QString& toClass, QDate day,
                   const ActivityStamp& stamp)
{
    // The moves are kept under batch 0, which latestPromotion never lists because it only looks at
    // BatchID>0.
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    if (!day.isValid() || toClass.trimmed().isEmpty())
        return Status::failure(ErrInvalidArgument, QStringLiteral("请选择新的班级和调班日期。"));
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    QString error;
    const auto children = enrolled(db, day, &error);
    if (!children)
        return failed(error);
    std::vector<Enrolled> moving;
    for (const Enrolled& e : *children)
        if (e.move.childId == childId) {
            moving.push_back(e);
            moving.back().move.to = toClass.trimmed();
        }
    // A child who isn't found and a child who left before the day both get this message.
    if (moving.empty())
        return Status::failure(ErrInvalidArgument, QStringLiteral("这个幼儿已经离园，不能调班。"));
    if (moving.front().move.from == toClass.trimmed())
        return Status::failure(ErrInvalidArgument, QStringLiteral("幼儿已经在 %1。").arg(toClass.trimmed()));
    if (const QString moved = moveWithin(db, moving, day, 0, QStringLiteral("调班"), stamp); !moved.isEmpty())
        return failed(moved);
    const ClassMove& m = moving.front().move;
    if (!appendActivity(db, stamp,
                        {QStringLiteral("调班"), childId,
                         QStringLiteral("%1 %2 起 %3 → %4").arg(m.name, dayText(day), m.from, m.to)},
                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

// Finds the highest batch that has not been undone. Day and CreatedAt are the earliest over its
// rows, and the count is the number of children it moved. When there is no such batch, a default
// Promotion is returned, which differs from the nullopt returned on a query error.
std::optional<Promotion> latestPromotion(const QSqlDatabase& db, QString* error)
{
    Statement query(db);
    if (!query.exec(QStringLiteral("select BatchID, min(Day), min(CreatedAt), count(*) from ClassMoves where BatchID>0 "
                                   "and UndoneAt is null group by BatchID order by BatchID desc"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    if (!query.next())
        return Promotion{};
    return Promotion{query.value(0).toLongLong(), query.value(1).toString(), query.value(2).toString(),
                     query.value(3).toInt()};
}

Status undoPromotion(const QSqlDatabase& db, qint64 batch, const ActivityStamp& stamp)
{
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    Statement query(db);
    query.prepare(QStringLiteral("select MoveID, YouID, FromClass, PrevLeaveDate, Bills, CreatedAt, Day from ClassMoves "
                                 "where BatchID=? and UndoneAt is null"));
    query.addBindValue(batch);
    if (!query.exec())
        return failed(query.lastError().text());
    struct Row
    {
        qint64 child;
        QVariant banJi;
        QVariant leaveDate;
        QHash<qint64, Fees> bills;
    };
    std::vector<Row> rows;
    QString day;
    while (query.next()) {
        // Each row's first ten characters of CreatedAt must equal those of stamp.when, otherwise
        // the whole undo is refused.
        if (query.value(5).toString().left(10) != stamp.when.left(10))
            return Status::failure(ErrInvalidArgument,
                                   QStringLiteral("这次升班是 %1 做的：只有当天可以撤销。").arg(query.value(5).toString().left(10)));
        rows.push_back({query.value(1).toLongLong(), query.value(2), query.value(3), amountsFrom(query.value(4).toString())});
        day = query.value(6).toString();
    }
    query.finish();
    // An unknown batch, or one already undone, has no rows left to undo.
    if (rows.empty())
        return Status::failure(ErrNotFound, QStringLiteral("没有可以撤销的升班。"));
    std::vector<qint64> ids;
    for (const Row& r : rows)
        ids.push_back(r.child);
    QString error;
    const auto states = bills::billStates(db, ids, &error);
    if (!states)
        return failed(error);
    const auto plans = feeplans::all(db, &error);
    if (!plans)
        return failed(error);
    std::vector<BillChange> changes;
    for (const Row& r : rows) {
        // The previous BanJi and LeaveDate are written back exactly as stored, null included,
        // which also brings back a child the promotion had set as leaving.
        query.prepare(QStringLiteral("update you set BanJi=?, LeaveDate=? where YouID=?"));
        query.addBindValue(r.banJi);
        query.addBindValue(r.leaveDate);
        query.addBindValue(r.child);
        if (!query.execLater())
            return failed(query.lastError().text());
        for (const BillState& bill : *states) {
            // Only bills recorded at move time are reset, to their recorded amounts; bills that
            // were unchanged then, or created since, are left alone.
            if (!r.bills.contains(bill.billId))
                continue;
            // The sibling lines follow the amounts back with the old class's percentage.
            const auto plan = feeplans::planFor(*plans, trimBlanks(r.banJi.toString()), bill.kind, bill.first);
            changes.push_back({bill.billId, r.child, QString(), bill.planned, r.bills.value(bill.billId),
                               plan ? plan->siblingPercent : Percent()});
        }
    }
    QStringList names;
    if (const QString back = bills::applyChangesWithin(db, changes, stamp, nullptr, &names); !back.isEmpty())
        return failed(back);
    // The rows are marked undone only after the bills have gone back, so latestPromotion then
    // turns to the batch before this one.
    query.prepare(QStringLiteral("update ClassMoves set UndoneAt=?, UndoneBy=? where BatchID=? and UndoneAt is null"));
    for (const QVariant& v : QVariantList{stamp.when, stamp.user, batch})
        query.addBindValue(v);
    if (!query.exec())
        return failed(query.lastError().text());
    if (!appendActivity(db, stamp,
                        {QStringLiteral("撤销升班"), batch, QStringLiteral("%1 的升班：%2 名幼儿回到原班").arg(day).arg(rows.size())},
                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

} // namespace shouju::stay
