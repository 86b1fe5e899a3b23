/*
 * Exercises runStartupSequence in a fresh temporary data folder from TempDataDir, whose context,
 * clock and prompter each test reads back afterwards. Each test prepares files in that folder,
 * runs the sequence once or twice, and then checks three things: the files left behind, the fields
 * the sequence wrote into data.ctx, and the captions and login flag of the returned StartupResult.
 * The two helpers open a database file through Database, either to count rows or to change the
 * stored login flag between runs. Backup names carry weekday 4 from the clock TempDataDir starts
 * with, unless a test sets the clock.
 */
#include "app/StartupSequence.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/Templates.h"
#include "core/text/Gbk.h"
#include "support/TempDataDir.h"

#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

// Returns -1 instead of failing the test when the file will not open or the query fails, so a
// missing or broken backup shows up as a count mismatch in the caller's QCOMPARE. The table name
// is concatenated into the SQL, so callers pass only fixed names.
int rowCount(const QString& path, const QString& table)
{
    Database db(path);
    // No prompter is passed here. Only the return value decides the outcome.
    if (!db.open(nullptr))
        return -1;
    QSqlQuery query(db.connection());
    if (!query.exec(QStringLiteral("select count(*) from ") + table) || !query.next())
        return -1;
    return query.value(0).toInt();
}

// An invalid QVariant deletes every dataAbout row, which gives the "no row" case of loginGate. Any
// valid value, including a null string, is bound into showloginYES of every row. A failing QVERIFY
// returns from this helper only, but the failure is still recorded against the calling test.
void setShowLogin(const QString& path, const QVariant& value)
{
    Database db(path);
    QVERIFY(db.open(nullptr));
    QSqlQuery query(db.connection());
    if (value.isValid()) {
        query.prepare(QStringLiteral("update dataAbout set showloginYES=?"));
        query.addBindValue(value);
        QVERIFY(query.exec());
    } else {
        QVERIFY(query.exec(QStringLiteral("delete from dataAbout")));
    }
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // In an empty folder the sequence must write both templates, copy them to the live database
    // and the settings file, create the photo folder and make one database backup and one settings
    // backup for weekday 4. The settings template supplies the object name, and the menu, list and
    // new-entry captions are built from it. Login stays off and showLogin reads "0". The backup
    // holding the one Admin row shows that it was taken from the populated database.
    void firstStartInAnEmptyFolder()
    {
        TempDataDir data; // 2026-03-05 is a Thursday
        const StartupResult result = runStartupSequence(data.ctx);

        // Each name doubles as the failure message, so a missing file is named in the output.
        for (const char* name : {"su.dll", "se.dll", "ysu.dat", "设置.ini", "数据备份/星期4数据备份.dat",
                                 "数据备份/星期4设置备份.dat"})
            QVERIFY2(QFile::exists(data.path(QString::fromUtf8(name))), name);
        QVERIFY(QFileInfo(data.ctx.photoFolder()).isDir());
        QCOMPARE(data.readFile(QStringLiteral("设置.ini")), templates::settingsTemplate());
        QCOMPARE(data.ctx.objectName, QStringLiteral("幼儿"));
        QCOMPARE(result.menuCaption, QStringLiteral("幼儿园收费收据管理系统 v1.0.0"));
        QCOMPARE(result.childListCaption, QStringLiteral("幼儿管理"));
        QCOMPARE(result.newChildCaption, QStringLiteral("新增幼儿"));
        QVERIFY(!result.loginRequired);
        QCOMPARE(data.ctx.showLogin, QStringLiteral("0"));
        QCOMPARE(rowCount(data.path(QStringLiteral("数据备份/星期4数据备份.dat")), QStringLiteral("Admin")),
                 1);
        // Only the ReadOther bit is masked: the live database must not be readable by other users.
        QCOMPARE(QFile::permissions(data.ctx.databasePath) & QFileDevice::ReadOther,
                 QFileDevice::Permissions());
        // A first start without errors leaves no log file.
        QVERIFY(!QFile::exists(data.ctx.logPath));
    }

    void templatesOfTheOfficeAreCopiedNotReplaced()
    {
        // Templates that already exist are copied as found. The settings file gets the GBK bytes
        // of se.dll unchanged, CRLF line ends included, and the object name is read from them.
        TempDataDir data;
        QVERIFY(templates::writeDatabaseTemplate(data.path(QStringLiteral("su.dll"))).ok);
        data.writeFile(QStringLiteral("se.dll"), toGbk(QStringLiteral("[主设置]\r\n对象名称=学生\r\n")));
        runStartupSequence(data.ctx);
        QCOMPARE(data.readFile(QStringLiteral("设置.ini")),
                 toGbk(QStringLiteral("[主设置]\r\n对象名称=学生\r\n")));
        QCOMPARE(data.ctx.objectName, QStringLiteral("学生"));

        // A later start never copies the template over the live files.
        data.writeFile(QStringLiteral("se.dll"), QByteArray("[x]\r\n"));
        runStartupSequence(data.ctx);
        QCOMPARE(data.readFile(QStringLiteral("设置.ini")),
                 toGbk(QStringLiteral("[主设置]\r\n对象名称=学生\r\n")));
    }

    // With a live database present but no settings file, the sequence must still back up the
    // database. It must not create a settings file from se.dll, make a settings backup or write a
    // database template. The object name stays empty, so both captions fall back to their bare
    // forms. The menu caption then uses the same title that objectNameSetsTitleAndCaptions expects
    // for a non-default object name.
    void databaseWithoutSettingsCopiesNothing()
    {
        TempDataDir data;
        data.createDatabase();
        data.writeFile(QStringLiteral("se.dll"), templates::settingsTemplate());
        const StartupResult result = runStartupSequence(data.ctx);
        QVERIFY(!QFile::exists(data.ctx.settingsPath));
        QVERIFY(!QFile::exists(data.path(QStringLiteral("数据备份/星期4设置备份.dat"))));
        QVERIFY(QFile::exists(data.path(QStringLiteral("数据备份/星期4数据备份.dat"))));
        QVERIFY(!QFile::exists(data.path(QStringLiteral("su.dll"))));
        QCOMPARE(data.ctx.objectName, QString());
        QCOMPARE(result.menuCaption, QStringLiteral("学校收费收据管理系统 v1.0.0"));
        QCOMPARE(result.childListCaption, QStringLiteral("管理"));
        QCOMPARE(result.newChildCaption, QStringLiteral("新增"));
    }

    // The first run creates the settings file. The object name is then changed through
    // WriteSetting, and the second run must read it again and choose the product title and
    // captions from it.
    void objectNameSetsTitleAndCaptions()
    {
        TempDataDir data;
        runStartupSequence(data.ctx);
        QVERIFY(WriteSetting(setting::kMain, setting::kObjectName, QStringLiteral("学生"),
                             data.ctx.settingsPath));
        const StartupResult result = runStartupSequence(data.ctx);
        QCOMPARE(data.ctx.productTitle, QStringLiteral("学校收费收据管理系统"));
        QCOMPARE(result.childListCaption, QStringLiteral("学生管理"));
        QCOMPARE(result.newChildCaption, QStringLiteral("新增学生"));
    }

    // The numbers follow QDate::dayOfWeek: Monday is 1 and Sunday is 7, so neither a zero-based
    // nor a Sunday-first count would pass.
    void backupsCarryTheWeekday_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<int>("number");
        QTest::newRow("Monday") << QDate(2026, 3, 2) << 1;
        QTest::newRow("Saturday") << QDate(2026, 3, 7) << 6;
        QTest::newRow("Sunday") << QDate(2026, 3, 8) << 7;
    }
    void backupsCarryTheWeekday()
    {
        QFETCH(QDate, day);
        QFETCH(int, number);
        TempDataDir data;
        // Setting the test clock before the run is what changes the weekday in the backup names.
        data.clock.set(QDateTime(day, QTime(8, 0)));
        runStartupSequence(data.ctx);
        // The expected order relies on QDir's default sorting by name.
        const QStringList backups = QDir(data.ctx.backupFolder()).entryList(QDir::Files);
        QCOMPARE(backups, (QStringList{QStringLiteral("星期%1数据备份.dat").arg(number),
                                       QStringLiteral("星期%1设置备份.dat").arg(number)}));
    }

    // A second start on the same weekday must replace both backups. The database backup then holds
    // the row inserted between the runs, and the settings backup equals the changed settings file.
    void aSecondStartTheSameDayOverwrites()
    {
        TempDataDir data;
        runStartupSequence(data.ctx);
        {
            // Scoping the Database ends this connection before the next start runs.
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery query(db.connection());
            QVERIFY(query.exec(QStringLiteral("insert into you (XinName) values ('张三')")));
        }
        QVERIFY(
            WriteSetting(setting::kMain, setting::kTitle, QStringLiteral("新标题"), data.ctx.settingsPath));
        runStartupSequence(data.ctx);
        const QString backup = data.path(QStringLiteral("数据备份/星期4数据备份.dat"));
        QCOMPARE(rowCount(backup, QStringLiteral("you")), 1);
        QCOMPARE(data.readFile(QStringLiteral("数据备份/星期4设置备份.dat")),
                 data.readFile(QStringLiteral("设置.ini")));
    }

    // Rows that only live in the -wal file of an open database belong in the backup.
    void backupHoldsRowsStillInTheWriteAheadLog()
    {
        TempDataDir data;
        runStartupSequence(data.ctx);
        // This connection stays open across the second start, so closing it cannot move the rows
        // out of the log before the backup is taken.
        Database live(data.ctx.databasePath);
        QVERIFY(live.open(nullptr));
        QSqlQuery query(live.connection());
        // Turning off automatic checkpoints keeps all 50 inserts in the -wal file instead of
        // letting SQLite move them into the main file.
        QVERIFY(query.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0")));
        for (int i = 0; i < 50; ++i)
            QVERIFY(query.exec(QStringLiteral("insert into DanBiao (DanHao) values ('%1')").arg(i)));
        // Guards the premise: with an empty log the test would not exercise the backup's handling
        // of it.
        QVERIFY(QFileInfo(data.ctx.databasePath + QStringLiteral("-wal")).size() > 0);

        runStartupSequence(data.ctx);
        // A copy of the main file alone would miss these rows. A count of 50 shows the backup
        // includes the log's contents.
        QCOMPARE(rowCount(data.path(QStringLiteral("数据备份/星期4数据备份.dat")), QStringLiteral("DanBiao")),
                 50);
    }

    // A live database that is not a database makes the backup fail. The earlier backup must stay
    // byte for byte as it was, and no *.tmp file may remain in the backup folder.
    void aFailedBackupKeepsThePreviousOne()
    {
        TempDataDir data;
        runStartupSequence(data.ctx);
        const QString backup = QStringLiteral("数据备份/星期4数据备份.dat");
        const QByteArray previous = data.readFile(backup);
        QVERIFY(!previous.isEmpty());
        data.writeFile(QStringLiteral("ysu.dat"), QByteArray("this is no database"));
        runStartupSequence(data.ctx);
        QCOMPARE(data.readFile(backup), previous);
        QVERIFY(QDir(data.ctx.backupFolder()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
        // The failure is logged under the main menu's name.
        QVERIFY(fromGbk(data.readFile(QStringLiteral("eErrLog.log")))
                    .contains(QStringLiteral("：AStartForm 错误号：")));
    }

    // Columns: the value stored in showloginYES, whether login is required, and the value expected
    // in ctx.showLogin. Blanks around "1" still require login, while a null column and a missing
    // row both read as "0".
    void loginGate_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("required");
        QTest::addColumn<QString>("setting");
        QTest::newRow("1") << QVariant("1") << true << "1";
        QTest::newRow("1 with blanks") << QVariant(" 1 ") << true << "1";
        QTest::newRow("0") << QVariant("0") << false << "0";
        // A QVariant of type QString with no value binds SQL NULL. The invalid QVariant of the
        // next row instead makes setShowLogin delete the row.
        QTest::newRow("null") << QVariant(QMetaType(QMetaType::QString)) << false << "0";
        QTest::newRow("no row") << QVariant() << false << "0";
    }
    void loginGate()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, required);
        QFETCH(QString, setting);
        TempDataDir data;
        // The first run creates the database that setShowLogin edits before the second run.
        runStartupSequence(data.ctx);
        setShowLogin(data.ctx.databasePath, stored);
        const StartupResult result = runStartupSequence(data.ctx);
        QCOMPARE(result.loginRequired, required);
        QCOMPARE(data.ctx.showLogin, setting);
    }

    // Without a database the login check is skipped entirely: showLogin stays empty rather than
    // "0", and the prompter receives no message.
    void gateIsSkippedWithoutADatabase()
    {
        TempDataDir data;
        // A template that cannot be a database stops the first-start copy of the database.
        QDir().mkpath(data.path(QStringLiteral("su.dll")));
        const StartupResult result = runStartupSequence(data.ctx);
        QVERIFY(!QFile::exists(data.ctx.databasePath));
        QVERIFY(!result.loginRequired);
        QCOMPARE(data.ctx.showLogin, QString());
        QVERIFY(data.prompter.messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
