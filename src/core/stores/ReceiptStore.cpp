#include "core/stores/ReceiptStore.h"

#include "core/stores/SaveKeys.h"

#include "core/records/Receipt.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/TextRows.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/DayCloses.h"
#include "core/stores/Meals.h"
#include "core/stores/Numbering.h"
#include "core/stores/ReceiptBooks.h"
#include "core/stores/RowWriter.h"
#include "core/text/CapitalAmount.h"
#include "core/text/DateText.h"
#include "core/text/Pinyin.h"
#include "core/text/TextUtil.h"

#include <QHash>
#include <QSqlError>
#include "core/data/Statement.h"
#include <QVariant>

#include <map>

namespace shouju {

namespace {

// The values of the columns the editor writes, in the description's order:
// every value trimmed, a blank fee as 0.
QVariantList editorValues(const ReceiptRecord& r)
{
    QVariantList values;
    for (const ColumnShape& column : receiptRecord().columns) {
        if (!column.has(Edited))
            continue;
        const QString value = trimBlanks(receiptRecord().value(r, column.name));
        values.append(value.isEmpty() && column.has(BlankIsZero) ? QStringLiteral("0") : value);
    }
    return values;
}

const QStringList& editorColumns()
{
    static const QStringList columns = receiptRecord().names(Edited);
    return columns;
}

// Every receipt number ever saved stays taken; an open receipt book's numbers come first.
Numbering receiptNumbering(const QSqlDatabase& db)
{
    Numbering numbering(db, QStringLiteral("DanBiao"), QStringLiteral("DanHao"), QStringLiteral("ReceiptNumbers"));
    numbering.setPreferred([db](ActionErrors& errors) { return ReceiptBooks(db).nextFree(errors); });
    return numbering;
}

} // namespace

namespace receiptstate {

const QString& stateColumn()
{
    static const QString sql = QStringLiteral(
        "(CASE WHEN EXISTS (SELECT 1 FROM ReceiptState rs WHERE rs.DanBiaoID = DanBiao.DanBiaoID AND "
        "rs.VoidedAt IS NOT NULL) THEN '%1' "
        "WHEN EXISTS (SELECT 1 FROM ReceiptState rs JOIN DanBiao rr ON rr.DanBiaoID = rs.DanBiaoID WHERE "
        "rs.ReversalOf = DanBiao.DanBiaoID AND rs.VoidedAt IS NULL) THEN '%2' "
        "WHEN EXISTS (SELECT 1 FROM ReceiptState rs WHERE rs.DanBiaoID = DanBiao.DanBiaoID AND "
        "rs.ReversalOf IS NOT NULL) THEN '%3' ELSE '' END)")
                                  .arg(kVoided, kReversed, kReversal);
    return sql;
}

const QString& notVoided()
{
    static const QString sql =
        QStringLiteral("DanBiao.DanBiaoID NOT IN (SELECT DanBiaoID FROM ReceiptState WHERE VoidedAt IS NOT NULL)");
    return sql;
}

const QString& countedTotal()
{
    static const QString sql = QStringLiteral("(CASE WHEN %1 THEN zongE ELSE '0' END)").arg(notVoided());
    return sql;
}

} // namespace receiptstate

ReceiptStore::ReceiptStore(QSqlDatabase db) : m_db(std::move(db)) {}

std::optional<RegisteredNumber> ReceiptStore::registered(const QString& number)
{
    Statement query(m_db);
    query.prepare(QStringLiteral("select DanHao, FirstSavedAt, State, DanBiaoID, Summary from ReceiptNumbers where "
                                 "DanHao=?") +
                  dialect::limit(1));
    // Compared as it would be stored: a NUL the store drops must not make a taken number look free.
    query.addBindValue(withoutNul(number));
    if (!query.exec()) {
        m_errors.fail(Database::failureOf(query.lastError()));
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return RegisteredNumber{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                            query.value(3).toLongLong(), query.value(4).toString()};
}

bool ReceiptStore::IsDanHaoFree(const QString& number)
{
    return receiptNumbering(m_db).isFree(number, m_errors);
}

QString ReceiptStore::NextDanHao()
{
    return receiptNumbering(m_db).next(m_errors);
}

namespace {

// A receipt as the log describes it: its number, name and total.
QString describeReceipt(const ReceiptRecord& r)
{
    return QStringLiteral("单号 %1，姓名 %2，合计 %3").arg(r.DanHao, r.XinName, r.zongE);
}

// The same from the values the editor writes.
QString describeWritten(const QStringList& values)
{
    return describeReceipt(receiptRecord().fromValues(editorColumns(), values));
}

ActivityNote receiptNote(const ActivityStamp* stamp, const QStringList& officeTitles)
{
    ActivityNote note;
    if (stamp) {
        note.stamp = *stamp;
        note.newAction = QStringLiteral("新建收据");
        note.changeAction = QStringLiteral("修改收据");
        note.describe = describeWritten;
        // In the receipt's words; the fees under the office's titles.
        note.labels = receiptLabels(Edited, officeTitles, true);
    }
    return note;
}

// Where the receipt number stands among the editor's columns.
int numberColumn()
{
    return receiptRecord().indexOf(QStringLiteral("DanHao"), Edited);
}

} // namespace

namespace {

int editorIndex(const char* column)
{
    return receiptRecord().indexOf(QString::fromLatin1(column), Edited);
}

// Why a receipt of that typed date, first saved by savedBy, may not change
// because its day is closed; an empty text when it may. Taken under the
// day's lock, so that a close and this save go one after the other. The lock
// and the read go with the next round trip: the verdict is read when called.
std::function<QString()> dayStillOpenLater(const QSqlDatabase& db, const QString& typedDate, const QString& savedBy,
                                           bool newReceipt = false)
{
    const auto close = dayclose::lockedCloseFor(db, typedDate, savedBy);
    return [close, newReceipt]() -> QString {
        QString error;
        const auto closed = close(&error);
        if (!error.isEmpty())
            return error;
        if (closed && newReceipt)
            return QStringLiteral("%1 已经日结，不能再开这一天的收据。请把日期改为还没有日结的一天（例如今天），"
                                  "或请管理员在“日结”中撤销这一天的日结。")
                .arg(closed->day);
        return closed ? dayclose::refusal(*closed) : QString();
    };
}

QString dayStillOpen(const QSqlDatabase& db, const QString& typedDate, const QString& savedBy)
{
    return dayStillOpenLater(db, typedDate, savedBy)();
}

// The typed date and first saver of a stored receipt; nothing when it is gone.
std::optional<std::pair<QString, QString>> dayAndSaver(const QSqlDatabase& db, qint64 id, QString* error)
{
    Statement query(db);
    query.prepare(QStringLiteral("select DanDate, SavedBy from DanBiao where DanBiaoID=?"));
    query.addBindValue(id);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return std::pair(query.value(0).toString(), query.value(1).toString());
}

// A new receipt is the till's of the user who saves it; a change keeps the first saver.
// A new one's verdict is read when called (its day's check goes with the next round trip).
std::function<QString()> dayCheckedWriteLater(const QSqlDatabase& db, qint64 id, QVariantList& values,
                                              const ActivityStamp* stamp)
{
    const int savedBy = editorIndex("SavedBy");
    if (id != 0) {
        QString error;
        const auto stored = dayAndSaver(db, id, &error);
        if (!error.isEmpty())
            return [error] { return error; };
        if (!stored)
            return [] { return QString(); }; // the writer says 没找到此ID
        if (const QString refused = dayStillOpen(db, stored->first, stored->second); !refused.isEmpty())
            return [refused] { return refused; };
        values[savedBy] = stored->second;
    } else if (stamp) {
        values[savedBy] = stamp->user;
    }
    return dayStillOpenLater(db, values[editorIndex("DanDate")].toString(), values[savedBy].toString(), id == 0);
}

QString dayCheckedWrite(const QSqlDatabase& db, qint64 id, QVariantList& values, const ActivityStamp* stamp)
{
    return dayCheckedWriteLater(db, id, values, stamp)();
}

// In the save's transaction: what the receipt paid before goes back, and its
// amounts pay the child's bills anew.
AfterWrite paysBills(const QSqlDatabase& db, const ReceiptRecord& record, const ActivityStamp* stamp,
                     bool registerNew)
{
    const ActivityStamp by = stamp ? *stamp : ActivityStamp{};
    return [db, record, by, registerNew](qint64 id) -> QString {
        if (const QString released = bills::release(db, {id}); !released.isEmpty())
            return released;
        return bills::allocate(db, id, record, by, registerNew);
    };
}

// In the caller's transaction, for a receipt that stops counting (voided, or
// reversed): what it paid goes back, a meal refund it paid out returns to its
// month's settlement, and the child's credit pays the bills it leaves open.
QString takeBack(const QSqlDatabase& db, qint64 id, const ReceiptRecord& record, const ActivityStamp& stamp)
{
    QString error = bills::release(db, {id});
    if (error.isEmpty())
        error = meals::settleRefundReceipt(db, record, -1, stamp);
    const qint64 child = error.isEmpty() ? bills::childPaying(db, record, &error) : 0;
    return error.isEmpty() && child != 0 ? bills::rebalance(db, {child}, stamp) : error;
}

// Why a saved receipt may no longer change, or an empty text.
QString closedBecause(const ReceiptStatus& status)
{
    if (status.voided())
        return QStringLiteral("这张收据已作废，不能修改。");
    if (status.reversedBy != 0)
        return QStringLiteral("这张收据已红冲，不能修改。");
    if (status.reversalOf != 0)
        return QStringLiteral("这是一张红冲收据，不能修改。");
    return {};
}

} // namespace

namespace {

constexpr char16_t kReceiptKind[] = u"收据";

// A new row's save also records the desk's key, in its transaction.
AfterWrite keyed(const QSqlDatabase& db, const QString& key, const AfterWrite& then)
{
    if (key.isEmpty())
        return then;
    return [db, key, then](qint64 id) -> QString {
        if (then)
            if (const QString refused = then(id); !refused.isEmpty())
                return refused;
        return savekeys::record(db, key, QString::fromUtf16(kReceiptKind), id);
    };
}

// A save that may have been committed (its commit got no answer, or a retry
// found its key taken) is reported as it ended, asked by its key.
SaveOutcome settled(const QSqlDatabase& db, const QString& key, SaveOutcome outcome, QString* number)
{
    if (key.isEmpty() || outcome.kind != SaveOutcome::Failed || outcome.nothingWritten)
        return outcome;
    const savekeys::Lookup found = savekeys::lookup(db, key, QString::fromUtf16(kReceiptKind));
    if (!found.known) {
        outcome.unknown = true;
        return outcome;
    }
    if (!found.rowKey) {
        outcome.nothingWritten = true; // asked: certainly not saved
        return outcome;
    }
    Statement query(db);
    query.prepare(QStringLiteral("select DanHao from DanBiao where DanBiaoID=?"));
    query.addBindValue(*found.rowKey);
    const QString saved = query.exec() && query.next() ? query.value(0).toString() : QString();
    if (number)
        *number = saved;
    return SaveOutcome{SaveOutcome::Saved, *found.rowKey, QStringLiteral("已保存为 %1").arg(saved)};
}

} // namespace

SaveOutcome ReceiptStore::writeReceipt(qint64 id, const ReceiptRecord& record, const ActivityStamp* stamp)
{
    const ActivityNote note = receiptNote(stamp, m_feeTitles);
    // Checked in the save's own transaction: another computer may have voided it meanwhile.
    const BeforeWrite stillOpen = [this, id, stamp](QVariantList& values) -> QString {
        if (const QString refused = dayCheckedWrite(m_db, id, values, stamp); !refused.isEmpty())
            return refused;
        if (id == 0)
            return {};
        const auto now = status(id);
        return now ? closedBecause(*now) : QStringLiteral("收据的状态读不出来。");
    };
    const QString key = id == 0 ? m_saveKey : QString();
    return settled(m_db, key,
                   writeRow(m_db, QStringLiteral("DanBiao"), QStringLiteral("DanBiaoID"), editorColumns(),
                            editorValues(record), id, stamp ? &note : nullptr, stillOpen,
                            keyed(m_db, key, paysBills(m_db, record, stamp, m_registersNewChildren))),
                   nullptr);
}

SaveOutcome ReceiptStore::writeNewProposed(const ReceiptRecord& record, const ActivityStamp* stamp, QString* number,
                                           const std::function<QString(qint64)>& also)
{
    const ActivityNote note = receiptNote(stamp, m_feeTitles);
    const Numbering numbering = receiptNumbering(m_db);
    const BeforeWrite takeNumber = numbering.takeProposed(numberColumn(), number, m_errors);
    // The day's check and the number's lock and check travel together.
    const BeforeWrite checked = [this, stamp, takeNumber](QVariantList& values) -> QString {
        const auto dayOpen = dayCheckedWriteLater(m_db, 0, values, stamp);
        const QString numbered = takeNumber(values);
        const QString refused = dayOpen();
        return refused.isEmpty() ? numbered : refused;
    };
    const AfterWrite pays = paysBills(m_db, record, stamp, m_registersNewChildren);
    const AfterWrite then = [pays, also](qint64 id) -> QString {
        if (const QString paid = pays(id); !paid.isEmpty())
            return paid;
        return also ? also(id) : QString();
    };
    return settled(m_db, m_saveKey,
                   writeRow(m_db, QStringLiteral("DanBiao"), QStringLiteral("DanBiaoID"), editorColumns(),
                            editorValues(record), 0, stamp ? &note : nullptr, checked, keyed(m_db, m_saveKey, then)),
                   number);
}

namespace {

// Every column a receipt's struct holds, as a load reads them.
const QStringList& recordColumns()
{
    static const QStringList columns = receiptRecord().fieldNames();
    return columns;
}

ReceiptRecord recordFrom(const QStringList& values)
{
    return receiptRecord().fromValues(recordColumns(), values);
}

} // namespace

std::optional<ReceiptRecord> ReceiptStore::load(qint64 id)
{
    Failure failure;
    const auto values = readRow(m_db, QStringLiteral("DanBiao"), QStringLiteral("DanBiaoID"),
                                recordColumns(), id, &failure);
    if (failure.number != ErrNone)
        m_errors.fail(failure);
    if (!values)
        return std::nullopt;
    return recordFrom(*values);
}


std::vector<ReceiptStore::Printable> ReceiptStore::loadForPrinting(const std::vector<qint64>& ids)
{
    // A page of receipts per query: a batch of hundreds costs a few round trips to a server, not hundreds.
    constexpr std::size_t kPage = 500;
    const QStringList& columns = recordColumns();
    std::vector<Printable> found;
    for (std::size_t start = 0; start < ids.size(); start += kPage) {
        const std::size_t count = std::min(kPage, ids.size() - start);
        QVariantList keys;
        for (std::size_t i = 0; i < count; ++i)
            keys << ids[start + i];
        QStringList qualified;
        for (const QString& column : columns)
            qualified << QStringLiteral("r.") + column;
        TextRows rows(m_db,
                      QStringLiteral("select r.DanBiaoID, %1, s.VoidedAt, coalesce(s.PrintCount, 0) from DanBiao r "
                                     "left join ReceiptState s on s.DanBiaoID = r.DanBiaoID where r.DanBiaoID in (%2)")
                          .arg(qualified.join(QStringLiteral(", ")),
                               QStringLiteral("?,").repeated(int(count)).chopped(1)),
                      keys);
        QHash<qint64, Printable> page;
        while (rows.next()) {
            QStringList values;
            for (int c = 0; c < columns.size(); ++c)
                values << rows.text(c + 1);
            Printable receipt{rows.integer(0), recordFrom(values), {}};
            receipt.status.voidedAt = rows.text(int(columns.size()) + 1);
            receipt.status.printCount = int(rows.integer(int(columns.size()) + 2));
            page.insert(receipt.id, std::move(receipt));
        }
        if (!rows.ok()) {
            m_errors.fail(ErrDatabase, rows.error());
            return found;
        }
        for (std::size_t i = 0; i < count; ++i)
            if (const auto it = page.constFind(ids[start + i]); it != page.cend())
                found.push_back(*it);
    }
    return found;
}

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
    if (query.next()) {
        status.voidedAt = query.value(0).toString();
        status.voidedBy = query.value(1).toString();
        status.voidReason = query.value(2).toString();
        status.reversalOf = query.value(3).toLongLong();
        status.printCount = query.value(4).toInt();
        status.lastPrintedAt = query.value(5).toString();
    }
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

Status ReceiptStore::failed(const QString& message)
{
    m_errors.fail(ErrDatabase, message);
    return Status::failure(ErrDatabase, message);
}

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
    const QString voidKind = QStringLiteral("作废");
    if (!m_saveKey.isEmpty() && !ids.empty())
        if (const QString keyed = savekeys::record(m_db, m_saveKey, voidKind, ids.front()); !keyed.isEmpty())
            return failed(keyed);
    if (!transaction.commit()) {
        const QString why = transaction.error();
        // A commit without an answer may have voided them: asked by the key.
        if (!m_saveKey.isEmpty()) {
            const savekeys::Lookup found = savekeys::lookup(m_db, m_saveKey, voidKind);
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
    const auto original = load(id);
    if (!original)
        return SaveOutcome{m_errors.pending() ? SaveOutcome::Failed : SaveOutcome::NotFound, id,
                           m_errors.pending() ? m_errors.last().description : QStringLiteral("没找到此ID")};
    ReceiptRecord reversal = *original;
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
    const auto total = Money::fromDecimalText(trimBlanks(original->zongE));
    if (!total)
        return SaveOutcome{SaveOutcome::Failed, 0,
                           QStringLiteral("收据 %1 的合计不是数字，不能红冲。").arg(original->DanHao)};
    const Money reversedTotal = Money::fromFen(-total->fen());
    reversal.zongE = reversedTotal.toText();
    reversal.DXzongE = CapitalAmount(reversedTotal, m_capitalStyle);
    reversal.BeiZhu = QStringLiteral("红冲 原单号 ") + trimBlanks(original->DanHao);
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
    QHash<qint64, int> times;
    std::vector<qint64> distinct;
    for (const qint64 id : ids)
        if (times[id]++ == 0)
            distinct.push_back(id);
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
    if (!transaction.commit())
        return failed(transaction.error());
    return Status::success();
}

Status ReceiptStore::AddChildIfNew(const QString& name, const QString& className, const ActivityStamp* stamp)
{
    const QString trimmedName = trimBlanks(name);
    if (trimmedName.isEmpty())
        return Status::success();
    Transaction transaction(m_db);
    Statement query(m_db);
    // The look-up and the insert in one statement: one round trip to a server.
    query.prepare(QStringLiteral("insert into you (XinName, XinNamePY, BanJi) select ?, ?, ? where not exists "
                                 "(select 1 from you where XinName=?) returning YouID"));
    query.addBindValue(trimmedName);
    query.addBindValue(storedInitials(trimmedName));
    query.addBindValue(trimBlanks(className));
    query.addBindValue(trimmedName);
    bool written = transaction.started() && query.exec();
    const bool added = written && query.next();
    const qint64 key = added ? query.value(0).toLongLong() : 0;
    query.finish();
    if (added && stamp) {
        QString error;
        const QString banji = trimBlanks(className);
        written = appendActivity(m_db, *stamp,
                                 {QStringLiteral("新增幼儿"), key,
                                  QStringLiteral("姓名 ") + trimmedName +
                                      (banji.isEmpty() ? QString() : QStringLiteral("，班级 ") + banji) +
                                      QStringLiteral("（开收据时自动登记）")},
                                 &error, LogTiming::WithCommit);
    }
    if (!written || !transaction.commit()) {
        const Failure failure = query.lastError().isValid() ? Database::failureOf(query.lastError())
                                                            : Failure{ErrDatabase, transaction.error()};
        m_errors.fail(failure);
        return Status::failure(failure);
    }
    return Status::success();
}

} // namespace shouju
