#include "core/data/Database.h"

#include "core/data/ServerAccounts.h"

#include "core/base/AppContext.h"
#include "core/data/ConnInfo.h"
#include "core/data/ServerSchema.h"

#include "core/base/Prompter.h"
#include "core/data/DatabaseFile.h"
#include "core/data/Dialect.h"
#include "core/data/Schema.h"
#include "core/data/Statement.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QFileInfo>
#include <QSqlQuery>

#include <libpq-fe.h>

#include <algorithm>
#include <vector>

namespace shouju {

namespace {

// Server connections a closed Database let go of, kept for the next open of
// the same location: over an office network a new connection costs 8 round
// trips, and many screens connect for each action. Only on the application's
// own thread, and only while the application lives (its end lets them go).
struct IdleConnection
{
    QString location;
    QString name;
    QDeadlineTimer expires;
};
constexpr int kIdleKeptMs = 60000;
constexpr std::size_t kIdlePerLocation = 2;

std::vector<IdleConnection>& idleConnections()
{
    static std::vector<IdleConnection> idle;
    return idle;
}

void dropConnection(const QString& name)
{
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void dropIdleConnections()
{
    for (const IdleConnection& idle : idleConnections())
        dropConnection(idle.name);
    idleConnections().clear();
}

bool keepsIdleConnections()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void dropExpired()
{
    auto& idle = idleConnections();
    for (auto it = idle.begin(); it != idle.end();) {
        if (it->expires.hasExpired()) {
            dropConnection(it->name);
            it = idle.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

namespace {
QString nextConnectionName()
{
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("shouju-%1").arg(++counter);
}
} // namespace

Database::Database(QString path) : m_path(std::move(path)) {}

Database::~Database()
{
    close();
}

QString Database::notADatabaseText(dbfile::Kind kind)
{
    switch (kind) {
    case dbfile::Kind::Empty:
        return QStringLiteral("数据文件是空的（0 字节），不是可用的数据库");
    case dbfile::Kind::Access:
        return QStringLiteral("这是旧版数据文件（Access 格式），需要先转换");
    default:
        return QStringLiteral("数据文件已损坏或不是本程序的数据库");
    }
}

QString Database::missingFileMessage(const QString& path)
{
    return QStringLiteral("找不到数据文件或路径错误.") + path;
}

Failure Database::failureOf(const QSqlError& error)
{
    return Failure{ErrDatabase, error.text()};
}

QString Database::serverLocation(const QString& connInfo)
{
    return kServerLocationPrefix + connInfo;
}

bool Database::isServerLocation(const QString& location)
{
    return location.startsWith(kServerLocationPrefix);
}

bool Database::openServer(Prompter* prompter)
{
    const QString text = m_path.mid(kServerLocationPrefix.size());
    QString why;
    const std::optional<ConnInfo> info = parseConnInfo(text, &why);
    if (!info) {
        m_openFailure = Failure{ErrDatabase, QStringLiteral("数据库服务器的连接字符串不对：") + why};
        return false;
    }
    // The password stays out of settings and command lines: libpq reads ~/.pgpass (or PGPASSFILE).
    // Any password key refuses the string, empty or repeated alike.
    for (const auto& [key, value] : *info)
        if (key.compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0) {
            m_openFailure = Failure{ErrDatabase, QStringLiteral("连接字符串里不能写密码，请把密码写进 .pgpass 文件")};
            return false;
        }
    const QString host = connInfoValue(*info, QStringLiteral("host"), QStringLiteral("localhost"));
    const QString port = connInfoValue(*info, QStringLiteral("port"), QStringLiteral("5432"));
    bool portIsNumber = false;
    const int portNumber = port.toInt(&portIsNumber);
    if (!portIsNumber || portNumber < 1 || portNumber > 65535) {
        m_openFailure = Failure{ErrDatabase, QStringLiteral("数据库服务器的连接字符串不对：端口“%1”不是 1 到 65535 之间的数字")
                                                 .arg(port)};
        return false;
    }
    QStringList options;
    QStringList given;
    for (const auto& [key, value] : *info) {
        if (key == QStringLiteral("host") || key == QStringLiteral("port") || key == QStringLiteral("dbname") ||
            key == QStringLiteral("user"))
            continue;
        if (value.contains(u';')) {
            m_openFailure = Failure{ErrDatabase, QStringLiteral("连接字符串里“%1”的值不能含有分号").arg(key)};
            return false;
        }
        // Waiting for ever (0, or no number) is never what an office wants: the default wait instead.
        if (key == QStringLiteral("connect_timeout") && value.toInt() <= 0)
            continue;
        given << key;
        QString quoted = value;
        quoted.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
        options << key + QStringLiteral("='") + quoted + u'\'';
    }
    // A server that does not answer is told within seconds, never a hang; a
    // network that drops is noticed within seconds too (keepalives for a
    // quiet connection, the user time-out for data that is never acknowledged).
    const QList<std::pair<QString, QString>> defaults = {
        {QStringLiteral("connect_timeout"), QStringLiteral("5")},
        {QStringLiteral("keepalives"), QStringLiteral("1")},
        {QStringLiteral("keepalives_idle"), QString::number(dialect::kKeepaliveIdleS)},
        {QStringLiteral("keepalives_interval"), QString::number(dialect::kKeepaliveIntervalS)},
        {QStringLiteral("keepalives_count"), QString::number(dialect::kKeepaliveCount)},
        {QStringLiteral("tcp_user_timeout"), QString::number(dialect::kTcpUserTimeoutMs)},
        // Across a network only encrypted, unless the string says otherwise (libpq's own default lets a man in
        // the middle turn TLS off).
        {QStringLiteral("sslmode"), connectsLocally(*info) ? QString() : QStringLiteral("require")},
    };
    for (const auto& [key, value] : defaults)
        if (!given.contains(key) && !value.isEmpty())
            options << key + u'=' + value;
    m_connectionName = nextConnectionName();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    if (!db.isValid()) {
        m_openFailure = Failure{ErrDatabase, QStringLiteral("本机没有 PostgreSQL 的数据库驱动（libqt6sql6-psql）")};
        return false;
    }
    db.setHostName(connInfoValue(*info, QStringLiteral("host")));
    db.setPort(portNumber);
    db.setDatabaseName(connInfoValue(*info, QStringLiteral("dbname")));
    db.setUserName(connInfoValue(*info, QStringLiteral("user")));
    db.setConnectOptions(options.join(u';'));
    if (!db.open()) {
        m_openFailure = Failure{ErrDatabase, QStringLiteral("连不上数据库服务器 %1:%2：%3")
                                                 .arg(host, port, db.lastError().databaseText().trimmed())};
        return false;
    }
    bool limitsSet = false;
    // A store made now has its administrator's first password from the owner.
    const auto firstPassword = [prompter] { return serveraccounts::firstPassword(prompter); };
    if (const Status upgraded = serverschema::upgrade(db, &limitsSet, firstPassword); !upgraded) {
        m_openFailure = upgraded.asFailure();
        return false;
    }
    if (!limitsSet)
        dialect::setSessionLimits(db);
    return true;
}

bool Database::open(Prompter* prompter, Mode mode)
{
    close();
    m_openFailure = Failure{};
    if (isServer() && keepsIdleConnections()) {
        dropExpired();
        auto& idle = idleConnections();
        // The most recently let go first: the likeliest to be alive. One the
        // server has closed since is opened again by its first statement.
        for (auto it = idle.rbegin(); it != idle.rend(); ++it)
            if (it->location == m_path) {
                m_connectionName = it->name;
                idle.erase(std::next(it).base());
                // What the server said meanwhile is read without waiting: a
                // connection it ended (a restart, a time-out) is not taken.
                PGconn* handle = isOpen() ? dialect::serverHandle(connection()) : nullptr;
                // The schema's version is asked again, as on a new connection (one
                // round trip, sent again on a new connection if the server restarted):
                // another computer may have brought it up to date meanwhile.
                bool limitsSet = false;
                if (handle && PQconsumeInput(handle) == 1 && PQstatus(handle) == CONNECTION_OK &&
                    PQtransactionStatus(handle) == PQTRANS_IDLE &&
                    serverschema::upgrade(connection(), &limitsSet, [prompter] {
                        return serveraccounts::firstPassword(prompter);
                    }))
                    return true;
                dropConnection(m_connectionName);
                m_connectionName.clear();
                break;
            }
    }
    if (isServer()) {
        if (!openServer(prompter)) {
            discard(); // never kept for the next open: it failed its checks
            return false;
        }
        return true;
    }
    if (!QFileInfo(m_path).isFile()) {
        if (prompter)
            prompter->inform(missingFileMessage(m_path));
        m_openFailure = Failure{ErrFileNotFound, missingFileMessage(m_path)};
        return false;
    }
    const dbfile::Kind kind = dbfile::classify(m_path);
    if (kind != dbfile::Kind::Sqlite && !(mode == Mode::CreateNew && kind == dbfile::Kind::Empty)) {
        m_openFailure = Failure{ErrDatabase, m_path + QStringLiteral(": ") + notADatabaseText(kind)};
        return false;
    }
    m_connectionName = nextConnectionName();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(backup::kLockWaitMs));
        if (!db.open()) {
            m_openFailure = failureOf(db.lastError());
        } else {
            QSqlQuery pragma(db);
            // Read first: a file another program holds locked fails once, after
            // one bounded wait, instead of once per statement.
            if (!pragma.exec(QStringLiteral("PRAGMA journal_mode")) || !pragma.next()) {
                m_openFailure = failureOf(pragma.lastError());
            } else {
                const bool wal = pragma.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) == 0;
                pragma.finish();
                if (mode == Mode::CreateNew)
                    pragma.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
                else if (!wal)
                    pragma.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
                pragma.exec(QStringLiteral("PRAGMA synchronous=FULL"));
            }
            if (m_openFailure.number == ErrNone) {
                if (!dialect::registerFunctions(db))
                    m_openFailure = Failure{ErrDatabase, QStringLiteral("isnumeric could not be registered")};
                else if (const Status upgraded = schema::upgrade(db, prompter); !upgraded)
                    m_openFailure = upgraded.asFailure();
            }
        }
    }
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
    if (isServer() && keepsIdleConnections()) {
        const QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
        PGconn* handle = db.isOpen() ? dialect::serverHandle(db) : nullptr;
        if (handle && PQstatus(handle) == CONNECTION_OK && PQtransactionStatus(handle) == PQTRANS_IDLE &&
            statement::nothingQueued(db)) {
            static const bool dropAtEnd = [] {
                qAddPostRoutine(dropIdleConnections);
                return true;
            }();
            Q_UNUSED(dropAtEnd);
            auto& idle = idleConnections();
            idle.push_back({m_path, m_connectionName, QDeadlineTimer(kIdleKeptMs)});
            if (std::count_if(idle.begin(), idle.end(), [this](const IdleConnection& c) { return c.location == m_path; }) >
                std::ptrdiff_t(kIdlePerLocation)) {
                const auto oldest = std::find_if(idle.begin(), idle.end(),
                                                 [this](const IdleConnection& c) { return c.location == m_path; });
                dropConnection(oldest->name);
                idle.erase(oldest);
            }
            m_connectionName.clear();
            return;
        }
    }
    discard();
}

void Database::discard()
{
    if (m_connectionName.isEmpty())
        return;
    dropConnection(m_connectionName);
    m_connectionName.clear();
}

void Database::dropIfServer()
{
    if (isServer())
        discard();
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
    // A server connection that broke while the program waited (the server
    // restarted) is opened again once, before anything of the transaction is
    // sent: found broken beforehand here, or by the transaction's first round
    // trip (Statement sends that again).
    if (dialect::serverConnectionBroken(m_db))
        dialect::reconnect(m_db);
    if (dialect::serverHandle(m_db)) {
        // The BEGIN travels with the transaction's first statement.
        statement::queueBegin(m_db);
        m_started = true;
        return;
    }
    m_started = m_db.isOpen() && m_db.transaction();
}

Transaction::~Transaction()
{
    if (m_started && !m_done && !statement::dropQueued(m_db))
        m_db.rollback();
}

bool Transaction::commit()
{
    if (!m_started || m_done)
        return false;
    if (dialect::serverHandle(m_db))
        m_done = statement::commit(m_db, &m_error);
    else
        m_done = m_db.commit();
    return m_done;
}

QString Transaction::error() const
{
    return m_error.isEmpty() ? m_db.lastError().text() : m_error;
}

} // namespace shouju
