#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace shouju::test {

// A day of books written by the program: a book 00001–00004, reconciled;
// receipts 00001–00004 of 2026-03-05 (00002 voided, 00001 printed twice),
// the day closed for everyone; 00005 of 2026-03-06, an open day.
struct BooksFixture
{
    qint64 printed = 0; // 00001
    qint64 voided = 0;  // 00002
    qint64 open = 0;    // 00005
    qint64 closeId = 0;

    // Empty when written, else why not.
    QString write(const QSqlDatabase& db);
    // What the program reads of the closed day, the book, the register, the
    // receipts' states and the next number, as one text to compare.
    static QString read(const QString& location);
    // Statements that would rewrite those books, whatever writes them (a
    // reopening is the program's own on a file, an administrator's function on a server; %1:
    // 00001's key, %2: 00002's, %3: 00005's).
    QStringList tamperings() const;
};

} // namespace shouju::test
