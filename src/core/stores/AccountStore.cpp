#include "core/stores/AccountStore.h"

#include "core/data/Database.h"
#include "core/text/PasswordDigest.h"

#include "core/data/Statement.h"
#include <QVariant>

namespace shouju {

AccountStore::AccountStore(QSqlDatabase db) : m_db(std::move(db)) {}

std::optional<QString> AccountStore::find(const QString& userName, const QString& password)
{
    m_failure = Failure{};
    Statement query(m_db);
    query.prepare(QStringLiteral("select UserName from Admin where UserName=? and Pwd=?"));
    query.addBindValue(userName);
    query.addBindValue(PasswordDigest(password));
    if (!query.exec()) {
        m_failure = Database::failureOf(query.lastError());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    return query.value(0).toString();
}

SaveOutcome AccountStore::changePassword(const QString& userName, const QString& oldPassword,
                                         const QString& newPassword)
{
    m_failure = Failure{};
    Transaction transaction(m_db);
    if (!transaction.started()) {
        m_failure = Failure{ErrDatabase, transaction.error()};
        return SaveOutcome{SaveOutcome::Failed, 0, m_failure.description};
    }
    Statement query(m_db);
    query.prepare(QStringLiteral("select ID, UserName from Admin where UserName=? and Pwd=?"));
    query.addBindValue(userName);
    query.addBindValue(PasswordDigest(oldPassword));
    if (!query.exec()) {
        m_failure = Database::failureOf(query.lastError());
        return SaveOutcome{SaveOutcome::Failed, 0, m_failure.description};
    }
    if (!query.next())
        return SaveOutcome{SaveOutcome::NotFound, 0, {}};
    const qint64 id = query.value(0).toLongLong();
    const QString stored = query.value(1).toString();
    query.prepare(QStringLiteral("update Admin set Pwd=? where ID=?"));
    query.addBindValue(PasswordDigest(newPassword));
    query.addBindValue(id);
    if (!query.exec() || !transaction.commit()) {
        m_failure = query.lastError().isValid() ? Database::failureOf(query.lastError())
                                                : Failure{ErrDatabase, transaction.error()};
        return SaveOutcome{SaveOutcome::Failed, 0, m_failure.description};
    }
    return SaveOutcome{SaveOutcome::Saved, id, stored};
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
