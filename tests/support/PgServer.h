#pragma once

#include <QString>
#include <QTemporaryDir>

namespace shouju::test {

// A PostgreSQL server of the test's own: a new cluster in a temporary folder,
// listening on 127.0.0.1 on a free port, trusted for the local user, stopped
// and removed with the object. Run as root, the server runs as the postgres
// user (the server refuses root).
class PgServer
{
public:
    // The first password of admin in every store made on it (the
    // environment's SHOUJU_ADMIN_PASSWORD, set for the test's process and
    // the programs it starts).
    static constexpr const char* kAdminPassword = "owner-first-1";

    PgServer();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Empty when the server runs; else why not (no server binaries, a failed start).
    const QString& unavailable() const { return m_unavailable; }
    // A connection string for a new, empty database of this server.
    QString newDatabase();
    int port() const { return m_port; }
    // Runs SQL (statements on standard input, stopping at the first error) in a
    // database as the cluster's owner; empty when it ran, else what psql said.
    QString psql(const QString& database, const QString& sql) const;
    // Stops and starts the server (for the tests of a lost connection); start
    // is true at once where it runs.
    bool stop();
    bool start();

private:
    bool run(const QString& program, const QStringList& arguments, QString* output = nullptr);

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_data;
    int m_port = 0;
    bool m_asPostgres = false;
    int m_databases = 0;
    QString m_unavailable;
};

} // namespace shouju::test
