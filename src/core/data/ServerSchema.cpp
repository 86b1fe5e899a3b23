#include "core/data/ServerSchema.h"
#include "core/data/Schema.h"

#include "core/data/BooksRules.h"
#include "core/data/Dialect.h"
#include "core/data/ServerAccounts.h"
#include "core/data/Statement.h"
#include "core/records/Account.h"
#include "core/records/Child.h"
#include "core/records/FeePlan.h"
#include "core/records/Receipt.h"
#include "core/records/Record.h"
#include "core/text/PasswordDigest.h"
#include "core/text/PasswordHash.h"
#include "core/base/Rights.h"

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

// Version 6: the accounts behind functions. The desks' role may not read the
// account table at all: a login sends the hashes the typed password makes
// under the account's stored settings (salt and limits, which are no secret),
// and the server compares them, counts the failures and answers only yes or
// no and the role. A name without an account gets settings made from a
// secret only the owner can read, the same each time, so that asking for
// them says nothing about the name. An administrator's changes carry the
// administrator's proof.
QStringList accountFunctions()
{
    const QString settingsHead = QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=1$")
                                     .arg(passwordhash::kMemoryKiB)
                                     .arg(passwordhash::kPasses);
    const QString administrator = QStringLiteral("'%1'").arg(role::kAdministrator);
    const QString roles = u'\'' + role::all().join(QStringLiteral("', '")) + u'\'';
    // The columns of a login's answer; flags as integers (read the same by every client).
    const QString answer = QStringLiteral("outcome text, account_id bigint, user_name text, account_role text, "
                                          "must_change integer, is_legacy integer, wait_seconds bigint");
    const QString definer = QStringLiteral("SECURITY DEFINER SET search_path = public, pg_temp");
    QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS shouju_secret (value text NOT NULL)"),
        QStringLiteral("INSERT INTO shouju_secret (value) SELECT md5(random()::text || clock_timestamp()::text || "
                       "random()::text) WHERE NOT EXISTS (SELECT 1 FROM shouju_secret)"),
        QStringLiteral("REVOKE ALL ON shouju_secret FROM PUBLIC"),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_login_settings(p_name citext) RETURNS SETOF text
        LANGUAGE plpgsql STABLE %1 AS $fn$
        DECLARE stored text; n integer := 0; secret text;
        BEGIN
            SELECT value INTO secret FROM shouju_secret LIMIT 1;
            FOR stored IN SELECT coalesce(PwdHash, '') FROM Admin WHERE UserName = p_name ORDER BY ID LOOP
                n := n + 1;
                IF stored LIKE '$argon2id$%' THEN
                    RETURN NEXT regexp_replace(stored, '[$][^$]*$', '');
                ELSE
                    RETURN NEXT '%2' || rtrim(encode(decode(md5(secret || lower(p_name::text) || n), 'hex'),
                                                  'base64'), '=');
                END IF;
            END LOOP;
            IF n = 0 THEN
                RETURN NEXT '%2' || rtrim(encode(decode(md5(secret || lower(p_name::text) || 1), 'hex'), 'base64'),
                                          '=');
            END IF;
        END $fn$)")
            .arg(definer, settingsHead),
        // Refused at once while the name waits; five failures in a row: 30 s, doubling, at most 15 min.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_login(p_name citext, p_hashes text[], p_digest text)
        RETURNS TABLE (%1) LANGUAGE plpgsql %2 AS $fn$
        DECLARE failed record; failures integer := 0; found_account record; wait bigint;
        BEGIN
            SELECT f.Failures, f.LockedUntil INTO failed FROM LoginFailures f WHERE f.UserName = p_name FOR UPDATE;
            IF FOUND THEN
                failures := failed.Failures;
                IF coalesce(failed.LockedUntil, '') <> '' AND failed.LockedUntil::timestamp > localtimestamp THEN
                    RETURN QUERY SELECT 'waiting'::text, 0::bigint, ''::text, ''::text, 0, 0,
                        greatest(1, ceil(extract(epoch FROM failed.LockedUntil::timestamp - localtimestamp)))::bigint;
                    RETURN;
                END IF;
            END IF;
            SELECT a.ID AS id, a.UserName::text AS name, coalesce(a.Role::text, '') AS role,
                   a.MustChange AS must, CASE WHEN coalesce(a.PwdHash, '') = '' THEN 1 ELSE 0 END AS old_digest
                INTO found_account FROM Admin a
                WHERE a.UserName = p_name AND a.Disabled = 0
                  AND ((coalesce(a.PwdHash, '') <> '' AND a.PwdHash = ANY (p_hashes))
                       OR (coalesce(a.PwdHash, '') = '' AND coalesce(a.Pwd, '') <> '' AND a.Pwd = p_digest))
                ORDER BY a.ID LIMIT 1;
            IF NOT FOUND THEN
                failures := failures + 1;
                wait := CASE WHEN failures <= 4 THEN 0 ELSE least(30::bigint << least(failures - 5, 10), 900) END;
                INSERT INTO LoginFailures (UserName, Failures, LockedUntil) VALUES (p_name, failures,
                    CASE WHEN wait > 0 THEN to_char(localtimestamp + make_interval(secs => wait),
                                                    'YYYY-MM-DD HH24:MI:SS') ELSE '' END)
                ON CONFLICT (UserName) DO UPDATE SET Failures = EXCLUDED.Failures, LockedUntil = EXCLUDED.LockedUntil;
                RETURN QUERY SELECT 'refused'::text, 0::bigint, ''::text, ''::text, 0, 0, wait;
                RETURN;
            END IF;
            DELETE FROM LoginFailures WHERE UserName = p_name;
            RETURN QUERY SELECT 'accepted'::text, found_account.id, found_account.name, found_account.role,
                                found_account.must, found_account.old_digest, 0::bigint;
        END $fn$)")
            .arg(answer, definer),
        // An old digest, once it opened, is replaced by the password's hash (made at the desk).
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_upgrade_password(p_id bigint, p_digest text, p_hash text)
        RETURNS integer LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF p_hash NOT LIKE '$argon2id$%' THEN RETURN 0; END IF;
            UPDATE Admin SET PwdHash = p_hash, Pwd = '' WHERE ID = p_id AND coalesce(PwdHash, '') = ''
                AND coalesce(Pwd, '') <> '' AND Pwd = p_digest;
            RETURN CASE WHEN FOUND THEN 1 ELSE 0 END;
        END $fn$)")
            .arg(definer),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_change_password(p_name citext, p_hashes text[],
            p_digest text, p_hash text) RETURNS TABLE (%1) LANGUAGE plpgsql %2 AS $fn$
        DECLARE checked record;
        BEGIN
            SELECT * INTO checked FROM shouju_login(p_name, p_hashes, p_digest);
            IF checked.outcome = 'accepted' THEN
                IF p_hash NOT LIKE '$argon2id$%' THEN RAISE EXCEPTION 'not a password hash'; END IF;
                UPDATE Admin SET PwdHash = p_hash, Pwd = '', MustChange = 0 WHERE ID = checked.account_id;
                checked.must_change := 0;
            END IF;
            RETURN QUERY SELECT checked.outcome, checked.account_id, checked.user_name, checked.account_role,
                                checked.must_change, checked.is_legacy, checked.wait_seconds;
        END $fn$)")
            .arg(answer, definer),
        // The published password is never hashed (it is no secret), so its digest shows where it still opens.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_published_password_valid() RETURNS integer
        LANGUAGE sql STABLE %1 AS $fn$
            SELECT CASE WHEN EXISTS (SELECT 1 FROM Admin WHERE Disabled = 0 AND coalesce(PwdHash, '') = ''
                                     AND Pwd = '%2') THEN 1 ELSE 0 END
        $fn$)")
            .arg(definer, PasswordDigest(kPublishedPassword)),
        // Every change an administrator makes checks the administrator first (a failure counts as a login's).
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_is_administrator(p_name citext, p_hashes text[],
            p_digest text) RETURNS boolean LANGUAGE plpgsql %1 AS $fn$
        DECLARE checked record;
        BEGIN
            SELECT * INTO checked FROM shouju_login(p_name, p_hashes, p_digest);
            RETURN checked.outcome = 'accepted' AND checked.must_change = 0
                   AND coalesce(nullif(trim(checked.account_role), ''), %2) = %2;
        END $fn$)")
            .arg(definer, administrator),
        // Nothing when the administrator is not confirmed (there is always one account).
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_accounts(p_name citext, p_hashes text[], p_digest text)
        RETURNS TABLE (account_id bigint, user_name text, account_role text, disabled integer, must_change integer)
        LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF shouju_is_administrator(p_name, p_hashes, p_digest) THEN
                RETURN QUERY SELECT a.ID, a.UserName::text, coalesce(a.Role::text, ''), a.Disabled, a.MustChange
                             FROM Admin a ORDER BY a.UserName, a.ID;
            END IF;
        END $fn$)")
            .arg(definer),
        // The new account's key, or why not: 'refused', 'invalid', 'exists'.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_add_account(p_name citext, p_hashes text[], p_digest text,
            p_user citext, p_hash text, p_role text) RETURNS text LANGUAGE plpgsql %1 AS $fn$
        DECLARE new_id bigint;
        BEGIN
            IF NOT shouju_is_administrator(p_name, p_hashes, p_digest) THEN RETURN 'refused'; END IF;
            IF p_hash NOT LIKE '$argon2id$%' OR p_role NOT IN (%2) OR trim(p_user::text) = '' THEN
                RETURN 'invalid';
            END IF;
            LOCK TABLE Admin IN SHARE ROW EXCLUSIVE MODE;
            IF EXISTS (SELECT 1 FROM Admin WHERE UserName = p_user) THEN RETURN 'exists'; END IF;
            INSERT INTO Admin (UserName, Pwd, PwdHash, Role, Disabled, MustChange)
                VALUES (p_user, '', p_hash, p_role, 0, 1) RETURNING ID INTO new_id;
            RETURN new_id::text;
        END $fn$)")
            .arg(definer, roles),
        // 'ok', or why not: 'refused', 'invalid', 'notfound', 'lastadmin'.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_change_account(p_name citext, p_hashes text[],
            p_digest text, p_id bigint, p_role text, p_disabled integer) RETURNS text LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF NOT shouju_is_administrator(p_name, p_hashes, p_digest) THEN RETURN 'refused'; END IF;
            IF p_role NOT IN (%2) OR p_disabled NOT IN (0, 1) THEN RETURN 'invalid'; END IF;
            LOCK TABLE Admin IN SHARE ROW EXCLUSIVE MODE;
            IF NOT EXISTS (SELECT 1 FROM Admin WHERE ID = p_id) THEN RETURN 'notfound'; END IF;
            IF NOT EXISTS (SELECT 1 FROM Admin WHERE CASE WHEN ID = p_id THEN p_role = %3 AND p_disabled = 0
                           ELSE Disabled = 0 AND coalesce(nullif(trim(Role::text), ''), %3) = %3 END) THEN
                RETURN 'lastadmin';
            END IF;
            UPDATE Admin SET Role = p_role, Disabled = p_disabled WHERE ID = p_id;
            RETURN 'ok';
        END $fn$)")
            .arg(definer, roles, administrator),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_reset_password(p_name citext, p_hashes text[],
            p_digest text, p_id bigint, p_hash text) RETURNS text LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF NOT shouju_is_administrator(p_name, p_hashes, p_digest) THEN RETURN 'refused'; END IF;
            IF p_hash NOT LIKE '$argon2id$%' THEN RETURN 'invalid'; END IF;
            UPDATE Admin SET PwdHash = p_hash, Pwd = '', MustChange = 1 WHERE ID = p_id;
            RETURN CASE WHEN FOUND THEN 'ok' ELSE 'notfound' END;
        END $fn$)")
            .arg(definer),
        // Anyone may ask for a login at start-up; only an administrator may stop asking.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_set_show_login(p_name citext, p_hashes text[],
            p_digest text, p_value text) RETURNS text LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF trim(p_value) <> '1' AND NOT shouju_is_administrator(p_name, p_hashes, p_digest) THEN
                RETURN 'refused';
            END IF;
            UPDATE dataAbout SET showloginYES = p_value;
            RETURN 'ok';
        END $fn$)")
            .arg(definer),
        // An existing desk role loses what it could read and write of the accounts.
        QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                       "REVOKE ALL ON Admin, LoginFailures FROM %1; REVOKE INSERT, UPDATE, DELETE ON dataAbout FROM %1; "
                       "END IF; END $$")
            .arg(kDeskRole),
    };
    return statements;
}

const QStringList kVersion6 = accountFunctions();

// Version 7: how each receipt was paid and who first saved it; the days closed.
const QStringList kVersion7 =
    addColumn(receiptRecord(), QStringLiteral("PayMethod")) + addColumn(receiptRecord(), QStringLiteral("SavedBy")) +
    recycleFunctions() +
    QStringList{QStringLiteral(R"(CREATE TABLE IF NOT EXISTS DayCloses (
        CloseID bigserial PRIMARY KEY, Day text NOT NULL, Cashier citext COLLATE "C" NOT NULL DEFAULT '',
        Receipts bigint NOT NULL DEFAULT 0, Total text, CashTotal text, MethodTotals text, CashCounted text,
        Difference text, ClosedBy citext COLLATE "C", ClosedAt text, ReopenedAt text, ReopenedBy citext COLLATE "C",
        ReopenReason text))"),
                QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS DayCloses_open ON DayCloses (Day, Cashier) "
                               "WHERE ReopenedAt IS NULL"),
                QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                               "GRANT SELECT, INSERT, UPDATE ON DayCloses TO %1; "
                               "GRANT USAGE, SELECT ON SEQUENCE daycloses_closeid_seq TO %1; END IF; END $$")
                    .arg(kDeskRole)};

// Version 8: what each class owes per period (收费标准), from a day on.
const QStringList kVersion8 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS FeePlans (
        PlanID bigserial PRIMARY KEY, BanJi citext COLLATE "C" NOT NULL, PeriodKind citext COLLATE "C" NOT NULL,
        ValidFrom text NOT NULL, fei1 citext COLLATE "C", fei2 citext COLLATE "C", fei3 citext COLLATE "C",
        fei4 citext COLLATE "C", fei5 citext COLLATE "C", fei6 citext COLLATE "C", SiblingPercent citext COLLATE "C",
        SiblingColumn citext COLLATE "C"))"),
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS FeePlans_from ON FeePlans (BanJi, PeriodKind, ValidFrom)"),
    QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                   "GRANT SELECT, INSERT, UPDATE ON FeePlans TO %1; "
                   "GRANT USAGE, SELECT ON SEQUENCE feeplans_planid_seq TO %1; END IF; END $$")
        .arg(kDeskRole),
};

// Version 9: bills (应收) and their reduction lines.
const QStringList kVersion9 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS Bills (
        BillID bigserial PRIMARY KEY, YouID bigint NOT NULL, PeriodKind citext COLLATE "C" NOT NULL,
        Period citext COLLATE "C" NOT NULL, PlanID bigint, fei1 citext COLLATE "C", fei2 citext COLLATE "C",
        fei3 citext COLLATE "C", fei4 citext COLLATE "C", fei5 citext COLLATE "C", fei6 citext COLLATE "C",
        CreatedAt text, CreatedBy citext COLLATE "C"))"),
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS Bills_child_period ON Bills (YouID, PeriodKind, Period)"),
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS BillReductions (
        ReductionID bigserial PRIMARY KEY, BillID bigint NOT NULL, FeeColumn integer NOT NULL, Amount text NOT NULL,
        Reason citext COLLATE "C", CreatedAt text, CreatedBy citext COLLATE "C"))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS BillReductions_bill ON BillReductions (BillID)"),
    QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                   "GRANT SELECT, INSERT, UPDATE ON Bills, BillReductions TO %1; "
                   "GRANT USAGE, SELECT ON SEQUENCE bills_billid_seq, billreductions_reductionid_seq TO %1; "
                   "END IF; END $$")
        .arg(kDeskRole),
};

// Version 10: the day a child left (离园); the recycle bin's way back takes the new column.
const QStringList kVersion10 = addColumn(childRecord(), QStringLiteral("LeaveDate")) + recycleFunctions();

// Version 11: what paid the bills (BillID 0: the child's credit) and the reductions a child keeps.
const QStringList kVersion11 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS BillPayments (
        PaymentID bigserial PRIMARY KEY, DanBiaoID bigint NOT NULL, YouID bigint NOT NULL, BillID bigint NOT NULL,
        FeeColumn integer NOT NULL, Amount text NOT NULL, CreatedAt text, CreatedBy citext COLLATE "C"))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS BillPayments_receipt ON BillPayments (DanBiaoID)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS BillPayments_child ON BillPayments (YouID)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS BillPayments_bill ON BillPayments (BillID)"),
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS StandingReductions (
        StandingID bigserial PRIMARY KEY, YouID bigint NOT NULL, FeeColumn integer NOT NULL, Amount text,
        Percent text, FromDate text NOT NULL, ToDate text, Reason citext COLLATE "C", CreatedAt text,
        CreatedBy citext COLLATE "C"))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS StandingReductions_child ON StandingReductions (YouID)"),
    QStringLiteral("ALTER TABLE BillReductions ADD COLUMN IF NOT EXISTS StandingID bigint"),
    QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                   "GRANT SELECT, INSERT, UPDATE, DELETE ON BillPayments, StandingReductions TO %1; "
                   "GRANT USAGE, SELECT ON SEQUENCE billpayments_paymentid_seq, "
                   "standingreductions_standingid_seq TO %1; END IF; END $$")
        .arg(kDeskRole),
};

// Version 12: attendance and the meal fund; a plan's meal refund rule.
const QStringList kVersion12 =
    QStringList{
        QStringLiteral("CREATE TABLE IF NOT EXISTS SchoolDays (Day text PRIMARY KEY, Kind citext COLLATE \"C\" NOT NULL)"),
        QStringLiteral(R"(CREATE TABLE IF NOT EXISTS Attendance (
            YouID bigint NOT NULL, Day text NOT NULL, Mark citext COLLATE "C" NOT NULL, ChangedAt text,
            ChangedBy citext COLLATE "C", PRIMARY KEY (YouID, Day)))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS Attendance_day ON Attendance (Day)"),
        QStringLiteral(R"(CREATE TABLE IF NOT EXISTS MealSettlements (
            SettleID bigserial PRIMARY KEY, YouID bigint NOT NULL, Month text NOT NULL, Days integer NOT NULL,
            Amount text NOT NULL, CreatedAt text, CreatedBy citext COLLATE "C"))"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS MealSettlements_month ON MealSettlements (Month, YouID)"),
        QStringLiteral(R"(CREATE TABLE IF NOT EXISTS MealSpending (
            SpendID bigserial PRIMARY KEY, Day text NOT NULL, Supplier citext COLLATE "C", Amount text NOT NULL,
            CreatedAt text, CreatedBy citext COLLATE "C"))"),
        QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                       "GRANT SELECT, INSERT, UPDATE, DELETE ON SchoolDays, Attendance, MealSpending TO %1; "
                       "GRANT SELECT, INSERT ON MealSettlements TO %1; "
                       "GRANT USAGE, SELECT ON SEQUENCE mealsettlements_settleid_seq, mealspending_spendid_seq TO %1; "
                       "END IF; END $$")
            .arg(kDeskRole),
    } +
    addColumn(feePlanRecord(), QStringLiteral("MealPrice")) + addColumn(feePlanRecord(), QStringLiteral("MealMinRun")) +
    addColumn(feePlanRecord(), QStringLiteral("MealSickOnly"));

// Version 13: the books' rules, the server's stamps and the change log (see BooksRules.h).
const QStringList kVersion13 = booksrules::serverStep() + serveraccounts::step();

// Version 14: initials for every character of a name, given by the program (schema::recomputeInitials).
const QStringList kVersion14;

// Version 15: each payment notice given, per bill.
const QStringList kVersion15 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS BillNotices (
        NoticeID bigserial PRIMARY KEY, BillID bigint NOT NULL, YouID bigint NOT NULL, Round integer NOT NULL,
        CreatedAt text, CreatedBy citext COLLATE "C"))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS BillNotices_bill ON BillNotices (BillID)"),
    QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                   "GRANT SELECT, INSERT ON BillNotices TO %1; "
                   "GRANT USAGE, SELECT ON SEQUENCE billnotices_noticeid_seq TO %1; END IF; END $$")
        .arg(kDeskRole),
};

// Version 16: a receipt's transaction number (交易单号), one receipt per number; the recycle bin's way back takes it.
const QStringList kVersion16 =
    addColumn(receiptRecord(), QStringLiteral("TxnNo")) + recycleFunctions() +
    QStringList{QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS DanBiao_txn ON DanBiao (TxnNo) WHERE TxnNo IS NOT NULL "
                               "AND TxnNo <> ''")};

// Version 17: the payment platforms' statement lines as imported.
const QStringList kVersion17 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS PlatformLines (
        LineID bigserial PRIMARY KEY, Source text NOT NULL, Method text NOT NULL, TxnNo text NOT NULL,
        PaidAt text NOT NULL, Day text NOT NULL, Amount text NOT NULL, Counterpart text, Memo text, RefundOf text,
        ImportedAt text, ImportedBy citext COLLATE "C"))"),
    QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS PlatformLines_txn ON PlatformLines (Source, TxnNo)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS PlatformLines_day ON PlatformLines (Day)"),
    QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                   "GRANT SELECT, INSERT ON PlatformLines TO %1; "
                   "GRANT USAGE, SELECT ON SEQUENCE platformlines_lineid_seq TO %1; END IF; END $$")
        .arg(kDeskRole),
};

// Version 18: a child's moves between classes and out of the school; the free final year's rule on a plan.
const QStringList kVersion18 = addColumn(feePlanRecord(), QStringLiteral("FreeYear")) + QStringList{
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS ClassMoves (
        MoveID bigserial PRIMARY KEY, BatchID bigint NOT NULL, YouID bigint NOT NULL, Day text NOT NULL,
        Kind text NOT NULL, FromClass text, ToClass text, PrevLeaveDate text, Bills text, Reason text, CreatedAt text,
        CreatedBy citext COLLATE "C", UndoneAt text, UndoneBy citext COLLATE "C"))"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS ClassMoves_child ON ClassMoves (YouID)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS ClassMoves_batch ON ClassMoves (BatchID)"),
    QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                   "GRANT SELECT, INSERT, UPDATE ON ClassMoves TO %1; "
                   "GRANT USAGE, SELECT ON SEQUENCE classmoves_moveid_seq TO %1; END IF; END $$")
        .arg(kDeskRole),
};

const std::vector<const QStringList*> kSteps = {&kVersion1, &kVersion2, &kVersion3,  &kVersion4,  &kVersion5All,
                                                &kVersion6, &kVersion7, &kVersion8,  &kVersion9,  &kVersion10,
                                                &kVersion11, &kVersion12, &kVersion13, &kVersion14, &kVersion15, &kVersion16,
                                                &kVersion17, &kVersion18};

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

QString creationScript(const QString& firstPassword)
{
    // psql stops at the first error rather than going on (and exiting 0) after a rollback.
    QStringList script{QStringLiteral("\\set ON_ERROR_STOP on"), QStringLiteral("BEGIN;"),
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
    script << serveraccounts::firstPasswordStatement(firstPassword);
    script << QStringLiteral("INSERT INTO shouju_schema (version) VALUES (%1);").arg(kCurrentVersion);
    // The desks' role: what the program's actions need, and no more of the log than adding to it.
    script << QStringLiteral("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = '%1') THEN "
                             "CREATE ROLE %1 NOLOGIN; END IF; END $$;")
                  .arg(kDeskRole)
           // The accounts only through the functions; the login option read here, changed through one.
           << booksrules::deskGrants(kDeskRole).join(QStringLiteral(";\n")) + u';'
           << QStringLiteral("COMMIT;")
           << QStringLiteral("-- Then make each desk's login a member of %1, e.g. for the login shouju:").arg(kDeskRole)
           << QStringLiteral("-- grant %1 to shouju;").arg(kDeskRole);
    return script.join(u'\n') + u'\n';
}

Status upgrade(const QSqlDatabase& db, bool* limitsSet, const std::function<QString()>& firstPassword)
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
    // Asked before the transaction: a prompt never holds a lock.
    const QString first = *seen == 0 && firstPassword ? firstPassword() : QString();
    if (*seen == 0 && first.isEmpty())
        return Status::failure(ErrInvalidArgument, serveraccounts::firstPasswordMissing());
    QSqlDatabase conn = db;
    if (!conn.transaction())
        return failure(conn.lastError());
    const auto fail = [&](const QSqlError& error) {
        const Status result = failure(error);
        conn.rollback();
        return result;
    };
    // The steps' notices (a trigger dropped that was not there) are no news for the office.
    if (!query.exec(QStringLiteral("SET LOCAL client_min_messages = warning")))
        return fail(query.lastError());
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
        if (version == 13)
            if (const Status initials = schema::recomputeInitials(query); !initials) {
                conn.rollback();
                return initials;
            }
    }
    // What a step or a copy left as credentials is wrapped; a new store's admin gets its first password.
    if (const Status secured = serveraccounts::secure(conn, [&first] { return first; }); !secured) {
        conn.rollback();
        return secured;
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
