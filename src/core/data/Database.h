#pragma once

#include "core/base/Result.h"
#include "core/data/DatabaseFile.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace shouju {

class Prompter;

// One screen's connection to the database file. The connection lives from
// open() to close() (or destruction) under a name of its own; a server's,
// let go of in good order, may serve the next open of the same location.
class Database
{
public:
    // A file's path, or serverLocation() of a PostgreSQL connection string.
    explicit Database(QString path);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    enum class Mode {
        Existing, // only an existing database file
        CreateNew // an empty file we made ourselves becomes a new database
    };
    // Opens the file when it exists; a missing file is told through the
    // prompter (when given) and leaves the database closed, so that every
    // later step finds no data. A file that is empty or no database is never
    // given tables: it stays as it is and the open fails.
    bool open(Prompter* prompter, Mode mode = Mode::Existing);
    void close();
    bool isOpen() const;
    // After a failed action: on a server store the connection itself may be
    // what failed (a restarted server, a dropped network), so it is closed and
    // the screen's next action connects anew through reopen(). A file stays open.
    void dropIfServer();
    // Open, or opened again after dropIfServer() or a failed open.
    bool reopen(Prompter* prompter) { return isOpen() || open(prompter); }

    QSqlDatabase connection() const;
    const QString& path() const { return m_path; }
    // Why the last open() failed (number 0 when it did not).
    const Failure& openFailure() const { return m_openFailure; }

    // Where a server store is: "postgresql:" and the libpq connection string.
    static QString serverLocation(const QString& connInfo);
    static bool isServerLocation(const QString& location);
    bool isServer() const { return isServerLocation(m_path); }

    static QString missingFileMessage(const QString& path);
    // Why a file of that kind cannot be opened, in the clerk's words.
    static QString notADatabaseText(dbfile::Kind kind);
    static Failure failureOf(const QSqlError& error);

private:
    bool openServer(Prompter* prompter);
    // Closes the connection for good (close() may keep a server's for the next open).
    void discard();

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
    // On a server, statements still waiting (Statement::execLater) go with the COMMIT.
    bool commit();
    // Why the start or the commit failed.
    QString error() const;

private:
    QSqlDatabase m_db;
    QString m_error;
    bool m_started = false;
    bool m_done = false;
};

} // namespace shouju
