#include "core/stores/AccountStore.h"

#include "core/data/Database.h"
#include "core/data/Statement.h"
#include "core/text/PasswordDigest.h"
#include "core/text/PasswordHash.h"

#include <QVariant>

#include <algorithm>

namespace shouju {

namespace {

constexpr int kFreeFailures = 4;          // the fifth failure in a row begins a wait
constexpr qint64 kFirstWaitSeconds = 30;  // doubled with each further failure
constexpr qint64 kLongestWaitSeconds = 900;
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

struct StoredAccount
{
    Account account;
    QString digest; // the old 16-digit digest; empty once hashed
    QString hash;
};

const QString kAccountColumns = QStringLiteral("ID, UserName, Pwd, PwdHash, Role, Disabled, MustChange");

StoredAccount accountFrom(const Statement& query)
{
    StoredAccount found;
    found.account.id = query.value(0).toLongLong();
    found.account.userName = query.value(1).toString();
    found.digest = query.value(2).toString();
    found.hash = query.value(3).toString();
    found.account.role = role::of(query.value(4).toString());
    found.account.disabled = query.value(5).toLongLong() != 0;
    found.account.mustChange = query.value(6).toLongLong() != 0;
    return found;
}

bool opens(const StoredAccount& stored, const QString& password)
{
    if (!stored.hash.isEmpty())
        return passwordhash::verify(stored.hash, password);
    return !stored.digest.isEmpty() && stored.digest == PasswordDigest(password);
}

// The accounts of this name (compared as the register compares names); nothing when they cannot be read.
std::optional<std::vector<StoredAccount>> named(Statement& query, const QString& userName)
{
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
    for (const StoredAccount& stored : candidates)
        if (!stored.account.disabled && opens(stored, password))
            return stored;
    return std::nullopt;
}

// Checked when no account has the name typed, so that a wrong name costs what a wrong password costs.
const QString& decoyHash()
{
    static const QString hash = passwordhash::hash(QStringLiteral("no such account"));
    return hash;
}

qint64 waitAfter(qint64 failures)
{
    if (failures <= kFreeFailures)
        return 0;
    const qint64 doublings = std::min<qint64>(failures - kFreeFailures - 1, 10);
    return std::min(kFirstWaitSeconds << doublings, kLongestWaitSeconds);
}

} // namespace

AccountStore::AccountStore(QSqlDatabase db) : m_db(std::move(db)) {}

Status AccountStore::failed(const QSqlError& error)
{
    m_failure = Database::failureOf(error);
    return Status::failure(m_failure);
}

std::optional<QString> AccountStore::find(const QString& userName, const QString& password)
{
    m_failure = Failure{};
    Statement query(m_db);
    const auto candidates = named(query, userName);
    if (!candidates) {
        failed(query.lastError());
        return std::nullopt;
    }
    const auto match = firstOpening(*candidates, password);
    return match ? std::optional(match->account.userName) : std::nullopt;
}

LoginOutcome AccountStore::login(const QString& userName, const QString& password, const QDateTime& now)
{
    return check(userName, password, now, true);
}

LoginOutcome AccountStore::check(const QString& userName, const QString& password, const QDateTime& now,
                                 bool hashOldDigest)
{
    m_failure = Failure{};
    const auto fail = [this](const Failure& failure) {
        m_failure = failure;
        return LoginOutcome{LoginOutcome::Failed, {}, 0, failure.description};
    };
    Transaction transaction(m_db);
    if (!transaction.started())
        return fail(Failure{ErrDatabase, transaction.error()});
    Statement query(m_db);
    query.prepare(QStringLiteral("select Failures, LockedUntil from LoginFailures where UserName=?"));
    query.addBindValue(userName);
    if (!query.exec())
        return fail(Database::failureOf(query.lastError()));
    qint64 failures = 0;
    if (query.next()) {
        failures = query.value(0).toLongLong();
        const QDateTime until = QDateTime::fromString(query.value(1).toString(), kTimeFormat);
        if (until.isValid() && now < until) // nothing written: the transaction rolls back
            return LoginOutcome{LoginOutcome::Waiting, {}, std::max<qint64>(1, now.secsTo(until)), {}};
    }

    const auto candidates = named(query, userName);
    if (!candidates)
        return fail(Database::failureOf(query.lastError()));
    if (candidates->empty())
        passwordhash::verify(decoyHash(), password);
    const std::optional<StoredAccount> match = firstOpening(*candidates, password);

    if (!match) {
        ++failures;
        const qint64 wait = waitAfter(failures);
        query.prepare(QStringLiteral("insert into LoginFailures (UserName, Failures, LockedUntil) values (?, ?, ?) "
                                     "on conflict (UserName) do update set Failures = excluded.Failures, "
                                     "LockedUntil = excluded.LockedUntil"));
        query.addBindValue(userName);
        query.addBindValue(failures);
        query.addBindValue(wait > 0 ? now.addSecs(wait).toString(kTimeFormat) : QString());
        if (!query.exec())
            return fail(Database::failureOf(query.lastError()));
        if (!transaction.commit())
            return fail(Failure{ErrDatabase, transaction.error()});
        return LoginOutcome{LoginOutcome::Refused, {}, wait, {}};
    }

    if (failures > 0) {
        query.prepare(QStringLiteral("delete from LoginFailures where UserName=?"));
        query.addBindValue(userName);
        if (!query.exec())
            return fail(Database::failureOf(query.lastError()));
    }
    // An old digest is replaced by the slow hash now that the password is known.
    if (hashOldDigest && match->hash.isEmpty()) {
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
    LoginOutcome accepted{LoginOutcome::Accepted, match->account, 0, {}};
    accepted.account.mustChange = match->account.mustChange || password == kPublishedPassword;
    return accepted;
}

SaveOutcome AccountStore::changePassword(const QString& userName, const QString& oldPassword,
                                         const QString& newPassword, const QDateTime& now, Account* changed)
{
    if (newPassword == kPublishedPassword)
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("不能再用初始密码，请换一个新密码。")};
    // The new password's hash replaces the old one whatever it was: an old digest is not hashed first.
    const LoginOutcome checked = check(userName, oldPassword, now, false);
    if (checked.kind == LoginOutcome::Failed)
        return SaveOutcome{SaveOutcome::Failed, 0, checked.message};
    if (checked.kind == LoginOutcome::Waiting)
        return SaveOutcome{SaveOutcome::Failed, 0,
                           QStringLiteral("密码错误次数过多，请 %1 秒后再试。").arg(checked.waitSeconds)};
    if (checked.kind == LoginOutcome::Refused)
        return SaveOutcome{SaveOutcome::NotFound, 0, {}};
    const QString hash = passwordhash::hash(newPassword);
    if (hash.isEmpty())
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("内存不足，密码没有修改。")};
    Transaction transaction(m_db);
    Statement query(m_db);
    query.prepare(QStringLiteral("update Admin set PwdHash=?, Pwd='', MustChange=0 where ID=?"));
    query.addBindValue(hash);
    query.addBindValue(checked.account.id);
    if (!transaction.started() || !query.exec() || !transaction.commit()) {
        m_failure = query.lastError().isValid() ? Database::failureOf(query.lastError())
                                                : Failure{ErrDatabase, transaction.error()};
        return SaveOutcome{SaveOutcome::Failed, 0, m_failure.description};
    }
    if (changed) {
        *changed = checked.account;
        changed->mustChange = false;
    }
    return SaveOutcome{SaveOutcome::Saved, checked.account.id, checked.account.userName};
}

std::optional<std::vector<Account>> AccountStore::accounts()
{
    m_failure = Failure{};
    Statement query(m_db);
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
    const QString name = userName.trimmed();
    if (name.isEmpty() || password.isEmpty() || !role::all().contains(roleName))
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("请填写用户名、初始密码并选择角色。")};
    if (password == kPublishedPassword)
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("不能用初始密码，请换一个。")};
    const QString hash = passwordhash::hash(password);
    if (hash.isEmpty())
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("内存不足，用户没有添加。")};
    Transaction transaction(m_db);
    Statement query(m_db);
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
    Transaction transaction(m_db);
    if (!transaction.started())
        return Status::failure(ErrDatabase, transaction.error());
    const auto all = accounts();
    if (!all)
        return Status::failure(m_failure);
    const auto it = std::find_if(all->begin(), all->end(), [id](const Account& a) { return a.id == id; });
    if (it == all->end())
        return Status::failure(ErrNotFound, QStringLiteral("没找到此用户。"));
    const QString roleAfter = newRole.value_or(it->role);
    const bool disabledAfter = disable.value_or(it->disabled);
    const bool anAdministratorStays = std::any_of(all->begin(), all->end(), [&](const Account& a) {
        return a.id == id ? roleAfter == role::kAdministrator && !disabledAfter
                          : a.role == role::kAdministrator && !a.disabled;
    });
    if (!anAdministratorStays)
        return Status::failure(ErrInvalidArgument, QStringLiteral("至少要留一个在用的管理员。"));
    Statement query(m_db);
    query.prepare(QStringLiteral("update Admin set Role=?, Disabled=? where ID=?"));
    query.addBindValue(roleAfter);
    query.addBindValue(disabledAfter ? 1 : 0);
    query.addBindValue(id);
    if (!query.exec())
        return failed(query.lastError());
    return transaction.commit() ? Status::success() : Status::failure(ErrDatabase, transaction.error());
}

Status AccountStore::resetPassword(qint64 id, const QString& password)
{
    if (password.isEmpty() || password == kPublishedPassword)
        return Status::failure(ErrInvalidArgument, QStringLiteral("请填写一个新的临时密码（不能是初始密码）。"));
    const QString hash = passwordhash::hash(password);
    if (hash.isEmpty())
        return Status::failure(ErrInvalidArgument, QStringLiteral("内存不足，密码没有重设。"));
    Transaction transaction(m_db);
    Statement query(m_db);
    query.prepare(QStringLiteral("update Admin set PwdHash=?, Pwd='', MustChange=1 where ID=?"));
    query.addBindValue(hash);
    query.addBindValue(id);
    if (!transaction.started() || !query.exec())
        return query.lastError().isValid() ? failed(query.lastError())
                                           : Status::failure(ErrDatabase, transaction.error());
    if (query.numRowsAffected() == 0)
        return Status::failure(ErrNotFound, QStringLiteral("没找到此用户。"));
    return transaction.commit() ? Status::success() : Status::failure(ErrDatabase, transaction.error());
}

bool AccountStore::publishedPasswordValid()
{
    Statement query(m_db);
    if (!query.exec(QStringLiteral("select %1 from Admin").arg(kAccountColumns)))
        return true; // unknown: the caption keeps saying it
    while (query.next()) {
        const StoredAccount stored = accountFrom(query);
        if (!stored.account.disabled && opens(stored, kPublishedPassword))
            return true;
    }
    return false;
}

Status AccountStore::setShowLogin(const QString& value)
{
    Transaction transaction(m_db);
    Statement query(m_db);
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
    Statement query(m_db);
    if (!query.exec(QStringLiteral("select showloginYES from dataAbout"))) {
        *error = query.lastError();
        return std::nullopt;
    }
    return query.next() ? query.value(0).toString().trimmed() : QString();
}

} // namespace shouju
