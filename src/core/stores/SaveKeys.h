#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace shouju::savekeys {

// A save's key, made at the desk: 128 random bits as 32 hex digits, kept by
// the caller until the save's outcome is known, and sent again with a retry.
QString make();

// In the save's own transaction: the key and the row it saved (a receipt, a
// close). A key saved before makes the statement fail: a retry of a save
// that was committed writes nothing. Empty when written, else why not.
QString record(const QSqlDatabase& db, const QString& key, const QString& kind, qint64 rowKey);

// The row a key saved, read in the caller's transaction: for a save found
// done already (its day closed), whether this key did it. Nothing when it did not.
std::optional<qint64> savedRow(const QSqlDatabase& db, const QString& key, const QString& kind, QString* error);

// What a key saved, asked after a save whose commit got no answer (the
// connection is opened anew when it broke). On a server a save still
// committing is waited for (within the lock bound) before the answer.
struct Lookup
{
    bool known = false; // false: the server could not be asked (error says why)
    std::optional<qint64> rowKey; // known: the row saved, or nothing when the save was not committed
    QString error;
};
Lookup lookup(const QSqlDatabase& db, const QString& key, const QString& kind);

} // namespace shouju::savekeys
