// Voided and reversed receipts, and counted prints: what every total, report,
// export and printed page makes of them, on real files and real screens.
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/print/BatchReceipts.h"
#include "core/print/ReceiptRenderer.h"
#include "core/reports/BookReport.h"
#include "core/reports/FeeReport.h"
#include "core/reports/PaymentHistory.h"
#include "core/reports/SearchExport.h"
#include "core/stores/ListSearch.h"
#include "core/stores/ReceiptBooks.h"
#include "core/stores/ReceiptList.h"
#include "core/stores/ReceiptStore.h"
#include "screens/receipts/ReceiptBooksScreen.h"
#include "screens/receipts/ReceiptEditor.h"
#include "screens/receipts/ReceiptListScreen.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "support/PdfProbe.h"
#include "support/ReceiptFixture.h"
#include "ui/ListScreen.h"
#include "ui/ScreenRegistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>
#include <QLabel>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QPointer>
#include <QtTest>

using namespace shouju;
using shouju::test::ReceiptFixture;
using shouju::test::lines;
using shouju::test::openList;

namespace {

// Builds a receipt dated 2026-03-05 in class 大班 whose first fee slot and total both hold fee, with
// the other five fee slots empty. The capital-numeral total is a fixed text, not derived from fee.
ReceiptRecord receipt(const QString& number, const QString& name, const QString& fee)
{
    ReceiptRecord r;
    r.DanHao = number;
    r.DanDate = QStringLiteral("2026-03-05");
    r.XinName = name;
    r.BanJi = QStringLiteral("大班");
    r.fei = {fee, QString(), QString(), QString(), QString(), QString()};
    r.zongE = fee;
    r.DXzongE = QStringLiteral("（大写）");
    return r;
}

// Passed as the activity stamp of each change the tests make through the store.
const ActivityStamp kStamp{QStringLiteral("2026-03-05 10:00:00"), QStringLiteral("admin")};

// Writes r as a new receipt (id 0) through a fresh connection and returns the new row's id.
qint64 save(ReceiptFixture& f, const ReceiptRecord& r)
{
    Database db(f.data.ctx.databasePath);
    db.open(nullptr);
    return ReceiptStore(db.connection()).writeReceipt(0, r, &kStamp).id;
}

QString registerState(ReceiptFixture& f, const QString& number)
{
    Database db(f.data.ctx.databasePath);
    db.open(nullptr);
    const auto entry = ReceiptStore(db.connection()).registered(number);
    return entry ? entry->state : QStringLiteral("<none>");
}

// Every ActivityLog row as Action|Summary, oldest first by ID; tests look for a line with
// contains.
QStringList logActions(ReceiptFixture& f)
{
    Database db(f.data.ctx.databasePath);
    db.open(nullptr);
    QSqlQuery query(db.connection());
    query.exec(QStringLiteral("select Action, Summary from ActivityLog order by ID"));
    QStringList lines;
    while (query.next())
        lines << query.value(0).toString() + u'|' + query.value(1).toString();
    return lines;
}

// Selects the line of that key and presses the button.
void act(ListScreen* list, qint64 key, const QString& button)
{
    auto* view = list->findChild<QListView*>(QStringLiteral("ShowSoList"));
    // Clearing first means only the rows of key are acted on; a key absent from the model leaves
    // nothing selected.
    view->clearSelection();
    for (int row = 0; row < list->model()->rowCount(); ++row)
        if (list->model()->keyAt(row) == key)
            view->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
    // The button is clicked with the mouse, and the helper then waits for the search the action
    // starts to end.
    QTest::mouseClick(list->findChild<QPushButton*>(button), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([list] { return !list->isSearching(); }));
}

// The cells of the workbook's first sheet as texts, read by openpyxl.
QJsonArray workbookCells(const QString& path)
{
    // Runs /usr/bin/python3 with openpyxl, passing the path as the script's argument; an empty
    // cell becomes an empty string.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, openpyxl\n"
                                 "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                                 "print(json.dumps([[('' if c.value is None else str(c.value)) for c in row] "
                                 "for row in ws.iter_rows()]))\n"),
                  path});
    // Waits at most 60 seconds for the script.
    python.waitForFinished(60000);
    // Output that is not a JSON array, for example when the script fails, gives an empty array.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

// Every sheet of the workbook, its cells as texts, read by openpyxl.
QJsonObject workbookSheets(const QString& path)
{
    // Reads every sheet the same way, keyed by sheet title; output that is not a JSON object gives
    // an empty object.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json, sys, openpyxl\n"
                                 "book = openpyxl.load_workbook(sys.argv[1])\n"
                                 "print(json.dumps({ws.title: [[('' if c.value is None else str(c.value)) for c in row] "
                                 "for row in ws.iter_rows()] for ws in book.worksheets}))\n"),
                  path});
    python.waitForFinished(60000);
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// Saves a receipt under the number the program proposes, as "新开收据" does.
QString saveProposed(Database& db, const QString& name, const QString& fee)
{
    ReceiptStore store(db.connection());
    // The proposed number comes from NextDanHao.
    ReceiptRecord r = receipt(store.NextDanHao(), name, fee);
    QString number;
    // writeNewProposed puts the number it used into number; that number is returned only when the
    // outcome is Saved, otherwise an empty string.
    return store.writeNewProposed(r, &kStamp, &number).kind == SaveOutcome::Saved ? number : QString();
}

} // namespace

// Most receipts here are written through ReceiptStore with kStamp. Slots that need hundreds of
// rows insert into DanBiao directly inside one transaction.
class TestReceiptState : public QObject
{
    Q_OBJECT

private slots:
    // Three receipts of 300, 200 and 150: the 200 voided, the 150 reversed.
    // Every total then counts 300; each line says what became of it.
    void voidedAndReversedReceiptsInEveryTotal()
    {
        ReceiptFixture f; // today is 2026-03-05
        // The totals are 300, 200 and 150.50. Once 200 is voided and 150.50 reversed by −150.50,
        // the sum of what counts is 300 + 150.50 − 150.50 = 300.
        save(f, receipt(QStringLiteral("00001"), QStringLiteral("张三"), QStringLiteral("300")));
        const qint64 b = save(f, receipt(QStringLiteral("00002"), QStringLiteral("李四"), QStringLiteral("200")));
        const qint64 c = save(f, receipt(QStringLiteral("00003"), QStringLiteral("王五"), QStringLiteral("150.5")));
        // 李四 is registered as a child so that the payment history below has a YouID to look up.
        f.addChild(QStringLiteral("李四"), QStringLiteral("ls"), QStringLiteral("大班"));
        ListScreen* list = openList(f);
        QVERIFY(list);

        // Voiding asks for a reason through a text prompt, and the queued text answers it.
        f.data.prompter.texts.enqueue(QStringLiteral("写错了姓名"));
        act(list, b, QStringLiteral("voidReceipt"));
        // The question names the receipt that goes, as 红冲's does.
        QVERIFY2(f.data.prompter.questions.last().contains(QStringLiteral("收据 00002（李四，合计 200）")),
                 qPrintable(f.data.prompter.questions.last()));
        f.data.prompter.answers.enqueue(true);
        // Reversing asks yes or no. The reversal receipt takes the next free number, 00004.
        act(list, c, QStringLiteral("reverseReceipt"));
        QVERIFY2(f.data.prompter.messages.contains(QStringLiteral("已开出红冲收据 00004。")),
                 qPrintable(f.data.prompter.messages.join(u'\n')));

        const QStringList shown = lines(list);
        QVERIFY2(shown.size() == 4, qPrintable(shown.join(u'\n')));
        // Newest first: the reversal, then the reversed 00003, the voided 00002 and the plain
        // 00001. Each state mark is appended to the ID field; the plain line has none, so no '）（'
        // appears in it.
        QVERIFY2(shown[0].contains(QStringLiteral("00004 -- 大班 -- 王五 -- -150.50元")) &&
                     shown[0].endsWith(QStringLiteral("（红冲） -- （未记录）")),
                 qPrintable(shown[0]));
        QVERIFY2(shown[1].endsWith(QStringLiteral("%1（已红冲） -- （未记录）").arg(c)), qPrintable(shown[1]));
        QVERIFY2(shown[2].contains(QStringLiteral("200元")) &&
                     shown[2].endsWith(QStringLiteral("%1（作废） -- （未记录）").arg(b)),
                 qPrintable(shown[2]));
        QVERIFY2(!shown[3].contains(QStringLiteral("）（")) && shown[3].endsWith(QStringLiteral(" -- （未记录）")),
                 qPrintable(shown[3]));
        // Four lines but a total of 300: the voided 200 is left out and the reversal cancels the
        // 150.50.
        QCOMPARE(list->findChild<QLabel*>(QStringLiteral("Label3_1"))->text(),
                 QStringLiteral("当前页面记录统计：4个  金额统计：300元"));

        // The reversal: amounts negated, capital numerals of a negative amount, the original named.
        Database db(f.data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        ReceiptStore store(db.connection());
        // Model row 0 is the reversal, which has the newest key.
        const auto reversal = store.load(list->model()->keyAt(0));
        QVERIFY(reversal);
        QCOMPARE(reversal->fei[0], QStringLiteral("-150.50"));
        QCOMPARE(reversal->zongE, QStringLiteral("-150.50"));
        // The negative total is written in capital numerals with a leading 负.
        QCOMPARE(reversal->DXzongE, QStringLiteral("负壹佰伍拾零元 伍角零分"));
        QCOMPARE(reversal->BeiZhu, QStringLiteral("红冲 原单号 00003"));

        FeeReport report;
        QVERIFY(buildFeeReport(f.data.ctx.databasePath, f.data.ctx.settingsPath, QDate(2026, 3, 1), QDate(2026, 3, 31),
                               ReportGrouping::Class, &report)
                    .ok);
        // 30000 fen is 300 yuan. The three receipts counted are 00001, 00003 and its reversal
        // 00004.
        QCOMPARE(report.sum.total, Money::fromFen(30000));
        QCOMPARE(report.sum.receipts, 3); // the voided one is not among them

        PaymentHistory history;
        QString name;
        QSqlQuery child(db.connection());
        QVERIFY(child.exec(QStringLiteral("select YouID from you where XinName='李四'")) && child.next());
        const qint64 childId = child.value(0).toLongLong();
        child.finish(); // no read left open across the list's own changes
        // 李四's only receipt is voided, so the history has one row, a zero sum and one voided
        // receipt.
        QVERIFY(paymentHistory(f.data.ctx.databasePath, f.data.ctx.settingsPath, childId, &history, &name).ok);
        QCOMPARE(history.table.rows.size(), std::size_t(1));
        QCOMPARE(history.sum, Money());
        QCOMPARE(history.voided, 1);

        const QString xlsx = f.data.path(QStringLiteral("收据.xlsx"));
        // An empty key and ID export every receipt. The state is in column 20 and the amount total
        // in column 11 of the last row.
        QVERIFY(exportReceiptSearch(f.data.ctx.databasePath, f.data.ctx.settingsPath, {}, {}, xlsx).ok);
        const QJsonArray cells = workbookCells(xlsx);
        QCOMPARE(cells.size(), 6); // header, four receipts, totals
        QCOMPARE(cells[0].toArray()[20].toString(), QStringLiteral("状态"));
        QStringList states;
        for (int r = 1; r <= 4; ++r)
            states << cells[r].toArray()[20].toString();
        QCOMPARE(states, (QStringList{QStringLiteral("红冲"), QStringLiteral("已红冲"), QStringLiteral("作废"), QString()}));
        // The totals row sums only what counts: 300.
        QCOMPARE(cells[5].toArray()[11].toString().toDouble(), 300.0);

        // The register keeps the voided number as such, even once its receipt is deleted.
        QCOMPARE(registerState(f, QStringLiteral("00002")), QStringLiteral("作废"));
        f.data.prompter.answers.enqueue(true);
        act(list, b, QStringLiteral("delYES"));
        // Deleting the voided receipt leaves its number registered as voided.
        QCOMPARE(registerState(f, QStringLiteral("00002")), QStringLiteral("作废"));
        // 00005 is next because the reversal took 00004, even with 00002's row gone.
        QCOMPARE(store.NextDanHao(), QStringLiteral("00005"));
        // The void's log line carries number, name, total and the reason typed; the reversal's
        // carries its own number, the negative total and its note.
        QVERIFY(logActions(f).contains(QStringLiteral("作废收据|单号 00002，姓名 李四，合计 200；原因：写错了姓名")));
        QVERIFY(logActions(f).contains(QStringLiteral("红冲收据|单号 00004，姓名 王五，合计 -150.50；红冲 原单号 00003")));

        // Brought back from the recycle bin, it is still voided.
        QSqlQuery recycled(db.connection());
        // The one recycled row is 00002's, and it is restored by its RecycleID.
        QVERIFY(recycled.exec(QStringLiteral("select RecycleID from DanBiao_deleted")) && recycled.next());
        QVERIFY(restoreRows(db.connection(), QStringLiteral("DanBiao"), {recycled.value(0).toLongLong()}, kStamp).ok);
        // The void survives deletion and restore, and the register state is unchanged by the round
        // trip.
        QVERIFY(store.status(b)->voided());
        QCOMPARE(registerState(f, QStringLiteral("00002")), QStringLiteral("作废"));
    }

    // What may not be done to a voided or reversed receipt, each refused with its reason and nothing changed.
    void refusedChanges_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("said");
        // action is void:<reason>, reverse or edit; target names one of the prepared receipts;
        // said is part of the expected refusal message. In this row the reason after 'void:' is
        // empty.
        QTest::newRow("void without a reason") << "void:" << "plain" << "原因";
        QTest::newRow("void twice") << "void:重复" << "voided" << "已经作废";
        QTest::newRow("void a reversed receipt") << "void:错了" << "reversed" << "已经红冲";
        QTest::newRow("reverse a voided receipt") << "reverse" << "voided" << "已作废";
        QTest::newRow("reverse twice") << "reverse" << "reversed" << "已经红冲过";
        QTest::newRow("reverse a reversal") << "reverse" << "reversal" << "红冲收据不能再红冲";
        // The total 三百 is no number, so it cannot be negated for a reversal.
        QTest::newRow("reverse a total that is no number") << "reverse" << "text total" << "不是数字";
        QTest::newRow("edit a voided receipt") << "edit" << "voided" << "已作废，不能修改";
        QTest::newRow("edit a reversed receipt") << "edit" << "reversed" << "已红冲，不能修改";
        QTest::newRow("edit a reversal") << "edit" << "reversal" << "红冲收据，不能修改";
    }
    // Prepares one plain receipt, one voided, one reversed with its reversal, and one with a text
    // total. It then tries the row's action and checks both the refusal message and that no stored
    // field changed.
    void refusedChanges()
    {
        QFETCH(QString, action);
        QFETCH(QString, target);
        QFETCH(QString, said);
        ReceiptFixture f;
        Database db(f.data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        ReceiptStore store(db.connection());
        const qint64 plain = store.writeReceipt(0, receipt("00001", "张三", "300"), &kStamp).id;
        const qint64 voided = store.writeReceipt(0, receipt("00002", "李四", "200"), &kStamp).id;
        const qint64 reversed = store.writeReceipt(0, receipt("00003", "王五", "100"), &kStamp).id;
        const qint64 text = store.writeReceipt(0, receipt("00004", "赵六", "三百"), &kStamp).id;
        // Voided with the reason 错了 before the refused action is tried.
        QVERIFY(store.voidReceipts({voided}, QStringLiteral("错了"), kStamp).ok);
        QString number;
        // The reversal's id becomes a target of its own; number receives its receipt number.
        const qint64 reversal = store.reverseReceipt(reversed, kStamp, &number).id;
        QVERIFY(reversal > 0);
        const QMap<QString, qint64> ids = {{"plain", plain}, {"voided", voided}, {"reversed", reversed},
                                           {"reversal", reversal}, {"text total", text}};
        const auto everything = [&] {
            QSqlQuery query(db.connection());
            // Concatenates key, number, total, VoidedAt and ReversalOf for each row and joins the
            // rows with ';'. The void, reversal or edit tried below would each change this text.
            query.exec(QStringLiteral("select group_concat(x, ';') from (select DanBiaoID || DanHao || zongE || "
                                      "coalesce(VoidedAt, '') || coalesce(ReversalOf, '') as x from DanBiao left join "
                                      "ReceiptState using (DanBiaoID) order by DanBiaoID)"));
            return query.next() ? query.value(0).toString() : QString();
        };
        const QString before = everything();
        const qint64 id = ids.value(target);
        QString message;
        if (action.startsWith(QStringLiteral("void:"))) {
            // The batch holds the plain receipt as well as the target, so refusing the target must
            // refuse the whole batch.
            const Status done = store.voidReceipts({plain, id}, action.mid(5), kStamp);
            QVERIFY(!done.ok);
            message = done.message;
        } else if (action == QStringLiteral("reverse")) {
            const SaveOutcome done = store.reverseReceipt(id, kStamp, &number);
            QCOMPARE(done.kind, SaveOutcome::Failed);
            message = done.message;
        } else {
            ReceiptRecord changed = *store.load(id);
            // The edit changes only the total, and the store must refuse to save it.
            changed.zongE = QStringLiteral("1");
            const SaveOutcome done = store.writeReceipt(id, changed, &kStamp);
            QCOMPARE(done.kind, SaveOutcome::Failed);
            message = done.message;
        }
        QVERIFY2(message.contains(said), qPrintable(message));
        QCOMPARE(everything(), before); // the plain receipt of a refused batch is not voided either
    }

    // A voided receipt prints under a large 作废, its own texts unchanged beneath;
    // the editor shows it without letting it change.
    void aVoidedReceiptPrintsMarked()
    {
        ReceiptFixture f;
        const qint64 id = save(f, receipt(QStringLiteral("00001"), QStringLiteral("张三"), QStringLiteral("300")));
        // Lays out the one receipt from the database as it stands and writes it to a PDF named
        // name. An empty path means there was no single layout or the export failed.
        const auto pdfOf = [&](const QString& name) {
            Failure failure;
            const auto layouts = receiptLayouts(f.data.ctx.databasePath, f.data.ctx.settingsPath, {id}, &failure);
            const QString path = f.data.path(name);
            return layouts.size() == 1 && exportReceiptPdf(layouts[0], path).ok ? path : QString();
        };
        // Printed before the void, as a reference page without the mark.
        const QString plainPdf = pdfOf(QStringLiteral("plain.pdf"));
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            // The void goes through a connection of its own in a block, so that connection is
            // closed before the second layout reads the file.
            QVERIFY(ReceiptStore(db.connection()).voidReceipts({id}, QStringLiteral("重复开票"), kStamp).ok);
        }
        const QString voidedPdf = pdfOf(QStringLiteral("voided.pdf"));
        QVERIFY(!plainPdf.isEmpty() && !voidedPdf.isEmpty());
        const QString plainText = test::pdfText(plainPdf);
        const QString voidedText = test::pdfText(voidedPdf);
        // Set at a slant, the mark's two characters come out of the text layer one by one.
        QVERIFY(!plainText.contains(u'作') && !plainText.contains(u'废'));
        QVERIFY2(voidedText.contains(u'作') && voidedText.contains(u'废'), qPrintable(voidedText));
        // The receipt's own name, number and total are still in the text beneath the mark.
        for (const QString& own : {QStringLiteral("张三"), QStringLiteral("00001"), QStringLiteral("300")})
            QVERIFY(voidedText.contains(own));
        // Ink where the plain receipt has none: the mark's strokes about the block's middle.
        const QImage plainPage = test::pdfPage(plainPdf);
        const QImage voidedPage = test::pdfPage(voidedPdf);
        // A pixel counts when the voided page is at least 41 gray levels darker there than the
        // plain page (gray + 40 < plain gray). The loops walk the plain page's size.
        int darker = 0;
        for (int y = 0; y < plainPage.height(); ++y)
            for (int x = 0; x < plainPage.width(); ++x)
                darker += qGray(voidedPage.pixel(x, y)) + 40 < qGray(plainPage.pixel(x, y));
        // More than 2000 such pixels show that the mark is drawn as ink, not only present as text.
        QVERIFY2(darker > 2000, qPrintable(QString::number(darker)));

        // Opened for a correction, nothing can be changed or saved.
        f.data.ctx.currentReceiptId = id;
        ReceiptEditor* editor = f.newReceipt();
        // The editor opens from currentReceiptId; the id is set again after it opens so that
        // load() reads this receipt.
        f.data.ctx.currentReceiptId = id;
        editor->load();
        // The title names the void together with its reason.
        QVERIFY(editor->windowTitle().contains(QStringLiteral("已作废：重复开票")));
        QVERIFY(!editor->findChild<QPushButton*>(QStringLiteral("Save_0"))->isEnabled());
        QVERIFY(!editor->findChild<QPushButton*>(QStringLiteral("voidReceipt"))->isEnabled());
        QVERIFY(editor->findChild<QLineEdit*>(QStringLiteral("XinName_0"))->isReadOnly());
    }

    // Every print is counted; from the second on the paper says 补打 (unless
    // the office turned it off) and the log says 补打收据. Batch prints count too.
    void printsAreCounted_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("marked");
        // setting is written to kReprintMark unless it is empty; marked says whether prints after
        // the first must carry the reprint mark. The empty row leaves the setting unset, so it
        // tests the default.
        QTest::newRow("mark by default") << QString() << true;
        QTest::newRow("mark turned off") << "0" << false;
    }
    void printsAreCounted()
    {
        QFETCH(QString, setting);
        QFETCH(bool, marked);
        ReceiptFixture f;
        if (!setting.isEmpty())
            QVERIFY(WriteSetting(setting::kMain, setting::kReprintMark, setting, f.data.ctx.settingsPath));
        const qint64 id = save(f, receipt(QStringLiteral("00001"), QStringLiteral("张三"), QStringLiteral("300")));
        f.data.ctx.currentReceiptId = id;
        // The print form registered as showform loads the receipt in currentReceiptId.
        auto* form = f.frame->screens().get<ReceiptPrintForm>(QStringLiteral("showform"));
        form->load();
        // Before any print the form shows no reprint mark.
        QVERIFY(!form->layoutModel().reprint);
        QVERIFY(form->printAction(0));
        QCOMPARE(form->layoutModel().reprint, marked); // the screen shows what the next print will
        QVERIFY(form->printAction(0));
        f.data.prompter.answers.enqueue(true); // all to the printer
        // printSearch takes the id as the DanID text with an empty key, so this one receipt is
        // printed a third time.
        printSearch(f.data.ctx, QString::number(id), QString());
        // Three pages reached the fixture's printer: the first unmarked, and the next two marked
        // as the setting says.
        QCOMPARE(f.printer.printed.size(), std::size_t(3));
        QCOMPARE(f.printer.printed[0].reprint, false);
        QCOMPARE(f.printer.printed[1].reprint, marked);
        QCOMPARE(f.printer.printed[2].reprint, marked);
        QCOMPARE(f.printer.printed[2].receiptId, id);

        Database db(f.data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        // The print count is 3, one for each print, the batch print included.
        QCOMPARE(ReceiptStore(db.connection()).status(id)->printCount, 3);
        const QStringList log = logActions(f);
        QVERIFY(log.contains(QStringLiteral("打印收据|单号 00001，姓名 张三，合计 300")));
        // Reprints are logged as 补打收据 with their ordinal; the first print is logged as 打印收据
        // without one.
        QVERIFY(log.contains(QStringLiteral("补打收据|单号 00001，姓名 张三，合计 300；第 2 次打印")));
        QVERIFY(log.contains(QStringLiteral("补打收据|单号 00001，姓名 张三，合计 300；第 3 次打印")));

        // Deleting it asks with the print named and 作废 suggested; its number stays taken.
        ListScreen* list = openList(f);
        QVERIFY(list);
        f.data.prompter.answers.enqueue(true);
        // Once its question is accepted, a printed receipt is deleted.
        act(list, id, QStringLiteral("delYES"));
        QVERIFY2(f.data.prompter.questions.last().contains(QStringLiteral("已经打印过（00001）")) &&
                     f.data.prompter.questions.last().contains(QStringLiteral("作废")),
                 qPrintable(f.data.prompter.questions.last()));
        // The register keeps the number as 已删除, so NextDanHao moves past it to 00002 even though
        // the table is empty.
        QCOMPARE(registerState(f, QStringLiteral("00001")), QStringLiteral("已删除"));
        QCOMPARE(ReceiptStore(db.connection()).NextDanHao(), QStringLiteral("00002"));
    }

    // A batch is read a page at a time: the layouts come in the order asked,
    // across pages, a key whose receipt is gone left out, each with its own marks.
    void aBatchKeepsItsOrderAcrossPages()
    {
        ReceiptFixture f;
        std::vector<qint64> keys;
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery query(db.connection());
            QVERIFY(query.exec(QStringLiteral("BEGIN")));
            for (int i = 1; i <= 600; ++i) {
                query.prepare(QStringLiteral("insert into DanBiao (DanHao, XinName, zongE) values (?, ?, '1')"));
                // Numbers are zero-padded to five digits, so 1 becomes 00001.
                query.addBindValue(QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
                query.addBindValue(QStringLiteral("孩子%1").arg(i));
                QVERIFY(query.exec());
                // Each new key goes to the front, so keys[i] is the receipt numbered 600 − i.
                keys.insert(keys.begin(), query.lastInsertId().toLongLong()); // newest first
            }
            QVERIFY(query.exec(QStringLiteral("COMMIT")));
            // keys[1] is 00599, the only receipt given the void mark.
            QVERIFY(ReceiptStore(db.connection()).voidReceipts({keys[1]}, QStringLiteral("错"), kStamp).ok);
        }
        // A key with no receipt is put at index 300, and the keys after it shift up by one.
        keys.insert(keys.begin() + 300, 999999); // no such receipt
        Failure failure;
        // Asked for 601 keys, receiptLayouts returns 600 layouts and no failure, because the
        // missing key is skipped.
        const auto layouts = receiptLayouts(f.data.ctx.databasePath, f.data.ctx.settingsPath, keys, &failure);
        QCOMPARE(failure.number, int(ErrNone));
        QCOMPARE(layouts.size(), std::size_t(600));
        QCOMPARE(layouts.front().find(QStringLiteral("NOtitle_1"))->text, QStringLiteral("00600"));
        // With the missing key left out, layout 300 comes from the original keys[300], numbered
        // 600 − 300 = 00300.
        QCOMPARE(layouts[300].find(QStringLiteral("NOtitle_1"))->text, QStringLiteral("00300"));
        QCOMPARE(layouts.back().find(QStringLiteral("NOtitle_1"))->text, QStringLiteral("00001"));
        // Only layout 1, for 00599, carries the void.
        QVERIFY(!layouts[0].voided && layouts[1].voided && !layouts[2].voided);
    }

    // Deleting and bringing back many receipts at once: every row, every log line, across pieces.
    void manyDeletedAndBroughtBack()
    {
        ReceiptFixture f;
        Database db(f.data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        std::vector<qint64> keys;
        {
            QSqlQuery query(db.connection());
            QVERIFY(query.exec(QStringLiteral("BEGIN")));
            // 1100 rows go in under one transaction; row 7's name holds a line break.
            for (int i = 1; i <= 1100; ++i) {
                query.prepare(QStringLiteral("insert into DanBiao (DanHao, XinName, zongE) values (?, ?, '1')"));
                query.addBindValue(QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
                query.addBindValue(i == 7 ? QStringLiteral("两行\n名字") : QStringLiteral("孩子%1").arg(i));
                QVERIFY(query.exec());
                keys.push_back(query.lastInsertId().toLongLong());
            }
            QVERIFY(query.exec(QStringLiteral("COMMIT")));
        }
        // Reads one integer from sql, or gives -1 when the query fails or returns no row.
        const auto count = [&db](const QString& sql) {
            QSqlQuery query(db.connection());
            return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
        };
        // deleteRows gets the list definition and every key at once. Each row moves to
        // DanBiao_deleted and gets its own log line.
        QVERIFY(deleteRows(db.connection(), receiptListDefinition(), keys, kStamp).ok);
        QCOMPARE(count(QStringLiteral("select count(*) from DanBiao")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from DanBiao_deleted")), 1100);
        QCOMPARE(count(QStringLiteral("select count(*) from ActivityLog where Action = '删除收据'")), 1100);
        // In the summary of the row whose name has a line break, the break appears as a space.
        QCOMPARE(count(QStringLiteral("select count(*) from ActivityLog where Summary = '单号 00007，姓名 两行 名字，合计 1'")),
                 1);
        std::vector<qint64> recycled;
        {
            QSqlQuery query(db.connection());
            QVERIFY(query.exec(QStringLiteral("select RecycleID from DanBiao_deleted")));
            while (query.next())
                recycled.push_back(query.value(0).toLongLong());
        }
        // Restored by RecycleID, the table is back to 1100 rows and the recycle table is empty.
        QVERIFY(restoreRows(db.connection(), QStringLiteral("DanBiao"), recycled, kStamp).ok);
        QCOMPARE(count(QStringLiteral("select count(*) from DanBiao")), 1100);
        QCOMPARE(count(QStringLiteral("select count(*) from DanBiao_deleted")), 0);
        QCOMPARE(count(QStringLiteral("select count(*) from ActivityLog where Action = '恢复收据'")), 1100);
        QCOMPARE(count(QStringLiteral("select min(DanBiaoID) from DanBiao")), int(keys.front())); // under their old keys
    }

    // A book of twenty numbers with receipts, voids and a deletion: the
    // numbering follows it and moves on to the next book, the 核销 report
    // accounts for every number (screen, workbook and command alike), and the
    // book is marked 已核销 only once no number is left unused.
    void receiptBooks()
    {
        ReceiptFixture f;
        Database db(f.data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        ReceiptStore store(db.connection());
        QCOMPARE(store.NextDanHao(), QStringLiteral("00001")); // no book: as ever

        {
            // Escape leaves a typed range alone, and closes the window once nothing is typed.
            QPointer<ReceiptBooksScreen> closing = new ReceiptBooksScreen(f.data.ctx);
            // This screen exists only for the Escape check. QPointer turns null once the window is
            // deleted after closing.
            closing->show();
            QVERIFY(QTest::qWaitForWindowExposed(closing));
            auto* first = closing->findChild<QLineEdit*>(QStringLiteral("bookFirst"));
            first->setText(QStringLiteral("00001"));
            QTest::keyClick(first, Qt::Key_Escape);
            QVERIFY(closing->isVisible());
            first->clear();
            QTest::keyClick(first, Qt::Key_Escape);
            // Escape with an empty box closes the window, and the widget is deleted, which nulls
            // the QPointer.
            QTRY_VERIFY(!closing);
        }
        // The screen the rest of the slot drives; it is deleted at the end.
        auto* screen = new ReceiptBooksScreen(f.data.ctx);
        screen->load();
        // Types a range and a receiver into the form and presses addBook. A refusal comes back as
        // a prompter message.
        const auto typeBook = [&](const QString& first, const QString& last) {
            screen->findChild<QLineEdit*>(QStringLiteral("bookFirst"))->setText(first);
            screen->findChild<QLineEdit*>(QStringLiteral("bookLast"))->setText(last);
            screen->findChild<QLineEdit*>(QStringLiteral("bookReceiver"))->setText(QStringLiteral("王老师"));
            QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("addBook")), Qt::LeftButton);
        };
        // A number typed by hand before the book was registered stays taken.
        QVERIFY(store.writeReceipt(0, receipt(QStringLiteral("00101"), QStringLiteral("旧"), QStringLiteral("1")), &kStamp).id);
        // Book 00001–00020 is registered, and 00101, outside it, does not move the proposed
        // number.
        typeBook(QStringLiteral("00001"), QStringLiteral("00020"));
        QCOMPARE(screen->books().size(), std::size_t(1));
        QCOMPARE(store.NextDanHao(), QStringLiteral("00001")); // the book, not after 00101

        std::vector<qint64> keys;
        // Eighteen receipts of 100 take 00001 to 00018 in turn; each key is the highest DanBiaoID
        // after its save.
        for (int i = 1; i <= 18; ++i) {
            QCOMPARE(saveProposed(db, QStringLiteral("孩子%1").arg(i), QStringLiteral("100")),
                     QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')));
            QSqlQuery key(db.connection());
            QVERIFY(key.exec(QStringLiteral("select max(DanBiaoID) from DanBiao")) && key.next());
            keys.push_back(key.value(0).toLongLong());
        }
        QVERIFY(store.voidReceipts({keys[2], keys[6]}, QStringLiteral("填错"), kStamp).ok); // 00003, 00007
        QVERIFY(deleteRows(db.connection(), receiptListDefinition(), {keys[4]}, kStamp).ok); // 00005

        BookReport report;
        // With no book text and no period, the report covers the one registered book, twenty
        // numbers.
        QVERIFY(buildBookReport(f.data.ctx.databasePath, f.data.ctx.settingsPath, QString(), std::nullopt,
                                std::nullopt, &report)
                    .ok);
        QCOMPARE(report.lines.size(), std::size_t(20));
        QStringList states;
        for (const BookReportLine& line : report.lines)
            states << line.number + u' ' + line.state;
        QCOMPARE(states.mid(2, 5), (QStringList{"00003 作废", "00004 有效", "00005 已删除", "00006 有效", "00007 作废"}));
        QCOMPARE(states.mid(18), (QStringList{"00019 未使用", "00020 未使用"}));
        // Of 18 used numbers, 2 are voided and 1 deleted, leaving 15 valid; 00019 and 00020 are
        // unused. The valid total is 15 × 100 = 1500, which is 150000 fen.
        const std::vector<std::pair<QString, qint64>> counts = {
            {"有效", 15}, {"作废", 2}, {"已删除", 1}, {"恢复时撤销", 0}, {"未使用", 2}};
        QCOMPARE(report.counts, counts);
        QCOMPARE(report.totals[0].second, Money::fromFen(150000));
        QCOMPARE(report.lines[2].note, QStringLiteral("原因：填错"));
        // For the deleted 00005 the name field still carries the name and the total.
        QCOMPARE(report.lines[4].name, QStringLiteral("孩子5 100"));

        // The workbook from the screen and the one from the command hold the same.
        f.data.prompter.files.enqueue(f.data.path(QStringLiteral("screen.xlsx")));
        // The screen asks for a file through the prompter, and the queued path answers it.
        QVERIFY(screen->saveReport());
        QProcess program;
        // Builds the same report from the program's command line, given the book range and the
        // fixture's data folder; the counts also go to standard error.
        program.start(QStringLiteral(SHOUJU_EXE), {QStringLiteral("--book-report"), f.data.path(QStringLiteral("cli.xlsx")),
                                                   QStringLiteral("--book"), QStringLiteral("00001-00020"),
                                                   QStringLiteral("--data-dir"), f.data.ctx.programFolder});
        QVERIFY(program.waitForFinished(60000));
        const QString said = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitCode(), 0);
        QVERIFY2(said.contains(QStringLiteral("有效 15, 作废 2, 已删除 1, 恢复时撤销 0, 未使用 2")), qPrintable(said));
        const QJsonObject sheets = workbookSheets(f.data.path(QStringLiteral("screen.xlsx")));
        // Both workbooks must hold the same sheets, cell by cell.
        QCOMPARE(sheets, workbookSheets(f.data.path(QStringLiteral("cli.xlsx"))));
        const QJsonArray summary = sheets.value(QStringLiteral("汇总")).toArray();
        // Summary row 1 holds the 15 valid receipts and their 1500.
        QCOMPARE(summary[1].toArray()[1].toString(), QStringLiteral("15"));
        QCOMPARE(summary[1].toArray()[2].toString(), QStringLiteral("1500"));
        QCOMPARE(summary[6].toArray()[1].toString(), QStringLiteral("20")); // 共计
        const QJsonArray numbers = sheets.value(QStringLiteral("逐号明细")).toArray();
        QCOMPARE(numbers.size(), 22); // header, twenty numbers, totals
        QCOMPARE(numbers[21].toArray()[5].toString().toDouble(), 1500.0); // the voided count nothing
        // A period keeps the receipts dated in it; the unused numbers have no date.
        QVERIFY(buildBookReport(f.data.ctx.databasePath, f.data.ctx.settingsPath, QStringLiteral("00001-00020"),
                                QDate(2026, 3, 5), QDate(2026, 3, 5), &report)
                    .ok);
        // Every used number is dated 2026-03-05, so 有效 and 作废 together make 15 + 2 = 17. The
        // unused numbers have no date and drop to 0.
        QCOMPARE(report.counts[0].second + report.counts[1].second, 17);
        QCOMPARE(report.counts[4].second, 0);

        // Not reconciled while numbers are unused; the second book takes over once the first is used up.
        QVERIFY(screen->findChild<QTableWidget*>(QStringLiteral("bookTable"))->rowCount() == 1);
        screen->findChild<QTableWidget*>(QStringLiteral("bookTable"))->selectRow(0);
        // Reconciling is refused while 00019 and 00020 are unused, and the message names them.
        QVERIFY(!screen->reconcileChosen());
        QVERIFY2(f.data.prompter.messages.last().contains(QStringLiteral("还有 2 个号码没有用过（00019、00020）")),
                 qPrintable(f.data.prompter.messages.last()));
        // 00015–00030 overlaps the first book and is refused; 00021–00040 follows it and is added.
        typeBook(QStringLiteral("00015"), QStringLiteral("00030"));
        QVERIFY(f.data.prompter.messages.last().contains(QStringLiteral("重叠")));
        typeBook(QStringLiteral("00021"), QStringLiteral("00040"));
        QCOMPARE(screen->books().size(), std::size_t(2));
        // The first book's last two numbers are used before the second book is touched.
        QCOMPARE(saveProposed(db, QStringLiteral("甲"), QStringLiteral("1")), QStringLiteral("00019"));
        QCOMPARE(saveProposed(db, QStringLiteral("乙"), QStringLiteral("1")), QStringLiteral("00020"));
        f.data.prompter.messages.clear();
        f.newReceipt();
        // With the first book full, a new receipt proposes the second book's first number and says
        // so in one message.
        QCOMPARE(f.text(QStringLiteral("DanHao")), QStringLiteral("00021"));
        QCOMPARE(f.data.prompter.messages,
                 QStringList{QStringLiteral("票据本 00001–00020 已用完，从下一本 00021–00040 开始。")});
        // Reloaded, the first book has no unused number left and can be reconciled. Its log line
        // counts 15 + 2 = 17 valid.
        screen->load();
        screen->findChild<QTableWidget*>(QStringLiteral("bookTable"))->selectRow(0);
        QVERIFY(screen->reconcileChosen());
        QCOMPARE(screen->books()[0].state(), QStringLiteral("已核销"));
        QVERIFY(logActions(f).contains(QStringLiteral("票据核销|票据本 00001–00020：有效 17，作废 2，已删除 1")));
        delete screen;
    }

    // What a book may not be.
    void aBookIsRefused_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("said");
        // Each row tries a second book against the existing 00001–00050; said is part of the
        // refusal message.
        QTest::newRow("letters") << "A0001" << "A0050" << "只能是数字";
        QTest::newRow("widths differ") << "0001" << "00050" << "位数要相同";
        QTest::newRow("backwards") << "00050" << "00001" << "小于";
        // 000001 to 020000 spans 20000 numbers, over the limit of 10000.
        QTest::newRow("too many") << "000001" << "020000" << "最多 10000 张";
        QTest::newRow("overlapping") << "00040" << "00060" << "重叠";
        // An empty range is refused as not being digits.
        QTest::newRow("empty") << "" << "" << "只能是数字";
    }
    // Registers 00001–00050, then tries the row's range. A refusal must leave exactly one book
    // listed.
    void aBookIsRefused()
    {
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, said);
        ReceiptFixture f;
        Database db(f.data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        ReceiptBooks books(db.connection());
        QVERIFY(books.add(QStringLiteral("00001"), QStringLiteral("00050"), QString(), QString(), kStamp).ok);
        const Status added = books.add(first, last, QString(), QString(), kStamp);
        QVERIFY(!added.ok);
        QVERIFY2(added.message.contains(said), qPrintable(added.message));
        ActionErrors errors;
        QCOMPARE(books.list(errors)->size(), std::size_t(1));
    }
};

// QTEST_MAIN creates the application object the screens need and runs each private slot in turn.
QTEST_MAIN(TestReceiptState)
#include "test_receiptstate.moc"
