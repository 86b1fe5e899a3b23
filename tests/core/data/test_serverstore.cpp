// The store on a PostgreSQL server the test starts itself, and the same cases
// on the embedded file: what one store does, the other does.
#include "core/backup/Backup.h"
#include "core/base/Settings.h"
#include "core/data/ConnInfo.h"
#include "core/data/TextRows.h"
#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/PlainReason.h"
#include "core/data/Schema.h"
#include "core/data/StoreCopy.h"
#include "core/data/ServerSchema.h"
#include "core/reports/Arrears.h"
#include "core/reports/FeeReport.h"
#include "core/reports/MealStatement.h"
#include "core/reports/PaymentHistory.h"
#include "core/reports/SearchExport.h"
#include "core/stores/AccountStore.h"
#include "core/stores/BillAccounts.h"
#include "support/LedgerModel.h"
#include "core/stores/Bills.h"
#include "core/text/PasswordDigest.h"
#include "core/text/PasswordHash.h"
#include "core/stores/ChildList.h"
#include "core/stores/ChildStore.h"
#include "core/stores/DayCloses.h"
#include "core/stores/ListSearch.h"
#include "core/stores/Meals.h"
#include "core/stores/Numbering.h"
#include "core/stores/ReceiptBooks.h"
#include "core/stores/ReceiptList.h"
#include "core/stores/ReceiptStore.h"
#include "core/stores/SaveKeys.h"
#include "screens/receipts/ReceiptListScreen.h"
#include "support/BooksFixture.h"
#include "support/DelayProxy.h"
#include "support/PgServer.h"
#include "support/PlanFixture.h"
#include "support/TempDataDir.h"
#include "ui/ListScreen.h"
#include "ui/ScreenRegistry.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QSqlQuery>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace shouju;
using shouju::test::BooksFixture;
using shouju::test::DelayProxy;
using shouju::test::PgServer;
using shouju::test::TempDataDir;

namespace {

// The connection string with the relay's port for the server's.
QString relayed(QString conninfo, const DelayProxy& relay)
{
    return conninfo.replace(QRegularExpression(QStringLiteral("port=\\d+")), QStringLiteral("port=%1").arg(relay.port()));
}

} // namespace

class TestServerStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<PgServer> m_server;
    std::unique_ptr<TempDataDir> m_data;

    // A new, empty store of the kind named: a template file, or a new database on the server.
    QString newStore(const QString& kind)
    {
        if (kind == QStringLiteral("server"))
            return Database::serverLocation(m_server->newDatabase());
        m_data = std::make_unique<TempDataDir>();
        m_data->createDatabase();
        return m_data->ctx.databasePath;
    }

    void stores()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("embedded") << QStringLiteral("embedded");
        QTest::newRow("server") << QStringLiteral("server");
    }

    // Both stores, and a server reached through a desk's login (whose role has just the grants).
    void storesAndDesk()
    {
        stores();
        QTest::newRow("desk") << QStringLiteral("desk");
    }

    // A new store of that kind; for a desk, a new database under the desk login
    // of that name. Empty, with the reason, when it could not be made.
    QString newStoreOrDesk(const QString& kind, const QString& deskLogin, QString* failure)
    {
        if (kind != QStringLiteral("desk"))
            return newStore(kind);
        const DeskDatabase made = deskDatabase(deskLogin);
        *failure = made.failure;
        return made.desk;
    }

    // Two computers each saving receipts under the numbers the program proposes, at once;
    // the keys each saved, and what failed.
    static QStringList twoClerksSave(const QString& location, int saves, const ActivityStamp* stamp,
                                     QList<qint64> saved[2])
    {
        QStringList failures[2];
        const auto clerk = [&](int who) {
            Database db(location);
            if (!db.open(nullptr)) {
                failures[who] << db.openFailure().description;
                return;
            }
            ReceiptStore store(db.connection());
            for (int i = 0; i < saves; ++i) {
                ReceiptRecord r;
                r.DanHao = store.NextDanHao(); // proposed, then raced for
                r.XinName = QStringLiteral("clerk%1").arg(who);
                QString number;
                const SaveOutcome outcome = store.writeNewProposed(r, stamp, &number);
                if (outcome.kind == SaveOutcome::Saved)
                    saved[who] << outcome.id;
                else
                    failures[who] << outcome.message;
            }
        };
        std::thread first(clerk, 0);
        std::thread second(clerk, 1);
        first.join();
        second.join();
        return failures[0] + failures[1];
    }

    // A new database set up by the program's creation script as its owner,
    // and the location of a login that is a member of the desk role.
    struct DeskDatabase
    {
        QString owner;
        QString dbname;
        QString desk;
        QString failure; // empty when set up
    };
    DeskDatabase deskDatabase(const QString& login, const QString& moreSql = {})
    {
        DeskDatabase made;
        made.owner = m_server->newDatabase();
        made.dbname = made.owner.section(QStringLiteral("dbname="), 1).section(u' ', 0, 0);
        QProcess script;
        script.start(QStringLiteral(SHOUJU_EXE), {QStringLiteral("--server-sql")});
        script.waitForFinished(60000);
        made.failure = m_server->psql(made.dbname, QString::fromUtf8(script.readAllStandardOutput()));
        if (made.failure.isEmpty())
            made.failure = m_server->psql(
                made.dbname, QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where rolname = '%1') "
                                            "then create role %1 login; end if; end $$; grant %2 to %1;")
                                     .arg(login, serverschema::kDeskRole) +
                                 moreSql);
        made.desk = Database::serverLocation(
            QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3").arg(m_server->port()).arg(made.dbname, login));
        return made;
    }

    // What opens admin: on a server the owner's first password (the published one never does).
    static QString adminPassword(const QString& kind = QStringLiteral("server"))
    {
        return kind == QStringLiteral("embedded") ? kPublishedPassword : QString::fromLatin1(PgServer::kAdminPassword);
    }

    bool skipWithoutServer(const QString& kind)
    {
        return kind != QStringLiteral("embedded") && !m_server->unavailable().isEmpty();
    }

private slots:
    void initTestCase() { m_server = std::make_unique<PgServer>(); }
    void cleanupTestCase() { m_server.reset(); }

    void connectionStrings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pairs"); // key=value|… or "error"
        QTest::newRow("plain") << "host=db.school port=5433 dbname=register user=clerk"
                               << "host=db.school|port=5433|dbname=register|user=clerk";
        QTest::newRow("blanks round =") << "  host = db   dbname=r " << "host=db|dbname=r";
        QTest::newRow("quoted with blank and quote") << R"(dbname='a b' application_name='it\'s')"
                                                     << "dbname=a b|application_name=it's";
        QTest::newRow("empty quoted") << "user=''" << "user=";
        QTest::newRow("service file") << "service=shouju" << "service=shouju";
        QTest::newRow("no =") << "host db" << "error";
        QTest::newRow("open quote") << "dbname='abc" << "error";
        QTest::newRow("URI form") << "postgresql://clerk:s3cr3t@db.school:5432/register" << "error";
        QTest::newRow("URI form, short scheme") << "postgres://db.school/register?password=s3cr3t" << "error";
    }
    void connectionStrings()
    {
        QFETCH(QString, text);
        QFETCH(QString, pairs);
        QString why;
        const auto info = parseConnInfo(text, &why);
        if (pairs == QStringLiteral("error")) {
            QVERIFY(!info);
            QVERIFY(!why.isEmpty());
            QVERIFY2(!why.contains(QStringLiteral("s3cr3t")), qPrintable(why)); // the reason never repeats a password
            return;
        }
        QVERIFY2(info, qPrintable(why));
        QStringList found;
        for (const auto& [k, v] : *info)
            found << k + u'=' + v;
        QCOMPARE(found.join(u'|'), pairs);
    }

    // Across a network the program asks for TLS unless the string says otherwise, and an office that turns it
    // off is told the risk; a socket, localhost and loopback addresses are this computer.
    void encryptionAcrossANetwork_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("risk");
        QTest::newRow("no host") << "dbname=r" << true << false;
        QTest::newRow("socket folder") << "host=/var/run/postgresql dbname=r" << true << false;
        QTest::newRow("localhost") << "host=LocalHost sslmode=disable" << true << false;
        QTest::newRow("loopback, both kinds") << "host=127.0.0.1,::1 sslmode=prefer" << true << false;
        QTest::newRow("server, default") << "host=dbserver dbname=r" << false << false;
        QTest::newRow("server, verify-full") << "host=dbserver sslmode=verify-full" << false << false;
        QTest::newRow("server, prefer") << "host=dbserver sslmode=prefer" << false << true;
        QTest::newRow("server, disable") << "host=192.168.1.5 sslmode=disable" << false << true;
        QTest::newRow("one of two hosts remote") << "host=localhost,dbserver sslmode=allow" << false << true;
        QTest::newRow("a remote address for a local name") << "host=localhost hostaddr=10.0.0.7 sslmode=disable"
                                                            << false << true;
    }
    void encryptionAcrossANetwork()
    {
        QFETCH(QString, text);
        QFETCH(bool, local);
        QFETCH(bool, risk);
        QString why;
        const auto info = parseConnInfo(text, &why);
        QVERIFY2(info, qPrintable(why));
        QCOMPARE(connectsLocally(*info), local);
        QCOMPARE(!plaintextRisk(*info).isEmpty(), risk);
    }

    // A password in a connection string, however written, is masked before it reaches a message or the log.
    void passwordsAreMasked_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("keyword") << "host=db password=s3cr3t user=clerk"
                                 << "host=db password=*** user=clerk";
        QTest::newRow("keyword quoted") << R"(password = 'a b\'c' dbname=r)"
                                        << "password = *** dbname=r";
        QTest::newRow("URI") << "postgresql://clerk:s3cr3t@db:5432/r"
                             << "postgresql://clerk:***@db:5432/r";
        QTest::newRow("URI parameter") << "postgres://db/r?sslmode=require&password=s3cr3t"
                                       << "postgres://db/r?sslmode=require&password=***";
        QTest::newRow("nothing secret") << "host=db dbname=r" << "host=db dbname=r";
    }
    void passwordsAreMasked()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(maskedConnInfo(text), masked);
    }

    // A refused URI with a password: the program says why, and the error log holds no password.
    void aRefusedConnectionStringLeavesNoPasswordInTheLog()
    {
        TempDataDir data;
        QProcess program;
        program.start(QStringLiteral(SHOUJU_EXE),
                      {QStringLiteral("--data-dir"), data.ctx.programFolder, QStringLiteral("--server"),
                       QStringLiteral("postgresql://clerk:s3cr3t@127.0.0.1:1/register"), QStringLiteral("--backup")});
        QVERIFY(program.waitForFinished(60000));
        QVERIFY(program.exitCode() != 0);
        const QByteArray said = program.readAllStandardOutput() + program.readAllStandardError();
        QVERIFY2(!said.contains("s3cr3t"), said.constData());
        QVERIFY(!data.readFile(QStringLiteral("eErrLog.log")).contains("s3cr3t"));
        QVERIFY(!data.readFile(QStringLiteral("eErrLog.log")).isEmpty());
    }

    void aNewStoreHasTheTemplateRows_data() { stores(); }
    void aNewStoreHasTheTemplateRows()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        const QString location = newStore(kind);
        for (int opening = 0; opening < 2; ++opening) { // a second open adds nothing
            Database db(location);
            QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
            QSqlQuery query(db.connection());
            QVERIFY(query.exec(QStringLiteral("select count(*), max(showloginYES) from dataAbout")) && query.next());
            QCOMPARE(query.value(0).toInt(), 1);
            QCOMPARE(query.value(1).toString(), QStringLiteral("0"));
            QVERIFY(query.exec(QStringLiteral("select count(*) from Admin")) && query.next());
            QCOMPARE(query.value(0).toInt(), 1);
        }
    }

    // What counts as a number decides the next proposed number; both stores must agree.
    void isnumericMeansTheSame_data() { stores(); }
    void isnumericMeansTheSame()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        const std::vector<std::pair<QVariant, bool>> cases = {
            {QStringLiteral("12"), true},       {QStringLiteral(" 1.5e3\t"), true}, {QStringLiteral("-.5"), true},
            {QStringLiteral("00120."), true},   {QStringLiteral("12元"), false},     {QStringLiteral(""), false},
            {QStringLiteral("-"), false},       {QStringLiteral("1e"), false},      {QStringLiteral("12\n"), false},
            {QStringLiteral("１２"), false},     {QStringLiteral("1 2"), false},     {QVariant(), false},
        };
        Database db(newStore(kind));
        QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
        QSqlQuery query(db.connection());
        for (const auto& [value, numeric] : cases) {
            QVERIFY(query.prepare(QStringLiteral("select isnumeric(?)")));
            query.addBindValue(value.isNull() ? QVariant(QMetaType(QMetaType::QString)) : value);
            QVERIFY2(query.exec() && query.next(), qPrintable(query.lastError().text()));
            QVERIFY2(query.value(0).toBool() == numeric, qPrintable(value.toString()));
        }
    }

    // Saving, reopening and numbering receipts; the login's case rules.
    void receiptsAndLogins_data() { stores(); }
    void receiptsAndLogins()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        Database db(newStore(kind));
        QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
        ReceiptStore store(db.connection());
        QCOMPARE(store.NextDanHao(), QStringLiteral("00001"));
        ReceiptRecord record;
        record.DanHao = QStringLiteral("00007");
        record.DanDate = QStringLiteral("2026-03-05");
        record.XinName = QStringLiteral("O'Brien 50%_张");
        record.BanJi = QStringLiteral("大班");
        record.fei = {QStringLiteral("0.1"), QStringLiteral("abc"), {}, {}, {}, QStringLiteral("3000000000.5")};
        record.zongE = QStringLiteral("3000000000.6");
        const SaveOutcome saved = store.writeReceipt(0, record);
        QVERIFY2(saved.kind == SaveOutcome::Saved, qPrintable(saved.message));
        QVERIFY(saved.id > 0);
        const auto loaded = store.load(saved.id);
        QVERIFY(loaded);
        QCOMPARE(loaded->XinName, record.XinName);
        // An empty fee box is stored as 0, on either store.
        QCOMPARE(QStringList(loaded->fei.begin(), loaded->fei.end()),
                 (QStringList{"0.1", "abc", "0", "0", "0", "3000000000.5"}));
        QCOMPARE(loaded->zongE, record.zongE);
        QVERIFY(!store.IsDanHaoFree(QStringLiteral("00007")));
        QCOMPARE(store.NextDanHao(), QStringLiteral("00008"));
        record.XinName = QStringLiteral("李四");
        const SaveOutcome changed = store.writeReceipt(saved.id, record);
        QCOMPARE(changed.id, saved.id);
        QCOMPARE(store.load(saved.id)->XinName, QStringLiteral("李四"));
        const SaveOutcome second = store.writeReceipt(0, record);
        QCOMPARE(second.id, saved.id + 1);

        AccountStore accounts(db.connection());
        QCOMPARE(accounts.find(QStringLiteral("ADMIN"), adminPassword(kind)), std::optional(QStringLiteral("admin")));
        QVERIFY(!accounts.find(QStringLiteral("admin"), QStringLiteral("580318")));
    }

    // The receipt list's searches give the same lines on both stores.
    void searchesGiveTheSameLines()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QStringList names = {"O'Brien", "50%off", "a_b",    "axb",   "张三",
                                   "张三丰",  "ABCdef", "abcDEF", "Émile", "émile"};
        QMap<QString, QStringList> linesOf;
        for (const QString& kind : {QStringLiteral("embedded"), QStringLiteral("server")}) {
            Database db(newStore(kind));
            QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
            ReceiptStore store(db.connection());
            for (int i = 0; i < names.size(); ++i) {
                ReceiptRecord r;
                r.DanHao = QStringLiteral("%1").arg(i + 1, 5, 10, QLatin1Char('0'));
                r.DanDate = QStringLiteral("2026-03-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
                r.XinName = names[i];
                r.BanJi = i % 2 ? QStringLiteral("大班") : QStringLiteral("小班");
                r.zongE = QStringLiteral("%1.5").arg(i);
                QCOMPARE(store.writeReceipt(0, r).kind, SaveOutcome::Saved);
            }
            for (const char* typed :
                 {"", "50%", "_", "a_b", "O'B", "张三", "abcdef", "émile", "2026-03-0", "大班", "none"}) {
                const QString key = QString::fromUtf8(typed);
                ListSearch search(db.connection(), receiptListDefinition());
                QVERIFY(search.start(QString(), key));
                std::vector<ListEntry> entries;
                while (search.fetch(100, entries)) {
                }
                QStringList lines;
                for (const ListEntry& e : entries)
                    lines << e.text;
                linesOf[key] << lines.join(u'\n');
            }
        }
        for (auto found = linesOf.cbegin(); found != linesOf.cend(); ++found)
            QVERIFY2(found.value()[0] == found.value()[1],
                     qPrintable(found.key() + u'\n' + found.value()[0] + QStringLiteral("\n---\n") + found.value()[1]));
        QCOMPARE(linesOf[QStringLiteral("50%")][0].count(u'\n'), 0); // one line: 50%off
        QCOMPARE(linesOf[QStringLiteral("abcdef")][0].count(u'\n'), 1); // both letter cases
        QCOMPARE(linesOf[QStringLiteral("émile")][0].count(u'\n'), 0); // only ASCII letters fold, on both
    }

    // The program on a server store: the settings choose it, the start's backup
    // is a file of the embedded kind with the server's rows and keys; an
    // unreachable server ends the start with a message naming it.
    void programStartsOnTheServer()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString conninfo = m_server->newDatabase();
        QList<qint64> keys;
        {
            Database db(Database::serverLocation(conninfo));
            QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
            ReceiptStore store(db.connection());
            for (const char* name : {"张三", "O'Brien", "李四"}) {
                ReceiptRecord r;
                r.XinName = QString::fromUtf8(name);
                r.zongE = QStringLiteral("100.5");
                keys << store.writeReceipt(0, r).id;
            }
        }
        TempDataDir data;
        QVERIFY(WriteSetting(setting::kDatabase, setting::kServer, conninfo, data.ctx.settingsPath));
        const auto run = [&](const QStringList& extra, QString* err) {
            QProcess program;
            program.start(QStringLiteral(SHOUJU_EXE),
                          QStringList{QStringLiteral("--backup"), QStringLiteral("--data-dir"),
                                      data.ctx.programFolder} + extra);
            program.waitForFinished(60000);
            *err = QString::fromUtf8(program.readAllStandardError());
            return program.exitCode();
        };
        QString err;
        QCOMPARE(run({}, &err), 0);
        QVERIFY(!QFile::exists(data.ctx.databasePath)); // no ysu.dat beside a server store
        const QString backupFile = data.ctx.backupFolder() + QStringLiteral("/星期%1数据备份.dat")
                                                                  .arg(QDate::currentDate().dayOfWeek());
        QVERIFY2(QFile::exists(backupFile), qPrintable(err));
        {
            Database copy(backupFile);
            QVERIFY(copy.open(nullptr));
            QSqlQuery query(copy.connection());
            QVERIFY(query.exec(QStringLiteral("select DanBiaoID, XinName, zongE from DanBiao order by DanBiaoID")));
            QStringList rows;
            while (query.next())
                rows << query.value(0).toString() + u' ' + query.value(1).toString() + u' ' + query.value(2).toString();
            QCOMPARE(rows, (QStringList{QStringLiteral("%1 张三 100.5").arg(keys[0]),
                                        QStringLiteral("%1 O'Brien 100.5").arg(keys[1]),
                                        QStringLiteral("%1 李四 100.5").arg(keys[2])}));
            QVERIFY(query.exec(QStringLiteral("select count(*) from Admin")) && query.next());
            QCOMPARE(query.value(0).toInt(), 1);
        }
        // A server database without receipts or children (a wrong dbname, a lost register)
        // never replaces a backup that holds them.
        const auto bytesOf = [](const QString& path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray backedUp = bytesOf(backupFile);
        QCOMPARE(run({QStringLiteral("--server"), m_server->newDatabase()}, &err), 2);
        QVERIFY2(err.contains(QStringLiteral("没有任何收据和名册记录")), qPrintable(err));
        QCOMPARE(bytesOf(backupFile), backedUp);

        const int nobody = m_server->port() + 1;
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(run({QStringLiteral("--server"), QStringLiteral("host=127.0.0.1 port=%1 dbname=x").arg(nobody)}, &err),
                 1);
        QVERIFY(timer.elapsed() < 15000);
        QVERIFY2(err.contains(QStringLiteral("127.0.0.1:%1").arg(nobody)), qPrintable(err));
    }

    // An office moves to the server: every row equal on both sides, keys kept,
    // the server's numbering going on after them; a second copy is refused.
    void copyToServer()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        TempDataDir data;
        data.createDatabase();
        const QStringList columns = schema::recordColumns(QStringLiteral("DanBiao"));
        {
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery query(db.connection());
            QVERIFY(query.exec(QStringLiteral("BEGIN")));
            query.prepare(QStringLiteral("insert into DanBiao (%1) values (%2)")
                              .arg(columns.join(QStringLiteral(", ")),
                                   QStringList(columns.size(), QStringLiteral("?")).join(u',')));
            for (int i = 0; i < 10000; ++i) {
                query.addBindValue(qint64(i) * 3 + 7); // keys with gaps
                for (int c = 1; c < columns.size(); ++c)
                    query.addBindValue(c == 3 ? QStringLiteral("孩子'%1 50%_").arg(i)
                                              : (i + c) % 7 == 0 ? QVariant() : QVariant(QStringLiteral("v%1-%2").arg(i).arg(c)));
                QVERIFY(query.exec());
            }
            QVERIFY(query.exec(QStringLiteral("insert into you (XinName, \"add\") values ('张三', '文一路')")));
            QVERIFY(query.exec(QStringLiteral("insert into ActivityLog (At, UserName, Action, RecordKey, Summary) "
                                              "values ('2026-03-05 09:00:00', 'admin', '新增收据', 7, '单号')")));
            QVERIFY(query.exec(QStringLiteral("COMMIT")));
        }
        const QString conninfo = m_server->newDatabase();
        const auto run = [&](QString* out, QString* err) {
            QProcess program;
            program.start(QStringLiteral(SHOUJU_EXE), {QStringLiteral("--copy-to-server"), conninfo,
                                                       QStringLiteral("--data-dir"), data.ctx.programFolder});
            program.waitForFinished(300000);
            *out = QString::fromUtf8(program.readAllStandardOutput());
            *err = QString::fromUtf8(program.readAllStandardError());
            return program.exitCode();
        };
        QString out, err;
        QCOMPARE(run(&out, &err), 0);
        QVERIFY2(out.contains(QStringLiteral("10000 receipts, 1 children, 1 accounts, 1 activity log lines")),
                 qPrintable(out + err));

        const auto rowsOf = [&](const QString& location) {
            Database db(location);
            QStringList rows;
            if (!db.open(nullptr))
                return QStringList{db.openFailure().description};
            QSqlQuery query(db.connection());
            query.setForwardOnly(true);
            query.exec(QStringLiteral("select %1 from DanBiao order by DanBiaoID").arg(columns.join(QStringLiteral(", "))));
            while (query.next()) {
                QStringList values;
                for (int c = 0; c < columns.size(); ++c)
                    values << (query.value(c).isNull() ? QStringLiteral("<null>") : query.value(c).toString());
                rows << values.join(u'|');
            }
            return rows;
        };
        const QStringList embedded = rowsOf(data.ctx.databasePath);
        QCOMPARE(embedded.size(), 10000);
        QCOMPARE(rowsOf(Database::serverLocation(conninfo)), embedded);

        QCOMPARE(run(&out, &err), 1);
        QVERIFY2(err.contains(QStringLiteral("already holds")), qPrintable(err));
        Database server(Database::serverLocation(conninfo));
        QVERIFY(server.open(nullptr));
        ReceiptStore store(server.connection());
        QCOMPARE(store.writeReceipt(0, ReceiptRecord{}).id, qint64(9999) * 3 + 7 + 1);
    }

    // Two editors opened at the same moment propose the same numbers; the
    // second to save gets the next free ones (receipts and student numbers).
    void aTakenProposalGetsTheNextNumber_data() { stores(); }
    void aTakenProposalGetsTheNextNumber()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        const QString location = newStore(kind);
        Database first(location);
        Database second(location);
        QVERIFY(first.open(nullptr) && second.open(nullptr));
        ReceiptStore receipts1(first.connection()), receipts2(second.connection());
        ChildStore children1(first.connection()), children2(second.connection());
        ReceiptRecord receipt;
        receipt.DanHao = receipts1.NextDanHao();
        QCOMPARE(receipts2.NextDanHao(), receipt.DanHao);
        ChildRecord child;
        child.XinName = QStringLiteral("张三");
        child.XieHao = children1.nextXieHao();
        QCOMPARE(children2.nextXieHao(), child.XieHao);
        QString taken;
        QCOMPARE(receipts1.writeNewProposed(receipt, nullptr, &taken).kind, SaveOutcome::Saved);
        QCOMPARE(taken, QStringLiteral("00001"));
        QCOMPARE(receipts2.writeNewProposed(receipt, nullptr, &taken).kind, SaveOutcome::Saved);
        QCOMPARE(taken, QStringLiteral("00002"));
        QCOMPARE(children1.saveNewProposed(child, nullptr, &taken).kind, SaveOutcome::Saved);
        QCOMPARE(taken, QStringLiteral("00001"));
        QCOMPARE(children2.saveNewProposed(child, nullptr, &taken).kind, SaveOutcome::Saved);
        QCOMPARE(taken, QStringLiteral("00002"));
        // A number the clerk typed is saved as typed.
        QCOMPARE(receipts2.writeReceipt(0, receipt).kind, SaveOutcome::Saved);
        QSqlQuery query(first.connection());
        QVERIFY(query.exec(QStringLiteral("select count(*) from DanBiao where DanHao = '00001'")) && query.next());
        QCOMPARE(query.value(0).toInt(), 2);
    }

    // Two clerks' computers saving at once on the server, each under the number
    // the program proposed to it: never the same number twice, every
    // acknowledged save present. (Both also meet the new database at once.)
    void concurrentSavesNeverShareANumber()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString location = newStore(QStringLiteral("server"));
        constexpr int kSaves = 500;
        QList<qint64> saved[2];
        const QStringList failures = twoClerksSave(location, kSaves, nullptr, saved);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 3).join(u'\n')));
        Database db(location);
        QVERIFY(db.open(nullptr));
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(QStringLiteral("select count(*), count(distinct DanHao) from DanBiao")) && query.next());
        QCOMPARE(query.value(0).toInt(), 2 * kSaves);
        QCOMPARE(query.value(1).toInt(), 2 * kSaves);
        for (const QList<qint64>& keys : saved)
            for (const qint64 key : keys) {
                query.prepare(QStringLiteral("select count(*) from DanBiao where DanBiaoID = ?"));
                query.addBindValue(key);
                QVERIFY(query.exec() && query.next());
                QCOMPARE(query.value(0).toInt(), 1);
            }
    }

    // A cashier's close taken while another computer keeps saving receipts of
    // that cashier and day: every receipt saved is in the close, every save
    // after it is refused; a colleague's day closes on its own.
    void aCloseTakenWhileSavingMissesNothing_data() { stores(); }
    void aCloseTakenWhileSavingMissesNothing()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        const QString location = newStore(kind);
        const QDate day(2026, 3, 5);
        const auto saveFor = [&](ReceiptStore& store, const QString& cashier, const QString& method) {
            ReceiptRecord r;
            r.DanHao = store.NextDanHao();
            r.DanDate = QStringLiteral("2026-03-05");
            r.XinName = cashier + QStringLiteral("的孩子");
            r.zongE = QStringLiteral("10.10");
            r.PayMethod = method;
            const ActivityStamp stamp{QStringLiteral("2026-03-05 10:00:00"), cashier};
            QString number;
            return store.writeNewProposed(r, &stamp, &number);
        };
        {
            Database db(location);
            QVERIFY(db.open(nullptr));
            ReceiptStore store(db.connection());
            for (int i = 0; i < 3; ++i)
                QCOMPARE(saveFor(store, QStringLiteral("王老师"), QStringLiteral("微信")).kind, SaveOutcome::Saved);
        }
        std::atomic<int> saved{0};
        std::atomic<bool> refused{false};
        QString refusal;
        std::thread desk([&] {
            Database db(location);
            if (!db.open(nullptr))
                return;
            ReceiptStore store(db.connection());
            // Saves go on until the close refuses one, however long the close takes to
            // come in on a loaded machine; the short pause is a desk's pace and leaves
            // the close a chance at the file's write lock.
            QElapsedTimer deadline;
            deadline.start();
            while (!refused && deadline.elapsed() < 60000) {
                const SaveOutcome outcome = saveFor(store, QStringLiteral("李老师"), QStringLiteral("现金"));
                if (outcome.kind == SaveOutcome::Saved)
                    ++saved;
                else {
                    refusal = outcome.message;
                    refused = true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(saved >= 10, 30000);
        {
            Database db(location);
            QVERIFY(db.open(nullptr));
            const QStringList methods{QStringLiteral("现金"), QStringLiteral("微信")};
            const ActivityStamp stamp{QStringLiteral("2026-03-05 17:00:00"), QStringLiteral("李老师")};
            DayFigures closedLi;
            const Status closed =
                dayclose::closeDay(db.connection(), day, QStringLiteral("李老师"), methods,
                                   *Money::fromDecimalText(QStringLiteral("0")), stamp, &closedLi);
            desk.join();
            QVERIFY2(closed.ok, qPrintable(closed.message));
            QVERIFY2(refused && refusal.contains(QStringLiteral("日结")), qPrintable(refusal));
            QCOMPARE(closedLi.inForce, qint64(saved));
            QCOMPARE(closedLi.cash.fen(), qint64(saved) * 1010);
            QSqlQuery query(db.connection());
            QVERIFY(query.exec(QStringLiteral("select count(*) from DanBiao where SavedBy = '李老师'")) && query.next());
            QCOMPARE(query.value(0).toInt(), int(saved));
            // The colleague's day is not under the close, and closes on its own.
            ReceiptStore store(db.connection());
            QCOMPARE(saveFor(store, QStringLiteral("王老师"), QStringLiteral("微信")).kind, SaveOutcome::Saved);
            DayFigures closedWang;
            QVERIFY(dayclose::closeDay(db.connection(), day, QStringLiteral("王老师"), methods,
                                       *Money::fromDecimalText(QStringLiteral("0")),
                                       ActivityStamp{QStringLiteral("2026-03-05 17:05:00"), QStringLiteral("王老师")},
                                       &closedWang)
                        .ok);
            QCOMPARE(closedWang.inForce, qint64(4));
            QCOMPARE(closedWang.methods[1].second.fen(), qint64(4040));
            QCOMPARE(closedWang.cash.fen(), qint64(0));
        }
    }

    // Past 99999 the next number is the one after the run of taken numbers, on both stores
    // (the statements it takes are counted on the file).
    void numbersPast99999_data() { stores(); }
    void numbersPast99999()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        Database db(newStore(kind));
        QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(QStringLiteral("insert into DanBiao (DanHao) values ('99999'), ('A7'), ('0100000')")));
        for (int i = 0; i < 300; ++i) {
            query.prepare(QStringLiteral("insert into DanBiao (DanHao) values (?)"));
            query.addBindValue(QString::number(100000 + i));
            QVERIFY(query.exec());
        }
        QCOMPARE(ReceiptStore(db.connection()).NextDanHao(), QStringLiteral("100300"));
    }

    // Two computers saving against one receipt book: every number of the book
    // used once, none twice, none outside it, and the book used up.
    void twoClerksOnOneBook()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString location = newStore(QStringLiteral("server"));
        constexpr int kSaves = 200;
        const ActivityStamp stamp{QStringLiteral("2026-03-05 10:00:00"), QStringLiteral("admin")};
        {
            Database db(location);
            QVERIFY(db.open(nullptr));
            QVERIFY(ReceiptBooks(db.connection()).add(QStringLiteral("00001"), QStringLiteral("00400"),
                                                      QStringLiteral("王老师"), QString(), stamp)
                        .ok);
        }
        QList<qint64> saved[2];
        const QStringList failures = twoClerksSave(location, kSaves, &stamp, saved);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.mid(0, 3).join(u'\n')));
        Database db(location);
        QVERIFY(db.open(nullptr));
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(QStringLiteral("select count(*), count(distinct DanHao), min(DanHao), max(DanHao) from "
                                          "DanBiao")) &&
                query.next());
        QCOMPARE(query.value(0).toInt(), 2 * kSaves);
        QCOMPARE(query.value(1).toInt(), 2 * kSaves);
        QCOMPARE(query.value(2).toString(), QStringLiteral("00001"));
        QCOMPARE(query.value(3).toString(), QStringLiteral("00400"));
        ActionErrors errors;
        const auto books = ReceiptBooks(db.connection()).list(errors);
        QVERIFY(books && books->size() == 1);
        QCOMPARE(books->front().state(), QStringLiteral("用完"));
        QVERIFY(ReceiptBooks(db.connection()).reconcile(books->front().id, stamp).ok);
    }

    // Children found by name and initials, the list's exact totals, deletion
    // into the recycle bin and back under the same key, the login option.
    void childrenTotalsDeletionAndTheLoginOption_data() { stores(); }
    void childrenTotalsDeletionAndTheLoginOption()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        Database db(newStore(kind));
        QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));

        ChildStore children(db.connection());
        QCOMPARE(children.nextXieHao(), QStringLiteral("00001"));
        for (const char* name : {"张三", "张三丰", "O'Neil", "50%童", "a_b", "李四"}) {
            ChildRecord child;
            child.XinName = QString::fromUtf8(name);
            child.XieHao = children.nextXieHao();
            child.BanJi = QStringLiteral("大班");
            QCOMPARE(children.save(0, child).kind, SaveOutcome::Saved);
        }
        QCOMPARE(children.nextXieHao(), QStringLiteral("00007"));
        QVERIFY(!children.XieHaoFree(QStringLiteral("00003")));
        const auto names = [&](const QString& typed) {
            const ChildNameClasses found = children.lookup(typed);
            QStringList list;
            for (int i = 0; i < found.size(); ++i)
                list << found.name(i);
            return list;
        };
        QCOMPARE(names(QStringLiteral("张三")), (QStringList{"张三丰", "张三"}));
        QCOMPARE(names(QStringLiteral("zs")), (QStringList{"张三丰", "张三"})); // initials
        QCOMPARE(names(QStringLiteral("%")), QStringList{"50%童"});
        QCOMPARE(names(QStringLiteral("_")), QStringList{"a_b"});
        QCOMPARE(names(QStringLiteral("o'n")), QStringList{"O'Neil"});
        QCOMPARE(names(QString()).size(), 6);

        ReceiptStore receipts(db.connection());
        std::vector<qint64> keys;
        for (const char* amount : {"100.5", "abc", "3000000000.25", "0.25"}) {
            ReceiptRecord r;
            r.XinName = QStringLiteral("王五");
            r.zongE = QString::fromLatin1(amount);
            keys.push_back(receipts.writeReceipt(0, r).id);
        }
        const auto listed = [&](Money* sum) {
            ListSearch search(db.connection(), receiptListDefinition());
            std::vector<ListLine> lines;
            int number = 0;
            for (bool more = search.startKeys(QString(), QStringLiteral("王五")); more;)
                more = search.fetchKeys(100, lines, &number, sum);
            std::vector<qint64> found;
            for (const ListLine& line : lines)
                found.push_back(line.key);
            return found;
        };
        Money sum;
        QCOMPARE(listed(&sum), (std::vector<qint64>{keys[3], keys[2], keys[1], keys[0]}));
        QCOMPARE(sum, *Money::fromDecimalText(QStringLiteral("3000000101")));

        const ActivityStamp stamp = activityStamp(QDateTime(QDate(2026, 3, 5), QTime(9, 0)), QStringLiteral("admin"));
        QVERIFY(deleteRows(db.connection(), receiptListDefinition(), {keys[0], keys[2]}, stamp).ok);
        sum = Money();
        QCOMPARE(listed(&sum), (std::vector<qint64>{keys[3], keys[1]}));
        QCOMPARE(sum, *Money::fromDecimalText(QStringLiteral("0.25")));
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(QStringLiteral("select RecycleID, DanBiaoID from %1 order by DanBiaoID")
                               .arg(schema::recycleTable(QStringLiteral("DanBiao")))));
        std::vector<qint64> recycled;
        while (query.next()) {
            QCOMPARE(query.value(1).toLongLong(), recycled.empty() ? keys[0] : keys[2]);
            recycled.push_back(query.value(0).toLongLong());
        }
        QCOMPARE(recycled.size(), std::size_t(2));
        QVERIFY(restoreRows(db.connection(), QStringLiteral("DanBiao"), {recycled[1]}, stamp).ok);
        QCOMPARE(listed(&sum), (std::vector<qint64>{keys[3], keys[2], keys[1]}));
        QCOMPARE(receipts.load(keys[2])->zongE, QStringLiteral("3000000000.25"));

        // Switching the login off is an administrator's change.
        AccountStore accounts(db.connection());
        AccountProof admin;
        QCOMPARE(accounts
                     .changePassword(QStringLiteral("admin"), adminPassword(kind), QStringLiteral("new-pass-1"),
                                     QDateTime::currentDateTime(), nullptr, &admin)
                     .kind,
                 SaveOutcome::Saved);
        accounts.actAs(admin);
        for (const char* value : {"1", "0"}) {
            QVERIFY(accounts.setShowLogin(QString::fromLatin1(value)).ok);
            QVERIFY(query.exec(QStringLiteral("select showloginYES from dataAbout")) && query.next());
            QCOMPARE(query.value(0).toString(), QString::fromLatin1(value));
        }
    }

    // The receipt list on a server: another computer's receipt shows on the
    // next search; with the server gone a search, a page of lines and a
    // deletion each fail with a message (no line taken for deleted), and once
    // it is back the next action connects anew.
    void aListFollowsTheServer()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString conninfo = m_server->newDatabase();
        const QString dbname = conninfo.section(QStringLiteral("dbname="), 1).section(u' ', 0, 0);
        TempDataDir data;
        data.ctx.databasePath = Database::serverLocation(conninfo);
        {
            Database first(data.ctx.databasePath); // gives the new database its tables
            QVERIFY(first.open(nullptr));
        }
        QCOMPARE(m_server->psql(dbname, QStringLiteral("insert into DanBiao (DanHao, DanDate, XinName, zongE) "
                                                      "select lpad(n::text, 5, '0'), '2026-02-01', '赵六', '1' "
                                                      "from generate_series(1, 250) n")),
                 QString());
        ScreenRegistry screens;
        ListScreen list(data.ctx, receiptListConfig(data.ctx, screens));
        list.load();
        list.show();
        auto* key = list.findChild<QComboBox*>(QStringLiteral("keyText"));
        auto* totals = list.findChild<QLabel*>(QStringLiteral("Label3_1"));
        const auto searchFor = [&](const QString& text) {
            key->setEditText(QStringLiteral("#none#"));
            if (!QTest::qWaitFor([&] { return !list.isSearching(); }))
                return false;
            key->setEditText(text);
            return QTest::qWaitFor([&] { return !list.isSearching(); }, 20000);
        };
        const auto line = [&](int row) { return list.model()->index(row, 0).data().toString(); };

        QVERIFY(searchFor(QStringLiteral("钱七")));
        QCOMPARE(list.model()->rowCount(), 0);
        {
            Database other(data.ctx.databasePath); // another office computer
            QVERIFY(other.open(nullptr));
            ReceiptRecord r;
            r.XinName = QStringLiteral("钱七");
            r.zongE = QStringLiteral("20");
            QCOMPARE(ReceiptStore(other.connection()).writeReceipt(0, r).kind, SaveOutcome::Saved);
        }
        QVERIFY(searchFor(QStringLiteral("钱七")));
        QCOMPARE(list.model()->rowCount(), 1);

        QVERIFY(searchFor(QStringLiteral("赵六")));
        QCOMPARE(list.model()->rowCount(), 250);
        QVERIFY(line(0).contains(QStringLiteral("赵六")));
        const auto serverBack = qScopeGuard([this] { m_server->start(); }); // a failed check leaves it running
        QVERIFY(m_server->stop());
        // A page not read before: the view shows the first lines and reads the last for its size.
        QVERIFY2(line(150).contains(QStringLiteral("没有读出来")), qPrintable(line(150)));
        QVERIFY(!line(150).contains(QStringLiteral("已不在数据库中")));
        QVERIFY(searchFor(QStringLiteral("赵")));
        QVERIFY2(totals->text().startsWith(QStringLiteral("查询没有完成")), qPrintable(totals->text()));
        QVERIFY(searchFor(QStringLiteral("钱七")));
        list.findChild<QListView*>(QStringLiteral("ShowSoList"))->selectAll(); // nothing found: nothing to delete
        data.prompter.messages.clear();

        QVERIFY(m_server->start());
        QVERIFY(searchFor(QStringLiteral("钱七")));
        QCOMPARE(list.model()->rowCount(), 1);
        QVERIFY(line(0).contains(QStringLiteral("钱七")));
        QVERIFY(m_server->stop());
        auto* view = list.findChild<QListView*>(QStringLiteral("ShowSoList"));
        view->selectAll();
        data.prompter.answers.enqueue(true);
        list.deleteSelected();
        QCOMPARE(list.model()->rowCount(), 1);
        QVERIFY2(data.prompter.messages.value(0).startsWith(QStringLiteral("没有删除")),
                 qPrintable(data.prompter.messages.join(u'\n')));
        QVERIFY(m_server->start());
        data.prompter.answers.enqueue(true);
        list.deleteSelected();
        QCOMPARE(list.model()->rowCount(), 0);
        QCOMPARE(m_server->psql(dbname, QStringLiteral("do $$ begin if (select count(*) from DanBiao where XinName = "
                                                      "'钱七') <> 0 then raise 'still there'; end if; end $$")),
                 QString());
        list.close();
    }

    // A computer drops off while it holds the numbering lock, its session left
    // idle in its transaction: another computer's save waits a few seconds at
    // most and says why; the server ends the dropped session, and the save
    // then goes through. Nothing is lost.
    void aDroppedComputerNeverBlocksTheOthers_data()
    {
        QTest::addColumn<bool>("frozen");
        QTest::newRow("its session idles") << false;
        QTest::newRow("its network froze") << true; // the relay holds every byte, both ways
    }
    void aDroppedComputerNeverBlocksTheOthers()
    {
        QFETCH(bool, frozen);
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString conninfo = m_server->newDatabase();
        const QString location = Database::serverLocation(conninfo);
        DelayProxy relay(m_server->port(), 0);
        Database dropped(Database::serverLocation(relayed(conninfo, relay)));
        QVERIFY(dropped.open(nullptr));
        QSqlDatabase held = dropped.connection();
        {
            QSqlQuery settings(held);
            QVERIFY2(settings.exec(QStringLiteral("select current_setting('idle_in_transaction_session_timeout'), "
                                                  "current_setting('tcp_keepalives_idle')")) &&
                         settings.next(),
                     qPrintable(settings.lastError().text()));
            QCOMPARE(settings.value(0).toString(), QStringLiteral("15s"));
        }
        qint64 droppedPid = 0;
        {
            QSqlQuery pid(held);
            QVERIFY(pid.exec(QStringLiteral("select pg_backend_pid()")) && pid.next());
            droppedPid = pid.value(0).toLongLong();
        }
        QVERIFY(held.transaction());
        QVERIFY(QSqlQuery(held).exec(
            QStringLiteral("select pg_advisory_xact_lock(%1)").arg(Numbering::serverLockKey(QStringLiteral("DanBiao")))));
        QElapsedTimer since;
        since.start();
        relay.setFrozen(frozen);

        Database other(location);
        QVERIFY(other.open(nullptr));
        ReceiptStore store(other.connection());
        ReceiptRecord r;
        r.XinName = QStringLiteral("甲");
        r.DanHao = store.NextDanHao();
        QString number;
        QElapsedTimer waited;
        waited.start();
        SaveOutcome outcome = store.writeNewProposed(r, nullptr, &number);
        QCOMPARE(outcome.kind, SaveOutcome::Failed);
        QCOMPARE(outcome.message, QStringLiteral("另一台电脑正在保存，请稍候再试。"));
        QVERIFY2(waited.elapsed() < dialect::kNumberingLockWaitMs + 3000, qPrintable(QString::number(waited.elapsed())));

        // The server ends the idle transaction of the dropped computer, and its
        // lock with it (seen from the other computer: a question over the
        // dropped connection would make it busy again, or wait on the frozen network).
        QTest::qWait(int(std::max<qint64>(0, dialect::kIdleInTransactionMs + 2000 - since.elapsed())));
        QSqlQuery sessions(other.connection());
        QVERIFY(sessions.exec(QStringLiteral("select count(*) from pg_stat_activity where pid = %1").arg(droppedPid)) &&
                sessions.next());
        QCOMPARE(sessions.value(0).toInt(), 0);
        outcome = store.writeNewProposed(r, nullptr, &number);
        QCOMPARE(outcome.kind, SaveOutcome::Saved);
        QCOMPARE(number, QStringLiteral("00001"));
        QVERIFY(sessions.exec(QStringLiteral("select count(*) from DanBiao")) && sessions.next());
        QCOMPARE(sessions.value(0).toInt(), 1);
    }

    // Each action's round trips to a server, counted by a relay between the
    // program and the server: what an office network's delay multiplies.
    void actionsTakeFewRoundTrips()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString conninfo = m_server->newDatabase();
        {
            Database schema(Database::serverLocation(conninfo));
            QVERIFY(schema.open(nullptr));
        }
        // 300 receipts to one name (a batch print) and 300 numbers past 99999.
        QCOMPARE(m_server->psql(conninfo.section(QStringLiteral("dbname="), 1).section(u' ', 0, 0),
                                QStringLiteral("insert into DanBiao (DanHao, XinName, zongE, DanDate, SavedBy) select "
                                               "(99999 + n)::text, case when n <= 300 then '批量甲' else '乙' end, "
                                               "'100', '2026-12-' || (1 + n % 9), 'admin' from generate_series(1, 301) n;")),
                 QString());
        DelayProxy relay(m_server->port(), 0);
        const QString location = Database::serverLocation(relayed(conninfo, relay));
        Database db(location);
        relay.resetRoundTrips();
        QVERIFY(db.open(nullptr));
        const long long opening = relay.roundTrips();
        const ActivityStamp stamp{QStringLiteral("2026-12-13 09:00:00"), QStringLiteral("admin")};
        ReceiptStore store(db.connection());
        ReceiptRecord record;
        record.XinName = QStringLiteral("新来的");
        record.DanDate = QStringLiteral("2026-12-13");
        std::vector<qint64> batch;
        std::vector<qint64> recycled;
        const auto keysOf = [&](const QString& sql) {
            std::vector<qint64> keys;
            QSqlQuery query(db.connection());
            if (query.exec(sql))
                while (query.next())
                    keys.push_back(query.value(0).toLongLong());
            return keys;
        };
        const struct
        {
            const char* action;
            long long most;
            std::function<bool()> run;
        } actions[] = {
            {"propose a number past 300 taken ones", 6,
             [&] {
                 record.DanHao = store.NextDanHao();
                 return record.DanHao == QStringLiteral("100301");
             }},
            // The day's lock and close with the number's lock and check, the row, the child it pays
            // for, and the log with the commit.
            {"save a new receipt", 4,
             [&] {
                 QString taken;
                 return store.writeNewProposed(record, &stamp, &taken).kind == SaveOutcome::Saved &&
                        taken == QStringLiteral("100301");
             }},
            {"register its child", 2,
             [&] { return store.AddChildIfNew(record.XinName, QString(), &stamp).ok; }},
            {"read 300 receipts for printing", 1,
             [&] {
                 batch = keysOf(QStringLiteral("select DanBiaoID from DanBiao where XinName = '批量甲'"));
                 relay.resetRoundTrips();
                 return store.loadForPrinting(batch).size() == 300;
             }},
            {"count their prints", 2, [&] { return store.recordPrints(batch, stamp, false).ok; }},
            // The days' locks with their closes and the receipts, then the deletion with the commit.
            {"delete 200", 2,
             [&] {
                 const std::vector<qint64> doomed(batch.begin(), batch.begin() + 200);
                 return deleteRows(db.connection(), receiptListDefinition(), doomed, stamp).ok;
             }},
            // The days' locks with their closes and the receipts, then the rows back with the commit.
            {"restore 200", 2,
             [&] {
                 recycled = keysOf(QStringLiteral("select RecycleID from DanBiao_deleted"));
                 relay.resetRoundTrips();
                 return recycled.size() == 200 && restoreRows(db.connection(), QStringLiteral("DanBiao"), recycled, stamp).ok;
             }},
        };
        QStringList over;
        for (const auto& a : actions) {
            relay.resetRoundTrips();
            QVERIFY2(a.run(), a.action);
            const long long trips = relay.roundTrips();
            qInfo("%s: %lld round trips", a.action, trips);
            if (trips > a.most)
                over << QStringLiteral("%1: %2 round trips, at most %3").arg(QLatin1String(a.action)).arg(trips).arg(a.most);
        }
        qInfo("open a connection: %lld round trips", opening);
        if (opening > 8)
            over << QStringLiteral("open a connection: %1 round trips, at most 8").arg(opening);
        // A connection let go of serves the next open: the schema's version asked again, and nothing else.
        db.close();
        relay.resetRoundTrips();
        QVERIFY(db.open(nullptr));
        const long long reopening = relay.roundTrips();
        qInfo("open again after a close: %lld round trips", reopening);
        if (reopening > 1)
            over << QStringLiteral("open again after a close: %1 round trips, at most 1").arg(reopening);
        QVERIFY2(over.isEmpty(), qPrintable(over.join(u'\n')));
        QSqlQuery check(db.connection());
        QVERIFY(check.exec(QStringLiteral("select count(*), sum(coalesce(PrintCount, 0)) from DanBiao r left join "
                                          "ReceiptState s on s.DanBiaoID = r.DanBiaoID")) &&
                check.next());
        QCOMPARE(check.value(0).toInt(), 302);
        QCOMPARE(check.value(1).toInt(), 300);
    }

    // The server restarts between two saves of one computer: both are saved,
    // the second over a connection opened again without a word.
    void aServerRestartBetweenTwoSaves()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString location = Database::serverLocation(m_server->newDatabase());
        Database db(location);
        QVERIFY(db.open(nullptr));
        ReceiptRecord r;
        r.XinName = QStringLiteral("甲");
        QCOMPARE(ReceiptStore(db.connection()).writeReceipt(0, r).kind, SaveOutcome::Saved);
        const auto serverBack = qScopeGuard([this] { m_server->start(); });
        QVERIFY(m_server->stop());
        QVERIFY(m_server->start());
        r.XinName = QStringLiteral("乙");
        const SaveOutcome second = ReceiptStore(db.connection()).writeReceipt(0, r);
        QVERIFY2(second.kind == SaveOutcome::Saved, qPrintable(second.message));
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(QStringLiteral("select count(*) from DanBiao")) && query.next());
        QCOMPARE(query.value(0).toInt(), 2);
    }

    // A session holding a lock a save needs (psql left in a transaction):
    // another desk's save gives up after the bound, says what is busy, and
    // goes through once the lock is let go.
    void aHeldLockEndsTheWaitWithinTheBound_data()
    {
        QTest::addColumn<QString>("hold");
        QTest::addColumn<int>("bound");
        QTest::addColumn<QString>("busy");
        QTest::newRow("the day's") << QStringLiteral("select pg_advisory_xact_lock(hashtextextended('DayCloses 2026-12-14', 7368))")
                                   << dialect::kLockWaitMs << QStringLiteral("同一天的收据");
        QTest::newRow("the child's bill") << QStringLiteral("select * from Bills where YouID = 1 for update")
                                          << dialect::kLockWaitMs << QStringLiteral("这个孩子的账单");
        QTest::newRow("the numbering") << QStringLiteral("select pg_advisory_xact_lock(%1)")
                                              .arg(Numbering::serverLockKey(QStringLiteral("DanBiao")))
                                       << dialect::kNumberingLockWaitMs << QStringLiteral("另一台电脑正在保存");
    }

    void aHeldLockEndsTheWaitWithinTheBound()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        QFETCH(QString, hold);
        QFETCH(int, bound);
        QFETCH(QString, busy);
        const QString location = Database::serverLocation(m_server->newDatabase());
        Database holder(location);
        Database desk(location);
        QVERIFY(holder.open(nullptr));
        QVERIFY(desk.open(nullptr));
        QSqlQuery held(holder.connection());
        // A child with a bill of the month, paid by the receipt.
        QVERIFY2(held.exec(QStringLiteral("insert into you (YouID, XinName, BanJi) values (1, '甲', '大一班')")) &&
                     held.exec(QStringLiteral("insert into Bills (YouID, PeriodKind, Period, fei1) values "
                                              "(1, '月', '2026-12', '100')")),
                 qPrintable(held.lastError().text()));
        QVERIFY(held.exec(QStringLiteral("begin")));
        QVERIFY2(held.exec(hold), qPrintable(held.lastError().text()));
        ReceiptRecord r;
        r.XinName = QStringLiteral("甲");
        r.DanDate = QStringLiteral("2026-12-14");
        r.fei[0] = QStringLiteral("100");
        r.zongE = QStringLiteral("100");
        r.DanHao = QStringLiteral("00001");
        QString number;
        QElapsedTimer waited;
        waited.start();
        const SaveOutcome blocked = ReceiptStore(desk.connection()).writeNewProposed(r, nullptr, &number);
        const qint64 ms = waited.elapsed();
        QCOMPARE(blocked.kind, SaveOutcome::Failed);
        QVERIFY2(ms >= bound - 500 && ms < bound + 4000, qPrintable(QString::number(ms)));
        QVERIFY2(plainReason(blocked.message).contains(busy), qPrintable(blocked.message));
        QVERIFY(held.exec(QStringLiteral("rollback")));
        const SaveOutcome saved = ReceiptStore(desk.connection()).writeNewProposed(r, nullptr, &number);
        QVERIFY2(saved.kind == SaveOutcome::Saved, qPrintable(saved.message));
        QCOMPARE(number, QStringLiteral("00001"));
        QVERIFY(held.exec(QStringLiteral("select count(*) from BillPayments where BillID > 0")) && held.next());
        QCOMPARE(held.value(0).toInt(), 1);
    }

    // After a server restart the first reads go through, a list search and a
    // receipt's load alike: the connection found closed is opened again once
    // without a word.
    void aServerRestartIsInvisibleToTheFirstRead()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString location = Database::serverLocation(m_server->newDatabase());
        Database db(location);
        QVERIFY(db.open(nullptr));
        ReceiptRecord r;
        r.XinName = QStringLiteral("甲");
        const SaveOutcome saved = ReceiptStore(db.connection()).writeReceipt(0, r);
        QCOMPARE(saved.kind, SaveOutcome::Saved);
        const auto serverBack = qScopeGuard([this] { m_server->start(); });
        for (int round = 0; round < 3; ++round) {
            // The last round: a screen's connection let go of before the restart, taken by the next screen's open.
            if (round == 2) {
                Database screen(location);
                QVERIFY(screen.open(nullptr));
            }
            QVERIFY(m_server->stop());
            QVERIFY(m_server->start());
            if (round == 2) {
                Database screen(location);
                QVERIFY2(screen.open(nullptr), qPrintable(screen.openFailure().description));
                QVERIFY(meals::setMark(screen.connection(), 1, QDate(2026, 12, 14), attendance::kAbsent,
                                       ActivityStamp{}));
            } else if (round == 0) {
                TextRows rows(db.connection(), QStringLiteral("select XinName from DanBiao"), {});
                QVERIFY2(rows.next(), qPrintable(rows.error()));
                QCOMPARE(rows.text(0), QStringLiteral("甲"));
            } else {
                ReceiptStore store(db.connection());
                const auto loaded = store.load(saved.id);
                QVERIFY2(loaded, qPrintable(store.errors().last().description));
                QCOMPARE(loaded->XinName, QStringLiteral("甲"));
            }
        }
    }

    // A backup of a server that takes more than a second shows how far it is,
    // ending at its total; every row is in the file.
    void aLongBackupShowsItsProgress()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString conninfo = m_server->newDatabase();
        const QString location = Database::serverLocation(conninfo);
        {
            Database first(location);
            QVERIFY(first.open(nullptr));
        }
        const QString dbname = conninfo.section(QStringLiteral("dbname="), 1).section(u' ', 0, 0);
        constexpr int kRows = 150000;
        QCOMPARE(m_server->psql(dbname, QStringLiteral("insert into DanBiao (DanHao, XinName, zongE) select "
                                                      "lpad(n::text, 6, '0'), '张三', '1.5' from generate_series(1, %1) n")
                                           .arg(kRows)),
                 QString());
        struct Recorder final : Prompter
        {
            void inform(const QString&) override {}
            bool askYesNo(const QString&, const QString&) override { return false; }
            QString chooseFile(const QString&, const QString&) override { return {}; }
            QString chooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
            bool progress(const QString&, qint64 done, qint64 total) override
            {
                steps.push_back({done, total});
                return true;
            }
            std::vector<std::pair<qint64, qint64>> steps;
        } recorder;
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("星期一数据备份.dat"));
        QElapsedTimer timer;
        timer.start();
        const backup::Snapshot snapshot = backup::takeServerSnapshot(location, target, &recorder);
        const qint64 took = timer.elapsed();
        QVERIFY(backup::finishSnapshot(snapshot, target).ok);
        if (took < 1000) {
            QVERIFY(recorder.steps.empty()); // a quick backup shows nothing
        } else {
            QVERIFY2(recorder.steps.size() >= 2, qPrintable(QString::number(took)));
            for (std::size_t i = 1; i < recorder.steps.size(); ++i) {
                QVERIFY(recorder.steps[i].first >= recorder.steps[i - 1].first);
                QCOMPARE(recorder.steps[i].second, recorder.steps[0].second);
            }
            QCOMPARE(recorder.steps.back().first, recorder.steps.back().second);
        }
        Database copy(target);
        QVERIFY(copy.open(nullptr));
        QSqlQuery query(copy.connection());
        QVERIFY(query.exec(QStringLiteral("select count(*), sum(cast(DanHao as integer)) from DanBiao")) && query.next());
        QCOMPARE(query.value(0).toInt(), kRows);
        QCOMPARE(query.value(1).toLongLong(), qint64(kRows) * (kRows + 1) / 2);
    }

    // A database of the first server version is brought up to date on the next
    // connect: its searches then fold only ASCII letters, as the file's do, and
    // its children have the initials of every character of their names.
    void anOlderServerSchemaIsUpgraded()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString conninfo = m_server->newDatabase();
        const QString location = Database::serverLocation(conninfo);
        {
            Database first(location);
            QVERIFY(first.open(nullptr));
        }
        const QString dbname = conninfo.section(QStringLiteral("dbname="), 1).section(u' ', 0, 0);
        QCOMPARE(m_server->psql(dbname, QStringLiteral("alter table DanBiao alter column XinName type citext collate "
                                                      "\"default\"; update shouju_schema set version = 1; insert into "
                                                      "DanBiao (XinName) values ('Émile'); insert into you (XinName, "
                                                      "XinNamePY) values ('李思琪', 'ls');")),
                 QString());
        const auto found = [&](const QString& typed) {
            Database db(location);
            if (!db.open(nullptr))
                return -1;
            QSqlQuery query(db.connection());
            query.prepare(QStringLiteral("select count(*) from DanBiao where XinName like ?"));
            query.addBindValue(typed);
            return query.exec() && query.next() ? query.value(0).toInt() : -1;
        };
        QCOMPARE(found(QStringLiteral("émile")), 0);
        QCOMPARE(found(QStringLiteral("Émile")), 1);
        QCOMPARE(m_server->psql(dbname, QStringLiteral("do $$ begin if (select version from shouju_schema) <> %1 or "
                                                      "(select collation_name from information_schema.columns where "
                                                      "table_name = 'danbiao' and column_name = 'xinname') <> 'C' or "
                                                      "(select XinNamePY from you) <> 'lsq' then "
                                                      "raise 'not upgraded'; end if; end $$")
                                           .arg(serverschema::kCurrentVersion)),
                 QString());
    }

    // A search stopped half-way (a newer key came) is cancelled on the server
    // rather than received to its end; the connection's next search is whole.
    void aStaleSearchIsCancelledOnTheServer()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString conninfo = m_server->newDatabase();
        Database db(Database::serverLocation(conninfo));
        QVERIFY(db.open(nullptr));
        constexpr int kRows = 400000; // far more than the sockets buffer
        QCOMPARE(m_server->psql(conninfo.section(QStringLiteral("dbname="), 1).section(u' ', 0, 0),
                                QStringLiteral("insert into DanBiao (DanDate, zongE) select '2026-03-05', '1' "
                                               "from generate_series(1, %1)")
                                    .arg(kRows)),
                 QString());
        const auto read = [&](ListSearch& search, int batches) {
            std::vector<ListLine> lines;
            int number = 0;
            Money sum;
            for (bool more = true; more && batches-- != 0;)
                more = search.fetchKeys(1000, lines, &number, &sum);
            return number;
        };
        {
            ListSearch stale(db.connection(), receiptListDefinition());
            QVERIFY(stale.startKeys(QString(), QStringLiteral("2026")));
            QCOMPARE(read(stale, 1), 1000);
            dialect::cancelRunning(db.connection());
            QVERIFY(read(stale, -1) < kRows);
            QVERIFY2(stale.failure().description.contains(QStringLiteral("cancel")),
                     qPrintable(stale.failure().description));
        }
        ListSearch next(db.connection(), receiptListDefinition());
        QVERIFY(next.startKeys(QString(), QStringLiteral("2026")));
        QCOMPARE(read(next, -1), kRows);
        QCOMPARE(next.failure().number, ErrNone);
    }

    // The fee report, a child's payment history and the exports read the same
    // receipts and give the same sums on both stores.
    void reportsAndExports_data() { stores(); }
    void reportsAndExports()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        const QString location = newStore(kind);
        TempDataDir settings; // the settings file the reports read their titles from
        Database db(location);
        QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
        ChildRecord child;
        child.XinName = QStringLiteral("张三");
        child.XieHao = QStringLiteral("00001");
        const qint64 childId = ChildStore(db.connection()).save(0, child).id;
        ReceiptStore store(db.connection());
        const struct
        {
            const char *date, *name, *number, *amount;
        } receipts[] = {{"2026-03-05", "张三", "00001", "100.5"}, {"2026/3/6", "张三", "", "20"},
                        {"2026-03-07 09:30", "张三", "00002", "7"}, {"2026-04-01", "李四", "", "3000000000.25"},
                        {"昨天", "张三", "00001", "1"},           {"2026-03-31", "李四", "", "abc"}};
        for (const auto& r : receipts) {
            ReceiptRecord record;
            record.DanDate = QString::fromUtf8(r.date);
            record.XinName = QString::fromUtf8(r.name);
            record.zongE = QString::fromUtf8(r.amount);
            const SaveOutcome saved = store.writeReceipt(0, record);
            QCOMPARE(saved.kind, SaveOutcome::Saved);
            // Student numbers on receipts come with older data; the editor writes none.
            QSqlQuery number(db.connection());
            number.prepare(QStringLiteral("update DanBiao set XieHao = ? where DanBiaoID = ?"));
            number.addBindValue(QString::fromUtf8(r.number));
            number.addBindValue(saved.id);
            QVERIFY(number.exec());
        }
        FeeReport report;
        const Status built = buildFeeReport(location, settings.ctx.settingsPath, QDate(2026, 3, 1),
                                            QDate(2026, 3, 31), ReportGrouping::Month, &report);
        QVERIFY2(built.ok, qPrintable(built.message));
        QCOMPARE(report.sum.receipts, qint64(3));
        QCOMPARE(report.sum.total, *Money::fromDecimalText(QStringLiteral("127.5")));
        QCOMPARE(report.undated, qint64(1));
        QCOMPARE(report.notAmounts.rows.size(), std::size_t(1));

        PaymentHistory history;
        QString name;
        const Status read = paymentHistory(location, settings.ctx.settingsPath, childId, &history, &name);
        QVERIFY2(read.ok, qPrintable(read.message));
        for (const QStringList& row : history.table.rows) qInfo() << row << history.childNumber;
        QCOMPARE(history.table.rows.size(), std::size_t(3)); // not the receipt of student number 00002
        QCOMPARE(history.sum, *Money::fromDecimalText(QStringLiteral("121.5")));

        const QString csv = settings.path(QStringLiteral("export.csv"));
        const Status exported = exportReceiptSearch(location, settings.ctx.settingsPath, QString(),
                                                    QStringLiteral("李四"), csv);
        QVERIFY2(exported.ok, qPrintable(exported.message));
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QCOMPARE(text.count(QStringLiteral("李四")), 2);
        qint64 skipped = 0;
        Failure failure;
        const std::vector<qint64> inMarch = receiptKeysInRange(
            location, ReceiptRange{QDate(2026, 3, 1), QDate(2026, 3, 31)}, &skipped, &failure);
        QCOMPARE(failure.number, ErrNone);
        QCOMPARE(inMarch.size(), std::size_t(4));
        QCOMPARE(skipped, qint64(1));
    }

    // The server stopped between two saves: the save reports its failure and
    // leaves no partial row; after the restart a new connection saves again.
    void serverStoppedMidWork()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString location = Database::serverLocation(m_server->newDatabase());
        Database db(location);
        QVERIFY(db.open(nullptr));
        ReceiptStore store(db.connection());
        ReceiptRecord r;
        r.XinName = QStringLiteral("张三");
        QCOMPARE(store.writeReceipt(0, r).kind, SaveOutcome::Saved);
        const auto serverBack = qScopeGuard([this] { m_server->start(); }); // a failed check leaves it running
        QVERIFY(m_server->stop());
        QElapsedTimer timer;
        timer.start();
        const SaveOutcome lost = store.writeReceipt(0, r);
        QCOMPARE(lost.kind, SaveOutcome::Failed);
        QVERIFY(timer.elapsed() < 10000);
        QVERIFY(m_server->start());
        Database again(location);
        QVERIFY2(again.open(nullptr), qPrintable(again.openFailure().description));
        ReceiptStore store2(again.connection());
        QCOMPARE(store2.writeReceipt(0, r).kind, SaveOutcome::Saved);
        QSqlQuery query(again.connection());
        QVERIFY(query.exec(QStringLiteral("select count(*) from DanBiao")) && query.next());
        QCOMPARE(query.value(0).toInt(), 2);
    }

    // The backup screen's actions on a server store: a backup now, and a
    // restore that keeps what the server held and never hands a key out twice.
    void backupAndRestoreOfAServer()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString location = Database::serverLocation(m_server->newDatabase());
        QTemporaryDir dir;
        const auto save = [&](const QString& name) {
            Database db(location);
            if (!db.open(nullptr))
                return qint64(-1);
            ReceiptRecord r;
            r.XinName = name;
            ReceiptStore store(db.connection());
            r.DanHao = store.NextDanHao();
            const ActivityStamp stamp{QStringLiteral("2026-03-05 10:00:00"), QString()};
            return store.writeReceipt(0, r, &stamp).id;
        };
        const auto names = [&](const QString& where) {
            Database db(where);
            QStringList found;
            if (!db.open(nullptr))
                return QStringList{db.openFailure().description};
            QSqlQuery query(db.connection());
            query.exec(QStringLiteral("select XinName from DanBiao order by DanBiaoID"));
            while (query.next())
                found << query.value(0).toString();
            return found;
        };
        save(QStringLiteral("甲"));
        save(QStringLiteral("乙"));
        const QString backupFile = dir.filePath(QStringLiteral("b.dat"));
        QVERIFY(backup::snapshotDatabase(location, backupFile).ok);
        QCOMPARE(save(QStringLiteral("丙")), qint64(3));
        const QString keepAs = dir.filePath(QStringLiteral("before.dat"));
        const Status restored = backup::restoreDatabase(backupFile, location, keepAs);
        QVERIFY2(restored.ok, qPrintable(restored.message));
        QCOMPARE(names(location), (QStringList{"甲", "乙"}));
        QCOMPARE(names(keepAs), (QStringList{"甲", "乙", "丙"}));
        {
            // The number 丙 had stays issued, and the log keeps the line of its save.
            Database db(location);
            QVERIFY(db.open(nullptr));
            ReceiptStore store(db.connection());
            QCOMPARE(store.registered(QStringLiteral("00003"))->state, QStringLiteral("恢复时撤销"));
            QCOMPARE(store.NextDanHao(), QStringLiteral("00004"));
            QSqlQuery query(db.connection());
            QVERIFY(query.exec(QStringLiteral("select count(*) from ActivityLog where Action = '新建收据'")) &&
                    query.next());
            QCOMPARE(query.value(0).toInt(), 3);
        }
        QCOMPARE(save(QStringLiteral("丁")), qint64(4)); // key 3 was handed out once
    }

    // Void, reversal and counted prints mean the same on both stores, and a
    // backup of the server and its restore keep them.
    // Plans, bills, reductions, what receipts pay and give back, credit, the
    // arrears list and a statement: the same on a file, on a server, and
    // through a desk's login on a server (whose role has just the grants).
    // The ledger model (test_ledgermodel on the file) on a server and through
    // a desk's login: the same figures after every step.
    void theLedgerHoldsOnEveryStore_data() { storesAndDesk(); }
    void theLedgerHoldsOnEveryStore()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        QString failure;
        const QString location = newStoreOrDesk(kind, QStringLiteral("desk_ledger"), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        test::checkLedger(location, 20261214, 80);
    }

    void billsAreKeptAlikeOnEveryStore_data() { storesAndDesk(); }
    void billsAreKeptAlikeOnEveryStore()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        QString failure;
        const QString location = newStoreOrDesk(kind, QStringLiteral("desk_bills"), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const ActivityStamp stamp{QStringLiteral("2026-09-01 08:00:00"), QStringLiteral("园长")};
        Database db(location);
        QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
        const QSqlDatabase conn = db.connection();
        FeePlanRecord plan =
            test::planFromSeptember(QStringLiteral("大一班"), QStringLiteral("1200"), QStringLiteral("300"));
        plan.SiblingPercent = QStringLiteral("10");
        plan.SiblingColumn = QStringLiteral("1");
        QCOMPARE(feeplans::save(conn, plan, stamp).kind, SaveOutcome::Saved);
        QSqlQuery q(conn);
        for (const char* row : {"('哥哥', '大一班', '13800000001', '2020-01-01')", "('妹妹', '大一班', '13800000001', '2022-01-01')",
                                "('小明', '大一班', '13900000002', '2021-01-01')"})
            QVERIFY2(q.exec(QStringLiteral("insert into you (XinName, BanJi, tel, ShengDate) values ") + QString::fromUtf8(row)),
                     qPrintable(q.lastError().text()));
        const auto idOf = [&](const QString& name) {
            QSqlQuery find(conn);
            find.prepare(QStringLiteral("select YouID from you where XinName=?"));
            find.addBindValue(name);
            return find.exec() && find.next() ? find.value(0).toLongLong() : 0;
        };
        StandingReduction staff;
        staff.childId = idOf(QStringLiteral("小明"));
        staff.column = 2;
        staff.percent = Percent::fromHundredths(5000);
        staff.from = QDate(2026, 9, 1);
        staff.reason = QStringLiteral("员工子女");
        const Status standing = bills::addStanding(conn, staff, stamp);
        QVERIFY2(standing.ok, qPrintable(standing.message));
        GenerateOutcome made;
        for (const QString& key : {QStringLiteral("2026-09"), QStringLiteral("2026-10")}) {
            const Status generated = bills::generate(conn, *bills::periodOf(key), stamp, &made);
            QVERIFY2(generated.ok, qPrintable(generated.message));
        }
        ReceiptStore store(conn);
        const auto pay = [&](const QString& who, const QString& first, const QString& second) {
            ReceiptRecord r;
            r.DanHao = store.NextDanHao();
            r.XinName = who;
            r.DanDate = QStringLiteral("2026-09-10");
            r.fei[0] = first;
            r.fei[1] = second;
            return store.writeReceipt(0, r, &stamp).id;
        };
        const qint64 brother = pay(QStringLiteral("哥哥"), QStringLiteral("1500"), QStringLiteral("300"));
        const qint64 sister = pay(QStringLiteral("妹妹"), QStringLiteral("2500"), QStringLiteral("600"));
        QVERIFY(brother > 0 && sister > 0);
        QString error;
        const auto summary = [&](const QString& name) {
            const auto account = bills::accountOf(conn, idOf(name), &error);
            if (!account)
                return error;
            QStringList parts;
            for (const BillState& bill : account->bills)
                parts << QStringLiteral("%1:%2/%3").arg(bill.period, bill.open()[0].toText(), bill.open()[1].toText());
            return parts.join(u' ') + QStringLiteral(" credit ") + sumOf(account->credit).toText();
        };
        QCOMPARE(summary(QStringLiteral("哥哥")), QStringLiteral("2026-09:0/0 2026-10:900/300 credit 0"));
        QCOMPARE(summary(QStringLiteral("妹妹")), QStringLiteral("2026-09:0/0 2026-10:0/0 credit 340"));
        QCOMPARE(summary(QStringLiteral("小明")), QStringLiteral("2026-09:1200/150 2026-10:1200/150 credit 0"));
        // November takes the sister's credit.
        QVERIFY(bills::generate(conn, *bills::periodOf(QStringLiteral("2026-11")), stamp, &made).ok);
        QCOMPARE(summary(QStringLiteral("妹妹")), QStringLiteral("2026-09:0/0 2026-10:0/0 2026-11:740/300 credit 0"));
        QVERIFY(store.voidReceipts({brother}, QStringLiteral("开错"), stamp).ok);
        QCOMPARE(summary(QStringLiteral("哥哥")), QStringLiteral("2026-09:1200/300 2026-10:1200/300 2026-11:1200/300 credit 0"));
        QVERIFY(deleteRows(conn, receiptListDefinition(), {sister}, stamp).ok);
        QCOMPARE(summary(QStringLiteral("妹妹")),
                 QStringLiteral("2026-09:1080/300 2026-10:1080/300 2026-11:1080/300 credit 0"));
        QVERIFY(q.exec(QStringLiteral("select RecycleID from DanBiao_deleted")) && q.next());
        const Status restored = restoreRows(conn, QStringLiteral("DanBiao"), {q.value(0).toLongLong()}, stamp);
        QVERIFY2(restored.ok, qPrintable(restored.message));
        // Back, it pays the three open months oldest first.
        QCOMPARE(summary(QStringLiteral("妹妹")), QStringLiteral("2026-09:0/0 2026-10:0/0 2026-11:740/300 credit 0"));
        const auto report = arrearsReport(conn, QString(), QString(), {}, &error);
        QVERIFY2(report, qPrintable(error));
        QStringList listed;
        for (const ArrearsLine& line : report->lines)
            listed << line.name + u' ' + line.balanceTotal().toText();
        QCOMPARE(listed, QStringList({QStringLiteral("哥哥 4500"), QStringLiteral("妹妹 1040"), QStringLiteral("小明 4050")}));
        const auto statement = childStatement(conn, idOf(QStringLiteral("妹妹")), QDate(2026, 9, 1), QDate(2026, 11, 30), &error);
        QVERIFY2(statement, qPrintable(error));
        QCOMPARE(statement->closing.toText(), QStringLiteral("1040"));

        // The file's billing copied to a server, keys kept: the same accounts, and the server's keys go on after them.
        if (kind != QStringLiteral("embedded") || !m_server->unavailable().isEmpty())
            return;
        const QStringList before = {summary(QStringLiteral("哥哥")), summary(QStringLiteral("妹妹")), summary(QStringLiteral("小明"))};
        Database server(Database::serverLocation(m_server->newDatabase()));
        QVERIFY2(server.open(nullptr), qPrintable(server.openFailure().description));
        const Status copied = storecopy::copyTables(conn, server.connection(), nullptr, QStringLiteral("copy"));
        QVERIFY2(copied.ok, qPrintable(copied.message));
        db.close();
        const QSqlDatabase target = server.connection();
        const auto summaryOn = [&](const QString& name) {
            QSqlQuery find(target);
            find.prepare(QStringLiteral("select YouID from you where XinName=?"));
            find.addBindValue(name);
            const auto account = find.exec() && find.next() ? bills::accountOf(target, find.value(0).toLongLong(), &error)
                                                            : std::nullopt;
            if (!account)
                return error;
            QStringList parts;
            for (const BillState& bill : account->bills)
                parts << QStringLiteral("%1:%2/%3").arg(bill.period, bill.open()[0].toText(), bill.open()[1].toText());
            return parts.join(u' ') + QStringLiteral(" credit ") + sumOf(account->credit).toText();
        };
        QCOMPARE(QStringList({summaryOn(QStringLiteral("哥哥")), summaryOn(QStringLiteral("妹妹")), summaryOn(QStringLiteral("小明"))}),
                 before);
        QVERIFY(bills::generate(target, *bills::periodOf(QStringLiteral("2026-12")), stamp, &made).ok);
        QCOMPARE(made.created, qint64(3));
        StandingReduction more = staff;
        more.childId = staff.childId;
        QVERIFY(bills::addStanding(target, more, stamp).ok);
    }

    // Attendance, the calendar and a meal settlement, through a desk's login too.
    void mealsAreSettledAlikeOnEveryStore_data() { storesAndDesk(); }
    void mealsAreSettledAlikeOnEveryStore()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        QString failure;
        const QString location = newStoreOrDesk(kind, QStringLiteral("desk_meals"), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const ActivityStamp stamp{QStringLiteral("2026-10-31 17:00:00"), QStringLiteral("园长")};
        Database db(location);
        QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
        const QSqlDatabase conn = db.connection();
        const FeePlanRecord plan = test::mealPlan(QStringLiteral("20"), QStringLiteral("3"));
        QCOMPARE(feeplans::save(conn, plan, stamp).kind, SaveOutcome::Saved);
        QSqlQuery q(conn);
        QVERIFY(q.exec(QStringLiteral("insert into you (XinName, BanJi) values ('小明', '大一班')")));
        QVERIFY(q.exec(QStringLiteral("select YouID from you where XinName='小明'")) && q.next());
        const qint64 child = q.value(0).toLongLong();
        QVERIFY(meals::setDayKind(conn, QDate(2026, 10, 14), daykind::kHoliday).ok);
        QVERIFY(meals::setDayKind(conn, QDate(2026, 10, 14), daykind::kHoliday).ok); // again: the same
        for (const int d : {13, 15, 16})
            QVERIFY(meals::setMark(conn, child, QDate(2026, 10, d), attendance::kSick, stamp).ok);
        QVERIFY(meals::setMark(conn, child, QDate(2026, 10, 16), attendance::kAbsent, stamp).ok); // changed
        QString error;
        auto refunds = meals::refunds(conn, QDate(2026, 10, 1), QString(), &error);
        QVERIFY2(refunds && refunds->size() == 1, qPrintable(error));
        QCOMPARE(refunds->front().days, 3); // over the holiday
        qint64 settled = 0;
        const Status done = meals::settle(conn, QDate(2026, 10, 1), *refunds, 2, stamp, &settled);
        QVERIFY2(done.ok, qPrintable(done.message));
        refunds = meals::refunds(conn, QDate(2026, 10, 1), QString(), &error);
        QCOMPARE(refunds->front().difference(), Money{});
        QCOMPARE(bills::accountOf(conn, child, &error)->credit[1].toText(), QStringLiteral("60"));
        // The month's statement reads the same.
        QVERIFY(addMealSpending(conn, QDate(2026, 10, 12), QStringLiteral("城南菜场"), Money::fromFen(40050), stamp).ok);
        ReceiptRecord r;
        r.DanHao = QStringLiteral("M0001");
        r.DanDate = QStringLiteral("2026-10-08");
        r.XinName = QStringLiteral("小明");
        r.fei[1] = r.zongE = QStringLiteral("400");
        QCOMPARE(ReceiptStore(conn).writeReceipt(0, r, &stamp).kind, SaveOutcome::Saved);
        const auto statement = mealStatement(conn, QDate(2026, 10, 1), 2, QStringLiteral("伙食费"), &error);
        QVERIFY2(statement, qPrintable(error));
        QCOMPARE(QStringList({statement->received.toText(), statement->refunds.toText(), statement->spent.toText(),
                              QString::number(statement->childDays)}),
                 QStringList({QStringLiteral("400"), QStringLiteral("60"), QStringLiteral("400.50"), QStringLiteral("18")}));
    }

    void voidReversalAndPrints_data() { stores(); }
    void voidReversalAndPrints()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        const QString location = newStore(kind);
        const ActivityStamp stamp{QStringLiteral("2026-03-05 10:00:00"), QStringLiteral("admin")};
        std::vector<qint64> keys;
        {
            Database db(location);
            QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
            ReceiptStore store(db.connection());
            for (const char* amount : {"300", "200", "150.5"}) {
                ReceiptRecord r;
                r.DanHao = store.NextDanHao();
                r.XinName = QStringLiteral("王五");
                r.fei[0] = r.zongE = QString::fromLatin1(amount);
                keys.push_back(store.writeReceipt(0, r, &stamp).id);
            }
            QVERIFY(store.voidReceipts({keys[1]}, QStringLiteral("错了"), stamp).ok);
            QString number;
            const SaveOutcome reversal = store.reverseReceipt(keys[2], stamp, &number);
            QVERIFY2(reversal.kind == SaveOutcome::Saved, qPrintable(reversal.message));
            QCOMPARE(number, QStringLiteral("00004"));
            QVERIFY(store.recordPrints({keys[0], keys[0]}, stamp, true).ok);
            ReceiptRecord changed = *store.load(keys[1]);
            changed.zongE = QStringLiteral("1");
            QCOMPARE(store.writeReceipt(keys[1], changed, &stamp).kind, SaveOutcome::Failed);
        }
        const auto check = [&](const QString& where) {
            Database db(where);
            QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
            ListSearch search(db.connection(), receiptListDefinition());
            std::vector<ListEntry> entries;
            QVERIFY(search.start(QString(), QStringLiteral("王五")));
            while (search.fetch(100, entries)) {
            }
            QCOMPARE(entries.size(), std::size_t(4));
            QVERIFY2(entries[2].text.endsWith(QStringLiteral("（作废） -- （未记录）")), qPrintable(entries[2].text));
            QVERIFY2(entries[1].text.endsWith(QStringLiteral("（已红冲） -- （未记录）")), qPrintable(entries[1].text));
            Money sum;
            std::vector<ListLine> lines;
            int counted = 0;
            QVERIFY(search.startKeys(QString(), QStringLiteral("王五")));
            while (search.fetchKeys(100, lines, &counted, &sum)) {
            }
            QCOMPARE(sum, Money::fromFen(30000));
            ReceiptStore store(db.connection());
            QCOMPARE(store.registered(QStringLiteral("00002"))->state, QStringLiteral("作废"));
            QCOMPARE(store.status(keys[0])->printCount, 2);
            QCOMPARE(store.status(keys[2])->reversedBy, entries[0].key);
            QCOMPARE(store.NextDanHao(), QStringLiteral("00005"));
        };
        check(location);
        if (kind == QStringLiteral("server")) {
            QTemporaryDir dir;
            const QString backupFile = dir.filePath(QStringLiteral("b.dat"));
            QVERIFY(backup::snapshotDatabase(location, backupFile).ok);
            check(backupFile);
            const Status restored = backup::restoreDatabase(backupFile, location, dir.filePath(QStringLiteral("k.dat")));
            QVERIFY2(restored.ok, qPrintable(restored.message));
            check(location);
        }
    }

    // A user who may not create tables is told what the administrator runs;
    // once the administrator has run it (and granted the tables), the user works.
    void aUserWithoutCreateRightsIsToldWhatToRun()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString owner = m_server->newDatabase();
        const QString dbname = owner.section(QStringLiteral("dbname="), 1).section(u' ', 0, 0);
        const auto psql = [&](const QString& sql) { return m_server->psql(dbname, sql); };
        QCOMPARE(psql(QStringLiteral("do $$ begin if not exists (select 1 from pg_roles where rolname = 'clerk') then "
                                     "create role clerk login; end if; end $$;")),
                 QString());
        const QString clerk = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=clerk").arg(m_server->port()).arg(dbname);
        Database refused(Database::serverLocation(clerk));
        QVERIFY(!refused.open(nullptr));
        QVERIFY2(refused.openFailure().description.contains(QStringLiteral("shouju --server-sql")),
                 qPrintable(refused.openFailure().description));

        QProcess script;
        script.start(QStringLiteral(SHOUJU_EXE), {QStringLiteral("--server-sql")});
        QVERIFY(script.waitForFinished(60000));
        QCOMPARE(psql(QString::fromUtf8(script.readAllStandardOutput())), QString());
        // Before the grants the user is told of the rights, naming what it may not use.
        Database ungranted(Database::serverLocation(clerk));
        QVERIFY(!ungranted.open(nullptr));
        QVERIFY2(plainReason(ungranted.openFailure().description).startsWith(QStringLiteral("数据库服务器上的权限不足")),
                 qPrintable(ungranted.openFailure().description));
        // The desks' role, as the README gives it: the program's work, and no copy or restore, which are the owner's.
        QCOMPARE(psql(QStringLiteral("grant %1 to clerk;").arg(serverschema::kDeskRole)), QString());
        TempDataDir office;
        office.createDatabase();
        {
            Database file(office.ctx.databasePath);
            QVERIFY(file.open(nullptr));
            ReceiptRecord r;
            r.DanHao = QStringLiteral("00001");
            r.XinName = QStringLiteral("张三");
            QCOMPARE(ReceiptStore(file.connection()).writeReceipt(0, r).kind, SaveOutcome::Saved);
        }
        const auto copyTo = [&](const QString& connInfo) {
            QProcess copy;
            copy.start(QStringLiteral(SHOUJU_EXE),
                       {QStringLiteral("--copy-to-server"), connInfo, QStringLiteral("--data-dir"), office.ctx.programFolder});
            copy.waitForFinished(60000);
            return copy.exitCode() == 0 ? QString() : QString::fromUtf8(copy.readAllStandardError());
        };
        QVERIFY(!copyTo(clerk).isEmpty());
        const QString copied = copyTo(owner);
        QVERIFY2(copied.isEmpty(), qPrintable(copied));
        Database allowed(Database::serverLocation(clerk));
        QVERIFY2(allowed.open(nullptr), qPrintable(allowed.openFailure().description));
        ReceiptStore store(allowed.connection());
        QCOMPARE(store.NextDanHao(), QStringLiteral("00002"));
        QCOMPARE(store.writeReceipt(0, ReceiptRecord{}).kind, SaveOutcome::Saved);
        // The file's admin came with the published password: on the server it has the owner's first one.
        AccountStore accounts(allowed.connection());
        QVERIFY(!accounts.find(QStringLiteral("admin"), kPublishedPassword));
        QVERIFY(accounts.find(QStringLiteral("admin"), adminPassword()));
        allowed.close();
        // A backup taken at the desk; restored by the owner only.
        const QString location = Database::serverLocation(clerk);
        const QString backupFile = office.path(QStringLiteral("server-backup.dat"));
        QVERIFY(backup::snapshotDatabase(location, backupFile).ok);
        QVERIFY(!backup::restoreDatabase(backupFile, location, office.path(QStringLiteral("refused.dat"))).ok);
        const Status restored =
            backup::restoreDatabase(backupFile, Database::serverLocation(owner), office.path(QStringLiteral("before.dat")));
        QVERIFY2(restored.ok, qPrintable(restored.message));
    }

    // The script's desk role works the program's every action, while the log
    // only ever grows: no update, delete or truncate (not even the owner's
    // without dropping the trigger), each line naming the role and address
    // it came from, and a restore leaves every line where it is.
    void theDeskRoleOnlyAddsToTheLog()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const DeskDatabase made = deskDatabase(QStringLiteral("desk1"));
        QVERIFY2(made.failure.isEmpty(), qPrintable(made.failure));
        const QString& owner = made.owner;
        const auto psql = [&](const QString& sql) { return m_server->psql(made.dbname, sql); };
        const QString& location = made.desk;
        const ActivityStamp stamp{QStringLiteral("2026-03-05 10:00:00"), QStringLiteral("admin")};
        TempDataDir office;
        const QString backupFile = office.path(QStringLiteral("before.dat"));
        {
            Database db(location);
            QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
            ReceiptStore store(db.connection());
            ReceiptRecord r;
            r.DanHao = QStringLiteral("00001");
            r.XinName = QStringLiteral("张三");
            const SaveOutcome saved = store.writeReceipt(0, r, &stamp);
            QCOMPARE(saved.kind, SaveOutcome::Saved);
            QVERIFY(deleteRows(db.connection(), receiptListDefinition(), {saved.id}, stamp).ok);
            // Out of the recycle bin only through the server's function; purged only by the owner.
            QString error;
            const auto recycled = readRecycled(db.connection(), receiptListDefinition(), &error);
            QVERIFY2(recycled && recycled->size() == 1, qPrintable(error));
            QCOMPARE(purgeRecycled(db.connection(), QStringLiteral("DanBiao"), QStringLiteral("9999")), qint64(-1));
            QVERIFY(restoreRows(db.connection(), QStringLiteral("DanBiao"), {recycled->front().recycleId}, stamp).ok);
            QVERIFY(store.load(saved.id).has_value());
            QVERIFY(deleteRows(db.connection(), receiptListDefinition(), {saved.id}, stamp).ok);
            QCOMPARE(AccountStore(db.connection()).login(QStringLiteral("admin"), adminPassword(),
                                                         QDateTime::currentDateTime())
                         .kind,
                     LoginOutcome::Accepted);
            QSqlQuery query(db.connection());
            for (const char* sql : {"update ActivityLog set Summary = 'x'", "delete from ActivityLog",
                                    "truncate ActivityLog", "delete from DanBiao_deleted"})
                QVERIFY2(!query.exec(QString::fromLatin1(sql)), sql);
        }
        QVERIFY(!psql(QStringLiteral("delete from ActivityLog;")).isEmpty());
        QCOMPARE(psql(QStringLiteral("do $$ begin if (select count(*) from ActivityLog where DbRole = 'desk1' and "
                                     "Host = '127.0.0.1') <> 4 then raise exception 'not marked'; end if; end $$;")),
                 QString());
        QCOMPARE(psql(QStringLiteral("do $$ begin if shouju_purge_recycled('DanBiao', '9999') <> 1 then raise "
                                     "exception 'not purged'; end if; end $$;")),
                 QString());

        // A backup taken at a desk, a line written after it; restores are the owner's (a desk may not empty
        // the recycle tables a restore replaces), and the line stays.
        QVERIFY(backup::snapshotDatabase(location, backupFile).ok);
        QVERIFY(logActivity(location, stamp, {QStringLiteral("打印报表"), 0, QStringLiteral("after the backup")}));
        QVERIFY(!backup::restoreDatabase(backupFile, location, office.path(QStringLiteral("refused.dat"))).ok);
        const Status restored = backup::restoreDatabase(backupFile, Database::serverLocation(owner),
                                                        office.path(QStringLiteral("kept.dat")));
        QVERIFY2(restored.ok, qPrintable(restored.message));
        QCOMPARE(psql(QStringLiteral("do $$ begin if (select count(*) from ActivityLog) <> 5 or not exists (select 1 "
                                     "from ActivityLog where Summary = 'after the backup') then raise exception "
                                     "'log changed'; end if; end $$;")),
                 QString());
    }

    void theBooksRulesHoldWhateverWrites_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("file, sqlite3 library") << QStringLiteral("embedded");
        QTest::newRow("server, desk login") << QStringLiteral("desk");
    }
    // Whatever writes to a store, another program through the sqlite3 library
    // on a file or a desk's login with psql on a server, cannot rewrite the
    // books: every statement is refused or changes nothing, and the program's
    // day report, book report, register and next number read the same after.
    // What a desk may do is kept: a deleted receipt waits in the recycle bin,
    // and on a server the log line and the change are the server's to stamp.
    void theBooksRulesHoldWhateverWrites()
    {
        QFETCH(QString, kind);
        if (skipWithoutServer(kind))
            QSKIP(qPrintable(m_server->unavailable()));
        const bool server = kind == QStringLiteral("desk");
        QString failure;
        const QString location = newStoreOrDesk(kind, QStringLiteral("desk_books"), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        BooksFixture books;
        {
            Database db(location);
            QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
            const QString written = books.write(db.connection());
            QVERIFY2(written.isEmpty(), qPrintable(written));
        }
        const QString before = BooksFixture::read(location);
        QStringList statements = books.tamperings();
        if (server)
            statements << QStringLiteral("select setval(pg_get_serial_sequence('danbiao', 'danbiaoid'), 1)")
                       << QStringLiteral("select setval(pg_get_serial_sequence('activitylog', 'id'), 1)")
                       << QStringLiteral("insert into ReceiptState (DanBiaoID, ReversalOf) values (%1, %2)")
                              .arg(books.open)
                              .arg(books.printed)
                       << QStringLiteral("update DayCloses set ReopenedAt = '2026-03-05 18:00:00'")
                       << QStringLiteral("insert into CopyInProgress values ('x')")
                       << QStringLiteral("delete from RowChanges")
                       << QStringLiteral("select shouju_set_show_login(NULL, NULL)")
                       << QStringLiteral("select shouju_set_show_login('a forged token', '0')")
                       << QStringLiteral("select shouju_set_show_login('a forged token', '1')")
                       << QStringLiteral("select shouju_reopen_day('a forged token', %1, 'x')").arg(books.closeId);
        // Each statement on its own: what got through changed a row or was answered other than with a refusal.
        QStringList through;
        if (server) {
            Database desk(location);
            QVERIFY2(desk.open(nullptr), qPrintable(desk.openFailure().description));
            for (const QString& sql : std::as_const(statements)) {
                QSqlQuery query(desk.connection());
                if (!query.exec(sql))
                    continue;
                if (query.isSelect() ? query.next() && query.value(0).toString() != QStringLiteral("refused") &&
                                           query.value(0).toString() != QStringLiteral("invalid")
                                     : query.numRowsAffected() > 0)
                    through << sql;
            }
        } else {
            sqlite3* file = nullptr;
            QCOMPARE(sqlite3_open_v2(location.toUtf8().constData(), &file, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
            const auto closeFile = qScopeGuard([file] { sqlite3_close(file); });
            for (const QString& sql : std::as_const(statements))
                if (sqlite3_exec(file, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                    sqlite3_changes(file) > 0)
                    through << sql;
        }
        QVERIFY2(through.isEmpty(), qPrintable(through.join(u'\n')));
        QCOMPARE(BooksFixture::read(location), before);

        Database db(location);
        QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
        QSqlQuery query(db.connection());
        const auto count = [&query](const QString& sql) {
            return query.exec(sql) && query.next() ? query.value(0).toLongLong() : -1;
        };
        // The deletion of an open day's receipt goes through, into the recycle bin.
        QVERIFY(query.exec(QStringLiteral("delete from DanBiao where DanBiaoID = %1").arg(books.open)));
        if (server) {
            QVERIFY(query.exec(QStringLiteral("insert into ActivityLog (At, UserName, Action, DbRole, Host) values "
                                              "('2020-01-01 00:00:00', 'admin', '登录', 'postgres', '10.0.0.9')")));
            QCOMPARE(count(QStringLiteral("select count(*) from ActivityLog where Action = '登录' and DbRole = "
                                          "'desk_books' and Host = '127.0.0.1' and At > '2020-01-01 00:00:00' and At <= "
                                          "shouju_now()")),
                     1);
            QCOMPARE(count(QStringLiteral("select count(*) from RowChanges where TableName = 'danbiao' and RowKey = "
                                          "%1 and Change = 'DELETE' and DbRole = 'desk_books'")
                               .arg(books.open)),
                     1);
        }
        QCOMPARE(count(QStringLiteral("select count(*) from DanBiao_deleted where DanBiaoID = %1 and XinName = '孙七' "
                                      "and zongE = '500'")
                           .arg(books.open)),
                 1);
        if (!server)
            return;
        // A day is reopened by an administrator's login alone, stamped and logged by the server.
        const ActivityStamp stamp{QStringLiteral("2026-03-07 09:00:00"), QStringLiteral("admin")};
        QVERIFY(!dayclose::reopenDay(db.connection(), books.closeId, QStringLiteral("盘点"), stamp).ok);
        AccountProof proof;
        QCOMPARE(AccountStore(db.connection())
                     .changePassword(QStringLiteral("admin"), adminPassword(), QStringLiteral("cashbox-7"),
                                     QDateTime::currentDateTime(), nullptr, &proof)
                     .kind,
                 SaveOutcome::Saved);
        const Status reopened = dayclose::reopenDay(db.connection(), books.closeId, QStringLiteral("盘点"), stamp, proof);
        QVERIFY2(reopened.ok, qPrintable(reopened.message));
        QCOMPARE(count(QStringLiteral("select count(*) from DayCloses where ReopenedBy = 'admin' and ReopenedAt > "
                                      "'2026-03-07 09:00:00' and ReopenReason = '盘点'")),
                 1);
        QCOMPARE(count(QStringLiteral("select count(*) from ActivityLog where Action = '撤销日结' and UserName = "
                                      "'admin' and DbRole = 'desk_books'")),
                 1);
    }

    // The desk role never reads an account: not the table, not the failures,
    // not the secret the unknown names' settings come from; logins, password
    // changes and an administrator's changes go through the server's
    // functions, and a backup taken at a desk holds no accounts (a restore of
    // it keeps the server's).
    void theDeskRoleNeverReadsTheAccounts()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const DeskDatabase made =
            deskDatabase(QStringLiteral("desk2"), QStringLiteral(" insert into Admin (UserName, Pwd, Role) values "
                                                                 "('old', '%1', '收费员');")
                                                      .arg(PasswordDigest(QStringLiteral("old-pass"))));
        QVERIFY2(made.failure.isEmpty(), qPrintable(made.failure));
        const QString& owner = made.owner;
        const auto psql = [&](const QString& sql) { return m_server->psql(made.dbname, sql); };
        const auto ownerSays = [&](const QString& condition) {
            return psql(QStringLiteral("do $$ begin if not (%1) then raise exception 'no'; end if; end $$;")
                            .arg(condition))
                .isEmpty();
        };
        const QString& location = made.desk;
        Database db(location);
        QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
        for (const char* sql : {"select * from Admin", "select Pwd, PwdHash from Admin", "select UserName from Admin",
                                "select * from LoginFailures", "select * from shouju_secret",
                                "update dataAbout set showloginYES = '0'", "delete from Admin"})
            QVERIFY2(!QSqlQuery(db.connection()).exec(QString::fromLatin1(sql)), sql);

        AccountStore accounts(db.connection());
        const QDateTime now = QDateTime::currentDateTime();
        // The owner's first password opens admin; the published one opens nothing on a server.
        QVERIFY(!accounts.publishedPasswordValid());
        QCOMPARE(accounts.login(QStringLiteral("admin"), kPublishedPassword, now).kind, LoginOutcome::Refused);
        const LoginOutcome first = accounts.login(QStringLiteral("ADMIN"), adminPassword(), now);
        QCOMPARE(first.kind, LoginOutcome::Accepted);
        QCOMPARE(first.account.role, role::kAdministrator);
        QVERIFY(!first.account.mustChange);
        AccountProof admin;
        QCOMPARE(accounts.changePassword(QStringLiteral("admin"), adminPassword(), QStringLiteral("密码Ab12"), now,
                                         nullptr, &admin)
                     .kind,
                 SaveOutcome::Saved);
        for (const QString& wrong : {QStringLiteral("密码ab12"), adminPassword()})
            QCOMPARE(accounts.login(QStringLiteral("admin"), wrong, now).kind, LoginOutcome::Refused);
        QCOMPARE(accounts.login(QStringLiteral("admin"), QStringLiteral("密码Ab12"), now).kind, LoginOutcome::Accepted);
        // An imported old digest: the owner's next start wraps it (no fast hash stays on the server), the desk
        // proves the digest of the typed password through it, and the first login makes it a password's hash.
        QVERIFY(ownerSays(QStringLiteral("(select Pwd <> '' from Admin where UserName = 'old')")));
        QCOMPARE(psql(QStringLiteral("update shouju_schema set version = 12;")), QString());
        {
            Database ownerStart(Database::serverLocation(owner));
            QVERIFY2(ownerStart.open(nullptr), qPrintable(ownerStart.openFailure().description));
        }
        QVERIFY(ownerSays(QStringLiteral("(select Pwd = '' and PwdHash like 'sd:$argon2id$%' from Admin where "
                                         "UserName = 'old')")));
        const LoginOutcome old = accounts.login(QStringLiteral("old"), QStringLiteral("old-pass"), now);
        QCOMPARE(old.kind, LoginOutcome::Accepted);
        QCOMPARE(old.account.role, role::kCashier);
        QVERIFY(ownerSays(QStringLiteral("(select Pwd = '' and PwdHash like 'sv:$argon2id$%' from Admin where "
                                         "UserName = 'old')")));
        QCOMPARE(accounts.login(QStringLiteral("old"), QStringLiteral("old-pass"), now).kind, LoginOutcome::Accepted);

        // An administrator's changes need an administrator's proof.
        QVERIFY(!accounts.accounts());
        QVERIFY(!accounts.setShowLogin(QStringLiteral("0")).ok);
        QVERIFY(!accounts.setShowLogin(QStringLiteral("1")).ok); // either way, an administrator's
        accounts.actAs(old.proof);
        QVERIFY(!accounts.accounts());
        QCOMPARE(accounts.addAccount(QStringLiteral("clerk"), QStringLiteral("temp-1"), role::kCashier).kind,
                 SaveOutcome::Failed);
        accounts.actAs(admin);
        const auto listed = accounts.accounts();
        QVERIFY2(listed && listed->size() == 2, qPrintable(accounts.failure().description));
        const SaveOutcome added = accounts.addAccount(QStringLiteral("clerk"), QStringLiteral("temp-1"), role::kViewer);
        QCOMPARE(added.kind, SaveOutcome::Saved);
        QCOMPARE(accounts.addAccount(QStringLiteral("CLERK"), QStringLiteral("temp-2"), role::kViewer).kind,
                 SaveOutcome::Failed);
        QVERIFY(accounts.setRole(added.id, role::kCashier).ok);
        QVERIFY(accounts.resetPassword(added.id, QStringLiteral("temp-3")).ok);
        const LoginOutcome clerk = accounts.login(QStringLiteral("clerk"), QStringLiteral("temp-3"), now);
        QCOMPARE(clerk.kind, LoginOutcome::Accepted);
        QVERIFY(clerk.account.mustChange);
        QCOMPARE(clerk.account.role, role::kCashier);
        QVERIFY(!accounts.setDisabled(first.account.id, true).ok); // the last active 管理员
        QVERIFY(!accounts.setRole(first.account.id, role::kViewer).ok);
        QVERIFY(accounts.setShowLogin(QStringLiteral("0")).ok);
        QVERIFY(ownerSays(QStringLiteral("(select showloginYES = '0' from dataAbout)")));

        // Five failures make a name wait, whether it exists or not, by the server's clock.
        for (const QString& name : {QStringLiteral("clerk"), QStringLiteral("nobody")}) {
            QList<qint64> waits;
            for (int i = 0; i < 5; ++i) {
                const LoginOutcome refused = accounts.login(name, QStringLiteral("wrong"), now);
                QCOMPARE(refused.kind, LoginOutcome::Refused);
                waits << refused.waitSeconds;
            }
            QCOMPARE(waits, (QList<qint64>{0, 0, 0, 0, 30}));
            const LoginOutcome waiting = accounts.login(name, QStringLiteral("temp-3"), now);
            QCOMPARE(waiting.kind, LoginOutcome::Waiting);
            QVERIFY(waiting.waitSeconds > 0 && waiting.waitSeconds <= 30);
        }
        QVERIFY(ownerSays(QStringLiteral("(select count(*) = 2 from LoginFailures where LockedUntil <> '')")));

        // A desk's backup holds no accounts; restored by the owner, the server's stay.
        TempDataDir office;
        const QString backupFile = office.path(QStringLiteral("desk.dat"));
        const Status taken = backup::snapshotDatabase(location, backupFile);
        QVERIFY2(taken.ok, qPrintable(taken.message));
        {
            Database file(backupFile);
            QVERIFY(file.open(nullptr));
            QSqlQuery count(file.connection());
            QVERIFY(count.exec(QStringLiteral("select count(*) from Admin")) && count.next());
            QCOMPARE(count.value(0).toLongLong(), qint64(0));
        }
        db.close();
        const Status restored = backup::restoreDatabase(backupFile, Database::serverLocation(owner),
                                                        office.path(QStringLiteral("kept.dat")));
        QVERIFY2(restored.ok, qPrintable(restored.message));
        QVERIFY(ownerSays(QStringLiteral("(select count(*) = 3 from Admin)")));
    }

    void theLockoutHolds_data()
    {
        // Steps at a desk, one statement each: "attempt X" is a login's two calls with the hashes X (wrong, the
        // stored verifier, or 200,000 wrong ones and the right one), anything else is run as it is.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("outcome"); // the last step's answer, or "error" when it is refused
        QTest::addColumn<int>("counted");     // failures of admin afterwards, from none
        QTest::newRow("answered in its own transaction")
            << QStringList{QStringLiteral("do $$ declare h uuid; begin h := shouju_login_attempt('admin', "
                                          "array['wrong']); perform shouju_login_answer(h); end $$")}
            << QStringLiteral("error") << 0;
        QTest::newRow("committed in a DO block, then rolled back")
            << QStringList{QStringLiteral("do $$ declare h uuid; r record; begin h := shouju_login_attempt('admin', "
                                          "array['wrong']); commit; select * into r from shouju_login_answer(h); "
                                          "raise exception '%', r.outcome; end $$")}
            << QStringLiteral("error") << 1;
        QTest::newRow("many candidates, the right one among them")
            << QStringList{QStringLiteral("attempt many")} << QStringLiteral("refused") << 1;
        QTest::newRow("the stored verifier as the proof")
            << QStringList{QStringLiteral("attempt verifier")} << QStringLiteral("refused") << 1;
        QTest::newRow("five failures in another time zone")
            << (QStringList{QStringLiteral("set timezone = 'Pacific/Kiritimati'")} +
                QStringList(5, QStringLiteral("attempt wrong")))
            << QStringLiteral("refused") << 5;
    }
    // A login's failure is counted by the server, whatever the desk does with
    // its transaction or its time zone, one hash per account; an attempt is
    // answered only once it is committed (its failure with it); what the
    // server stores never logs in; and a refusal costs a second on the server.
    void theLockoutHolds()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, outcome);
        QFETCH(int, counted);
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const DeskDatabase made = deskDatabase(QStringLiteral("desk_lock"));
        QVERIFY2(made.failure.isEmpty(), qPrintable(made.failure));
        Database owner(Database::serverLocation(made.owner));
        QVERIFY2(owner.open(nullptr), qPrintable(owner.openFailure().description));
        QSqlQuery read(owner.connection());
        const auto value = [&read](const QString& statement) {
            return read.exec(statement) && read.next() ? read.value(0).toString() : QStringLiteral("(none)");
        };
        const QString stored = value(QStringLiteral("select PwdHash from Admin where UserName = 'admin'"));
        QVERIFY(stored.startsWith(QStringLiteral("sv:$argon2id$")));
        Database desk(made.desk);
        QVERIFY2(desk.open(nullptr), qPrintable(desk.openFailure().description));
        QSqlQuery query(desk.connection());
        QVERIFY(query.exec(QStringLiteral("select shouju_login_settings('admin')")) && query.next());
        const QString right = passwordhash::hashWithSettings(query.value(0).toString(), adminPassword());
        QVERIFY(!right.isEmpty());
        const QHash<QString, QString> hashes = {
            {QStringLiteral("wrong"), QStringLiteral("{wrong}")},
            {QStringLiteral("verifier"), u'{' + stored.mid(3) + u'}'},
            {QStringLiteral("many"), u'{' + QStringList(200000, QStringLiteral("x")).join(u',') + u',' + right + u'}'}};
        QString said;
        QElapsedTimer clock;
        for (const QString& step : std::as_const(steps)) {
            clock.start();
            if (!step.startsWith(QStringLiteral("attempt "))) {
                said = query.exec(step) ? QString() : QStringLiteral("error");
                continue;
            }
            query.prepare(QStringLiteral("select shouju_login_attempt('admin', ?::text[])"));
            query.addBindValue(hashes.value(step.mid(8)));
            QVERIFY2(query.exec() && query.next(), qPrintable(query.lastError().text()));
            const QString handle = query.value(0).toString();
            query.prepare(QStringLiteral("select outcome from shouju_login_answer(?::uuid)"));
            query.addBindValue(handle);
            said = query.exec() && query.next() ? query.value(0).toString() : QStringLiteral("error");
        }
        QCOMPARE(said, outcome);
        if (outcome == QStringLiteral("refused"))
            QVERIFY(clock.elapsed() >= 1000);
        QCOMPARE(value(QStringLiteral("select coalesce((select Failures from LoginFailures where UserName = 'admin'), "
                                      "0)"))
                     .toInt(),
                 counted);
        // A wait is never longer than the rule, whatever the desk's clock or zone: the fifth failure, 30 s.
        QVERIFY(value(QStringLiteral("select coalesce((select LockedUntil from LoginFailures where UserName = "
                                     "'admin'), '')")) <=
                value(QStringLiteral("select to_char((now() at time zone 'UTC') + interval '31 seconds', "
                                     "'YYYY-MM-DD HH24:MI:SS')")));
        // The right password still opens admin while the name does not wait.
        if (counted < 5)
            QCOMPARE(AccountStore(desk.connection()).login(QStringLiteral("admin"), adminPassword(), {}).kind,
                     LoginOutcome::Accepted);
    }

    // A server whose desk role was set up before the accounts moved behind
    // functions: the owner's next start takes the desks' rights on the
    // accounts away and gives them the day closes.
    void anUpgradedServerTakesTheDesksAccountRights()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const DeskDatabase made = deskDatabase(
            QStringLiteral("desk3"),
            QStringLiteral(" grant all on Admin, LoginFailures, dataAbout to %1; revoke all on DayCloses from %1; "
                           "update shouju_schema set version = 5;")
                .arg(serverschema::kDeskRole));
        QVERIFY2(made.failure.isEmpty(), qPrintable(made.failure));
        {
            Database owner(Database::serverLocation(made.owner));
            QVERIFY2(owner.open(nullptr), qPrintable(owner.openFailure().description));
        }
        Database desk(made.desk);
        QVERIFY2(desk.open(nullptr), qPrintable(desk.openFailure().description));
        QVERIFY(!QSqlQuery(desk.connection()).exec(QStringLiteral("select * from Admin")));
        QVERIFY(!QSqlQuery(desk.connection()).exec(QStringLiteral("update dataAbout set showloginYES = '0'")));
        QVERIFY(dayclose::closeDay(desk.connection(), QDate(2026, 3, 5), QStringLiteral("desk3"), {}, Money{},
                                   ActivityStamp{QStringLiteral("2026-03-05 17:00:00"), QStringLiteral("desk3")})
                    .ok);
        QCOMPARE(AccountStore(desk.connection()).login(QStringLiteral("admin"), adminPassword(), {}).kind,
                 LoginOutcome::Accepted);
    }

    // A save, a void and a day close whose commit's answer is lost (the relay
    // cuts the link once the server has committed): without a key the save is
    // called failed though it is there; with the desk's key each is reported
    // as it ended, with the number it really has, and a retry with the same
    // key writes nothing.
    void aLostAnswerIsAskedAfter()
    {
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString conninfo = m_server->newDatabase();
        {
            Database made(Database::serverLocation(conninfo));
            QVERIFY2(made.open(nullptr), qPrintable(made.openFailure().description));
        }
        DelayProxy relay(m_server->port(), 0);
        QVERIFY(relay.port() != 0);
        Database direct(Database::serverLocation(conninfo));
        QVERIFY2(direct.open(nullptr), qPrintable(direct.openFailure().description));
        const QDate day = QDate::currentDate();
        const ActivityStamp stamp{day.toString(Qt::ISODate) + QStringLiteral(" 10:00:00"), QStringLiteral("clerk")};
        const auto receipt = [day](ReceiptStore& store) {
            ReceiptRecord r;
            r.DanHao = store.NextDanHao();
            r.DanDate = day.toString(Qt::ISODate);
            r.XinName = QStringLiteral("张三");
            r.fei[0] = r.zongE = QStringLiteral("100");
            return r;
        };
        const auto rows = [&](const QString& table) {
            QSqlQuery query(direct.connection());
            return query.exec(QStringLiteral("select count(*) from ") + table) && query.next()
                       ? query.value(0).toLongLong()
                       : -1;
        };
        QString number;
        {
            Database unkeyed(Database::serverLocation(relayed(conninfo, relay)));
            QVERIFY2(unkeyed.open(nullptr), qPrintable(unkeyed.openFailure().description));
            ReceiptStore store(unkeyed.connection());
            relay.dropReplyAfter("COMMIT");
            QCOMPARE(store.writeNewProposed(receipt(store), &stamp, &number).kind, SaveOutcome::Failed);
            QCOMPARE(rows(QStringLiteral("DanBiao")), 1); // the fault a key mends: saved, and called failed
        }
        Database db(Database::serverLocation(relayed(conninfo, relay)));
        QVERIFY2(db.open(nullptr), qPrintable(db.openFailure().description));
        ReceiptStore store(db.connection());
        const QString key = savekeys::make();
        store.setSaveKey(key);
        relay.dropReplyAfter("COMMIT");
        const SaveOutcome saved = store.writeNewProposed(receipt(store), &stamp, &number);
        QCOMPARE(saved.kind, SaveOutcome::Saved);
        QCOMPARE(number, QStringLiteral("00002"));
        QVERIFY2(saved.message.contains(QStringLiteral("00002")), qPrintable(saved.message));
        QString again;
        const SaveOutcome retried = store.writeNewProposed(receipt(store), &stamp, &again);
        QCOMPARE(retried.kind, SaveOutcome::Saved);
        QCOMPARE(retried.id, saved.id);
        QCOMPARE(again, QStringLiteral("00002"));
        QCOMPARE(rows(QStringLiteral("DanBiao")), 2);

        store.setSaveKey(savekeys::make());
        relay.dropReplyAfter("COMMIT");
        const Status voided = store.voidReceipts({saved.id}, QStringLiteral("写错了"), stamp);
        QVERIFY2(voided.ok, qPrintable(voided.message));
        QVERIFY(store.status(saved.id)->voided());

        const QString closeKey = savekeys::make();
        relay.dropReplyAfter("COMMIT");
        const Status closed = dayclose::closeDay(db.connection(), day, QStringLiteral(""), {}, Money{}, stamp, nullptr,
                                                 closeKey);
        QVERIFY2(closed.ok, qPrintable(closed.message));
        QVERIFY(dayclose::closeDay(db.connection(), day, QStringLiteral(""), {}, Money{}, stamp, nullptr, closeKey).ok);
        QCOMPARE(rows(QStringLiteral("DayCloses")), 1);
    }

    // A server's refusals are said in the office's words, naming what was refused.
    void serverRefusalsAreSaidPlainly_data()
    {
        QTest::addColumn<QString>("connection"); // {port}, {db}, {user}; {deaf} a port nothing listens on
        QTest::addColumn<QString>("said");
        QTest::newRow("no such database") << "host=127.0.0.1 port={port} dbname=nosuch user={user}"
                                          << "数据库服务器上没有名为 nosuch 的数据库";
        QTest::newRow("no such user") << "host=127.0.0.1 port={port} dbname={db} user=nosuchrole"
                                      << "数据库服务器上没有用户 nosuchrole";
        QTest::newRow("nothing listening") << "host=127.0.0.1 port={deaf} dbname={db} user={user}"
                                           << "连不上数据库服务器 127.0.0.1 端口";
    }
    void serverRefusalsAreSaidPlainly()
    {
        QFETCH(QString, connection);
        QFETCH(QString, said);
        if (!m_server->unavailable().isEmpty())
            QSKIP(qPrintable(m_server->unavailable()));
        const QString owner = m_server->newDatabase();
        const QString dbname = owner.section(QStringLiteral("dbname="), 1).section(u' ', 0, 0);
        const QString user = owner.section(QStringLiteral("user="), 1).section(u' ', 0, 0);
        connection.replace(QStringLiteral("{port}"), QString::number(m_server->port()))
            .replace(QStringLiteral("{deaf}"), QString::number(m_server->port() + 1))
            .replace(QStringLiteral("{db}"), dbname)
            .replace(QStringLiteral("{user}"), user);
        Database db(Database::serverLocation(connection));
        QVERIFY(!db.open(nullptr));
        const QString plain = plainReason(db.openFailure().description);
        QVERIFY2(plain.startsWith(said), qPrintable(db.openFailure().description + u'\n' + plain));
    }

    // A server that does not answer is told within the connect timeout, naming where it was looked for.
    void unreachableServerIsToldQuickly()
    {
        int port = 1;
        if (m_server->unavailable().isEmpty()) {
            port = m_server->port() + 1; // nothing listens beside the test's server
        }
        Database db(Database::serverLocation(QStringLiteral("host=127.0.0.1 port=%1 dbname=x user=y").arg(port)));
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!db.open(nullptr));
        QVERIFY(timer.elapsed() < 8000);
        QVERIFY2(db.openFailure().description.contains(QStringLiteral("127.0.0.1:%1").arg(port)),
                 qPrintable(db.openFailure().description));

        // A password anywhere (empty, repeated, in capitals) is refused and never repeated back.
        for (const char* text : {"host=127.0.0.1 password=secret", "host=127.0.0.1 password=secret password=",
                                 "host=127.0.0.1 PASSWORD=secret"}) {
            Database withPassword(Database::serverLocation(QString::fromLatin1(text)));
            QVERIFY(!withPassword.open(nullptr));
            QVERIFY2(withPassword.openFailure().description.contains(QStringLiteral(".pgpass")), text);
            QVERIFY(!withPassword.openFailure().description.contains(QStringLiteral("secret")));
        }
        // A port that is no port is reported as it was written.
        Database badPort(Database::serverLocation(QStringLiteral("host=127.0.0.1 port=abc dbname=x")));
        QVERIFY(!badPort.open(nullptr));
        QVERIFY2(badPort.openFailure().description.contains(QStringLiteral("端口“abc”")),
                 qPrintable(badPort.openFailure().description));
    }
};

QTEST_MAIN(TestServerStore)
#include "test_serverstore.moc"
