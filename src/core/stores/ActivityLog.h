#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace shouju {

// One line of the activity log: what was done to which record, by whom.
// Never a password, digest or other secret.
struct Activity
{
    QString action; // 新建收据, 修改收据, 删除收据, 登录成功 …
    qint64 key = 0; // the record's key, 0 for none
    QString summary;
};

// Who and when, for the entries an action writes.
struct ActivityStamp
{
    QString when;
    QString user; // empty when the login is off
};

// What a row writer records: the action for a new row and for a change, and
// the one-line description of a row from its written values.
struct ActivityNote
{
    ActivityStamp stamp;
    QString newAction;
    QString changeAction;
    std::function<QString(const QStringList& values)> describe;
    // What the clerk calls each written column, in the columns' order; a
    // column with an empty label is left out of the change lines (one the store
    // derives), one past the list's end is named as stored.
    QStringList labels;
};

inline ActivityStamp activityStamp(const QDateTime& when, const QString& user)
{
    return {when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), user};
}

enum class LogTiming {
    Now,
    // Inside a Transaction, as its last writes: on a server the entry travels
    // with the COMMIT, and a failure is the commit's.
    WithCommit
};

// Appends an entry on db, inside the caller's transaction when there is one.
// False, with the reason, when it could not be written.
bool appendActivity(const QSqlDatabase& db, const ActivityStamp& stamp, const Activity& activity, QString* error,
                    LogTiming timing = LogTiming::Now);

// For actions that change no row (a print, a login): an entry in a
// connection and transaction of its own. Failures are left to the caller's log.
bool logActivity(const QString& databasePath, const ActivityStamp& stamp, const Activity& activity);

// "列: 旧 → 新" for every column whose value changed, joined by "；"; a
// column is named by its label, left out when its label is empty.
QString changedFields(const QStringList& columns, const QStringList& before, const QStringList& after,
                      const QStringList& labels = {});

// A line of the log as the log screen shows it.
struct LoggedLine
{
    QString at;
    QString user;
    QString action;
    QString key; // empty for none
    QString summary;
};

// The newest lines (at most atMost) whose time, user, action or summary
// contains the text literally; every line for empty text. Nothing, with the
// reason in error, when the log cannot be read.
std::optional<std::vector<LoggedLine>> searchActivity(const QSqlDatabase& db, const QString& text, int atMost,
                                                      QString* error);

} // namespace shouju
