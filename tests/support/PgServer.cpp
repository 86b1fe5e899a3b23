/*
 * Brings up a throwaway PostgreSQL cluster for tests. It finds the newest installed server, picks
 * a free loopback port, initialises a cluster in the temporary folder with trust authentication
 * for the user shouju, and starts it with pg_ctl. Any failure is recorded in m_unavailable rather
 * than thrown, so a test can skip. Every server program goes through run, which switches to the
 * postgres user when the test runs as root. psql and newDatabase connect over TCP on the chosen
 * port. The destructor stops the server only when it came up.
 */
#include "support/PgServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace shouju::test {

namespace {

// The newest installed server's programs.
QString serverBinaries()
{
    QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Version folders are sorted as numbers, so 9 comes before 16 (by name, 16 would sort first).
    // The loop then tries them newest first.
    std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
    for (auto v = found.crbegin(); v != found.crend(); ++v) {
        const QString bin = versions.filePath(*v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl")))
            return bin;
    }
    return {};
}

int freePort()
{
    // Binding to port 0 lets the kernel choose a free port, which getsockname reads back. The
    // socket is closed so the server can bind it; 0 comes back if any step fails.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (probe >= 0)
        close(probe);
    return port;
}

} // namespace

PgServer::PgServer()
{
    // Set before any program starts, so every process started afterwards inherits it.
    qputenv("SHOUJU_ADMIN_PASSWORD", kAdminPassword);
    m_bin = serverBinaries();
    if (m_bin.isEmpty()) {
        m_unavailable = QStringLiteral("no PostgreSQL server binaries under /usr/lib/postgresql");
        return;
    }
    // An effective user id of 0 is root, which the server refuses to run as.
    m_asPostgres = geteuid() == 0;
    m_data = m_dir.filePath(QStringLiteral("cluster"));
    if (m_asPostgres) {
        // The server's user must own its folder and reach it.
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFileDevice::ExeOther |
                                                QFileDevice::ReadOther | QFileDevice::WriteOther);
    }
    m_port = freePort();
    QString output;
    // trust lets shouju connect without a password; --no-sync skips waiting for the files to reach
    // disk.
    if (!run(m_bin + QStringLiteral("/initdb"),
             {QStringLiteral("-D"), m_data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
              QStringLiteral("shouju"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"),
              QStringLiteral("--no-sync")},
             &output)) {
        m_unavailable = QStringLiteral("initdb failed: ") + output;
        return;
    }
    if (!start())
        m_unavailable = QStringLiteral("the server did not start on port %1").arg(m_port);
}

PgServer::~PgServer()
{
    // An empty m_unavailable means initdb and the first start both succeeded, so there is a
    // running server to stop.
    if (!m_data.isEmpty() && m_unavailable.isEmpty())
        stop();
}

bool PgServer::run(const QString& program, const QStringList& arguments, QString* output)
{
    QProcess process;
    // Merged channels let output hold both normal and error text.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (m_asPostgres)
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program} +
                          arguments);
    else
        process.start(program, arguments);
    // A run that is still going after two minutes counts as failed, like a crash or a nonzero
    // exit.
    const bool finished = process.waitForFinished(120000);
    if (output)
        *output = QString::fromLocal8Bit(process.readAll());
    return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PgServer::start()
{
    // Already running counts as started, so a test can bring it back whatever its state.
    if (run(m_bin + QStringLiteral("/pg_ctl"), {QStringLiteral("-D"), m_data, QStringLiteral("status")}))
        return true;
    // -w waits until the server accepts connections. The -o options give the port, put the Unix
    // socket in the temporary folder, listen on loopback only, and turn off fsync.
    return run(m_bin + QStringLiteral("/pg_ctl"),
               {QStringLiteral("-D"), m_data, QStringLiteral("-w"), QStringLiteral("-l"),
                m_dir.filePath(QStringLiteral("server.log")), QStringLiteral("-o"),
                QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                    .arg(m_port)
                    .arg(m_dir.path()),
                QStringLiteral("start")});
}

bool PgServer::stop()
{
    // Fast mode stops the server without waiting for its clients to disconnect.
    return run(m_bin + QStringLiteral("/pg_ctl"),
               {QStringLiteral("-D"), m_data, QStringLiteral("-w"), QStringLiteral("-m"), QStringLiteral("fast"),
                QStringLiteral("stop")});
}

QString PgServer::psql(const QString& database, const QString& sql) const
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    // psql runs as the current user, not through run, and connects as shouju over TCP.
    // ON_ERROR_STOP makes the first failing statement end it with a nonzero exit.
    p.start(QStringLiteral("psql"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                     QString::number(m_port), QStringLiteral("-U"), QStringLiteral("shouju"),
                                     QStringLiteral("-d"), database, QStringLiteral("-v"),
                                     QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-q")});
    p.write(sql.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // Empty on success; otherwise psql's combined output is returned for the test to show.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAll());
}

QString PgServer::newDatabase()
{
    // The counter names the databases register1, register2 and so on, so each call gets a new one.
    const QString name = QStringLiteral("register%1").arg(++m_databases);
    psql(QStringLiteral("postgres"), QStringLiteral("create database %1;").arg(name));
    return QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=shouju").arg(m_port).arg(name);
}

} // namespace shouju::test
