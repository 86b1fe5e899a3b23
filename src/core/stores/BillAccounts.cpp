/*
 * Keeps each child's bills in step with the receipts that pay them. A receipt's name, narrowed by
 * 学号 and class, picks the child it pays for. allocate then spreads each of the receipt's six fee
 * amounts over that child's open bills, oldest first, writing BillPayments rows; whatever is left
 * over becomes credit under BillID 0. billStates and accountOf read bills together with their
 * reductions and payments. release deletes a set of receipts' payment rows, and allocateStored
 * reruns allocation for stored receipts that are neither voided nor reversed.
 */
#include "core/stores/BillAccounts.h"

#include "core/data/Database.h"
#include "core/data/Statement.h"
#include "core/stores/BillRows.h"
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

// Adds the fee columns, starting from an empty Money as zero.
Money sumOf(const Fees& fees)
{
    Money total;
    for (const Money& fee : fees)
        total += fee;
    return total;
}

// A column-by-column difference; no column is clamped, so a result may be negative.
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

// Sums only the positive open amount of each column, so an overpaid bill does not lower what
// another bill owes. Bills open at −20 and 50 in one column owe 50, not 30.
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

using namespace rows;

namespace {

// What payerOf learned about a receipt's child; id stays 0 unless exactly one child is left.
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
    // A receipt without a name matches no child. Unlike an unknown name, it is not marked nobody,
    // so allocate registers no one for it.
    const QString name = trimBlanks(record.XinName);
    if (name.isEmpty())
        return {};
    Statement query(db);
    // The fourth column is true when the child already has a bill, or a fee plan covers its class
    // or every class (kAllClasses). YouID>0 leaves out rows whose key is not positive.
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
    // Filters only while two or more children remain and the receipt gives the value. A filter
    // that matches none empties the list, which yields no payer rather than a guess.
    const auto narrow = [&found](const QString& wanted, QString Found::*field) {
        if (found.size() < 2 || wanted.isEmpty())
            return;
        std::vector<Found> kept;
        std::copy_if(found.begin(), found.end(), std::back_inserter(kept),
                     [&](const Found& f) { return f.*field == wanted; });
        found = std::move(kept);
    };
    // An empty result here means the register has no child of this name, the only case in which
    // allocate may register one.
    if (found.empty()) {
        Payer none;
        none.nobody = true;
        return none;
    }
    narrow(trimBlanks(record.XieHao), &Found::number);
    narrow(trimBlanks(record.BanJi), &Found::className);
    // Two children of one name, one of them in 大一班: a receipt for 大一班 keeps one child and pays it.
    // Without a class, both remain, candidates is 2 and id is 0.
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
    // returning YouID hands back the new key from the same statement; XinNamePY gets the stored
    // initials of the name.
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
    // The result is finished before the same query object is prepared again.
    query.finish();
    // A new child has no bills, so only a plan for its class or for all classes makes it billed.
    query.prepare(QStringLiteral("select count(*) from FeePlans where BanJi=? or BanJi=?"));
    query.addBindValue(kAllClasses);
    query.addBindValue(banji);
    if (!query.exec() || !query.next()) {
        *error = query.lastError().text();
        return {};
    }
    payer.billed = query.value(0).toLongLong() > 0;
    query.finish();
    // The entry is queued to go with the commit. A failed append returns an empty payer, so
    // allocate writes no payment and returns the reason.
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

// Tries three shapes in order: a full date is a one-off bill, and a term key prints its first four
// characters and the text after the fifth. A yyyy-MM key prints as a month, so 2024-03 becomes
// 2024年3月, and anything else comes back unchanged.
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
    // An empty id list means every child, with no where clause at all.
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
    // Rows for bills that were not read, or with a column that columnIndex rejects (negative), are
    // skipped. Amounts add up per bill and column.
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
    // Without a child filter, payments still need BillID>0, since rows with BillID 0 are credit
    // and belong to no bill.
    if (!addUp(QStringLiteral("select BillID, FeeColumn, Amount from BillReductions%1").arg(ofBills),
               &BillState::reduced) ||
        !addUp(QStringLiteral("select BillID, FeeColumn, Amount from BillPayments%1")
                   .arg(ofBills.isEmpty() ? QStringLiteral(" where BillID>0") : ofBills),
               &BillState::paid))
        return std::nullopt;
    // Sorted by child, then by the first day of the period, then by key, so each child's bills
    // come oldest first.
    std::stable_sort(found.begin(), found.end(), [](const BillState& a, const BillState& b) {
        if (a.childId != b.childId)
            return a.childId < b.childId;
        if (a.first != b.first)
            return a.first < b.first;
        return a.billId < b.billId;
    });
    return found;
}

std::optional<ChildAccount> accountOf(const QSqlDatabase& db, qint64 childId, QString* error)
{
    // holdBills must answer empty first; any text it returns is the reason, and the read stops.
    if (const QString held = holdBills(db, {childId}); !held.isEmpty()) {
        *error = held;
        return std::nullopt;
    }
    ChildAccount account;
    account.childId = childId;
    Statement query(db);
    // The union all adds a row with BillID 0, so the plan count arrives even for a child with no
    // bills. That row counts towards usesBills and is then skipped.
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
    // Having any bill also counts as using bills, even when no plan covers the child's class.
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
        // Payments with BillID 0 are the child's credit. Otherwise a tag of 1 marks a reduction
        // and 2 a payment, and lines of bills that were not read are dropped.
        if (billId == 0) {
            account.credit[std::size_t(column)] += amount;
        } else if (const auto it = at.constFind(billId); it != at.cend()) {
            BillState& bill = account.bills[*it];
            (query.value(0).toInt() == 1 ? bill.reduced : bill.paid)[std::size_t(column)] += amount;
        }
    }
    // Oldest period first, so allocate pays the earliest bills before later ones.
    std::stable_sort(account.bills.begin(), account.bills.end(), [](const BillState& a, const BillState& b) {
        return a.first != b.first ? a.first < b.first : a.billId < b.billId;
    });
    return account;
}

// Both run the same lookup: one answers the key when exactly one child is left, the other the
// number of children left.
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
    // A lookup error stops here before anything is written.
    if (!error.isEmpty())
        return error;
    // Only a name the register lacks entirely is registered; a name that several children share
    // never adds another child.
    if (payer.nobody && registerNew)
        payer = registerChild(db, record, stamp, &error);
    // A child that is not billed, or not found, leaves the receipt unallocated. The answer is then
    // empty unless registering failed.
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
        // This is noted when the child holds credit in this column and its bills still owe more
        // than this receipt brings. For example, credit 10, open 300 and a receipt of 200 qualify;
        // only then can credit cover more, so rebalance runs.
        creditMeetsOpenBill = creditMeetsOpenBill ||
                              (account->credit[std::size_t(column)] > Money{} && open > std::max(left, Money{}));
        // A zero or negative amount pays nothing, but its column was still checked for credit
        // above.
        if (left <= Money{})
            continue;
        for (const BillState& bill : account->bills) {
            const Money open = bill.open()[std::size_t(column)];
            if (open <= Money{})
                continue;
            // Pays the lesser of the bill's open amount and what is left. With 150 left and bills
            // open at 100 and 80, oldest first, 100 goes to the first bill and 50 to the second.
            const Money paid = std::min(open, left);
            if (const QString failed =
                    insertPayment(query, receiptId, childId, bill.billId, column + 1, paid, stamp, true);
                !failed.isEmpty())
                return failed;
            left = left - paid;
            if (left <= Money{})
                break;
        }
        // What no bill takes becomes credit under bill 0. Columns are passed one-based, as column
        // + 1.
        if (left > Money{})
            if (const QString failed = insertPayment(query, receiptId, childId, 0, column + 1, left, stamp, true);
                !failed.isEmpty())
                return failed;
    }
    // What this receipt no longer pays (an edit, a void) may leave a bill open
    // beside credit from other receipts; only then is there more to read.
    return creditMeetsOpenBill ? rebalance(db, {childId}, stamp) : QString();
}

// The same billed test as payerOf, as a fragment on another table's XinName. It leaves one
// placeholder for the caller to bind; payerOf fills the same place with kAllClasses.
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
    // Leaves out voided receipts and receipts with a reversal still in force. Ordering by key lets
    // older receipts take the oldest bills first.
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
    // Every row is read and the result finished before allocate reuses the connection for its own
    // queries.
    query.finish();
    for (const auto& [id, record] : receipts) {
        // The first failure stops the loop and is the answer.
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
    // Queued like the WithCommit log entries; an empty answer means the delete was accepted.
    return query.execLater() ? QString() : query.lastError().text();
}

// Lists only positive columns, each titled by its trimmed fee title, or 收费N (N counting from 1)
// when the title is missing or blank.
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
    // Bills with nothing open are left out; each remaining bill shows its period's label followed
    // by its open fees.
    for (const BillState& bill : account.bills)
        if (const QString fees = describeFees(bill.open(), feeTitles); !fees.isEmpty())
            parts << periodLabel(bill.period) + u' ' + fees;
    return parts.join(QStringLiteral("；"));
}

} // namespace bills

} // namespace shouju
