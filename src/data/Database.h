#pragma once

#include "common/Result.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace shouju {

class Prompter;

// One screen's connection to the database file. The connection lives from
// open() to close() (or destruction) under a name of its own.
class Database
{
public:
    explicit Database(QString path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens the file when it exists; a missing file is told through the
    // prompter (when given) and leaves the database closed, so that every
    // later step finds no data.
    bool open(Prompter* prompter);
    void close();
    bool isOpen() const;

    QSqlDatabase connection() const;
    const QString& path() const { return m_path; }
    // Why the last open() failed (number 0 when it did not).
    const Failure& openFailure() const { return m_openFailure; }

    static QString missingFileMessage(const QString& path);
    static Failure failureOf(const QSqlError& error);

private:
    QString m_path;
    QString m_connectionName;
    Failure m_openFailure;
};

// All the statements between its creation and commit() happen together or not at all.
class Transaction
{
public:
    explicit Transaction(const QSqlDatabase& db);
    ~Transaction();
    bool started() const { return m_started; }
    bool commit();

private:
    QSqlDatabase m_db;
    bool m_started = false;
    bool m_done = false;
};

} // namespace shouju
