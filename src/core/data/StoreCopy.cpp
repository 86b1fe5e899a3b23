/*
 * Copies the program's tables between two stores, file or PostgreSQL server, for backups and
 * restores. The source is read in one consistent view. A server is read as a single union all
 * statement streamed through TextRows, tagged by table place; a file is read in pieces by key.
 * Each target table is emptied and refilled in batched inserts inside one target transaction,
 * which booksrules::beginCopy and endCopy bracket. On a restore, the receipt number register, and
 * a file's activity log, are set aside in temporary tables first and merged back after. On a
 * server target, the sequences are moved past the copied keys and the accounts are secured.
 */
#include "core/data/StoreCopy.h"

#include "core/data/BooksRules.h"
#include "core/data/ServerAccounts.h"

#include "core/records/Account.h"
#include "core/records/FeePlan.h"

#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Schema.h"
#include "core/data/Statement.h"
#include "core/data/TextRows.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <limits>
#include <optional>

namespace shouju::storecopy {

namespace {

// The tables a backup holds, each with its columns, the key first (none for dataAbout).
struct CopiedTable
{
    // Compared with table names from the program's own list, and joined into SQL text.
    QString name;
    QStringList columns;
    // A keyed table has its key in columns[0]: it is copied in key order and read from a file in
    // pieces by key. An unkeyed one is read whole.
    bool keyed = true;
    // False for ReceiptState, so no sequence is reset for it after a copy to a server.
    bool serial = true; // its key comes from a sequence on a server
};

// The order matters. Tables are copied in this order, the server statement's place tags follow it,
// and ReceiptNumbers must come after the receipts.
QList<CopiedTable> copiedTables()
{
    return {{QStringLiteral("DanBiao"), schema::recordColumns(QStringLiteral("DanBiao"))},
            {QStringLiteral("you"), schema::recordColumns(QStringLiteral("you"))},
            {QStringLiteral("Admin"), accountRecord().names()},
            {QStringLiteral("dataAbout"), {QStringLiteral("showloginYES")}, false},
            {QStringLiteral("DanBiao_deleted"),
             QStringList{QStringLiteral("RecycleID"), QStringLiteral("DeletedAt"), QStringLiteral("DeletedBy")} +
                 schema::recordColumns(QStringLiteral("DanBiao"))},
            {QStringLiteral("you_deleted"),
             QStringList{QStringLiteral("RecycleID"), QStringLiteral("DeletedAt"), QStringLiteral("DeletedBy")} +
                 schema::recordColumns(QStringLiteral("you"))},
            {QStringLiteral("ActivityLog"),
             {QStringLiteral("ID"), QStringLiteral("At"), QStringLiteral("UserName"), QStringLiteral("Action"),
              QStringLiteral("RecordKey"), QStringLiteral("Summary"), QStringLiteral("DbRole"),
              QStringLiteral("Host")}},
            {QStringLiteral("ReceiptState"),
             {QStringLiteral("DanBiaoID"), QStringLiteral("VoidedAt"), QStringLiteral("VoidedBy"),
              QStringLiteral("VoidReason"), QStringLiteral("ReversalOf"), QStringLiteral("PrintCount"),
              QStringLiteral("LastPrintedAt")},
             true,
             false},
            {QStringLiteral("ReceiptBooks"),
             {QStringLiteral("BookID"), QStringLiteral("FirstNumber"), QStringLiteral("LastNumber"),
              QStringLiteral("ReceivedBy"), QStringLiteral("ReceivedAt"), QStringLiteral("ReconciledAt"),
              QStringLiteral("ReconciledBy")}},
            {QStringLiteral("DayCloses"),
             {QStringLiteral("CloseID"), QStringLiteral("Day"), QStringLiteral("Cashier"), QStringLiteral("Receipts"),
              QStringLiteral("Total"), QStringLiteral("CashTotal"), QStringLiteral("MethodTotals"),
              QStringLiteral("CashCounted"), QStringLiteral("Difference"), QStringLiteral("ClosedBy"),
              QStringLiteral("ClosedAt"), QStringLiteral("ReopenedAt"), QStringLiteral("ReopenedBy"),
              QStringLiteral("ReopenReason")}},
            {feePlanRecord().table, feePlanRecord().names()},
            {QStringLiteral("Bills"),
             {QStringLiteral("BillID"), QStringLiteral("YouID"), QStringLiteral("PeriodKind"), QStringLiteral("Period"),
              QStringLiteral("PlanID"), QStringLiteral("fei1"), QStringLiteral("fei2"), QStringLiteral("fei3"),
              QStringLiteral("fei4"), QStringLiteral("fei5"), QStringLiteral("fei6"), QStringLiteral("CreatedAt"),
              QStringLiteral("CreatedBy")}},
            {QStringLiteral("BillReductions"),
             {QStringLiteral("ReductionID"), QStringLiteral("BillID"), QStringLiteral("FeeColumn"),
              QStringLiteral("Amount"), QStringLiteral("Reason"), QStringLiteral("CreatedAt"),
              QStringLiteral("CreatedBy"), QStringLiteral("StandingID")}},
            {QStringLiteral("BillPayments"),
             {QStringLiteral("PaymentID"), QStringLiteral("DanBiaoID"), QStringLiteral("YouID"),
              QStringLiteral("BillID"), QStringLiteral("FeeColumn"), QStringLiteral("Amount"),
              QStringLiteral("CreatedAt"), QStringLiteral("CreatedBy")}},
            // Keyed by day (and child): read at once, a few thousand rows a year.
            {QStringLiteral("SchoolDays"), {QStringLiteral("Day"), QStringLiteral("Kind")}, false},
            {QStringLiteral("Attendance"),
             {QStringLiteral("YouID"), QStringLiteral("Day"), QStringLiteral("Mark"), QStringLiteral("ChangedAt"),
              QStringLiteral("ChangedBy")},
             false},
            {QStringLiteral("MealSettlements"),
             {QStringLiteral("SettleID"), QStringLiteral("YouID"), QStringLiteral("Month"), QStringLiteral("Days"),
              QStringLiteral("Amount"), QStringLiteral("CreatedAt"), QStringLiteral("CreatedBy")}},
            {QStringLiteral("MealSpending"),
             {QStringLiteral("SpendID"), QStringLiteral("Day"), QStringLiteral("Supplier"), QStringLiteral("Amount"),
              QStringLiteral("CreatedAt"), QStringLiteral("CreatedBy")}},
            {QStringLiteral("StandingReductions"),
             {QStringLiteral("StandingID"), QStringLiteral("YouID"), QStringLiteral("FeeColumn"),
              QStringLiteral("Amount"), QStringLiteral("Percent"), QStringLiteral("FromDate"), QStringLiteral("ToDate"),
              QStringLiteral("Reason"), QStringLiteral("CreatedAt"), QStringLiteral("CreatedBy")}},
            {QStringLiteral("BillNotices"),
             {QStringLiteral("NoticeID"), QStringLiteral("BillID"), QStringLiteral("YouID"), QStringLiteral("Round"),
              QStringLiteral("CreatedAt"), QStringLiteral("CreatedBy")}},
            {QStringLiteral("PlatformLines"),
             {QStringLiteral("LineID"), QStringLiteral("Source"), QStringLiteral("Method"), QStringLiteral("TxnNo"),
              QStringLiteral("PaidAt"), QStringLiteral("Day"), QStringLiteral("Amount"), QStringLiteral("Counterpart"),
              QStringLiteral("Memo"), QStringLiteral("RefundOf"), QStringLiteral("ImportedAt"),
              QStringLiteral("ImportedBy")}},
            {QStringLiteral("ClassMoves"),
             {QStringLiteral("MoveID"), QStringLiteral("BatchID"), QStringLiteral("YouID"), QStringLiteral("Day"),
              QStringLiteral("Kind"), QStringLiteral("FromClass"), QStringLiteral("ToClass"),
              QStringLiteral("PrevLeaveDate"), QStringLiteral("Bills"), QStringLiteral("Reason"),
              QStringLiteral("CreatedAt"), QStringLiteral("CreatedBy"), QStringLiteral("UndoneAt"),
              QStringLiteral("UndoneBy")}},
            // After the receipts, whose triggers write it too: the source's register replaces what they wrote.
            {QStringLiteral("ReceiptNumbers"),
             {QStringLiteral("DanHao"), QStringLiteral("FirstSavedAt"), QStringLiteral("State"),
              QStringLiteral("DanBiaoID"), QStringLiteral("Summary")},
             false}};
}

// What a restore must not lose of the target: the numbers it issued (those
// the restore undoes stay taken, as 恢复时撤销) and every line of its log. A
// server's log is never touched by a restore at all (it only takes lines), so
// only a file's is set aside and merged back.
QStringList keepStatements(const QString& schema, bool server)
{
    // An empty schema reads the tables unqualified, from the connection's current ones.
    const QString from = schema.isEmpty() ? QString() : schema + u'.';
    QStringList statements = {QStringLiteral("CREATE TEMP TABLE kept_numbers AS SELECT DanHao, FirstSavedAt, State, "
                                             "DanBiaoID, Summary FROM %1ReceiptNumbers")
                                  .arg(from)};
    // Only a file keeps its log aside, because a restore onto a server skips ActivityLog entirely.
    if (!server)
        statements << QStringLiteral("CREATE TEMP TABLE kept_log AS SELECT ID, At, UserName, Action, RecordKey, "
                                     "Summary, DbRole, Host FROM %1ActivityLog")
                          .arg(from);
    return statements;
}
QStringList mergeStatements(bool server)
{
    // Puts back every kept number the copied register lacks, so no number issued by the target
    // becomes free again. A kept number in the first state is re-marked with the second; any other
    // state stays as it was.
    QStringList statements = {
        QStringLiteral("INSERT INTO ReceiptNumbers (DanHao, FirstSavedAt, State, DanBiaoID, Summary) "
                       "SELECT k.DanHao, k.FirstSavedAt, CASE WHEN k.State = '有效' THEN '恢复时撤销' ELSE k.State END, "
                       "k.DanBiaoID, k.Summary FROM kept_numbers k "
                       "WHERE NOT EXISTS (SELECT 1 FROM ReceiptNumbers r WHERE r.DanHao = k.DanHao)"),
        QStringLiteral("DROP TABLE kept_numbers")};
    // Log lines whose ID the copied log already has are not added twice.
    if (!server)
        statements << QStringLiteral("INSERT INTO ActivityLog (ID, At, UserName, Action, RecordKey, Summary, DbRole, "
                                     "Host) SELECT k.ID, k.At, k.UserName, k.Action, k.RecordKey, k.Summary, "
                                     "k.DbRole, k.Host FROM kept_log k "
                                     "WHERE NOT EXISTS (SELECT 1 FROM ActivityLog a WHERE a.ID = k.ID)")
                   << QStringLiteral("DROP TABLE kept_log");
    return statements;
}

// Stops at the first failing statement; the ones after it never run.
Status run(QSqlQuery& query, const QStringList& statements)
{
    for (const QString& statement : statements)
        if (!query.exec(statement))
            return Status::failure(ErrDatabase, query.lastError().text());
    return Status::success();
}

} // namespace

Status keepHistory(const QSqlDatabase& db, const QString& schema)
{
    QSqlQuery query(db);
    return run(query, keepStatements(schema, dialect::isServer(db)));
}

Status mergeKeptHistory(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    return run(query, mergeStatements(dialect::isServer(db)));
}

Status copyTables(const QSqlDatabase& from, const QSqlDatabase& to, Prompter* prompter, const QString& label,
                  bool keepHistory)
{
    // Wraps a Qt error into the module's database failure status.
    const auto failed = [](const QSqlError& error) { return Status::failure(ErrDatabase, error.text()); };
    QSqlQuery read(from);
    read.setForwardOnly(true);
    // A non-const copy of the handle, because transaction() and commit() are not const.
    QSqlDatabase source = from;
    // One consistent view of the source from the first table to the last. A
    // server's view starts with the counts, in one round trip; its tables
    // then stream a statement each (a file's are read in pieces by key).
    const bool fromServer = dialect::isServer(from);
    // What the source's role may not read stays out: a desk's role never
    // reads the accounts, so its backups hold none.
    QList<CopiedTable> tables = copiedTables();
    // Names of tables the source's role may not read; their target tables are emptied later so
    // that no stale rows remain.
    QStringList withheld;
    if (fromServer) {
        QStringList readable;
        for (const CopiedTable& table : tables)
            readable << QStringLiteral("has_table_privilege('%1', 'SELECT')::int").arg(table.name.toLower());
        Statement rights(from);
        if (!rights.exec(QStringLiteral("select ") + readable.join(QStringLiteral(", "))) || !rights.next())
            return failed(rights.lastError());
        // Walks backwards so each takeAt leaves earlier indexes, which match the answer's columns,
        // unchanged. If columns 2 and 5 say 0, removing 5 first keeps 2 on the right table.
        for (int i = int(tables.size()) - 1; i >= 0; --i)
            if (rights.value(i).toLongLong() == 0)
                withheld << tables.takeAt(i).name;
    }
    std::optional<Transaction> serverView;
    qint64 total = 0;
    if (fromServer) {
        // The view's transaction must stay open until every table has been read; it is committed
        // only near the end.
        serverView.emplace(from);
        Statement view(from);
        // Prepared only: it is queued with execLater and must be the first statement after the
        // transaction's start.
        view.prepare(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"));
        QStringList counts;
        for (const CopiedTable& table : tables)
            counts << QStringLiteral("(select count(*) from %1)").arg(table.name);
        // The tables' statement relies on its parts coming one after the
        // other: never a parallel plan, which interleaves them.
        Statement serial(from);
        serial.prepare(QStringLiteral("SET LOCAL max_parallel_workers_per_gather = 0"));
        // Both settings wait in the queue and travel with the count query in one round trip. A
        // failure of either shows in view's error.
        if (!serverView->started() || !view.execLater() || !serial.execLater() ||
            !view.exec(QStringLiteral("select ") + counts.join(QStringLiteral(" + "))) || !view.next())
            return failed(view.lastError());
        total = view.value(0).toLongLong();
    } else {
        // A file reads every table inside one transaction of its own.
        if (!source.transaction())
            return failed(source.lastError());
        for (const CopiedTable& table : tables) {
            if (!read.exec(QStringLiteral("select count(*) from ") + table.name) || !read.next())
                return failed(read.lastError());
            total += read.value(0).toLongLong();
        }
    }
    QSqlDatabase target = to;
    QSqlQuery write(to);
    // Every write below, including the merges and the deletes, commits or fails together at the
    // end.
    if (!target.transaction())
        return failed(target.lastError());
    // History is written as it was: the books' rules let this transaction alone through.
    if (const QString marked = booksrules::beginCopy(to); !marked.isEmpty())
        return Status::failure(ErrDatabase, marked);
    // Must run before the tables are emptied, or the register and the log to keep would already be
    // gone.
    if (keepHistory)
        if (const Status kept = storecopy::keepHistory(to, {}); !kept)
            return kept;
    // Every table of a server in one statement, one after the other (each
    // tagged with its place, as text): one round trip, streamed.
    std::optional<TextRows> serverRows;
    bool serverRowAhead = false;
    if (fromServer) {
        // union all needs every part to have the same number of columns, so shorter tables are
        // padded with null::text up to the widest. With 3 and 5 columns, the first gives place,
        // c1, c2, c3, null, null.
        qsizetype widest = 0;
        for (const CopiedTable& table : tables)
            widest = std::max(widest, table.columns.size());
        QStringList parts;
        int place = 0;
        for (const CopiedTable& table : tables) {
            QStringList texts;
            for (const QString& column : table.columns)
                texts << column + QStringLiteral("::text");
            while (texts.size() < widest)
                texts << QStringLiteral("null::text");
            // Column 0 of each row is the table's place in tables; each part is ordered by its key
            // when keyed.
            parts << QStringLiteral("(select %1, %2 from %3%4)")
                         .arg(place++)
                         .arg(texts.join(QStringLiteral(", ")), table.name,
                              table.keyed ? QStringLiteral(" order by ") + table.columns[0] : QString());
        }
        serverRows.emplace(from, parts.join(QStringLiteral(" union all ")), QVariantList{});
        // True while a row has been read but not yet copied. Each table takes only the rows tagged
        // with its place and leaves the next table's first row waiting.
        serverRowAhead = serverRows->next();
    }
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    qint64 done = 0;
    // Rows a file query reads per piece.
    constexpr int kPiece = 20000;
    // Mirrors the place tags of the server statement. It is incremented before any table is
    // skipped so that it stays aligned.
    int place = -1;
    // A restore onto a server leaves its log as it is: history is not restored.
    const bool keepServerLog = keepHistory && dialect::isServer(to) && !fromServer;
    // A backup without accounts (a desk's) leaves the accounts in place: a
    // store without any could never be logged into.
    bool keepAccounts = false;
    // Asks the source, a file here, whether its backup holds any account.
    if (keepHistory && !fromServer) {
        if (!read.exec(QStringLiteral("select count(*) from Admin")) || !read.next())
            return failed(read.lastError());
        keepAccounts = read.value(0).toLongLong() == 0;
    }
    for (const QString& name : std::as_const(withheld))
        if (!write.exec(QStringLiteral("delete from ") + name))
            return failed(write.lastError());
    for (const CopiedTable& table : std::as_const(tables)) {
        ++place;
        // A skipped table is not emptied either: the target's own rows stay.
        if (keepServerLog && table.name == QStringLiteral("ActivityLog"))
            continue;
        if (keepAccounts && table.name == QStringLiteral("Admin"))
            continue;
        const QString columns = table.columns.join(QStringLiteral(", "));
        if (!write.exec(QStringLiteral("delete from ") + table.name))
            return failed(write.lastError());
        // Many rows a statement to a server, which answers each statement over
        // the network; one prepared row at a time to the file (the file's
        // library looks parameters up one by one, so long statements cost it).
        const int perInsert = dialect::isServer(to) ? std::max(1, 8000 / int(table.columns.size())) : 1;
        // One row's placeholders, such as (?,?,?) for three columns.
        const QString oneRow = u'(' + QStringList(table.columns.size(), QStringLiteral("?")).join(u',') + u')';
        const auto insertOf = [&](int rows) {
            return QStringLiteral("insert into %1 (%2) values %3")
                .arg(table.name, columns, QStringList(rows, oneRow).join(u','));
        };
        const QString fullInsert = insertOf(perInsert);
        QVariantList pending;
        int prepared = 0;
        // pending holds the values of whole rows only. flush(false) sends a full batch and
        // flush(true) sends whatever is left. The statement is prepared again only when the row
        // count changes. With 1000 rows an insert and 2500 rows, there are two full inserts, then
        // one prepared for 500.
        const auto flush = [&](bool all) {
            const int rows = int(pending.size() / table.columns.size());
            if (rows == 0 || (!all && rows < perInsert))
                return true;
            if (rows != prepared) {
                write.prepare(rows == perInsert ? fullInsert : insertOf(rows));
                prepared = rows;
            }
            for (const QVariant& v : pending)
                write.addBindValue(v);
            pending.clear();
            return write.exec();
        };
        if (fromServer) {
            TextRows& rows = *serverRows;
            // Stops at the first row of another place, which stays ahead for the next table, or at
            // the stream's end.
            for (; serverRowAhead && rows.integer(0) == place; serverRowAhead = rows.next()) {
                for (int c = 0; c < table.columns.size(); ++c)
                    pending << (rows.isNull(c + 1) ? QVariant() : QVariant(rows.text(c + 1)));
                if (!flush(false))
                    return failed(write.lastError());
                // Progress every 5000 rows, shown only after a second has gone by or once already
                // shown. It counts against total + 1, so 100 percent comes only at the end.
                if (prompter && (++done % 5000 == 0) && (shown || clock.elapsed() > 1000)) {
                    shown = true;
                    prompter->progress(label, done, total + 1);
                }
            }
            if (!rows.ok())
                return Status::failure(ErrDatabase, rows.error());
            if (!flush(true))
                return failed(write.lastError());
            continue;
        }
        // Starts below any key, so the first piece begins at the smallest.
        qint64 after = std::numeric_limits<qint64>::min();
        for (bool more = true; more;) {
            // Pieces by key keep a million rows out of memory; the small option table at once.
            if (table.keyed) {
                // Each piece takes the next kPiece keys above the last one copied. With 45000 rows
                // the pieces hold 20000, 20000 and 5000, and the short piece ends the loop.
                read.prepare(QStringLiteral("select %1 from %2 where %3 > ? order by %3 limit %4")
                                 .arg(columns, table.name, table.columns[0])
                                 .arg(kPiece));
                read.addBindValue(after);
            } else {
                read.prepare(QStringLiteral("select %1 from %2").arg(columns, table.name));
            }
            if (!read.exec())
                return failed(read.lastError());
            int rows = 0;
            while (read.next()) {
                for (int c = 0; c < table.columns.size(); ++c)
                    pending << (read.value(c).isNull() ? QVariant() : QVariant(read.value(c).toString()));
                if (!flush(false))
                    return failed(write.lastError());
                // value(0) is the key, since the key is the first column of a keyed table.
                if (table.keyed)
                    after = read.value(0).toLongLong();
                ++rows;
            }
            if (read.lastError().isValid())
                return failed(read.lastError());
            if (!flush(true))
                return failed(write.lastError());
            done += rows;
            // A full piece may have more after it. Exactly 40000 rows cost one more query that
            // returns none.
            more = table.keyed && rows == kPiece;
            if (prompter && (shown || clock.elapsed() > 1000)) {
                shown = true;
                prompter->progress(label, done, total + 1);
            }
        }
    }
    // After all tables are refilled, so the merge sees the copied register and log.
    if (keepHistory)
        if (const Status merged = mergeKeptHistory(to); !merged)
            return merged;
    // A row still waiting after the last table means the stream held a place that was never
    // consumed.
    if (serverRows && (serverRowAhead || !serverRows->ok()))
        return Status::failure(ErrDatabase, serverRows->ok() ? QStringLiteral("the server sent the tables' rows out of order")
                                                            : serverRows->error());
    // The source view ends only now, after every row has been read through it.
    if (serverView)
        serverView->commit();
    else
        source.commit();
    // A server's sequences go on after the highest key copied, and never hand
    // out again a key they handed out before (a restore of an older backup).
    if (dialect::isServer(to))
        for (const CopiedTable& table : std::as_const(tables))
            if (table.keyed && table.serial &&
                !write.exec(QStringLiteral("select setval(pg_get_serial_sequence('%1', '%2'), greatest(coalesce((select "
                                           "max(%2) from %1), 0), coalesce(pg_sequence_last_value(pg_get_serial_"
                                           "sequence('%1', '%2')::regclass), 0)) + 1, false)")
                                .arg(table.name.toLower(), table.columns[0].toLower())))
                return failed(write.lastError());
    // On a server no copied password or old digest stays usable as it came.
    if (dialect::isServer(to))
        if (const Status secured = serveraccounts::secure(to, [prompter] { return serveraccounts::firstPassword(prompter); });
            !secured)
            return secured;
    // Ends the exemption beginCopy gave to this transaction before the target commits.
    if (const QString unmarked = booksrules::endCopy(to); !unmarked.isEmpty())
        return Status::failure(ErrDatabase, unmarked);
    // shown implies progress was reported, which happens only with a prompter, so the pointer is
    // not null here.
    if (shown)
        prompter->progress(label, total + 1, total + 1);
    // Success only if the target's commit succeeds.
    return target.commit() ? Status::success() : failed(target.lastError());
}


// Counts the rows of every copied table except accounts and options. Gives -1, with the reason in
// *error, at the first count that fails.
qint64 recordRows(const QSqlDatabase& db, QString* error)
{
    QSqlQuery query(db);
    qint64 rows = 0;
    for (const CopiedTable& table : copiedTables()) {
        if (table.name == QStringLiteral("Admin") || table.name == QStringLiteral("dataAbout"))
            continue;
        if (!query.exec(QStringLiteral("select count(*) from ") + table.name) || !query.next()) {
            *error = query.lastError().text();
            return -1;
        }
        rows += query.value(0).toLongLong();
    }
    return rows;
}

// Gives -1 for a name not in copiedTables, which keeps any other text out of the SQL, or for a
// failed count.
qint64 tableRows(const QSqlDatabase& db, const QString& table)
{
    const QList<CopiedTable> tables = copiedTables();
    if (std::none_of(tables.begin(), tables.end(), [&](const CopiedTable& t) { return t.name == table; }))
        return -1; // table names come from this list only
    QSqlQuery query(db);
    return query.exec(QStringLiteral("select count(*) from ") + table) && query.next() ? query.value(0).toLongLong()
                                                                                       : -1;
}

} // namespace shouju::storecopy
