// Bringing an office's old Access database along: through a source of our own
// with awkward rows, in place at the start, and on the real program with real
// Access files.
#include "app/FrameWindow.h"
#include "app/StartupSequence.h"
#include "core/data/Database.h"
#include "core/data/DatabaseFile.h"
#include "core/legacy/LegacyImport.h"
#include "core/stores/AccountStore.h"
#include "core/stores/ReceiptStore.h"
#include "core/text/Gbk.h"
#include "core/text/PasswordDigest.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "support/FakeTableSource.h"
#include "support/TempDataDir.h"

#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace shouju;
using shouju::test::FakeTableSource;
using shouju::test::folderContents;
using shouju::test::TempDataDir;

namespace {

// A default-constructed QString is null, unlike "", so fake rows can hold true NULLs. The second
// receipt shows the difference: fei2 is kNull and comes back as NULL, while fei4 is "" and comes
// back as an empty field between the bars in "50%||300".
const QString kNull; // a NULL field of a fake row

// Joins the fixture name onto the access subfolder of SHOUJU_FIXTURES. The adjacent-literal
// concatenation only compiles because that macro expands to a string literal.
QString fixture(const char* name)
{
    return QStringLiteral(SHOUJU_FIXTURES "/access/") + QString::fromUtf8(name);
}

// The four tables as an office's old file may hold them: lower-case names, an
// extra column and table, a missing optional column, NULLs, numbers stored as
// numbers, quotes and "%", keys with gaps and above 32767, a repeated number.
std::unique_ptr<FakeTableSource> awkwardSource(int extraReceipts = 0)
{
    // Column names differ in case from the ones the queries use: "danbiaoid", "banji" and "zongE"
    // must still land in DanBiaoID, BanJi and the other canonical columns. Each row passed to add
    // must have exactly as many values as its column list.
    auto source = std::make_unique<FakeTableSource>();
    // Seventeen columns, so every receipt row below carries seventeen values. XieHao is absent, so
    // it reads back NULL. "Extra" has no destination and must be reported in leftBehind.
    const QStringList receiptColumns = {"danbiaoid", "DanHao", "DanDate", "XinName", "banji", "fei1", "fei2",
                                        "fei3",      "fei4",   "fei5",    "fei6",    "zongE", "DXzongE",
                                        "BeiZhu",    "HuiJi",  "shoukuanren", "Extra"};
    // The first row's fees add up to its total: 100.5 + 0.1 + 1234567.89 = 1234668.49. Keys 40000
    // and 70000 exceed 32767. The first and third rows share DanHao "00001", which is not a key,
    // so that repetition must be accepted rather than treated like duplicateKeysAreDamage.
    std::vector<legacy::Row> receipts = {
        FakeTableSource::row({"5", "00001", "2024-3-5", "张三", "大班", "100.5", "0.1", "1234567.89", "0", "0", "0",
                              "1234668.49", "壹佰贰拾叁万肆仟陆佰陆拾捌元 肆角玖分", "他说'好'", "李会计",
                              "王老师", "x"}),
        FakeTableSource::row({"40000", "00002", kNull, "O'Neil \"Jr\"", kNull, "300", kNull, "50%", "", kNull, "0",
                              "300", "叁佰元", "100% 收", kNull, kNull, kNull}),
        FakeTableSource::row({"70000", "00001", "2024年3月7日", "李四", "中班", "0", "0", "0", "0", "0", "0", "0", "",
                              "", "", "", ""}),
    };
    // Extra receipts take keys from 100000 upward and DanHao "X<i>". These never collide with the
    // keys 5, 40000 or 70000, so only the row count grows.
    for (int i = 0; i < extraReceipts; ++i)
        receipts.push_back(FakeTableSource::row({QString::number(100000 + i), QStringLiteral("X%1").arg(i), "", "",
                                                 "", "1", "", "", "", "", "", "1", "", "", "", "", ""}));
    // Four tables are the ones the import reads. "Log" is the extra table that the import must
    // report as left behind rather than copy.
    source->add(QStringLiteral("DanBiao"), receiptColumns, receipts);
    // The second child has a NULL XinNamePY, so the importer must derive the initials itself
    // ("lxs"), while the first keeps its stored "zs". Key 33000 again exceeds 32767.
    source->add(QStringLiteral("you"),
                {"YOUID", "XieHao", "XinName", "XinNamePY", "BanJi", "sex", "JiaZhangName", "tel", "ShengDate",
                 "StartDate", "add", "HuJi", "BeiZhu", "imgUrl"},
                {FakeTableSource::row({"3", "00001", "张三", "zs", "大班", "男", "张父", "13900001111",
                                       "330102201901010011", "2023-09-01", "文一路 8 号", "杭州", "爱画画", "zs.jpg"}),
                 FakeTableSource::row({"33000", "00002", "李小四", kNull, "中班", "女", kNull, kNull, kNull, kNull,
                                       kNull, kNull, kNull, kNull})});
    // Passwords are stored as digests of plain text. A later lookup with "ADMIN" and "old-pass"
    // must still succeed against the digest stored for "admin".
    source->add(QStringLiteral("Admin"), {"UserName", "Pwd"},
                {FakeTableSource::row({"admin", PasswordDigest(QStringLiteral("old-pass"))}),
                 FakeTableSource::row({"teacher", PasswordDigest(QStringLiteral("teach"))})});
    // showloginYES "1" is the option that makes the converted start report loginRequired.
    source->add(QStringLiteral("dataAbout"), {"showloginYES"}, {FakeTableSource::row({"1"})});
    source->add(QStringLiteral("Log"), {"ID", "Note"}, {FakeTableSource::row({"1", "old"})});
    return source;
}

// Opens its own Database on the path and returns each result row as its fields joined by '|'. NULL
// is written as "NULL", so an empty string and a NULL stay distinguishable. If opening fails, it
// returns the single entry "cannot open"; if the query fails, it returns the error text. Either
// way a failing QCOMPARE prints the reason instead of an empty list.
QStringList rows(const QString& databasePath, const QString& sql)
{
    QStringList found;
    Database db(databasePath);
    if (!db.open(nullptr))
        return {QStringLiteral("cannot open")};
    QSqlQuery query(db.connection());
    if (!query.exec(sql))
        return {query.lastError().text()};
    while (query.next()) {
        QStringList fields;
        // The record is asked per row, so the field count follows the query's own column list.
        for (int i = 0; i < query.record().count(); ++i)
            fields << (query.value(i).isNull() ? QStringLiteral("NULL") : query.value(i).toString());
        found << fields.join(u'|');
    }
    return found;
}

// A fixture's bytes, damaged by damage, written to path.
void writeDamagedCopy(const char* fixtureName, const QString& path, const std::function<void(QByteArray&)>& damage)
{
    // QVERIFY inside a void helper returns only from the helper. The failure is still recorded for
    // the running test function.
    QFile original(fixture(fixtureName));
    QVERIFY(original.open(QIODevice::ReadOnly));
    QByteArray bytes = original.readAll();
    // The damage is applied to the in-memory copy, so the fixture on disk stays intact for other
    // tests.
    damage(bytes);
    QFile damaged(path);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(bytes);
}

// Page n covers bytes n×4096 up to but not including (n+1)×4096. For example, page 33 is bytes
// 135168 through 139263. The array must be at least (page+1)×4096 bytes long for the iterators to
// stay in range.
void zeroPage4k(QByteArray& bytes, qsizetype page)
{
    std::fill(bytes.begin() + page * 4096, bytes.begin() + (page + 1) * 4096, '\0');
}

// code stays -1 whenever the process did not exit normally: it crashed, was killed, or did not
// finish in time.
struct Exe
{
    int code = -1;
    QString out, err;
};

// Waits up to 120 s. The exit code is trusted only on a normal exit, and both streams are decoded
// as UTF-8 so the Chinese messages can be searched.
Exe runProgram(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(SHOUJU_EXE), arguments);
    process.waitForFinished(120000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// An Access file as the folder's ysu.dat, injected with the fake source for its conversion.
void putAccessFileAsDatabase(TempDataDir& data, std::function<std::unique_ptr<FakeTableSource>()> make)
{
    // A real Access file is placed as the database, so the start sees an old-format file. Its
    // contents are never read, because openLegacy below hands back the fake source instead.
    QVERIFY(QFile::copy(fixture("nwind.mdb"), data.ctx.databasePath));
    // Sets owner read and write only, whatever mode the fixture had, so the conversion is able to
    // replace the file.
    QFile::setPermissions(data.ctx.databasePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The path and error arguments are ignored. Each call builds a fresh source, because the
    // returned unique_ptr is consumed by the conversion.
    data.ctx.openLegacy = [make](const QString&, QString*) -> std::unique_ptr<legacy::TableSource> {
        return make();
    };
}

// The least an old file holds, with receipts under the keys given.
std::unique_ptr<FakeTableSource> sourceWithReceiptKeys(const QStringList& keys)
{
    // Each receipt carries the DanHao "N" plus its key. This lets a query show which keys came
    // through and how many rows each one produced.
    auto source = std::make_unique<FakeTableSource>();
    std::vector<legacy::Row> receipts;
    for (const QString& key : keys)
        receipts.push_back(FakeTableSource::row({key, QStringLiteral("N") + key, QStringLiteral("孩子")}));
    source->add(QStringLiteral("DanBiao"), {"DanBiaoID", "DanHao", "XinName"}, receipts);
    source->add(QStringLiteral("you"), {"YouID", "XinName"}, {FakeTableSource::row({"1", "孩子"})});
    source->add(QStringLiteral("Admin"), {"UserName", "Pwd"}, {FakeTableSource::row({"admin", "x"})});
    source->add(QStringLiteral("dataAbout"), {"showloginYES"}, {FakeTableSource::row({"0"})});
    return source;
}

// Runs the program under strace with SIGKILL injected at the nth call of syscall;
// false when the run ended before that call came.
bool killedAt(const QString& syscall, int nth, const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("strace"),
                  QStringList{QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                              QStringLiteral("-e"), QStringLiteral("trace=") + syscall, QStringLiteral("-e"),
                              QStringLiteral("inject=%1:signal=KILL:when=%2").arg(syscall).arg(nth),
                              QStringLiteral(SHOUJU_EXE)} +
                      arguments);
    process.waitForFinished(120000);
    return process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0;
}

} // namespace

// Each slot builds its own TempDataDir, so no state carries over from one case to the next.
class TestLegacyImport : public QObject
{
    Q_OBJECT

private slots:
    void everyRowComesAlongWithItsKey()
    {
        TempDataDir data;
        // Every count must match the fake source exactly: 3 receipts, 2 children, 2 accounts. The
        // extra table and the extra column appear in leftBehind, and keptAs stays empty because no
        // key had to change.
        const ImportOutcome outcome = importIntoFolder(awkwardSource(), data.ctx, false);
        QVERIFY2(outcome.ok(), qPrintable(outcome.message));
        QCOMPARE(outcome.summary.receipts, 3);
        QCOMPARE(outcome.summary.children, 2);
        QCOMPARE(outcome.summary.accounts, 2);
        QVERIFY(outcome.summary.leftBehind.contains(QStringLiteral("表 Log")));
        QVERIFY(outcome.summary.leftBehind.contains(QStringLiteral("表 DanBiao 的列 Extra")));
        QVERIFY(outcome.summary.keptAs.isEmpty());

        // The expected rows show that values are kept as text: "00001" keeps its zeros,
        // "1234567.89" stays exact, and quotes and "%" survive. XieHao is NULL because the source
        // has no such column.
        const QString db = data.ctx.databasePath;
        QCOMPARE(rows(db, QStringLiteral("select DanBiaoID, DanHao, DanDate, XinName, BanJi, XieHao, fei1, fei2, fei3, "
                                         "fei4, zongE, BeiZhu, ShouKuanRen from DanBiao order by DanBiaoID")),
                 (QStringList{"5|00001|2024-3-5|张三|大班|NULL|100.5|0.1|1234567.89|0|1234668.49|他说'好'|王老师",
                              "40000|00002|NULL|O'Neil \"Jr\"|NULL|NULL|300|NULL|50%||300|100% 收|NULL",
                              "70000|00001|2024年3月7日|李四|中班|NULL|0|0|0|0|0||"}));
        // Initials are worked out only where the old row has none.
        QCOMPARE(rows(db, QStringLiteral("select YouID, XinName, XinNamePY, imgUrl from you order by YouID")),
                 (QStringList{"3|张三|zs|zs.jpg", "33000|李小四|lxs|NULL"}));
        QCOMPARE(rows(db, QStringLiteral("select showloginYES from dataAbout")), QStringList{"1"});
        // The converted file must be SQLite and readable by its owner only, with both group and
        // other read bits cleared.
        QCOMPARE(dbfile::classify(db), dbfile::Kind::Sqlite);
        QCOMPARE(QFile::permissions(db) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

        {
            // Scoped so the connection closes before FrameWindow opens the same file.
            Database conn(db);
            QVERIFY(conn.open(nullptr));
            // The old passwords still open; a new receipt's key follows the highest.
            QVERIFY(AccountStore(conn.connection()).find(QStringLiteral("ADMIN"), QStringLiteral("old-pass")));
            ReceiptRecord r;
            r.XinName = QStringLiteral("新");
            // The new receipt gets 70001, which is the highest imported key (70000) plus one, not
            // the row count (3) plus one.
            QCOMPARE(ReceiptStore(conn.connection()).writeReceipt(0, r).id, 70001);
        }

        // A receipt opens in the print form by its old key.
        FrameWindow frame(data.ctx);
        QVERIFY(frame.start());
        // Selects the second fake receipt by its old key 40000. Its number "00002" and its quoted
        // name must reach the print layout unchanged.
        data.ctx.currentReceiptId = 40000;
        auto* form = frame.screens().get<ReceiptPrintForm>(QStringLiteral("showform"));
        form->load();
        QCOMPARE(form->layoutModel().find(QStringLiteral("NOtitle_1"))->text, QStringLiteral("00002"));
        QCOMPARE(form->layoutModel().find(QStringLiteral("bantitle_5"))->text, QStringLiteral("O'Neil \"Jr\""));
        frame.exitAction();
    }

    void aSourceWithoutOurTablesIsRefused_data()
    {
        // For each row: the table to alter, the column to drop from it (empty means drop the whole
        // table), and the name the refusal message must contain.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("dropColumn");
        QTest::addColumn<QString>("named");
        QTest::newRow("no you") << "you" << "" << "you";
        // The lowercase column "danbiaoid" is dropped, yet the message must use the canonical
        // "DanBiaoID".
        QTest::newRow("no receipt key") << "DanBiao" << "danbiaoid" << "DanBiaoID";
        QTest::newRow("no password") << "Admin" << "Pwd" << "Pwd";
    }
    void aSourceWithoutOurTablesIsRefused()
    {
        QFETCH(QString, table);
        QFETCH(QString, dropColumn);
        QFETCH(QString, named);
        const auto full = awkwardSource();
        auto source = std::make_unique<FakeTableSource>();
        // Copies every table of the full source, reading all rows through the callback. Returning
        // true keeps the read going.
        for (const QString& t : full->tables()) {
            if (t == table && dropColumn.isEmpty())
                continue;
            QStringList columns = full->columns(t);
            std::vector<legacy::Row> kept;
            full->read(t, [&](const legacy::Row& r) {
                kept.push_back(r);
                return true;
            });
            // indexOf is case-sensitive, which works here only because dropColumn is spelled as
            // awkwardSource spells it. The same index is erased from every row so values stay
            // aligned with the shortened column list.
            const qsizetype drop = columns.indexOf(dropColumn);
            if (t == table && drop >= 0) {
                columns.removeAt(drop);
                for (legacy::Row& r : kept)
                    r.erase(r.begin() + drop);
            }
            source->add(t, columns, kept);
        }
        TempDataDir data;
        const ImportOutcome outcome = importIntoFolder(std::move(source), data.ctx, false);
        QCOMPARE(outcome.kind, ImportOutcome::Refused);
        QVERIFY2(outcome.message.contains(named), qPrintable(outcome.message));
        // Hidden files are included in the listing: a refused import must leave no database, no
        // temporary file and no backup behind.
        QCOMPARE(QDir(data.ctx.programFolder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // In place at the start: the clerk agrees, the Access file is kept, the
    // converted database is backed up like any other.
    void anAccessDatabaseIsConvertedInPlace()
    {
        TempDataDir data;
        putAccessFileAsDatabase(data, [] { return awkwardSource(); });
        // The Access bytes are captured before the start, to compare with the copy the conversion
        // keeps.
        const QByteArray access = data.readFile(QStringLiteral("ysu.dat"));
        // A single true answers the conversion question.
        data.prompter.answers.enqueue(true);
        const StartupResult result = runStartupSequence(data.ctx);
        QVERIFY2(!result.stop, qPrintable(data.prompter.messages.join(u'\n')));
        QVERIFY(data.prompter.questions.first().contains(QStringLiteral("旧版数据文件")));
        QVERIFY(data.prompter.messages.last().contains(QStringLiteral("收据 3 张，名册 2 人，账户 2 个")));
        // The original file must be kept byte for byte in the backup folder.
        QCOMPARE(data.readFile(QStringLiteral("数据备份/旧版ysu.dat")), access);
        QCOMPARE(dbfile::countRows(data.ctx.databasePath).receipts, 3);
        QVERIFY(result.databaseBackedUp);
        // The startup's ordinary backup is also taken of the converted database, so that backup
        // holds the same 3 receipts.
        QCOMPARE(dbfile::countRows(data.path(QStringLiteral("数据备份/星期4数据备份.dat"))).receipts, 3);
        QVERIFY(result.loginRequired); // the old option came along
    }

    // Declined, failing half-way or cancelled: the folder stays exactly as it was.
    void anUnfinishedConversionChangesNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("declined") << "declined";
        QTest::newRow("fails at row 2") << "fails";
        QTest::newRow("cancelled") << "cancelled";
    }
    void anUnfinishedConversionChangesNothing()
    {
        QFETCH(QString, how);
        TempDataDir data;
        putAccessFileAsDatabase(data, [how] {
            // 1200 extra rows make the source long. "fails" stops reading at row 2, and
            // "cancelled" cancels at the first progress report.
            auto source = awkwardSource(1200);
            if (how == QStringLiteral("fails"))
                source->failAtRow = 2;
            return source;
        });
        // Snapshot of every file and its bytes. After the stopped start the folder must compare
        // equal to this, with no temporary files, backups or changed database.
        const QMap<QString, QByteArray> before = folderContents(data.ctx.programFolder);
        // No answer is queued for "declined", so the conversion question receives no yes.
        if (how != QStringLiteral("declined"))
            data.prompter.answers.enqueue(true);
        if (how == QStringLiteral("cancelled"))
            data.prompter.cancelAtProgress = 1;
        const StartupResult result = runStartupSequence(data.ctx);
        QVERIFY(result.stop);
        QCOMPARE(folderContents(data.ctx.programFolder), before);
        if (how != QStringLiteral("declined"))
            QVERIFY(data.prompter.messages.last().startsWith(QStringLiteral("旧数据没有转换：")));
    }

    // "导入旧数据…" in the settings form: the screens close, the old data comes in,
    // and what was there is kept first.
    void settingsFormImportsOnDemand()
    {
        TempDataDir data;
        FrameWindow frame(data.ctx);
        QVERIFY(frame.start());
        {
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            // One existing receipt ensures the import finds data to keep. The confirmation
            // question must mention that one receipt.
            QVERIFY(QSqlQuery(db.connection()).exec(QStringLiteral("insert into DanBiao (DanHao) values ('99')")));
        }
        // Installed after the frame has started. The file path the dialog returns is ignored by
        // this lambda.
        data.ctx.openLegacy = [](const QString&, QString*) -> std::unique_ptr<legacy::TableSource> {
            return awkwardSource();
        };
        // Comm1_4 opens the settings form.
        QTest::mouseClick(frame.findChild<QPushButton*>(QStringLiteral("Comm1_4")), Qt::LeftButton);
        QWidget* form = frame.screens().find(QStringLiteral("SetupForm"));
        QVERIFY(form && form->isVisible());
        // The file queue feeds the file chooser, and the answer confirms replacing the existing
        // data.
        data.prompter.files.enqueue(QStringLiteral("/office/old/ysu.dat"));
        data.prompter.answers.enqueue(true);
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("importLegacy")), Qt::LeftButton);
        // QTRY_VERIFY polls until the settings form is gone, since the import first closes the
        // open screens.
        QTRY_VERIFY(!frame.screens().find(QStringLiteral("SetupForm")));
        QVERIFY(data.prompter.questions.last().contains(QStringLiteral("已经有收据 1 张")));
        QVERIFY2(data.prompter.messages.last().startsWith(QStringLiteral("旧数据已经导入。")),
                 qPrintable(data.prompter.messages.join(u'\n')));
        // Three receipts, not four: the existing row is replaced, not merged.
        QCOMPARE(dbfile::countRows(data.ctx.databasePath).receipts, 3);
        // Exactly one backup named with that prefix holds the single receipt that was there
        // before.
        const QStringList kept = QDir(data.ctx.backupFolder()).entryList({QStringLiteral("导入前_*.dat")});
        QCOMPARE(kept.size(), 1);
        QCOMPARE(dbfile::countRows(data.ctx.backupFolder() + u'/' + kept[0]).receipts, 1);
        frame.exitAction();
    }

    // A damaged file chosen in "导入旧数据…" while other windows are open: the
    // program and its windows stay, the folder is unchanged, the clerk is told.
    void aDamagedFileFromTheSettingsForm_data()
    {
        QTest::addColumn<QString>("base");
        // A qsizetype is needed so the value can be passed straight to zeroPage4k.
        QTest::addColumn<qsizetype>("zeroPage"); // -1: one byte of the catalog instead
        QTest::addColumn<QString>("said");
        QTest::newRow("the library crashes on the catalog") << "charsetGBK.mdb" << qsizetype(-1) << "已损坏";
        QTest::newRow("a data page is lost") << "ysu-700.mdb" << qsizetype(33) << "收据：文件记录 700 张，读出";
    }
    void aDamagedFileFromTheSettingsForm()
    {
        QFETCH(QString, base);
        QFETCH(qsizetype, zeroPage);
        QFETCH(QString, said);
        TempDataDir data;
        QTemporaryDir elsewhere;
        const QString file = elsewhere.filePath(QStringLiteral("ysu.dat"));
        // The lambda captures zeroPage by value, because the damage runs inside writeDamagedCopy.
        writeDamagedCopy(base.toUtf8().constData(), file, [zeroPage](QByteArray& bytes) {
            if (zeroPage < 0)
                bytes[4131] = char(123); // the catalog's definition: libmdb crashes on it
            else
                zeroPage4k(bytes, zeroPage);
        });

        FrameWindow frame(data.ctx);
        QVERIFY(frame.start());
        // Opening danList first means another screen is showing when the import is chosen.
        QTest::mouseClick(frame.findChild<QPushButton*>(QStringLiteral("Comm1_1")), Qt::LeftButton);
        QWidget* list = frame.screens().find(QStringLiteral("danList"));
        QVERIFY(list && list->isVisible());
        // The snapshot is taken after the frame started, so only the import's effect on the folder
        // is compared.
        const QMap<QString, QByteArray> before = folderContents(data.ctx.programFolder);
        QTest::mouseClick(frame.findChild<QPushButton*>(QStringLiteral("Comm1_4")), Qt::LeftButton);
        QWidget* form = frame.screens().find(QStringLiteral("SetupForm"));
        QVERIFY(form && form->isVisible());
        data.prompter.files.enqueue(file);
        // Answers are consumed in order: first the import confirmation, then the offer to take
        // what could be read, which is declined.
        data.prompter.answers.enqueue(true);  // import
        data.prompter.answers.enqueue(false); // not what could be read
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("importLegacy")), Qt::LeftButton);
        // Polls until the import has reported something before the message is examined.
        QTRY_VERIFY(data.prompter.messages.size() > 0);
        QVERIFY2(data.prompter.messages.last().startsWith(QStringLiteral("没有导入：")) &&
                     data.prompter.messages.last().contains(said),
                 qPrintable(data.prompter.messages.join(u'\n')));
        QCOMPARE(folderContents(data.ctx.programFolder), before);
        QVERIFY(frame.isVisible());
        if (zeroPage < 0) // refused before anything was closed
            QVERIFY(list->isVisible());
        frame.exitAction();
    }

    // A real old file in a folder that holds nothing else: converted at the
    // start with settings of its own, and a 40,000-character remark whole.
    void aRealOldFileAloneInItsFolder()
    {
        TempDataDir data;
        // The fixture is copied straight in as the database, with no settings file next to it.
        QVERIFY(QFile::copy(fixture("ysu-700.mdb"), data.ctx.databasePath));
        QFile::setPermissions(data.ctx.databasePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        data.prompter.answers.enqueue(true);
        const StartupResult result = runStartupSequence(data.ctx);
        QVERIFY2(!result.stop, qPrintable(data.prompter.messages.join(u'\n')));
        // With no settings file present, the conversion creates default settings and must say so.
        QVERIFY2(data.prompter.messages.last().contains(QStringLiteral("已按默认设置新建")),
                 qPrintable(data.prompter.messages.last()));
        QVERIFY(QFile::exists(data.ctx.settingsPath));
        QVERIFY(!result.menuCaption.isEmpty());
        // The receipt with key 350 must keep its whole 40000-character remark.
        QCOMPARE(rows(data.ctx.databasePath, QStringLiteral("select length(BeiZhu) from DanBiao where DanBiaoID=350")),
                 QStringList{QStringLiteral("40000")});
        QCOMPARE(dbfile::countRows(data.ctx.databasePath).receipts, 700);

        // With settings of its own, a folder keeps them as they are.
        TempDataDir other;
        QVERIFY(QFile::copy(fixture("ysu-700.mdb"), other.ctx.databasePath));
        QFile::setPermissions(other.ctx.databasePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // A folder with its own settings file must keep it byte for byte, and no default-settings
        // notice may appear.
        other.writeFile(QStringLiteral("设置.ini"), QByteArray("[主设置]\r\n"));
        other.prompter.answers.enqueue(true);
        QVERIFY(!runStartupSequence(other.ctx).stop);
        QCOMPARE(other.readFile(QStringLiteral("设置.ini")), QByteArray("[主设置]\r\n"));
        QVERIFY(!other.prompter.messages.last().contains(QStringLiteral("已按默认设置新建")));
    }

    // On the command line a short read fails with the counts, unless --accept-partial takes what was read.
    void commandLineTakesAShortReadOnlyWhenAsked()
    {
        QTemporaryDir elsewhere;
        const QString file = elsewhere.filePath(QStringLiteral("old.mdb"));
        writeDamagedCopy("ysu-700.mdb", file, [](QByteArray& bytes) { zeroPage4k(bytes, 33); }); // receipts' data

        TempDataDir data;
        const QStringList import = {QStringLiteral("--import-legacy"), file, QStringLiteral("--data-dir"),
                                    data.ctx.programFolder};
        // Without --accept-partial the short read fails with exit code 1. stderr must give the
        // counts and name the option, and neither a database nor a backup folder may be created.
        Exe run = runProgram(import);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QStringLiteral("收据：文件记录 700 张，读出")) &&
                     run.err.contains(QStringLiteral("--accept-partial")),
                 qPrintable(run.err));
        QVERIFY(!QFile::exists(data.ctx.databasePath));
        QVERIFY(!QFile::exists(data.ctx.backupFolder()));

        // With the option the same file is accepted. stdout says only the readable part came in,
        // and exactly one ActivityLog row records that.
        run = runProgram(import + QStringList{QStringLiteral("--accept-partial")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("只导入了能读出的部分：收据：文件记录 700 张，读出")), qPrintable(run.out));
        const QStringList logged =
            rows(data.ctx.databasePath, QStringLiteral("select Summary from ActivityLog where Action='导入旧数据'"));
        QVERIFY2(logged.size() == 1 && logged[0].contains(QStringLiteral("只导入了能读出的部分")),
                 qPrintable(logged.join(u'\n')));
    }


    // A memo whose bytes are fewer than its header says is damage, not an empty
    // remark: refused with the count, taken with --accept-partial and counted
    // in the summary, the activity log and the error log.
    void damagedMemosAreCountedNotEmptied_data()
    {
        // Exactly one of page and offset is used in each row.
        QTest::addColumn<int>("page");   // a page zeroed, or -1
        QTest::addColumn<int>("offset"); // a byte given the inline flag, or -1
        QTest::addColumn<QString>("counted");
        QTest::newRow("the children's long values zeroed") << 51 << -1 << "名册：27 个长文本（备注）读不完整";
        QTest::newRow("a chained memo flagged inline") << -1 << 153494 << "收据：1 个长文本（备注）读不完整";
    }
    void damagedMemosAreCountedNotEmptied()
    {
        QFETCH(int, page);
        QFETCH(int, offset);
        QFETCH(QString, counted);
        QTemporaryDir elsewhere;
        const QString file = elsewhere.filePath(QStringLiteral("old.mdb"));
        writeDamagedCopy("ysu-700.mdb", file, [&](QByteArray& bytes) {
            if (page >= 0)
                zeroPage4k(bytes, page);
            if (offset >= 0)
                bytes[offset] = char(bytes[offset] | 0x80);
        });
        TempDataDir data;
        const QStringList import = {QStringLiteral("--import-legacy"), file, QStringLiteral("--data-dir"),
                                    data.ctx.programFolder};
        Exe run = runProgram(import);
        // A refused run must name the damaged memo count and the option, and must create no
        // database.
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(counted) && run.err.contains(QStringLiteral("--accept-partial")), qPrintable(run.err));
        QVERIFY(!QFile::exists(data.ctx.databasePath));

        run = runProgram(import + QStringList{QStringLiteral("--accept-partial")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        // Accepting keeps every row (700 receipts, 60 children) and reports the same count on
        // stdout, in the activity log and in the error log.
        QVERIFY2(run.out.contains(QStringLiteral("收据 700 张，名册 60 人")) && run.out.contains(counted),
                 qPrintable(run.out));
        const QStringList logged =
            rows(data.ctx.databasePath, QStringLiteral("select Summary from ActivityLog where Action='导入旧数据'"));
        QVERIFY2(logged.size() == 1 && logged[0].contains(counted), qPrintable(logged.join(u'\n')));
        // The error log is read through fromGbk before searching, since its bytes are GBK.
        QVERIFY(fromGbk(data.readFile(QStringLiteral("eErrLog.log"))).contains(counted)); // the log is GBK
        // The sound memos come whole.
        QCOMPARE(rows(data.ctx.databasePath, QStringLiteral("select BeiZhu from DanBiao where DanBiaoID = 5")),
                 QStringList{"备注5"});
    }

    // Two rows under one key are damage of the file: said so, and taken (the
    // first row kept, the others counted) only when the clerk accepts.
    void duplicateKeysAreDamage()
    {
        TempDataDir data;
        // Keys 5, 6, 5, 5 hold two repeats after the first 5, hence the "2" in the message. The
        // message must use the file's terms and must not surface the word "UNIQUE". No database
        // may appear.
        ImportOutcome outcome = importIntoFolder(sourceWithReceiptKeys({"5", "6", "5", "5"}), data.ctx, false);
        QVERIFY(!outcome.ok());
        QVERIFY2(outcome.message.contains(QStringLiteral("收据：2 张的编号 DanBiaoID 与前面的重复")) &&
                     outcome.message.contains(QStringLiteral("有损坏")) && !outcome.message.contains(QStringLiteral("UNIQUE")),
                 qPrintable(outcome.message));
        QVERIFY(!QFile::exists(data.ctx.databasePath));

        // The callback answers yes to taking the damaged file. Only one row per key remains, so
        // two rows come through.
        outcome = importIntoFolder(sourceWithReceiptKeys({"5", "6", "5", "5"}), data.ctx, false,
                                   [](const QString&) { return true; });
        QVERIFY2(outcome.ok(), qPrintable(outcome.message));
        QCOMPARE(rows(data.ctx.databasePath, QStringLiteral("select DanBiaoID, DanHao from DanBiao order by 1")),
                 (QStringList{"5|N5", "6|N6"}));
        QVERIFY(outcome.summary.text().contains(QStringLiteral("2 张的编号 DanBiaoID 与前面的重复")));
    }

    // A conversion killed at any of its file-changing calls: the next start
    // finds the converted data, or the old file and offers its conversion;
    // never an empty register.
    void aConversionKilledAnywhereLosesNothing()
    {
        // Checks that strace can trace at all here, and skips otherwise.
        if (QProcess::execute(QStringLiteral("strace"), {QStringLiteral("-qq"), QStringLiteral("-o"),
                                                          QStringLiteral("/dev/null"), QStringLiteral("true")}) != 0)
            QSKIP("strace cannot trace here");
        int kills = 0;
        for (const QString& syscall : {QStringLiteral("rename"), QStringLiteral("linkat"), QStringLiteral("unlink"),
                                       QStringLiteral("ftruncate")}) {
            // Kill points run from the first call upward. The loop ends for a syscall once a run
            // finishes with exit 0 before reaching call nth.
            for (int nth = 1; nth < 200; ++nth) {
                TempDataDir data;
                QVERIFY(QFile::copy(fixture("ysu-700.mdb"), data.ctx.databasePath));
                // killedAt reports true for any abnormal or non-zero exit.
                if (!killedAt(syscall, nth,
                              {QStringLiteral("--data-dir"), data.ctx.programFolder, QStringLiteral("--import-legacy"),
                               data.ctx.databasePath}))
                    break;
                ++kills;
                // Four yeses answer whatever questions the next start asks about the interrupted
                // conversion.
                for (int i = 0; i < 4; ++i)
                    data.prompter.answers.enqueue(true); // convert, use what was found
                const StartupResult result = runStartupSequence(data.ctx);
                const QString said = syscall + QStringLiteral(" #%1: ").arg(nth) + data.prompter.messages.join(u'\n');
                QVERIFY2(!result.stop, qPrintable(said));
                // Whatever state the kill left, the next start must reach all 700 receipts and 60
                // children.
                QCOMPARE(dbfile::countRows(data.ctx.databasePath).receipts, 700);
                QCOMPARE(dbfile::countRows(data.ctx.databasePath).children, 60);
            }
        }
        // At least eleven kill points must have been exercised across the four syscalls.
        QVERIFY(kills > 10);
    }


    // A folder whose ysu.dat is gone after a conversion was cut short: the
    // start offers what it finds instead of an empty register.
    void aStartWithoutTheDatabaseOffersTheInterruptedConversion_data()
    {
        QTest::addColumn<QString>("found");
        QTest::addColumn<bool>("agree");
        QTest::newRow("a finished conversion, used") << "conversion" << true;
        QTest::newRow("a finished conversion, declined") << "conversion" << false;
        QTest::newRow("the kept original, converted") << "original" << true;
    }
    void aStartWithoutTheDatabaseOffersTheInterruptedConversion()
    {
        QFETCH(QString, found);
        QFETCH(bool, agree);
        TempDataDir data;
        // The backup folder must exist before the kept original is copied into it.
        QVERIFY(QDir().mkpath(data.ctx.backupFolder()));
        QString staged;
        if (found == QStringLiteral("conversion")) {
            TempDataDir converted;
            QVERIFY(importIntoFolder(awkwardSource(), converted.ctx, false).ok());
            // The finished process's id is used in the staged file's name. That id belongs to no
            // running process, so the file reads as left by a conversion that ended.
            QProcess ended; // an id no process has now
            ended.start(QStringLiteral("true"));
            QVERIFY(ended.waitForFinished());
            staged = data.ctx.databasePath + QStringLiteral(".imported-%1.tmp").arg(ended.processId());
            QVERIFY(QFile::copy(converted.ctx.databasePath, staged));
        } else {
            // The original sits in the backup folder, with no database beside it.
            QVERIFY(QFile::copy(fixture("ysu-700.mdb"), data.ctx.backupFolder() + QStringLiteral("/旧版ysu.dat")));
        }
        data.prompter.answers.enqueue(agree);
        const StartupResult result = runStartupSequence(data.ctx);
        QVERIFY(data.prompter.questions.first().contains(QStringLiteral("找不到数据文件")));
        // Exactly one question is asked. Declining stops the start, leaves the staged file, and
        // creates no database.
        QCOMPARE(data.prompter.questions.size(), 1);
        if (!agree) {
            QVERIFY(result.stop);
            QVERIFY(QFile::exists(staged));
            QVERIFY(!QFile::exists(data.ctx.databasePath));
            return;
        }
        QVERIFY2(!result.stop, qPrintable(data.prompter.messages.join(u'\n')));
        // Using the staged conversion gives the fake source's 3 receipts, while converting the
        // kept original gives 700. In the first case the staged file must be gone afterwards.
        QCOMPARE(dbfile::countRows(data.ctx.databasePath).receipts, found == QStringLiteral("conversion") ? 3 : 700);
        QVERIFY(staged.isEmpty() || !QFile::exists(staged));
    }

    // The reader's message files of a killed import are removed at the next start; a running one's stay.
    void theReadersLeftoversAreRemovedAtTheStart()
    {
        QProcess ended;
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForFinished());
        // A message-file name carrying a finished process's id must be removed at the start.
        const QString gone = QDir::tempPath() + QStringLiteral("/shouju-reader-%1-abcdef").arg(ended.processId());
        // The same name with this process's own id must stay, since that process is still running.
        const QString running =
            QDir::tempPath() + QStringLiteral("/shouju-reader-%1-abcdef").arg(QCoreApplication::applicationPid());
        // A name with no id is aged two hours below and must also be removed.
        const QString earlier = QDir::tempPath() + QStringLiteral("/shouju.Zq3xYw");
        for (const QString& path : {gone, running, earlier}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.close();
        }
        QFile old(earlier);
        QVERIFY(old.open(QIODevice::ReadWrite));
        QVERIFY(old.setFileTime(QDateTime::currentDateTime().addSecs(-7200), QFileDevice::FileModificationTime));
        old.close();
        TempDataDir data;
        QVERIFY(!runStartupSequence(data.ctx).stop);
        QVERIFY(!QFile::exists(gone));
        QVERIFY(!QFile::exists(earlier));
        QVERIFY(QFile::exists(running));
        // Removed by hand, because the start keeps it.
        QFile::remove(running);
    }

    // The real program on real Access files.
    void anAccessFileWithoutOurTablesIsRefusedAtStart()
    {
        TempDataDir data;
        // nwind.mdb lacks the expected tables. --backup must fail with exit code 1, say that
        // DanBiao is missing, and leave the folder byte for byte unchanged.
        QVERIFY(QFile::copy(fixture("nwind.mdb"), data.ctx.databasePath));
        const QMap<QString, QByteArray> before = folderContents(data.ctx.programFolder);
        const Exe run = runProgram({QStringLiteral("--backup"), QStringLiteral("--data-dir"), data.ctx.programFolder});
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QStringLiteral("没有表 DanBiao")), qPrintable(run.err));
        QCOMPARE(folderContents(data.ctx.programFolder), before);
    }

    void commandLineConvertsARealOldFile()
    {
        TempDataDir data;
        const QStringList import = {QStringLiteral("--import-legacy"), fixture("old-ysu.mdb"),
                                    QStringLiteral("--data-dir"), data.ctx.programFolder};
        // A real old file is converted on the command line. The summary lists counts and leftovers
        // ("表 Log", the extra column oldcol), and default settings are created.
        Exe run = runProgram(import);
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(QStringLiteral("收据 3 张，名册 2 人，账户 2 个")), qPrintable(run.out));
        QVERIFY(run.out.contains(QStringLiteral("表 Log")));
        QVERIFY(run.out.contains(QStringLiteral("表 DanBiao 的列 oldcol")));
        // Numbers stored as numbers read as the old program read them.
        QCOMPARE(rows(data.ctx.databasePath,
                      QStringLiteral("select DanBiaoID, XinName, BanJi, XieHao, fei1, fei2, BeiZhu from DanBiao "
                                     "order by DanBiaoID")),
                 (QStringList{"1|张三|大班|A17|100.5|0.1|他说'好'", "7|李四|中班||300||",
                              "40000|O'Neil \"Jr\"|小班||0.3|12.34|100% 收"}));
        // The old file knows no payment method nor who saved: they come in empty (shown as （未记录））.
        QCOMPARE(rows(data.ctx.databasePath, QStringLiteral("select count(*) from DanBiao where coalesce(PayMethod, "
                                                            "'') = '' and coalesce(SavedBy, '') = ''")),
                 QStringList{"3"});
        QCOMPARE(rows(data.ctx.databasePath, QStringLiteral("select XinNamePY from you order by YouID")),
                 (QStringList{"zs", "ls"}));
        QVERIFY(QFile::exists(data.ctx.settingsPath));
        QVERIFY(run.out.contains(QStringLiteral("已按默认设置新建")));

        // The program starts on it with every record, and backs it up.
        run = runProgram({QStringLiteral("--backup"), QStringLiteral("--data-dir"), data.ctx.programFolder});
        QVERIFY2(run.code == 0, qPrintable(run.err));

        // A database that holds receipts is replaced only when asked, and kept first.
        run = runProgram(import);
        QCOMPARE(run.code, 1);
        QVERIFY(run.err.contains(QStringLiteral("--replace")));
        run = runProgram(import + QStringList{QStringLiteral("--replace")});
        QVERIFY2(run.code == 0, qPrintable(run.err));
        QCOMPARE(QDir(data.ctx.backupFolder()).entryList({QStringLiteral("导入前_*.dat")}).size(), 1);
        QCOMPARE(dbfile::countRows(data.ctx.databasePath).receipts, 3);
    }
};

// QTEST_MAIN supplies main. The .moc include is needed because the Q_OBJECT class lives in this
// .cpp file.
QTEST_MAIN(TestLegacyImport)
#include "test_legacyimport.moc"
