/*
 * Writes or reads one row by its key. writeRow opens a transaction, lets the caller's first hook
 * refuse or change the values, reads the old row when changing one, binds the values into an
 * update or an insert that returns the new key, then runs the then hook, appends the activity line
 * and commits. Every failure returns before the commit.
 */
#include "core/stores/RowWriter.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/text/TextUtil.h"

#include "core/data/Statement.h"
#include <QVariant>

namespace shouju {

namespace {
// A failure from a statement on the row: key 0, and no fourth field, unlike the early refusals
// that pass true before anything is written.
SaveOutcome failed(const QSqlError& error)
{
    return SaveOutcome{SaveOutcome::Failed, 0, error.text()};
}
} // namespace

SaveOutcome writeRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                     const QStringList& columns, const QVariantList& given, qint64 id, const ActivityNote* note,
                     const BeforeWrite& first, const AfterWrite& then)
{
    QVariantList values = given;
    if (!db.isOpen())
        return SaveOutcome{SaveOutcome::Failed, 0,
                           dialect::isServer(db)
                               ? QStringLiteral("与数据库服务器的连接断开了（网络不通或服务器没有回应），请检查网络后再试。")
                               : QStringLiteral("数据库没有打开"),
                           true};
    Transaction transaction(db);
    if (!transaction.started())
        return SaveOutcome{SaveOutcome::Failed, 0, transaction.error(), true};
    // Runs before the old row is read; values is taken by reference, so whatever it sets (a
    // number, the saver) is what gets bound.
    if (first)
        if (const QString refused = first(values); !refused.isEmpty())
            return SaveOutcome{SaveOutcome::Failed, 0, refused, true};
    Statement query(db);
    QStringList before;
    // The key is selected as column 0, so the old values start at index 1; the update binds the
    // values in columns' order and the key last.
    if (id != 0) {
        query.prepare(QStringLiteral("select %1, %2 from %3 where %1=?")
                          .arg(keyColumn, columns.join(QStringLiteral(", ")), table));
        query.addBindValue(id);
        if (!query.exec())
            return failed(query.lastError());
        if (!query.next())
            return SaveOutcome{SaveOutcome::NotFound, id, QStringLiteral("没找到此ID")};
        for (int c = 0; c < columns.size(); ++c)
            before << query.value(c + 1).toString();
        // For columns A, B this gives "update T set A=?, B=? where K=?".
        query.prepare(QStringLiteral("update %1 set %2=? where %3=?")
                          .arg(table, columns.join(QStringLiteral("=?, ")), keyColumn));
    } else {
        // The new key comes back from the statement itself, on every store.
        query.prepare(QStringLiteral("insert into %1 (%2) values (%3) returning %4")
                          .arg(table, columns.join(QStringLiteral(", ")),
                               QStringList(columns.size(), QStringLiteral("?")).join(u','), keyColumn));
    }
    QStringList after;
    // Text loses its NULs before binding, and after holds the bound text, so the log compares what
    // is stored.
    for (const QVariant& value : values) {
        const QVariant bound =
            value.typeId() == QMetaType::QString ? QVariant(withoutNul(value.toString())) : value;
        query.addBindValue(bound);
        after << bound.toString();
    }
    if (id != 0)
        query.addBindValue(id);
    if (!query.exec())
        return failed(query.lastError());
    const bool isNew = id == 0;
    if (isNew) {
        if (!query.next())
            return failed(query.lastError());
        id = query.value(0).toLongLong();
        // Frees the insert's result before then runs statements of its own on the connection.
        query.finish();
    }
    if (then)
        if (const QString refused = then(id); !refused.isEmpty())
            return SaveOutcome{SaveOutcome::Failed, 0, refused};
    if (note) {
        QString summary = note->describe ? note->describe(after) : QString();
        // A change adds its changed fields to the description, or 没有改动 when none differ.
        if (!isNew) {
            const QString changes = changedFields(columns, before, after, note->labels);
            summary += QStringLiteral("；") + (changes.isEmpty() ? QStringLiteral("没有改动") : changes);
        }
        QString error;
        if (!appendActivity(db, note->stamp, Activity{isNew ? note->newAction : note->changeAction, id, summary},
                            &error, LogTiming::WithCommit))
            return SaveOutcome{SaveOutcome::Failed, 0, error};
    }
    // No fourth field here: a commit that got no answer may have gone through, and the caller may
    // ask by its key.
    if (!transaction.commit())
        return SaveOutcome{SaveOutcome::Failed, 0, transaction.error()};
    return SaveOutcome{SaveOutcome::Saved, id, {}};
}

// failure is set only when the select fails; a missing row returns nothing and leaves failure as
// the caller gave it.
std::optional<QStringList> readRow(const QSqlDatabase& db, const QString& table, const QString& keyColumn,
                                   const QStringList& columns, qint64 id, Failure* failure)
{
    Statement query(db);
    query.prepare(QStringLiteral("select %1 from %2 where %3=?")
                      .arg(columns.join(QStringLiteral(", ")), table, keyColumn));
    query.addBindValue(id);
    if (!query.exec()) {
        *failure = Database::failureOf(query.lastError());
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    QStringList values;
    for (int c = 0; c < columns.size(); ++c)
        values << query.value(c).toString();
    return values;
}

} // namespace shouju
