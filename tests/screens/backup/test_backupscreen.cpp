// The backup and restore screen on real files: a backup now, a restore round
// trip, a damaged backup refused, and an interrupted restore.
#include "app/FrameWindow.h"
#include "core/backup/Backup.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/DatabaseFile.h"
#include "core/stores/ReceiptStore.h"
#include "screens/backup/BackupScreen.h"
#include "screens/receipts/ReceiptEditor.h"
#include "support/ReceiptFixture.h"
#include "support/TempDataDir.h"

#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace shouju;
using shouju::test::execSql;
using shouju::test::TempDataDir;

namespace {


// Renders each receipt as "id|number|name|total", in id order, so that two database states compare
// as strings. "cannot open" stands in for a file that will not open and never equals a real dump.
QString dump(const QString& path)
{
    Database db(path);
    if (!db.open(nullptr))
        return QStringLiteral("cannot open");
    QSqlQuery query(db.connection());
    query.exec(QStringLiteral("select DanBiaoID, DanHao, XinName, zongE from DanBiao order by DanBiaoID"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString() + u'|' + query.value(1).toString() + u'|' + query.value(2).toString() +
                    u'|' + query.value(3).toString();
    return rows.join(u'\n');
}

// Returns the first backup-list row whose first column starts with prefix, or -1 when no row
// matches.
int rowOf(QTableWidget* list, const QString& prefix)
{
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->item(r, 0)->text().startsWith(prefix))
            return r;
    return -1;
}

} // namespace

class TestBackupScreen : public QObject
{
    Q_OBJECT

private slots:
    // A backup is taken, the data is changed, and then the backup is restored. The restored data,
    // the file kept from before the restore, and the next key handed out are all checked.
    void restoreRoundTrip()
    {
        TempDataDir data;
        FrameWindow frame(data.ctx);
        QVERIFY(frame.start());
        // Three receipts written directly, so atBackup is exactly what the restore must bring
        // back.
        for (int i = 1; i <= 3; ++i)
            execSql(data.ctx.databasePath,
                 QStringLiteral("insert into DanBiao (DanHao, XinName, zongE) values ('0000%1', '张%1', '100')").arg(i));
        const QString atBackup = dump(data.ctx.databasePath);

        // Opened from the settings form.
        QTest::mouseClick(frame.findChild<QPushButton*>(QStringLiteral("Comm1_4")), Qt::LeftButton);
        QWidget* form = frame.screens().find(QStringLiteral("SetupForm"));
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("backupRestore")), Qt::LeftButton);
        auto* screen = qobject_cast<BackupScreen*>(frame.screens().find(QStringLiteral("BackupRestore")));
        QVERIFY(screen && screen->isVisible());
        QCOMPARE(screen->windowTitle(), QStringLiteral("数据备份与恢复"));

        // The fixed clock sets the time carried in the backup's file name, which lets the row be
        // found by its exact name.
        data.clock.set(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0)));
        QVERIFY(screen->backupNow());
        const int manual = rowOf(screen->list(), QStringLiteral("手动备份_20260305_100000.dat"));
        QVERIFY(manual >= 0);
        // Column 2 is the receipt count and column 4 the check result, 完好 for a sound file.
        QCOMPARE(screen->list()->item(manual, 2)->text(), QStringLiteral("3"));
        QCOMPARE(screen->list()->item(manual, 4)->text(), QStringLiteral("完好"));
        // The backup file must not be readable by other users.
        QCOMPARE(QFile::permissions(data.path(QStringLiteral("数据备份/手动备份_20260305_100000.dat"))) &
                     QFileDevice::ReadOther,
                 QFileDevice::Permissions());

        // Changes after the backup.
        execSql(data.ctx.databasePath, QStringLiteral("delete from DanBiao where DanHao='00002'"));
        // A delete, an update and an insert, so the restore has to undo each kind of change.
        execSql(data.ctx.databasePath, QStringLiteral("update DanBiao set zongE='999' where DanHao='00001'"));
        execSql(data.ctx.databasePath, QStringLiteral("insert into DanBiao (DanHao) values ('00009')"));
        const QString beforeRestore = dump(data.ctx.databasePath);

        screen->list()->selectRow(rowOf(screen->list(), QStringLiteral("手动备份_")));
        // The queued yes answers the restore confirmation, whose text is checked next for the
        // backup's receipt count.
        data.prompter.answers.enqueue(true);
        data.clock.set(QDateTime(QDate(2026, 3, 5), QTime(11, 0, 0)));
        // The restore closes every other screen, so the settings form opened above no longer
        // exists.
        QVERIFY(screen->restoreSelected());
        QVERIFY(data.prompter.questions.last().contains(QStringLiteral("收据 3 张")));
        QVERIFY(!frame.screens().find(QStringLiteral("SetupForm"))); // every other screen closed
        QCOMPARE(dump(data.ctx.databasePath), atBackup);
        // The live file from before the restore is kept under 恢复前_ plus the restore's clock time.
        // It still holds the changed state.
        QCOMPARE(dump(data.path(QStringLiteral("数据备份/恢复前_20260305_110000.dat"))), beforeRestore);

        // The program works on the restored data at once; a new receipt gets a key
        // never handed out before (00009 had 4 before the restore).
        {
            // Keys 1-3 came back with the backup, but 4 had already gone to 00009, so the next key
            // is 5, not 4. A key handed out once is not handed out again.
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            ReceiptRecord r;
            r.DanHao = QStringLiteral("00010");
            QCOMPARE(ReceiptStore(db.connection()).writeReceipt(0, r).id, 5);
        }
        frame.exitAction();
    }

    // Receipts 00001-00005, a backup, receipts 00006-00009, a restore: the
    // clerk is told which receipts go, and none of their numbers is issued
    // again; the activity log keeps every line.
    void everyIssuedNumberOutlivesARestore()
    {
        // Each call opens a new receipt, types a name and the first fee, and saves through the
        // editor, just as a clerk would.
        test::ReceiptFixture f;
        const auto save = [&f](const QString& name, const QString& fee) {
            f.newReceipt();
            f.type(QStringLiteral("XinName_0"), name);
            f.type(QStringLiteral("fei1_0"), fee);
            f.click(QStringLiteral("Save_0"));
        };
        for (int i = 1; i <= 5; ++i)
            save(QStringLiteral("周%1").arg(i), QStringLiteral("100"));
        // The screen is loaded for the backup and unloaded afterwards. It is fetched and loaded
        // again before the restore, so its list includes this backup.
        auto* screen = f.frame->screens().get<BackupScreen>(QStringLiteral("BackupRestore"));
        screen->load();
        f.data.clock.set(QDateTime(QDate(2026, 3, 5), QTime(10, 0, 0)));
        QVERIFY(screen->backupNow());
        f.frame->screens().unload({QStringLiteral("BackupRestore")});
        for (int i = 6; i <= 9; ++i)
            save(QStringLiteral("周%1").arg(i), QStringLiteral("500"));
        // Unlike the helper in the other test, this one keeps the ID, so the comparison after the
        // restore also proves that the IDs are unchanged.
        const auto logLines = [&f] {
            Database db(f.data.ctx.databasePath);
            db.open(nullptr);
            QSqlQuery query(db.connection());
            query.exec(QStringLiteral("select ID, Action, Summary from ActivityLog order by ID"));
            QStringList lines;
            while (query.next())
                lines << query.value(0).toString() + u'|' + query.value(1).toString() + u'|' +
                             query.value(2).toString();
            return lines;
        };
        const QStringList logBefore = logLines();
        // Nine receipts, each with a line for the receipt and one for the child its save
        // registered: 9 × 2 = 18.
        QCOMPARE(logBefore.size(), 18); // each receipt, and the child its save registered

        screen = f.frame->screens().get<BackupScreen>(QStringLiteral("BackupRestore"));
        screen->load();
        screen->list()->selectRow(rowOf(screen->list(), QStringLiteral("手动备份_")));
        f.data.prompter.answers.enqueue(true);
        f.data.clock.set(QDateTime(QDate(2026, 3, 5), QTime(11, 0, 0)));
        QVERIFY(screen->restoreSelected());
        // The confirmation names how many receipts the restore undoes (the four after the backup)
        // and lists each as number, name and total.
        const QString question = f.data.prompter.questions.last();
        QVERIFY2(question.contains(QStringLiteral("将撤销备份之后的 4 张收据")) &&
                     question.contains(QStringLiteral("00006 周6 500")) &&
                     question.contains(QStringLiteral("00009 周9 500")),
                 qPrintable(question));
        f.frame->screens().unload({QStringLiteral("BackupRestore")});

        // Every line of the log from before, and the restore's own.
        const QStringList logAfter = logLines();
        // The log is not rolled back. The first 18 lines are identical, and exactly one line
        // follows, for the restore.
        QCOMPARE(logAfter.mid(0, logBefore.size()), logBefore);
        QCOMPARE(logAfter.size(), logBefore.size() + 1);
        QVERIFY(logAfter.last().contains(QStringLiteral("恢复备份")));
        // The four numbers issued after the backup stay registered in ReceiptNumbers as 恢复时撤销,
        // while DanBiao is back to five receipts.
        QCOMPARE(f.count(QStringLiteral("select count(*) from ReceiptNumbers where State='恢复时撤销' and DanHao "
                                        "between '00006' and '00009'")),
                 4);
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 5);

        // The next proposal goes on after 00009, and 00009 typed by hand is refused with its state.
        f.newReceipt();
        // The proposal goes on past the revoked numbers, from 00009 to 00010, instead of reusing
        // 00006.
        QCOMPARE(f.text(QStringLiteral("DanHao")), QStringLiteral("00010"));
        f.type(QStringLiteral("DanHao"), QStringLiteral("00009"));
        f.type(QStringLiteral("XinName_0"), QStringLiteral("重开"));
        f.type(QStringLiteral("fei1_0"), QStringLiteral("500"));
        f.click(QStringLiteral("Save_0"));
        // Typing a revoked number by hand is refused with a message naming its state. No receipt
        // is added, and the editor stays open for a correction.
        QVERIFY2(f.data.prompter.messages.last().startsWith(QStringLiteral("单号 00009 已于")) &&
                     f.data.prompter.messages.last().contains(QStringLiteral("恢复时撤销")),
                 qPrintable(f.data.prompter.messages.last()));
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 5);
        QVERIFY(f.editor()->isVisible());
    }

    // The live file is damaged: a restore of an older backup still never
    // proposes a number a newer backup knows.
    void aRestoreOverADamagedFileKeepsEveryBackupsNumbers()
    {
        // The live file is too damaged to be read for numbers. The numbers are instead kept from
        // the newest backup, which has 7 receipts against the 3 of the older backup being
        // restored.
        TempDataDir data;
        data.createDatabase();
        // Copies the fresh database into the backup folder, then adds receipts numbered
        // 1..receipts, zero-padded to five digits (3 gives 00003).
        const auto backupWith = [&](const QString& name, int receipts) {
            const QString path = data.path(QStringLiteral("数据备份/") + name);
            QDir().mkpath(data.ctx.backupFolder());
            QVERIFY(QFile::copy(data.ctx.databasePath, path));
            for (int i = 1; i <= receipts; ++i)
                execSql(path, QStringLiteral("insert into DanBiao (DanHao, XinName) values ('%1', '孩子')")
                                  .arg(i, 5, 10, QLatin1Char('0')));
        };
        backupWith(QStringLiteral("星期1数据备份.dat"), 3);
        backupWith(QStringLiteral("星期2数据备份.dat"), 7);
        // A valid SQLite header followed by filler bytes, so the live file looks like a database
        // but cannot be read.
        data.writeFile(QStringLiteral("ysu.dat"), QByteArray("SQLite format 3\0", 16) + QByteArray(8192, '\x55'));
        const Status restored = backup::restoreDatabase(data.path(QStringLiteral("数据备份/星期1数据备份.dat")),
                                                        data.ctx.databasePath,
                                                        data.path(QStringLiteral("数据备份/恢复前_x.dat")));
        QVERIFY2(restored.ok, qPrintable(restored.message));
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        ReceiptStore store(db.connection());
        // 00008 follows the 7 receipts the newer backup knows. 00007, which the older backup
        // lacks, is recorded as revoked, while 00002 from the restored data stays valid.
        QCOMPARE(store.NextDanHao(), QStringLiteral("00008"));
        QCOMPARE(store.registered(QStringLiteral("00007"))->state, QStringLiteral("恢复时撤销"));
        QCOMPARE(store.registered(QStringLiteral("00002"))->state, QStringLiteral("有效"));
    }

    void aDamagedBackupCannotBeRestored()
    {
        TempDataDir data;
        FrameWindow frame(data.ctx);
        QVERIFY(frame.start());
        // A SQLite header over filler bytes, placed in the backup folder so the screen lists it.
        QFile bad(data.path(QStringLiteral("数据备份/手动备份_bad.dat")));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(QByteArray("SQLite format 3\0", 16) + QByteArray(5000, '\x7f'));
        bad.close();
        // The live bytes are captured to prove that the refused restore left the file untouched.
        const QByteArray live = data.readFile(QStringLiteral("ysu.dat"));
        auto* screen = frame.screens().get<BackupScreen>(QStringLiteral("BackupRestore"));
        screen->load();
        const int row = rowOf(screen->list(), QStringLiteral("手动备份_bad"));
        QVERIFY(row >= 0);
        QCOMPARE(screen->list()->item(row, 4)->text(), QStringLiteral("损坏"));
        screen->list()->selectRow(row);
        // A yes is queued, but the question list must stay empty: the damaged backup is refused
        // before any confirmation is asked.
        data.prompter.answers.enqueue(true);
        QVERIFY(!screen->restoreSelected());
        QVERIFY(data.prompter.messages.last().contains(QStringLiteral("不能用来恢复")));
        QVERIFY(data.prompter.questions.isEmpty());
        QCOMPARE(data.readFile(QStringLiteral("ysu.dat")), live);
        // The backup routine refuses the file on its own, not only through the screen.
        QVERIFY(!backup::restoreDatabase(bad.fileName(), data.ctx.databasePath, data.path(QStringLiteral("x.dat"))));
        frame.exitAction();
    }

    // A damaged database at start offers the backup screen; a restore there lets the start go on.
    void aDamagedDatabaseAtStartOffersARestore()
    {
        // A damaged database at start. The test checks that a restore chosen from the offered
        // backup screen lets the start finish, and that the damaged file is kept.
        TempDataDir data;
        {
            // The first start creates the database, which the second start then runs on with a
            // receipt in it.
            FrameWindow first(data.ctx);
            QVERIFY(first.start());
            first.exitAction();
        }
        execSql(data.ctx.databasePath, QStringLiteral("insert into DanBiao (DanHao) values ('00001')"));
        {
            FrameWindow second(data.ctx); // today's backup now holds the receipt
            QVERIFY(second.start());
            second.exitAction();
        }
        // The live file is overwritten with plain text, so it is no longer a database.
        QFile live(data.ctx.databasePath);
        QVERIFY(live.open(QIODevice::WriteOnly | QIODevice::Truncate));
        live.write("this is no database any more");
        live.close();

        FrameWindow frame(data.ctx);
        // The first yes answers the offer to open the backup screen and the second confirms the
        // restore. The order matters.
        data.prompter.answers.enqueue(true); // open the backup screen
        data.prompter.answers.enqueue(true); // restore the chosen backup
        // Fires from the event loop while start() is running. It selects the backup and restores
        // it, then closes the screen so the start can go on.
        QTimer::singleShot(0, &frame, [&] {
            auto* screen = qobject_cast<BackupScreen*>(frame.screens().find(QStringLiteral("BackupRestore")));
            QVERIFY(screen && screen->isVisible());
            screen->list()->selectRow(rowOf(screen->list(), QStringLiteral("星期4数据备份")));
            QVERIFY(screen->restoreSelected());
            screen->close();
        });
        QVERIFY(frame.start());
        QVERIFY(frame.isVisible());
        // After the start the live file passes the check and holds the single receipt from the
        // chosen backup.
        QCOMPARE(backup::checkFile(data.ctx.databasePath), QStringLiteral("ok"));
        QCOMPARE(dbfile::countRows(data.ctx.databasePath).receipts, 1);
        // The damaged file is kept as it was.
        const QStringList kept = QDir(data.ctx.backupFolder()).entryList({QStringLiteral("恢复前_*.dat")});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(data.readFile(QStringLiteral("数据备份/") + kept[0]), QByteArray("this is no database any more"));
        frame.exitAction();
    }

    // A restore killed at any moment leaves a whole database: the old one or the restored one.
    void anInterruptedRestoreLeavesAWholeDatabase()
    {
        // Child mode. When run with this variable, the test binary restores in an endless loop
        // until it is killed. The arguments are backup, live and kept paths, joined by '|'.
        if (qEnvironmentVariableIsSet("SHOUJU_RESTORE_CHILD")) {
            const QStringList args = qEnvironmentVariable("SHOUJU_RESTORE_CHILD").split(u'|');
            for (;;)
                backup::restoreDatabase(args[0], args[1], args[2]);
        }
        TempDataDir data;
        data.createDatabase();
        // 20000 rows, each with 120 hex characters of random notes, make every restore long enough
        // to be killed part way through.
        execSql(data.ctx.databasePath, QStringLiteral("with recursive n(i) as (select 1 union all select i+1 from n "
                                                   "where i<20000) insert into DanBiao (DanHao, BeiZhu) "
                                                   "select i, hex(randomblob(60)) from n"));
        const QString backupFile = data.path(QStringLiteral("backup.dat"));
        // The backup has the same 20000 receipts, so the row count must be 20000 whichever
        // database survives.
        QVERIFY(backup::snapshotDatabase(data.ctx.databasePath, backupFile).ok);
        // Ten rounds, each killing the child later: 100 ms, then 137, up to 433 ms in the last
        // round.
        for (int round = 0; round < 10; ++round) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("SHOUJU_RESTORE_CHILD"),
                       backupFile + u'|' + data.ctx.databasePath + u'|' + data.path(QStringLiteral("kept.dat")));
            child.setProcessEnvironment(env);
            // Runs this same binary on this test function only, so the child reaches the loop
            // above through the variable.
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("anInterruptedRestoreLeavesAWholeDatabase")});
            QVERIFY(child.waitForStarted());
            QThread::msleep(100 + 37 * round);
            child.kill();
            child.waitForFinished();
            // After every kill the live file must pass the check with all 20000 receipts.
            QCOMPARE(backup::checkFile(data.ctx.databasePath), QStringLiteral("ok"));
            QCOMPARE(dbfile::countRows(data.ctx.databasePath).receipts, 20000);
        }
    }
};

QTEST_MAIN(TestBackupScreen)
#include "test_backupscreen.moc"
