/*
 * Records user actions in the ActivityLog table: appendActivity inserts one row on a connection
 * the caller owns, logActivity opens the database itself for a single entry, and changedFields
 * builds the summary line for an edit from before and after values.
 */
#include "data/ActivityLog.h"

#include "data/Database.h"

#include <QSqlError>
#include "data/Statement.h"
#include <QVariant>

namespace shouju {

bool appendActivity(const QSqlDatabase& db, const ActivityStamp& stamp, const Activity& activity, QString* error,
                    LogTiming timing)
{
    Statement query(db);
    query.prepare(QStringLiteral(
        "insert into ActivityLog (At, UserName, Action, RecordKey, Summary) values (?, ?, ?, ?, ?)"));
    query.addBindValue(stamp.when);
    query.addBindValue(stamp.user);
    query.addBindValue(activity.action);
    query.addBindValue(activity.key);
    // One line, as the log view shows it.
    QString summary = activity.summary;
    // "a\r\nb" becomes "a b": each line feed turns into a space and carriage returns are dropped.
    summary.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    query.addBindValue(summary);
    // WithCommit sends the insert through execLater; any other timing runs it with exec.
    if (timing == LogTiming::WithCommit ? query.execLater() : query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool logActivity(const QString& databasePath, const ActivityStamp& stamp, const Activity& activity)
{
    Database db(databasePath);
    // A failed open gives false with no message; the database is closed when db leaves scope.
    return db.open(nullptr) && appendActivity(db.connection(), stamp, activity, nullptr);
}

QString changedFields(const QStringList& columns, const QStringList& before, const QStringList& after,
                      const QStringList& labels)
{
    QStringList changes;
    // Only positions present in columns, before and after are compared; a missing or empty label
    // falls back to the column name, giving "Fee: 300 → 350", joined by a full-width semicolon.
    for (int i = 0; i < columns.size() && i < before.size() && i < after.size(); ++i)
        if (before[i] != after[i])
            changes << QStringLiteral("%1: %2 → %3")
                           .arg(i < labels.size() && !labels[i].isEmpty() ? labels[i] : columns[i], before[i], after[i]);
    return changes.join(QStringLiteral("；"));
}

} // namespace shouju
