// Damaged old Access files, made by a seeded mutator from real ones: the
// program never crashes, hangs or grows with them, refuses them without
// touching the folder, and imports none with rows missing.
#include "app/StartupSequence.h"
#include "core/data/DatabaseFile.h"
#include "core/legacy/LegacyImport.h"
#include "core/legacy/TableSource.h"
#include "core/stores/ActivityLog.h"
#include "support/TempDataDir.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <QtTest>

#include <random>

using namespace shouju;
using shouju::test::folderContents;
using shouju::test::TempDataDir;

namespace {

QString fixture(const QString& name)
{
    return QStringLiteral(SHOUJU_FIXTURES "/access/") + name;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Jet 3 (Access 97) pages are 2 KiB, later ones 4 KiB.
int pageSize(const QByteArray& file)
{
    return file.size() > 0x14 && file[0x14] == 0 ? 2048 : 4096;
}

// Every row of a long-value page points at itself as the next piece of its value.
void chainLongValuesToThemselves(QByteArray& file, int page, int size)
{
    char* at = file.data() + qsizetype(page) * size;
    if (QByteArray(at + 4, 4) != "LVAL")
        return;
    const int rows = qFromLittleEndian<quint16>(at + 12);
    for (int row = 0; row < rows && row < 200; ++row) {
        const int start = qFromLittleEndian<quint16>(at + 14 + 2 * row) & 0x1fff;
        if (start + 4 <= size)
            qToLittleEndian<quint32>(quint32(page) << 8 | quint32(row), at + start);
    }
}

// Damage of the kinds old files show: flipped bytes in the header, the
// catalog, table definitions and data pages; zeroed pages; long values that
// chain to themselves; bent usage maps.
class Mutator
{
public:
    explicit Mutator(quint64 seed) : m_random(seed) {}

    QByteArray damage(QByteArray file, QString* how)
    {
        const int size = pageSize(file);
        const int pages = int(file.size() / size);
        QList<int> definitions, data, longValues;
        for (int p = 1; p < pages; ++p) {
            const char* page = file.constData() + qsizetype(p) * size;
            if (page[0] == 2)
                definitions << p;
            else if (page[0] == 1 && QByteArray(page + 4, 4) == "LVAL")
                longValues << p;
            else if (page[0] == 1)
                data << p;
        }
        const int kind = pick(6);
        int page = 0;
        switch (kind) {
        case 0: // the header
            page = 0;
            break;
        case 1: // the catalog's definition, or another table's
            page = pick(2) == 0 || definitions.isEmpty() ? 2 : definitions[pick(definitions.size())];
            break;
        case 2:
            page = data.isEmpty() ? 1 + pick(pages - 1) : data[pick(data.size())];
            break;
        case 3:
            page = 1 + pick(pages - 1);
            std::fill(file.begin() + qsizetype(page) * size, file.begin() + qsizetype(page + 1) * size, '\0');
            *how = QStringLiteral("page %1 zeroed").arg(page);
            return file;
        case 4:
            if (!longValues.isEmpty()) {
                page = longValues[pick(longValues.size())];
                chainLongValuesToThemselves(file, page, size);
                *how = QStringLiteral("long values of page %1 chained to themselves").arg(page);
                return file;
            }
            page = 1 + pick(pages - 1);
            break;
        default: // usage maps: the global one, and the first pages of maps a writer puts after the catalog
            page = 1 + pick(std::min(3, pages - 1));
            break;
        }
        const int changes = 1 + pick(12);
        QStringList offsets;
        for (int i = 0; i < changes; ++i) {
            const qsizetype at = qsizetype(page) * size + pick(size);
            const int how = pick(3);
            file[at] = how == 0   ? char(file[at] ^ char(1 << pick(8)))
                       : how == 1 ? char(pick(256))
                                  : char(0xff);
            offsets << QString::number(at);
        }
        *how = QStringLiteral("page %1 bytes at %2").arg(page).arg(offsets.join(u','));
        return file;
    }

private:
    int pick(int n) { return n <= 1 ? 0 : int(m_random() % quint64(n)); }
    std::mt19937_64 m_random;
};

// What the import of a file left: every row its definition counts, or nothing at all.
struct Tally
{
    int files = 0, unreadable = 0, imported = 0, refused = 0, rowsMissing = 0;
};

// Damage written down: "set:OFFSET=BYTE,…", "u16:OFFSET=VALUE", "zero:PAGE" or "chain:PAGE,…".
QByteArray damaged(const QString& base, const QString& recipe)
{
    QByteArray file = fileBytes(fixture(base));
    const int size = pageSize(file);
    const QString what = recipe.section(u':', 0, 0);
    for (const QString& item : recipe.section(u':', 1).split(u',')) {
        const qsizetype at = item.section(u'=', 0, 0).toLongLong();
        const int value = item.section(u'=', 1).toInt();
        if (what == QStringLiteral("set"))
            file[at] = char(value);
        else if (what == QStringLiteral("u16"))
            qToLittleEndian<quint16>(quint16(value), file.data() + at);
        else if (what == QStringLiteral("zero"))
            std::fill(file.begin() + at * size, file.begin() + (at + 1) * size, '\0');
        else if (what == QStringLiteral("chain"))
            chainLongValuesToThemselves(file, int(at), size);
    }
    return file;
}

qint64 ownPeakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

} // namespace

class TestAccessDamage : public QObject
{
    Q_OBJECT

private slots:
    // A few hundred damaged files against the invariants, within a time budget.
    void damagedFilesNeverCrashNorImportPartly()
    {
        const QStringList bases = {QStringLiteral("ysu-700.mdb"),
                                   QStringLiteral("old-ysu.mdb"),
                                   QStringLiteral("nwind.mdb"),
                                   QStringLiteral("charsetGBK.mdb"),
                                   QStringLiteral("DateTestDatabase.mdb"),
                                   QStringLiteral("ASampleDatabase.accdb")};
        QList<QByteArray> originals;
        for (const QString& base : bases)
            originals << fileBytes(fixture(base));
        // A long run by hand: SHOUJU_FUZZ_SECONDS=600 SHOUJU_FUZZ_SEED=7 (the suite's run is short and
        // fixed).
        const quint64 seed = qEnvironmentVariableIsSet("SHOUJU_FUZZ_SEED")
                                 ? qEnvironmentVariable("SHOUJU_FUZZ_SEED").toULongLong()
                                 : 20261213;
        const qint64 seconds = qEnvironmentVariableIntValue("SHOUJU_FUZZ_SECONDS");
        const qint64 budgetMs = seconds > 0 ? seconds * 1000 : 40000;
        const int most = seconds > 0 ? 1000000 : 400;
        Mutator mutator(seed);
        Tally tally;
        QElapsedTimer budget;
        budget.start();
        QTemporaryDir sources;
        while (tally.files < most && budget.elapsed() < budgetMs) {
            const int which = tally.files % int(bases.size());
            QString how;
            const QByteArray damaged = mutator.damage(originals[which], &how);
            const QString label = bases[which] + QStringLiteral(": ") + how;
            const QString path = sources.filePath(QStringLiteral("old%1.mdb").arg(tally.files % 50));
            {
                QFile out(path);
                QVERIFY(out.open(QIODevice::WriteOnly));
                out.write(damaged);
            }
            ++tally.files;
            QElapsedTimer one;
            one.start();
            QString why;
            std::unique_ptr<legacy::TableSource> source = legacy::openAccessFile(path, &why);
            if (!source) {
                QVERIFY2(!why.isEmpty(), qPrintable(label));
                ++tally.unreadable;
                continue;
            }
            if (!legacySourceProblem(*source).isEmpty()) {
                // Not an office's file: its first tables are still read to their end or to a clean failure.
                for (const QString& table : source->tables().mid(0, 2))
                    source->read(table, [](const legacy::Row&) { return true; });
                ++tally.refused;
                continue;
            }
            QMap<QString, qint64> counted;
            for (const QString& table : source->tables())
                counted[table.toLower()] = source->rowCount(table);

            // Every fourth import replaces a database that holds a receipt; the others go into an empty
            // folder.
            TempDataDir data;
            const bool occupied = tally.files % 4 == 0;
            if (occupied) {
                data.createDatabase();
                test::execSql(data.ctx.databasePath,
                              QStringLiteral("insert into DanBiao (DanHao) values ('kept')"));
            }
            const QMap<QString, QByteArray> before = folderContents(data.ctx.programFolder);
            const ImportOutcome outcome = importIntoFolder(std::move(source), data.ctx, occupied);
            if (outcome.ok()) {
                ++tally.imported;
                const dbfile::Counts counts = dbfile::countRows(data.ctx.databasePath);
                QVERIFY2(counts.receipts == counted.value(QStringLiteral("danbiao")) &&
                             counts.children == counted.value(QStringLiteral("you")) &&
                             outcome.summary.accounts == counted.value(QStringLiteral("admin")),
                         qPrintable(label + QStringLiteral(" imported ") + outcome.summary.text()));
            } else {
                ++tally.refused;
                tally.rowsMissing += outcome.rowsMissing ? 1 : 0;
                QVERIFY2(!outcome.message.isEmpty() && !outcome.message.endsWith(u'：'), qPrintable(label));
                QVERIFY2(folderContents(data.ctx.programFolder) == before, qPrintable(label));
                if (!occupied) // not even a folder is made
                    QVERIFY2(QDir(data.ctx.programFolder)
                                 .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                             qPrintable(label));
            }
            QVERIFY2(one.elapsed() < 60000, qPrintable(label));
        }
        qInfo("%d damaged files: %d unreadable, %d imported whole, %d refused (%d for missing rows); peak "
              "memory "
              "%lld KiB",
              tally.files, tally.unreadable, tally.imported, tally.refused, tally.rowsMissing,
              ownPeakMemoryKiB());
        QVERIFY(tally.files >= 100);
        QVERIFY(tally.rowsMissing > 0); // the corpus does reach the short reads
        const qint64 peak = ownPeakMemoryKiB();
        QVERIFY2(peak < 0 || peak < 400 * 1024, qPrintable(QString::number(peak)));
    }

    // 100 columns counted where 17 are: libmdb warns of every value of every
    // row, and the reader is stopped at its output limit.
    void aFloodOfWarningsStopsTheReader()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("old.mdb"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(damaged(QStringLiteral("ysu-700.mdb"), QStringLiteral("u16:20525=100")));
        out.close();
        QString why;
        const auto source = legacy::openAccessFile(path, &why);
        QVERIFY2(source, qPrintable(why));
        QVERIFY(!source->read(QStringLiteral("DanBiao"), [](const legacy::Row&) { return true; }));
        QVERIFY2(source->error().contains(QStringLiteral("bytes of messages")), qPrintable(source->error()));
        QVERIFY(source->warnings().join(u' ').contains(QStringLiteral("unsupported data type")));
    }

    // The old file is the start's own ysu.dat: whatever its damage, the start
    // says so, changes nothing and offers the backups; or, when the clerk takes
    // what could be read, converts exactly that and says so.
    void aDamagedOldDatabaseAtTheStart_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("takePartial"); // -1: never asked
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("logged");
        // One byte of the catalog's definition makes libmdb crash (SIGSEGV) on every read of the catalog.
        QTest::newRow("catalog crashes the library") << "charsetGBK.mdb"
                                                     << "set:4131=123" << -1 << "已损坏，读不出其中的表"
                                                     << "signal 11";
        // libmdb writes warnings without end while it reads the catalog.
        QTest::newRow("catalog floods warnings")
            << "charsetGBK.mdb"
            << "set:41661=232,42671=12,42999=228,42529=129,42755=42,42435=44" << -1
            << "已损坏，读不出其中的表"
            << "bytes of messages";
        // libmdb allocates without bound while it reads the catalog (until the reader's memory limit).
        QTest::newRow("catalog eats memory") << "charsetGBK.mdb"
                                             << "set:41454=0,42527=255,41244=56,41426=16,42999=0,42820=255,"
                                                "41143=0,41066=128,41333=255,42181=225,"
                                                "41401=255,41715=255,41290=255,41676=0,42697=18,42467=255"
                                             << -1 << "已损坏，读不出其中的表"
                                             << "Cannot allocate memory";
        // libmdb loops without end over the catalog, warning all the while.
        QTest::newRow("catalog loops") << "DateTestDatabase.mdb"
                                       << "set:149088=68,150303=8,150048=99,147625=0,150686=4,150237=0,"
                                          "148257=0,151176=88,147586=36,150824=1,"
                                          "148084=255"
                                       << -1 << "已损坏，读不出其中的表"
                                       << "bytes of messages";
        QTest::newRow("a data page zeroed, refused") << "ysu-700.mdb"
                                                     << "zero:33" << 0 << "收据：文件记录 700 张，读出"
                                                     << "doesn't match";
        QTest::newRow("a data page zeroed, taken") << "ysu-700.mdb"
                                                   << "zero:33" << 1 << "只导入了能读出的部分"
                                                   << "doesn't match";
        QTest::newRow("a memo chained to itself")
            << "ysu-700.mdb"
            << "chain:6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25" << 0 << "报告了损坏"
            << "could not be read whole";
    }
    void aDamagedOldDatabaseAtTheStart()
    {
        QFETCH(QString, base);
        QFETCH(QString, damage);
        QFETCH(int, takePartial);
        QFETCH(QString, said);
        QFETCH(QString, logged);
        TempDataDir data;
        data.createDatabase();
        QDir().mkpath(data.ctx.backupFolder());
        QVERIFY(QFile::rename(data.ctx.databasePath,
                              data.ctx.backupFolder() + QStringLiteral("/星期1数据备份.dat")));
        data.writeFile(QStringLiteral("ysu.dat"), damaged(base, damage));
        const QMap<QString, QByteArray> before = folderContents(data.ctx.programFolder);
        data.prompter.answers.enqueue(true); // convert
        if (takePartial >= 0)
            data.prompter.answers.enqueue(takePartial == 1);

        const StartupResult result = runStartupSequence(data.ctx);
        const QString told = data.prompter.messages.join(u'\n');
        const QString log = QString::fromUtf8(data.readFile(QStringLiteral("eErrLog.log")));
        QVERIFY2(log.contains(logged), qPrintable(log)); // the technical detail goes to the error log
        QVERIFY2(told.contains(said), qPrintable(told));
        QCOMPARE(data.prompter.questions.size(), takePartial >= 0                            ? 2
                                                 : told.contains(QStringLiteral("不能转换")) ? 0
                                                                                             : 1);
        if (takePartial == 1) {
            QVERIFY(!result.stop);
            const qint64 receipts = dbfile::countRows(data.ctx.databasePath).receipts;
            QVERIFY(receipts > 0 && receipts < 700);
            QVERIFY2(told.contains(QStringLiteral("收据：文件记录 700 张，读出 %1 张").arg(receipts)),
                     qPrintable(told));
            return;
        }
        QVERIFY(result.stop);
        QVERIFY(result.restorable); // the frame offers the backup screen
        QCOMPARE(folderContents(data.ctx.programFolder), before);
        QVERIFY(told.contains(QStringLiteral("星期1数据备份.dat")) ||
                !told.contains(QStringLiteral("不能转换")));
    }
};

QTEST_GUILESS_MAIN(TestAccessDamage)
#include "test_accessdamage.moc"
