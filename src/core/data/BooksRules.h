#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace shouju::booksrules {

// The rules of the books that hold whatever writes to a store, the program
// or another tool: a receipt of a closed day is never changed or deleted; a
// void, a reversal, a print count, a reconciliation and a number-register
// row only move forward; a close is only ever reopened; a deleted receipt
// or child always leaves its row in the recycle bin; the log only grows. On
// a server the triggers also stamp the server's clock on what the desks
// write and keep every change of a money row in RowChanges.

// The table whose row, written inside a copy's or a restore's own transaction
// and removed before its commit, lets that transaction write history as it
// was. Only the tables' owner may write it on a server.
// (A function: the upgrade steps that use it are made before main.)
inline QString copyTable()
{
    return QStringLiteral("CopyInProgress");
}

// The embedded file's upgrade step (triggers against the program's own faults).
QStringList fileStep();
// The file's receipts' recycle trigger made again, after a column joined the receipts.
QStringList fileReceiptRecycleAgain();
// The server's upgrade step: the same rules, the stamps, the change log, and
// the desks' rights narrowed to them.
QStringList serverStep();
// What the creation script grants the desks' role on the books' tables.
QStringList deskGrants(const QString& deskRole);

// Marks the open transaction of db as a copy (begin) and ends the mark
// (end); empty when done, else the database's error.
QString beginCopy(const QSqlDatabase& db);
QString endCopy(const QSqlDatabase& db);

} // namespace shouju::booksrules
