#pragma once

#include "core/base/Result.h"
#include "core/data/TextRows.h"
#include "core/stores/ActivityLog.h"
#include "core/text/Money.h"

#include <QHash>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace shouju {

// One line of a list screen: its columns joined, without the running number.
struct ListEntry
{
    qint64 key = 0;
    int number = 0; // running number in its search
    QString text;
    Money amount;
};

// A line of a list screen as the screen keeps it: the key of its row and its
// running number; its text is read when the line is shown.
struct ListLine
{
    qint64 key = 0;
    int number = 0;
};

// What a list screen searches and how it writes a line.
struct ListDefinition
{
    QString table;
    QString keyColumn;
    QStringList columns;       // selected, in the order lineOf receives them, the key last
    QStringList searchColumns; // where the search key is looked for
    QString dateColumn;        // of those, the date: compared first for a key that looks like a date
    // The line's pieces after the running number, the key last; the values are
    // the columns as text, the amount what amountOf made of them (0 without one).
    std::function<QStringList(const QStringList& values, Money amount)> lineOf;
    // The amount a line adds to the totals, when the list has one.
    std::function<Money(const QStringList& values)> amountOf;
    // The column the totals sum (as amountOf reads it); empty when the list has no amount.
    QString amountColumn;
    int defaultRows = 200; // both boxes empty: the newest this many
    // A trigram index over the search columns that narrows a key of three or
    // more characters down before the columns are compared; empty for none.
    QString searchIndex;
};

inline const QString kListSeparator = QStringLiteral(" -- ");

// What the trigram index is asked for a key of three characters or more: every
// row holding all of the key's trigrams, wherever they stand (the index keeps
// no positions), leaving out the all-digit ones when the key has others; the
// search's own comparison then keeps the rows that hold the key.
QString trigramMatch(const QString& key);

// A search of a list screen, newest first, read in batches so that a long
// result never holds the screen up.
class ListSearch
{
public:
    ListSearch(QSqlDatabase db, const ListDefinition& definition);

    // The ID text wins over the key; both empty lists the newest rows. An ID
    // that is no whole number finds nothing. False when the query failed.
    bool start(const QString& idText, const QString& key);
    // The same rows with other columns of the table, read with nextRow().
    bool startWith(const QString& idText, const QString& key, const QStringList& columns);
    // The next row's columns as text; false at the end or on failure (see failure()).
    bool nextRow(QStringList& values);
    // Appends up to maxRows entries; false once every row has been read.
    bool fetch(int maxRows, std::vector<ListEntry>& out);
    // The same search reading only keys and amounts: appends up to maxRows
    // lines numbered from *number, adding their amounts to *sum.
    bool startKeys(const QString& idText, const QString& key);
    bool fetchKeys(int maxRows, std::vector<ListLine>& out, int* number, Money* sum);
    const Failure& failure() const { return m_failure; }

private:
    // Moves to the next row; at the end (or on failure, kept in failure()) the rows are let go.
    bool step();

    QSqlDatabase m_db;
    const ListDefinition& m_definition;
    std::unique_ptr<TextRows> m_rows;
    int m_columnCount = 0;
    Failure m_failure;
};

// The texts of the lines of these keys (without running numbers), as the
// search would have written them; a key whose row is gone has none.
QHash<qint64, QString> readLines(const QSqlDatabase& db, const ListDefinition& definition,
                                 const std::vector<qint64>& keys, Failure* failure);

// Deletes the rows of these keys in one transaction, moving each into the
// table's recycle table with the time and the user who deleted it.
// The activity log gets a line per row (删除收据 / 删除幼儿) in the same transaction.
Status deleteRows(const QSqlDatabase& db, const ListDefinition& definition, const std::vector<qint64>& keys,
                  const ActivityStamp& stamp);

// A row waiting in a list's recycle table: the list's columns as its search reads them.
struct RecycledRow
{
    qint64 recycleId = 0;
    QString deletedAt;
    QString deletedBy;
    QStringList values;
};
// Every row of the list's recycle table, the latest deleted first; nothing,
// with the reason in error, when they cannot be read.
std::optional<std::vector<RecycledRow>> readRecycled(const QSqlDatabase& db, const ListDefinition& definition,
                                                     QString* error);

// Removes for good the recycled rows of table deleted before the moment given
// (a "yyyy-MM-dd HH:mm:ss" text). The number removed, or -1 on failure.
qint64 purgeRecycled(const QSqlDatabase& db, const QString& table, const QString& deletedBefore);
// How many rows purgeRecycled would remove; -1 when they cannot be counted.
qint64 countRecycled(const QSqlDatabase& db, const QString& table, const QString& deletedBefore);

// Brings recycled rows back under their old keys, in one transaction.
Status restoreRows(const QSqlDatabase& db, const QString& table, const std::vector<qint64>& recycleIds,
                   const ActivityStamp& stamp);

} // namespace shouju
