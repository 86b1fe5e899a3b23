#include "core/stores/BillAccounts.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Statement.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "core/stores/Meals.h"
#include "core/text/DateText.h"
#include "core/text/Pinyin.h"
#include "core/text/TextUtil.h"

#include <QHash>
#include <QVariant>

#include <algorithm>

namespace shouju {

Money sumOf(const Fees& fees)
{
    Money total;
    for (const Money& fee : fees)
        total += fee;
    return total;
}

Fees operator-(const Fees& a, const Fees& b)
{
    Fees out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = a[i] - b[i];
    return out;
}

Fees& operator+=(Fees& a, const Fees& b)
{
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

Fees ChildAccount::owed() const
{
    Fees total{};
    for (const BillState& bill : bills) {
        const Fees open = bill.open();
        for (std::size_t i = 0; i < total.size(); ++i)
            total[i] += std::max(open[i], Money{});
    }
    return total;
}

namespace bills {

namespace {

Money amountOf(const QVariant& value)
{
    return Money::fromDecimalText(value.toString()).value_or(Money{});
}

int columnIndex(const QVariant& value)
{
    const int column = value.toInt();
    return column >= 1 && column <= 6 ? column - 1 : -1;
}

QString insertPayment(Statement& query, qint64 receiptId, qint64 childId, qint64 billId, int column, Money amount,
                      const ActivityStamp& stamp, bool later = false)
{
    query.prepare(QStringLiteral("insert into BillPayments (DanBiaoID, YouID, BillID, FeeColumn, Amount, CreatedAt, "
                                 "CreatedBy) values (?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& v : QVariantList{receiptId, childId, billId, column, amount.toText(), stamp.when, stamp.user})
        query.addBindValue(v);
    return (later ? query.execLater() : query.exec()) ? QString() : query.lastError().text();
}

struct Payer
{
    qint64 id = 0;
    bool billed = false; // has a bill, or its class a plan
    bool nobody = false; // the register has no child of the name at all
    int candidates = 0;  // the children the name (学号, class) leaves
};

// The child a receipt pays for, and whether the office bills it, in one query.
Payer payerOf(const QSqlDatabase& db, const ReceiptRecord& record, QString* error)
{
    const QString name = trimBlanks(record.XinName);
    if (name.isEmpty())
        return {};
    Statement query(db);
    query.prepare(QStringLiteral("select y.YouID, y.XieHao, y.BanJi, (exists (select 1 from Bills b where "
                                 "b.YouID=y.YouID) or exists (select 1 from FeePlans f where f.BanJi=? or "
                                 "f.BanJi=y.BanJi)) from you y where y.XinName=? and y.YouID>0"));
    query.addBindValue(kAllClasses);
    query.addBindValue(name);
    if (!query.exec()) {
        *error = query.lastError().text();
        return {};
    }
    struct Found
    {
        Payer payer;
        QString number;
        QString className;
    };
    std::vector<Found> found;
    while (query.next())
        found.push_back({{query.value(0).toLongLong(), query.value(3).toBool()},
                         trimBlanks(query.value(1).toString()),
                         trimBlanks(query.value(2).toString())});
    const auto narrow = [&found](const QString& wanted, QString Found::*field) {
        if (found.size() < 2 || wanted.isEmpty())
            return;
        std::vector<Found> kept;
        std::copy_if(found.begin(), found.end(), std::back_inserter(kept),
                     [&](const Found& f) { return f.*field == wanted; });
        found = std::move(kept);
    };
    if (found.empty()) {
        Payer none;
        none.nobody = true;
        return none;
    }
    narrow(trimBlanks(record.XieHao), &Found::number);
    narrow(trimBlanks(record.BanJi), &Found::className);
    Payer payer = found.size() == 1 ? found.front().payer : Payer{};
    payer.candidates = int(found.size());
    return payer;
}

// A child of the receipt's name and class added to the register, logged; the payer it is.
Payer registerChild(const QSqlDatabase& db, const ReceiptRecord& record, const ActivityStamp& stamp, QString* error)
{
    const QString name = trimBlanks(record.XinName);
    const QString banji = trimBlanks(record.BanJi);
    Statement query(db);
    query.prepare(QStringLiteral("insert into you (XinName, XinNamePY, BanJi) values (?, ?, ?) returning YouID"));
    query.addBindValue(name);
    query.addBindValue(storedInitials(name));
    query.addBindValue(banji);
    if (!query.exec() || !query.next()) {
        *error = query.lastError().text();
        return {};
    }
    Payer payer;
    payer.id = query.value(0).toLongLong();
    query.finish();
    query.prepare(QStringLiteral("select count(*) from FeePlans where BanJi=? or BanJi=?"));
    query.addBindValue(kAllClasses);
    query.addBindValue(banji);
    if (!query.exec() || !query.next()) {
        *error = query.lastError().text();
        return {};
    }
    payer.billed = query.value(0).toLongLong() > 0;
    query.finish();
    if (!appendActivity(db, stamp,
                        {QStringLiteral("新增幼儿"), payer.id,
                         QStringLiteral("姓名 ") + name +
                             (banji.isEmpty() ? QString() : QStringLiteral("，班级 ") + banji) +
                             QStringLiteral("（开收据时自动登记）")},
                        error, LogTiming::WithCommit))
        return {};
    return payer;
}

} // namespace

QString periodLabel(const QString& period)
{
    if (const QDate day = QDate::fromString(period, QStringLiteral("yyyy-MM-dd")); day.isValid())
        return QStringLiteral("%1年%2月%3日（一次性）").arg(day.year()).arg(day.month()).arg(day.day());
    if (const auto term = termOfKey(period))
        return QStringLiteral("%1年%2季").arg(period.left(4), period.mid(5));
    const QDate month = QDate::fromString(period + QStringLiteral("-01"), QStringLiteral("yyyy-MM-dd"));
    return month.isValid() ? QStringLiteral("%1年%2月").arg(month.year()).arg(month.month()) : period;
}

std::optional<std::vector<BillState>> billStates(const QSqlDatabase& db, const std::vector<qint64>& childIds,
                                                 QString* error)
{
    const QString only = childIds.empty() ? QString() : QStringLiteral(" where YouID in (%1)").arg(keyList(childIds));
    const QString ofBills =
        childIds.empty() ? QString()
                         : QStringLiteral(" where BillID in (select BillID from Bills%1)").arg(only);
    Statement query(db);
    if (!query.exec(QStringLiteral("select BillID, YouID, PeriodKind, Period, fei1, fei2, fei3, fei4, fei5, fei6 "
                                   "from Bills%1")
                        .arg(only))) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    std::vector<BillState> found;
    QHash<qint64, std::size_t> at;
    while (query.next()) {
        BillState bill;
        bill.billId = query.value(0).toLongLong();
        bill.childId = query.value(1).toLongLong();
        bill.kind = query.value(2).toString();
        bill.period = query.value(3).toString();
        bill.first = periodFirstDay(bill.period);
        for (int i = 0; i < 6; ++i)
            bill.planned[std::size_t(i)] = amountOf(query.value(4 + i));
        at.insert(bill.billId, found.size());
        found.push_back(bill);
    }
    const auto addUp = [&](const QString& sql, Fees BillState::*into) {
        if (!query.exec(sql)) {
            *error = query.lastError().text();
            return false;
        }
        while (query.next()) {
            const auto it = at.constFind(query.value(0).toLongLong());
            const int column = columnIndex(query.value(1));
            if (it != at.cend() && column >= 0)
                (found[*it].*into)[std::size_t(column)] += amountOf(query.value(2));
        }
        return true;
    };
    if (!addUp(QStringLiteral("select BillID, FeeColumn, Amount from BillReductions%1").arg(ofBills),
               &BillState::reduced) ||
        !addUp(QStringLiteral("select BillID, FeeColumn, Amount from BillPayments%1")
                   .arg(ofBills.isEmpty() ? QStringLiteral(" where BillID>0") : ofBills),
               &BillState::paid))
        return std::nullopt;
    std::stable_sort(found.begin(), found.end(), [](const BillState& a, const BillState& b) {
        if (a.childId != b.childId)
            return a.childId < b.childId;
        if (a.first != b.first)
            return a.first < b.first;
        return a.billId < b.billId;
    });
    return found;
}

namespace {

// On a server the children's bills are held (their rows locked, in key order)
// until the caller's commit, so that two desks paying one child read and pay
// its bills one after the other; the wait is bounded by the connection's
// lock_timeout. Goes with the next statement. On a file the write lock holds them.
QString holdBills(const QSqlDatabase& db, const std::vector<qint64>& childIds)
{
    if (!dialect::isServer(db) || childIds.empty())
        return {};
    Statement lock(db);
    lock.prepare(QStringLiteral("select count(*) from (select 1 from Bills where YouID in (%1) order by BillID for "
                                "update) held")
                     .arg(keyList(childIds)));
    return lock.execLater() ? QString() : lock.lastError().text();
}

} // namespace

std::optional<ChildAccount> accountOf(const QSqlDatabase& db, qint64 childId, QString* error)
{
    if (const QString held = holdBills(db, {childId}); !held.isEmpty()) {
        *error = held;
        return std::nullopt;
    }
    ChildAccount account;
    account.childId = childId;
    Statement query(db);
    query.prepare(QStringLiteral("select BillID, PeriodKind, Period, fei1, fei2, fei3, fei4, fei5, fei6, "
                                 "(select count(*) from FeePlans f where f.BanJi=? or f.BanJi=(select BanJi from you "
                                 "where YouID=?)) from Bills where YouID=? union all select 0, '', '', '', '', '', "
                                 "'', '', '', (select count(*) from FeePlans f where f.BanJi=? or f.BanJi=(select "
                                 "BanJi from you where YouID=?))"));
    for (const QVariant& v : QVariantList{kAllClasses, childId, childId, kAllClasses, childId})
        query.addBindValue(v);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    QHash<qint64, std::size_t> at;
    while (query.next()) {
        account.usesBills = account.usesBills || query.value(9).toLongLong() > 0;
        const qint64 billId = query.value(0).toLongLong();
        if (billId == 0)
            continue;
        BillState bill;
        bill.billId = billId;
        bill.childId = childId;
        bill.kind = query.value(1).toString();
        bill.period = query.value(2).toString();
        bill.first = periodFirstDay(bill.period);
        for (int i = 0; i < 6; ++i)
            bill.planned[std::size_t(i)] = amountOf(query.value(3 + i));
        at.insert(billId, account.bills.size());
        account.bills.push_back(bill);
    }
    account.usesBills = account.usesBills || !account.bills.empty();
    // The reduction lines of its bills, what receipts paid on them, and its credit (BillID 0).
    query.prepare(QStringLiteral("select 1, r.BillID, r.FeeColumn, r.Amount from BillReductions r join Bills b on "
                                 "b.BillID=r.BillID where b.YouID=? union all select 2, BillID, FeeColumn, Amount "
                                 "from BillPayments where YouID=?"));
    query.addBindValue(childId);
    query.addBindValue(childId);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    while (query.next()) {
        const int column = columnIndex(query.value(2));
        const qint64 billId = query.value(1).toLongLong();
        if (column < 0)
            continue;
        const Money amount = amountOf(query.value(3));
        if (billId == 0) {
            account.credit[std::size_t(column)] += amount;
        } else if (const auto it = at.constFind(billId); it != at.cend()) {
            BillState& bill = account.bills[*it];
            (query.value(0).toInt() == 1 ? bill.reduced : bill.paid)[std::size_t(column)] += amount;
        }
    }
    std::stable_sort(account.bills.begin(), account.bills.end(), [](const BillState& a, const BillState& b) {
        return a.first != b.first ? a.first < b.first : a.billId < b.billId;
    });
    return account;
}

qint64 childPaying(const QSqlDatabase& db, const ReceiptRecord& record, QString* error)
{
    return payerOf(db, record, error).id;
}

int childrenMatching(const QSqlDatabase& db, const ReceiptRecord& record, QString* error)
{
    return payerOf(db, record, error).candidates;
}

QString allocate(const QSqlDatabase& db, qint64 receiptId, const ReceiptRecord& record, const ActivityStamp& stamp,
                 bool registerNew)
{
    QString error;
    Payer payer = payerOf(db, record, &error);
    if (!error.isEmpty())
        return error;
    if (payer.nobody && registerNew)
        payer = registerChild(db, record, stamp, &error);
    if (payer.id == 0 || !payer.billed)
        return error;
    const qint64 childId = payer.id;
    const auto account = accountOf(db, childId, &error);
    if (!account)
        return error;
    Statement query(db);
    bool creditMeetsOpenBill = false;
    for (int column = 0; column < 6; ++column) {
        // Read whole, as every report reads it: a stored text that is no amount pays nothing.
        Money left = Money::fromDecimalText(trimBlanks(record.fei[std::size_t(column)])).value_or(Money{});
        Money open;
        for (const BillState& bill : account->bills)
            open += std::max(Money{}, bill.open()[std::size_t(column)]);
        creditMeetsOpenBill = creditMeetsOpenBill ||
                              (account->credit[std::size_t(column)] > Money{} && open > std::max(left, Money{}));
        if (left <= Money{})
            continue;
        for (const BillState& bill : account->bills) {
            const Money open = bill.open()[std::size_t(column)];
            if (open <= Money{})
                continue;
            const Money paid = std::min(open, left);
            if (const QString failed =
                    insertPayment(query, receiptId, childId, bill.billId, column + 1, paid, stamp, true);
                !failed.isEmpty())
                return failed;
            left = left - paid;
            if (left <= Money{})
                break;
        }
        if (left > Money{})
            if (const QString failed = insertPayment(query, receiptId, childId, 0, column + 1, left, stamp, true);
                !failed.isEmpty())
                return failed;
    }
    // What this receipt no longer pays (an edit, a void) may leave a bill open
    // beside credit from other receipts; only then is there more to read.
    return creditMeetsOpenBill ? rebalance(db, {childId}, stamp) : QString();
}

QString billedChildCondition(const QString& alias)
{
    return QStringLiteral("exists (select 1 from you y where y.XinName=%1.XinName and y.YouID>0 and (exists (select 1 "
                          "from Bills b where b.YouID=y.YouID) or exists (select 1 from FeePlans f where f.BanJi=? or "
                          "f.BanJi=y.BanJi)))")
        .arg(alias);
}

QString allocateStored(const QSqlDatabase& db, const std::vector<qint64>& receiptIds, const ActivityStamp& stamp)
{
    if (receiptIds.empty())
        return {};
    Statement query(db);
    if (!query.exec(QStringLiteral("select DanBiaoID, XinName, BanJi, XieHao, fei1, fei2, fei3, fei4, fei5, fei6, "
                                   "BeiZhu, zongE from DanBiao d where DanBiaoID in (%1) and not exists (select 1 from ReceiptState s "
                                   "where (s.DanBiaoID=d.DanBiaoID and s.VoidedAt is not null and s.VoidedAt<>'') or "
                                   "(s.ReversalOf=d.DanBiaoID and (s.VoidedAt is null or s.VoidedAt=''))) "
                                   "order by DanBiaoID")
                        .arg(keyList(receiptIds))))
        return query.lastError().text();
    std::vector<std::pair<qint64, ReceiptRecord>> receipts;
    while (query.next()) {
        ReceiptRecord r;
        r.XinName = query.value(1).toString();
        r.BanJi = query.value(2).toString();
        r.XieHao = query.value(3).toString();
        for (int i = 0; i < 6; ++i)
            r.fei[std::size_t(i)] = query.value(4 + i).toString();
        r.BeiZhu = query.value(10).toString();
        r.zongE = query.value(11).toString();
        receipts.emplace_back(query.value(0).toLongLong(), r);
    }
    query.finish();
    for (const auto& [id, record] : receipts) {
        if (const QString failed = allocate(db, id, record, stamp); !failed.isEmpty())
            return failed;
        // A restored refund receipt takes its month's refund again.
        if (const QString failed = meals::settleRefundReceipt(db, record, +1, stamp); !failed.isEmpty())
            return failed;
    }
    return {};
}

QString release(const QSqlDatabase& db, const std::vector<qint64>& receiptIds)
{
    if (receiptIds.empty())
        return {};
    Statement query(db);
    query.prepare(QStringLiteral("delete from BillPayments where DanBiaoID in (%1)").arg(keyList(receiptIds)));
    return query.execLater() ? QString() : query.lastError().text();
}

namespace {

// A payment of a child's credit (BillID 0), its amount what is left of it.
struct Credit
{
    qint64 paymentId;
    qint64 receiptId;
    int column;
    Money amount;
};

// What of the credits, oldest first, pays wanted, per column: the part of
// each credit taken (its amount left is lowered by it).
std::vector<std::pair<Credit*, Money>> takeCredit(std::vector<Credit>& credits, Fees wanted)
{
    std::vector<std::pair<Credit*, Money>> taken;
    for (Credit& credit : credits) {
        Money& want = wanted[std::size_t(credit.column)];
        const Money use = std::min(want, credit.amount);
        if (use <= Money{})
            continue;
        want = want - use;
        credit.amount = credit.amount - use;
        taken.emplace_back(&credit, use);
    }
    return taken;
}

// A credit as it is left: its amount, or gone when nothing is; later: with the next round trip.
QString writeCreditLeft(Statement& query, const Credit& credit, bool later)
{
    if (credit.amount > Money{}) {
        query.prepare(QStringLiteral("update BillPayments set Amount=? where PaymentID=?"));
        query.addBindValue(credit.amount.toText());
    } else {
        query.prepare(QStringLiteral("delete from BillPayments where PaymentID=?"));
    }
    query.addBindValue(credit.paymentId);
    return (later ? query.execLater() : query.exec()) ? QString() : query.lastError().text();
}

const QString& reductionLineInsert()
{
    static const QString sql = QStringLiteral("insert into BillReductions (BillID, FeeColumn, Amount, Reason, "
                                              "CreatedAt, CreatedBy, StandingID) values (?, ?, ?, ?, ?, ?, ?)");
    return sql;
}

} // namespace

namespace {

// The credits taken from by a run of bills, each once, in the order first taken.
struct CreditsTaken
{
    std::vector<Credit*> used;
    QSet<qint64> ids;
};

// What a bill wants of its child's credits (oldest first), as payments of
// the receipts they came from; with the next round trip.
QString payFromCredit(Statement& query, std::vector<Credit>& credits, qint64 childId, qint64 billId,
                      const Fees& wanted, const ActivityStamp& stamp, CreditsTaken& taken)
{
    for (const auto& [credit, use] : takeCredit(credits, wanted)) {
        if (!taken.ids.contains(credit->paymentId)) {
            taken.ids.insert(credit->paymentId);
            taken.used.push_back(credit);
        }
        if (const QString failed =
                insertPayment(query, credit->receiptId, childId, billId, credit->column + 1, use, stamp, true);
            !failed.isEmpty())
            return failed;
    }
    return {};
}

// The credits taken from, as they are left; with the next round trip.
QString writeCreditsLeft(Statement& query, const CreditsTaken& taken)
{
    for (const Credit* credit : taken.used)
        if (const QString failed = writeCreditLeft(query, *credit, true); !failed.isEmpty())
            return failed;
    return {};
}

// The credits of these children (BillID 0), oldest first, by child.
std::optional<QHash<qint64, std::vector<Credit>>> creditsOf(Statement& query, const std::vector<qint64>& children)
{
    QHash<qint64, std::vector<Credit>> credits;
    if (!query.exec(QStringLiteral("select PaymentID, DanBiaoID, YouID, FeeColumn, Amount from BillPayments where "
                                   "BillID=0 and YouID in (%1) order by PaymentID")
                        .arg(keyList(children))))
        return std::nullopt;
    while (query.next())
        if (const int column = columnIndex(query.value(3)); column >= 0)
            credits[query.value(2).toLongLong()].push_back(
                {query.value(0).toLongLong(), query.value(1).toLongLong(), column, amountOf(query.value(4))});
    query.finish();
    return credits;
}

} // namespace

QString rebalance(const QSqlDatabase& db, const std::vector<qint64>& childIds, const ActivityStamp& stamp)
{
    if (childIds.empty())
        return {};
    if (const QString held = holdBills(db, childIds); !held.isEmpty())
        return held;
    Statement query(db);
    auto credits = creditsOf(query, childIds);
    if (!credits)
        return query.lastError().text();
    // What a child's credits come to per column; a bill takes no more than that.
    QHash<qint64, Fees> credit;
    for (auto it = credits->cbegin(); it != credits->cend(); ++it)
        for (const Credit& c : *it)
            credit[it.key()][std::size_t(c.column)] += c.amount;
    std::vector<qint64> holders;
    for (auto it = credit.cbegin(); it != credit.cend(); ++it)
        if (std::any_of(it->begin(), it->end(), [](Money m) { return m > Money{}; }))
            holders.push_back(it.key());
    if (holders.empty())
        return {};
    std::sort(holders.begin(), holders.end());
    QString error;
    const auto states = billStates(db, holders, &error);
    if (!states)
        return error;
    CreditsTaken taken;
    for (const BillState& bill : *states) {
        Fees& left = credit[bill.childId];
        const Fees open = bill.open();
        Fees wanted{};
        bool any = false;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            wanted[i] = std::max(Money{}, std::min(open[i], left[i]));
            left[i] = left[i] - wanted[i];
            any = any || wanted[i] > Money{};
        }
        if (any)
            if (const QString failed = payFromCredit(query, (*credits)[bill.childId], bill.childId, bill.billId,
                                                     wanted, stamp, taken);
                !failed.isEmpty())
                return failed;
    }
    return writeCreditsLeft(query, taken);
}

namespace {

// A standing reduction from its columns StandingID, FeeColumn, Amount, Percent, FromDate, ToDate, Reason, from first on.
StandingReduction standingRow(const Statement& query, qint64 childId, int first)
{
    StandingReduction r;
    r.id = query.value(first).toLongLong();
    r.childId = childId;
    r.column = query.value(first + 1).toInt();
    r.amount = amountOf(query.value(first + 2));
    r.percent = Percent::fromText(query.value(first + 3).toString()).value_or(Percent());
    r.from = QDate::fromString(query.value(first + 4).toString(), QStringLiteral("yyyy-MM-dd"));
    r.to = QDate::fromString(query.value(first + 5).toString(), QStringLiteral("yyyy-MM-dd"));
    r.reason = query.value(first + 6).toString();
    return r;
}

} // namespace

std::optional<std::vector<StandingReduction>> standingOf(const QSqlDatabase& db, qint64 childId, QString* error)
{
    Statement query(db);
    query.prepare(QStringLiteral("select StandingID, FeeColumn, Amount, Percent, FromDate, ToDate, Reason from "
                                 "StandingReductions where YouID=? order by StandingID"));
    query.addBindValue(childId);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    std::vector<StandingReduction> found;
    while (query.next())
        found.push_back(standingRow(query, childId, 0));
    return found;
}

Money reductionOn(const StandingReduction& reduction, Money planned)
{
    if (planned <= Money{})
        return {};
    const Money off = !reduction.percent.isZero() ? reduction.percent.of(planned) : reduction.amount;
    return std::clamp(off, Money{}, planned);
}

namespace {

bool covers(const StandingReduction& reduction, QDate periodFirst)
{
    return periodFirst.isValid() && periodFirst >= reduction.from &&
           (!reduction.to.isValid() || periodFirst <= reduction.to);
}

// What a standing reduction takes off its column of a bill of that period,
// past what the lines before it took; nothing when it does not cover the period.
Money standingOff(const StandingReduction& reduction, QDate periodFirst, const Fees& planned, const Fees& taken)
{
    if (reduction.column < 1 || reduction.column > 6 || !covers(reduction, periodFirst))
        return {};
    const std::size_t column = std::size_t(reduction.column - 1);
    return std::max(Money{}, std::min(reductionOn(reduction, planned[column]), planned[column] - taken[column]));
}

QString reasonOf(const StandingReduction& reduction)
{
    const QString how = !reduction.percent.isZero() ? QStringLiteral("%1%").arg(reduction.percent.toText())
                                              : reduction.amount.toText() + QStringLiteral("元");
    return reduction.reason.isEmpty() ? how : reduction.reason + u' ' + how;
}

// One standing reduction's line on a bill, unless it has one; never more than
// what the column still owes after the bill's other lines.
QString putLine(Statement& query, const StandingReduction& reduction, qint64 billId, const Fees& planned,
                const ActivityStamp& stamp, qint64* made)
{
    query.prepare(QStringLiteral("select StandingID, FeeColumn, Amount from BillReductions where BillID=?"));
    query.addBindValue(billId);
    if (!query.exec())
        return query.lastError().text();
    Money already;
    while (query.next()) {
        if (!query.value(0).isNull() && query.value(0).toLongLong() == reduction.id)
            return {};
        if (query.value(1).toInt() == reduction.column)
            already += amountOf(query.value(2));
    }
    const Money left = planned[std::size_t(reduction.column - 1)] - already;
    const Money off = std::min(reductionOn(reduction, planned[std::size_t(reduction.column - 1)]), left);
    if (off <= Money{})
        return {};
    query.prepare(reductionLineInsert());
    for (const QVariant& v : QVariantList{billId, reduction.column, off.toText(), reasonOf(reduction), stamp.when,
                                          stamp.user, reduction.id})
        query.addBindValue(v);
    if (!query.exec())
        return query.lastError().text();
    if (made)
        ++*made;
    return {};
}

} // namespace

namespace {

// The reduction of that key, with its child; nothing (and why) when it is gone.
std::optional<StandingReduction> standingById(const QSqlDatabase& db, qint64 standingId, QString* error)
{
    Statement query(db);
    query.prepare(QStringLiteral("select YouID from StandingReductions where StandingID=?"));
    query.addBindValue(standingId);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    if (!query.next()) {
        *error = QStringLiteral("这条减免已经没有了。");
        return std::nullopt;
    }
    const qint64 childId = query.value(0).toLongLong();
    query.finish();
    const auto all = standingOf(db, childId, error);
    if (!all)
        return std::nullopt;
    for (const StandingReduction& r : *all)
        if (r.id == standingId)
            return r;
    *error = QStringLiteral("这条减免已经没有了。");
    return std::nullopt;
}

} // namespace

std::vector<StandingReduction> overlapping(const std::vector<StandingReduction>& standing,
                                           const StandingReduction& reduction)
{
    std::vector<StandingReduction> found;
    for (const StandingReduction& r : standing) {
        if (r.id == reduction.id || r.column != reduction.column)
            continue;
        const bool startsBeforeTheOtherEnds = !r.to.isValid() || reduction.from <= r.to;
        const bool endsAfterTheOtherStarts = !reduction.to.isValid() || r.from <= reduction.to;
        if (startsBeforeTheOtherEnds && endsAfterTheOtherStarts)
            found.push_back(r);
    }
    return found;
}

Status endStanding(const QSqlDatabase& db, qint64 standingId, QDate last, const ActivityStamp& stamp)
{
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    QString error;
    const auto reduction = standingById(db, standingId, &error);
    if (!reduction)
        return Status::failure(ErrNotFound, error);
    if (!last.isValid() || last < reduction->from)
        return Status::failure(ErrInvalidArgument, QStringLiteral("结束日期不能早于减免的开始日期 %1。")
                                                       .arg(reduction->from.toString(QStringLiteral("yyyy-MM-dd"))));
    Statement query(db);
    query.prepare(QStringLiteral("update StandingReductions set ToDate=? where StandingID=?"));
    query.addBindValue(last.toString(QStringLiteral("yyyy-MM-dd")));
    query.addBindValue(standingId);
    if (!query.exec())
        return failed(query.lastError().text());
    query.finish();
    // Every bill of the child follows: the lines of later periods go to nothing (a desk may change a line, never remove one).
    const auto states = billStates(db, {reduction->childId}, &error);
    if (!states)
        return failed(error);
    std::vector<BillToRestand> bills;
    for (const BillState& bill : *states)
        bills.push_back({reduction->childId, bill.billId, bill.first, bill.planned});
    if (const QString lines = applyStanding(db, bills, stamp); !lines.isEmpty())
        return failed(lines);
    if (const QString moved = creditOverpaid(db, bills, stamp); !moved.isEmpty())
        return failed(moved);
    if (const QString paid = rebalance(db, {reduction->childId}, stamp); !paid.isEmpty())
        return failed(paid);
    if (!appendActivity(db, stamp,
                        {QStringLiteral("结束减免"), reduction->childId,
                         QStringLiteral("第%1项 %2，%3 起，到 %4 为止")
                             .arg(reduction->column)
                             .arg(reasonOf(*reduction), reduction->from.toString(QStringLiteral("yyyy-MM-dd")),
                                  last.toString(QStringLiteral("yyyy-MM-dd")))},
                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

Status removeStanding(const QSqlDatabase& db, qint64 standingId, const ActivityStamp& stamp)
{
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    QString error;
    const auto reduction = standingById(db, standingId, &error);
    if (!reduction)
        return Status::failure(ErrNotFound, error);
    Statement query(db);
    query.prepare(QStringLiteral("select Amount from BillReductions where StandingID=?"));
    query.addBindValue(standingId);
    if (!query.exec())
        return failed(query.lastError().text());
    qint64 carried = 0;
    while (query.next())
        if (amountOf(query.value(0)) != Money{})
            ++carried;
    query.finish();
    if (carried > 0)
        return Status::failure(ErrInvalidArgument,
                               QStringLiteral("已有 %1 张账单减去了这一项，不能删除。要让它不再减，请用“结束”，"
                                              "之后的账单会照原价收。")
                                   .arg(carried));
    query.prepare(QStringLiteral("delete from StandingReductions where StandingID=?"));
    query.addBindValue(standingId);
    if (!query.exec())
        return failed(query.lastError().text());
    if (!appendActivity(db, stamp,
                        {QStringLiteral("删除减免"), reduction->childId,
                         QStringLiteral("第%1项 %2，%3 起")
                             .arg(reduction->column)
                             .arg(reasonOf(*reduction), reduction->from.toString(QStringLiteral("yyyy-MM-dd")))},
                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

namespace {

std::vector<qint64> childrenOf(const std::vector<BillToRestand>& bills)
{
    std::vector<qint64> children;
    for (const BillToRestand& bill : bills)
        children.push_back(bill.childId);
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    return children;
}

} // namespace

QString applyStanding(const QSqlDatabase& db, const std::vector<BillToRestand>& bills, const ActivityStamp& stamp,
                      qint64* made)
{
    if (bills.empty())
        return {};
    std::vector<qint64> billIds;
    for (const BillToRestand& bill : bills)
        billIds.push_back(bill.billId);
    // Two reads whatever the number of bills: the children's standing
    // reductions (sent ahead) and the bills' lines.
    Statement standingRead(db);
    standingRead.prepare(QStringLiteral("select YouID, StandingID, FeeColumn, Amount, Percent, FromDate, ToDate, Reason "
                                        "from StandingReductions where YouID in (%1) order by StandingID")
                             .arg(keyList(childrenOf(bills))));
    standingRead.execAhead();
    Statement query(db);
    if (!query.exec(QStringLiteral("select BillID, ReductionID, StandingID, FeeColumn, Amount from BillReductions "
                                   "where BillID in (%1)")
                        .arg(keyList(billIds))))
        return query.lastError().text();
    QHash<qint64, Fees> taken;                   // per bill and column: the lines that stay as they are (the sibling line)
    QHash<qint64, QHash<qint64, qint64>> lineOf; // per bill: standing reduction → its line
    while (query.next()) {
        const qint64 bill = query.value(0).toLongLong();
        const int column = columnIndex(query.value(3));
        if (query.value(2).isNull() || query.value(2).toLongLong() == 0) {
            if (column >= 0)
                taken[bill][std::size_t(column)] += amountOf(query.value(4));
        } else {
            lineOf[bill].insert(query.value(2).toLongLong(), query.value(1).toLongLong());
        }
    }
    query.finish();
    QHash<qint64, std::vector<StandingReduction>> standing;
    while (standingRead.next()) {
        const qint64 child = standingRead.value(0).toLongLong();
        standing[child].push_back(standingRow(standingRead, child, 1));
    }
    if (standingRead.lastError().isValid())
        return standingRead.lastError().text();
    // Updated, not deleted and made again: a desk may change a line, never remove one.
    for (const BillToRestand& bill : bills) {
        Fees& billTaken = taken[bill.billId];
        const QHash<qint64, qint64> lines = lineOf.value(bill.billId);
        for (const StandingReduction& reduction : standing.value(bill.childId)) {
            if (reduction.column < 1 || reduction.column > 6)
                continue;
            const std::size_t column = std::size_t(reduction.column - 1);
            const Money off = standingOff(reduction, bill.first, bill.planned, billTaken);
            billTaken[column] += off;
            if (const auto line = lines.constFind(reduction.id); line != lines.cend()) {
                query.prepare(QStringLiteral("update BillReductions set Amount=? where ReductionID=?"));
                query.addBindValue(off.toText());
                query.addBindValue(*line);
            } else if (off > Money{}) {
                query.prepare(reductionLineInsert());
                for (const QVariant& v : QVariantList{bill.billId, reduction.column, off.toText(), reasonOf(reduction),
                                                      stamp.when, stamp.user, reduction.id})
                    query.addBindValue(v);
                if (made)
                    ++*made;
            } else {
                continue;
            }
            if (!query.execLater())
                return query.lastError().text();
        }
    }
    return {};
}

Status addStanding(const QSqlDatabase& db, const StandingReduction& reduction, const ActivityStamp& stamp)
{
    const auto invalid = [](const QString& why) { return Status::failure(ErrInvalidArgument, why); };
    if (reduction.column < 1 || reduction.column > 6)
        return invalid(QStringLiteral("请选择减免的收费项目。"));
    if (reduction.percent.isZero() && reduction.amount <= Money{})
        return invalid(QStringLiteral("请填写减免的金额或比例。"));
    if (!reduction.from.isValid())
        return invalid(QStringLiteral("请填写减免从哪一天起。"));
    if (reduction.to.isValid() && reduction.to < reduction.from)
        return invalid(QStringLiteral("减免的结束日期早于开始日期。"));
    if (trimBlanks(reduction.reason).isEmpty())
        return invalid(QStringLiteral("请写明减免的原因。"));
    const auto failed = [](const QString& why) { return Status::failure(ErrDatabase, why); };
    Transaction transaction(db);
    if (!transaction.started())
        return failed(transaction.error());
    Statement query(db);
    query.prepare(QStringLiteral("insert into StandingReductions (YouID, FeeColumn, Amount, Percent, FromDate, ToDate, "
                                 "Reason, CreatedAt, CreatedBy) values (?, ?, ?, ?, ?, ?, ?, ?, ?) returning StandingID"));
    for (const QVariant& v :
         QVariantList{reduction.childId, reduction.column, reduction.amount.toText(), reduction.percent.toText(),
                      reduction.from.toString(QStringLiteral("yyyy-MM-dd")),
                      reduction.to.isValid() ? reduction.to.toString(QStringLiteral("yyyy-MM-dd")) : QString(),
                      trimBlanks(reduction.reason), stamp.when, stamp.user})
        query.addBindValue(v);
    if (!query.exec() || !query.next())
        return failed(query.lastError().text());
    StandingReduction saved = reduction;
    saved.id = query.value(0).toLongLong();
    saved.reason = trimBlanks(reduction.reason);
    query.finish();
    QString error;
    const auto states = billStates(db, {reduction.childId}, &error);
    if (!states)
        return failed(error);
    qint64 lines = 0;
    std::vector<BillToRestand> covered;
    for (const BillState& bill : *states)
        if (covers(saved, bill.first)) {
            if (const QString put = putLine(query, saved, bill.billId, bill.planned, stamp, &lines); !put.isEmpty())
                return failed(put);
            covered.push_back({reduction.childId, bill.billId, bill.first, bill.planned});
        }
    // What was paid beyond the bills' new net is the child's credit, as after a plan change.
    if (const QString moved = creditOverpaid(db, covered, stamp); !moved.isEmpty())
        return failed(moved);
    if (const QString paid = rebalance(db, {reduction.childId}, stamp); !paid.isEmpty())
        return failed(paid);
    query.prepare(QStringLiteral("select XinName from you where YouID=?"));
    query.addBindValue(reduction.childId);
    const QString name = query.exec() && query.next() ? query.value(0).toString() : QString();
    query.finish();
    if (!appendActivity(db, stamp,
                        {QStringLiteral("减免"), reduction.childId,
                         QStringLiteral("%1：第%2项 %3，%4 起%5；已有账单 %6 张")
                             .arg(name)
                             .arg(saved.column)
                             .arg(reasonOf(saved), saved.from.toString(QStringLiteral("yyyy-MM-dd")),
                                  saved.to.isValid()
                                      ? QStringLiteral(" 至 ") + saved.to.toString(QStringLiteral("yyyy-MM-dd"))
                                      : QString())
                             .arg(lines)},
                        &error))
        return failed(error);
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

QString creditOverpaid(const QSqlDatabase& db, const std::vector<BillToRestand>& bills, const ActivityStamp& stamp)
{
    if (bills.empty())
        return {};
    QString error;
    const auto states = billStates(db, childrenOf(bills), &error);
    if (!states)
        return error;
    QSet<qint64> wanted;
    for (const BillToRestand& bill : bills)
        wanted.insert(bill.billId);
    QHash<qint64, std::pair<qint64, Fees>> excessOf; // bill → its child and what was paid beyond, per column
    for (const BillState& bill : *states) {
        if (!wanted.contains(bill.billId))
            continue;
        Fees excess{};
        bool any = false;
        for (std::size_t column = 0; column < excess.size(); ++column) {
            excess[column] = std::max(Money{}, Money{} - bill.open()[column]);
            any = any || excess[column] > Money{};
        }
        if (any)
            excessOf.insert(bill.billId, {bill.childId, excess});
    }
    if (excessOf.isEmpty())
        return {};
    std::vector<qint64> overpaid(excessOf.keyBegin(), excessOf.keyEnd());
    std::sort(overpaid.begin(), overpaid.end());
    Statement query(db);
    if (!query.exec(QStringLiteral("select PaymentID, BillID, DanBiaoID, FeeColumn, Amount from BillPayments where "
                                   "BillID in (%1) order by PaymentID desc")
                        .arg(keyList(overpaid))))
        return query.lastError().text();
    struct Payment
    {
        qint64 id;
        qint64 billId;
        qint64 receiptId;
        int column;
        Money amount;
    };
    std::vector<Payment> payments;
    while (query.next())
        if (const int column = columnIndex(query.value(3)); column >= 0)
            payments.push_back({query.value(0).toLongLong(), query.value(1).toLongLong(), query.value(2).toLongLong(),
                                column, amountOf(query.value(4))});
    query.finish();
    // The latest payment first becomes credit, as the receipt's own.
    for (const Payment& payment : payments) {
        auto& [childId, excess] = excessOf[payment.billId];
        Money& left = excess[std::size_t(payment.column)];
        if (left <= Money{})
            continue;
        const Money moved = std::min(left, payment.amount);
        left = left - moved;
        if (moved == payment.amount) {
            query.prepare(QStringLiteral("delete from BillPayments where PaymentID=?"));
        } else {
            query.prepare(QStringLiteral("update BillPayments set Amount=? where PaymentID=?"));
            query.addBindValue((payment.amount - moved).toText());
        }
        query.addBindValue(payment.id);
        if (!query.execLater())
            return query.lastError().text();
        if (const QString failed =
                insertPayment(query, payment.receiptId, childId, 0, payment.column + 1, moved, stamp, true);
            !failed.isEmpty())
            return failed;
    }
    return {};
}

QString settleNewBills(const QSqlDatabase& db, const std::vector<NewBill>& bills, const ActivityStamp& stamp,
                       qint64* lines)
{
    if (bills.empty())
        return {};
    std::vector<qint64> children;
    for (const NewBill& bill : bills)
        children.push_back(bill.childId);
    std::sort(children.begin(), children.end());
    children.erase(std::unique(children.begin(), children.end()), children.end());
    QHash<qint64, std::vector<StandingReduction>> standing;
    Statement query(db);
    constexpr std::size_t kPage = 500;
    for (std::size_t start = 0; start < children.size(); start += kPage) {
        const std::vector<qint64> page(children.begin() + qint64(start),
                                       children.begin() + qint64(std::min(children.size(), start + kPage)));
        if (!query.exec(QStringLiteral("select YouID, StandingID, FeeColumn, Amount, Percent, FromDate, ToDate, Reason "
                                       "from StandingReductions where YouID in (%1) order by StandingID")
                            .arg(keyList(page))))
            return query.lastError().text();
        while (query.next()) {
            const qint64 child = query.value(0).toLongLong();
            standing[child].push_back(standingRow(query, child, 1));
        }
    }
    auto credits = creditsOf(query, children);
    if (!credits)
        return query.lastError().text();
    query.finish();
    const auto later = [&query](const QVariantList& values) {
        for (const QVariant& v : values)
            query.addBindValue(v);
        return query.execLater() ? QString() : query.lastError().text();
    };
    CreditsTaken creditsTaken;
    for (const NewBill& bill : bills) {
        Fees reduced = bill.siblingLines;
        for (int column = 0; column < 6; ++column) {
            if (bill.siblingLines[std::size_t(column)] <= Money{})
                continue;
            query.prepare(reductionLineInsert());
            if (const QString failed = later({bill.billId, column + 1, bill.siblingLines[std::size_t(column)].toText(),
                                              bill.siblingReason, stamp.when, stamp.user, QVariant()});
                !failed.isEmpty())
                return failed;
            if (lines)
                ++*lines;
        }
        for (const StandingReduction& reduction : standing.value(bill.childId)) {
            const Money off = standingOff(reduction, bill.periodFirst, bill.planned, reduced);
            if (off <= Money{})
                continue;
            reduced[std::size_t(reduction.column - 1)] += off;
            query.prepare(reductionLineInsert());
            if (const QString failed = later({bill.billId, reduction.column, off.toText(), reasonOf(reduction),
                                              stamp.when, stamp.user, reduction.id});
                !failed.isEmpty())
                return failed;
            if (lines)
                ++*lines;
        }
        const auto held = credits->find(bill.childId);
        if (held == credits->end())
            continue;
        if (const QString failed =
                payFromCredit(query, *held, bill.childId, bill.billId, bill.planned - reduced, stamp, creditsTaken);
            !failed.isEmpty())
            return failed;
    }
    return writeCreditsLeft(query, creditsTaken);
}

QString describeFees(const Fees& fees, const QStringList& feeTitles)
{
    QStringList parts;
    for (int i = 0; i < 6; ++i)
        if (fees[std::size_t(i)] > Money{})
            parts << (i < feeTitles.size() && !feeTitles[i].trimmed().isEmpty() ? feeTitles[i].trimmed()
                                                                               : QStringLiteral("收费%1").arg(i + 1)) +
                         u' ' + fees[std::size_t(i)].toText();
    return parts.join(u' ');
}

QString describeOwed(const ChildAccount& account, const QStringList& feeTitles)
{
    QStringList parts;
    for (const BillState& bill : account.bills)
        if (const QString fees = describeFees(bill.open(), feeTitles); !fees.isEmpty())
            parts << periodLabel(bill.period) + u' ' + fees;
    return parts.join(QStringLiteral("；"));
}

} // namespace bills

} // namespace shouju
