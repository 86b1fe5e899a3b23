#include "core/stores/ListSearch.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Schema.h"
#include "core/data/ServerSchema.h"
#include "core/data/Statement.h"
#include "core/data/TextRows.h"
#include "core/records/Receipt.h"
#include "core/records/FeePlan.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/DayCloses.h"
#include "core/stores/Meals.h"
#include "core/text/TextUtil.h"

#include <algorithm>
#include <QRegularExpression>
#include <QVariant>

#include <set>

namespace shouju {

ListSearch::ListSearch(QSqlDatabase db, const ListDefinition& definition)
    : m_db(std::move(db)), m_definition(definition)
{
}

bool ListSearch::start(const QString& idText, const QString& key)
{
    return startWith(idText, key, m_definition.columns);
}

bool ListSearch::step()
{
    if (m_rows->next())
        return true;
    if (!m_rows->ok())
        m_failure = Failure{ErrDatabase, m_rows->error()};
    m_rows.reset();
    return false;
}

bool ListSearch::nextRow(QStringList& values)
{
    values.clear();
    if (!m_rows)
        return false;
    if (!step())
        return false;
    for (int c = 0; c < m_columnCount; ++c)
        values << m_rows->text(c);
    return true;
}

QString trigramMatch(const QString& key)
{
    const QList<uint> points = key.toUcs4();
    QStringList trigrams;
    QStringList digitsOnly;
    for (qsizetype i = 0; i + 3 <= points.size(); ++i) {
        QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + i), 3);
        const bool digits = std::all_of(trigram.cbegin(), trigram.cend(), [](QChar c) { return c.isDigit(); });
        trigram.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        (digits ? digitsOnly : trigrams) << QLatin1Char('"') + trigram + QLatin1Char('"');
    }
    // Three digits stand in nearly every row (dates, numbers): with the key's
    // other trigrams they narrow nothing, and reading them costs the most.
    if (trigrams.isEmpty())
        trigrams = digitsOnly;
    trigrams.removeDuplicates();
    return trigrams.join(QStringLiteral(" AND "));
}

bool ListSearch::startWith(const QString& idText, const QString& key, const QStringList& columns)
{
    m_columnCount = int(columns.size());
    m_rows.reset();
    m_failure = Failure{};
    if (!m_db.isOpen())
        return false;
    const QString id = trimBlanks(withoutNul(idText));
    const QString trimmedKey = trimBlanks(withoutNul(key));
    const QString& keyColumn = m_definition.keyColumn;
    QString sql = QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                  QStringLiteral(" from ") + m_definition.table + QStringLiteral(" where ");
    QVariantList values;
    if (!id.isEmpty()) {
        bool whole = false;
        const qint64 wanted = id.toLongLong(&whole);
        if (!whole)
            return true; // no such key: an empty result, not an error
        sql += keyColumn + QStringLiteral(">0 and ") + keyColumn + QStringLiteral("=?");
        values << wanted;
    } else if (!trimmedKey.isEmpty()) {
        // The index finds every row holding the key in any letter case; the
        // comparisons below keep exactly the rows the key matches.
        constexpr int kTrigram = 3;
        const bool indexed = !m_definition.searchIndex.isEmpty() && trimmedKey.toUcs4().size() >= kTrigram;
        if (indexed && dialect::isServer(m_db)) {
            // On a server the trigram index serves the same comparison made
            // without regard to case (ILIKE on the columns' text); the citext
            // comparisons below keep exactly the rows they keep in the file.
            QStringList candidates;
            for (const QString& column : m_definition.searchColumns) {
                candidates << column + QStringLiteral("::text ilike ?") + dialect::likeEscape();
                values << dialect::containsPattern(trimmedKey);
            }
            sql += u'(' + candidates.join(QStringLiteral(" or ")) + QStringLiteral(") and ");
        } else if (indexed && schema::hasTable(m_db, m_definition.searchIndex)) {
            sql += QStringLiteral("%1 in (select rowid from %2 where %2 match ?) and ")
                       .arg(keyColumn, m_definition.searchIndex);
            values << trigramMatch(trimmedKey);
        }
        QStringList likes;
        // A key such as 2021-06 is found in the date of nearly every row it is found in:
        // compared there first, the other comparisons of those rows are never made.
        static const QRegularExpression dateLike(QStringLiteral(R"(^[0-9]*[-/.][0-9./-]*$)"));
        QStringList order = m_definition.searchColumns;
        if (!m_definition.dateColumn.isEmpty() && dateLike.match(trimmedKey).hasMatch() &&
            order.removeOne(m_definition.dateColumn))
            order.prepend(m_definition.dateColumn);
        for (const QString& column : order) {
            likes << column + QStringLiteral(" like ?") + dialect::likeEscape();
            values << dialect::containsPattern(trimmedKey);
        }
        sql += keyColumn + QStringLiteral(">0 and (") + likes.join(QStringLiteral(" or ")) + u')';
    } else {
        sql += keyColumn + QStringLiteral("<>0");
    }
    sql += QStringLiteral(" order by ") + keyColumn + QStringLiteral(" desc");
    if (id.isEmpty() && trimmedKey.isEmpty())
        sql += dialect::limit(m_definition.defaultRows);

    m_rows = std::make_unique<TextRows>(m_db, sql, values);
    if (!m_rows->ok()) {
        m_failure = Failure{ErrDatabase, m_rows->error()};
        m_rows.reset();
        return false;
    }
    return true;
}

namespace {

// A list line from a row of the definition's columns (the key last).
ListEntry entryOf(const ListDefinition& definition, const QStringList& row)
{
    ListEntry entry;
    entry.key = row.back().toLongLong();
    if (definition.amountOf)
        entry.amount = definition.amountOf(row);
    entry.text = definition.lineOf(row, entry.amount).join(kListSeparator);
    return entry;
}

} // namespace

bool ListSearch::fetch(int maxRows, std::vector<ListEntry>& out)
{
    QStringList values;
    for (int n = 0; n < maxRows; ++n) {
        if (!nextRow(values))
            return false;
        out.push_back(entryOf(m_definition, values));
    }
    return true;
}

bool ListSearch::startKeys(const QString& idText, const QString& key)
{
    QStringList columns{m_definition.keyColumn};
    if (!m_definition.amountColumn.isEmpty())
        columns << m_definition.amountColumn;
    return startWith(idText, key, columns);
}

bool ListSearch::fetchKeys(int maxRows, std::vector<ListLine>& out, int* number, Money* sum)
{
    if (!m_rows)
        return false;
    const bool amounts = m_columnCount > 1;
    for (int n = 0; n < maxRows; ++n) {
        if (!step())
            return false;
        out.push_back(ListLine{m_rows->integer(0), ++*number});
        if (amounts)
            *sum += Money::fromDecimalText(m_rows->text(1)).value_or(Money());
    }
    return true;
}

QHash<qint64, QString> readLines(const QSqlDatabase& db, const ListDefinition& definition,
                                 const std::vector<qint64>& keys, Failure* failure)
{
    QHash<qint64, QString> lines;
    if (keys.empty())
        return lines;
    QVariantList values;
    for (const qint64 key : keys)
        values << key;
    const QString marks = QStringLiteral("?,").repeated(int(keys.size())).chopped(1);
    TextRows rows(db,
                  QStringLiteral("select %1 from %2 where %3 in (%4)")
                      .arg(definition.columns.join(QStringLiteral(", ")), definition.table, definition.keyColumn,
                           marks),
                  values);
    const int columns = int(definition.columns.size());
    QStringList row;
    while (rows.next()) {
        row.clear();
        for (int c = 0; c < columns; ++c)
            row << rows.text(c);
        ListEntry entry = entryOf(definition, row);
        lines.insert(entry.key, std::move(entry.text));
    }
    if (!rows.ok() && failure)
        *failure = Failure{ErrDatabase, rows.error()};
    return lines;
}


namespace {

// What the log says of each record, as SQL over its table (or its recycle
// table): number, name and total of a receipt; student number and name of a
// child; on one line.
QString summarySql(const QString& table)
{
    const QString summary =
        table == QStringLiteral("DanBiao")
            ? QStringLiteral("'单号 ' || coalesce(DanHao, '') || '，姓名 ' || coalesce(XinName, '') || '，合计 ' || "
                             "coalesce(zongE, '')")
            : QStringLiteral("'学号 ' || coalesce(XieHao, '') || '，姓名 ' || coalesce(XinName, '')");
    return QStringLiteral("replace(replace(%1, ?, ''), ?, ' ')").arg(summary);
}

// Keys in pieces a statement can bind.
constexpr std::size_t kKeysPerStatement = 500;

QString marksFor(std::size_t count)
{
    return QStringLiteral("?,").repeated(int(count)).chopped(1);
}

// Runs the statement with the leading values and then a piece of keys. On a
// server it goes with the transaction's COMMIT (whose failure is then its own):
// a deletion or a restore of any size is one round trip.
bool runWith(Statement& query, const QString& sql, const QVariantList& leading, const std::vector<qint64>& keys,
             std::size_t start, std::size_t count)
{
    query.prepare(sql);
    for (const QVariant& value : leading)
        query.addBindValue(value);
    for (std::size_t i = 0; i < count; ++i)
        query.addBindValue(keys[start + i]);
    return query.execLater();
}

// One log line per row of source whose idColumn is among a piece of keys, in their order,
// each with the record's key and its summary.
bool logEachRow(Statement& query, const ActivityStamp& stamp, const QString& action, const QString& table,
                const QString& source, const QString& recordKey, const QString& idColumn,
                const std::vector<qint64>& keys, std::size_t start, std::size_t count)
{
    return runWith(query,
                   QStringLiteral("insert into ActivityLog (At, UserName, Action, RecordKey, Summary) select ?, ?, ?, "
                                  "%1, %2 from %3 where %4 in (%5) order by %4")
                       .arg(recordKey, summarySql(table), source, idColumn, marksFor(count)),
                   {stamp.when, stamp.user, action, QStringLiteral("\r"), QStringLiteral("\n")}, keys, start, count);
}

} // namespace

Status deleteRows(const QSqlDatabase& db, const ListDefinition& definition, const std::vector<qint64>& keys,
                  const ActivityStamp& stamp)
{
    const QString action =
        definition.table == QStringLiteral("DanBiao") ? QStringLiteral("删除收据") : QStringLiteral("删除幼儿");
    Transaction transaction(db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, transaction.error());
    const QString columns = schema::recordColumns(definition.table).join(QStringLiteral(", "));
    const QString& table = definition.table;
    const QString& key = definition.keyColumn;
    std::vector<qint64> payers; // children whose bills the receipts paid
    if (table == receiptRecord().table) {
        // The days' locks and closes go with one read of what the deletion
        // must know: the days, the reversals and whom they paid.
        const dayclose::ReceiptsJudge daysOpen = dayclose::lockReceiptsDays(db, table, key, keys);
        std::vector<dayclose::DatedReceipt> dated;
        QStringList paired;
        std::set<qint64> children;
        std::vector<ReceiptRecord> refunds; // meal refunds paid out on receipts in force
        Statement read(db);
        for (std::size_t start = 0; start < keys.size(); start += kKeysPerStatement) {
            const std::size_t count = std::min(kKeysPerStatement, keys.size() - start);
            read.prepare(
                QStringLiteral(
                    "select d.DanHao, d.DanDate, d.SavedBy, case when exists (select 1 from ReceiptState s join DanBiao "
                    "r on r.DanBiaoID = s.DanBiaoID where s.ReversalOf = d.DanBiaoID and s.VoidedAt is null) or "
                    "exists (select 1 from ReceiptState s where s.DanBiaoID = d.DanBiaoID and s.ReversalOf is not "
                    "null and s.VoidedAt is null) then 1 else 0 end, (select min(p.YouID) from BillPayments p where "
                    "p.DanBiaoID = d.DanBiaoID), case when exists (select 1 from ReceiptState s where s.DanBiaoID = "
                    "d.DanBiaoID and s.VoidedAt is not null) then 1 else 0 end, d.BeiZhu, d.zongE, d.XinName, d.BanJi, "
                    "d.XieHao from DanBiao d where d.DanBiaoID in (%1)")
                    .arg(marksFor(count)));
            for (std::size_t i = 0; i < count; ++i)
                read.addBindValue(keys[start + i]);
            if (!read.exec())
                return Status::failure(ErrDatabase, read.lastError().text());
            while (read.next()) {
                dated.push_back({read.value(0).toString(), read.value(1).toString(), read.value(2).toString()});
                if (read.value(3).toInt() == 1)
                    paired << trimBlanks(read.value(0).toString());
                if (const qint64 child = read.value(4).toLongLong(); child > 0)
                    children.insert(child);
                if (read.value(5).toInt() == 0 && read.value(6).toString().contains(QStringLiteral("伙食费退费"))) {
                    ReceiptRecord refund;
                    refund.BeiZhu = read.value(6).toString();
                    refund.zongE = read.value(7).toString();
                    refund.XinName = read.value(8).toString();
                    refund.BanJi = read.value(9).toString();
                    refund.XieHao = read.value(10).toString();
                    refunds.push_back(refund);
                }
            }
        }
        read.finish();
        // A reversal and its original net to zero only together: deleting one
        // would leave the other counting (or paying) alone. Voiding the
        // reversal undoes both.
        if (!paired.isEmpty())
            return Status::failure(ErrInvalidArgument,
                                   QStringLiteral("收据 %1 已红冲或是红冲收据，不能删除：一对红冲收据只能一起保留。"
                                                  "要撤销红冲，请作废那张红冲收据。")
                                       .arg(paired.join(QStringLiteral("、"))));
        if (const QString refused = daysOpen(dated); !refused.isEmpty())
            return Status::failure(ErrInvalidArgument, refused);
        // A deleted receipt pays nothing; a restore makes it pay again.
        if (const QString released = bills::release(db, keys); !released.isEmpty())
            return Status::failure(ErrDatabase, released);
        // A deleted refund receipt gives its refund back to the month's settlement.
        for (const ReceiptRecord& refund : refunds)
            if (const QString back = meals::settleRefundReceipt(db, refund, -1, stamp); !back.isEmpty())
                return Status::failure(ErrDatabase, back);
        payers.assign(children.begin(), children.end());
    }
    // A few statements for any number of rows: a deletion of hundreds is as quick on a server as one.
    Statement query(db);
    for (std::size_t start = 0; start < keys.size(); start += kKeysPerStatement) {
        const std::size_t count = std::min(kKeysPerStatement, keys.size() - start);
        const QString marks = marksFor(count);
        const bool done =
            logEachRow(query, stamp, action, table, table, key, key, keys, start, count) &&
            runWith(query,
                    QStringLiteral("insert into %1 (DeletedAt, DeletedBy, %2) select ?, ?, %2 from %3 where %4 in (%5) "
                                   "order by %4")
                        .arg(schema::recycleTable(table), columns, table, key, marks),
                    {stamp.when, stamp.user}, keys, start, count) &&
            runWith(query, QStringLiteral("delete from %1 where %2 in (%3)").arg(table, key, marks), {}, keys, start,
                    count);
        if (!done)
            return Status::failure(ErrDatabase, query.lastError().text());
    }
    // The bills the receipts paid may now be paid from their children's credit.
    if (const QString paid = bills::rebalance(db, payers, stamp); !paid.isEmpty())
        return Status::failure(ErrDatabase, paid);
    if (!transaction.commit())
        return Status::failure(ErrDatabase, transaction.error());
    return Status::success();
}

std::optional<std::vector<RecycledRow>> readRecycled(const QSqlDatabase& db, const ListDefinition& definition,
                                                     QString* error)
{
    TextRows rows(db,
                  // Under the list's table name, so that the list's columns read as they do there.
                  QStringLiteral("select RecycleID, DeletedAt, DeletedBy, %1 from %2 as %3 order by RecycleID desc")
                      .arg(definition.columns.join(QStringLiteral(", ")), schema::recycleTable(definition.table),
                           definition.table),
                  {});
    std::vector<RecycledRow> found;
    while (rows.next()) {
        RecycledRow row{rows.text(0).toLongLong(), rows.text(1), rows.text(2), {}};
        for (int c = 0; c < definition.columns.size(); ++c)
            row.values << rows.text(3 + c);
        found.push_back(std::move(row));
    }
    if (!rows.ok()) {
        *error = rows.error();
        return std::nullopt;
    }
    return found;
}

qint64 countRecycled(const QSqlDatabase& db, const QString& table, const QString& deletedBefore)
{
    Statement query(db);
    query.prepare(QStringLiteral("select count(*) from %1 where DeletedAt < ?").arg(schema::recycleTable(table)));
    query.addBindValue(deletedBefore);
    return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
}

qint64 purgeRecycled(const QSqlDatabase& db, const QString& table, const QString& deletedBefore)
{
    Statement query(db);
    if (dialect::isServer(db)) {
        // Only the owner of a server's tables may purge, through its function.
        query.prepare(QStringLiteral("select shouju_purge_recycled(?, ?)"));
        query.addBindValue(table);
        query.addBindValue(deletedBefore);
        return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
    }
    query.prepare(QStringLiteral("delete from %1 where DeletedAt < ?").arg(schema::recycleTable(table)));
    query.addBindValue(deletedBefore);
    return query.exec() ? query.numRowsAffected() : -1;
}

Status restoreRows(const QSqlDatabase& db, const QString& table, const std::vector<qint64>& recycleIds,
                   const ActivityStamp& stamp)
{
    const QString action = table == QStringLiteral("DanBiao") ? QStringLiteral("恢复收据") : QStringLiteral("恢复幼儿");
    Transaction transaction(db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, transaction.error());
    const bool server = dialect::isServer(db);
    const QStringList columnList = schema::recordColumns(table);
    const QString columns = columnList.join(QStringLiteral(", "));
    const QString recycle = schema::recycleTable(table);
    const QString& key = columnList.first();
    std::vector<qint64> receipts;
    Statement query(db);
    if (table == receiptRecord().table) {
        // A receipt brought back into a closed day would slip into it unseen:
        // the days' locks and closes go with one read of the receipts' days
        // and of those whose children the office bills (they pay their bills again once back).
        const dayclose::ReceiptsJudge daysOpen =
            dayclose::lockReceiptsDays(db, recycle, QStringLiteral("RecycleID"), recycleIds);
        std::vector<dayclose::DatedReceipt> dated;
        for (std::size_t start = 0; start < recycleIds.size(); start += kKeysPerStatement) {
            const std::size_t count = std::min(kKeysPerStatement, recycleIds.size() - start);
            query.prepare(QStringLiteral("select %1, DanHao, DanDate, SavedBy, case when %3 then 1 else 0 end "
                                         "from %2 r where RecycleID in (%4)")
                              .arg(key, recycle, bills::billedChildCondition(QStringLiteral("r")), marksFor(count)));
            query.addBindValue(kAllClasses);
            for (std::size_t i = 0; i < count; ++i)
                query.addBindValue(recycleIds[start + i]);
            if (!query.exec())
                return Status::failure(ErrDatabase, query.lastError().text());
            while (query.next()) {
                dated.push_back({query.value(1).toString(), query.value(2).toString(), query.value(3).toString()});
                if (query.value(4).toInt() == 1)
                    receipts.push_back(query.value(0).toLongLong());
            }
        }
        if (const QString refused = daysOpen(dated); !refused.isEmpty())
            return Status::failure(ErrInvalidArgument, refused);
    }
    // The rows themselves; on a server through its function, as the desks may not delete from a recycle table.
    const auto moveBack = [&](std::size_t start, std::size_t count, const QString& marks) {
        if (server)
            return runWith(query,
                           QStringLiteral("select %1(array[%2]::bigint[])")
                               .arg(serverschema::restoreFunction(table), marks),
                           {}, recycleIds, start, count);
        return runWith(query,
                       QStringLiteral("insert into %1 (%2) select %2 from %3 where RecycleID in (%4) order by RecycleID")
                           .arg(table, columns, recycle, marks),
                       {}, recycleIds, start, count) &&
               runWith(query, QStringLiteral("delete from %1 where RecycleID in (%2)").arg(recycle, marks), {},
                       recycleIds, start, count);
    };
    for (std::size_t start = 0; start < recycleIds.size(); start += kKeysPerStatement) {
        const std::size_t count = std::min(kKeysPerStatement, recycleIds.size() - start);
        const QString marks = marksFor(count);
        const bool done = logEachRow(query, stamp, action, table, recycle, key, QStringLiteral("RecycleID"),
                                     recycleIds, start, count) &&
                          moveBack(start, count, marks);
        if (!done)
            return Status::failure(ErrDatabase, query.lastError().text());
    }
    if (const QString paid = bills::allocateStored(db, receipts, stamp); !paid.isEmpty())
        return Status::failure(ErrDatabase, paid);
    if (!transaction.commit())
        return Status::failure(ErrDatabase, transaction.error());
    return Status::success();
}

} // namespace shouju
