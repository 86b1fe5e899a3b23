/*
 * Keeps the login accounts in one of two modes, chosen by the connection: on a server, every check
 * and change goes through server functions; locally, the Admin and LoginFailures tables are read
 * and written directly inside transactions. A login verifies a slow hash or, for an imported
 * account, an old digest. Locally it counts failures per name, and every further failure past a
 * few makes the next try wait longer. Changes refuse the published password and weak passwords,
 * and they never leave no enabled administrator. Server changes carry the proof of an
 * administrator's login held in m_proof, and many calls record why they failed in m_failure.
 */
#include "core/stores/AccountStore.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Statement.h"
#include "core/text/PasswordDigest.h"
#include "core/text/PasswordHash.h"

#include <QVariant>

#include <algorithm>

namespace shouju {

namespace {

// A text array as the server's functions take it, whatever the items hold.
QString textArray(QStringList items)
{
    // Backslashes are escaped before quotes; in the other order the backslash put before each
    // quote would be doubled. Example: a"b and c become {"a\"b","c"}. items is taken by value, so
    // the caller's list stays as it was.
    for (QString& item : items)
        item = u'"' + item.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")) + u'"';
    return u'{' + items.join(u',') + u'}';
}

constexpr int kShortestPassword = 6;

// Why a new password is too weak to be set; empty when it may be: at least six
// characters, and not one character repeated.
QString weakness(const QString& password)
{
    // Counted in code points, so a character outside the basic plane counts once.
    const QList<uint> characters = password.toUcs4();
    if (characters.size() < kShortestPassword)
        return QStringLiteral("密码至少要 %1 个字符。").arg(kShortestPassword);
    // There are at least six items here, so front() exists. "aaaaaa" is refused; "aaaaab" passes.
    if (std::all_of(characters.begin(), characters.end(), [&](uint c) { return c == characters.front(); }))
        return QStringLiteral("密码不能全是同一个字符。");
    return {};
}

constexpr int kFreeFailures = 4;          // the fifth failure in a row begins a wait
constexpr qint64 kFirstWaitSeconds = 30;  // doubled with each further failure
constexpr qint64 kLongestWaitSeconds = 900;
// LockedUntil is written and read back in this format; a value that does not parse reads as no
// lock.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// One Admin row.
struct StoredAccount
{
    Account account;
    QString digest; // the old 16-digit digest; empty once hashed
    QString hash;
};

// accountFrom reads these columns by position, so the two must change together.
const QString kAccountColumns = QStringLiteral("ID, UserName, Pwd, PwdHash, Role, Disabled, MustChange");

StoredAccount accountFrom(const Statement& query)
{
    StoredAccount found;
    found.account.id = query.value(0).toLongLong();
    found.account.userName = query.value(1).toString();
    found.digest = query.value(2).toString();
    found.hash = query.value(3).toString();
    found.account.role = role::of(query.value(4).toString());
    // Disabled and MustChange are read as integers; any non-zero value is true.
    found.account.disabled = query.value(5).toLongLong() != 0;
    found.account.mustChange = query.value(6).toLongLong() != 0;
    return found;
}

// A stored hash wins when present; otherwise the old digest is compared with the password's
// digest. An account with neither never opens.
bool opens(const StoredAccount& stored, const QString& password)
{
    if (!stored.hash.isEmpty())
        return passwordhash::verify(stored.hash, password);
    return !stored.digest.isEmpty() && stored.digest == PasswordDigest(password);
}

// The accounts of this name (compared as the register compares names); nothing when they cannot be read.
std::optional<std::vector<StoredAccount>> named(Statement& query, const QString& userName)
{
    // Several rows may share a name; they are tried in ID order.
    query.prepare(QStringLiteral("select %1 from Admin where UserName=? order by ID").arg(kAccountColumns));
    query.addBindValue(userName);
    if (!query.exec())
        return std::nullopt;
    std::vector<StoredAccount> found;
    while (query.next())
        found.push_back(accountFrom(query));
    return found;
}

// The first enabled account the password opens.
std::optional<StoredAccount> firstOpening(const std::vector<StoredAccount>& candidates, const QString& password)
{
    // A disabled account is skipped even when the password fits, so it answers as a wrong password
    // does.
    for (const StoredAccount& stored : candidates)
        if (!stored.account.disabled && opens(stored, password))
            return stored;
    return std::nullopt;
}

// Checked when no account has the name typed, so that a wrong name costs what a wrong password costs.
const QString& decoyHash()
{
    // Made once, on the first call, from a fixed text; only the cost of verifying against it
    // matters, and the result is thrown away.
    static const QString hash = passwordhash::hash(QStringLiteral("no such account"));
    return hash;
}

const QString kNoServerLogin =
    QStringLiteral("在服务器上，这要由登录的管理员来做：请先启用登录验证，并以管理员身份登录。");
const QString kNotConfirmed = QStringLiteral("服务器没有确认管理员身份（密码已改或用户已停用？请重新登录）。");

qint64 waitAfter(qint64 failures)
{
    // Examples: failures 1 to 4 wait 0; 5 waits 30 s, 6 waits 60, 7 waits 120, 8 waits 240, 9
    // waits 480; from 10 on it is capped at 900.
    if (failures <= kFreeFailures)
        return 0;
    // Limiting the shift to 10 keeps 30 << n well inside qint64; the 900-second cap is reached
    // before that.
    const qint64 doublings = std::min<qint64>(failures - kFreeFailures - 1, 10);
    return std::min(kFirstWaitSeconds << doublings, kLongestWaitSeconds);
}

} // namespace

void bindAccountProof(Statement& query, const AccountProof& proof)
{
    // Only the token is bound, and it must come first: asAdministrator's first mark is the
    // proof's.
    query.addBindValue(proof.token);
}

AccountStore::AccountStore(QSqlDatabase db) : m_db(std::move(db)) {}

bool AccountStore::onServer() const
{
    return dialect::isServer(m_db);
}

// Asks the server for this name's hash settings, possibly several rows or none, and hashes the
// password here with each of them. Settings whose hashing yields nothing are dropped, and an empty
// list still goes on to the attempt.
std::optional<QStringList> AccountStore::proofFor(const QString& userName, const QString& password)
{
    Statement query(m_db);
    query.prepare(QStringLiteral("select shouju_login_settings(?)"));
    query.addBindValue(userName);
    if (!query.exec()) {
        failed(query.lastError());
        return std::nullopt;
    }
    // An account imported with an old digest is checked over that digest: it never leaves the desk.
    const QString digestKind = QStringLiteral("digest:");
    QStringList hashes;
    while (query.next()) {
        const QString settings = query.value(0).toString();
        // Settings marked digest: are used without that prefix and are applied to the password's
        // digest instead of the password.
        const bool overDigest = settings.startsWith(digestKind);
        if (const QString made = passwordhash::hashWithSettings(overDigest ? settings.mid(digestKind.size()) : settings,
                                                                overDigest ? PasswordDigest(password) : password);
            !made.isEmpty())
            hashes << made;
    }
    return hashes;
}

LoginOutcome AccountStore::serverCheck(const QString& userName, const QString& password, const QString& newHash)
{
    // Cleared first, so after an Accepted, Waiting or Refused outcome m_failure holds no stale
    // error.
    m_failure = Failure{};
    const auto fail = [this](const QSqlError& error) {
        failed(error);
        return LoginOutcome{LoginOutcome::Failed, {}, 0, m_failure.description, {}};
    };
    const std::optional<QStringList> hashes = proofFor(userName, password);
    // proofFor has already recorded the error through failed.
    if (!hashes)
        return LoginOutcome{LoginOutcome::Failed, {}, 0, m_failure.description, {}};
    // The attempt is committed (its own statement) before its answer may be read.
    Statement query(m_db);
    query.prepare(QStringLiteral("select shouju_login_attempt(?, ?::text[])"));
    query.addBindValue(userName);
    // The hashes go as one text-array literal that the server casts to text[].
    query.addBindValue(textArray(*hashes));
    if (!query.exec() || !query.next())
        return fail(query.lastError());
    // The handle names this attempt for shouju_login_answer; finish releases the first result
    // before the statement is prepared again.
    const QString handle = query.value(0).toString();
    query.finish();
    query.prepare(QStringLiteral("select * from shouju_login_answer(?::uuid)"));
    query.addBindValue(handle);
    if (!query.exec() || !query.next())
        return fail(query.lastError());
    // The answer's columns as read here: 0 the outcome, 1 id, 2 name, 3 role, 4 must-change flag,
    // 5 old-digest flag, 6 seconds to wait, 7 token.
    const QString said = query.value(0).toString();
    if (said == QStringLiteral("waiting"))
        return LoginOutcome{LoginOutcome::Waiting, {}, query.value(6).toLongLong(), {}, {}};
    // Any answer other than waiting or accepted is a refusal, with the server's wait.
    if (said != QStringLiteral("accepted"))
        return LoginOutcome{LoginOutcome::Refused, {}, query.value(6).toLongLong(), {}, {}};
    LoginOutcome accepted{LoginOutcome::Accepted, {}, 0, {}, {}};
    accepted.account.id = query.value(1).toLongLong();
    accepted.account.userName = query.value(2).toString();
    accepted.account.role = role::of(query.value(3).toString());
    // Logging in with the published password always asks for a change, whatever the server says.
    accepted.account.mustChange = query.value(4).toLongLong() != 0 || password == kPublishedPassword;
    const bool oldDigest = query.value(5).toLongLong() != 0;
    // The token from column 7 is what later server calls bind as the proof.
    accepted.proof = AccountProof{accepted.account.userName, query.value(7).toString()};
    query.finish();
    // When changePassword passes a new hash, the change happens right after the accepted attempt;
    // a refusal there reports Refused.
    if (!newHash.isEmpty()) {
        query.prepare(QStringLiteral("select outcome from shouju_change_password(?, ?)"));
        query.addBindValue(accepted.proof.token);
        query.addBindValue(newHash);
        if (!query.exec() || !query.next())
            return fail(query.lastError());
        if (query.value(0).toString() != QStringLiteral("accepted"))
            return LoginOutcome{LoginOutcome::Refused, {}, 0, {}, {}};
        accepted.account.mustChange = false;
    } else if (oldDigest && password != kPublishedPassword) {
        // The old digest gives way to the slow hash now that the password is known.
        if (const QString hash = passwordhash::hash(password); !hash.isEmpty()) {
            // Runs only when hashing succeeded; if it did not, the login is still accepted and the
            // digest stays.
            query.prepare(QStringLiteral("select shouju_upgrade_password(?, ?)"));
            query.addBindValue(accepted.proof.token);
            query.addBindValue(hash);
            if (!query.exec() || !query.next())
                return fail(query.lastError());
        }
    }
    return accepted;
}

std::optional<QString> AccountStore::asAdministrator(const QString& function, const QVariantList& values,
                                                     bool proofNeeded)
{
    m_failure = Failure{};
    // With proofNeeded false, the call goes ahead with an empty proof and the server function
    // decides.
    if (proofNeeded && m_proof.empty()) {
        m_failure = Failure{ErrInvalidArgument, kNoServerLogin};
        return std::nullopt;
    }
    // One mark for the proof plus one per value: three values give select f(?, ?, ?, ?).
    QStringList marks{QStringLiteral("?")};
    for (qsizetype i = 0; i < values.size(); ++i)
        marks << QStringLiteral("?");
    Statement query(m_db);
    // The function name is written into the text, not bound; the callers here pass fixed names.
    query.prepare(QStringLiteral("select %1(%2)").arg(function, marks.join(QStringLiteral(", "))));
    bindAccountProof(query, m_proof);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next()) {
        failed(query.lastError());
        return std::nullopt;
    }
    const QString said = query.value(0).toString();
    // Any answer other than refused goes back for the caller to read.
    if (said == QStringLiteral("refused")) {
        m_failure = Failure{ErrInvalidArgument, kNotConfirmed};
        return std::nullopt;
    }
    return said;
}

Status AccountStore::failed(const QSqlError& error)
{
    // Records and returns the same failure, so a caller may ignore the Status or return it.
    m_failure = Database::failureOf(error);
    return Status::failure(m_failure);
}

std::optional<QString> AccountStore::find(const QString& userName, const QString& password)
{
    m_failure = Failure{};
    // Locally, only named and firstOpening run: no failures are counted, no wait applies and no
    // transaction is opened.
    if (onServer()) { // the server checks only as a login does
        const LoginOutcome checked = serverCheck(userName, password, QString());
        return checked.kind == LoginOutcome::Accepted ? std::optional(checked.account.userName) : std::nullopt;
    }
    Statement query(m_db);
    const auto candidates = named(query, userName);
    // A read failure sets m_failure; a wrong password returns nothing with m_failure clear, which
    // is how the two are told apart.
    if (!candidates) {
        failed(query.lastError());
        return std::nullopt;
    }
    const auto match = firstOpening(*candidates, password);
    return match ? std::optional(match->account.userName) : std::nullopt;
}

LoginOutcome AccountStore::login(const QString& userName, const QString& password, const QDateTime& now)
{
    if (onServer())
        return serverCheck(userName, password, QString());
    // A login upgrades an old digest. Locally the proof gets only the name.
    LoginOutcome outcome = check(userName, password, now, true);
    if (outcome.kind == LoginOutcome::Accepted)
        outcome.proof.userName = outcome.account.userName;
    return outcome;
}

LoginOutcome AccountStore::check(const QString& userName, const QString& password, const QDateTime& now,
                                 bool hashOldDigest)
{
    m_failure = Failure{};
    const auto fail = [this](const Failure& failure) {
        m_failure = failure;
        return LoginOutcome{LoginOutcome::Failed, {}, 0, failure.description, {}};
    };
    // The read of the failure count and every write below share this transaction; an early return
    // leaves it uncommitted.
    Transaction transaction(m_db);
    if (!transaction.started())
        return fail(Failure{ErrDatabase, transaction.error()});
    Statement query(m_db);
    query.prepare(QStringLiteral("select Failures, LockedUntil from LoginFailures where UserName=?"));
    query.addBindValue(userName);
    if (!query.exec())
        return fail(Database::failureOf(query.lastError()));
    // No row means no failures yet.
    qint64 failures = 0;
    if (query.next()) {
        failures = query.value(0).toLongLong();
        const QDateTime until = QDateTime::fromString(query.value(1).toString(), kTimeFormat);
        // Reports at least one second, even when the lock ends sooner.
        if (until.isValid() && now < until) // nothing written: the transaction rolls back
            return LoginOutcome{LoginOutcome::Waiting, {}, std::max<qint64>(1, now.secsTo(until)), {}, {}};
    }

    const auto candidates = named(query, userName);
    if (!candidates)
        return fail(Database::failureOf(query.lastError()));
    // An unknown name is made to cost as much as a wrong password.
    if (candidates->empty())
        passwordhash::verify(decoyHash(), password);
    const std::optional<StoredAccount> match = firstOpening(*candidates, password);

    if (!match) {
        // Example: with 4 stored, a fifth wrong password stores 5 and LockedUntil 30 s from now.
        ++failures;
        const qint64 wait = waitAfter(failures);
        query.prepare(QStringLiteral("insert into LoginFailures (UserName, Failures, LockedUntil) values (?, ?, ?) "
                                     "on conflict (UserName) do update set Failures = excluded.Failures, "
                                     "LockedUntil = excluded.LockedUntil"));
        query.addBindValue(userName);
        query.addBindValue(failures);
        // No wait stores an empty text, which the read above takes as no lock.
        query.addBindValue(wait > 0 ? now.addSecs(wait).toString(kTimeFormat) : QString());
        if (!query.exec())
            return fail(Database::failureOf(query.lastError()));
        if (!transaction.commit())
            return fail(Failure{ErrDatabase, transaction.error()});
        // The wait goes back so the caller can say how long.
        return LoginOutcome{LoginOutcome::Refused, {}, wait, {}, {}};
    }

    // A success clears the counter.
    if (failures > 0) {
        query.prepare(QStringLiteral("delete from LoginFailures where UserName=?"));
        query.addBindValue(userName);
        if (!query.exec())
            return fail(Database::failureOf(query.lastError()));
    }
    // An old digest is replaced by the slow hash now that the password is known
    // (not the published one's: it is no secret, and its digest shows where it still opens).
    if (hashOldDigest && match->hash.isEmpty() && password != kPublishedPassword) {
        // The upgrade writes PwdHash and empties Pwd in the same transaction as the counter reset;
        // if hashing fails, the digest stays.
        const QString hash = passwordhash::hash(password);
        if (!hash.isEmpty()) {
            query.prepare(QStringLiteral("update Admin set PwdHash=?, Pwd='' where ID=?"));
            query.addBindValue(hash);
            query.addBindValue(match->account.id);
            if (!query.exec())
                return fail(Database::failureOf(query.lastError()));
        }
    }
    if (!transaction.commit())
        return fail(Failure{ErrDatabase, transaction.error()});
    LoginOutcome accepted{LoginOutcome::Accepted, match->account, 0, {}, {}};
    // As on a server, the published password forces a change.
    accepted.account.mustChange = match->account.mustChange || password == kPublishedPassword;
    return accepted;
}

SaveOutcome AccountStore::changePassword(const QString& userName, const QString& oldPassword,
                                         const QString& newPassword, const QDateTime& now, Account* changed,
                                         AccountProof* proof)
{
    // Refused before anything is checked or counted.
    if (newPassword == kPublishedPassword)
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("不能再用初始密码，请换一个新密码。")};
    // Hashed up front so the server path can change the password in the same step as the check.
    const QString hash = passwordhash::hash(newPassword);
    if (hash.isEmpty())
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("内存不足，密码没有修改。")};
    // A weak new password is told after the old one is checked (a wrong old password is said first).
    const QString weak = weakness(newPassword);
    // The new password's hash replaces the old one whatever it was: an old digest is not hashed first.
    // A server checks and changes in one step.
    const LoginOutcome checked =
        onServer() ? serverCheck(userName, oldPassword, weak.isEmpty() ? hash : QString())
                   : check(userName, oldPassword, now, false);
    // On a server with a weak new password, no hash is passed, so the old password is only
    // checked. Locally, check does no digest upgrade, since the update below replaces the hash
    // anyway.
    if (checked.kind == LoginOutcome::Failed)
        return SaveOutcome{SaveOutcome::Failed, 0, checked.message};
    if (checked.kind == LoginOutcome::Waiting)
        return SaveOutcome{SaveOutcome::Failed, 0,
                           QStringLiteral("密码错误次数过多，请 %1 秒后再试。").arg(checked.waitSeconds)};
    // A wrong old password and an unknown name both come back as NotFound.
    if (checked.kind == LoginOutcome::Refused)
        return SaveOutcome{SaveOutcome::NotFound, 0, {}};
    if (!weak.isEmpty())
        return SaveOutcome{SaveOutcome::Failed, 0, weak};
    // Locally the write is a second transaction, after check has already committed.
    if (!onServer()) {
        Transaction transaction(m_db);
        Statement query(m_db);
        query.prepare(QStringLiteral("update Admin set PwdHash=?, Pwd='', MustChange=0 where ID=?"));
        query.addBindValue(hash);
        query.addBindValue(checked.account.id);
        if (!transaction.started() || !query.exec() || !transaction.commit()) {
            // The query's error is reported when there is one, otherwise the transaction's.
            m_failure = query.lastError().isValid() ? Database::failureOf(query.lastError())
                                                    : Failure{ErrDatabase, transaction.error()};
            return SaveOutcome{SaveOutcome::Failed, 0, m_failure.description};
        }
    }
    // Both out-parameters are optional; a null one is skipped.
    if (changed) {
        *changed = checked.account;
        changed->mustChange = false;
    }
    if (proof) {
        *proof = checked.proof;
        proof->userName = checked.account.userName;
    }
    // Saved carries the account's id and name.
    return SaveOutcome{SaveOutcome::Saved, checked.account.id, checked.account.userName};
}

std::optional<std::vector<Account>> AccountStore::accounts()
{
    m_failure = Failure{};
    if (onServer()) {
        // Listing on a server needs an administrator's proof.
        if (m_proof.empty()) {
            m_failure = Failure{ErrInvalidArgument, kNoServerLogin};
            return std::nullopt;
        }
        Statement query(m_db);
        query.prepare(QStringLiteral("select * from shouju_accounts(?)"));
        bindAccountProof(query, m_proof);
        if (!query.exec()) {
            failed(query.lastError());
            return std::nullopt;
        }
        std::vector<Account> found;
        while (query.next())
            found.push_back(Account{query.value(0).toLongLong(), query.value(1).toString(),
                                    role::of(query.value(2).toString()), query.value(3).toLongLong() != 0,
                                    query.value(4).toLongLong() != 0});
        if (found.empty()) // there is always an account: the administrator was not confirmed
            m_failure = Failure{ErrInvalidArgument, kNotConfirmed};
        return found.empty() ? std::nullopt : std::optional(found);
    }
    Statement query(m_db);
    // Locally, no proof is needed; accounts come ordered by name, then ID.
    if (!query.exec(QStringLiteral("select %1 from Admin order by UserName, ID").arg(kAccountColumns))) {
        failed(query.lastError());
        return std::nullopt;
    }
    std::vector<Account> found;
    while (query.next())
        found.push_back(accountFrom(query).account);
    return found;
}

SaveOutcome AccountStore::addAccount(const QString& userName, const QString& password, const QString& roleName)
{
    // The trimmed name is what is checked and stored; the password is taken as typed.
    const QString name = userName.trimmed();
    if (name.isEmpty() || password.isEmpty() || !role::all().contains(roleName))
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("请填写用户名、初始密码并选择角色。")};
    if (password == kPublishedPassword)
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("不能用初始密码，请换一个。")};
    // The order of checks is: filled in, not the published password, not weak, hashable.
    if (const QString weak = weakness(password); !weak.isEmpty())
        return SaveOutcome{SaveOutcome::Failed, 0, weak};
    const QString hash = passwordhash::hash(password);
    if (hash.isEmpty())
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("内存不足，用户没有添加。")};
    if (onServer()) {
        // The server function answers exists, the new ID as text, or something else, which is
        // reported with the fill-in message.
        const auto said = asAdministrator(QStringLiteral("shouju_add_account"), {name, hash, roleName});
        if (!said)
            return SaveOutcome{SaveOutcome::Failed, 0, m_failure.description};
        if (*said == QStringLiteral("exists"))
            return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("已经有用户“%1”。").arg(name)};
        bool isKey = false;
        const qint64 id = said->toLongLong(&isKey);
        return isKey ? SaveOutcome{SaveOutcome::Saved, id, name}
                     : SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("请填写用户名、初始密码并选择角色。")};
    }
    Transaction transaction(m_db);
    Statement query(m_db);
    // Counting and inserting share one transaction; a taken name returns without committing.
    query.prepare(QStringLiteral("select count(*) from Admin where UserName=?"));
    query.addBindValue(name);
    if (!transaction.started() || !query.exec() || !query.next())
        return SaveOutcome{SaveOutcome::Failed, 0,
                           query.lastError().isValid() ? query.lastError().text() : transaction.error()};
    if (query.value(0).toLongLong() > 0)
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("已经有用户“%1”。").arg(name)};
    query.prepare(QStringLiteral("insert into Admin (UserName, Pwd, PwdHash, Role, Disabled, MustChange) values "
                                 "(?, '', ?, ?, 0, 1) returning ID"));
    query.addBindValue(name);
    query.addBindValue(hash);
    query.addBindValue(roleName);
    if (!query.exec() || !query.next())
        return SaveOutcome{SaveOutcome::Failed, 0, query.lastError().text()};
    const qint64 id = query.value(0).toLongLong();
    // Releases the returned row before the commit.
    query.finish();
    if (!transaction.commit())
        return SaveOutcome{SaveOutcome::Failed, 0, transaction.error()};
    return SaveOutcome{SaveOutcome::Saved, id, name};
}

Status AccountStore::setRole(qint64 id, const QString& roleName)
{
    if (!role::all().contains(roleName))
        return Status::failure(ErrInvalidArgument, QStringLiteral("没有这个角色：%1").arg(roleName));
    return changeAccount(id, roleName, std::nullopt);
}

Status AccountStore::setDisabled(qint64 id, bool disabled)
{
    return changeAccount(id, std::nullopt, disabled);
}

Status AccountStore::changeAccount(qint64 id, const std::optional<QString>& newRole, std::optional<bool> disable)
{
    // The transaction exists only locally, and its presence later picks the local write.
    std::optional<Transaction> transaction;
    if (!onServer()) // the server's function keeps an administrator itself
        transaction.emplace(m_db);
    if (transaction && !transaction->started())
        return Status::failure(ErrDatabase, transaction->error());
    // On a server, this needs the proof too, so without an administrator's login it fails with
    // kNoServerLogin.
    const auto all = accounts();
    if (!all)
        return Status::failure(m_failure);
    const auto it = std::find_if(all->begin(), all->end(), [id](const Account& a) { return a.id == id; });
    if (it == all->end())
        return Status::failure(ErrNotFound, QStringLiteral("没找到此用户。"));
    const QString roleAfter = newRole.value_or(it->role);
    const bool disabledAfter = disable.value_or(it->disabled);
    // Judged with this account's new values. Example: with two enabled administrators, disabling
    // one passes; disabling the only enabled one is refused.
    const bool anAdministratorStays = std::any_of(all->begin(), all->end(), [&](const Account& a) {
        return a.id == id ? roleAfter == role::kAdministrator && !disabledAfter
                          : a.role == role::kAdministrator && !a.disabled;
    });
    const QString lastAdministrator = QStringLiteral("至少要留一个在用的管理员。");
    if (!anAdministratorStays)
        return Status::failure(ErrInvalidArgument, lastAdministrator);
    if (!transaction) {
        // The disabled flag goes as 1 or 0.
        const auto said = asAdministrator(QStringLiteral("shouju_change_account"), {id, roleAfter, disabledAfter ? 1 : 0});
        if (!said)
            return Status::failure(m_failure);
        if (*said == QStringLiteral("ok"))
            return Status::success();
        // notfound and lastadmin get their own messages; any other answer is taken as an unknown
        // role.
        return Status::failure(*said == QStringLiteral("notfound") ? ErrNotFound : ErrInvalidArgument,
                               *said == QStringLiteral("notfound") ? QStringLiteral("没找到此用户。")
                               : *said == QStringLiteral("lastadmin") ? lastAdministrator
                                                                       : QStringLiteral("没有这个角色：%1").arg(roleAfter));
    }
    Statement query(m_db);
    // Both fields are written, an unchanged one from the account's current value.
    query.prepare(QStringLiteral("update Admin set Role=?, Disabled=? where ID=?"));
    query.addBindValue(roleAfter);
    query.addBindValue(disabledAfter ? 1 : 0);
    query.addBindValue(id);
    if (!query.exec())
        return failed(query.lastError());
    return transaction->commit() ? Status::success() : Status::failure(ErrDatabase, transaction->error());
}

Status AccountStore::resetPassword(qint64 id, const QString& password)
{
    // Empty and published passwords are refused alike.
    if (password.isEmpty() || password == kPublishedPassword)
        return Status::failure(ErrInvalidArgument, QStringLiteral("请填写一个新的临时密码（不能是初始密码）。"));
    if (const QString weak = weakness(password); !weak.isEmpty())
        return Status::failure(ErrInvalidArgument, weak);
    const QString hash = passwordhash::hash(password);
    if (hash.isEmpty())
        return Status::failure(ErrInvalidArgument, QStringLiteral("内存不足，密码没有重设。"));
    if (onServer()) {
        const auto said = asAdministrator(QStringLiteral("shouju_reset_password"), {id, hash});
        if (!said)
            return Status::failure(m_failure);
        return *said == QStringLiteral("ok") ? Status::success()
                                             : Status::failure(ErrNotFound, QStringLiteral("没找到此用户。"));
    }
    Transaction transaction(m_db);
    Statement query(m_db);
    // MustChange=1, so the temporary password has to be changed at the next login.
    query.prepare(QStringLiteral("update Admin set PwdHash=?, Pwd='', MustChange=1 where ID=?"));
    query.addBindValue(hash);
    query.addBindValue(id);
    if (!transaction.started() || !query.exec())
        return query.lastError().isValid() ? failed(query.lastError())
                                           : Status::failure(ErrDatabase, transaction.error());
    // No row means no such ID; it returns without committing.
    if (query.numRowsAffected() == 0)
        return Status::failure(ErrNotFound, QStringLiteral("没找到此用户。"));
    return transaction.commit() ? Status::success() : Status::failure(ErrDatabase, transaction.error());
}

bool AccountStore::publishedPasswordValid()
{
    Statement query(m_db);
    if (onServer()) {
        query.prepare(QStringLiteral("select shouju_published_password_valid()"));
    } else {
        // Counts enabled accounts that have no hash and whose old digest is the published
        // password's; the server path asks its own function.
        query.prepare(QStringLiteral("select count(*) from Admin where Disabled=0 and coalesce(PwdHash, '')='' and "
                                     "Pwd=?"));
        query.addBindValue(PasswordDigest(kPublishedPassword));
    }
    // Unknown: the caption keeps saying it.
    return !query.exec() || !query.next() || query.value(0).toLongLong() != 0;
}

Status AccountStore::setShowLogin(const QString& value)
{
    if (onServer()) {
        // Only an administrator switches the login, either way.
        const auto said = asAdministrator(QStringLiteral("shouju_set_show_login"), {value});
        // Any answer other than refused counts as done.
        return said ? Status::success() : Status::failure(m_failure);
    }
    Transaction transaction(m_db);
    Statement query(m_db);
    // Sets the value on every row of dataAbout.
    query.prepare(QStringLiteral("update dataAbout set showloginYES=?"));
    query.addBindValue(value);
    if (!transaction.started() || !query.exec() || !transaction.commit()) {
        m_failure = query.lastError().isValid() ? Database::failureOf(query.lastError())
                                                : Failure{ErrDatabase, transaction.error()};
        return Status::failure(m_failure);
    }
    return Status::success();
}

std::optional<QString> AccountStore::showLogin(QSqlError* error)
{
    // error must point somewhere: it is written when the query fails.
    Statement query(m_db);
    if (!query.exec(QStringLiteral("select showloginYES from dataAbout"))) {
        *error = query.lastError();
        return std::nullopt;
    }
    // With no row, the result is an empty text; a stored value is trimmed.
    return query.next() ? query.value(0).toString().trimmed() : QString();
}

} // namespace shouju
