/*
 * Tests here drive the day-close screen and the receipt editor over a fixture database. Receipts
 * are written through ReceiptStore with a chosen date, saver and pay method. The screen's
 * per-method sums are checked against an independent SQL aggregate, against its PDF and workbook
 * exports and against the --day-report command. Closing a cashier's day is then shown to refuse
 * edits, deletions, voids, restores and new or moved receipts for that day, until an administrator
 * reopens it with a reason. Two smaller tests cover how the day's list marks voided and reversed
 * receipts, and how a receipt's pay method is chosen, saved and exported.
 */
#include "core/base/Rights.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/records/Receipt.h"
#include "core/reports/SearchExport.h"
#include "core/stores/ActivityLog.h"
#include "core/stores/DayCloses.h"
#include "core/stores/ListSearch.h"
#include "core/stores/ReceiptList.h"
#include "core/stores/ReceiptStore.h"
#include "screens/receipts/DayCloseScreen.h"
#include "screens/receipts/ReceiptEditor.h"
#include "support/PdfProbe.h"
#include "support/WorkbookProbe.h"
#include "support/ReceiptFixture.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

using namespace shouju;
using shouju::test::ReceiptFixture;

namespace {

// Every receipt the close counts is dated this day, and sqlSums filters on the same text.
const QString kDay = QStringLiteral("2026-03-05"); // the fixture's today
const QString kLi = QStringLiteral("李老师");
const QString kWang = QStringLiteral("王老师");

// Carries a saved receipt's row id and the number it took; both stay at their defaults (id 0) when
// the save was refused.
struct Made
{
    qint64 id = 0;
    QString number;
};

// Builds a receipt whose whole total sits in the first fee column and in zongE, numbered by the
// store. The stamp's user becomes the saver, which the close later filters on as the cashier. The
// stamp's time is the receipt's date at 10:00.
Made save(Database& db, const QString& date, const QString& user, const QString& method, const QString& total,
          const QString& name = QStringLiteral("张三"))
{
    ReceiptStore store(db.connection());
    ReceiptRecord r;
    r.DanDate = date;
    r.XinName = name;
    r.fei[0] = total;
    r.zongE = total;
    r.PayMethod = method;
    r.DanHao = store.NextDanHao();
    const ActivityStamp stamp{date + QStringLiteral(" 10:00:00"), user};
    QString taken;
    // The number the receipt actually took comes back through taken and is kept in place of the
    // proposed DanHao.
    const SaveOutcome saved = store.writeNewProposed(r, &stamp, &taken);
    // A refused save yields an empty Made, so callers detect refusal by an id of 0.
    return saved.kind == SaveOutcome::Saved ? Made{saved.id, taken} : Made{};
}

// method → "count fen" of the cashier's receipts in force that day, as SQL sums them.
QMap<QString, QString> sqlSums(Database& db, const QString& cashierCondition)
{
    QSqlQuery q(db.connection());
    // A blank or missing method is grouped as （未记录）. Amounts become integer fen by rounding real
    // times 100, so 100.10 gives 10010. The left join keeps receipts that have no state row, and
    // only voided ones drop out. A receipt with no saver fails the cashier condition, since a
    // comparison with NULL is not true.
    q.exec(QStringLiteral("select case trim(ifnull(r.PayMethod, '')) when '' then '（未记录）' else r.PayMethod end, "
                          "count(*), sum(cast(round(cast(r.zongE as real) * 100) as integer)) from DanBiao r left join "
                          "ReceiptState s on s.DanBiaoID = r.DanBiaoID where substr(r.DanDate, 1, 10) = '%1' and "
                          "s.VoidedAt is null and %2 group by 1")
               .arg(kDay, cashierCondition));
    QMap<QString, QString> sums;
    while (q.next())
        sums.insert(q.value(0).toString(), q.value(1).toString() + u' ' + q.value(2).toString());
    return sums;
}

QMap<QString, QString> shownSums(const QTableWidget* table)
{
    QMap<QString, QString> sums;
    for (int row = 0; row + 1 < table->rowCount(); ++row) { // the last row is the total
        // A method with a count of 0 is skipped because sqlSums yields no group for it. The shown
        // amount is turned into fen through Money, so both maps compare integer text.
        if (table->item(row, 1)->text() == QStringLiteral("0"))
            continue;
        const QString fen = QString::number(Money::fromDecimalText(table->item(row, 2)->text())->fen());
        sums.insert(table->item(row, 0)->text(), table->item(row, 1)->text() + u' ' + fen);
    }
    return sums;
}

} // namespace

class TestDayClose : public QObject
{
    Q_OBJECT

private slots:
    // A cashier's day of 12 receipts over three methods, one voided, beside a
    // colleague's receipt, a receipt of the day before and one from before
    // methods were kept: the screen's sums equal SQL's, the difference of the
    // cash counted is exact, the PDF, the workbook and the command say the
    // same; closed, the day's receipts can be neither changed, deleted nor
    // voided, and no new one is dated into it, until an administrator reopens it.
    void aClosedDayBalancesAndLocks()
    {
        ReceiptFixture f;
        AppContext& ctx = f.data.ctx;
        std::vector<Made> li;
        Made wang;
        Made before;
        Made doomed;
        {
            Database db(ctx.databasePath);
            QVERIFY(db.open(nullptr));
            const QStringList methods = {"现金", "微信", "支付宝"};
            // 3000000000.25 is 300000000025 fen, far beyond a 32-bit integer, so the totals come
            // out right only if fen are summed in 64 bits.
            const QStringList amounts = {"100.10", "0.05", "3000000000.25", "12", "7.5", "300"};
            for (int i = 0; i < 12; ++i) {
                // Saved just before the seventh receipt, so its number lies inside the cashier's
                // range from the first to the last receipt.
                if (i == 6) // a receipt deleted again: its number is a gap, the receipt waits in the bin
                    doomed = save(db, kDay, kLi, QStringLiteral("现金"), QStringLiteral("5"));
                li.push_back(save(db, kDay, kLi, methods[i % 3], amounts[i % amounts.size()]));
            }
            QVERIFY(deleteRows(db.connection(), receiptListDefinition(), {doomed.id},
                               ActivityStamp{QStringLiteral("2026-03-05 10:30:00"), kLi})
                        .ok);
            // The colleague's receipt and the previous day's receipt must both stay out of this
            // cashier's close; each is used again after the day is closed.
            wang = save(db, kDay, kWang, QStringLiteral("现金"), QStringLiteral("50"));
            before = save(db, QStringLiteral("2026-03-04"), kLi, QStringLiteral("现金"), QStringLiteral("80"));
            QVERIFY(before.id > 0 && wang.id > 0);
            // One from before methods and savers were kept.
            QSqlQuery old(db.connection());
            QVERIFY(old.exec(QStringLiteral("insert into DanBiao (DanHao, DanDate, XinName, zongE) values "
                                            "('09999', '2026-03-05', '旧收据', '20')")));
            // li[4] is a 微信 receipt of 7.5. Its reason 写错了 must later appear in the PDF, and its
            // number under 作废号.
            QVERIFY(ReceiptStore(db.connection())
                        .voidReceipts({li[4].id}, QStringLiteral("写错了"),
                                      ActivityStamp{QStringLiteral("2026-03-05 11:00:00"), kLi})
                        .ok);
        }
        // Logged in as the cashier 李老师, whom the screen preselects.
        ctx.loginState = QStringLiteral("yes");
        ctx.loggedInUser = kLi;
        ctx.loggedInRole = role::kCashier;

        auto* screen = new DayCloseScreen(ctx);
        QVERIFY(screen->load());
        QCOMPARE(screen->findChild<QComboBox*>(QStringLiteral("closeCashier"))->currentText(), kLi);
        Database check(ctx.databasePath);
        QVERIFY(check.open(nullptr));
        const auto expected = sqlSums(check, QStringLiteral("r.SavedBy = '李老师'"));
        // Three groups, worked out from i % 3 and i % 6 with li[4] voided. 现金 is 4 receipts,
        // 224.20. 微信 is 3 receipts (0.05 + 0.05 + 7.5), 7.60. 支付宝 is 4 receipts (2 × 3000000000.25
        // + 2 × 300), 6000000600.50.
        QCOMPARE(expected.size(), 3);
        auto* methods = screen->findChild<QTableWidget*>(QStringLiteral("dayMethods"));
        QCOMPARE(shownSums(methods), expected);
        // The total row: 4 + 3 + 4 = 11 receipts, and 224.20 + 7.60 + 6000000600.50 =
        // 6000000832.30.
        QCOMPARE(methods->item(methods->rowCount() - 1, 1)->text(), QStringLiteral("11"));
        QCOMPARE(methods->item(methods->rowCount() - 1, 2)->text(), QStringLiteral("6000000832.30"));
        // Cash: receipts 0, 3, 6, 9 (the voided one was 微信): 100.10 + 12 + 100.10 + 12.
        auto* counted = screen->findChild<QLineEdit*>(QStringLiteral("cashCounted"));
        // Counting 224.15 against the 224.20 due gives a shortfall of 0.05.
        counted->setText(QStringLiteral("224.15"));
        const QString difference = screen->findChild<QLabel*>(QStringLiteral("cashDifference"))->text();
        QVERIFY2(difference.contains(QStringLiteral("现金应有 224.20 元")) && difference.contains(QStringLiteral("短款 0.05")),
                 qPrintable(difference));
        const QString head = screen->findChild<QLabel*>(QStringLiteral("dayFigures"))->text();
        QVERIFY2(head.contains(QStringLiteral("单号：%1 至 %2").arg(li.front().number, li.back().number)) &&
                     head.contains(QStringLiteral("空号：%1").arg(doomed.number)) &&
                     head.contains(QStringLiteral("作废号：%1").arg(li[4].number)),
                 qPrintable(head));

        const QString pdf = f.data.path(QStringLiteral("day.pdf"));
        // The queued path answers the screen's file prompt, so no dialog waits for a user.
        f.data.prompter.files.enqueue(pdf);
        QVERIFY(screen->savePdf());
        const QString text = test::pdfText(pdf);
        for (const QString& word : {QStringLiteral("收费日结"), QStringLiteral("6000000832.30"), QStringLiteral("短款 0.05"),
                                    QStringLiteral("写错了"), kLi})
            QVERIFY2(text.contains(word), qPrintable(word + u'\n' + text));
        const QString xlsx = f.data.path(QStringLiteral("day.xlsx"));
        f.data.prompter.files.enqueue(xlsx);
        QVERIFY(screen->exportWorkbook());
        const QJsonObject book = test::workbookSheets(xlsx);
        QMap<QString, QString> inBook;
        // The header row, the total row and methods with no receipts are skipped. Amounts are
        // turned into fen with qRound64 so the map matches sqlSums exactly.
        for (const QJsonValue& row : book.value(QStringLiteral("日结")).toArray()) {
            const QJsonArray cells = row.toArray();
            if (cells[0].toString() != QStringLiteral("收款方式") && cells[0].toString() != QStringLiteral("合计") &&
                cells[1].toInt() > 0)
                inBook.insert(cells[0].toString(),
                              QStringLiteral("%1 %2").arg(cells[1].toInt()).arg(qRound64(cells[2].toDouble() * 100)));
        }
        QCOMPARE(inBook, expected);

        // Everyone's day holds the colleague's and the old receipt too.
        DayFigures everyone;
        QVERIFY(dayclose::figures(check.connection(), QDate(2026, 3, 5), QString(), payMethods(ctx.settingsPath),
                                  &everyone)
                    .ok);
        // 13 is the cashier's 11, plus the colleague's receipt and the old receipt without a
        // method. The previous day's receipt and the one in the bin are not counted.
        QCOMPARE(everyone.inForce, qint64(13));
        QCOMPARE(everyone.methods.back().first, kNoPayMethod);
        // The old receipt's 20 is listed last, under kNoPayMethod.
        QCOMPARE(everyone.methods.back().second.toText(), QStringLiteral("20"));

        // 结账.
        f.data.prompter.answers.enqueue(true);
        QVERIFY(screen->closeDay());
        QVERIFY(!screen->findChild<QPushButton*>(QStringLiteral("closeDay"))->isEnabled());
        QVERIFY(!screen->closeDay()); // once
        const ActivityStamp stamp{QStringLiteral("2026-03-05 17:00:00"), kLi};
        ReceiptStore store(check.connection());
        // An edit to a receipt of the closed day fails, and the message names the day close.
        ReceiptRecord changed = *store.load(li[0].id);
        changed.BeiZhu = QStringLiteral("改");
        const SaveOutcome edit = store.writeReceipt(li[0].id, changed, &stamp);
        QCOMPARE(edit.kind, SaveOutcome::Failed);
        QVERIFY2(edit.message.contains(QStringLiteral("日结")), qPrintable(edit.message));
        QVERIFY(!deleteRows(check.connection(), receiptListDefinition(), {li[1].id}, stamp).ok);
        QVERIFY(!store.voidReceipts({li[2].id}, QStringLiteral("x"), stamp).ok);
        QString error;
        // The bin holds only the deleted receipt. Restoring it would bring its number back into
        // the closed day, so the refusal names that number.
        const auto recycled = readRecycled(check.connection(), receiptListDefinition(), &error);
        QVERIFY(recycled && recycled->size() == 1);
        const Status restored = restoreRows(check.connection(), QStringLiteral("DanBiao"), {recycled->front().recycleId}, stamp);
        QVERIFY2(!restored.ok && restored.message.contains(doomed.number), qPrintable(restored.message));
        // A new receipt for the closed day is refused through writeNewProposed as well, which
        // shows as id 0.
        QCOMPARE(save(check, kDay, kLi, QStringLiteral("现金"), QStringLiteral("1")).id, qint64(0));
        {
            // A new receipt of the closed day is told what to do, and that nothing was written.
            ReceiptRecord late;
            late.DanDate = kDay;
            late.XinName = QStringLiteral("张三");
            late.fei[0] = QStringLiteral("1");
            // An id of 0 asks writeReceipt for a new receipt.
            const SaveOutcome refused = store.writeReceipt(0, late, &stamp);
            QVERIFY2(refused.message.contains(QStringLiteral("撤销这一天的日结")) && refused.nothingWritten,
                     qPrintable(refused.message));
        }
        // Moving a receipt of another day into it is refused too; the colleague's day is open.
        ReceiptRecord moved = *store.load(before.id);
        moved.DanDate = kDay;
        QCOMPARE(store.writeReceipt(before.id, moved, &stamp).kind, SaveOutcome::Failed);
        // The close covers only 李老师's receipts, so 王老师 can still save into the same date.
        QVERIFY(save(check, kDay, kWang, QStringLiteral("微信"), QStringLiteral("1")).id > 0);
        // The editor shows it read-only, saying who closed it.
        ReceiptEditor* editor = f.newReceipt();
        // The editor loads whichever receipt currentReceiptId names, here one of the closed day.
        ctx.currentReceiptId = li[0].id;
        editor->load();
        QVERIFY(editor->windowTitle().contains(QStringLiteral("已日结")));
        QVERIFY(!editor->findChild<QPushButton*>(QStringLiteral("Save_0"))->isEnabled());
        QVERIFY(!editor->findChild<QPushButton*>(QStringLiteral("voidReceipt"))->isEnabled());
        QCOMPARE(editor->findChild<QComboBox*>(QStringLiteral("payMethod"))->currentText(), QStringLiteral("现金"));
        // The closed day's figures, from the command as from the screen.
        QProcess command;
        // SHOUJU_EXE is the program under test. It writes the closed day's workbook and prints its
        // summary on standard error, and that sheet must equal the one the screen exported.
        command.start(QStringLiteral(SHOUJU_EXE), {"--day-report", f.data.path("cmd.xlsx"), "--date", kDay,
                                                   "--cashier", kLi, "--data-dir", ctx.programFolder});
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitCode(), 0);
        QVERIFY2(command.readAllStandardError().contains("11 receipts, total 6000000832.30, cash 224.20, closed"),
                 "command");
        QCOMPARE(test::workbookSheets(f.data.path("cmd.xlsx")).value(QStringLiteral("日结")), book.value(QStringLiteral("日结")));
        // An impossible date and an unknown cashier must each exit with code 1 and leave no output
        // file.
        for (const QStringList& wrong : {QStringList{"--date", "2026-13-45"}, QStringList{"--date", kDay, "--cashier", "无名"}}) {
            command.start(QStringLiteral(SHOUJU_EXE), QStringList{"--day-report", f.data.path("no.pdf")} + wrong +
                                                          QStringList{"--data-dir", ctx.programFolder});
            QVERIFY(command.waitForFinished(60000));
            QCOMPARE(command.exitCode(), 1);
            QVERIFY(!QFile::exists(f.data.path("no.pdf")));
        }

        // A cashier may not reopen; an administrator with a reason may, and it is logged.
        QVERIFY(!screen->reopenDay());
        ctx.loggedInRole = role::kAdministrator;
        // An empty reason is refused even for an administrator.
        f.data.prompter.texts.enqueue(QString());
        QVERIFY(!screen->reopenDay()); // no reason
        f.data.prompter.texts.enqueue(QStringLiteral("实点数错了"));
        QVERIFY(screen->reopenDay());
        // Once reopened, the edit refused earlier now saves.
        QCOMPARE(store.writeReceipt(li[0].id, changed, &stamp).kind, SaveOutcome::Saved);
        QSqlQuery log(check.connection());
        // Exactly three entries are expected: the close with its count and shortfall, one refused
        // action, and the reopen ending with its reason.
        QVERIFY(log.exec(QStringLiteral("select Action, Summary from ActivityLog where Action in ('日结', '撤销日结', "
                                        "'拒绝操作') order by ID")));
        QStringList actions;
        while (log.next())
            actions << log.value(0).toString() + u' ' + log.value(1).toString();
        QCOMPARE(actions.size(), 3);
        QVERIFY2(actions[0].startsWith(QStringLiteral("日结 日期 2026-03-05，收费员 李老师，11 张")) &&
                     actions[0].contains(QStringLiteral("短款 0.05")),
                 qPrintable(actions[0]));
        QVERIFY(actions[1].startsWith(QStringLiteral("拒绝操作")));
        QVERIFY(actions[2].endsWith(QStringLiteral("原因：实点数错了")));
        screen->close();
    }

    // The method a receipt was paid by is chosen in the editor (the office's
    // usual one first, whatever the last receipt used), kept through a save,
    // shown on reopening and exported in its own column.
    // The day's list says what each receipt counts for: a voided one 0.00,
    // a reversed one 已红冲 beside its 红冲.
    void theListMarksVoidsAndReversals()
    {
        ReceiptFixture f;
        AppContext& ctx = f.data.ctx;
        Made voided;
        Made reversed;
        QString reversal;
        {
            Database db(ctx.databasePath);
            QVERIFY(db.open(nullptr));
            voided = save(db, kDay, kLi, QStringLiteral("现金"), QStringLiteral("100"));
            reversed = save(db, kDay, kLi, QStringLiteral("现金"), QStringLiteral("80"));
            const ActivityStamp stamp{QStringLiteral("2026-03-05 11:00:00"), kLi};
            ReceiptStore store(db.connection());
            QVERIFY(store.voidReceipts({voided.id}, QStringLiteral("写错了"), stamp).ok);
            // reverseReceipt writes a new reversing receipt, and its number is returned through
            // reversal.
            QCOMPARE(store.reverseReceipt(reversed.id, stamp, &reversal).kind, SaveOutcome::Saved);
        }
        ctx.loginState = QStringLiteral("yes");
        ctx.loggedInUser = kLi;
        ctx.loggedInRole = role::kCashier;
        auto* screen = new DayCloseScreen(ctx);
        QVERIFY(screen->load());
        auto* list = screen->findChild<QTableWidget*>(QStringLiteral("dayReceipts"));
        QStringList rows;
        // Columns 0, 4 and 5 hold the number, the amount counted and the status. Rows are expected
        // in number order: the voided receipt, the reversed one, then its reversal.
        for (int r = 0; r < list->rowCount(); ++r)
            rows << QStringLiteral("%1 %2 %3").arg(list->item(r, 0)->text(), list->item(r, 4)->text(),
                                                   list->item(r, 5)->text());
        QCOMPARE(rows, (QStringList{voided.number + QStringLiteral(" 0.00 作废：写错了"),
                                    reversed.number + QStringLiteral(" 80.00 已红冲"),
                                    reversal + QStringLiteral(" -80.00 红冲")}));
        delete screen;
    }

    void theMethodTravelsWithTheReceipt()
    {
        ReceiptFixture f;
        // Three methods are configured, separated by |, and their order is the order the editor
        // offers them in.
        QVERIFY(WriteSetting(setting::kMain, setting::kPayMethods, QStringLiteral("现金|微信|刷卡"),
                             f.data.ctx.settingsPath));
        ReceiptEditor* editor = f.newReceipt();
        auto* method = editor->findChild<QComboBox*>(QStringLiteral("payMethod"));
        QCOMPARE(method->count(), 3);
        // The first configured method is the default.
        QCOMPARE(method->currentText(), QStringLiteral("现金"));
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
        f.type(QStringLiteral("fei1_0"), QStringLiteral("100"));
        // Index 2 is 刷卡.
        method->setCurrentIndex(2);
        f.click(QStringLiteral("Save_0"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao where PayMethod = '刷卡' and XinName = '张三'")), 1);
        editor = f.newReceipt();
        // Even though the last receipt used 刷卡, a new receipt starts on 现金 again.
        QCOMPARE(editor->findChild<QComboBox*>(QStringLiteral("payMethod"))->currentText(), QStringLiteral("现金"));
        // Right before 保存 in the tab order.
        QCOMPARE(editor->findChild<QComboBox*>(QStringLiteral("payMethod"))->nextInFocusChain(),
                 editor->findChild<QPushButton*>(QStringLiteral("Save_0")));
        const QString csv = f.data.path(QStringLiteral("r.csv"));
        // With empty filters every receipt is exported, so the CSV must carry 刷卡 in its method
        // column.
        QVERIFY(exportReceiptSearch(f.data.ctx.databasePath, f.data.ctx.settingsPath, {}, {}, csv).ok);
        QVERIFY(QString::fromUtf8(f.data.readFile(QStringLiteral("r.csv"))).contains(QStringLiteral("刷卡")));
    }
};

QTEST_MAIN(TestDayClose)
#include "test_dayclose.moc"
