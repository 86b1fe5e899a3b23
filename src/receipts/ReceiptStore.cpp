/*
 * Reads and writes receipts in DanBiao through the shared row helpers. editorValues and
 * kEditorColumns give writeRow, readRow and the activity note one fifteen-column order.
 * receiptNumbering ties DanHao to the ReceiptNumbers register, for free checks, next numbers and
 * taking a proposed number on a new save. Failures land in m_errors as well as in returned
 * statuses. AddChildIfNew adds a name to the you table only when it is not there yet.
 */
#include "receipts/ReceiptStore.h"

#include "common/TextUtil.h"
#include "data/Database.h"
#include "data/Dialect.h"
#include "data/Numbering.h"
#include "data/RowWriter.h"
#include "receipts/Pinyin.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace shouju {

namespace {

// The values of the columns written by the editor, in their order of writing.
QVariantList editorValues(const ReceiptRecord& r)
{
    // Four fields, then the fees, then five more. With six fees this lines up with kEditorColumns;
    // a blank fee is stored as "0".
    QVariantList values = {trimBlanks(r.XinName), trimBlanks(r.BanJi), trimBlanks(r.DanDate),
                           trimBlanks(r.DanHao)};
    for (const QString& fee : r.fei) {
        const QString trimmed = trimBlanks(fee);
        values.append(trimmed.isEmpty() ? QStringLiteral("0") : trimmed);
    }
    values << trimBlanks(r.zongE) << trimBlanks(r.DXzongE) << trimBlanks(r.BeiZhu) << trimBlanks(r.HuiJi)
           << trimBlanks(r.ShouKuanRen);
    return values;
}

// The same order is used by editorValues, the note's labels, describe's indexes (3 number, 0 name,
// 10 total), kNumberColumn and load.
const QStringList kEditorColumns = {
    QStringLiteral("XinName"), QStringLiteral("BanJi"), QStringLiteral("DanDate"),
    QStringLiteral("DanHao"),  QStringLiteral("fei1"),  QStringLiteral("fei2"),
    QStringLiteral("fei3"),    QStringLiteral("fei4"),  QStringLiteral("fei5"),
    QStringLiteral("fei6"),    QStringLiteral("zongE"), QStringLiteral("DXzongE"),
    QStringLiteral("BeiZhu"),  QStringLiteral("HuiJi"), QStringLiteral("ShouKuanRen"),
};

// Every receipt number ever saved stays taken.
Numbering receiptNumbering(const QSqlDatabase& db)
{
    return Numbering(db, QStringLiteral("DanBiao"), QStringLiteral("DanHao"), QStringLiteral("ReceiptNumbers"));
}

} // namespace

ReceiptStore::ReceiptStore(QSqlDatabase db) : m_db(std::move(db)) {}

std::optional<RegisteredNumber> ReceiptStore::registered(const QString& number)
{
    QSqlQuery query(m_db);
    // Only the first matching row is read. No row and a failed query both give nothing; only a
    // failure is recorded in m_errors.
    query.prepare(QStringLiteral("select DanHao, FirstSavedAt, State, DanBiaoID, Summary from ReceiptNumbers where "
                                 "DanHao=?") +
                  dialect::limit(1));
    query.addBindValue(number);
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

ActivityNote receiptNote(const ActivityStamp* stamp, const QStringList& officeTitles)
{
    // Trimmed office titles name the fees; a blank or missing title falls back to 收费1 to 收费6.
    QStringList feeTitles;
    for (int i = 0; i < 6; ++i) {
        const QString title = i < officeTitles.size() ? officeTitles[i].trimmed() : QString();
        feeTitles << (title.isEmpty() ? QStringLiteral("收费%1").arg(i + 1) : title);
    }
    ActivityNote note;
    // Without a stamp the note stays empty, and callers pass no note at all.
    if (stamp) {
        note.stamp = *stamp;
        note.newAction = QStringLiteral("新建收据");
        note.changeAction = QStringLiteral("修改收据");
        // Written in the editor's column order: name, class, date, number, fees, total …
        note.describe = [](const QStringList& v) {
            return QStringLiteral("单号 %1，姓名 %2，合计 %3").arg(v[3], v[0], v[10]);
        };
        // In the receipt's words, in kEditorColumns' order; the fees under the office's titles.
        note.labels = QStringList{QStringLiteral("姓名"), QStringLiteral("班级"), QStringLiteral("日期"),
                                  QStringLiteral("单号")} +
                      feeTitles +
                      QStringList{QStringLiteral("合计"), QStringLiteral("大写金额"), QStringLiteral("备注"),
                                  QStringLiteral("会计"), QStringLiteral("收款人")};
    }
    return note;
}

// Where the receipt number stands among the editor's columns.
constexpr int kNumberColumn = 3;

} // namespace

SaveOutcome ReceiptStore::writeReceipt(qint64 id, const ReceiptRecord& record, const ActivityStamp* stamp)
{
    const ActivityNote note = receiptNote(stamp, m_feeTitles);
    return writeRow(m_db, QStringLiteral("DanBiao"), QStringLiteral("DanBiaoID"), kEditorColumns,
                    editorValues(record), id, stamp ? &note : nullptr);
}

SaveOutcome ReceiptStore::writeNewProposed(const ReceiptRecord& record, const ActivityStamp* stamp, QString* number)
{
    const ActivityNote note = receiptNote(stamp, m_feeTitles);
    const Numbering numbering = receiptNumbering(m_db);
    const BeforeWrite takeNumber = numbering.takeProposed(kNumberColumn, number, m_errors);
    // Id 0 writes a new row, with takeNumber passed to writeRow as its before-write step.
    return writeRow(m_db, QStringLiteral("DanBiao"), QStringLiteral("DanBiaoID"), kEditorColumns,
                    editorValues(record), 0, stamp ? &note : nullptr, takeNumber);
}

std::optional<ReceiptRecord> ReceiptStore::load(qint64 id)
{
    Failure failure;
    const auto values = readRow(m_db, QStringLiteral("DanBiao"), QStringLiteral("DanBiaoID"),
                                kEditorColumns + QStringList{QStringLiteral("XieHao")}, id, &failure);
    // A reported failure is recorded; empty values then give nothing back.
    if (failure.number != ErrNone)
        m_errors.fail(failure);
    if (!values)
        return std::nullopt;
    // In the order the editor writes them.
    ReceiptRecord r;
    // c walks the values in kEditorColumns' order, with XieHao last.
    int c = 0;
    for (QString* field : {&r.XinName, &r.BanJi, &r.DanDate, &r.DanHao})
        *field = values->at(c++);
    for (QString& fee : r.fei)
        fee = values->at(c++);
    for (QString* field : {&r.zongE, &r.DXzongE, &r.BeiZhu, &r.HuiJi, &r.ShouKuanRen, &r.XieHao})
        *field = values->at(c++);
    return r;
}

Status ReceiptStore::AddChildIfNew(const QString& name, const QString& className)
{
    const QString trimmedName = trimBlanks(name);
    // A name that is blank after trimming adds nothing and still succeeds.
    if (trimmedName.isEmpty())
        return Status::success();
    Transaction transaction(m_db);
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("select YouID from you where XinName=?") + dialect::limit(1));
    query.addBindValue(trimmedName);
    // The transaction's start is checked only after the lookup. The query's own error is
    // preferred, with the connection's error as the fallback.
    if (!query.exec() || !transaction.started()) {
        const Failure failure =
            Database::failureOf(query.lastError().isValid() ? query.lastError() : m_db.lastError());
        m_errors.fail(failure);
        return Status::failure(failure.number, failure.description);
    }
    // An existing name, matched exactly after trimming, keeps its stored class, and nothing is
    // committed.
    if (query.next())
        return Status::success();
    query.prepare(QStringLiteral("insert into you (XinName, XinNamePY, BanJi) values (?, ?, ?)"));
    query.addBindValue(trimmedName);
    // Stores the name's initials alongside it.
    query.addBindValue(storedInitials(trimmedName));
    query.addBindValue(trimBlanks(className));
    if (!query.exec() || !transaction.commit()) {
        const Failure failure =
            Database::failureOf(query.lastError().isValid() ? query.lastError() : m_db.lastError());
        m_errors.fail(failure);
        return Status::failure(failure.number, failure.description);
    }
    return Status::success();
}

} // namespace shouju
