/*
 * Tests that payment statements from WeChat, Alipay and a bank are read into lines and totals,
 * refused with a reason when they contradict themselves, matched to the open bills in a temporary
 * database, and written by the command-line program as a review workbook. Fixture bytes come from
 * the support helpers. Each test that needs data builds its own TempDataDir, creates the database
 * and bills ten children before any matching. Receipts are written only through ReceiptStore, and
 * a later match sees their transaction numbers. The last test mutates the fixture bytes with a
 * seeded generator until a time budget runs out, and checks each outcome.
 */
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/payments/ArchiveFile.h"
#include "core/payments/PaymentMatch.h"
#include "core/payments/PlatformStatement.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "core/stores/ReceiptStore.h"
#include "support/PaymentFixture.h"
#include "support/TempDataDir.h"
#include "support/WorkbookProbe.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;
using shouju::test::billTenChildren;
using shouju::test::kFixtureBankColumns;

namespace {

// One fixed activity stamp, shared by the receipt write and the reversal below so that both record
// the same time and user.
const ActivityStamp kStamp{QStringLiteral("2026-09-01 08:00:00"), QStringLiteral("园长")};

// Shorthand for the support helper that loads a named payment fixture's raw bytes.
QByteArray fixture(const QString& name)
{
    return test::paymentFixture(name);
}

// Forwards to the support reader. The tests pass a bank name only for the bank fixtures and leave
// it empty for the WeChat and Alipay files.
std::optional<PlatformStatement> read(const QByteArray& bytes, const QString& bank = {})
{
    return test::readFixtureStatement(bytes, bank);
}

} // namespace

class TestPayments : public QObject
{
    Q_OBJECT

private slots:
    // Each platform's file read whole: its lines, refunds below zero, the
    // days it spans; the bank's totals line and the payments out left out.
    void eachPlatformsStatementIsRead_data()
    {
        // Each row gives the fixture, the bank name (empty for the platforms), the method the
        // statement must report, its line count, its fixed-text total, how many lines are refunds,
        // and how many distinct dates its lines cover.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("refunds");
        QTest::addColumn<int>("days");
        // 5800.00 is 6000.00 less 200.00, the two figures of the summary fragment edited in the
        // next test, which fits the one refund line counting below zero.
        QTest::newRow("WeChat, UTF-8 with BOM") << "wechat.csv" << "" << "微信" << 5 << "5800.00" << 1 << 2;
        QTest::newRow("Alipay, GBK") << "alipay.csv" << "" << "支付宝" << 5 << "6080.00" << 0 << 2;
        // The bank's CSV and its workbook must yield the same two lines and 3000.00, so the two
        // formats are expected to read identically.
        QTest::newRow("a bank's CSV") << "bank.csv" << "农商银行" << "银行转账" << 2 << "3000.00" << 0 << 1;
        QTest::newRow("a bank's workbook") << "bank.xlsx" << "农商银行" << "银行转账" << 2 << "3000.00" << 0 << 1;
        // The zipped Alipay file must yield exactly what the plain Alipay CSV yields.
        QTest::newRow("Alipay, zipped") << "alipay.zip" << "" << "支付宝" << 5 << "6080.00" << 0 << 2;
    }
    void eachPlatformsStatementIsRead()
    {
        QFETCH(QString, file);
        QFETCH(QString, bank);
        QFETCH(QString, method);
        QFETCH(int, lines);
        QFETCH(QString, total);
        QFETCH(int, refunds);
        QFETCH(int, days);
        // Every check below needs a statement, so a refusal fails the row here.
        const auto statement = read(fixture(file), bank);
        QVERIFY(statement);
        QCOMPARE(statement->method, method);
        QCOMPARE(int(statement->lines.size()), lines);
        QCOMPARE(statement->total().toFixedText(), total);
        QSet<QDate> seen;
        int refunded = 0;
        for (const PlatformLine& line : statement->lines) {
            QVERIFY(!line.txnNo.isEmpty() && line.time.isValid());
            // The refund flag must agree with the sign in both directions: a negative amount is a
            // refund, and zero or positive is not.
            QCOMPARE(line.refund, line.amount < Money{});
            refunded += line.refund ? 1 : 0;
            // Days are counted as distinct calendar dates of the line times, so several lines on
            // one day count once.
            seen.insert(line.time.date());
        }
        QCOMPARE(refunded, refunds);
        QCOMPARE(int(seen.size()), days);
    }

    // A summary that disagrees with the details by one fen, a file cut
    // before its summary, or a bank file without its columns: nothing read,
    // the reason with both figures.
    void aFileThatDisagreesWithItselfIsRefused_data()
    {
        // The bytes from are replaced by to in the fixture. A to of \x01 instead cuts the file
        // just before from, and an empty from leaves the file as it is. said is a fragment that
        // the refusal reason must contain.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("said");
        // Raising the summary's first figure by one fen must be caught, and the reason must quote
        // both the summary's 6000.01 and the details' 6000.00.
        QTest::newRow("WeChat summary one fen off") << "wechat.csv" << QByteArray("`6000.00,`200.00,`0.00")
                                                    << QByteArray("`6000.01,`200.00,`0.00") << ""
                                                    << "汇总行的应结订单总金额是 6000.01，明细合计却是 6000.00";
        QTest::newRow("WeChat cut before its summary") << "wechat.csv" << QByteArray("总交易单数") << QByteArray("\x01")
                                                       << "" << "没有汇总行";
        QTest::newRow("Alipay total one fen off") << "alipay.csv" << QByteArray("6080.00") << QByteArray("6080.01") << ""
                                                  << "明细合计却是 6080.00";
        // Changing the zip end-of-central-directory signature PK\x05\x06 leaves the archive
        // unreadable.
        QTest::newRow("a zip without its end") << "alipay.zip" << QByteArray("PK\x05\x06") << QByteArray("PK\x05\x07")
                                               << "" << "压缩文件已损坏";
        // Both rows without columns pass an empty bank, so no BankColumns are parsed and the
        // reader has to refuse for want of them.
        QTest::newRow("a workbook without its columns") << "bank.xlsx" << QByteArray() << QByteArray() << ""
                                                        << "银行的对账单请先设置它的列";
        QTest::newRow("bank without its columns") << "bank.csv" << QByteArray() << QByteArray() << ""
                                                  << "银行的对账单请先设置它的列";
    }
    void aFileThatDisagreesWithItselfIsRefused()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, bank);
        QFETCH(QString, said);
        QByteArray bytes = fixture(file);
        if (!from.isEmpty()) {
            // The fragment must exist in the fixture. Otherwise the row would test an unedited
            // file and pass or fail for the wrong reason.
            QVERIFY(bytes.contains(from));
            // \x01 is only a marker and is never written into the file: it means truncate at the
            // fragment's start.
            if (to == "\x01")
                bytes.truncate(bytes.indexOf(from));
            else
                bytes.replace(from, to);
        }
        QString why;
        // Columns are parsed only when a bank is named. Every row here leaves bank empty, so
        // columns is nullopt in each case.
        const auto columns = bank.isEmpty() ? std::nullopt : BankColumns::fromText(kFixtureBankColumns, &why);
        // The read must fail, and why must carry the row's fragment; the reason is printed when it
        // doesn't.
        QVERIFY(!readPlatformStatement(bytes, columns, bank, &why));
        QVERIFY2(why.contains(said), qPrintable(why));
    }

    // Twelve lines over three files against ten open bills: eight name one
    // child with what it owes, two name 张伟 of whom there are two, one is a
    // refund, one names nobody. Once a receipt holds a line's number, the
    // line is imported and never proposed again; a second receipt with the
    // number is refused, naming the first.
    void theLinesAreMatchedToChildrenAndBills()
    {
        // Each run builds its own database in a temporary folder with ten children billed, so the
        // counts and names below depend only on the fixtures.
        TempDataDir data;
        data.createDatabase();
        billTenChildren(data);
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QMap<MatchKind, int> counts;
        QStringList receipts;
        std::vector<PaymentMatch> all;
        // The three statements are matched one after another against the same database, with
        // nothing saved between them.
        for (const auto& [file, bank] : {std::pair{"wechat.csv", ""}, std::pair{"alipay.csv", ""},
                                         std::pair{"bank.csv", "农商银行"}}) {
            const auto statement = read(fixture(QString::fromLatin1(file)), QString::fromUtf8(bank));
            QVERIFY(statement);
            QString error;
            const auto matches = matchPayments(db.connection(), *statement, &error);
            QVERIFY2(matches, qPrintable(error));
            for (const PaymentMatch& m : *matches) {
                ++counts[m.kind];
                // Every receipt proposal must carry 1200.00 and 300.00 in its first two fee slots.
                if (m.kind == MatchKind::Receipt) {
                    receipts << m.childName;
                    QCOMPARE(m.fees[0].toFixedText(), QStringLiteral("1200.00"));
                    QCOMPARE(m.fees[1].toFixedText(), QStringLiteral("300.00"));
                }
                // A question is raised where a line's name fits two children, and both are offered
                // as candidates.
                if (m.kind == MatchKind::Question)
                    QCOMPARE(m.candidates.size(), 2);
                all.push_back(m);
            }
        }
        // Sorting makes the comparison independent of the order of files and lines.
        receipts.sort();
        QCOMPARE(receipts, (QStringList{"刘欣怡", "吴梓轩", "周可馨", "孙浩宇", "李思琪", "王小明", "赵子涵", "陈一诺"}));
        // 8 + 2 + 1 + 1 accounts for all twelve lines: five from WeChat, five from Alipay and two
        // from the bank.
        QCOMPARE(counts.value(MatchKind::Receipt), 8);
        QCOMPARE(counts.value(MatchKind::Question), 2);
        QCOMPARE(counts.value(MatchKind::Refund), 1);
        QCOMPARE(counts.value(MatchKind::Unknown), 1);

        // 王小明's payment becomes a receipt with its number.
        const PaymentMatch& first = all.front();
        ReceiptStore store(db.connection());
        ReceiptRecord r;
        r.XinName = first.childName;
        r.BanJi = first.className;
        r.XieHao = first.number;
        r.DanHao = QStringLiteral("W0001");
        r.DanDate = first.line.time.date().toString(QStringLiteral("yyyy-MM-dd"));
        r.fei[0] = first.fees[0].toFixedText();
        r.fei[1] = first.fees[1].toFixedText();
        // The total is the sum of the fees as fixed text, here 1200.00 + 300.00 = 1500.00.
        r.zongE = sumOf(first.fees).toFixedText();
        r.PayMethod = QStringLiteral("微信");
        // TxnNo ties the receipt to the statement line. It is what marks the line as imported on a
        // later match, and what the duplicate check finds.
        r.TxnNo = first.line.txnNo;
        QCOMPARE(store.writeReceipt(0, r, &kStamp).kind, SaveOutcome::Saved);
        // Only the receipt number changes, so the second write repeats the transaction number and
        // must fail with a message naming W0001.
        r.DanHao = QStringLiteral("W0002");
        const SaveOutcome twice = store.writeReceipt(0, r, &kStamp);
        QCOMPARE(twice.kind, SaveOutcome::Failed);
        QVERIFY2(twice.message.contains(QStringLiteral("已经记在收据 W0001 上")), qPrintable(twice.message));
        // Its 红冲 is no payment of its own: it takes no number.
        QString reversal;
        // The reversal needs the saved receipt's row id, looked up by its number.
        QSqlQuery query(db.connection());
        QVERIFY(query.exec("select DanBiaoID from DanBiao where DanHao='W0001'") && query.next());
        const SaveOutcome reversed = store.reverseReceipt(query.value(0).toLongLong(), kStamp, &reversal);
        QVERIFY2(reversed.kind == SaveOutcome::Saved, qPrintable(reversed.message));
        // After the reversal exactly one row still carries a transaction number, so the reversal
        // row stored none.
        QVERIFY(query.exec("select count(*) from DanBiao where TxnNo<>''") && query.next());
        QCOMPARE(query.value(0).toInt(), 1);
        QString error;
        // The WeChat file is matched again: its first line now finds W0001 and counts as imported,
        // while the second line is still proposed as a receipt.
        const auto again = matchPayments(db.connection(), *read(fixture(QStringLiteral("wechat.csv"))), &error);
        QVERIFY(again);
        QCOMPARE(again->front().kind, MatchKind::Imported);
        QCOMPARE(again->front().receiptNumber, QStringLiteral("W0001"));
        QCOMPARE(again->at(1).kind, MatchKind::Receipt);
    }

    // Without windows: the proposals in a workbook, nothing saved.
    void theCommandWritesTheProposals()
    {
        // A fresh database with ten billed children. The fixture bank's columns are saved under
        // the bank's name in the settings so that the separate program can read the bank file.
        TempDataDir data;
        data.createDatabase();
        billTenChildren(data);
        WriteSetting(setting::kBankStatements, QStringLiteral("农商银行"), kFixtureBankColumns, data.ctx.settingsPath);
        const QString statement = data.path(QStringLiteral("bank.csv"));
        // SHOUJU_FIXTURES and SHOUJU_EXE are macros that the test is compiled with. The statement
        // is copied into the data folder before the program runs.
        QFile::copy(QStringLiteral(SHOUJU_FIXTURES "/payments/bank.csv"), statement);
        QProcess command;
        command.start(QStringLiteral(SHOUJU_EXE), {"--match-payments", statement, "--bank", "农商银行", "--report",
                                                   data.path(QStringLiteral("review.xlsx")), "--data-dir",
                                                   data.ctx.programFolder});
        // A hang fails the test after 60 seconds instead of blocking the suite.
        QVERIFY(command.waitForFinished(60000));
        const QByteArray said = command.readAllStandardError();
        // A zero exit code and the summary on standard error are both required; what the program
        // said is printed if either check fails.
        QVERIFY2(command.exitCode() == 0 && said.contains("2 lines of 农商银行: 1 receipts, 1 questions"), said.constData());
        // The report's sheet is named after the bank, and its rows come back as arrays of cell
        // texts.
        const QJsonArray sheet =
            test::workbookSheets(data.path(QStringLiteral("review.xlsx"))).value(QStringLiteral("农商银行")).toArray();
        QCOMPARE(sheet.size(), 4); // the header, two lines, the totals
        // Column 6 holds the proposed action and column 7 the child's name. The first line gets a
        // receipt and the second a question.
        QCOMPARE(sheet[1].toArray()[6].toString(), QStringLiteral("开收据"));
        QCOMPARE(sheet[1].toArray()[7].toString(), QStringLiteral("吴梓轩"));
        QCOMPARE(sheet[2].toArray()[6].toString(), QStringLiteral("待确认"));
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QSqlQuery count(db.connection());
        // No receipt rows exist afterwards: the command writes only the report.
        QVERIFY(count.exec("select count(*) from DanBiao") && count.next());
        QCOMPARE(count.value(0).toInt(), 0);
    }

    // Seeded mutations of the files (bytes changed, lines doubled or dropped,
    // cut anywhere), of the zipped ones too and of a workbook's sheet inside
    // its archive: never a crash, and a file is either refused with a reason
    // or read whole, every line with its number, time and amount.
    void fuzzedStatementsAreReadWholeOrRefused()
    {
        // Five sources indexed 0 to 4. Index 4 is the workbook, which is also unzipped once below
        // for the sheet mutations.
        const QByteArray sources[] = {fixture(QStringLiteral("wechat.csv")), fixture(QStringLiteral("alipay.csv")),
                                      fixture(QStringLiteral("bank.csv")), fixture(QStringLiteral("alipay.zip")),
                                      fixture(QStringLiteral("bank.xlsx"))};
        constexpr int kSources = int(std::size(sources));
        QString why;
        // The columns are parsed once and passed for every source together with the bank name, the
        // WeChat and Alipay files included.
        const auto columns = BankColumns::fromText(kFixtureBankColumns, &why);
        // The workbook is itself a zip archive; its entries are read once, and each sheet round
        // copies them and mutates one entry.
        const auto workbook = readZip(sources[4], &why);
        QVERIFY2(workbook, qPrintable(why));
        // A long run by hand: SHOUJU_FUZZ_SECONDS=600 SHOUJU_FUZZ_SEED=7 QTEST_FUNCTION_TIMEOUT=900000 (the
        // suite's run is short and seeded).
        const quint64 seed = qEnvironmentVariableIsSet("SHOUJU_FUZZ_SEED")
                                 ? qEnvironmentVariable("SHOUJU_FUZZ_SEED").toULongLong()
                                 : 20261214;
        // The seed and the time budget come from the environment when set, the seconds turned into
        // milliseconds for QElapsedTimer. Otherwise a fixed seed and 2000 ms make the sequence of
        // choices repeatable, though the number of rounds depends on speed.
        const qint64 budget = qEnvironmentVariableIsSet("SHOUJU_FUZZ_SECONDS")
                                  ? qEnvironmentVariableIntValue("SHOUJU_FUZZ_SECONDS") * qint64(1000)
                                  : 2000;
        QRandomGenerator random(seed);
        // Applies one to four changes and stops early once the bytes are empty, since bounded
        // needs a bound above zero.
        const auto mutate = [&random](QByteArray bytes) {
            const int changes = 1 + int(random.bounded(4));
            for (int c = 0; c < changes && !bytes.isEmpty(); ++c) {
                const qsizetype at = random.bounded(int(bytes.size()));
                switch (random.bounded(4)) {
                // Overwrites one byte with any value.
                case 0:
                    bytes[at] = char(random.bounded(256));
                    break;
                case 1:
                    // Cuts the file at that position.
                    bytes.truncate(at);
                    break;
                case 2: {
                    // Doubles a run from at through the next newline, or through the next '>' when
                    // no newline lies past at, so XML without newlines can also repeat a tag. With
                    // "ab\ncd" and at 1, stop is 2 and "b\n" is inserted at 3, giving "ab\nb\ncd".
                    const qsizetype end = bytes.indexOf('\n', at);
                    const qsizetype tagEnd = bytes.indexOf('>', at);
                    const qsizetype stop = end > at ? end : tagEnd;
                    // When neither end is found past at, stop is -1 or at, and nothing is
                    // inserted.
                    if (stop > at)
                        bytes.insert(stop + 1, bytes.mid(at, stop - at + 1));
                    break;
                }
                default:
                    // Removes 0 to 39 bytes; QByteArray::remove stops at the end of the array.
                    bytes.remove(at, random.bounded(40));
                }
            }
            return bytes;
        };
        QElapsedTimer clock;
        clock.start();
        int tried = 0;
        int refused = 0;
        int sheets = 0;
        while (clock.elapsed() < budget) {
            // kSources + 1 choices: the extra value mutates one part of the workbook's archive
            // instead of a whole file.
            const int source = int(random.bounded(kSources + 1));
            QString reason;
            ++tried;
            if (source == kSources) {
                // The workbook's own XML, past the archive's checksums.
                std::vector<ArchiveEntry> entries = *workbook;
                // The copy of the entries is mutated, so each round starts again from the
                // unchanged workbook.
                ArchiveEntry& part = entries[random.bounded(int(entries.size()))];
                part.bytes = mutate(part.bytes);
                const auto rows = readWorkbookRows(entries, &reason);
                // The sheet rows are either read or refused with a reason; read sheets are counted
                // for the summary.
                QVERIFY(rows || !reason.isEmpty());
                sheets += rows ? 1 : 0;
                continue;
            }
            // Every source goes through the general reader with the bank columns and name, and a
            // refusal must carry a reason.
            const auto statement =
                readPlatformStatement(mutate(sources[source]), columns, QStringLiteral("农商银行"), &reason);
            if (!statement) {
                QVERIFY(!reason.isEmpty());
                ++refused;
                continue;
            }
            // A statement that is read must have a valid time and a non-empty number on every
            // line.
            for (const PlatformLine& line : statement->lines)
                QVERIFY(line.time.isValid() && !line.txnNo.isEmpty());
        }
        qInfo("%d mutated files, %d refused, %d mutated sheets read", tried, refused, sheets);
        // More than 100 tries and at least one refusal show that the readers were exercised and
        // that the mutations did break files.
        QVERIFY(tried > 100 && refused > 0);
    }
};

QTEST_MAIN(TestPayments)
#include "test_payments.moc"
