/*
 * Builds the SQL that makes the store keep the books' rules itself, for the embedded SQLite file
 * and for a PostgreSQL server, so a statement from any client is refused as one from the program
 * would be. fileStep gives the file's tables and RAISE triggers; serverStep gives the server's
 * plpgsql functions, their triggers and the narrowing of the desk role, and deskGrants what that
 * role may do. While the copy table holds a row, the rules stand aside: beginCopy writes that row
 * and endCopy deletes it, so a bulk copy runs between the two.
 */
#include "core/data/BooksRules.h"

#include "core/data/Statement.h"
#include "core/records/Child.h"
#include "core/records/Receipt.h"
#include "core/records/Record.h"

#include <QSqlError>

namespace shouju::booksrules {

namespace {

// Makes a server function run with its owner's rights and a fixed search_path, so the triggers can
// write the register, recycle bins and change log for a desk role that may not; pg_temp last keeps
// a session's temporary objects from shadowing public ones.
QString definer() { return QStringLiteral("SECURITY DEFINER SET search_path = public, pg_temp"); }

// The messages a refused statement gives, whoever sent it.
QString closedDay() { return QStringLiteral("这一天已日结，这一天的收据不能再修改、删除或作废；更正请开红冲收据或新收据。"); }
// Each message is put between single quotes inside trigger SQL, so none of them may contain a
// single quote.
QString stateForward() { return QStringLiteral("作废、红冲和打印次数只能向前记，不能撤回或改写。"); }
QString stateKept() { return QStringLiteral("收据的作废、红冲和打印记录不能删除。"); }
QString bookForward() { return QStringLiteral("收据本只能记一次核销，不能撤回；号段不能改，收据本不能删除。"); }
QString numberKept() { return QStringLiteral("收据号登记只增不减，不能删除。"); }
QString closeForward() { return QStringLiteral("日结只能撤销（由管理员，写明原因），结账的数字不能改，日结记录不能删除。"); }
QString logKept() { return QStringLiteral("日志只能添加，不能修改或删除。"); }

// ---- the embedded file ----------------------------------------------------

QString notCopying()
{
    // True while the copy table is empty; every file rule's WHEN includes it, so one row there
    // switches them all off at once.
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM %1)").arg(copyTable());
}

// A receipt row (old or new) dated on a day closed for its first saver. The
// program writes whole days (and times after them); other ways of writing a
// date are the program's own check's to read.
QString fileClosed(const QString& row)
{
    // Only a DanDate beginning with a ten-character yyyy-mm-dd, alone or followed by a space,
    // yields a day; otherwise the CASE is NULL, never equals c.Day, and the receipt counts as on
    // an open day. A close with an empty Cashier holds every saver; otherwise the trimmed saver,
    // NULL read as empty, must match exactly, case included. A DanDate ending in " 14:20" is
    // compared by its first ten characters only.
    return QStringLiteral("EXISTS (SELECT 1 FROM DayCloses c WHERE c.ReopenedAt IS NULL AND c.Day = CASE WHEN "
                          "%1.DanDate GLOB '[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]' OR %1.DanDate GLOB "
                          "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] *' THEN substr(%1.DanDate, 1, 10) END "
                          "AND (c.Cashier = '' OR c.Cashier = trim(coalesce(%1.SavedBy, ''))))")
        .arg(row);
}

QString refuse(const QString& name, const QString& when, const QString& condition, const QString& message)
{
    // Aborts the statement with the message as its error when no copy runs and the condition
    // holds; IF NOT EXISTS leaves a trigger of the same name as first created, even if its text
    // has since changed.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1 %2 WHEN %3 AND %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
        .arg(name, when, notCopying(), condition, message);
}

// A row deleted without its copy in the recycle bin gets one.
QString fileKeepDeleted(const RecordShape& record)
{
    // Column names and their old. values are built in the same order so the INSERT's column and
    // VALUES lists line up.
    const QStringList columns = record.names();
    QStringList olds;
    for (const QString& column : columns)
        olds << QStringLiteral("old.") + column;
    // Any row already in the bin with the same key, whatever its other values, stops the copy, so
    // a row the program put there before deleting is not copied twice; DeletedAt is the local
    // clock and DeletedBy is empty.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS %1_keep_deleted BEFORE DELETE ON %1 WHEN %2 AND NOT EXISTS "
                          "(SELECT 1 FROM %3 d WHERE d.%4 = old.%4) BEGIN INSERT INTO %3 (DeletedAt, DeletedBy, %5) "
                          "VALUES (strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'), '', %6); END")
        .arg(record.table, notCopying(), record.recycleTable(), record.key().name, columns.join(QStringLiteral(", ")),
             olds.join(QStringLiteral(", ")));
}

// ---- the server ----------------------------------------------------------

QStringList serverFunctions()
{
    // Order matters: the copy table precedes shouju_copying and shouju_day precedes
    // shouju_closed_refusal, since PostgreSQL by default checks an SQL function's body against
    // existing objects when creating it; DayCloses and shouju_register_number must exist already.
    // REVOKE ALL keeps desks off the copy table, while shouju_copying, as definer, still reads it.
    // In shouju_day, a first number of at most two digits and at most 12 with only a month after
    // it (3-12) gives NULL; two-digit years 00–29 read as 20xx and 30–99 as 19xx; an hour over 23
    // or minute over 59 gives NULL.
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (StartedAt text)").arg(copyTable()),
        QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(copyTable()),
        // The key a desk made for each save, written in the save's transaction: a save whose answer was lost is
        // found by it, and saved once whatever the retries.
        QStringLiteral("CREATE TABLE IF NOT EXISTS SaveKeys (SaveKey text NOT NULL PRIMARY KEY, Kind text NOT NULL, "
                       "RowKey bigint NOT NULL, SavedAt text DEFAULT to_char(clock_timestamp(), "
                       "'YYYY-MM-DD HH24:MI:SS'))"),
        // The server's clock, as the program writes a moment.
        QStringLiteral("CREATE OR REPLACE FUNCTION shouju_now() RETURNS text LANGUAGE sql VOLATILE AS "
                       "$$ SELECT to_char(clock_timestamp(), 'YYYY-MM-DD HH24:MI:SS') $$"),
        QStringLiteral("CREATE OR REPLACE FUNCTION shouju_copying() RETURNS boolean LANGUAGE sql STABLE %1 AS "
                       "$$ SELECT EXISTS (SELECT 1 FROM %2) $$")
            .arg(definer(), copyTable()),
        // A date as the program reads one: a whole day, or a day with a time,
        // with - / . or 年月日, a two-digit year in 1930-2029; a year and month
        // alone mean its first day. NULL when it is no date.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_day(p_text text) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $fn$
        DECLARE m text[]; y integer; mo integer; d integer;
        BEGIN
            IF p_text IS NULL THEN RETURN NULL; END IF;
            IF p_text ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}$' THEN
                y := substr(p_text, 1, 4)::integer; mo := substr(p_text, 6, 2)::integer; d := substr(p_text, 9, 2)::integer;
            ELSE
                m := regexp_match(p_text, '^\s*([0-9]{1,4})\s*(?:[-/.]\s*([0-9]{1,2})|年\s*([0-9]{1,2})\s*月)\s*$');
                IF m IS NOT NULL THEN
                    IF length(m[1]) <= 2 AND m[1]::integer <= 12 THEN RETURN NULL; END IF;
                    y := m[1]::integer; mo := coalesce(m[2], m[3])::integer; d := 1;
                ELSE
                    m := regexp_match(p_text, '^\s*([0-9]{1,4})\s*(?:([-/.])\s*([0-9]{1,2})\s*\2\s*([0-9]{1,2})|年\s*([0-9]{1,2})\s*月\s*([0-9]{1,2})\s*日)\s*(?:\s([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2}))?)?\s*$');
                    IF m IS NULL THEN RETURN NULL; END IF;
                    IF m[7] IS NOT NULL AND (m[7]::integer > 23 OR m[8]::integer > 59
                                             OR coalesce(m[9], '0')::integer > 59) THEN
                        RETURN NULL;
                    END IF;
                    y := m[1]::integer; mo := coalesce(m[3], m[5])::integer; d := coalesce(m[4], m[6])::integer;
                END IF;
                IF length(m[1]) <= 2 THEN y := CASE WHEN y < 30 THEN 2000 + y ELSE 1900 + y END; END IF;
            END IF;
            IF y < 1 OR mo < 1 OR mo > 12 OR d < 1
               OR d > extract(day FROM make_date(y, mo, 1) + interval '1 month - 1 day') THEN
                RETURN NULL;
            END IF;
            RETURN to_char(make_date(y, mo, d), 'YYYY-MM-DD');
        END $fn$)"),
        // Why a receipt of that date and first saver may not change: the open close that holds it.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_closed_refusal(p_number text, p_date text, p_saver text)
        RETURNS text LANGUAGE sql STABLE AS $fn$
            SELECT format('收据 %s：%s（%s）已于 %s 由 %s 日结，这一天的收据不能再修改、删除或作废；更正请开红冲收据或新收据。',
                          trim(coalesce(p_number, '')), c.Day, CASE WHEN c.Cashier = '' THEN '全部' ELSE c.Cashier::text END,
                          c.ClosedAt, coalesce(nullif(c.ClosedBy::text, ''), '（未登录）'))
            FROM DayCloses c
            WHERE c.ReopenedAt IS NULL AND c.Day = shouju_day(p_date)
              AND (c.Cashier = '' OR lower(c.Cashier::text) = lower(trim(coalesce(p_saver, ''))))
            ORDER BY c.CloseID LIMIT 1
        $fn$)"),
        // A deleted row's copy in its recycle bin, unless the same row waits there already.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_keep_in_recycle(p_recycle text, p_key text, p_row jsonb)
        RETURNS void LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            EXECUTE format('INSERT INTO %I SELECT r.* FROM jsonb_populate_record(NULL::%I, $1) r WHERE NOT EXISTS '
                           '(SELECT 1 FROM %I d WHERE d.%I = ($2->>%L)::bigint AND to_jsonb(d) - ''recycleid'' '
                           '- ''deletedat'' - ''deletedby'' = $2)', p_recycle, p_recycle, p_recycle, p_key, p_key)
            USING p_row || jsonb_build_object('recycleid', nextval(pg_get_serial_sequence(p_recycle, 'recycleid')),
                                              'deletedat', shouju_now(), 'deletedby', session_user::text), p_row;
        END $fn$)")
            .arg(definer()),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_receipt_rules() RETURNS trigger LANGUAGE plpgsql %1 AS $fn$
        DECLARE refused text;
        BEGIN
            IF shouju_copying() THEN RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END; END IF;
            IF TG_OP = 'UPDATE' AND NEW IS NOT DISTINCT FROM OLD THEN RETURN NEW; END IF;
            IF TG_OP <> 'INSERT' THEN refused := shouju_closed_refusal(OLD.DanHao, OLD.DanDate, OLD.SavedBy); END IF;
            IF refused IS NULL AND TG_OP <> 'DELETE' THEN
                refused := shouju_closed_refusal(NEW.DanHao, NEW.DanDate, NEW.SavedBy);
            END IF;
            IF refused IS NOT NULL THEN RAISE EXCEPTION '%', refused; END IF;
            IF TG_OP = 'DELETE' THEN
                PERFORM shouju_keep_in_recycle('danbiao_deleted', 'danbiaoid', to_jsonb(OLD));
                RETURN OLD;
            END IF;
            RETURN NEW;
        END $fn$)")
            .arg(definer()),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_child_rules() RETURNS trigger LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF NOT shouju_copying() THEN PERFORM shouju_keep_in_recycle('you_deleted', 'youid', to_jsonb(OLD)); END IF;
            RETURN OLD;
        END $fn$)")
            .arg(definer()),
        // A reversal is linked only to a receipt made in the same transaction
        // (the reversal receipt itself); a void is the server's moment and
        // marks the number 作废 in the register.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_state_rules() RETURNS trigger LANGUAGE plpgsql %1 AS $fn$
        DECLARE receipt record; refused text;
        BEGIN
            IF shouju_copying() THEN RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END; END IF;
            IF TG_OP = 'DELETE' THEN RAISE EXCEPTION '%2'; END IF;
            IF TG_OP = 'UPDATE' THEN
                IF NEW.DanBiaoID IS DISTINCT FROM OLD.DanBiaoID OR NEW.ReversalOf IS DISTINCT FROM OLD.ReversalOf
                   OR NEW.PrintCount < OLD.PrintCount
                   OR (NEW.PrintCount = OLD.PrintCount AND NEW.LastPrintedAt IS DISTINCT FROM OLD.LastPrintedAt)
                   OR (OLD.VoidedAt IS NOT NULL AND (NEW.VoidedAt IS DISTINCT FROM OLD.VoidedAt
                       OR NEW.VoidedBy IS DISTINCT FROM OLD.VoidedBy OR NEW.VoidReason IS DISTINCT FROM OLD.VoidReason))
                THEN
                    RAISE EXCEPTION '%3';
                END IF;
            ELSIF coalesce(NEW.ReversalOf, 0) <> 0 AND NOT EXISTS (SELECT 1 FROM DanBiao r WHERE
                  r.DanBiaoID = NEW.DanBiaoID AND r.xmin = pg_current_xact_id()::xid) THEN
                RAISE EXCEPTION '%3';
            END IF;
            IF NEW.VoidedAt IS NOT NULL AND (TG_OP = 'INSERT' OR OLD.VoidedAt IS NULL) THEN
                SELECT r.DanHao, r.DanDate, r.SavedBy INTO receipt FROM DanBiao r WHERE r.DanBiaoID = NEW.DanBiaoID;
                IF FOUND THEN
                    refused := shouju_closed_refusal(receipt.DanHao, receipt.DanDate, receipt.SavedBy);
                    IF refused IS NOT NULL THEN RAISE EXCEPTION '%', refused; END IF;
                    UPDATE ReceiptNumbers SET State = '作废' WHERE DanHao = receipt.DanHao AND DanBiaoID = NEW.DanBiaoID;
                END IF;
                NEW.VoidedAt := shouju_now();
            END IF;
            IF NEW.PrintCount > (CASE WHEN TG_OP = 'INSERT' THEN 0 ELSE OLD.PrintCount END) THEN
                NEW.LastPrintedAt := shouju_now();
            END IF;
            RETURN NEW;
        END $fn$)")
            .arg(definer(), stateKept(), stateForward()),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_book_rules() RETURNS trigger LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF shouju_copying() THEN RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END; END IF;
            IF TG_OP = 'DELETE' THEN RAISE EXCEPTION '%2'; END IF;
            IF TG_OP = 'UPDATE' THEN
                IF (NEW.BookID, NEW.FirstNumber, NEW.LastNumber, NEW.ReceivedBy, NEW.ReceivedAt)
                       IS DISTINCT FROM (OLD.BookID, OLD.FirstNumber, OLD.LastNumber, OLD.ReceivedBy, OLD.ReceivedAt)
                   OR (OLD.ReconciledAt IS NOT NULL AND (NEW.ReconciledAt, NEW.ReconciledBy)
                       IS DISTINCT FROM (OLD.ReconciledAt, OLD.ReconciledBy)) THEN
                    RAISE EXCEPTION '%2';
                END IF;
                IF OLD.ReconciledAt IS NULL AND NEW.ReconciledAt IS NOT NULL THEN NEW.ReconciledAt := shouju_now(); END IF;
            END IF;
            RETURN NEW;
        END $fn$)")
            .arg(definer(), bookForward()),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_number_rules() RETURNS trigger LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF shouju_copying() THEN RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END; END IF;
            IF TG_OP = 'DELETE' OR NEW.DanHao IS DISTINCT FROM OLD.DanHao THEN RAISE EXCEPTION '%2'; END IF;
            IF OLD.State = '作废' THEN NEW.State := '作废'; END IF;
            RETURN NEW;
        END $fn$)")
            .arg(definer(), numberKept()),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_close_rules() RETURNS trigger LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF shouju_copying() THEN RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END; END IF;
            IF TG_OP = 'DELETE' THEN RAISE EXCEPTION '%2'; END IF;
            IF TG_OP = 'INSERT' THEN
                IF NEW.ReopenedAt IS NOT NULL THEN RAISE EXCEPTION '%2'; END IF;
                NEW.ClosedAt := shouju_now();
                RETURN NEW;
            END IF;
            IF OLD.ReopenedAt IS NOT NULL OR NEW.ReopenedAt IS NULL
               OR (NEW.CloseID, NEW.Day, NEW.Cashier, NEW.Receipts, NEW.Total, NEW.CashTotal, NEW.MethodTotals,
                   NEW.CashCounted, NEW.Difference, NEW.ClosedBy, NEW.ClosedAt)
                  IS DISTINCT FROM (OLD.CloseID, OLD.Day, OLD.Cashier, OLD.Receipts, OLD.Total, OLD.CashTotal,
                                    OLD.MethodTotals, OLD.CashCounted, OLD.Difference, OLD.ClosedBy, OLD.ClosedAt) THEN
                RAISE EXCEPTION '%2';
            END IF;
            NEW.ReopenedAt := shouju_now();
            RETURN NEW;
        END $fn$)")
            .arg(definer(), closeForward()),
        // Who wrote a log line, from where and when, as the server sees it.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_log_stamp() RETURNS trigger LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF NOT shouju_copying() THEN
                NEW.At := shouju_now(); NEW.DbRole := session_user; NEW.Host := host(inet_client_addr());
            END IF;
            RETURN NEW;
        END $fn$)")
            .arg(definer()),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_refuse_change() RETURNS trigger LANGUAGE plpgsql AS $fn$
        BEGIN RAISE EXCEPTION '%: %1', TG_TABLE_NAME; END $fn$)")
            .arg(logKept()),
        // Every change of a money row, whoever made it: the table, the key,
        // the row before and after, the database role, address and moment.
        QStringLiteral(R"(CREATE TABLE IF NOT EXISTS RowChanges (
            ChangeID bigserial PRIMARY KEY, At timestamptz NOT NULL DEFAULT clock_timestamp(),
            DbRole text NOT NULL DEFAULT session_user, Host text DEFAULT host(inet_client_addr()),
            TableName text NOT NULL, RowKey bigint, Change text NOT NULL, Before jsonb, After jsonb))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS RowChanges_row ON RowChanges (TableName, RowKey)"),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_row_changes() RETURNS trigger LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF shouju_copying() THEN RETURN NULL; END IF;
            IF TG_OP = 'INSERT' THEN
                INSERT INTO RowChanges (TableName, RowKey, Change, After)
                VALUES (TG_TABLE_NAME, (to_jsonb(NEW)->>TG_ARGV[0])::bigint, TG_OP, to_jsonb(NEW));
            ELSIF TG_OP = 'DELETE' THEN
                INSERT INTO RowChanges (TableName, RowKey, Change, Before)
                VALUES (TG_TABLE_NAME, (to_jsonb(OLD)->>TG_ARGV[0])::bigint, TG_OP, to_jsonb(OLD));
            ELSIF NEW IS DISTINCT FROM OLD THEN
                INSERT INTO RowChanges (TableName, RowKey, Change, Before, After)
                VALUES (TG_TABLE_NAME, (to_jsonb(NEW)->>TG_ARGV[0])::bigint, TG_OP, to_jsonb(OLD), to_jsonb(NEW));
            END IF;
            RETURN NULL;
        END $fn$)")
            .arg(definer()),
        // The register is kept by the server's trigger alone: the desks only read it.
        QStringLiteral("ALTER FUNCTION shouju_register_number() %1").arg(definer()),
    };
}

// Each trigger is dropped and created again rather than created if absent, so a new run also moves
// an existing trigger onto its current timing and function.
QStringList serverTriggers()
{
    QStringList statements;
    const auto trigger = [&statements](const QString& name, const QString& when, const QString& table,
                                       const QString& function) {
        statements << QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(name, table)
                   << QStringLiteral("CREATE TRIGGER %1 %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %4")
                          .arg(name, when, table, function);
    };
    // An update that changes nothing passes. Otherwise the old row (update, delete) and then the
    // new row (insert, update) are checked against open closes, and the lowest CloseID found names
    // day, cashier, closer and moment in the error; the saver is compared trimmed and case-blind.
    // A delete that passes leaves a copy in danbiao_deleted with the server's moment and session
    // user, unless an identical row waits there.
    trigger(QStringLiteral("DanBiao_rules"), QStringLiteral("BEFORE INSERT OR UPDATE OR DELETE"),
            QStringLiteral("DanBiao"), QStringLiteral("shouju_receipt_rules()"));
    // Only deletes of a child are watched: each leaves a copy in you_deleted and none is refused.
    trigger(QStringLiteral("you_rules"), QStringLiteral("BEFORE DELETE"), QStringLiteral("you"),
            QStringLiteral("shouju_child_rules()"));
    // Refused: any delete, a moved DanBiaoID or ReversalOf, a lower PrintCount, a new
    // LastPrintedAt without a higher count, any change to a recorded void. A new row with nonzero
    // ReversalOf passes only when the DanBiao row of its own DanBiaoID was inserted or last
    // updated in the same transaction (its xmin). Setting a void checks that receipt's close,
    // marks its number 作废 and overwrites VoidedAt with the server's moment; a raised PrintCount
    // overwrites LastPrintedAt likewise.
    trigger(QStringLiteral("ReceiptState_rules"), QStringLiteral("BEFORE INSERT OR UPDATE OR DELETE"),
            QStringLiteral("ReceiptState"), QStringLiteral("shouju_state_rules()"));
    // Deletes and changes to the key, number range or receiving details are refused, as is any
    // change to a reconciliation once made; the first reconciliation keeps its person but takes
    // the server's moment. Inserts are not watched.
    trigger(QStringLiteral("ReceiptBooks_rules"), QStringLiteral("BEFORE UPDATE OR DELETE"),
            QStringLiteral("ReceiptBooks"), QStringLiteral("shouju_book_rules()"));
    // A number may not be deleted or renumbered; an update that would take a 作废 row to another
    // state keeps 作废 while its other columns change.
    trigger(QStringLiteral("ReceiptNumbers_rules"), QStringLiteral("BEFORE UPDATE OR DELETE"),
            QStringLiteral("ReceiptNumbers"), QStringLiteral("shouju_number_rules()"));
    // A new close may not arrive reopened and gets the server's moment as ClosedAt; after that the
    // one change allowed is a single reopening with every figure unchanged, whose ReopenedAt
    // becomes the server's moment. Deletes are refused.
    trigger(QStringLiteral("DayCloses_rules"), QStringLiteral("BEFORE INSERT OR UPDATE OR DELETE"),
            QStringLiteral("DayCloses"), QStringLiteral("shouju_close_rules()"));
    // At, DbRole and Host are overwritten with what the server sees, whatever the client sent;
    // during a copy the sent values are kept.
    trigger(QStringLiteral("ActivityLog_stamp"), QStringLiteral("BEFORE INSERT"), QStringLiteral("ActivityLog"),
            QStringLiteral("shouju_log_stamp()"));
    // Updates and deletes of RowChanges always raise with the table's name; shouju_refuse_change
    // never asks shouju_copying, so this holds during a copy as well.
    trigger(QStringLiteral("RowChanges_append_only"), QStringLiteral("BEFORE UPDATE OR DELETE"),
            QStringLiteral("RowChanges"), QStringLiteral("shouju_refuse_change()"));
    // TRUNCATE fires no row trigger, so a statement-level one is needed to refuse it too.
    statements << QStringLiteral("DROP TRIGGER IF EXISTS RowChanges_no_truncate ON RowChanges")
               << QStringLiteral("CREATE TRIGGER RowChanges_no_truncate BEFORE TRUNCATE ON RowChanges FOR EACH "
                                 "STATEMENT EXECUTE FUNCTION shouju_refuse_change()");
    // Each table's key column is written in lower case because the logging function reads it from
    // to_jsonb of the row, whose keys are the folded lower-case column names.
    const std::pair<const char*, const char*> money[] = {
        {"DanBiao", "danbiaoid"},         {"ReceiptState", "danbiaoid"},  {"DayCloses", "closeid"},
        {"ReceiptBooks", "bookid"},       {"Bills", "billid"},            {"BillReductions", "reductionid"},
        {"BillPayments", "paymentid"},    {"StandingReductions", "standingid"},
        {"MealSettlements", "settleid"}};
    // As AFTER triggers they log the row as the BEFORE triggers left it, stamped moments included;
    // an update that changes nothing logs nothing, and during a copy nothing is logged.
    for (const auto& [table, key] : money)
        trigger(QStringLiteral("%1_changes").arg(QString::fromLatin1(table)),
                QStringLiteral("AFTER INSERT OR UPDATE OR DELETE"), QString::fromLatin1(table),
                QStringLiteral("shouju_row_changes('%1')").arg(QString::fromLatin1(key)));
    return statements;
}

QString deskRightsNarrowed(const QString& deskRole)
{
    // Does nothing when the role does not exist. The register becomes read-only for the desk,
    // state rows and books can no longer be deleted, closes only inserted, and sequences advanced
    // by nextval but not set; the triggers, running as definer, still write what the desk may not.
    return QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                          "REVOKE INSERT, UPDATE, DELETE, TRUNCATE ON ReceiptNumbers FROM %1; "
                          "REVOKE DELETE, TRUNCATE ON ReceiptState, ReceiptBooks FROM %1; "
                          "REVOKE UPDATE, DELETE, TRUNCATE ON DayCloses FROM %1; "
                          "REVOKE UPDATE ON ALL SEQUENCES IN SCHEMA public FROM %1; "
                          "GRANT SELECT ON RowChanges TO %1; GRANT SELECT, INSERT ON SaveKeys TO %1; END IF; END $$")
        .arg(deskRole);
}

} // namespace

QStringList fileReceiptRecycleAgain()
{
    // fileStep's IF NOT EXISTS would leave the receipt table's recycle trigger as first created;
    // dropping it first makes the new one copy receiptRecord()'s current columns.
    return {QStringLiteral("DROP TRIGGER IF EXISTS %1_keep_deleted").arg(receiptRecord().table),
            fileKeepDeleted(receiptRecord())};
}

// The closed-day checks read the old row on update and delete and the new row on insert and
// update, so a receipt can be moved neither out of nor into a closed day.
QStringList fileStep()
{
    QStringList statements = {QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (StartedAt TEXT)").arg(copyTable()),
                              QStringLiteral("CREATE TABLE IF NOT EXISTS SaveKeys (SaveKey TEXT NOT NULL PRIMARY KEY, "
                                             "Kind TEXT NOT NULL, RowKey INTEGER NOT NULL, SavedAt TEXT)")};
    // One condition text serves old, new and, below, the alias r of a voided receipt.
    const QString closedOld = fileClosed(QStringLiteral("old"));
    const QString closedNew = fileClosed(QStringLiteral("new"));
    statements << refuse(QStringLiteral("DanBiao_closed_insert"), QStringLiteral("BEFORE INSERT ON DanBiao"),
                         closedNew, closedDay())
               << refuse(QStringLiteral("DanBiao_closed_update"), QStringLiteral("BEFORE UPDATE ON DanBiao"),
                         u'(' + closedOld + QStringLiteral(" OR ") + closedNew + u')', closedDay())
               << refuse(QStringLiteral("DanBiao_closed_delete"), QStringLiteral("BEFORE DELETE ON DanBiao"),
                         closedOld, closedDay())
               << fileKeepDeleted(receiptRecord()) << fileKeepDeleted(childRecord());
    // A receipt's state: a void only on an open day, never undone; a
    // reversal's link never moved; prints only counted up.
    const QString stateReceipt = QStringLiteral("(SELECT * FROM DanBiao WHERE DanBiaoID = new.DanBiaoID)");
    // The receipt is found by the state row's DanBiaoID; a state row whose receipt is missing
    // finds no close and is not refused.
    const QString voidClosed = QStringLiteral("EXISTS (SELECT 1 FROM %1 r WHERE %2)")
                                   .arg(stateReceipt, fileClosed(QStringLiteral("r")));
    // Only a void set on insert or for the first time on update is checked against closes; a void
    // already recorded is kept by ReceiptState_forward. The condition "1" is always true, so
    // deletes are refused whenever no copy runs.
    statements << refuse(QStringLiteral("ReceiptState_void_insert"), QStringLiteral("BEFORE INSERT ON ReceiptState"),
                         QStringLiteral("new.VoidedAt IS NOT NULL AND ") + voidClosed, closedDay())
               << refuse(QStringLiteral("ReceiptState_void_update"), QStringLiteral("BEFORE UPDATE ON ReceiptState"),
                         QStringLiteral("old.VoidedAt IS NULL AND new.VoidedAt IS NOT NULL AND ") + voidClosed,
                         closedDay())
               << refuse(QStringLiteral("ReceiptState_forward"), QStringLiteral("BEFORE UPDATE ON ReceiptState"),
                         QStringLiteral("(new.DanBiaoID IS NOT old.DanBiaoID OR new.ReversalOf IS NOT old.ReversalOf "
                                        "OR new.PrintCount < old.PrintCount OR (old.VoidedAt IS NOT NULL AND "
                                        "(new.VoidedAt IS NOT old.VoidedAt OR new.VoidedBy IS NOT old.VoidedBy OR "
                                        "new.VoidReason IS NOT old.VoidReason)))"),
                         stateForward())
               << refuse(QStringLiteral("ReceiptState_kept"), QStringLiteral("BEFORE DELETE ON ReceiptState"),
                         QStringLiteral("1"), stateKept());
    // Both the number and the receipt key must match, so a register row of the same number held by
    // another receipt key keeps its state.
    const QString markVoided = QStringLiteral("UPDATE ReceiptNumbers SET State = '作废' WHERE DanBiaoID = "
                                              "new.DanBiaoID AND DanHao = (SELECT DanHao FROM DanBiao WHERE "
                                              "DanBiaoID = new.DanBiaoID);");
    // These run after the row is written and carry no copy check, so a void copied in marks its
    // number too; the update trigger fires only when VoidedAt goes from NULL to set, so a later
    // print does not mark again.
    statements << QStringLiteral("CREATE TRIGGER IF NOT EXISTS ReceiptState_voided_insert AFTER INSERT ON "
                                 "ReceiptState WHEN new.VoidedAt IS NOT NULL BEGIN %1 END")
                      .arg(markVoided)
               << QStringLiteral("CREATE TRIGGER IF NOT EXISTS ReceiptState_voided_update AFTER UPDATE OF VoidedAt ON "
                                 "ReceiptState WHEN old.VoidedAt IS NULL AND new.VoidedAt IS NOT NULL BEGIN %1 END")
                      .arg(markVoided);
    // After the first reconciliation its moment and person are fixed. An update taking a 作废 number
    // to another state is skipped whole by RAISE(IGNORE), other columns included; a close may be
    // reopened once with its figures unchanged; the activity log takes inserts only.
    statements << refuse(QStringLiteral("ReceiptBooks_forward"), QStringLiteral("BEFORE UPDATE ON ReceiptBooks"),
                         QStringLiteral("(new.BookID IS NOT old.BookID OR new.FirstNumber IS NOT old.FirstNumber OR "
                                        "new.LastNumber IS NOT old.LastNumber OR (old.ReconciledAt IS NOT NULL AND "
                                        "(new.ReconciledAt IS NOT old.ReconciledAt OR new.ReconciledBy IS NOT "
                                        "old.ReconciledBy)))"),
                         bookForward())
               << refuse(QStringLiteral("ReceiptBooks_kept"), QStringLiteral("BEFORE DELETE ON ReceiptBooks"),
                         QStringLiteral("1"), bookForward())
               << refuse(QStringLiteral("ReceiptNumbers_kept"), QStringLiteral("BEFORE DELETE ON ReceiptNumbers"),
                         QStringLiteral("1"), numberKept())
               // A voided number stays 作废: a change that would undo it leaves the row as it is.
               << QStringLiteral("CREATE TRIGGER IF NOT EXISTS ReceiptNumbers_void_kept BEFORE UPDATE ON "
                                 "ReceiptNumbers WHEN %1 AND old.State = '作废' AND new.State IS NOT '作废' BEGIN "
                                 "SELECT RAISE(IGNORE); END")
                      .arg(notCopying())
               << refuse(QStringLiteral("DayCloses_forward"), QStringLiteral("BEFORE UPDATE ON DayCloses"),
                         QStringLiteral("(old.ReopenedAt IS NOT NULL OR new.ReopenedAt IS NULL OR new.CloseID IS NOT "
                                        "old.CloseID OR new.Day IS NOT old.Day OR new.Cashier IS NOT old.Cashier OR "
                                        "new.Receipts IS NOT old.Receipts OR new.Total IS NOT old.Total OR "
                                        "new.CashTotal IS NOT old.CashTotal OR new.MethodTotals IS NOT "
                                        "old.MethodTotals OR new.CashCounted IS NOT old.CashCounted OR "
                                        "new.Difference IS NOT old.Difference OR new.ClosedBy IS NOT old.ClosedBy OR "
                                        "new.ClosedAt IS NOT old.ClosedAt)"),
                         closeForward())
               << refuse(QStringLiteral("DayCloses_kept"), QStringLiteral("BEFORE DELETE ON DayCloses"),
                         QStringLiteral("1"), closeForward())
               << refuse(QStringLiteral("ActivityLog_kept_update"), QStringLiteral("BEFORE UPDATE ON ActivityLog"),
                         QStringLiteral("1"), logKept())
               << refuse(QStringLiteral("ActivityLog_kept_delete"), QStringLiteral("BEFORE DELETE ON ActivityLog"),
                         QStringLiteral("1"), logKept());
    return statements;
}

QStringList serverStep()
{
    // Functions come before triggers because CREATE TRIGGER needs its function to exist, and the
    // desk role is narrowed last.
    return serverFunctions() + serverTriggers() +
           QStringList{deskRightsNarrowed(QStringLiteral("shouju_desk"))};
}

QStringList deskGrants(const QString& deskRole)
{
    // The desk gets no UPDATE or DELETE on DayCloses, MealSettlements, the recycle bins,
    // ActivityLog or SaveKeys and only SELECT on the register, so those change through inserts and
    // definer triggers alone; every table named must exist or the GRANT fails.
    const QStringList grants = {
        QStringLiteral("SELECT ON shouju_schema, ReceiptNumbers, dataAbout, RowChanges"),
        QStringLiteral("SELECT, INSERT, UPDATE, DELETE ON DanBiao, you"),
        QStringLiteral("SELECT, INSERT, UPDATE ON ReceiptState, ReceiptBooks, FeePlans, Bills, BillReductions, ClassMoves"),
        QStringLiteral("SELECT, INSERT ON DayCloses, MealSettlements, DanBiao_deleted, you_deleted, ActivityLog, "
                       "SaveKeys, BillNotices, PlatformLines"),
        QStringLiteral("SELECT, INSERT, UPDATE, DELETE ON BillPayments, StandingReductions, SchoolDays, Attendance, "
                       "MealSpending"),
        // nextval, never setval.
        QStringLiteral("USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public"),
    };
    QStringList statements;
    for (const QString& grant : grants)
        statements << QStringLiteral("GRANT %1 TO %2").arg(grant, deskRole);
    return statements;
}

QString beginCopy(const QSqlDatabase& db)
{
    Statement query(db);
    // Empty text on success, the driver's error text otherwise. While the row stays, the rules of
    // both steps stand aside, apart from RowChanges' append-only guard on the server and the
    // file's marking of voided numbers.
    return query.exec(QStringLiteral("insert into %1 (StartedAt) values ('copy')").arg(copyTable()))
               ? QString()
               : query.lastError().text();
}

QString endCopy(const QSqlDatabase& db)
{
    Statement query(db);
    // Deletes every row, so one call undoes any number of beginCopy calls; until it succeeds the
    // rules stay off.
    return query.exec(QStringLiteral("delete from %1").arg(copyTable())) ? QString() : query.lastError().text();
}

} // namespace shouju::booksrules
