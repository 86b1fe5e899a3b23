/*
 * Sets up account handling for the PostgreSQL server store. step() returns the upgrade statements
 * that create SECURITY DEFINER functions for login, sessions, passwords and account management,
 * and secure() then moves the Admin table's stored passwords into the keyed verifier form those
 * functions check. A login takes three calls: shouju_login_settings gives the salt and parameters
 * for a name, shouju_login_attempt records the counted check and returns a handle, and
 * shouju_login_answer, once that transaction has committed, gives the outcome and a session token.
 * Later calls prove themselves with that token. secure() calls shouju_verifier, so step()'s
 * statements must have run first.
 */
#include "core/data/ServerAccounts.h"

#include "core/base/Prompter.h"
#include "core/base/Rights.h"
#include "core/data/Statement.h"
#include "core/records/Account.h"
#include "core/text/PasswordDigest.h"
#include "core/text/PasswordHash.h"

#include <QSqlError>
#include <QVariant>

#include <vector>

namespace shouju::serveraccounts {

namespace {

// The clause each function is created with. The function runs with its owner's rights, and its
// search path names public before pg_temp, so unqualified tables resolve to public ones rather
// than to temporary objects a caller created.
QString definer()
{
    return QStringLiteral("SECURITY DEFINER SET search_path = public, pg_temp");
}

// The columns of a login's answer; flags as integers (read the same by every client).
QString answerColumns()
{
    // Shared by shouju_login_answer and shouju_change_password so both return rows of the same
    // shape; the two flags are 0 or 1.
    return QStringLiteral("outcome text, account_id bigint, user_name text, account_role text, must_change integer, "
                          "is_legacy integer, wait_seconds bigint, token text");
}

} // namespace

// The statements run in order, and later ones call functions made by earlier ones: shouju_verifier
// comes before the UPDATE of Admin and the login functions, and shouju_session_account comes
// before shouju_is_administrator. Reordering them would fail on a missing function.
QStringList step()
{
    // The administrator role as a quoted SQL literal, compared against Admin.Role in the functions
    // below.
    const QString administrator = QStringLiteral("'%1'").arg(role::kAdministrator);
    // All roles as quoted literals for an IN clause; roles named A and B give 'A', 'B'.
    const QString roles = u'\'' + role::all().join(QStringLiteral("', '")) + u'\'';
    // The head of an argon2id settings string, with the parameters passwordhash uses.
    // shouju_login_settings puts a made-up salt after it for a name with no usable hash, so such a
    // name answers in the same form as a real account.
    const QString settingsHead = QStringLiteral("$argon2id$v=19$m=%1,t=%2,p=1$")
                                     .arg(passwordhash::kMemoryKiB)
                                     .arg(passwordhash::kPasses);
    // Stored hashes take two forms: 'sv:' for an argon2id hash of the password and 'sd:' for one
    // of an old digest. shouju_verifier keeps the settings (the hash with its last $-part cut off)
    // and adds D, the unpadded base64 SHA-256 of the secret followed by the whole hash. So
    // '$argon2id$v=19$m=M,t=T,p=1$S$H' is kept as 'sv:$argon2id$v=19$m=M,t=T,p=1$S$D', and H
    // itself is not stored. In the lockout, failures 1 to 4 wait 0; later failures wait 30 shifted
    // left by (failures minus 5), capped at 900. The 5th failure waits 30 s, the 9th 480 s, and
    // the 10th on 900 s.
    return {
        // The functions that took a password's hash as proof give way to the session's token.
        QStringLiteral("DROP FUNCTION IF EXISTS shouju_login(citext, text[], text), "
                       "shouju_change_password(citext, text[], text, text), "
                       "shouju_upgrade_password(bigint, text, text), shouju_is_administrator(citext, text[], text), "
                       "shouju_accounts(citext, text[], text), "
                       "shouju_add_account(citext, text[], text, citext, text, text), "
                       "shouju_change_account(citext, text[], text, bigint, text, integer), "
                       "shouju_reset_password(citext, text[], text, bigint, text), "
                       "shouju_set_show_login(citext, text[], text, text)"),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_verifier(p_hash text, p_kind text) RETURNS text
        LANGUAGE sql STABLE %1 AS $fn$
            SELECT p_kind || ':' || regexp_replace(p_hash, '[$][^$]*$', '') || '$' ||
                   rtrim(encode(sha256(convert_to((SELECT value FROM shouju_secret LIMIT 1) || p_hash, 'UTF8')),
                                'base64'), '=')
        $fn$)")
            .arg(definer()),
        // An oracle of the verifier would let a stolen table be searched without a login's count.
        QStringLiteral("REVOKE ALL ON FUNCTION shouju_verifier(text, text) FROM PUBLIC"),
        QStringLiteral("UPDATE Admin SET PwdHash = shouju_verifier(PwdHash, 'sv') WHERE PwdHash LIKE '$argon2id$%'"),
        // Their clock was the session's; counts begin again by the server's clock in UTC.
        QStringLiteral("DELETE FROM LoginFailures"),
        QStringLiteral(R"(CREATE TABLE IF NOT EXISTS LoginAttempts (
            Handle uuid PRIMARY KEY DEFAULT gen_random_uuid(), Txn xid8 NOT NULL DEFAULT pg_current_xact_id(),
            At timestamptz NOT NULL DEFAULT clock_timestamp(), UserName citext COLLATE "C", Outcome text NOT NULL,
            AccountID bigint, WaitSeconds bigint NOT NULL DEFAULT 0))"),
        QStringLiteral("REVOKE ALL ON LoginAttempts FROM PUBLIC"),
        QStringLiteral(R"(CREATE TABLE IF NOT EXISTS LoginSessions (
            TokenHash text PRIMARY KEY, AccountID bigint NOT NULL,
            Issued timestamptz NOT NULL DEFAULT clock_timestamp(), Expires timestamptz NOT NULL))"),
        QStringLiteral("REVOKE ALL ON LoginSessions FROM PUBLIC"),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_login_settings(p_name citext) RETURNS SETOF text
        LANGUAGE plpgsql STABLE %1 AS $fn$
        DECLARE stored text; n integer := 0; secret text;
        BEGIN
            SELECT value INTO secret FROM shouju_secret LIMIT 1;
            FOR stored IN SELECT coalesce(PwdHash, '') FROM Admin WHERE UserName = p_name ORDER BY ID LOOP
                n := n + 1;
                IF stored LIKE 'sv:$argon2id$%' THEN
                    RETURN NEXT regexp_replace(substr(stored, 4), '[$][^$]*$', '');
                ELSIF stored LIKE 'sd:$argon2id$%' THEN
                    RETURN NEXT 'digest:' || regexp_replace(substr(stored, 4), '[$][^$]*$', '');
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
            .arg(definer(), settingsHead),
        // The check, counted; its answer waits until this has been committed.
        // Refused at once while the name waits; five failures in a row: 30 s,
        // doubling, at most 15 min. One hash per account of the name, no more.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_login_attempt(p_name citext, p_hashes text[]) RETURNS uuid
        LANGUAGE plpgsql %1 AS $fn$
        DECLARE failed record; failures integer := 0; found_id bigint; wait bigint; accounts integer; made uuid;
                now_utc timestamp := clock_timestamp() AT TIME ZONE 'UTC';
        BEGIN
            SELECT f.Failures, f.LockedUntil INTO failed FROM LoginFailures f WHERE f.UserName = p_name FOR UPDATE;
            IF FOUND THEN
                failures := failed.Failures;
                IF coalesce(failed.LockedUntil, '') <> '' AND failed.LockedUntil::timestamp > now_utc THEN
                    INSERT INTO LoginAttempts (UserName, Outcome, WaitSeconds)
                    VALUES (p_name, 'waiting',
                            greatest(1, ceil(extract(epoch FROM failed.LockedUntil::timestamp - now_utc)))::bigint)
                    RETURNING Handle INTO made;
                    RETURN made;
                END IF;
            END IF;
            SELECT count(*) INTO accounts FROM Admin WHERE UserName = p_name;
            IF p_hashes IS NOT NULL AND cardinality(p_hashes) BETWEEN 1 AND greatest(accounts, 1) THEN
                SELECT a.ID INTO found_id FROM Admin a
                WHERE a.UserName = p_name AND a.Disabled = 0
                  AND ((a.PwdHash LIKE 'sv:%' AND a.PwdHash = ANY (SELECT shouju_verifier(h, 'sv') FROM unnest(p_hashes) h))
                       OR (a.PwdHash LIKE 'sd:%' AND a.PwdHash = ANY (SELECT shouju_verifier(h, 'sd') FROM unnest(p_hashes) h)))
                ORDER BY a.ID LIMIT 1;
            END IF;
            IF found_id IS NULL THEN
                failures := failures + 1;
                wait := CASE WHEN failures <= 4 THEN 0 ELSE least(30::bigint << least(failures - 5, 10), 900) END;
                INSERT INTO LoginFailures (UserName, Failures, LockedUntil) VALUES (p_name, failures,
                    CASE WHEN wait > 0 THEN to_char(now_utc + make_interval(secs => wait), 'YYYY-MM-DD HH24:MI:SS')
                         ELSE '' END)
                ON CONFLICT (UserName) DO UPDATE SET Failures = EXCLUDED.Failures, LockedUntil = EXCLUDED.LockedUntil;
                INSERT INTO LoginAttempts (UserName, Outcome, WaitSeconds) VALUES (p_name, 'refused', wait)
                RETURNING Handle INTO made;
                RETURN made;
            END IF;
            DELETE FROM LoginFailures WHERE UserName = p_name;
            INSERT INTO LoginAttempts (UserName, Outcome, AccountID) VALUES (p_name, 'accepted', found_id)
            RETURNING Handle INTO made;
            RETURN made;
        END $fn$)")
            .arg(definer()),
        // The answer of a committed attempt, once. A refusal costs a second;
        // an accepted login gets a token for twelve hours.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_login_answer(p_handle uuid) RETURNS TABLE (%1)
        LANGUAGE plpgsql %2 AS $fn$
        DECLARE attempt record; account record; issued text;
        BEGIN
            DELETE FROM LoginAttempts a WHERE a.Handle = p_handle RETURNING a.* INTO attempt;
            IF NOT FOUND OR pg_xact_status(attempt.Txn) IS DISTINCT FROM 'committed' THEN
                RAISE EXCEPTION 'a login attempt is answered only after it has been committed';
            END IF;
            IF attempt.Outcome = 'refused' THEN PERFORM pg_sleep(1); END IF;
            IF attempt.Outcome <> 'accepted' THEN
                RETURN QUERY SELECT attempt.Outcome, 0::bigint, ''::text, ''::text, 0, 0, attempt.WaitSeconds, ''::text;
                RETURN;
            END IF;
            SELECT a.ID AS id, a.UserName::text AS name, coalesce(a.Role::text, '') AS role, a.MustChange AS must,
                   CASE WHEN a.PwdHash LIKE 'sd:%' THEN 1 ELSE 0 END AS legacy
                INTO account FROM Admin a WHERE a.ID = attempt.AccountID;
            issued := replace(gen_random_uuid()::text || gen_random_uuid()::text, '-', '');
            DELETE FROM LoginSessions WHERE Expires < clock_timestamp();
            DELETE FROM LoginAttempts WHERE At < clock_timestamp() - interval '1 hour';
            INSERT INTO LoginSessions (TokenHash, AccountID, Expires)
            VALUES (encode(sha256(convert_to(issued, 'UTF8')), 'hex'), account.id, clock_timestamp() + interval '12 hours');
            RETURN QUERY SELECT 'accepted'::text, account.id, account.name, account.role, account.must, account.legacy,
                                0::bigint, issued;
        END $fn$)")
            .arg(answerColumns(), definer()),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_session_account(p_token text)
        RETURNS TABLE (account_id bigint, user_name text, account_role text, must_change integer, is_legacy integer)
        LANGUAGE sql STABLE %1 AS $fn$
            SELECT a.ID, a.UserName::text, coalesce(nullif(trim(a.Role::text), ''), %2), a.MustChange,
                   CASE WHEN a.PwdHash LIKE 'sd:%' THEN 1 ELSE 0 END
            FROM LoginSessions s JOIN Admin a ON a.ID = s.AccountID
            WHERE coalesce(p_token, '') <> '' AND s.TokenHash = encode(sha256(convert_to(p_token, 'UTF8')), 'hex')
              AND s.Expires > clock_timestamp() AND a.Disabled = 0
        $fn$)")
            .arg(definer(), administrator),
        QStringLiteral("REVOKE ALL ON FUNCTION shouju_session_account(text) FROM PUBLIC"),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_is_administrator(p_token text) RETURNS boolean
        LANGUAGE sql STABLE %1 AS $fn$
            SELECT EXISTS (SELECT 1 FROM shouju_session_account(p_token) s WHERE s.must_change = 0
                           AND s.account_role = %2)
        $fn$)")
            .arg(definer(), administrator),
        // The logged-in account's new password; its other sessions end.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_change_password(p_token text, p_hash text)
        RETURNS TABLE (%1) LANGUAGE plpgsql %2 AS $fn$
        DECLARE account record;
        BEGIN
            SELECT * INTO account FROM shouju_session_account(p_token);
            IF NOT FOUND OR p_hash NOT LIKE '$argon2id$%' THEN
                RETURN QUERY SELECT 'refused'::text, 0::bigint, ''::text, ''::text, 0, 0, 0::bigint, ''::text;
                RETURN;
            END IF;
            UPDATE Admin SET PwdHash = shouju_verifier(p_hash, 'sv'), Pwd = '', MustChange = 0
                WHERE ID = account.account_id;
            DELETE FROM LoginSessions WHERE AccountID = account.account_id
                AND TokenHash <> encode(sha256(convert_to(p_token, 'UTF8')), 'hex');
            RETURN QUERY SELECT 'accepted'::text, account.account_id, account.user_name, account.account_role, 0, 0,
                                0::bigint, p_token;
        END $fn$)")
            .arg(answerColumns(), definer()),
        // An old digest, once it opened, gives way to the password's hash (made at the desk).
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_upgrade_password(p_token text, p_hash text) RETURNS integer
        LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF p_hash NOT LIKE '$argon2id$%' THEN RETURN 0; END IF;
            UPDATE Admin SET PwdHash = shouju_verifier(p_hash, 'sv'), Pwd = ''
            WHERE ID = (SELECT account_id FROM shouju_session_account(p_token)) AND PwdHash LIKE 'sd:%';
            RETURN CASE WHEN FOUND THEN 1 ELSE 0 END;
        END $fn$)")
            .arg(definer()),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_published_password_valid() RETURNS integer
        LANGUAGE sql STABLE %1 AS $fn$
            SELECT CASE WHEN EXISTS (SELECT 1 FROM Admin WHERE Disabled = 0 AND ((PwdHash LIKE 'sd:%' AND MustChange = 1)
                        OR (coalesce(PwdHash, '') = '' AND Pwd = '%2'))) THEN 1 ELSE 0 END
        $fn$)")
            .arg(definer(), PasswordDigest(QStringLiteral("580317"))),
        // Nothing when the administrator is not confirmed (there is always one account).
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_accounts(p_token text)
        RETURNS TABLE (account_id bigint, user_name text, account_role text, disabled integer, must_change integer)
        LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF shouju_is_administrator(p_token) THEN
                RETURN QUERY SELECT a.ID, a.UserName::text, coalesce(a.Role::text, ''), a.Disabled, a.MustChange
                             FROM Admin a ORDER BY a.UserName, a.ID;
            END IF;
        END $fn$)")
            .arg(definer()),
        // The new account's key, or why not: 'refused', 'invalid', 'exists'.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_add_account(p_token text, p_user citext, p_hash text,
            p_role text) RETURNS text LANGUAGE plpgsql %1 AS $fn$
        DECLARE new_id bigint;
        BEGIN
            IF NOT shouju_is_administrator(p_token) THEN RETURN 'refused'; END IF;
            IF p_hash NOT LIKE '$argon2id$%' OR p_role NOT IN (%2) OR trim(coalesce(p_user::text, '')) = '' THEN
                RETURN 'invalid';
            END IF;
            LOCK TABLE Admin IN SHARE ROW EXCLUSIVE MODE;
            IF EXISTS (SELECT 1 FROM Admin WHERE UserName = p_user) THEN RETURN 'exists'; END IF;
            INSERT INTO Admin (UserName, Pwd, PwdHash, Role, Disabled, MustChange)
                VALUES (p_user, '', shouju_verifier(p_hash, 'sv'), p_role, 0, 1) RETURNING ID INTO new_id;
            RETURN new_id::text;
        END $fn$)")
            .arg(definer(), roles),
        // 'ok', or why not: 'refused', 'invalid', 'notfound', 'lastadmin'.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_change_account(p_token text, p_id bigint, p_role text,
            p_disabled integer) RETURNS text LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF NOT shouju_is_administrator(p_token) THEN RETURN 'refused'; END IF;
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
            .arg(definer(), roles, administrator),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_reset_password(p_token text, p_id bigint, p_hash text)
        RETURNS text LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF NOT shouju_is_administrator(p_token) THEN RETURN 'refused'; END IF;
            IF p_hash NOT LIKE '$argon2id$%' THEN RETURN 'invalid'; END IF;
            UPDATE Admin SET PwdHash = shouju_verifier(p_hash, 'sv'), Pwd = '', MustChange = 1 WHERE ID = p_id;
            IF NOT FOUND THEN RETURN 'notfound'; END IF;
            DELETE FROM LoginSessions WHERE AccountID = p_id;
            RETURN 'ok';
        END $fn$)")
            .arg(definer()),
        // Only an administrator's session switches the login, either way; the option is '0' or '1'.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_set_show_login(p_token text, p_value text) RETURNS text
        LANGUAGE plpgsql %1 AS $fn$
        BEGIN
            IF p_value IS NULL OR trim(p_value) NOT IN ('0', '1') THEN RETURN 'invalid'; END IF;
            IF NOT shouju_is_administrator(p_token) THEN RETURN 'refused'; END IF;
            UPDATE dataAbout SET showloginYES = trim(p_value);
            RETURN 'ok';
        END $fn$)")
            .arg(definer()),
        // A day is reopened by an administrator's login, never by an UPDATE of a desk.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION shouju_reopen_day(p_token text, p_close_id bigint, p_reason text)
        RETURNS text LANGUAGE plpgsql %1 AS $fn$
        DECLARE closed record; who text;
        BEGIN
            IF NOT shouju_is_administrator(p_token) THEN RETURN 'refused'; END IF;
            IF trim(coalesce(p_reason, '')) = '' THEN RETURN 'invalid'; END IF;
            SELECT user_name INTO who FROM shouju_session_account(p_token);
            UPDATE DayCloses SET ReopenedAt = shouju_now(), ReopenedBy = who, ReopenReason = trim(p_reason)
                WHERE CloseID = p_close_id AND ReopenedAt IS NULL RETURNING Day, Cashier INTO closed;
            IF NOT FOUND THEN RETURN 'notfound'; END IF;
            INSERT INTO ActivityLog (At, UserName, Action, RecordKey, Summary)
            VALUES (shouju_now(), who, '撤销日结', 0,
                    format('日期 %s，收费员 %s；原因：%s', closed.Day,
                           CASE WHEN closed.Cashier = '' THEN '全部' ELSE closed.Cashier::text END, trim(p_reason)));
            RETURN 'ok';
        END $fn$)")
            .arg(definer()),
    };
}

// Takes the first administrator password from SHOUJU_ADMIN_PASSWORD, or else asks through the
// prompter when there is one; with neither it returns an empty string.
QString firstPassword(Prompter* prompter)
{
    QString given = qEnvironmentVariable("SHOUJU_ADMIN_PASSWORD");
    // The prompt names the published password, so the owner sees which password will be refused.
    if (given.isEmpty() && prompter)
        given = prompter->askPassword(QStringLiteral("新的服务器数据库"),
                                      QStringLiteral("这是一个新的服务器数据库。请为管理员 admin 设定密码（不能用 %1）：")
                                          .arg(kPublishedPassword));
    // The published password is turned into an empty string, which secure() treats as no password
    // given, so the account is left as it was.
    return given == kPublishedPassword ? QString() : given;
}

// The message shown when no first password could be had; it names both ways of giving one.
QString firstPasswordMissing()
{
    return QStringLiteral("新的服务器数据库要由它的所有者先为管理员 admin 设定密码（不能用公开的初始密码 %1）："
                          "在启动时输入，或在环境变量 SHOUJU_ADMIN_PASSWORD 中给出。")
        .arg(kPublishedPassword);
}

// The caller passes a callback, so a password is asked for only when an enabled account still
// holds the published password's digest. The steps are: turn raw argon2id hashes into 'sv'
// verifiers, set the first password where one was asked for, then turn every remaining digest into
// an 'sd' verifier. A failed statement returns ErrDatabase with the driver's text; statements
// already run are not undone here.
Status secure(const QSqlDatabase& db, const std::function<QString()>& firstPassword)
{
    // Builds the failure from the statement's last error, so each exit reports the statement that
    // failed.
    const auto failed = [](const Statement& query) { return Status::failure(ErrDatabase, query.lastError().text()); };
    Statement query(db);
    // Only raw hashes match this pattern. Values already turned into verifiers start with 'sv:' or
    // 'sd:', so running this again changes nothing.
    if (!query.exec(QStringLiteral("UPDATE Admin SET PwdHash = shouju_verifier(PwdHash, 'sv') WHERE PwdHash LIKE "
                                   "'$argon2id$%'")))
        return failed(query);
    // Counts enabled accounts that have no hash and whose legacy digest is the published
    // password's.
    query.prepare(QStringLiteral("SELECT count(*) FROM Admin WHERE Disabled = 0 AND coalesce(PwdHash, '') = '' AND "
                                 "Pwd = ?"));
    query.addBindValue(PasswordDigest(kPublishedPassword));
    // A count query returns exactly one row, so a missing row means the statement failed.
    if (!query.exec() || !query.next())
        return failed(query);
    const bool published = query.value(0).toLongLong() > 0;
    // Releases the result before the same statement object is prepared again.
    query.finish();
    // The callback runs only when such an account exists and a callback was given. An empty answer
    // skips the update and leaves the published digest to the legacy step below.
    if (const QString first = published && firstPassword ? firstPassword() : QString(); !first.isEmpty()) {
        // An empty hash means hashing failed; the message reports a lack of memory.
        const QString hash = passwordhash::hash(first);
        if (hash.isEmpty())
            return Status::failure(ErrDatabase, QStringLiteral("没有足够的内存为密码做散列。"));
        // Every enabled account still on the published digest gets this password, not only the one
        // named admin. MustChange is cleared because the owner chose this password.
        query.prepare(QStringLiteral("UPDATE Admin SET PwdHash = shouju_verifier(?, 'sv'), Pwd = '', MustChange = 0 "
                                     "WHERE Disabled = 0 AND coalesce(PwdHash, '') = '' AND Pwd = ?"));
        query.addBindValue(hash);
        query.addBindValue(PasswordDigest(kPublishedPassword));
        if (!query.exec())
            return failed(query);
    }
    // The rows still holding only a legacy digest, disabled ones included; when no first password
    // was set, these include the published one.
    if (!query.exec(QStringLiteral("SELECT ID, Pwd FROM Admin WHERE coalesce(PwdHash, '') = '' AND "
                                   "coalesce(Pwd, '') <> ''")))
        return failed(query);
    // The rows are read in full first, because the same statement object then runs each update
    // below.
    std::vector<std::pair<qint64, QString>> digests;
    while (query.next())
        digests.emplace_back(query.value(0).toLongLong(), query.value(1).toString());
    query.finish();
    const QString publishedDigest = PasswordDigest(kPublishedPassword);
    for (const auto& [id, digest] : digests) {
        // The hash is taken of the stored digest text, not of a password. shouju_login_settings
        // hands out the settings of such a row with a 'digest:' prefix.
        const QString hash = passwordhash::hash(digest);
        if (hash.isEmpty())
            return Status::failure(ErrDatabase, QStringLiteral("没有足够的内存为密码做散列。"));
        // The 'sd' kind marks the row as legacy. shouju_session_account then reports is_legacy =
        // 1, and shouju_upgrade_password may later replace the row's hash.
        query.prepare(QStringLiteral("UPDATE Admin SET PwdHash = shouju_verifier(?, 'sd'), Pwd = '', MustChange = "
                                     "CASE WHEN ? = 1 THEN 1 ELSE MustChange END WHERE ID = ?"));
        query.addBindValue(hash);
        // A value of 1 forces MustChange on for an account whose digest is the published
        // password's; any other account keeps its MustChange value.
        query.addBindValue(digest == publishedDigest ? 1 : 0);
        query.addBindValue(id);
        if (!query.exec())
            return failed(query);
    }
    return Status::success();
}

// True only when the query ran and shouju_published_password_valid gave a nonzero value. That
// happens when an enabled account has an 'sd' hash with MustChange set, or still holds the
// published digest with no hash. A failed query also gives false.
bool publishedPasswordOpens(const QSqlDatabase& db)
{
    Statement query(db);
    return query.exec(QStringLiteral("select shouju_published_password_valid()")) && query.next() &&
           query.value(0).toLongLong() != 0;
}

// Returns one statement text that sets the admin account's verifier from this password and clears
// MustChange. It touches only the row named admin, unlike the update in secure().
QString firstPasswordStatement(const QString& password)
{
    QString hash = passwordhash::hash(password);
    // Single quotes in the hash are doubled, so the hash stays one SQL string literal when placed
    // into the text.
    return QStringLiteral("UPDATE Admin SET PwdHash = shouju_verifier('%1', 'sv'), Pwd = '', MustChange = 0 WHERE "
                          "UserName = 'admin';")
        .arg(hash.replace(u'\'', QStringLiteral("''")));
}

} // namespace shouju::serveraccounts
