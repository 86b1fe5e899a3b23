#include "core/stores/Numbering.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/text/TextUtil.h"

#include <QDeadlineTimer>
#include <QSet>
#include <QSqlError>
#include "core/data/Statement.h"
#include <QThread>
#include <QVariant>

#include <algorithm>

namespace shouju {

Numbering::Numbering(QSqlDatabase db, QString table, QString column, QString registerTable)
    : m_db(std::move(db)), m_table(std::move(table)), m_column(std::move(column)),
      m_register(std::move(registerTable))
{
}

bool Numbering::isFree(const QString& number, ActionErrors& errors) const
{
    // Both tables in one statement: one round trip to a server.
    QString sql = QStringLiteral("select 1 from %1 where %2=?").arg(m_table, m_column);
    if (!m_register.isEmpty())
        sql += QStringLiteral(" union all select 1 from %1 where %2=?").arg(m_register, m_column);
    Statement query(m_db);
    query.prepare(sql + dialect::limit(1));
    const QString stored = withoutNul(number); // as a save would store it
    query.addBindValue(stored);
    if (!m_register.isEmpty())
        query.addBindValue(stored);
    if (!query.exec()) {
        errors.fail(Database::failureOf(query.lastError()));
        return true;
    }
    return !query.next();
}

QString Numbering::next(ActionErrors& errors) const
{
    if (m_preferred)
        if (const QString offered = m_preferred(errors); !offered.isEmpty() && isFree(offered, errors))
            return offered;
    QString candidate;
    // After the greatest number ever issued, not only the greatest still on a
    // row: the register holds every number its table ever held.
    const QString numbers = m_register.isEmpty() ? m_table : m_register;
    {
        Statement query(m_db);
        if (query.exec(QStringLiteral("select %1 from %2 where isnumeric(%1) order by %1 desc")
                           .arg(m_column, numbers) +
                       dialect::limit(1))) {
            if (query.next())
                candidate = trimBlanks(query.value(0).toString());
        } else {
            errors.fail(Database::failureOf(query.lastError()));
        }
    }
    if (candidate.isEmpty())
        candidate = QStringLiteral("00001");
    if (isFree(candidate, errors))
        return candidate;
    candidate = pastTakenRun(candidate, errors);
    bool fellBack = false;
    while (!isFree(candidate, errors)) {
        QString following = nextNumberText(candidate);
        if (following.isEmpty() && !fellBack) {
            // A number no double can grow ("1e308"): go on from the largest
            // number of digits alone, or from the first number.
            errors.fail(ErrDatabase, QStringLiteral("no number follows %1; proposing from the digit-only numbers")
                                         .arg(candidate));
            fellBack = true;
            following = QStringLiteral("00001");
            Statement query(m_db);
            if (query.exec(QStringLiteral("select %1 from %2 where ").arg(m_column, numbers) +
                           dialect::digitsOnly(m_db, m_column) +
                           QStringLiteral(" order by length(%1) desc, %1 desc").arg(m_column) + dialect::limit(1)) &&
                query.next()) {
                const QString next = nextNumberText(query.value(0).toString());
                if (!next.isEmpty())
                    following = next;
            }
        }
        if (following.isEmpty()) {
            errors.fail(ErrDatabase, QStringLiteral("no number follows %1").arg(candidate));
            break;
        }
        candidate = following;
    }
    return candidate;
}

QString Numbering::pastTakenRun(const QString& taken, ActionErrors& errors) const
{
    const bool digits = !taken.isEmpty() && std::all_of(taken.begin(), taken.end(), [](QChar c) {
        return c.unicode() >= u'0' && c.unicode() <= u'9';
    });
    if (!digits)
        return taken;
    // Every number the steps upward could meet, in one read per table: of
    // the same width from the taken one on, and every longer one.
    QStringList tables{m_table};
    if (!m_register.isEmpty())
        tables << m_register;
    QSet<QString> numbers;
    for (const QString& table : tables) {
        Statement query(m_db);
        query.prepare(QStringLiteral("select %1 from %2 where %3 and ((length(%1) = ? and %1 >= ?) or length(%1) > ?)")
                          .arg(m_column, table, dialect::digitsOnly(m_db, m_column)));
        query.addBindValue(int(taken.size()));
        query.addBindValue(taken);
        query.addBindValue(int(taken.size()));
        if (!query.exec()) {
            errors.fail(Database::failureOf(query.lastError()));
            return taken; // the steps below find the way, one query at a time
        }
        while (query.next())
            numbers.insert(query.value(0).toString());
    }
    QString candidate = taken;
    while (numbers.contains(candidate)) {
        const QString following = nextNumberText(candidate);
        if (following.isEmpty())
            break;
        candidate = following;
    }
    return candidate;
}

qint64 Numbering::serverLockKey(const QString& table)
{
    // The same lock on every computer for this table's numbers: its name's FNV-1a hash.
    quint32 hash = 2166136261u;
    for (const char c : table.toLower().toUtf8()) {
        hash ^= quint8(c);
        hash *= 16777619u;
    }
    return hash;
}

BeforeWrite Numbering::takeProposed(int valueIndex, QString* taken, ActionErrors& errors) const
{
    return [this, valueIndex, taken, &errors](QVariantList& values) {
        Statement lock(m_db);
        const qint64 hash = serverLockKey(m_table);
        if (dialect::isServer(m_db)) {
            // A save is interactive: it never waits on a stuck statement. The
            // lock is tried, not waited for, so that a computer that dropped
            // off while holding it (until the server ends its session) makes
            // the others wait a few seconds at most, and then say so.
            lock.prepare(QStringLiteral("SET LOCAL statement_timeout = 15000"));
            if (!lock.execLater())
                return lock.lastError().text();
            const QDeadlineTimer deadline(dialect::kNumberingLockWaitMs);
            // The first try goes with the proposed number's check, which
            // counts only when the lock was had.
            const QString tryLock = QStringLiteral("select pg_try_advisory_xact_lock(%1)").arg(hash);
            lock.prepare(tryLock);
            lock.execAhead();
            const QString proposed = trimBlanks(values[valueIndex].toString());
            ActionErrors checkErrors;
            const bool proposedFree = isFree(proposed, checkErrors);
            if (!lock.next())
                return lock.lastError().text();
            bool locked = lock.value(0).toBool();
            lock.finish();
            if (locked) {
                if (checkErrors.pending())
                    errors.fail(checkErrors.last());
                const QString number = proposedFree && !checkErrors.pending() ? proposed : next(errors);
                values[valueIndex] = number;
                *taken = number;
                return QString();
            }
            while (!locked) {
                if (deadline.hasExpired())
                    return QStringLiteral("另一台电脑正在保存，请稍候再试。");
                QThread::msleep(100);
                if (!lock.exec(tryLock) || !lock.next())
                    return lock.lastError().text();
                locked = lock.value(0).toBool();
                lock.finish();
            }
        } else if (!lock.exec(QStringLiteral("update %1 set %2 = %2 where 0").arg(m_table, m_column))) {
            return lock.lastError().text();
        }
        QString proposed = trimBlanks(values[valueIndex].toString());
        if (!isFree(proposed, errors))
            proposed = next(errors);
        values[valueIndex] = proposed;
        *taken = proposed;
        return QString();
    };
}

} // namespace shouju
