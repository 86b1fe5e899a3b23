/*
 * Writes entries to the ActivityLog table and reads them back for the log screen. appendActivity
 * binds a stamp and an activity into one insert, which it either runs at once or queues to go with
 * the transaction's commit. logActivity opens a connection of its own for entries that belong to
 * no write. changedFields builds the change text that row writers put in a summary. searchActivity
 * matches one text against four columns and returns the newest lines first.
 */
#include "core/stores/ActivityLog.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/TextRows.h"
#include "core/text/TextUtil.h"

#include <QSqlError>
#include "core/data/Statement.h"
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
    // Newlines become spaces and carriage returns are dropped, so "a\r\nb" is stored as "a b".
    summary.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    query.addBindValue(summary);
    // With WithCommit the insert is queued rather than run here, so a later failure shows up as
    // the commit's. Either way, a false result copies the driver's error text when the caller gave
    // a place for it.
    if (timing == LogTiming::WithCommit ? query.execLater() : query.exec())
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool logActivity(const QString& databasePath, const ActivityStamp& stamp, const Activity& activity)
{
    Database db(databasePath);
    // No error pointer is passed, so a failed open or insert returns false without a reason.
    return db.open(nullptr) && appendActivity(db.connection(), stamp, activity, nullptr);
}

QString changedFields(const QStringList& columns, const QStringList& before, const QStringList& after,
                      const QStringList& labels)
{
    QStringList changes;
    // Only positions that all three lists share are compared. With 3 columns and a 2-value before
    // list, the third column is never mentioned.
    for (int i = 0; i < columns.size() && i < before.size() && i < after.size(); ++i) {
        // An empty label hides a column. A column past the end of the label list is not hidden; it
        // is named by its column name instead.
        if (before[i] == after[i] || (i < labels.size() && labels[i].isEmpty()))
            continue;
        changes << QStringLiteral("%1: %2 → %3").arg(i < labels.size() ? labels[i] : columns[i], before[i], after[i]);
    }
    return changes.join(QStringLiteral("；"));
}

std::optional<std::vector<LoggedLine>> searchActivity(const QSqlDatabase& db, const QString& text, int atMost,
                                                      QString* error)
{
    QString sql = QStringLiteral("select At, UserName, Action, RecordKey, Summary from ActivityLog");
    QVariantList values;
    const QString key = trimBlanks(withoutNul(text));
    if (!key.isEmpty()) {
        QStringList likes;
        for (const char* column : {"At", "UserName", "Action", "Summary"}) {
            // Each column gets its own placeholder and a copy of the same pattern, so four columns
            // bind four equal values joined by or.
            likes << QString::fromLatin1(column) + QStringLiteral(" like ?") + dialect::likeEscape();
            values << dialect::containsPattern(key);
        }
        sql += QStringLiteral(" where ") + likes.join(QStringLiteral(" or "));
    }
    // Newest first by ID, not by the At text; the dialect supplies the row-limit clause for
    // atMost.
    sql += QStringLiteral(" order by ID desc") + dialect::limit(atMost);
    TextRows rows(db, sql, values);
    std::vector<LoggedLine> lines;
    while (rows.next()) {
        const QString recordKey = rows.text(3);
        // A record key of 0 means no record and is shown as empty.
        lines.push_back({rows.text(0), rows.text(1), rows.text(2),
                         recordKey == QStringLiteral("0") ? QString() : recordKey, rows.text(4)});
    }
    // error is written without a null check, so callers must pass one.
    if (!rows.ok()) {
        *error = rows.error();
        return std::nullopt;
    }
    return lines;
}

} // namespace shouju
