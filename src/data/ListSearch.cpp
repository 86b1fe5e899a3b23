/*
 * Runs list searches over one table described by a ListDefinition, and moves that table's records
 * in and out of its recycle table. start and startKeys both build one select through startWith: an
 * id narrows it to that key, typed text narrows it to rows whose search columns contain the text
 * (first pre-filtered by a trigram index where one is present), and neither gives the newest
 * defaultRows rows. The TextRows cursor then feeds nextRow, fetch or fetchKeys until it runs out,
 * when step drops it and keeps any read error in m_failure. readLines turns a set of keys back
 * into display text. deleteRows and restoreRows move rows between the table and its recycle table
 * inside one transaction, logging an activity line before each key's change.
 */
#include "data/ListSearch.h"

#include "common/TextUtil.h"
#include "data/Database.h"
#include "data/Dialect.h"
#include "data/Schema.h"

#include <QVariant>

namespace shouju {

ListSearch::ListSearch(QSqlDatabase db, const ListDefinition& definition)
    : m_db(std::move(db)), m_definition(definition)
{
}

// Asks for the definition's full column list, so fetch can hand each row straight to entryOf.
bool ListSearch::start(const QString& idText, const QString& key)
{
    return startWith(idText, key, m_definition.columns);
}

// Needs a live cursor, which both callers check first. Once the rows end or a read fails, the
// cursor is dropped, so later nextRow and fetchKeys calls return false at once. Only a real read
// error, not plain exhaustion, is kept in m_failure.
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
    // Cleared before any check, so a false return always leaves values empty.
    values.clear();
    if (!m_rows)
        return false;
    if (!step())
        return false;
    for (int c = 0; c < m_columnCount; ++c)
        values << m_rows->text(c);
    return true;
}

// Works on code points (toUcs4), so a character outside the BMP counts as one. For example, key
// abcd gives "abc" AND "bcd". A key of fewer than three code points gives an empty string, which
// is why startWith calls this only from three code points up. A double quote inside a trigram is
// doubled so it stays literal inside the quoted term.
QString trigramMatch(const QString& key)
{
    const QList<uint> points = key.toUcs4();
    QStringList trigrams;
    for (qsizetype i = 0; i + 3 <= points.size(); ++i) {
        QString trigram = QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData() + i), 3);
        trigram.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        trigrams << QLatin1Char('"') + trigram + QLatin1Char('"');
    }
    // A repeated trigram adds nothing to an AND. For example, aaaa gives "aaa" twice, and it is
    // kept once.
    trigrams.removeDuplicates();
    return trigrams.join(QStringLiteral(" AND "));
}

// Returns false with no failure when the connection is closed. It returns true with no cursor when
// the id is not a whole number, so the next nextRow gives false. It returns false with m_failure
// set when the statement cannot be prepared, bound or run. The column count is recorded first, so
// nextRow reads exactly the columns asked for.
bool ListSearch::startWith(const QString& idText, const QString& key, const QStringList& columns)
{
    m_columnCount = int(columns.size());
    // Clears the previous search, so an early return leaves no stale cursor or failure behind.
    m_rows.reset();
    m_failure = Failure{};
    if (!m_db.isOpen())
        return false;
    // NULs are removed and blanks trimmed before the emptiness checks, so text made only of blanks
    // falls through to the unfiltered list.
    const QString id = trimBlanks(withoutNul(idText));
    const QString trimmedKey = trimBlanks(withoutNul(key));
    const QString& keyColumn = m_definition.keyColumn;
    QString sql = QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                  QStringLiteral(" from ") + m_definition.table + QStringLiteral(" where ");
    QVariantList values;
    // For example, an id of 42 adds keyColumn>0 and keyColumn=? with 42 bound. An id of 4x parses
    // as not whole and ends here with an empty result.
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
        // A trigram match cannot be formed from fewer than three code points, so shorter keys skip
        // the index and rely on the like comparisons alone.
        const bool indexed = !m_definition.searchIndex.isEmpty() && trimmedKey.toUcs4().size() >= kTrigram;
        if (indexed && dialect::isServer(m_db)) {
            // On a server the trigram index serves the same comparison made
            // without regard to case (ILIKE on the columns' text); the citext
            // comparisons below keep exactly the rows they keep in the file.
            QStringList candidates;
            // Each search column gets its own pre-filter bound to the same pattern. Values are
            // appended in the same order as the placeholders they fill, so these come before the
            // like values below.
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
        // These comparisons always run, after any pre-filter, and they decide which rows are kept.
        // There is one bound pattern per search column, appended after the pre-filter's values in
        // placeholder order.
        QStringList likes;
        for (const QString& column : m_definition.searchColumns) {
            likes << column + QStringLiteral(" like ?") + dialect::likeEscape();
            values << dialect::containsPattern(trimmedKey);
        }
        sql += keyColumn + QStringLiteral(">0 and (") + likes.join(QStringLiteral(" or ")) + u')';
    } else {
        // With neither id nor key, every row whose key is not zero is listed.
        sql += keyColumn + QStringLiteral("<>0");
    }
    sql += QStringLiteral(" order by ") + keyColumn + QStringLiteral(" desc");
    // The row limit applies only to the unfiltered list: an empty search shows the latest
    // defaultRows rows, while an id or key search returns every match.
    if (id.isEmpty() && trimmedKey.isEmpty())
        sql += dialect::limit(m_definition.defaultRows);

    // The cursor is prepared (and, on a non-SQLite connection, run) right away, so a bad statement
    // shows up here rather than at the first nextRow.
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
    // The key is read from the last column, so the definition's columns must end with the key
    // column. Text that is not a number gives 0.
    entry.key = row.back().toLongLong();
    if (definition.amountOf)
        entry.amount = definition.amountOf(row);
    // lineOf receives the amount already computed, which stays at its default when the definition
    // has no amountOf.
    entry.text = definition.lineOf(row, entry.amount).join(kListSeparator);
    return entry;
}

} // namespace

// Appends up to maxRows entries. True means maxRows rows were read and more may follow. False
// means the rows ran out or failed (see failure), with the entries read before that still in out.
// For example, with maxRows 50 and 120 rows, the calls return true, true, then false after 20 more
// rows.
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
    // Only the key and, when defined, the amount column are fetched, so fetchKeys can number and
    // total rows without building their text.
    QStringList columns{m_definition.keyColumn};
    if (!m_definition.amountColumn.isEmpty())
        columns << m_definition.amountColumn;
    return startWith(idText, key, columns);
}

// number and sum are running totals owned by the caller and must not be null. Numbering therefore
// continues across calls: with *number at 50, the next lines get 51, 52 and so on. Amount text
// that does not parse adds zero to the sum.
bool ListSearch::fetchKeys(int maxRows, std::vector<ListLine>& out, int* number, Money* sum)
{
    if (!m_rows)
        return false;
    // The second column exists only when startKeys added the amount column.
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

// One select with an IN list of one placeholder per key. Keys with no row are simply absent from
// the result, and repeated keys collapse into one entry. failure is written only on a read error,
// and only when it is not null.
QHash<qint64, QString> readLines(const QSqlDatabase& db, const ListDefinition& definition,
                                 const std::vector<qint64>& keys, Failure* failure)
{
    QHash<qint64, QString> lines;
    // No keys returns an empty hash without querying.
    if (keys.empty())
        return lines;
    QVariantList values;
    for (const qint64 key : keys)
        values << key;
    // For example, three keys give "?,?,?,", and chopped(1) drops the trailing comma.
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

// What the log says of a record: number, name and total of a receipt, student
// number and name of a child.
Activity describeRecord(const QSqlDatabase& db, const QString& table, const QString& where, qint64 id,
                        const QString& action)
{
    // where holds Table.Column and is split at its first dot. The table name alone decides the
    // shape: DanBiao is read as a receipt, any other table as a child, whose fourth column is a
    // constant empty text. When the row is not found or the query fails, the activity keeps key 0
    // and an empty summary, and the caller logs it anyway.
    const bool receipt = table == QStringLiteral("DanBiao");
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select %1 from %2 where %3=?")
                      .arg(receipt ? QStringLiteral("DanBiaoID, DanHao, XinName, zongE")
                                   : QStringLiteral("YouID, XieHao, XinName, ''"),
                           where.section(u'.', 0, 0), where.section(u'.', 1)));
    query.addBindValue(id);
    Activity activity{action, 0, QString()};
    if (query.exec() && query.next()) {
        activity.key = query.value(0).toLongLong();
        activity.summary = receipt ? QStringLiteral("单号 %1，姓名 %2，合计 %3")
                                         .arg(query.value(1).toString(), query.value(2).toString(),
                                              query.value(3).toString())
                                   : QStringLiteral("学号 %1，姓名 %2")
                                         .arg(query.value(1).toString(), query.value(2).toString());
    }
    return activity;
}

} // namespace

// For each key in order, the activity line is written first, while the row still exists to be
// described. The row is then copied into the recycle table, stamped with when and user, and only
// then deleted. Any failure returns before commit, so under the Transaction's rule nothing of the
// batch stays written.
Status deleteRows(const QSqlDatabase& db, const ListDefinition& definition, const std::vector<qint64>& keys,
                  const ActivityStamp& stamp)
{
    // The action text is chosen by table name: DanBiao means receipts, and any other table is
    // treated as children.
    const QString action =
        definition.table == QStringLiteral("DanBiao") ? QStringLiteral("删除收据") : QStringLiteral("删除幼儿");
    Transaction transaction(db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, db.lastError().text());
    // The same column list names both the recycle-table columns filled and the source columns
    // read, so the two tables must share these column names.
    const QString columns = schema::recordColumns(definition.table).join(QStringLiteral(", "));
    QSqlQuery keep(db);
    keep.prepare(QStringLiteral("insert into %1 (DeletedAt, DeletedBy, %2) select ?, ?, %2 from %3 where %4=?")
                     .arg(schema::recycleTable(definition.table), columns, definition.table, definition.keyColumn));
    QSqlQuery query(db);
    query.prepare(QStringLiteral("delete from ") + definition.table + QStringLiteral(" where ") +
                  definition.keyColumn + QStringLiteral("=?"));
    for (const qint64 key : keys) {
        QString error;
        if (!appendActivity(db, stamp,
                            describeRecord(db, definition.table, definition.table + u'.' + definition.keyColumn, key,
                                           action),
                            &error))
            return Status::failure(ErrDatabase, error);
        keep.addBindValue(stamp.when);
        keep.addBindValue(stamp.user);
        keep.addBindValue(key);
        if (!keep.exec())
            return Status::failure(ErrDatabase, keep.lastError().text());
        query.addBindValue(key);
        if (!query.exec())
            return Status::failure(ErrDatabase, query.lastError().text());
    }
    if (!transaction.commit())
        return Status::failure(ErrDatabase, db.lastError().text());
    return Status::success();
}

// DeletedAt is compared as text with <, so deletedBefore must be written in the same text form as
// the stamps. -1 tells a failed query apart from a count of zero.
qint64 countRecycled(const QSqlDatabase& db, const QString& table, const QString& deletedBefore)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("select count(*) from %1 where DeletedAt < ?").arg(schema::recycleTable(table)));
    query.addBindValue(deletedBefore);
    return query.exec() && query.next() ? query.value(0).toLongLong() : -1;
}

// Returns the number of recycle rows removed, or -1 when the delete fails.
qint64 purgeRecycled(const QSqlDatabase& db, const QString& table, const QString& deletedBefore)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("delete from %1 where DeletedAt < ?").arg(schema::recycleTable(table)));
    query.addBindValue(deletedBefore);
    return query.exec() ? query.numRowsAffected() : -1;
}

// For each recycle id, the activity line is written from the recycle row, the row is copied back
// into the table, and it is then removed from the recycle table. All of this happens in one
// transaction that commits only after every id succeeds.
Status restoreRows(const QSqlDatabase& db, const QString& table, const std::vector<qint64>& recycleIds,
                   const ActivityStamp& stamp)
{
    const QString action = table == QStringLiteral("DanBiao") ? QStringLiteral("恢复收据") : QStringLiteral("恢复幼儿");
    Transaction transaction(db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, db.lastError().text());
    const QString columns = schema::recordColumns(table).join(QStringLiteral(", "));
    const QString recycle = schema::recycleTable(table);
    QSqlQuery back(db);
    back.prepare(QStringLiteral("insert into %1 (%2) select %2 from %3 where RecycleID=?").arg(table, columns, recycle));
    QSqlQuery forget(db);
    forget.prepare(QStringLiteral("delete from %1 where RecycleID=?").arg(recycle));
    for (const qint64 id : recycleIds) {
        QString error;
        // The record is described through RecycleID in the recycle table, because it is not yet
        // back in its own table.
        if (!appendActivity(db, stamp, describeRecord(db, table, recycle + QStringLiteral(".RecycleID"), id, action),
                            &error))
            return Status::failure(ErrDatabase, error);
        back.addBindValue(id);
        if (!back.exec())
            return Status::failure(ErrDatabase, back.lastError().text());
        forget.addBindValue(id);
        if (!forget.exec())
            return Status::failure(ErrDatabase, forget.lastError().text());
    }
    if (!transaction.commit())
        return Status::failure(ErrDatabase, db.lastError().text());
    return Status::success();
}

} // namespace shouju
