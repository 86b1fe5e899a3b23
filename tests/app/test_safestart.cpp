// A start never destroys a good copy: damaged, empty, foreign or missing
// databases, locks, two starts at once and a full disk, in process and on the
// real executable.
#include "app/CommandLineOptions.h"
#include "app/StartupSequence.h"
#include "core/backup/Backup.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/text/Gbk.h"
#include "support/TempDataDir.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace shouju;
using shouju::test::execSql;
using shouju::test::TempDataDir;
using shouju::test::folderContents;

namespace {

const QString kToday = QStringLiteral("数据备份/星期4数据备份.dat"); // the fake clock's Thursday


void addReceipts(const QString& databasePath, int n)
{
    Database db(databasePath);
    QVERIFY(db.open(nullptr));
    QSqlQuery query(db.connection());
    QVERIFY(query.exec(QStringLiteral(
        "with recursive n(i) as (select 1 union all select i+1 from n where i<%1) "
        "insert into DanBiao (DanHao, DanDate, XinName, BanJi, fei1, zongE, BeiZhu) "
        "select printf('%05d', i), '2026-03-05', '张三' || i, '大班', '100', '100', hex(randomblob(40)) from n")
                              .arg(n)));
    QVERIFY(query.exec(QStringLiteral("insert into you (XinName, BanJi) values ('张三', '大班')")));
}


// A folder an office has used: receipts, and backups of two weekdays that hold them.
void prepareUsedFolder(TempDataDir& data, int receipts = 3000)
{
    data.clock.set(QDateTime(QDate(2026, 3, 4), QTime(8, 0))); // Wednesday
    runStartupSequence(data.ctx);
    addReceipts(data.ctx.databasePath, receipts);
    runStartupSequence(data.ctx);
    data.clock.set(QDateTime(QDate(2026, 3, 5), QTime(8, 0))); // Thursday
    runStartupSequence(data.ctx);
    QVERIFY(data.prompter.messages.isEmpty());
}

enum class Damage { FlippedPage, ZeroLength, Truncated, Text, AccessHeader };

void damage(const QString& path, Damage how)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    switch (how) {
    case Damage::FlippedPage: {
        // 64 flipped bytes in the cell pointers of the receipts' root page.
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "select rootpage from sqlite_master where name='DanBiao'", -1, &statement, nullptr);
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        const qint64 root = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        sqlite3_close(db);
        const qint64 at = (root - 1) * 4096 + 12;
        file.seek(at);
        QByteArray bytes = file.read(64);
        for (char& c : bytes)
            c = static_cast<char>(~c);
        file.seek(at);
        file.write(bytes);
        break;
    }
    case Damage::ZeroLength:
        file.resize(0);
        break;
    case Damage::Truncated:
        file.resize(file.size() / 2);
        break;
    case Damage::Text:
        file.resize(0);
        file.write(toGbk(QStringLiteral("这是一份说明，不是数据库。\r\n")));
        break;
    case Damage::AccessHeader: {
        QByteArray jet(4096, '\0');
        jet.replace(0, 19, QByteArray("\x00\x01\x00\x00Standard Jet DB", 19));
        file.resize(0);
        file.write(jet);
        break;
    }
    }
}

struct Run
{
    bool stopped = false;
    bool backedUp = false;
    QString told; // every message and question the start showed
    qint64 ms = 0;
};

// Starts on the folder in this process (fake prompter: questions answered No)
// or as the real program without windows.
Run start(TempDataDir& data, bool executable)
{
    Run run;
    QElapsedTimer timer;
    timer.start();
    if (executable) {
        QProcess process;
        process.start(QStringLiteral(SHOUJU_EXE),
                      {QStringLiteral("--backup"), QStringLiteral("--data-dir"), data.ctx.programFolder});
        process.waitForFinished(60000);
        run.stopped = process.exitCode() == 1;
        run.backedUp = process.exitCode() == 0;
        run.told = QString::fromLocal8Bit(process.readAllStandardError());
    } else {
        data.prompter.messages.clear();
        data.prompter.questions.clear();
        const StartupResult result = runStartupSequence(data.ctx);
        run.stopped = result.stop;
        run.backedUp = result.databaseBackedUp;
        run.told = (data.prompter.messages + data.prompter.questions).join(u'\n');
    }
    run.ms = timer.elapsed();
    return run;
}

// Another program's write lock on an old-style (rollback journal) database file.
class WriteLock
{
public:
    explicit WriteLock(const QString& path)
    {
        execSql(path, QStringLiteral("PRAGMA journal_mode=DELETE"));
        sqlite3_open(path.toUtf8().constData(), &m_db);
        m_held = sqlite3_exec(m_db, "BEGIN EXCLUSIVE; insert into you (XinName) values ('李四')", nullptr,
                              nullptr, nullptr) == SQLITE_OK;
    }
    ~WriteLock()
    {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    bool held() const { return m_held; }

private:
    sqlite3* m_db = nullptr;
    bool m_held = false;
};

#ifdef Q_OS_UNIX
// Files may grow to `bytes` only while it lives, as on a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};
#endif

} // namespace

class TestSafeStart : public QObject
{
    Q_OBJECT

private slots:
    void unusableDatabaseLeavesEveryCopyAlone_data()
    {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<QString>("named");
        const std::pair<const char*, std::pair<Damage, const char*>> cases[] = {
            {"flipped page", {Damage::FlippedPage, "已损坏"}},
            {"zero length", {Damage::ZeroLength, "是空的"}},
            {"truncated", {Damage::Truncated, "已损坏"}},
            {"text", {Damage::Text, "不是本程序的数据库"}},
            {"Access header", {Damage::AccessHeader, "旧版数据文件"}},
        };
        for (const auto& [name, c] : cases)
            for (const bool executable : {false, true})
                QTest::addRow("%s, %s", name, executable ? "executable" : "in process")
                    << int(c.first) << executable << QString::fromUtf8(c.second);
    }
    void unusableDatabaseLeavesEveryCopyAlone()
    {
        QFETCH(int, how);
        QFETCH(bool, executable);
        QFETCH(QString, named);
        TempDataDir data;
        prepareUsedFolder(data);
        damage(data.ctx.databasePath, Damage(how));
        const QMap<QString, QByteArray> before = folderContents(data.ctx.programFolder);

        const Run run = start(data, executable);
        QVERIFY(run.stopped);
        QVERIFY2(run.told.contains(named), qPrintable(run.told));
        // In the clerk's words only; SQLite's own are in the log.
        QVERIFY2(!run.told.contains(QStringLiteral("malformed")) && !run.told.contains(QStringLiteral("quick_check")),
                 qPrintable(run.told));
        // The clerk is told which backups exist, with their dates and counts.
        QVERIFY2(run.told.contains(QStringLiteral("星期4数据备份.dat　2026-")), qPrintable(run.told));
        QVERIFY(run.told.contains(QStringLiteral("星期3数据备份.dat")));
        QVERIFY(run.told.contains(QStringLiteral("收据 3000 张，名册 1 人")));
        QCOMPARE(folderContents(data.ctx.programFolder), before);
    }

    // Opening a file that is not a database never turns it into one.
    void openNeverGivesTablesToAForeignFile()
    {
        TempDataDir data;
        for (const QByteArray& bytes : {QByteArray(), QByteArray("plain text")}) {
            data.writeFile(QStringLiteral("ysu.dat"), bytes);
            Database db(data.ctx.databasePath);
            QVERIFY(!db.open(nullptr));
            QCOMPARE(data.readFile(QStringLiteral("ysu.dat")), bytes);
        }
    }

    void lostDatabaseKeepsItsBackups_data()
    {
        QTest::addColumn<bool>("executable");
        QTest::newRow("in process") << false;
        QTest::newRow("executable") << true;
    }
    void lostDatabaseKeepsItsBackups()
    {
        QFETCH(bool, executable);
        TempDataDir data;
        prepareUsedFolder(data);
        QVERIFY(QFile::remove(data.ctx.databasePath));
        QFile::remove(data.path(QStringLiteral("su.dll")));
        const QMap<QString, QByteArray> before = folderContents(data.ctx.programFolder);

        // Told before anything is made; No leaves the folder as it was.
        Run run = start(data, executable);
        QVERIFY(run.stopped);
        QVERIFY2(run.told.contains(QStringLiteral("找不到数据文件")), qPrintable(run.told));
        QVERIFY(run.told.contains(QStringLiteral("星期4数据备份.dat")));
        QCOMPARE(folderContents(data.ctx.programFolder), before);

        if (executable)
            return;
        // Yes: a new empty database, and today's backup still holds the receipts.
        data.prompter.answers.enqueue(true);
        run = start(data, false);
        QVERIFY(!run.stopped);
        QVERIFY(QFile::exists(data.ctx.databasePath));
        QCOMPARE(data.readFile(kToday), before.value(kToday));
        QCOMPARE(QFile::permissions(data.ctx.databasePath) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
                 QFileDevice::Permissions());
    }

    // A valid database without a single row never replaces backups that hold data.
    void emptyDatabaseNeverReplacesABackupWithData()
    {
        TempDataDir data;
        prepareUsedFolder(data);
        QVERIFY(QFile::remove(data.ctx.databasePath));
        data.createDatabase();
        const QByteArray previous = data.readFile(kToday);
        const Run run = start(data, false);
        QVERIFY(!run.stopped);
        QVERIFY(!run.backedUp);
        QVERIFY(run.told.contains(QStringLiteral("没有任何收据和名册记录")));
        QCOMPARE(data.readFile(kToday), previous);
    }

    // Another program holds a write lock on an old-style (rollback journal) file.
    void lockedDatabaseNeverHangsTheStart_data()
    {
        QTest::addColumn<bool>("executable");
        QTest::newRow("in process") << false;
        QTest::newRow("executable") << true;
    }
    void lockedDatabaseNeverHangsTheStart()
    {
        QFETCH(bool, executable);
        TempDataDir data;
        prepareUsedFolder(data, 100);
        const QByteArray previous = data.readFile(kToday);
        Run run;
        {
            const WriteLock lock(data.ctx.databasePath);
            QVERIFY(lock.held());
            run = start(data, executable);
        }

        QVERIFY(!run.stopped);
        QVERIFY(!run.backedUp);
        QVERIFY2(run.ms < 15000, qPrintable(QString::number(run.ms)));
        QCOMPARE(data.readFile(kToday), previous);
        QVERIFY(fromGbk(data.readFile(QStringLiteral("eErrLog.log"))).contains(QStringLiteral("locked")));
    }

    // Nobody gets past a login option that could not be read.
    void lockedDatabaseAsksForTheLogin()
    {
        TempDataDir data;
        prepareUsedFolder(data, 10);
        const WriteLock lock(data.ctx.databasePath);
        QVERIFY(lock.held());
        QVERIFY(runStartupSequence(data.ctx).loginRequired);
    }

    // A start killed while it wrote its lock leaves an empty lock file: the
    // next start takes it over instead of skipping its backup for ever.
    void anEmptyStartLockHoldsNobody()
    {
        TempDataDir data;
        prepareUsedFolder(data, 10);
        const QString lockPath = data.path(QStringLiteral(".shouju-start.lock"));
        QFile lock(lockPath);
        QVERIFY(lock.open(QIODevice::WriteOnly));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        lock.close();
        QVERIFY(runStartupSequence(data.ctx).databaseBackedUp);
        QVERIFY(!QFile::exists(lockPath));
    }

    // Two starts at once on one folder, one of them killed at a random moment:
    // today's backup is always a sound database.
    void twoStartsNeverLeaveABrokenBackup()
    {
        TempDataDir data;
        prepareUsedFolder(data, 60000);
        const QStringList arguments = {QStringLiteral("--backup"), QStringLiteral("--data-dir"),
                                       data.ctx.programFolder};
        for (int round = 0; round < 20; ++round) {
            QProcess first;
            QProcess second;
            first.start(QStringLiteral(SHOUJU_EXE), arguments);
            second.start(QStringLiteral(SHOUJU_EXE), arguments);
            QVERIFY(first.waitForStarted() && second.waitForStarted());
            QThread::msleep(QRandomGenerator::global()->bounded(20, 400));
            QProcess& victim = round % 2 ? first : second;
            QProcess& survivor = round % 2 ? second : first;
            victim.kill();
            victim.waitForFinished();
            QVERIFY(survivor.waitForFinished(60000));
            QCOMPARE(survivor.exitStatus(), QProcess::NormalExit);
            const QString backup = data.path(QStringLiteral("数据备份/星期%1数据备份.dat")
                                                 .arg(QDate::currentDate().dayOfWeek()));
            QCOMPARE(backup::checkFile(backup), QStringLiteral("ok"));
        }
        // The next start clears what the killed ones left half-written.
        const Run next = start(data, true);
        QVERIFY2(next.backedUp, qPrintable(next.told));
        QCOMPARE(QDir(data.ctx.backupFolder()).entryList({QStringLiteral("*.tmp*")}, QDir::Files), QStringList());
    }

    // A conversion or restore killed midway leaves its copy beside ysu.dat: the
    // next start removes it, and leaves alone what a running process writes.
    void abandonedCopiesBesideTheDatabaseAreRemoved()
    {
        TempDataDir data;
        prepareUsedFolder(data, 10);
        const QString running = QString::number(QCoreApplication::applicationPid());
        QProcess probe; // an id no process has now: one that has ended
        probe.start(QStringLiteral(SHOUJU_EXE), {QStringLiteral("--version")});
        QVERIFY(probe.waitForStarted());
        const QString ended = QString::number(probe.processId());
        QVERIFY(probe.waitForFinished());
        const QStringList abandoned = {
            QStringLiteral("ysu.dat.restore-%1.tmp").arg(ended),
            QStringLiteral("ysu.dat.imported-%1.tmp.import-%1.tmp").arg(ended),
            QStringLiteral("ysu.dat.imported-%1.tmp.import-%1.tmp-journal").arg(ended),
            QStringLiteral("ysu.dat.imported.import-%1.tmp").arg(ended),
        };
        const QStringList kept = {QStringLiteral("ysu.dat.restore-%1.tmp").arg(running),
                                  QStringLiteral("ysu.dat.notes.tmp"), QStringLiteral("other.dat.restore-%1.tmp").arg(ended)};
        for (const QString& name : abandoned + kept)
            data.writeFile(name, QByteArray("copy"));
        QVERIFY(!start(data, false).stopped);
        for (const QString& name : abandoned)
            QVERIFY2(!QFile::exists(data.path(name)), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFile::exists(data.path(name)), qPrintable(name));
    }

    // Scheduled tasks and IT run the program where no display is: help, the
    // version, a mistyped option and the windowless modes answer there.
    void theCommandLineNeedsNoDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said"); // on standard output or error
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--import-legacy";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "shouju 1.";
        QTest::newRow("a mistyped option") << QStringList{"--bakup"} << 1 << "Unknown option 'bakup'";
        QTest::newRow("a backup") << QStringList{"--backup"} << 0 << "";
    }
    void theCommandLineNeedsNoDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        TempDataDir data;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(SHOUJU_EXE), arguments + QStringList{QStringLiteral("--data-dir"),
                                                                          data.ctx.programFolder});
        QVERIFY(program.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput() + program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == exitCode, qPrintable(output));
        QVERIFY2(output.contains(said), qPrintable(output));
        if (exitCode == 1)
            QVERIFY(output.contains(QStringLiteral("Usage:")));
    }

    // --help and the manual page are made from one table: every option of it is in both.
    void helpAndManualNameEveryOption()
    {
        QProcess program;
        program.start(QStringLiteral(SHOUJU_EXE), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished(60000));
        const QString help = QString::fromLocal8Bit(program.readAllStandardOutput());
        QFile manualFile(QStringLiteral(SHOUJU_MANUAL));
        QVERIFY2(manualFile.open(QIODevice::ReadOnly), SHOUJU_MANUAL);
        const QString manual = QString::fromUtf8(manualFile.readAll());
        QVERIFY(!manual.contains(QStringLiteral("@OPTIONS@")));
        QCOMPARE(commandline::options().size() > 15, true);
        for (const commandline::OptionEntry& known : commandline::options()) {
            QVERIFY2(help.contains(QStringLiteral("--") + known.name), qPrintable(known.name));
            QString escaped = QStringLiteral("--") + known.name;
            escaped.replace(u'-', QStringLiteral("\\-"));
            QVERIFY2(manual.contains(escaped + u'\n') || manual.contains(escaped + u' '), qPrintable(known.name));
        }
    }

#ifdef Q_OS_UNIX
    void fullDiskLeavesEveryFileAsItWas()
    {
        TempDataDir data;
        prepareUsedFolder(data, 10);
        const QMap<QString, QByteArray> before = folderContents(data.ctx.programFolder);
        QVERIFY(before.value(QStringLiteral("设置.ini")).size() > 256);
        {
            const FileSizeLimit full(256);
            QVERIFY(!WriteSetting(setting::kMain, setting::kTitle, QStringLiteral("新标题"), data.ctx.settingsPath));
            const Run run = start(data, false);
            QVERIFY(!run.stopped);
            QVERIFY(!run.backedUp);
        }
        QCOMPARE(folderContents(data.ctx.programFolder), before);
        QCOMPARE(ReadSetting(setting::kMain, setting::kTitle, data.ctx.settingsPath),
                 QStringLiteral("收 款 收 据"));
    }

    void firstStartOnAFullDiskSaysSo()
    {
        TempDataDir data;
        Run run;
        {
            const FileSizeLimit full(1024);
            run = start(data, false);
        }
        QVERIFY(run.stopped);
        QVERIFY2(run.told.contains(QStringLiteral("已满")), qPrintable(run.told));
        // Nothing half-made is left behind (the log may hold the technical text).
        QCOMPARE(QDir(data.ctx.programFolder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 QStringList{QStringLiteral("eErrLog.log")});
    }
#endif
};

QTEST_GUILESS_MAIN(TestSafeStart)
#include "test_safestart.moc"
