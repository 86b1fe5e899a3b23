/*
 * Tests billing and arrears through the receipt editor, the fee plan screen, the reductions
 * dialog, the arrears and statement screens, and the program's own --arrears and --statement
 * commands. Each test builds a ReceiptFixture, adds children and bills through the stores, and
 * then drives widgets by object name. The fixture's prompter answers questions and file dialogs
 * from queues and records every message. Database state is checked with count queries. Command
 * output is compared with what the screens export: workbooks sheet by sheet, and PDFs as sorted
 * word lists.
 */
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/reports/Arrears.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "core/stores/ReceiptStore.h"
#include "screens/children/ArrearsScreen.h"
#include "screens/children/FeePlansScreen.h"
#include "screens/receipts/ReceiptEditor.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "support/PdfProbe.h"
#include "support/PlanFixture.h"
#include "support/ReceiptFixture.h"
#include "support/WorkbookProbe.h"

#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

using namespace shouju;
using shouju::test::ReceiptFixture;

namespace {

// A PDF's words, sorted: the command's fonts may set a line or a column where the window's do not.
QStringList wordsOf(const QString& pdf)
{
    // Splitting on any whitespace and sorting makes the comparison blind to where the layout
    // breaks lines or columns.
    QStringList words = test::pdfText(pdf).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    words.sort();
    return words;
}

// One fixed stamp for every store write the tests make directly.
const ActivityStamp kStamp{QStringLiteral("2026-10-01 08:00:00"), QStringLiteral("园长")};

// A monthly plan for 大一班 (1200 and 300), September and October billed.
void billTwoMonths(ReceiptFixture& f)
{
    // Saves a plan of 1200 and 300 a month for 大一班 and bills two months. Each child of that class
    // then owes 1500 a month, 3000 in all.
    Database db(f.data.ctx.databasePath);
    QVERIFY(db.open(nullptr));
    const FeePlanRecord plan =
        test::planFromSeptember(QStringLiteral("大一班"), QStringLiteral("1200"), QStringLiteral("300"));
    QCOMPARE(feeplans::save(db.connection(), plan, kStamp).kind, SaveOutcome::Saved);
    GenerateOutcome made;
    for (const QString& key : {QStringLiteral("2026-09"), QStringLiteral("2026-10")})
        QVERIFY(bills::generate(db.connection(), *bills::periodOf(key), kStamp, &made).ok);
}

// An empty string for a missing item, so a wrong row count fails a comparison instead of
// dereferencing null.
QString cell(const QTableWidget* table, int row, int column)
{
    const QTableWidgetItem* item = table->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

class TestArrears : public QObject
{
    Q_OBJECT

private slots:
    // At the counter: the initials, Enter picks the child and proposes what
    // its two open bills ask, Enter saves, Enter prints: six keys. The
    // receipt pays September before October. A child without bills gets
    // nothing proposed and the first fee box.
    void theEditorProposesWhatIsOwed()
    {
        // The second child's class has no plan, so nothing is billed to it.
        ReceiptFixture f;
        f.addChild(QStringLiteral("张小明"), QStringLiteral("zxm"), QStringLiteral("大一班"));
        f.addChild(QStringLiteral("赵小梅"), QStringLiteral("zm"), QStringLiteral("兴趣班"));
        billTwoMonths(f);
        // The fee titles from settings, which the owed tooltip uses as column names.
        const QStringList titles = feeTitles(f.data.ctx.settingsPath);

        ReceiptEditor* editor = f.newReceipt();
        auto* name = editor->findChild<QLineEdit*>(QStringLiteral("XinName_0"));
        name->setFocus();
        int keys = 0;
        for (const QChar c : QStringLiteral("zxm")) {
            QTest::keyClick(name, c.toLatin1());
            ++keys;
        }
        // Enter picks the child and fills the open bills' sums per column: 1200 + 1200 = 2400, 300
        // + 300 = 600, total 3000.
        QTest::keyClick(name, Qt::Key_Return);
        ++keys;
        QCOMPARE(name->text(), QStringLiteral("张小明"));
        QCOMPARE(f.text(QStringLiteral("fei1_0")), QStringLiteral("2400"));
        QCOMPARE(f.text(QStringLiteral("fei1_1")), QStringLiteral("600"));
        QCOMPARE(f.text(QStringLiteral("fei1_2")), QString());
        QCOMPARE(f.text(QStringLiteral("zongE")), QStringLiteral("3000"));
        const QString owed = editor->findChild<QLabel*>(QStringLiteral("owedLine"))->toolTip();
        QCOMPARE(owed, QStringLiteral("本次应收：2026年9月 %1 1200 %2 300；2026年10月 %1 1200 %2 300")
                           .arg(titles[0], titles[1]));
        auto* save = editor->findChild<QPushButton*>(QStringLiteral("Save_0"));
        // Focus moves to Save after the pick, so the next Enter saves.
        QCOMPARE(editor->focusWidget(), save);
        QTest::keyClick(save, Qt::Key_Return);
        ++keys;
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 1); // one Enter, one receipt
        ReceiptPrintForm* form = f.printForm();
        QVERIFY(form->isVisible());
        auto* print = form->findChild<QPushButton*>(QStringLiteral("print_0"));
        QCOMPARE(form->focusWidget(), print);
        QTest::keyClick(print, Qt::Key_Return);
        ++keys;
        // One job reached the test printer. Three initials plus three Enters make the six keys.
        QCOMPARE(f.printer.printed.size(), std::size_t(1));
        QCOMPARE(keys, 6);
        // Paid oldest first, column by column.
        QCOMPARE(f.count(QStringLiteral("select count(*) from BillPayments p join Bills b on b.BillID=p.BillID where "
                                        "b.Period='2026-09' and p.Amount in ('1200', '300')")),
                 2);
        QCOMPARE(f.count(QStringLiteral("select count(*) from BillPayments p join Bills b on b.BillID=p.BillID where "
                                        "b.Period='2026-10' and p.Amount in ('1200', '300')")),
                 2);

        // Paid up: the next receipt proposes nothing and says so.
        editor = f.newReceipt();
        name = editor->findChild<QLineEdit*>(QStringLiteral("XinName_0"));
        QTest::keyClicks(name, QStringLiteral("zxm"));
        QTest::keyClick(name, Qt::Key_Return);
        // Both months are paid, so nothing is proposed and the tooltip says 无欠费.
        QCOMPARE(f.text(QStringLiteral("fei1_0")), QString());
        QVERIFY(editor->findChild<QLabel*>(QStringLiteral("owedLine"))->toolTip().contains(QStringLiteral("无欠费")));

        // A child the office does not bill: as before.
        editor = f.newReceipt();
        name = editor->findChild<QLineEdit*>(QStringLiteral("XinName_0"));
        QTest::keyClicks(name, QStringLiteral("zm"));
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(name->text(), QStringLiteral("赵小梅"));
        // The unbilled child gets no proposal and an empty owed line, and focus goes to the first
        // fee box as it did before billing.
        QCOMPARE(f.text(QStringLiteral("fei1_0")), QString());
        QVERIFY(editor->findChild<QLabel*>(QStringLiteral("owedLine"))->text().isEmpty());
        QCOMPARE(editor->focusWidget(), editor->findChild<QLineEdit*>(QStringLiteral("fei1_0")));
    }


    // Two children named 李明 in one class: the look-up names each with its
    // 学号, the one picked is the one paid for (and the line says whose), and
    // the name typed without a pick is refused until the clerk says which.
    void twoChildrenOfOneNameAreToldApart()
    {
        ReceiptFixture f;
        f.addChild(QStringLiteral("李明"), QStringLiteral("lm"), QStringLiteral("大一班"));
        // Same name, same initials, same class, so only the 学号 set below tells the two apart.
        f.addChild(QStringLiteral("李明"), QStringLiteral("lm"), QStringLiteral("大一班"));
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery numbers(db.connection());
            // The lower YouID gets 00012 and the other 00031.
            QVERIFY(numbers.exec(QStringLiteral("update you set XieHao = case when YouID = (select min(YouID) from you) "
                                                "then '00012' else '00031' end")));
        }
        billTwoMonths(f);

        ReceiptEditor* editor = f.newReceipt();
        auto* name = editor->findChild<QLineEdit*>(QStringLiteral("XinName_0"));
        QTest::keyClicks(name, QStringLiteral("lm"));
        auto* list = editor->findChild<QListView*>(QStringLiteral("ShowSoPinList"));
        QStringList shown;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            shown << list->model()->index(row, 0).data().toString();
        // Sorted, because the look-up's row order is not fixed.
        shown.sort();
        QCOMPARE(shown, (QStringList{"李明 -- 大一班 -- 学号 00012", "李明 -- 大一班 -- 学号 00031"}));
        // Down moves the highlight from the first match to the second, Up back; Enter takes the highlighted one.
        QTest::keyClick(name, Qt::Key_Down);
        QCOMPARE(list->currentIndex().row(), 1);
        QTest::keyClick(name, Qt::Key_Up);
        QCOMPARE(list->currentIndex().row(), 0);
        // Steps down once if row 0 is not 00031, so Enter takes 00031 whatever the order.
        if (list->model()->index(0, 0).data().toString() != QStringLiteral("李明 -- 大一班 -- 学号 00031"))
            QTest::keyClick(name, Qt::Key_Down);
        // Falls back to row 0 when there is no current index.
        QCOMPARE(list->currentIndex().data().toString().isEmpty() ? list->model()->index(0, 0).data().toString()
                                                                  : list->currentIndex().data().toString(),
                 QStringLiteral("李明 -- 大一班 -- 学号 00031"));
        QTest::keyClick(name, Qt::Key_Return);
        QVERIFY2(editor->findChild<QLabel*>(QStringLiteral("owedLine"))->toolTip().startsWith(QStringLiteral("李明（学号 00031）：本次应收：")),
                 qPrintable(editor->findChild<QLabel*>(QStringLiteral("owedLine"))->toolTip()));
        f.click(QStringLiteral("Save_0"));
        // All four payments (two months × two columns) go to 00031, and none to 00012.
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao where XieHao='00031'")), 1);
        // 00031's bills are paid, 00012's are not.
        QCOMPARE(f.count(QStringLiteral("select count(*) from BillPayments p join you y on y.YouID=p.YouID where "
                                        "y.XieHao='00031'")),
                 4);
        QCOMPARE(f.count(QStringLiteral("select count(*) from BillPayments p join you y on y.YouID=p.YouID where "
                                        "y.XieHao='00012'")),
                 0);

        // Typed, not picked: refused, and the look-up shows both.
        f.newReceipt();
        // A typed name shared by two children is refused, so the receipt count stays at one.
        f.type(QStringLiteral("XinName_0"), QStringLiteral("李明"));
        f.type(QStringLiteral("fei1_0"), QStringLiteral("100"));
        f.click(QStringLiteral("Save_0"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 1);
        QVERIFY2(f.data.prompter.messages.last().contains(QStringLiteral("有 2 个孩子叫“李明”")),
                 qPrintable(f.data.prompter.messages.last()));
    }


    // A new plan and a new reduction start with the current period (the clock
    // says 5 March 2026): March 1, or the spring term's 1 February for a term
    // plan, so that the period being paid is billed and reduced too.
    void newPlansAndReductionsStartWithTheirPeriod()
    {
        ReceiptFixture f;
        FeePlansScreen plans(f.data.ctx);
        auto* from = plans.findChild<QDateEdit*>(QStringLiteral("planFrom"));
        // With the clock in March, a monthly plan starts at the month's first day, and switching
        // to a term plan moves the start to the spring term's first day.
        QCOMPARE(from->date(), QDate(2026, 3, 1));
        plans.findChild<QComboBox*>(QStringLiteral("planKind"))->setCurrentText(periodkind::kTerm);
        QCOMPARE(from->date(), QDate(2026, 2, 1));
        plans.findChild<QComboBox*>(QStringLiteral("planKind"))->setCurrentText(periodkind::kMonthly);
        QCOMPARE(from->date(), QDate(2026, 3, 1));
        // Once the clerk has set a date, switching kinds no longer moves it.
        from->setDate(QDate(2026, 4, 15)); // the clerk's own date stays
        plans.findChild<QComboBox*>(QStringLiteral("planKind"))->setCurrentText(periodkind::kTerm);
        QCOMPARE(from->date(), QDate(2026, 4, 15));
        ReductionsDialog reductions(f.data.ctx, 1);
        QCOMPARE(reductions.findChild<QDateEdit*>(QStringLiteral("reductionFrom"))->date(), QDate(2026, 3, 1));
    }


    // A second reduction of the same column over the same months is asked
    // about before it is added (no: nothing added); 结束 and 删除 act on the chosen line.
    void overlappingReductionsAreAskedAbout()
    {
        ReceiptFixture f;
        f.addChild(QStringLiteral("张小明"), QStringLiteral("zxm"), QStringLiteral("大一班"));
        ReductionsDialog dialog(f.data.ctx, 1);
        QVERIFY(dialog.load());
        // Each call adds the same 50% reduction with the same reason, so the second call overlaps
        // the first.
        const auto add = [&] {
            dialog.findChild<QLineEdit*>(QStringLiteral("reductionAmount"))->setText(QStringLiteral("50%"));
            dialog.findChild<QLineEdit*>(QStringLiteral("reductionReason"))->setText(QStringLiteral("困难减免"));
            return dialog.addReduction();
        };
        QVERIFY(add());
        const int asked = f.data.prompter.questions.size();
        // No answer is queued for this question, and the test expects no. The call fails, and
        // exactly one question was asked.
        QVERIFY(!add()); // asked, and the answer is no
        QCOMPARE(f.data.prompter.questions.size(), asked + 1);
        QVERIFY(f.data.prompter.questions.last().contains(QStringLiteral("两条会一起减")));
        QCOMPARE(f.count(QStringLiteral("select count(*) from StandingReductions")), 1);
        auto* list = dialog.findChild<QTableWidget*>(QStringLiteral("reductionList"));
        list->setCurrentCell(0, 0);
        // Removal is allowed because no bill carries the reduction yet.
        QVERIFY(dialog.removeReduction()); // no bill carries it yet
        QCOMPARE(f.count(QStringLiteral("select count(*) from StandingReductions")), 0);
    }

    // 生成应收 after the plan changed lists each bill's old and new total and
    // changes them only on the clerk's yes.
    void aChangedPlanIsTheClerksChoice()
    {
        ReceiptFixture f;
        f.addChild(QStringLiteral("张小明"), QStringLiteral("zxm"), QStringLiteral("大一班"));
        billTwoMonths(f);
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            // The first column goes from 1200 to 1250, so the September bill would change from
            // 1500 to 1550.
            const FeePlanRecord plan =
                test::planFromSeptember(QStringLiteral("大一班"), QStringLiteral("1250"), QStringLiteral("300"));
            QCOMPARE(feeplans::save(db.connection(), plan, kStamp).kind, SaveOutcome::Saved);
        }
        FeePlansScreen screen(f.data.ctx);
        QVERIFY(screen.load());
        screen.findChild<QLineEdit*>(QStringLiteral("billPeriod"))->setText(QStringLiteral("2026-09"));
        // The first pass answers no and the bill keeps 1200. The second answers yes and it becomes
        // 1250. Clearing the questions each pass leaves value(0) as the yes pass's question.
        for (const bool yes : {false, true}) {
            f.data.prompter.answers.enqueue(yes);
            f.data.prompter.questions.clear();
            QVERIFY(screen.generateBills());
            QCOMPARE(f.count(QStringLiteral("select count(*) from Bills where Period='2026-09' and fei1='1250'")), yes ? 1 : 0);
        }
        QVERIFY2(f.data.prompter.questions.value(0).contains(QStringLiteral("张小明：1500.00 → 1550.00")),
                 qPrintable(f.data.prompter.questions.join(u'|')));
        QCOMPARE(f.data.prompter.messages.last(), QStringLiteral("已按新的收费标准修改 1 张应收。"));
    }

    // 欠费名单 on screen, saved, exported, and from the commands; a child's
    // 对账单 likewise; the commands refuse what they cannot read.
    void theCommandsWriteWhatTheScreensShow()
    {
        ReceiptFixture f;
        f.addChild(QStringLiteral("张小明"), QStringLiteral("zxm"), QStringLiteral("大一班"));
        f.addChild(QStringLiteral("李小红"), QStringLiteral("lxh"), QStringLiteral("大一班"));
        f.addChild(QStringLiteral("王小刚"), QStringLiteral("wxg"), QStringLiteral("大一班"));
        billTwoMonths(f);
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            ReceiptStore store(db.connection());
            // Receipts paid by column: 1000 + 600 from one child and 3000 + 600 from the other,
            // against 3000 owed by each.
            for (const auto& [who, first] : {std::pair{QStringLiteral("李小红"), QStringLiteral("1000")},
                                             std::pair{QStringLiteral("王小刚"), QStringLiteral("3000")}}) {
                ReceiptRecord r;
                r.XinName = who;
                r.BanJi = QStringLiteral("大一班");
                r.DanDate = QStringLiteral("2026-09-15");
                r.DanHao = who == QStringLiteral("王小刚") ? QStringLiteral("A0001") : QStringLiteral("A0002");
                r.fei[0] = first;
                r.fei[1] = QStringLiteral("600");
                QCOMPARE(store.writeReceipt(0, r, &kStamp).kind, SaveOutcome::Saved);
            }
        }
        AppContext& ctx = f.data.ctx;
        ArrearsScreen screen(ctx);
        auto* period = screen.findChild<QComboBox*>(QStringLiteral("arrearsPeriod"));
        period->setCurrentText(QStringLiteral("全部"));
        QVERIFY(screen.load());
        auto* lines = screen.findChild<QTableWidget*>(QStringLiteral("arrearsLines"));
        // 王小刚 paid 3600 for 3000 owed: in credit, not listed.
        QCOMPARE(lines->rowCount(), 2);
        QCOMPARE(cell(lines, 0, 1), QStringLiteral("李小红")); // li before zhang
        QCOMPARE(cell(lines, 1, 1), QStringLiteral("张小明"));
        QCOMPARE(cell(lines, 0, lines->columnCount() - 1), QStringLiteral("1400.00"));
        QCOMPARE(cell(lines, 1, lines->columnCount() - 1), QStringLiteral("3000.00"));
        QVERIFY(screen.findChild<QLabel*>(QStringLiteral("arrearsFigures"))->text().contains(QStringLiteral("欠费 4400.00 元")));

        const QString xlsx = f.data.path(QStringLiteral("screen.xlsx"));
        f.data.prompter.files.enqueue(xlsx);
        QVERIFY(screen.exportWorkbook());
        const QJsonObject book = test::workbookSheets(xlsx);
        const QJsonArray sheet = book.value(QStringLiteral("欠费名单")).toArray();
        // Four rows: the header, the two owing children, and the totals.
        QCOMPARE(sheet.size(), 4); // the header, two children, the totals
        const QString pdf = f.data.path(QStringLiteral("screen.pdf"));
        f.data.prompter.files.enqueue(pdf);
        QVERIFY(screen.savePdf());

        // Runs the built program against this test's data folder, waiting up to 60 seconds. It
        // returns the exit code and, when asked, the standard error.
        const auto run = [&](const QStringList& arguments, QByteArray* err = nullptr) {
            QProcess command;
            command.start(QStringLiteral(SHOUJU_EXE), arguments + QStringList{"--data-dir", ctx.programFolder});
            command.waitForFinished(60000);
            if (err)
                *err = command.readAllStandardError();
            return command.exitCode();
        };
        QByteArray said;
        // The command's sheets must equal the screen's export, both the list and the per-class
        // sheet.
        QCOMPARE(run({"--arrears", f.data.path("cmd.xlsx"), "--period", "全部"}, &said), 0);
        QVERIFY2(said.contains("2 children owe 4400.00"), said.constData());
        QCOMPARE(test::workbookSheets(f.data.path("cmd.xlsx")).value(QStringLiteral("欠费名单")), book.value(QStringLiteral("欠费名单")));
        QCOMPARE(test::workbookSheets(f.data.path("cmd.xlsx")).value(QStringLiteral("按班级")), book.value(QStringLiteral("按班级")));
        QCOMPARE(run({"--arrears", f.data.path("cmd.pdf"), "--period", "全部"}), 0);
        QCOMPARE(wordsOf(f.data.path("cmd.pdf")), wordsOf(pdf));
        for (const QString& word : {QStringLiteral("欠费名单"), QStringLiteral("李小红"), QStringLiteral("1400.00"),
                                    QStringLiteral("4400.00")})
            QVERIFY2(test::pdfText(pdf).contains(word), qPrintable(word));
        // One month, one class: September alone.
        QCOMPARE(run({"--arrears", f.data.path("sep.xlsx"), "--period", "2026-09", "--class", "大一班"}, &said), 0);
        // September alone: 1000 against the 1200 bill leaves 200, and the unpaid child owes 1500,
        // which makes 1700.
        QVERIFY2(said.contains("2 children owe 1700.00"), said.constData());
        // Month 13, a .txt output, an unknown child, and from after to. Each must exit with 1 and
        // leave no output file behind.
        for (const QStringList& wrong :
             {QStringList{"--arrears", f.data.path("no.pdf"), "--period", "2026-13"},
              QStringList{"--arrears", f.data.path("no.txt"), "--period", "2026-09"},
              QStringList{"--statement", f.data.path("no.pdf"), "--child", "无名", "--from", "2026-09-01", "--to", "2026-10-31"},
              QStringList{"--statement", f.data.path("no.pdf"), "--child", "张小明", "--from", "2026-10-31", "--to", "2026-09-01"}}) {
            QCOMPARE(run(wrong), 1);
            QVERIFY(!QFile::exists(f.data.path("no.pdf")));
        }

        // 李小红's statement: two bills, the receipt, 1400 still owed.
        lines->setCurrentCell(0, 1);
        screen.openStatement();
        StatementScreen* statement = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QStringLiteral("statement"))
                statement = qobject_cast<StatementScreen*>(w);
        QVERIFY(statement);
        statement->findChild<QDateEdit*>(QStringLiteral("statementFrom"))->setDate(QDate(2026, 9, 1));
        statement->findChild<QDateEdit*>(QStringLiteral("statementTo"))->setDate(QDate(2026, 10, 31));
        auto* rows = statement->findChild<QTableWidget*>(QStringLiteral("statementLines"));
        // The screen adds opening and closing rows around the two bills and the receipt, while the
        // command counts only those three lines.
        QCOMPARE(rows->rowCount(), 5); // opening, September, the receipt, October, closing
        QCOMPARE(cell(rows, 2, 1), QStringLiteral("收据 A0002"));
        // Column 5 of the closing row shows the balance still owed.
        QCOMPARE(cell(rows, 4, 5), QStringLiteral("欠 1400.00"));
        const QString statementBook = f.data.path(QStringLiteral("statement.xlsx"));
        f.data.prompter.files.enqueue(statementBook);
        QVERIFY(statement->exportWorkbook());
        QCOMPARE(run({"--statement", f.data.path("cmd-statement.xlsx"), "--child", "李小红", "--from", "2026-09-01", "--to",
                      "2026-10-31"},
                     &said),
                 0);
        QVERIFY2(said.contains("3 lines, balance 1400.00"), said.constData());
        QCOMPARE(test::workbookSheets(f.data.path("cmd-statement.xlsx")).value(QStringLiteral("对账单")),
                 test::workbookSheets(statementBook).value(QStringLiteral("对账单")));
        const QString statementPdf = f.data.path(QStringLiteral("statement.pdf"));
        f.data.prompter.files.enqueue(statementPdf);
        QVERIFY(statement->savePdf());
        QCOMPARE(run({"--statement", f.data.path("cmd-statement.pdf"), "--child", "李小红", "--from", "2026-09-01",
                      "--to", "2026-10-31"}),
                 0);
        QCOMPARE(wordsOf(f.data.path("cmd-statement.pdf")), wordsOf(statementPdf));
        statement->close();
    }
};

QTEST_MAIN(TestArrears)
#include "test_arrears.moc"
