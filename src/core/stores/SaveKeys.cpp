#include "core/stores/SaveKeys.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/Statement.h"

#include <QRandomGenerator>
#include <QSqlError>
#include <QVariant>

namespace shouju::savekeys {

QString make()
{
    quint64 bits[2];
    QRandomGenerator::system()->fillRange(bits);
    return QStringLiteral("%1%2").arg(bits[0], 16, 16, QLatin1Char('0')).arg(bits[1], 16, 16, QLatin1Char('0'));
}

QString record(const QSqlDatabase& db, const QString& key, const QString& kind, qint64 rowKey)
{
    Statement query(db);
    query.prepare(QStringLiteral("insert into SaveKeys (SaveKey, Kind, RowKey) values (?, ?, ?)"));
    query.addBindValue(key);
    query.addBindValue(kind);
    query.addBindValue(rowKey);
    // Goes with the COMMIT: the key is committed with the save or not at all.
    return query.execLater() ? QString() : query.lastError().text();
}

std::optional<qint64> savedRow(const QSqlDatabase& db, const QString& key, const QString& kind, QString* error)
{
    Statement query(db);
    query.prepare(QStringLiteral("select RowKey from SaveKeys where SaveKey = ? and Kind = ?"));
    query.addBindValue(key);
    query.addBindValue(kind);
    if (!query.exec()) {
        *error = query.lastError().text();
        return std::nullopt;
    }
    return query.next() ? std::optional(query.value(0).toLongLong()) : std::nullopt;
}

Lookup lookup(const QSqlDatabase& db, const QString& key, const QString& kind)
{
    Lookup found;
    // A connection the lost answer broke is opened again for the question.
    if (dialect::isServer(db) && (!db.isOpen() || dialect::serverConnectionBroken(db)))
        dialect::reconnect(db);
    Transaction transaction(db);
    if (!transaction.started()) {
        found.error = transaction.error();
        return found;
    }
    Statement query(db);
    if (dialect::isServer(db)) {
        // Taking the key waits for a save still committing it; taken, the save was not committed (and the
        // taking is rolled back with this transaction).
        query.prepare(QStringLiteral("insert into SaveKeys (SaveKey, Kind, RowKey) values (?, 'probe', 0) on "
                                     "conflict (SaveKey) do nothing returning 1"));
        query.addBindValue(key);
        if (!query.exec()) {
            found.error = query.lastError().text();
            return found;
        }
        if (query.next()) {
            found.known = true;
            return found;
        }
        query.finish();
    }
    found.rowKey = savedRow(db, key, kind, &found.error);
    found.known = found.error.isEmpty();
    return found;
}

} // namespace shouju::savekeys
