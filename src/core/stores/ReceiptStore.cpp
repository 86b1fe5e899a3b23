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
#include "core/stores/ReceiptRows.h"
#include "core/stores/RowWriter.h"
#include "core/text/Pinyin.h"
#include "core/text/TextUtil.h"

#include <QHash>
#include <QSqlError>
#include "core/data/Statement.h"
#include <QVariant>


namespace shouju {

using namespace receiptrows;

namespace receiptrows {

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

} // namespace receiptrows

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

namespace receiptrows {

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

} // namespace receiptrows

namespace receiptrows {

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

} // namespace receiptrows

namespace receiptrows {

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

} // namespace receiptrows

namespace {

// A transaction number is on one receipt only: the refusal names the receipt
// that holds it. (The unique index keeps two desks saving at once apart.)
QString txnTaken(const QSqlDatabase& db, const QString& txnNo, qint64 id)
{
    if (txnNo.trimmed().isEmpty())
        return {};
    Statement query(db);
    query.prepare(QStringLiteral("select DanHao from DanBiao where TxnNo=? and DanBiaoID<>?"));
    query.addBindValue(txnNo.trimmed());
    query.addBindValue(id);
    if (!query.exec())
        return query.lastError().text();
    return query.next() ? QStringLiteral("交易单号 %1 已经记在收据 %2 上，同一笔付款不能开两张收据。")
                              .arg(txnNo.trimmed(), query.value(0).toString())
                        : QString();
}

} // namespace

SaveOutcome ReceiptStore::writeReceipt(qint64 id, const ReceiptRecord& record, const ActivityStamp* stamp)
{
    const ActivityNote note = receiptNote(stamp, m_feeTitles);
    // Checked in the save's own transaction: another computer may have voided it meanwhile.
    const BeforeWrite stillOpen = [this, id, stamp, txnNo = record.TxnNo](QVariantList& values) -> QString {
        if (const QString refused = dayCheckedWrite(m_db, id, values, stamp); !refused.isEmpty())
            return refused;
        if (const QString taken = txnTaken(m_db, txnNo, id); !taken.isEmpty())
            return taken;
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
    const BeforeWrite checked = [this, stamp, takeNumber, txnNo = record.TxnNo](QVariantList& values) -> QString {
        const auto dayOpen = dayCheckedWriteLater(m_db, 0, values, stamp);
        const QString numbered = takeNumber(values);
        const QString refused = dayOpen();
        if (!refused.isEmpty())
            return refused;
        const QString taken = txnTaken(m_db, txnNo, 0);
        return taken.isEmpty() ? numbered : taken;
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
