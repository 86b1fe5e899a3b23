/*
 * Database owns one named Qt SQL connection per instance: open checks the file, adds a fresh
 * connection, sets WAL and full sync, registers the dialect functions and upgrades the schema, and
 * on any failure records m_openFailure and removes the connection again. Transaction begins on
 * construction and rolls back in its destructor unless commit succeeded.
 */
#include "data/Database.h"

#include "common/Prompter.h"
#include "data/Dialect.h"
#include "data/Schema.h"

#include <QAtomicInteger>
#include <QFileInfo>
#include <QSqlQuery>

namespace shouju {

namespace {
QString nextConnectionName()
{
    // Atomic, so instances on different threads still get distinct names: "shouju-1", "shouju-2",
    // and so on.
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("shouju-%1").arg(++counter);
}
} // namespace

Database::Database(QString path) : m_path(std::move(path)) {}

Database::~Database()
{
    close();
}

QString Database::missingFileMessage(const QString& path)
{
    return QStringLiteral("找不到数据文件或路径错误.") + path;
}

Failure Database::failureOf(const QSqlError& error)
{
    return Failure{ErrDatabase, error.text()};
}

bool Database::open(Prompter* prompter)
{
    // Opening again first drops any earlier connection and clears the last failure.
    close();
    m_openFailure = Failure{};
    if (!QFileInfo(m_path).isFile()) {
        if (prompter)
            prompter->inform(missingFileMessage(m_path));
        m_openFailure = Failure{ErrFileNotFound, missingFileMessage(m_path)};
        return false;
    }
    m_connectionName = nextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            m_openFailure = failureOf(db.lastError());
        } else {
            QSqlQuery pragma(db);
            pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
            pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            if (!dialect::registerFunctions(db))
                m_openFailure = Failure{ErrDatabase, QStringLiteral("isnumeric could not be registered")};
            else if (const Status upgraded = schema::upgrade(db); !upgraded)
                m_openFailure = Failure{upgraded.number, upgraded.message};
        }
    }
    // Every failure after addDatabase ends here, so a failed open never leaves a named connection
    // registered.
    if (m_openFailure.number != ErrNone) {
        close();
        return false;
    }
    return true;
}

void Database::close()
{
    if (m_connectionName.isEmpty())
        return;
    {
        // The local handle sits in its own scope so it is gone before removeDatabase, which Qt
        // warns about while a handle is still in use.
        QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

bool Database::isOpen() const
{
    return !m_connectionName.isEmpty() && QSqlDatabase::database(m_connectionName, false).isOpen();
}

QSqlDatabase Database::connection() const
{
    if (m_connectionName.isEmpty())
        return {};
    return QSqlDatabase::database(m_connectionName, false);
}

Transaction::Transaction(const QSqlDatabase& db) : m_db(db)
{
    // If the database is closed or BEGIN fails, m_started stays false: commit then returns false
    // and the destructor does nothing.
    m_started = m_db.isOpen() && m_db.transaction();
}

Transaction::~Transaction()
{
    if (m_started && !m_done)
        m_db.rollback();
}

bool Transaction::commit()
{
    if (!m_started || m_done)
        return false;
    // A failed commit leaves m_done false, so the destructor still rolls back and commit may be
    // tried again.
    m_done = m_db.commit();
    return m_done;
}

} // namespace shouju
