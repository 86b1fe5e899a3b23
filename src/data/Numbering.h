#pragma once

#include "common/Result.h"

#include <QSqlDatabase>
#include <QString>

namespace shouju {

// Receipt and student numbers: the next free number after the greatest numeric
// one in the column's text order ("00001" when there is none), zero-padded to
// its width; taken numbers are passed over.
class Numbering
{
public:
    // table and column come from code, never from typed text.
    Numbering(QSqlDatabase db, QString table, QString column);

    // True when no row has this number (also when the table cannot be read,
    // so that the proposal always ends).
    bool isFree(const QString& number, ActionErrors& errors) const;
    QString next(ActionErrors& errors) const;

private:
    QSqlDatabase m_db;
    QString m_table;
    QString m_column;
};

} // namespace shouju
