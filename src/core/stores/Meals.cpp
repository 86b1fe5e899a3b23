/*
 * Works out and settles meal refunds for a month, from the school-day calendar, attendance marks,
 * fee plans and earlier settlements. schoolDays turns weekdays plus the SchoolDays overrides into
 * the month's fed days. marksOf reads the marks, and refundableDays counts the runs of marked
 * days. refunds combines these per enrolled child into MealRefund rows, with what MealSettlements
 * already holds for the month. settle and refundByReceipt then record only the unsettled
 * difference, settle as credit payments in one transaction and refundByReceipt as a negative
 * receipt. settleRefundReceipt records or cancels such a receipt's settlement.
 */
#include "core/stores/Meals.h"

#include "core/stores/SaveKeys.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Statement.h"
#include "core/records/FeePlan.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/FeePlans.h"
#include "core/stores/ReceiptStore.h"
#include "core/text/CapitalAmount.h"
#include "core/text/DateText.h"
#include "core/text/Pinyin.h"
#include "core/text/TextUtil.h"

#include <QRegularExpression>

#include <QSet>
#include <QVariant>

#include <tuple>

#include <algorithm>

namespace shouju::meals {

namespace {

// The Day columns are compared as text in range queries; "yyyy-MM-dd" sorts the same way as the
// dates, so Day>=? and Day<=? select a date range.
QString dayText(QDate day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// The Month value of MealSettlements and the month in refund remarks; the pattern at 482 expects
// exactly this four-digit-year, two-digit-month shape.
QString monthKey(QDate month)
{
    return month.toString(QStringLiteral("yyyy-MM"));
}

} // namespace

// Any day of the month may be passed. Monday to Friday (dayOfWeek 1–5) counts unless SchoolDays
// marks it a holiday, and Saturday or Sunday counts only when marked a make-up day. Days absent
// from SchoolDays keep an empty kind and follow the weekday rule alone.
std::optional<std::vector<QDate>> schoolDays(const QSqlDatabase& db, QDate month, QString* error)
{
    const QDate first(month.year(), month.month(), 1);
    // The month's last day, e.g. a February first plus one month is March's first, minus one day
    // gives the 28th or 29th.
    const QDate last = first.addMonths(1).addDays(-1);
    Statement query(db);
    query.prepare(QStringLiteral("select Day, Kind from SchoolDays where Day>=? and Day<=?"));
    query.addBindValue(dayText(first));
    query.addBindValue(dayText(last));
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    QHash<QDate, QString> kinds;
    while (query.next())
        kinds.insert(QDate::fromString(query.value(0).toString(), QStringLiteral("yyyy-MM-dd")), query.value(1).toString());
    std::vector<QDate> days;
    for (QDate day = first; day <= last; day = day.addDays(1)) {
        const bool weekday = day.dayOfWeek() <= 5;
        const QString kind = kinds.value(day);
        if ((weekday && kind != daykind::kHoliday) || (!weekday && kind == daykind::kMakeUp))
            days.push_back(day);
    }
    return days;
}

// Keeps only children whose enrolment overlaps first..last; an empty or unparsable start or
// leaving date does not exclude. Sorted by pinyin, and the 0x1f separator sorts below any letter,
// so a shorter pinyin comes before a longer one it prefixes; equal keys fall back to the ID.
std::optional<std::vector<std::pair<qint64, QString>>> classChildren(const QSqlDatabase& db, const QString& className,
                                                                     QDate first, QDate last, QString* error)
{
    Statement query(db);
    query.prepare(QStringLiteral("select YouID, XinName, StartDate, LeaveDate from you where BanJi=? and YouID>0"));
    query.addBindValue(className);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    std::vector<std::tuple<QString, qint64, QString>> sorted;
    while (query.next()) {
        const auto started = parseDayText(trimBlanks(query.value(2).toString()));
        const auto left = parseDayText(trimBlanks(query.value(3).toString()));
        if ((started && *started > last) || (left && *left < first))
            continue;
        const QString name = trimBlanks(query.value(1).toString());
        sorted.emplace_back(PinyinOfText(name) + u'\x1f' + name, query.value(0).toLongLong(), name);
    }
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<qint64, QString>> children;
    for (const auto& [key, id, name] : sorted)
        children.emplace_back(id, name);
    return children;
}

// An empty kind deletes the override, so the day falls back to the weekday rule; any other kind
// than holiday or make-up is refused before the database is touched.
Status setDayKind(const QSqlDatabase& db, QDate day, const QString& kind)
{
    if (!day.isValid() || (!kind.isEmpty() && kind != daykind::kHoliday && kind != daykind::kMakeUp))
        return Status::failure(ErrInvalidArgument, QStringLiteral("日期或类别不对"));
    Statement query(db);
    if (kind.isEmpty()) {
        query.prepare(QStringLiteral("delete from SchoolDays where Day=?"));
        query.addBindValue(dayText(day));
    } else {
        // The upsert needs Day to be unique in SchoolDays; a second call for the same day replaces
        // its kind.
        query.prepare(QStringLiteral("insert into SchoolDays (Day, Kind) values (?, ?) on conflict (Day) do update set "
                                     "Kind = excluded.Kind"));
        query.addBindValue(dayText(day));
        query.addBindValue(kind);
    }
    return query.exec() ? Status::success() : Status::failure(ErrDatabase, query.lastError().text());
}

// An empty mark means present and deletes the row, so Attendance holds only the absence marks that
// refundableDays and presentDays look for.
Status setMark(const QSqlDatabase& db, qint64 childId, QDate day, const QString& mark, const ActivityStamp& stamp)
{
    using namespace attendance;
    if (!day.isValid() || (!mark.isEmpty() && mark != kAbsent && mark != kSick && mark != kPersonal))
        return Status::failure(ErrInvalidArgument, QStringLiteral("考勤标记只能是 缺、病、事 或空（出勤）"));
    Statement query(db);
    if (mark.isEmpty()) {
        query.prepare(QStringLiteral("delete from Attendance where YouID=? and Day=?"));
        query.addBindValue(childId);
        query.addBindValue(dayText(day));
    } else {
        query.prepare(QStringLiteral("insert into Attendance (YouID, Day, Mark, ChangedAt, ChangedBy) values (?, ?, ?, "
                                     "?, ?) on conflict (YouID, Day) do update set Mark = excluded.Mark, ChangedAt = "
                                     "excluded.ChangedAt, ChangedBy = excluded.ChangedBy"));
        for (const QVariant& v : QVariantList{childId, dayText(day), mark, stamp.when, stamp.user})
            query.addBindValue(v);
    }
    return query.exec() ? Status::success() : Status::failure(ErrDatabase, query.lastError().text());
}

// An empty child list succeeds without a query, since "in ()" would not be valid SQL.
Status clearMarks(const QSqlDatabase& db, const std::vector<qint64>& children, QDate day)
{
    if (!day.isValid())
        return Status::failure(ErrInvalidArgument, QStringLiteral("日期不对"));
    if (children.empty())
        return Status::success();
    Statement query(db);
    // keyList writes the IDs into the statement text; only the day is bound.
    query.prepare(QStringLiteral("delete from Attendance where Day=? and YouID in (%1)").arg(keyList(children)));
    query.addBindValue(dayText(day));
    return query.exec() ? Status::success() : Status::failure(ErrDatabase, query.lastError().text());
}

// A child with no marks in the range gets no entry; callers read it with value(), which yields an
// empty hash.
std::optional<QHash<qint64, QHash<QDate, QString>>> marksOf(const QSqlDatabase& db, const std::vector<qint64>& children,
                                                            QDate first, QDate last, QString* error)
{
    QHash<qint64, QHash<QDate, QString>> marks;
    if (children.empty())
        return marks;
    Statement query(db);
    query.prepare(QStringLiteral("select YouID, Day, Mark from Attendance where Day>=? and Day<=? and YouID in (%1)")
                      .arg(keyList(children)));
    query.addBindValue(dayText(first));
    query.addBindValue(dayText(last));
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    while (query.next())
        marks[query.value(0).toLongLong()].insert(
            QDate::fromString(query.value(1).toString(), QStringLiteral("yyyy-MM-dd")), query.value(2).toString());
    return marks;
}

// Sums the lengths of runs of consecutive school days carrying a counting mark, dropping runs
// shorter than minRun (below 1 treated as 1). Non-school days are not in the list, so a weekend
// does not break a run. E.g. minRun 3, marks on school days 1–2, present on 3, marks on 4–6: the
// first run (2) is dropped, the second adds 3, giving 3.
int refundableDays(const std::vector<QDate>& schoolDays, const QHash<QDate, QString>& marks, int minRun,
                   bool sickOnly)
{
    int refunded = 0;
    int run = 0;
    const auto endRun = [&] {
        if (run >= std::max(minRun, 1))
            refunded += run;
        run = 0;
    };
    for (const QDate day : schoolDays) {
        const QString mark = marks.value(day);
        // With sickOnly only kSick marks count; otherwise any non-empty mark does.
        const bool counts = sickOnly ? mark == attendance::kSick : !mark.isEmpty();
        if (counts)
            ++run;
        else
            endRun();
    }
    // Closes a run still open at the month's last school day.
    endRun();
    return refunded;
}

// An empty className takes every class. Each child enrolled during the month needs a plan with a
// positive meal price, or it is left out.
std::optional<std::vector<MealRefund>> refunds(const QSqlDatabase& db, QDate month, const QString& className,
                                               QString* error)
{
    const QDate first(month.year(), month.month(), 1);
    const QDate last = first.addMonths(1).addDays(-1);
    const auto plans = feeplans::all(db, error);
    if (!plans)
        return std::nullopt;
    const auto days = schoolDays(db, first, error);
    if (!days)
        return std::nullopt;
    Statement query(db);
    if (!query.exec(QStringLiteral("select YouID, XinName, BanJi, StartDate, LeaveDate from you where YouID>0"))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    struct Child
    {
        MealRefund refund;
        FeePlan plan;
        std::optional<QDate> started, left;
    };
    std::vector<Child> children;
    while (query.next()) {
        MealRefund r;
        r.childId = query.value(0).toLongLong();
        r.name = trimBlanks(query.value(1).toString());
        r.className = trimBlanks(query.value(2).toString());
        if (!className.isEmpty() && r.className != className)
            continue;
        const auto started = parseDayText(trimBlanks(query.value(3).toString()));
        const auto left = parseDayText(trimBlanks(query.value(4).toString()));
        if ((started && *started > last) || (left && *left < first))
            continue;
        // The monthly plan is tried first; when it is missing or has no meal price, the term plan
        // for the term holding the month's first day is used.
        auto plan = feeplans::planFor(*plans, r.className, periodkind::kMonthly, first);
        if (!plan || plan->mealPrice <= Money{})
            plan = feeplans::planFor(*plans, r.className, periodkind::kTerm, termOf(first).first);
        if (!plan || plan->mealPrice <= Money{})
            continue;
        children.push_back({r, *plan, started, left});
    }
    std::vector<qint64> ids;
    for (const Child& c : children)
        ids.push_back(c.refund.childId);
    const auto marks = marksOf(db, ids, first, last, error);
    if (!marks)
        return std::nullopt;
    query.prepare(QStringLiteral("select YouID, Days, Amount from MealSettlements where Month=?"));
    query.addBindValue(monthKey(first));
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    // Sums every earlier settlement row of the month per child, including negative ones written
    // when a refund receipt is cancelled, so settledDays and settled are net amounts.
    QHash<qint64, std::pair<int, Money>> settled;
    while (query.next()) {
        auto& s = settled[query.value(0).toLongLong()];
        s.first += query.value(1).toInt();
        // An amount text that cannot be parsed counts as zero.
        s.second += Money::fromDecimalText(query.value(2).toString()).value_or(Money{});
    }
    std::vector<MealRefund> found;
    for (Child& c : children) {
        MealRefund& r = c.refund;
        const QHash<QDate, QString> own = marks->value(r.childId);
        r.days = refundableDays(*days, own, c.plan.mealMinRun, c.plan.mealSickOnly);
        // Fed only on the days the child was enrolled: from its start to its leaving day.
        r.presentDays = int(std::count_if(days->begin(), days->end(), [&own, &c](QDate d) {
            return own.value(d).isEmpty() && (!c.started || d >= *c.started) && (!c.left || d <= *c.left);
        }));
        // Computed in fen to stay exact: a meal price of 1250 fen for 3 refundable days gives 3750
        // fen.
        r.amount = Money::fromFen(c.plan.mealPrice.fen() * r.days);
        const auto before = settled.value(r.childId);
        r.settledDays = before.first;
        r.settled = before.second;
        found.push_back(r);
    }
    // Ordered by class pinyin, then name pinyin, then ID, so children with equal names keep a
    // stable order.
    std::sort(found.begin(), found.end(), [](const MealRefund& a, const MealRefund& b) {
        const QString x = PinyinOfText(a.className) + u'\x1f' + PinyinOfText(a.name);
        const QString y = PinyinOfText(b.className) + u'\x1f' + PinyinOfText(b.name);
        return x != y ? x < y : a.childId < b.childId;
    });
    return found;
}

// mealColumn is the 1-based fee column of the meal charge. Only refunds whose amount or days
// differ from what is already settled get a row, and that row holds just the difference, so
// settling the same month twice adds nothing new. Any failure returns without committing, leaving
// *settled counting the rows prepared so far.
Status settle(const QSqlDatabase& db, QDate month, const std::vector<MealRefund>& refunds, int mealColumn,
              const ActivityStamp& stamp, qint64* settled)
{
    *settled = 0;
    if (mealColumn < 1 || mealColumn > 6)
        return Status::failure(ErrInvalidArgument, QStringLiteral("请在设置中选择哪一项收费是伙食费。"));
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    Statement query(db);
    Money total;
    std::vector<qint64> children;
    std::vector<const MealRefund*> changed;
    // difference() is compared together with the days, so a change in days alone, with an
    // unchanged amount, is still written.
    for (const MealRefund& r : refunds)
        if (r.difference() != Money{} || r.days != r.settledDays)
            changed.push_back(&r);
    // A page of settlements a statement, each returning its key; the credits go with the commit.
    const std::size_t kPage = dialect::rowsPerStatement(db, 6, 500);
    for (std::size_t start = 0; start < changed.size(); start += kPage) {
        // The last page may be shorter; e.g. 1100 changed refunds with pages of 500 run as 500,
        // 500 and 100 rows.
        const std::size_t count = std::min(kPage, changed.size() - start);
        query.prepare(QStringLiteral("insert into MealSettlements (YouID, Month, Days, Amount, CreatedAt, CreatedBy) "
                                     "values %1 returning SettleID, YouID")
                          .arg(QStringList(int(count), QStringLiteral("(?, ?, ?, ?, ?, ?)")).join(u',')));
        for (std::size_t i = start; i < start + count; ++i) {
            const MealRefund& r = *changed[i];
            for (const QVariant& v : QVariantList{r.childId, monthKey(month), r.days - r.settledDays,
                                                  r.difference().toText(), stamp.when, stamp.user})
                query.addBindValue(v);
        }
        if (!query.exec())
            return failed(query.lastError().text());
        // Maps each child of the page to its new SettleID, which its credit payment below carries.
        QHash<qint64, qint64> settleOf;
        while (query.next())
            settleOf.insert(query.value(1).toLongLong(), query.value(0).toLongLong());
        // Lets go of the returned rows before the same Statement is prepared again.
        query.finish();
        for (std::size_t i = start; i < start + count; ++i) {
            const MealRefund& r = *changed[i];
            const Money change = r.difference();
            // The child's credit in the meal column, as a payment of no receipt (the settlement's key, negated).
            query.prepare(QStringLiteral("insert into BillPayments (DanBiaoID, YouID, BillID, FeeColumn, Amount, "
                                         "CreatedAt, CreatedBy) values (?, ?, 0, ?, ?, ?, ?)"));
            for (const QVariant& v : QVariantList{-settleOf.value(r.childId), r.childId, mealColumn, change.toText(),
                                                  stamp.when, stamp.user})
                query.addBindValue(v);
            if (!query.execLater())
                return failed(query.lastError().text());
            ++*settled;
            total += change;
            children.push_back(r.childId);
        }
    }
    // The credit pays the child's open meal bills at once.
    if (const QString paid = bills::rebalance(db, children, stamp); !paid.isEmpty())
        return failed(paid);
    QString error;
    // The activity line is written only when something was settled, naming the month, the number
    // of children and the total credited.
    if (*settled > 0 && !appendActivity(db, stamp,
                                        {QStringLiteral("伙食费结算"), 0,
                                         QStringLiteral("%1：%2 名幼儿，退费合计 %3 元（转为预收）")
                                             .arg(monthKey(month))
                                             .arg(*settled)
                                             .arg(total.toFixedText())},
                                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

namespace {

// settleRefundReceipt's pattern parses this text back into month and days; a change to one needs
// the same change to the other.
QString refundRemark(QDate month, int days)
{
    return QStringLiteral("伙食费退费 %1（%2 天）").arg(monthKey(month)).arg(days);
}

} // namespace

// Returns an empty text both when the receipt is no meal refund (the remark does not match, or the
// total is not negative) and on success; otherwise the error. For a remark of 3 days and a total
// of −37.50, a positive sign inserts 3 days and 37.50, any other sign −3 days and −37.50,
// cancelling it in refunds' net sums.
QString settleRefundReceipt(const QSqlDatabase& db, const ReceiptRecord& record, int sign, const ActivityStamp& stamp)
{
    static const QRegularExpression remark(QStringLiteral("^伙食费退费 (\\d{4}-\\d{2})（(\\d+) 天）$"));
    const QRegularExpressionMatch m = remark.match(trimBlanks(record.BeiZhu));
    const auto total = Money::fromDecimalText(trimBlanks(record.zongE));
    if (!m.hasMatch() || !total || *total >= Money{})
        return {};
    QString error;
    // 0 means no paying child was found; the error text from childPaying is returned as it is.
    const qint64 child = bills::childPaying(db, record, &error);
    if (child == 0)
        return error;
    const Money paid = Money{} - *total;
    Statement query(db);
    query.prepare(QStringLiteral("insert into MealSettlements (YouID, Month, Days, Amount, CreatedAt, CreatedBy) "
                                 "values (?, ?, ?, ?, ?, ?)"));
    for (const QVariant& v : QVariantList{child, m.captured(1), sign * m.captured(2).toInt(),
                                          (sign > 0 ? paid : Money{} - paid).toText(), stamp.when, stamp.user})
        query.addBindValue(v);
    return query.exec() ? QString() : query.lastError().text();
}

// Pays the unsettled difference back as a cash receipt with a negative total in the meal column,
// instead of settle's credit. The settlement row and activity line are written by the callback
// given the new receipt's ID, and unlike settle no BillPayments credit is made.
SaveOutcome refundByReceipt(const QSqlDatabase& db, QDate month, const MealRefund& refund, int mealColumn, CapitalStyle style,
                            const ActivityStamp& stamp, QString* number)
{
    const Money paid = refund.difference();
    if (paid <= Money{})
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("%1 这个月没有未结算的退费。").arg(refund.name)};
    if (mealColumn < 1 || mealColumn > 6)
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("请在设置中选择哪一项收费是伙食费。")};
    ReceiptStore store(db);
    // A refund whose commit got no answer is reported as it ended (a second one finds nothing left to refund).
    store.setSaveKey(savekeys::make());
    const Money negative = Money{} - paid;
    ReceiptRecord r;
    r.DanHao = store.NextDanHao();
    // The receipt date is the first ten characters of stamp.when, its day part when it starts
    // "yyyy-MM-dd".
    r.DanDate = stamp.when.left(10);
    r.XinName = refund.name;
    r.BanJi = refund.className;
    r.fei[std::size_t(mealColumn - 1)] = negative.toText();
    r.zongE = negative.toText();
    r.DXzongE = CapitalAmount(negative, style);
    // Written by refundRemark so that settleRefundReceipt recognises this receipt later.
    r.BeiZhu = refundRemark(month, refund.days - refund.settledDays);
    r.PayMethod = QStringLiteral("现金");
    const int days = refund.days - refund.settledDays;
    // The callback returns an empty text on success; a failed insert or activity append returns
    // its error text to writeNewProposed.
    return store.writeNewProposed(r, &stamp, number, [&](qint64 id) -> QString {
        Statement query(db);
        query.prepare(QStringLiteral("insert into MealSettlements (YouID, Month, Days, Amount, CreatedAt, CreatedBy) "
                                     "values (?, ?, ?, ?, ?, ?)"));
        for (const QVariant& v :
             QVariantList{refund.childId, monthKey(month), days, paid.toText(), stamp.when, stamp.user})
            query.addBindValue(v);
        if (!query.exec())
            return query.lastError().text();
        QString error;
        appendActivity(db, stamp,
                       {QStringLiteral("伙食费退费收据"), id,
                        QStringLiteral("%1 %2 退 %3 元").arg(refund.name, monthKey(month), paid.toFixedText())},
                       &error);
        return error;
    });
}

} // namespace shouju::meals
