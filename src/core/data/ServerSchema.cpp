#include "core/data/ServerSchema.h"

#include "core/data/Dialect.h"
#include "core/data/Statement.h"
#include "core/records/Account.h"
#include "core/records/Child.h"
#include "core/records/Receipt.h"
#include "core/records/Record.h"

#include "core/data/Templates.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

namespace shouju::serverschema {

namespace {

// Version 1: the tables of the embedded store's versions 1 to 5 in one step.
// Keys are 64-bit sequences; isnumeric means what the embedded store's
// function means; a trigram index serves the receipt searches.
const QStringList kVersion1 = {
    QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext"),
    QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
    QStringLiteral(R"(CREATE TABLE DanBiao (
        DanBiaoID bigserial PRIMARY KEY,
        DanHao citext, DanDate citext, XinName citext, BanJi citext, XieHao citext,
        fei1 citext, fei2 citext, fei3 citext, fei4 citext, fei5 citext, fei6 citext,
        zongE citext, DXzongE citext, BeiZhu citext, HuiJi citext, ShouKuanRen citext))"),
    QStringLiteral(R"(CREATE TABLE you (
        YouID bigserial PRIMARY KEY,
        XieHao citext, XinName citext, XinNamePY citext, BanJi citext, sex citext, JiaZhangName citext,
        tel citext, ShengDate citext, StartDate citext, "add" citext, HuJi citext, BeiZhu citext,
        imgUrl citext))"),
    // The password digest compares exactly; the user name without regard to case.
    QStringLiteral("CREATE TABLE Admin (ID bigserial PRIMARY KEY, UserName citext, Pwd text)"),
    QStringLiteral("CREATE TABLE dataAbout (showloginYES citext)"),
    QStringLiteral("CREATE INDEX DanBiao_DanHao ON DanBiao (DanHao)"),
    QStringLiteral("CREATE INDEX you_XinName ON you (XinName)"),
    QStringLiteral("CREATE INDEX you_XieHao ON you (XieHao)"),
    QStringLiteral("CREATE INDEX DanBiao_search ON DanBiao USING gin ((DanHao::text) gin_trgm_ops, "
                   "(XinName::text) gin_trgm_ops, (XieHao::text) gin_trgm_ops, (BanJi::text) gin_trgm_ops, "
                   "(DanDate::text) gin_trgm_ops)"),
    QStringLiteral(R"(CREATE TABLE DanBiao_deleted (
        RecycleID bigserial PRIMARY KEY, DeletedAt text, DeletedBy citext,
        DanBiaoID bigint, DanHao citext, DanDate citext, XinName citext, BanJi citext, XieHao citext,
        fei1 citext, fei2 citext, fei3 citext, fei4 citext, fei5 citext, fei6 citext,
        zongE citext, DXzongE citext, BeiZhu citext, HuiJi citext, ShouKuanRen citext))"),
    QStringLiteral(R"(CREATE TABLE you_deleted (
        RecycleID bigserial PRIMARY KEY, DeletedAt text, DeletedBy citext,
        YouID bigint, XieHao citext, XinName citext, XinNamePY citext, BanJi citext, sex citext,
        JiaZhangName citext, tel citext, ShengDate citext, StartDate citext, "add" citext, HuJi citext,
        BeiZhu citext, imgUrl citext))"),
    QStringLiteral(R"(CREATE TABLE ActivityLog (
        ID bigserial PRIMARY KEY, At text, UserName citext, Action citext, RecordKey bigint, Summary citext))"),
    // Blanks or tabs, a sign, digits with a point or a point with digits, an exponent, blanks or tabs.
    QStringLiteral(R"(CREATE FUNCTION isnumeric(value text) RETURNS boolean LANGUAGE sql IMMUTABLE AS
        $$ SELECT coalesce(value ~ '^[ \t]*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?[ \t]*$', false) $$)"),
};

// Version 2: searches and sorting as in the file whatever locale the database
// was made with: under "C", citext's LIKE folds only ASCII letters (as the
// file's LIKE does) and its order is by code point (as NOCASE's), so a
// look-up, a sort or a next number does not differ between the stores.
// (citext's "=" folds by the database's locale whatever the column's collation.)
const QStringList kVersion2 = {
    QStringLiteral(R"(DO $$ DECLARE c record; BEGIN
        FOR c IN SELECT table_name, column_name FROM information_schema.columns
                 WHERE table_schema = current_schema() AND udt_name = 'citext'
                   AND table_name IN ('danbiao', 'you', 'admin', 'dataabout', 'danbiao_deleted',
                                      'you_deleted', 'activitylog') LOOP
            EXECUTE format('ALTER TABLE %I ALTER COLUMN %I TYPE citext COLLATE "C"', c.table_name, c.column_name);
        END LOOP; END $$)"),
};

// Version 3: the register of every receipt number ever saved, kept by
// triggers in the saving transaction; its key makes a number unique whatever
// computer saves it.
const QStringList kVersion3 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ReceiptNumbers (
        DanHao citext COLLATE "C" NOT NULL PRIMARY KEY, FirstSavedAt text, State citext COLLATE "C",
        DanBiaoID bigint, Summary citext COLLATE "C"))"),
    QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_register_number() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN
            IF TG_OP = 'UPDATE' AND NEW.DanHao IS NOT DISTINCT FROM OLD.DanHao
               AND NEW.XinName IS NOT DISTINCT FROM OLD.XinName AND NEW.zongE IS NOT DISTINCT FROM OLD.zongE THEN
                RETURN NEW;
            END IF;
            IF TG_OP IN ('UPDATE', 'DELETE') THEN
                IF TG_OP = 'DELETE' OR OLD.DanHao IS DISTINCT FROM NEW.DanHao THEN
                    UPDATE ReceiptNumbers SET State = '已删除'
                    WHERE DanHao = OLD.DanHao AND DanBiaoID = OLD.DanBiaoID;
                END IF;
                IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;
            END IF;
            IF trim(coalesce(NEW.DanHao::text, '')) <> '' THEN
                INSERT INTO ReceiptNumbers (DanHao, FirstSavedAt, State, DanBiaoID, Summary)
                VALUES (NEW.DanHao, to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'), '有效', NEW.DanBiaoID,
                        trim(coalesce(NEW.XinName::text, '') || ' ' || coalesce(NEW.zongE::text, '')))
                ON CONFLICT (DanHao) DO UPDATE SET State = '有效', DanBiaoID = EXCLUDED.DanBiaoID,
                                                  Summary = EXCLUDED.Summary;
            END IF;
            RETURN NEW;
        END $$)"),
    // One trigger for every change (a column list would keep the columns' types from ever changing).
    QStringLiteral("DROP TRIGGER IF EXISTS ReceiptNumbers_change ON DanBiao"),
    QStringLiteral("CREATE TRIGGER ReceiptNumbers_change AFTER INSERT OR UPDATE OR DELETE ON DanBiao FOR EACH ROW "
                   "EXECUTE FUNCTION shouju_register_number()"),
    QStringLiteral(R"(INSERT INTO ReceiptNumbers (DanHao, FirstSavedAt, State, DanBiaoID, Summary)
        SELECT DISTINCT ON (DanHao) DanHao, DanDate, '有效', DanBiaoID,
               trim(coalesce(XinName::text, '') || ' ' || coalesce(zongE::text, ''))
        FROM DanBiao WHERE trim(coalesce(DanHao::text, '')) <> '' ORDER BY DanHao, DanBiaoID
        ON CONFLICT DO NOTHING)"),
    QStringLiteral(R"(INSERT INTO ReceiptNumbers (DanHao, FirstSavedAt, State, DanBiaoID, Summary)
        SELECT DISTINCT ON (DanHao) DanHao, DanDate, '已删除', DanBiaoID,
               trim(coalesce(XinName::text, '') || ' ' || coalesce(zongE::text, ''))
        FROM DanBiao_deleted WHERE trim(coalesce(DanHao::text, '')) <> '' ORDER BY DanHao, RecycleID
        ON CONFLICT DO NOTHING)"),
};

// Version 4: receipt books; what happened to a receipt after it was saved (voided, the
// receipt it reverses, how often printed), keyed as the receipt; a voided
// number stays 作废 in the register whatever happens to its receipt.
const QStringList kVersion4 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ReceiptState (
        DanBiaoID bigint PRIMARY KEY, VoidedAt text, VoidedBy citext COLLATE "C", VoidReason citext COLLATE "C",
        ReversalOf bigint, PrintCount integer NOT NULL DEFAULT 0, LastPrintedAt text))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS ReceiptState_ReversalOf ON ReceiptState (ReversalOf)"),
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ReceiptBooks (
        BookID bigserial PRIMARY KEY, FirstNumber citext COLLATE "C" NOT NULL, LastNumber citext COLLATE "C" NOT NULL,
        ReceivedBy citext COLLATE "C", ReceivedAt text, ReconciledAt text, ReconciledBy citext COLLATE "C"))"),
    QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_register_number() RETURNS trigger LANGUAGE plpgsql AS $$
        BEGIN
            IF TG_OP = 'UPDATE' AND NEW.DanHao IS NOT DISTINCT FROM OLD.DanHao
               AND NEW.XinName IS NOT DISTINCT FROM OLD.XinName AND NEW.zongE IS NOT DISTINCT FROM OLD.zongE THEN
                RETURN NEW;
            END IF;
            IF TG_OP IN ('UPDATE', 'DELETE') THEN
                IF TG_OP = 'DELETE' OR OLD.DanHao IS DISTINCT FROM NEW.DanHao THEN
                    UPDATE ReceiptNumbers SET State = '已删除'
                    WHERE DanHao = OLD.DanHao AND DanBiaoID = OLD.DanBiaoID AND State <> '作废';
                END IF;
                IF TG_OP = 'DELETE' THEN RETURN OLD; END IF;
            END IF;
            IF trim(coalesce(NEW.DanHao::text, '')) <> '' THEN
                INSERT INTO ReceiptNumbers (DanHao, FirstSavedAt, State, DanBiaoID, Summary)
                VALUES (NEW.DanHao, to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'),
                        CASE WHEN EXISTS (SELECT 1 FROM ReceiptState s WHERE s.DanBiaoID = NEW.DanBiaoID
                                          AND s.VoidedAt IS NOT NULL) THEN '作废' ELSE '有效' END,
                        NEW.DanBiaoID, trim(coalesce(NEW.XinName::text, '') || ' ' || coalesce(NEW.zongE::text, '')))
                ON CONFLICT (DanHao) DO UPDATE SET State = EXCLUDED.State, DanBiaoID = EXCLUDED.DanBiaoID,
                                                  Summary = EXCLUDED.Summary;
            END IF;
            RETURN NEW;
        END $$)"),
};

// The steps, from version 1 on.
// Version 5: accounts with roles, passwords hashed with Argon2id, and the
// failed logins that make a name wait.
const QStringList kVersion5 = addColumn(accountRecord(), QStringLiteral("PwdHash")) +
                              addColumn(accountRecord(), QStringLiteral("Role")) +
                              addColumn(accountRecord(), QStringLiteral("Disabled")) +
                              addColumn(accountRecord(), QStringLiteral("MustChange")) +
                              QStringList{QStringLiteral(R"(CREATE TABLE IF NOT EXISTS LoginFailures (
        UserName citext COLLATE "C" NOT NULL PRIMARY KEY, Failures integer NOT NULL DEFAULT 0, LockedUntil text))"),
                                          // Each log line says which database role wrote it, from which address, as
                                          // the server sees them; and no line is ever changed or removed.
                                          QStringLiteral("ALTER TABLE ActivityLog ADD COLUMN IF NOT EXISTS DbRole text "
                                                         "DEFAULT session_user"),
                                          QStringLiteral("ALTER TABLE ActivityLog ADD COLUMN IF NOT EXISTS Host text "
                                                         "DEFAULT host(inet_client_addr())"),
                                          QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_log_append_only() RETURNS trigger
        LANGUAGE plpgsql AS $$ BEGIN
            RAISE EXCEPTION 'ActivityLog: lines are only ever added, never changed or removed';
        END $$)"),
                                          QStringLiteral("DROP TRIGGER IF EXISTS ActivityLog_append_only ON ActivityLog"),
                                          QStringLiteral("CREATE TRIGGER ActivityLog_append_only BEFORE UPDATE OR DELETE ON "
                                                         "ActivityLog FOR EACH ROW EXECUTE FUNCTION "
                                                         "shouju_log_append_only()"),
                                          QStringLiteral("DROP TRIGGER IF EXISTS ActivityLog_no_truncate ON ActivityLog"),
                                          QStringLiteral("CREATE TRIGGER ActivityLog_no_truncate BEFORE TRUNCATE ON "
                                                         "ActivityLog FOR EACH STATEMENT EXECUTE FUNCTION "
                                                         "shouju_log_append_only()")};

// The recycle bins' ways out on a server, made with the records' columns at
// this step (a step that adds a column to a record makes them again).
QStringList recycleFunctions()
{
    QStringList statements;
    for (const RecordShape* record : {static_cast<const RecordShape*>(&receiptRecord()),
                                      static_cast<const RecordShape*>(&childRecord())}) {
        const QString columns = record->names().join(QStringLiteral(", "));
        statements << QStringLiteral(R"(CREATE OR REPLACE FUNCTION %1(p_ids bigint[]) RETURNS bigint
        LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
        DECLARE moved bigint;
        BEGIN
            INSERT INTO %2 (%3) SELECT %3 FROM %4 WHERE RecycleID = ANY (p_ids) ORDER BY RecycleID;
            GET DIAGNOSTICS moved = ROW_COUNT;
            DELETE FROM %4 WHERE RecycleID = ANY (p_ids);
            RETURN moved;
        END $$)")
                          .arg(restoreFunction(record->table), record->table, columns, record->recycleTable());
    }
    statements << QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_purge_recycled(p_table text, p_before text)
        RETURNS bigint LANGUAGE plpgsql SECURITY DEFINER SET search_path = public, pg_temp AS $$
        DECLARE purged bigint;
        BEGIN
            IF p_table = 'DanBiao' THEN
                DELETE FROM DanBiao_deleted WHERE DeletedAt < p_before;
            ELSIF p_table = 'you' THEN
                DELETE FROM you_deleted WHERE DeletedAt < p_before;
            ELSE
                RAISE EXCEPTION 'no recycle table for %', p_table;
            END IF;
            GET DIAGNOSTICS purged = ROW_COUNT;
            RETURN purged;
        END $$)")
               // The owner's alone: functions are everyone's unless taken back.
               << QStringLiteral("REVOKE ALL ON FUNCTION shouju_purge_recycled(text, text) FROM PUBLIC");
    return statements;
}

const QStringList kVersion5All = kVersion5 + recycleFunctions();

const std::vector<const QStringList*> kSteps = {&kVersion1, &kVersion2, &kVersion3, &kVersion4, &kVersion5All};

constexpr qint64 kSchemaLock = 0x7368'6f75'6a00;

Status failure(const QSqlError& error)
{
    // A user who may not create tables is told what the administrator runs.
    if (error.nativeErrorCode() == QStringLiteral("42501"))
        return Status::failure(ErrDatabase,
                               QStringLiteral("数据库用户没有在这个数据库中建表的权限。请数据库管理员用 "
                                              "shouju --server-sql 得到建表的 SQL，在这个数据库中运行，再给这个用户"
                                              "读写这些表和序列的权限。（%1）")
                                   .arg(error.databaseText().trimmed()));
    return Status::failure(ErrDatabase, error.text());
}

} // namespace

QString creationScript()
{
    QStringList script{QStringLiteral("BEGIN;"),
                       QStringLiteral("CREATE TABLE shouju_schema (version integer NOT NULL);")};
    for (const QStringList* step : kSteps)
        for (const QString& statement : *step)
            script << statement + u';';
    const auto literal = [](const QVariant& v) {
        return u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\'';
    };
    for (const auto& [sql, values] : templates::templateRows()) {
        QString filled;
        int next = 0;
        for (const QChar c : sql)
            filled += c == u'?' && next < values.size() ? literal(values[next++]) : QString(c);
        script << filled + u';';
    }
    script << QStringLiteral("INSERT INTO shouju_schema (version) VALUES (%1);").arg(kCurrentVersion);
    // The desks' role: what the program's actions need, and no more of the log than adding to it.
    script << QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                             "CREATE ROLE %1 NOLOGIN; END IF; END $$;")
                  .arg(kDeskRole)
           << QStringLiteral("GRANT SELECT ON shouju_schema TO %1;").arg(kDeskRole)
           << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON DanBiao, you, Admin, dataAbout, ReceiptNumbers, "
                             "ReceiptState, ReceiptBooks, LoginFailures TO %1;")
                  .arg(kDeskRole)
           << QStringLiteral("GRANT SELECT, INSERT ON DanBiao_deleted, you_deleted TO %1;").arg(kDeskRole)
           << QStringLiteral("GRANT SELECT, INSERT ON ActivityLog TO %1;").arg(kDeskRole)
           << QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %1;").arg(kDeskRole)
           << QStringLiteral("COMMIT;")
           << QStringLiteral("-- Then make each desk's login a member of %1, e.g. for the login shouju:").arg(kDeskRole)
           << QStringLiteral("-- grant %1 to shouju;").arg(kDeskRole);
    return script.join(u'\n') + u'\n';
}

Status upgrade(const QSqlDatabase& db, bool* limitsSet)
{
    {
        // The usual case, a database of the current version: one round trip
        // with the session's limits. (A failure there undoes the limits too:
        // the two run as one implicit transaction.)
        Statement first(db);
        first.prepare(dialect::sessionLimitsSql());
        const bool current = first.execLater() && first.exec(QStringLiteral("select version from shouju_schema")) &&
                             first.next() && first.value(0).toInt() >= kCurrentVersion;
        if (limitsSet)
            *limitsSet = current;
        if (current)
            return Status::success();
    }
    QSqlQuery query(db);
    const auto readVersion = [&query]() -> std::optional<int> {
        // Read from the catalog's rows (not its cache), so that tables another
        // connection has just committed are seen.
        if (!query.exec(QStringLiteral("select exists (select 1 from pg_catalog.pg_class c join pg_catalog.pg_namespace "
                                       "n on n.oid = c.relnamespace where c.relname = 'shouju_schema' and n.nspname "
                                       "= current_schema())")) ||
            !query.next())
            return std::nullopt;
        if (!query.value(0).toBool())
            return 0;
        if (!query.exec(QStringLiteral("select version from shouju_schema")) || !query.next())
            return std::nullopt;
        return query.value(0).toInt();
    };
    const std::optional<int> seen = readVersion();
    if (!seen)
        return failure(query.lastError());
    if (*seen >= kCurrentVersion)
        return Status::success();
    QSqlDatabase conn = db;
    if (!conn.transaction())
        return failure(conn.lastError());
    const auto fail = [&](const QSqlError& error) {
        const Status result = failure(error);
        conn.rollback();
        return result;
    };
    // Two computers meeting a new database at once: one gives it the tables,
    // the other waits for it and then finds them.
    if (!query.exec(QStringLiteral("select pg_advisory_xact_lock(%1)").arg(kSchemaLock)))
        return fail(query.lastError());
    const std::optional<int> current = readVersion();
    if (!current)
        return fail(query.lastError());
    int version = *current;
    if (version >= kCurrentVersion) {
        conn.commit();
        return Status::success();
    }
    if (version == 0 && (!query.exec(QStringLiteral("CREATE TABLE shouju_schema (version integer NOT NULL)")) ||
                         !query.exec(QStringLiteral("INSERT INTO shouju_schema (version) VALUES (0)"))))
        return fail(query.lastError());
    for (; version < kCurrentVersion; ++version) {
        for (const QString& statement : *kSteps[std::size_t(version)])
            if (!query.exec(statement))
                return fail(query.lastError());
        if (version == 0 && !templates::insertTemplateRows(query))
            return fail(query.lastError());
    }
    query.prepare(QStringLiteral("UPDATE shouju_schema SET version = ?"));
    query.addBindValue(version);
    if (!query.exec())
        return fail(query.lastError());
    if (!conn.commit())
        return fail(conn.lastError());
    return Status::success();
}

QString restoreFunction(const QString& table)
{
    return QStringLiteral("shouju_restore_") + table.toLower();
}

QStringList addColumn(const RecordShape& record, const QString& column)
{
    const ColumnShape* shape = record.column(column);
    Q_ASSERT(shape);
    const QString type = shape->kind == ColumnKind::Key    ? QStringLiteral("bigint")
                         : shape->kind == ColumnKind::Flag ? QStringLiteral("integer NOT NULL DEFAULT 0")
                         : shape->has(Exact)               ? QStringLiteral("text")
                                                           : QStringLiteral("citext COLLATE \"C\"");
    QStringList statements;
    for (const QString& table : record.tables())
        statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3").arg(table, shape->sql(), type);
    return statements;
}

} // namespace shouju::serverschema
