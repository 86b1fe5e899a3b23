/*
 * Reads a receipt's state (voided, which receipt it reverses or is reversed by, how often printed)
 * and changes it in three ways: voiding receipts, writing a reversal (红冲) receipt, and counting
 * prints. Each change runs in one transaction on m_db, and failures are reported both in m_errors
 * and in the returned status. voidReceipts and reverseReceipt call status() first to refuse a
 * receipt already voided or reversed, and give back what the receipt paid with takeBack or the
 * bills calls. The save key m_saveKey is recorded with the write so that a commit without an
 * answer can later be settled by asking for that key.
 */
#include "core/stores/ReceiptStore.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Statement.h"
#include "core/records/Receipt.h"
#include "core/stores/ActivityLog.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/DayCloses.h"
#include "core/stores/Meals.h"
#include "core/stores/ReceiptRows.h"
#include "core/stores/RowWriter.h"
#include "core/stores/SaveKeys.h"
#include "core/text/CapitalAmount.h"
#include "core/text/TextUtil.h"

#include <QHash>
#include <QSqlError>
#include <QVariant>

#include <map>

namespace shouju {

using namespace receiptrows;

// Two reads: the receipt's own ReceiptState row, then the lowest-id live reversal pointing at it.
// Either read failing records the error in m_errors and returns nothing.
std::optional<ReceiptStatus> ReceiptStore::status(qint64 id)
{
    Statement query(m_db);
    query.prepare(QStringLiteral("select VoidedAt, VoidedBy, VoidReason, ReversalOf, PrintCount, LastPrintedAt "
                                 "from ReceiptState where DanBiaoID=?"));
    query.addBindValue(id);
    if (!query.exec()) {
        m_errors.fail(Database::failureOf(query.lastError()));
        return std::nullopt;
    }
    ReceiptStatus status;
    // With no state row the defaults stand: not voided, reversing nothing, printed zero times.
    if (query.next()) {
        status.voidedAt = query.value(0).toString();
        status.voidedBy = query.value(1).toString();
        status.voidReason = query.value(2).toString();
        status.reversalOf = query.value(3).toLongLong();
        status.printCount = query.value(4).toInt();
        status.lastPrintedAt = query.value(5).toString();
    }
    // The join with DanBiao means that a state row whose reversal receipt is gone does not count
    // as reversing this one, and neither does a voided reversal.
    query.prepare(QStringLiteral("select s.DanBiaoID from ReceiptState s join DanBiao r on r.DanBiaoID = s.DanBiaoID "
                                 "where s.ReversalOf=? and s.VoidedAt is null order by s.DanBiaoID") +
                  dialect::limit(1));
    query.addBindValue(id);
    if (!query.exec()) {
        m_errors.fail(Database::failureOf(query.lastError()));
        return std::nullopt;
    }
    if (query.next())
        status.reversedBy = query.value(0).toLongLong();
    return status;
}

namespace {

// Number, name and total of a stored receipt, as the log writes them (the rest
// left empty); nothing when it is gone.
std::optional<ReceiptRecord> numberNameTotal(const QSqlDatabase& db, qint64 id, QString* error)
{
    // Only a failed query sets error. A missing row returns nothing with error left empty, which
    // is how the caller tells "not found" apart from a database failure.
    Statement query(db);
    query.prepare(QStringLiteral("select DanHao, XinName, zongE, BanJi, XieHao, BeiZhu from DanBiao where DanBiaoID=?"));
    query.addBindValue(id);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    ReceiptRecord found;
    found.DanHao = query.value(0).toString();
    found.XinName = query.value(1).toString();
    found.zongE = query.value(2).toString();
    // Whom it paid for, and what it was (a meal refund's remark), for what the void gives back.
    found.BanJi = query.value(3).toString();
    found.XieHao = query.value(4).toString();
    found.BeiZhu = query.value(5).toString();
    return found;
}

} // namespace

// Records the failure in m_errors as well as returning it, so callers that only read m_errors
// still see it.
Status ReceiptStore::failed(const QString& message)
{
    m_errors.fail(ErrDatabase, message);
    return Status::failure(ErrDatabase, message);
}

// The reason is stripped of NULs and trimmed, and a blank one is refused before any transaction
// starts. Any refusal for any id returns without committing, so nothing from the batch is kept.
Status ReceiptStore::voidReceipts(const std::vector<qint64>& ids, const QString& reason, const ActivityStamp& stamp)
{
    const QString why = trimBlanks(withoutNul(reason));
    if (why.isEmpty())
        return Status::failure(ErrInvalidArgument, QStringLiteral("请写明作废的原因。"));
    Transaction transaction(m_db);
    if (!transaction.started())
        return failed(transaction.error());
    Statement query(m_db);
    for (const qint64 id : ids) {
        QString error;
        // The checks run in this order: the receipt exists, its state can be read, it is not
        // already voided, no reversal of it exists, and its day is not closed.
        const auto receipt = numberNameTotal(m_db, id, &error);
        if (!receipt)
            return error.isEmpty() ? Status::failure(ErrNotFound, QStringLiteral("没找到此ID（%1）").arg(id))
                                   : failed(error);
        const auto now = status(id);
        if (!now)
            return failed(QStringLiteral("收据的状态读不出来。"));
        if (now->voided())
            return Status::failure(ErrInvalidArgument, QStringLiteral("收据 %1 已经作废。").arg(receipt->DanHao));
        if (now->reversedBy != 0)
            return Status::failure(ErrInvalidArgument,
                                   QStringLiteral("收据 %1 已经红冲，不能再作废（要撤销红冲，请作废那张红冲收据）。")
                                       .arg(receipt->DanHao));
        if (const QString refused = dayclose::receiptsStillOpen(m_db, {id}); !refused.isEmpty())
            return Status::failure(ErrInvalidArgument, refused);
        // The store's trigger marks the number 作废 in the register.
        query.prepare(QStringLiteral("insert into ReceiptState (DanBiaoID, VoidedAt, VoidedBy, VoidReason) values "
                                     "(?, ?, ?, ?) on conflict (DanBiaoID) do update set VoidedAt = excluded.VoidedAt, "
                                     "VoidedBy = excluded.VoidedBy, VoidReason = excluded.VoidReason"));
        query.addBindValue(id);
        query.addBindValue(stamp.when);
        query.addBindValue(stamp.user);
        query.addBindValue(why);
        if (!query.exec())
            return failed(query.lastError().text());
        // A voided receipt pays nothing; voiding a reversal makes its original pay again.
        QString moved;
        // An ordinary receipt gives back what it paid. A reversal first releases its own
        // allocations; then the original pays its bills again, and a meal refund is settled with
        // +1. This happens only when the original still loads.
        if (now->reversalOf == 0) {
            moved = takeBack(m_db, id, *receipt, stamp);
        } else if (moved = bills::release(m_db, {id}); moved.isEmpty()) {
            if (const auto original = load(now->reversalOf)) {
                moved = bills::allocate(m_db, now->reversalOf, *original, stamp);
                if (moved.isEmpty())
                    moved = meals::settleRefundReceipt(m_db, *original, +1, stamp);
            }
        }
        if (!moved.isEmpty())
            return failed(moved);
        if (!appendActivity(m_db, stamp,
                            {QStringLiteral("作废收据"), id,
                             describeReceipt(*receipt) + QStringLiteral("；原因：") + why},
                            &error))
            return failed(error);
    }
    // The key is recorded under the first id only, inside the same transaction, so it exists
    // exactly when the voids were committed.
    const QString voidKind = QStringLiteral("作废");
    if (!m_saveKey.isEmpty() && !ids.empty())
        if (const QString keyed = savekeys::record(m_db, m_saveKey, voidKind, ids.front()); !keyed.isEmpty())
            return failed(keyed);
    if (!transaction.commit()) {
        const QString why = transaction.error();
        // A commit without an answer may have voided them: asked by the key.
        if (!m_saveKey.isEmpty()) {
            const savekeys::Lookup found = savekeys::lookup(m_db, m_saveKey, voidKind);
            // Known with a row means the voids were committed, so success. Known without a row
            // means they were not, so the plain error. Unknown adds a note telling the clerk to
            // check later.
            if (found.known && found.rowKey)
                return Status::success();
            if (!found.known)
                return failed(why + QStringLiteral("（还不能确定是否已作废：请稍后在收据列表中查看）"));
        }
        return failed(why);
    }
    return Status::success();
}

SaveOutcome ReceiptStore::reverseReceipt(qint64 id, const ActivityStamp& stamp, QString* number)
{
    // load reports a failure through m_errors. With nothing pending, an empty result means the
    // receipt is missing.
    const auto original = load(id);
    if (!original)
        return SaveOutcome{m_errors.pending() ? SaveOutcome::Failed : SaveOutcome::NotFound, id,
                           m_errors.pending() ? m_errors.last().description : QStringLiteral("没找到此ID")};
    ReceiptRecord reversal = *original;
    // A blank fee becomes "0". A fee that is no number refuses the whole reversal. Example:
    // "12.50" gives -1250 fen, written back as its negative text.
    const auto negated = [](const QString& text) -> std::optional<QString> {
        const QString trimmed = trimBlanks(text);
        if (trimmed.isEmpty())
            return QStringLiteral("0");
        const auto amount = Money::fromDecimalText(trimmed);
        if (!amount)
            return std::nullopt;
        return Money::fromFen(-amount->fen()).toText();
    };
    for (QString& fee : reversal.fei) {
        const auto value = negated(fee);
        if (!value)
            return SaveOutcome{SaveOutcome::Failed, 0,
                               QStringLiteral("收据 %1 有一项金额不是数字，不能红冲。").arg(original->DanHao)};
        fee = *value;
    }
    // The total has no blank rule: it must parse as money or the reversal is refused.
    const auto total = Money::fromDecimalText(trimBlanks(original->zongE));
    if (!total)
        return SaveOutcome{SaveOutcome::Failed, 0,
                           QStringLiteral("收据 %1 的合计不是数字，不能红冲。").arg(original->DanHao)};
    const Money reversedTotal = Money::fromFen(-total->fen());
    reversal.zongE = reversedTotal.toText();
    // The capital-letters amount is rebuilt from the negated total in the store's style, so it
    // matches the new figure.
    reversal.DXzongE = CapitalAmount(reversedTotal, m_capitalStyle);
    reversal.BeiZhu = QStringLiteral("红冲 原单号 ") + trimBlanks(original->DanHao);
    reversal.TxnNo.clear(); // the payment's number stays with the payment
    // The reversal is dated with the first ten characters of the stamp's time, not with the
    // original's date.
    reversal.DanDate = stamp.when.left(10);
    *number = NextDanHao();
    reversal.DanHao = *number;

    ActivityNote note = receiptNote(&stamp, m_feeTitles);
    note.newAction = QStringLiteral("红冲收据");
    const QString originalNumber = trimBlanks(original->DanHao);
    note.describe = [originalNumber](const QStringList& v) {
        return describeWritten(v) + QStringLiteral("；红冲 原单号 ") + originalNumber;
    };
    const Numbering numbering = receiptNumbering(m_db);
    const BeforeWrite takeNumber = numbering.takeProposed(numberColumn(), number, m_errors);
    // Runs inside the write's transaction before the row goes in. It rechecks the state because
    // another clerk may have voided or reversed the original since it was loaded. The id 0 makes
    // the day check treat this as a new row.
    const BeforeWrite checked = [this, id, takeNumber, &stamp](QVariantList& values) -> QString {
        const auto now = status(id);
        if (!now)
            return QStringLiteral("收据的状态读不出来。");
        if (now->voided())
            return QStringLiteral("这张收据已作废，不能红冲。");
        if (now->reversedBy != 0)
            return QStringLiteral("这张收据已经红冲过了。");
        if (now->reversalOf != 0)
            return QStringLiteral("红冲收据不能再红冲。");
        // The reversal is today's, in the till of whoever makes it.
        if (const QString refused = dayCheckedWrite(m_db, 0, values, &stamp); !refused.isEmpty())
            return refused;
        return takeNumber(values);
    };
    // What the original paid goes back to the bills it paid.
    const AfterWrite link = [this, id, &original, &stamp](qint64 newId) -> QString {
        Statement query(m_db);
        query.prepare(QStringLiteral("insert into ReceiptState (DanBiaoID, ReversalOf) values (?, ?)"));
        query.addBindValue(newId);
        query.addBindValue(id);
        return query.exec() ? takeBack(m_db, id, *original, stamp) : query.lastError().text();
    };
    // keyed records the save key with the row. settled turns a save with no commit answer, or one
    // whose key is already taken, into its real outcome.
    return settled(m_db, m_saveKey,
                   writeRow(m_db, QStringLiteral("DanBiao"), QStringLiteral("DanBiaoID"), editorColumns(),
                            editorValues(reversal), 0, &note, checked, keyed(m_db, m_saveKey, link)),
                   number);
}

Status ReceiptStore::recordPrints(const std::vector<qint64>& ids, const ActivityStamp& stamp, bool logFirst)
{
    Transaction transaction(m_db);
    if (!transaction.started())
        return failed(transaction.error());
    // A page of receipts per statement; the counts and log lines go with the
    // COMMIT: a batch of hundreds is two round trips to a server. A receipt
    // printed twice in the batch counts twice.
    constexpr std::size_t kPage = 500;
    // For ids [7, 7, 9] this gives times {7: 2, 9: 1} and distinct [7, 9]; each distinct id is
    // read and updated once.
    QHash<qint64, int> times;
    std::vector<qint64> distinct;
    for (const qint64 id : ids)
        if (times[id]++ == 0)
            distinct.push_back(id);
    // marksFor(3) is "?,?,?", the placeholders for one page of ids.
    const auto marksFor = [](std::size_t count) { return QStringLiteral("?,").repeated(int(count)).chopped(1); };
    // A receipt deleted meanwhile is left out: its paper is out, its row is not.
    QHash<qint64, std::pair<ReceiptRecord, int>> found;
    for (std::size_t start = 0; start < distinct.size(); start += kPage) {
        const std::size_t count = std::min(kPage, distinct.size() - start);
        Statement query(m_db);
        query.prepare(QStringLiteral("select r.DanBiaoID, r.DanHao, r.XinName, r.zongE, coalesce(s.PrintCount, 0) "
                                     "from DanBiao r left join ReceiptState s on s.DanBiaoID = r.DanBiaoID "
                                     "where r.DanBiaoID in (%1)")
                          .arg(marksFor(count)));
        for (std::size_t i = 0; i < count; ++i)
            query.addBindValue(distinct[start + i]);
        if (!query.exec())
            return failed(query.lastError().text());
        while (query.next()) {
            ReceiptRecord receipt;
            receipt.DanHao = query.value(1).toString();
            receipt.XinName = query.value(2).toString();
            receipt.zongE = query.value(3).toString();
            found.insert(query.value(0).toLongLong(), {receipt, query.value(4).toInt()});
        }
    }
    // One statement per page of receipts printed the same number of times.
    std::map<int, std::vector<qint64>> byTimes;
    for (const qint64 id : distinct)
        if (found.contains(id))
            byTimes[times.value(id)].push_back(id);
    for (const auto& [printed, group] : byTimes) {
        for (std::size_t start = 0; start < group.size(); start += kPage) {
            const std::size_t count = std::min(kPage, group.size() - start);
            Statement upsert(m_db);
            // Selecting from DanBiao means an id deleted after the read inserts nothing. An
            // existing state row has the group's count added to its PrintCount.
            upsert.prepare(QStringLiteral("insert into ReceiptState (DanBiaoID, PrintCount, LastPrintedAt) "
                                          "select DanBiaoID, %1, ? from DanBiao where DanBiaoID in (%2) "
                                          "on conflict (DanBiaoID) do update set PrintCount = ReceiptState.PrintCount "
                                          "+ %1, LastPrintedAt = excluded.LastPrintedAt")
                               .arg(printed)
                               .arg(marksFor(count)));
            upsert.addBindValue(stamp.when);
            for (std::size_t i = 0; i < count; ++i)
                upsert.addBindValue(group[start + i]);
            if (!upsert.execLater())
                return failed(upsert.lastError().text());
        }
    }
    // before is the stored count plus earlier copies in this batch. Example: receipt 7 stored at 0
    // and printed twice gives before 0 (打印收据, logged only when logFirst), then before 1 (补打收据, 第 2
    // 次打印).
    QHash<qint64, int> seen;
    for (const qint64 id : ids) {
        const auto it = found.constFind(id);
        if (it == found.cend())
            continue;
        const int before = it->second + seen[id]++;
        if (before == 0 && !logFirst)
            continue;
        const Activity line =
            before == 0 ? Activity{QStringLiteral("打印收据"), id, describeReceipt(it->first)}
                        : Activity{QStringLiteral("补打收据"), id,
                                   describeReceipt(it->first) + QStringLiteral("；第 %1 次打印").arg(before + 1)};
        QString error;
        if (!appendActivity(m_db, stamp, line, &error, LogTiming::WithCommit))
            return failed(error);
    }
    // The deferred upserts and log lines are sent with this commit; a failure here leaves none of
    // them.
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

} // namespace shouju
