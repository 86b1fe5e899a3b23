/*
 * Proposes the next free number in one text column of one table. next() takes the greatest value
 * there that isnumeric accepts, then steps it forward with nextNumberText, asking isFree each
 * time, until no row holds it. Read errors are added to the caller's ActionErrors instead of
 * stopping the proposal.
 */
#include "data/Numbering.h"

#include "common/TextUtil.h"
#include "data/Database.h"
#include "data/Dialect.h"

#include <QSqlQuery>
#include <QVariant>

namespace shouju {

Numbering::Numbering(QSqlDatabase db, QString table, QString column)
    : m_db(std::move(db)), m_table(std::move(table)), m_column(std::move(column))
{
}

bool Numbering::isFree(const QString& number, ActionErrors& errors) const
{
    QSqlQuery query(m_db);
    // One row is enough to show that the number is taken.
    query.prepare(QStringLiteral("select %1 from %2 where %1=?").arg(m_column, m_table) + dialect::limit(1));
    query.addBindValue(number);
    if (!query.exec()) {
        errors.fail(Database::failureOf(query.lastError()));
        return true;
    }
    return !query.next();
}

QString Numbering::next(ActionErrors& errors) const
{
    QString candidate;
    {
        QSqlQuery query(m_db);
        // The order is by text, so between 9 and 10 the greatest is 9.
        if (query.exec(QStringLiteral("select %1 from %2 where isnumeric(%1) order by %1 desc")
                           .arg(m_column, m_table) +
                       dialect::limit(1))) {
            if (query.next())
                candidate = trimBlanks(query.value(0).toString());
        } else {
            errors.fail(Database::failureOf(query.lastError()));
        }
    }
    // With no numeric value, or after a failed read, the count starts from 00001, and the loop
    // below still passes over taken numbers.
    if (candidate.isEmpty())
        candidate = QStringLiteral("00001");
    while (!isFree(candidate, errors)) {
        const QString following = nextNumberText(candidate);
        // When no number follows, the loop ends with an error, and the last taken candidate is
        // returned.
        if (following.isEmpty()) {
            errors.fail(ErrDatabase, QStringLiteral("no number follows %1").arg(candidate));
            break;
        }
        candidate = following;
    }
    return candidate;
}

} // namespace shouju
