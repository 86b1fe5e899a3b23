#pragma once

#include "core/base/Result.h"
#include "core/stores/RowWriter.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

namespace shouju {

// Receipt and student numbers: the next free number after the greatest numeric
// one in the column's text order ("00001" when there is none), zero-padded to
// its width; taken numbers are passed over.
class Numbering
{
public:
    // table and column come from code, never from typed text. A register
    // (a table of every number ever issued, under the same column name) makes
    // each of its numbers taken, whatever became of its row.
    Numbering(QSqlDatabase db, QString table, QString column, QString registerTable = {});

    // True when no row has this number (also when the table cannot be read,
    // so that the proposal always ends).
    bool isFree(const QString& number, ActionErrors& errors) const;
    QString next(ActionErrors& errors) const;
    // Numbers offered before the greatest-plus-one (the open receipt book's):
    // an empty text when it has none; a number it offers that is taken is passed over.
    void setPreferred(std::function<QString(ActionErrors&)> preferred) { m_preferred = std::move(preferred); }

    // For writeRow, on a new row: keeps the number the program proposed (at
    // valueIndex among the values) or, when another computer took it
    // meanwhile, puts the next free one there, in the save's own transaction;
    // saves of proposed numbers take turns (a lock on a server, the file's
    // write lock in the embedded store). *taken is the number saved.
    BeforeWrite takeProposed(int valueIndex, QString* taken, ActionErrors& errors) const;

    // The server lock that saves of proposed numbers of this table take turns by.
    static qint64 serverLockKey(const QString& table);

private:
    // From a taken number of digits, the first one of the steps upward that no
    // row holds, found in one read however many follow it.
    QString pastTakenRun(const QString& taken, ActionErrors& errors) const;

    QSqlDatabase m_db;
    QString m_table;
    QString m_column;
    QString m_register;
    std::function<QString(ActionErrors&)> m_preferred;
};

} // namespace shouju
