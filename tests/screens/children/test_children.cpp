/*
 * Qt Test cases for the child register: the student number the editor proposes, a child's payment
 * history, the child editor (escape, duplicate names, saving, photos) and the searchable child
 * list with delete and restore. Each test builds its own ReceiptFixture, then either writes rows
 * straight into the you and DanBiao tables or clicks the frame's buttons to reach the screens by
 * name. Screens that ask something take their answer or file name from the fixture's prompter
 * queues, so each answer is enqueued before the click or call that asks for it. Results are read
 * back from widgets, the database, the activity log and saved files.
 */
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/reports/PaymentHistory.h"
#include "core/stores/ChildStore.h"
#include "core/stores/PhotoStore.h"
#include "core/text/Gbk.h"
#include "screens/children/ChildEditor.h"
#include "screens/children/PaymentHistoryScreen.h"
#include "support/PdfProbe.h"
#include "support/ReceiptFixture.h"
#include "ui/ListScreen.h"
#include "ui/RecycleBin.h"

#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QListWidget>
#include <QTableWidget>
#include <QtTest>

using namespace shouju;
using shouju::test::execSql;
using shouju::test::ReceiptFixture;

namespace {

// Clicks the frame's Comm1_3 button and fetches the screen registered as youEdit; qobject_cast
// gives null if that name holds another type, which is why some callers check the pointer before
// isVisible.
ChildEditor* newChild(ReceiptFixture& f)
{
    QTest::mouseClick(f.frame->findChild<QPushButton*>(QStringLiteral("Comm1_3")), Qt::LeftButton);
    return qobject_cast<ChildEditor*>(f.frame->screens().find(QStringLiteral("youEdit")));
}

// Same pattern as newChild, but the Comm1_2 button opens the youList screen.
ListScreen* openChildList(ReceiptFixture& f)
{
    QTest::mouseClick(f.frame->findChild<QPushButton*>(QStringLiteral("Comm1_2")), Qt::LeftButton);
    return qobject_cast<ListScreen*>(f.frame->screens().find(QStringLiteral("youList")));
}

// The editor's fields are line edits named Text1_0, Text1_1 and so on; a missing index yields
// null, and callers dereference it, so the index must exist.
QLineEdit* box(QWidget* screen, int index)
{
    return screen->findChild<QLineEdit*>(QStringLiteral("Text1_%1").arg(index));
}

// Clearing first makes the typed text replace what was there, such as the proposed student number
// in box 1, instead of being appended to it.
void setText(QLineEdit* edit, const QString& text)
{
    edit->clear();
    shouju::test::typeInto(edit, text);
}

// Inserts a child straight into the you table without the editor, returning the new row's id from
// lastInsertId; columns and values must match in count and order, since values are bound
// positionally.
qint64 addChild(ReceiptFixture& f, const QStringList& columns, const QStringList& values)
{
    Database db(f.data.ctx.databasePath);
    db.open(nullptr);
    QSqlQuery query(db.connection());
    QStringList quoted;
    // Each column name is double-quoted so a name like add, a SQL keyword, can be used as a
    // column.
    for (const QString& c : columns)
        quoted << QLatin1Char('"') + c + QLatin1Char('"');
    // For columns {"XinName","imgUrl"} this builds: insert into you ("XinName","imgUrl") values
    // (?,?).
    query.prepare(QStringLiteral("insert into you (%1) values (%2)")
                      .arg(quoted.join(u','), QStringList(columns.size(), QStringLiteral("?")).join(u',')));
    for (const QString& v : values)
        query.addBindValue(v);
    query.exec();
    return query.lastInsertId().toLongLong();
}

// Reads column 0 of every model row as display text; each row of the list is one whole line with
// its fields joined.
QStringList lines(const ListScreen* list)
{
    QStringList found;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        found << list->model()->index(row, 0).data().toString();
    return found;
}

// The search key may be a plain QLineEdit (DanID) or an editable combo (keyText); without either
// the fallback dereferences null.
void search(ListScreen* list, const QString& boxName, const QString& text)
{
    QLineEdit* edit = list->findChild<QLineEdit*>(boxName);
    if (!edit)
        edit = list->findChild<QComboBox*>(boxName)->lineEdit();
    setText(edit, text);
    // Waits until the list reports it is no longer searching; QVERIFY here ends only this helper
    // on failure, not the calling test.
    QVERIFY(QTest::qWaitFor([list] { return !list->isSearching(); }));
}

// A 40×50 picture of one colour, so later checks can tell two pictures apart by one pixel's
// channel.
void writePicture(const QString& path, QColor colour)
{
    QImage image(40, 50, QImage::Format_RGB32);
    image.fill(colour);
    QVERIFY(image.save(path));
}

// Command1 asks the prompter for a file, so the caller enqueues a path before clicking.
void clickBrowse(ChildEditor* editor)
{
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
}

} // namespace

class TestChildren : public QObject
{
    Q_OBJECT

private slots:
    // The proposal is one above the highest digit-only number, keeping its zero-padded width:
    // 00099 gives 00100, and 99999 grows to 100000; gaps such as 00006 are not filled.
    void studentNumberProposals_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("proposal");
        QTest::newRow("empty register") << QStringList{} << "00001";
        QTest::newRow("gaps below are not filled")
            << QStringList{"00001", "00002", "00003", "00004", "00005", "00007"} << "00008";
        QTest::newRow("00107") << QStringList{"00107"} << "00108";
        QTest::newRow("00099") << QStringList{"00099"} << "00100";
        QTest::newRow("99999") << QStringList{"99999"} << "100000";
        QTest::newRow("9 and 10") << QStringList{"9", "10"} << "11";
        QTest::newRow("a taken run") << QStringList{"00010", "00011", "00012", "00013", "00009"} << "00014";
        QTest::newRow("identity-card length") << QStringList{"110105201903150017"} << "110105201903150018";
        QTest::newRow("all nines long") << QStringList{"999999999999999999"} << "1000000000000000000";
        // A double cannot grow past these: the proposal goes on from the digit-only numbers.
        QTest::newRow("1e308 alone") << QStringList{"1e308"} << "00001";
        // Entries that are not digits only, here 1e308 and abc, are passed over, so 00005 alone
        // decides and 00006 follows.
        QTest::newRow("1e308 and 00005") << QStringList{"1e308", "00005", "abc"} << "00006";
    }
    void studentNumberProposals()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, proposal);
        ReceiptFixture f;
        for (const QString& number : stored)
            addChild(f, {"XieHao"}, {number});
        Database db(f.data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        // Both the store and the new editor's box 1 must show the same proposal.
        QCOMPARE(ChildStore(db.connection()).nextXieHao(), proposal);
        ChildEditor* editor = newChild(f);
        QCOMPARE(box(editor, 1)->text(), proposal);
    }

    // No database is created in this temporary directory, so opening it fails; the store is still
    // expected to propose 00001 over that connection.
    void unreadableRegisterProposesTheFirstNumber()
    {
        shouju::test::TempDataDir data;
        Database db(data.ctx.databasePath);
        QVERIFY(!db.open(nullptr));
        ChildStore store(db.connection());
        QCOMPARE(store.nextXieHao(), QStringLiteral("00001"));
    }

    // A child's payment history: receipts of the name, the student number agreeing where both have one.
    // Newest date first, a receipt dated back where its date puts it; newest key first on one day.
    void paymentHistoryByDate()
    {
        ReceiptFixture f;
        const qint64 child = addChild(f, {"XinName"}, {"张三"});
        // Five receipts for 张三 whose dates are written in different ways, one of them no date at
        // all.
        for (const auto& [number, date] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"00001", "2026-12-13"}, {"00002", "2026-9-1"}, {"00003", "某天"}, {"00004", "2026年10月1日"},
                 {"00005", "2026/12/13"}})
            execSql(f.data.ctx.databasePath,
                    QStringLiteral("insert into DanBiao (XinName, DanHao, DanDate, zongE) values ('张三', '%1', '%2', '1')")
                        .arg(QString::fromUtf8(number), QString::fromUtf8(date)));
        PaymentHistory history;
        QString name;
        QVERIFY(paymentHistory(f.data.ctx.databasePath, f.data.ctx.settingsPath, child, &history, &name).ok);
        QStringList numbers;
        for (const QStringList& row : history.table.rows)
            numbers << row[1];
        // 00001 and 00005 fall on the same day written two ways, so the newer key 00005 goes
        // first; 2026年10月1日 comes before 2026-9-1, and 某天, which is no date, goes last.
        QCOMPARE(numbers, (QStringList{"00005", "00001", "00004", "00002", "00003"}));

        // On the screen a click on the date header orders by the day, whatever way it was typed.
        PaymentHistoryScreen screen(f.data.ctx);
        QVERIFY(screen.load(child));
        // Ascending by column 0 puts 2026-9-1 before 2026年10月1日, and 某天 still sorts after every
        // real date.
        screen.table()->sortByColumn(0, Qt::AscendingOrder);
        QStringList days;
        for (int r = 0; r < screen.table()->rowCount(); ++r)
            days << screen.table()->item(r, 0)->text();
        QCOMPARE(days.mid(0, 2), (QStringList{"2026-9-1", "2026年10月1日"}));
        QCOMPARE(days.last(), QStringLiteral("某天"));
    }

    void paymentHistoryOfAChild()
    {
        ReceiptFixture f;
        const qint64 child = addChild(f, {"XinName", "XieHao"}, {"张三", "00001"});
        // Four receipts named 张三: 00009 disagrees with the child's 00001 and is left out, the
        // empty number is kept, and abc is a total that is no amount.
        for (const auto& [number, total] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"00001", "100.5"}, {"", "0.2"}, {"00009", "1000"}, {"00001", "abc"}})
            execSql(f.data.ctx.databasePath,
                    QStringLiteral("insert into DanBiao (XinName, XieHao, zongE, DanHao) values ('张三', '%1', '%2', 'x')")
                        .arg(QString::fromUtf8(number), QString::fromUtf8(total)));
        // A receipt of another name, which must not appear in 张三's history.
        execSql(f.data.ctx.databasePath, QStringLiteral("insert into DanBiao (XinName, zongE) values ('李四', '7')"));
        ListScreen* list = openChildList(f);
        // The DanID box finds the child by its YouID, so exactly one line is listed.
        search(list, QStringLiteral("DanID"), QString::number(child));
        auto* view = list->findChild<QListView*>(QStringLiteral("ShowSoList"));
        view->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
        // The line action opens the history as a top-level window, found below by scanning
        // QApplication::topLevelWidgets.
        QVERIFY(list->runLineAction());
        PaymentHistoryScreen* history = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* h = qobject_cast<PaymentHistoryScreen*>(w))
                history = h;
        QVERIFY(history && history->isVisible());
        QCOMPARE(history->windowTitle(), QStringLiteral("缴费记录 — 张三"));
        QCOMPARE(history->table()->rowCount(), 3);
        // Three rows shown; 100.5 + 0.2 = 100.70, and the abc receipt is counted in the rows but
        // named apart from the sum.
        QCOMPARE(history->totals()->text(),
                 QStringLiteral("共 3 张收据，合计 100.70 元（另有 1 张的合计不是金额，没有计入）"));
        // A header click orders by that column: amounts by value, a text that is no amount after them.
        const auto column = [&](int c) {
            QStringList texts;
            for (int r = 0; r < history->table()->rowCount(); ++r)
                texts << history->table()->item(r, c)->text();
            return texts;
        };
        // Column 11 is used for the receipt total when the table has more than 11 columns.
        const int total = int(history->table()->horizontalHeader()->count()) > 11 ? 11 : -1;
        history->table()->sortByColumn(total, Qt::AscendingOrder);
        // Ascending puts amounts by value, 0.2 before 100.5, and the text abc after them.
        QCOMPARE(column(total), (QStringList{"0.2", "100.5", "abc"}));
        history->table()->sortByColumn(total, Qt::DescendingOrder);
        // Only the relative order of the two amounts is checked for descending, not where abc
        // lands.
        QVERIFY(column(total).indexOf(QStringLiteral("100.5")) < column(total).indexOf(QStringLiteral("0.2")));
        const QString csv = f.data.path(QStringLiteral("history.csv"));
        // The export asks the prompter for its file name, so the CSV path is queued first.
        f.data.prompter.files.enqueue(csv);
        QVERIFY(history->exportHistory());
        // The CSV holds the total as typed, 100.5, inside double quotes.
        QVERIFY(f.data.readFile(QStringLiteral("history.csv")).contains("\"100.5\""));

        // On paper: the child, the receipts and the sum; to the printer as one document.
        const QString pdf = f.data.path(QStringLiteral("history.pdf"));
        // The PDF button also asks for a file name, so its path is queued before the click.
        f.data.prompter.files.enqueue(pdf);
        QTest::mouseClick(history->findChild<QPushButton*>(QStringLiteral("saveHistoryPdf")), Qt::LeftButton);
        const QString text = test::pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("幼儿：张三 学号：00001")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("100.70")));
        QVERIFY(text.contains(QStringLiteral("第 1 页，共 1 页")));
        QTest::mouseClick(history->findChild<QPushButton*>(QStringLiteral("printHistory")), Qt::LeftButton);
        // Printing goes to the fixture's fake printer as one document titled like the window.
        QCOMPARE(f.printer.documents, QStringList{QStringLiteral("缴费记录 — 张三")});
        QVERIFY(f.printer.lastDocument.startsWith("%PDF"));
        // Each output is in the activity log, with the file's name.
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery query(db.connection());
            // Ordering by ID gives the actions in the order they ran: CSV export, PDF save, print.
            QVERIFY(query.exec(QStringLiteral("select Action || '|' || Summary from ActivityLog where Action in "
                                              "('导出报表', '导出PDF', '打印报表') order by ID")));
            QStringList outputs;
            while (query.next())
                outputs << query.value(0).toString();
            QCOMPARE(outputs, (QStringList{QStringLiteral("导出报表|缴费记录 张三 → history.csv"),
                                           QStringLiteral("导出PDF|缴费记录 → history.pdf"),
                                           QStringLiteral("打印报表|缴费记录 — 张三")}));
        }
        history->close();

        // From the child's own screen: the same history; a child not yet saved has none.
        emit view->doubleClicked(list->model()->index(0, 0));
        auto* editor = qobject_cast<ChildEditor*>(f.frame->screens().find(QStringLiteral("youEdit")));
        QVERIFY(editor && editor->isVisible());
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("paymentHistoryButton")), Qt::LeftButton);
        PaymentHistoryScreen* fromEditor = nullptr;
        // The closed history window from before may still be a top-level widget, so only a visible
        // one is taken.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* h = qobject_cast<PaymentHistoryScreen*>(w); h && h->isVisible())
                fromEditor = h;
        QVERIFY(fromEditor);
        QCOMPARE(fromEditor->table()->rowCount(), 3);
        fromEditor->close();
        editor->close();
        // A new child has no saved record, so its payment history button is disabled.
        ChildEditor* fresh = newChild(f);
        QVERIFY(!fresh->findChild<QPushButton*>(QStringLiteral("paymentHistoryButton"))->isEnabled());
    }

    void escapeNeverThrowsTheRecordAway()
    {
        ReceiptFixture f;
        ChildEditor* editor = newChild(f);
        setText(box(editor, 0), QStringLiteral("王小红"));
        // Escape in a filled field leaves the editor open with the typed name kept.
        QTest::keyClick(box(editor, 0), Qt::Key_Escape);
        QVERIFY(editor->isVisible());
        QCOMPARE(box(editor, 0)->text(), QStringLiteral("王小红"));
    }

    // A name the register holds already (a receipt registered it): the clerk
    // chooses between opening that child and adding a second one.
    void aNameAlreadyRegisteredIsSaid_data()
    {
        // The prompter's answer decides: false opens the existing child, true saves a second child
        // of the same name.
        QTest::addColumn<bool>("addAnyway");
        QTest::newRow("open the existing child") << false;
        QTest::newRow("add a second one") << true;
    }
    void aNameAlreadyRegisteredIsSaid()
    {
        QFETCH(bool, addAnyway);
        ReceiptFixture f;
        const qint64 existing = addChild(f, {"XinName", "JiaZhangName"}, {"王小红", "王大明"});
        ChildEditor* editor = newChild(f);
        setText(box(editor, 0), QStringLiteral("王小红"));
        f.data.prompter.answers.enqueue(addAnyway);
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("Save")), Qt::LeftButton);
        // The save asks about the name first; on failure all questions asked are printed.
        QVERIFY2(f.data.prompter.questions.last().contains(QStringLiteral("名册中已经有一位“王小红”")),
                 qPrintable(f.data.prompter.questions.join(u'\n')));
        QCOMPARE(f.count(QStringLiteral("select count(*) from you where XinName='王小红'")), addAnyway ? 2 : 1);
        if (!addAnyway) {
            // Opening the existing child makes it the current child and loads its fields, so box 3
            // shows that child's parent 王大明.
            QCOMPARE(f.data.ctx.currentChildId, existing);
            QCOMPARE(box(editor, 3)->text(), QStringLiteral("王大明")); // the existing record, open
        }
    }

    void savingANewChild()
    {
        ReceiptFixture f;
        ChildEditor* editor = newChild(f);
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->windowTitle(), QStringLiteral("幼儿管理（新增）"));
        // Box 6 of a new child starts at 2026-03-05.
        QCOMPARE(box(editor, 6)->text(), QStringLiteral("2026-03-05"));
        // Nine fields typed into boxes 0 to 8, some with leading or trailing spaces that must be
        // stored as typed.
        const QStringList typed = {" 王小红 ",   "00001",        "杭州",
                                   "王大明",     "13800000000",  "330102201901010011",
                                   "2025-09-01", "文一路 8 号 ", "爱画画"};
        for (int i = 0; i < 9; ++i)
            setText(box(editor, i), typed[i]);
        setText(editor->findChild<QComboBox*>(QStringLiteral("banji"))->lineEdit(), QStringLiteral("中班"));
        // The day the child left: refused when it is no day, kept when it is.
        auto* leave = editor->findChild<QLineEdit*>(QStringLiteral("leaveDate"));
        // An unreadable leave date refuses the save with a message naming the text, and no row is
        // written.
        setText(leave, QStringLiteral("下个月"));
        QVERIFY(!editor->save());
        QVERIFY(f.data.prompter.messages.last().contains(QStringLiteral("离园日期“下个月”不是一个日期")));
        QCOMPARE(f.count(QStringLiteral("select count(*) from you")), 0);
        // A real date lets the Save click go through.
        setText(leave, QStringLiteral("2026-12-31"));
        QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("Save")), Qt::LeftButton);

        QCOMPARE(f.count(QStringLiteral("select count(*) from you")), 1);
        QCOMPARE(f.count(QStringLiteral("select count(*) from you where LeaveDate='2026-12-31'")), 1);
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery query(db.connection());
            QVERIFY(query.exec(
                QStringLiteral("select XinName, XieHao, HuJi, JiaZhangName, tel, ShengDate, StartDate, "
                               "\"add\", BeiZhu, BanJi, sex, XinNamePY, imgUrl, YouID from you")));
            QVERIFY(query.next());
            for (int i = 0; i < 9; ++i)
                QCOMPARE(query.value(i).toString(), typed[i]);
            QCOMPARE(query.value(9).toString(), QStringLiteral("中班"));
            QCOMPARE(query.value(10).toString(), QString()); // no sex button chosen
            // wxh is the initials the store derives from 王小红, filled in without being typed.
            QCOMPARE(query.value(11).toString(), QStringLiteral("wxh"));
            QCOMPARE(query.value(12).toString(), QString());
            // Saving makes the new row the current child.
            QCOMPARE(f.data.ctx.currentChildId, query.value(13).toLongLong());
        }

        // After a save the screen is locked: new title, disabled Save button, read-only boxes.
        QCOMPARE(editor->windowTitle(), QStringLiteral("已经保存成功"));
        auto* save = editor->findChild<QPushButton*>(QStringLiteral("Save"));
        QCOMPARE(save->text(), QStringLiteral("保存成功"));
        QVERIFY(!save->isEnabled());
        for (int i = 0; i < 9; ++i)
            QVERIFY(box(editor, i)->isReadOnly());
        // The class combo is marked by a dynamic property named locked rather than by a read-only
        // box.
        QVERIFY(editor->findChild<QComboBox*>(QStringLiteral("banji"))->property("locked").toBool());

        // Closed and opened again from the list, the screen is editable.
        editor->close();
        ListScreen* list = openChildList(f);
        search(list, QStringLiteral("keyText"), QStringLiteral("中班"));
        auto* view = list->findChild<QListView*>(QStringLiteral("ShowSoList"));
        emit view->doubleClicked(list->model()->index(0, 0));
        auto* reopened = qobject_cast<ChildEditor*>(f.frame->screens().find(QStringLiteral("youEdit")));
        QVERIFY(reopened && reopened->isVisible());
        // Opened from the list an existing child is titled 查看, editable, and its name keeps its
        // surrounding spaces.
        QCOMPARE(reopened->windowTitle(), QStringLiteral("查看"));
        QVERIFY(!box(reopened, 0)->isReadOnly());
        QCOMPARE(box(reopened, 0)->text(), QStringLiteral(" 王小红 "));
        QCOMPARE(reopened->findChild<QLineEdit*>(QStringLiteral("leaveDate"))->text(), QStringLiteral("2026-12-31"));
        QVERIFY(reopened->findChild<QPushButton*>(QStringLiteral("Save"))->isEnabled());

        // A change saved from there writes the same row; its log line names what changed in the
        // screen's words, never the initials the store derives from the name.
        setText(box(reopened, 0), QStringLiteral("王小兰"));
        // Option1_1 is the radio button stored as sex 女.
        reopened->findChild<QRadioButton*>(QStringLiteral("Option1_1"))->setChecked(true);
        QVERIFY(reopened->save());
        // The change updates the one row: sex 女 and initials wxl from 王小兰.
        QCOMPARE(f.count(QStringLiteral("select count(*) from you where sex='女' and XinNamePY='wxl'")), 1);
        QCOMPARE(f.count(QStringLiteral("select count(*) from you")), 1);
        Database db(f.data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QSqlQuery query(db.connection());
        QVERIFY(query.exec(QStringLiteral("select Action, Summary from ActivityLog order by ID desc limit 1")) &&
                query.next());
        QCOMPARE(query.value(0).toString(), QStringLiteral("修改幼儿"));
        // The old name keeps its spaces, hence the doubled spaces after 姓名:, and the log names 姓名
        // and 性别 but never XinNamePY.
        QCOMPARE(query.value(1).toString(),
                 QStringLiteral("学号 00001，姓名 王小兰；姓名:  王小红  → 王小兰；性别:  → 女"));
    }

    // A chosen picture is copied into the photo folder under its own file name; a different
    // picture of the same name gets a numbered name, and choosing the first again reuses its file.
    void photosStayInsideTheirFolder()
    {
        ReceiptFixture f;
        QTemporaryDir elsewhere;
        QDir(elsewhere.path()).mkpath(QStringLiteral("one"));
        QDir(elsewhere.path()).mkpath(QStringLiteral("two"));
        const QString first = elsewhere.filePath(QStringLiteral("one/a.jpg"));
        const QString second = elsewhere.filePath(QStringLiteral("two/a.jpg"));
        writePicture(first, Qt::red);
        writePicture(second, Qt::blue);

        ChildEditor* editor = newChild(f);
        auto* imgUrl = editor->findChild<QLineEdit*>(QStringLiteral("imgUrl"));
        f.data.prompter.files.enqueue(first);
        clickBrowse(editor);
        QCOMPARE(imgUrl->text(), QStringLiteral("a.jpg"));
        // The prompter's question for the file carries the *.jpg filter.
        QVERIFY(f.data.prompter.questions.last().contains(QStringLiteral("*.jpg")));

        f.data.prompter.files.enqueue(second);
        clickBrowse(editor);
        // two/a.jpg shares a.jpg's name but is a different picture, so it is stored as a(2).jpg.
        QCOMPARE(imgUrl->text(), QStringLiteral("a(2).jpg"));
        const QDir folder(f.data.ctx.photoFolder());
        QCOMPARE(folder.entryList(QDir::Files), (QStringList{"a(2).jpg", "a.jpg"}));
        // A strong red channel shows a.jpg is still the first, red picture and was not overwritten
        // by the blue one.
        QVERIFY(qRed(QImage(folder.filePath(QStringLiteral("a.jpg"))).pixel(1, 1)) > 200);

        // Choosing the same picture again reuses its file.
        f.data.prompter.files.enqueue(first);
        clickBrowse(editor);
        QCOMPARE(imgUrl->text(), QStringLiteral("a.jpg"));
        QCOMPARE(folder.entryList(QDir::Files).size(), 2);

        // A file that is no picture: a message, and the photo stays.
        const QString text = elsewhere.filePath(QStringLiteral("notes.jpg"));
        QFile notes(text);
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("not a picture");
        notes.close();
        f.data.prompter.files.enqueue(text);
        clickBrowse(editor);
        QVERIFY(f.data.prompter.messages.last().startsWith(QStringLiteral("照片没有载入：")));
        QCOMPARE(imgUrl->text(), QStringLiteral("a.jpg"));
        QCOMPARE(folder.entryList(QDir::Files).size(), 2);

        // pathInFolder keeps only the last path component: ../secret.png becomes secret.png in the
        // folder, a Windows path gives b.png, and .. alone gives an empty string.
        QCOMPARE(photos::pathInFolder(f.data.ctx.photoFolder(), QStringLiteral("../secret.png")),
                 folder.filePath(QStringLiteral("secret.png")));
        QCOMPARE(photos::pathInFolder(f.data.ctx.photoFolder(), QStringLiteral("..")), QString());
        QCOMPARE(photos::pathInFolder(f.data.ctx.photoFolder(), QStringLiteral("C:\\x\\b.png")),
                 folder.filePath(QStringLiteral("b.png")));
    }

    void storedPhotoNamesCannotLeaveTheFolder()
    {
        ReceiptFixture f;
        // A green picture placed outside the photo folder, which the stored name below points at.
        writePicture(f.data.path(QStringLiteral("secret.png")), Qt::green); // outside the photo folder
        // The imgUrl is written straight into the row so it bypasses the editor's own choosing of
        // files.
        const qint64 id = addChild(f, {"XinName", "imgUrl"}, {"张三", "../secret.png"});
        f.data.ctx.currentChildId = id;
        auto* editor = f.frame->screens().get<ChildEditor>(QStringLiteral("youEdit"));
        editor->load();
        const QImage shown = editor->findChild<QLabel*>(QStringLiteral("Image1"))->pixmap().toImage();
        // The centre of the top rows must not be the pure green of the outside picture.
        QVERIFY(qGreen(shown.pixel(shown.width() / 2, 5)) < 250 ||
                qRed(shown.pixel(shown.width() / 2, 5)) > 100);
        // The editor writes an error entry for youEdit to eErrLog.log, which is stored in GBK and
        // decoded with fromGbk.
        QVERIFY(fromGbk(f.data.readFile(QStringLiteral("eErrLog.log")))
                    .contains(QStringLiteral("：youEdit 错误号：")));
    }

    void childList()
    {
        ReceiptFixture f;
        // Columns include add, which addChild quotes; the two children below differ in class,
        // start year and number.
        const QStringList columns = {"XinName",      "XieHao", "BanJi",     "StartDate",
                                     "JiaZhangName", "tel",    "XinNamePY", "sex",
                                     "ShengDate",    "HuJi",   "add",       "BeiZhu"};
        const qint64 a = addChild(f, columns,
                                  {"张三", "00001", "大班", "2024-09-01", "张父", "13900001111", "zs", "男",
                                   "330102", "杭州", "文一路", "备注"});
        const qint64 b = addChild(
            f, columns,
            {"欧阳小明", "00002", "中班", "2025-09-01", "大班长", "2024", "oyxm", "", "", "", "", ""});
        ListScreen* list = openChildList(f);
        QCOMPARE(list->windowTitle(), QStringLiteral("幼儿管理"));
        // Opening the list runs no search, so no lines are shown and the key is empty.
        QVERIFY(lines(list).isEmpty()); // no search on opening
        QCOMPARE(list->findChild<QComboBox*>(QStringLiteral("keyText"))->currentText(), QString());

        search(list, QStringLiteral("keyText"), QStringLiteral("大班"));
        // One line per child: running number, then the fields joined by " -- ", the name and
        // parent padded with a full-width space, and the YouID last.
        QCOMPARE(lines(list),
                 QStringList{QStringLiteral("1 -- 2024-09-01 -- 00001 -- 大班 -- 张三　 -- 男 -- 330102 -- "
                                            "杭州 -- 张父　 -- 13900001111 -- 文一路 -- 备注 -- %1")
                                 .arg(a)});
        // The header label is built from fixed captions in the same order and separators as the
        // lines.
        const QString header =
            QStringList{"序",     " -- ", "入学时间 ",   " -- ", " 学 号",           " -- ", " 班 级", " -- ",
                        " 姓 名", " -- ", "性别",        " -- ", "   身份证号码   ", " -- ", "户 籍 ", " -- ",
                        " 家长 ", " -- ", "  电   话  ", " -- ", "家庭地址",         " -- ", "备注",   " -- ",
                        " ID "}
                .join(QString());
        QCOMPARE(list->findChild<QLabel*>(QStringLiteral("Label4"))->text(), header);
        QCOMPARE(list->findChild<QLabel*>(QStringLiteral("Label3_1"))->text(),
                 QStringLiteral("当前页面记录统计：1个  "));

        // Student number, part of a name, a year; never the parent, telephone or initials.
        const std::pair<const char*, int> keys[] = {{"00002", 1}, {"小明", 1}, {"2024", 1}, {"2025", 1},
                                                    {"zs", 0},    {"1390", 0}, {"张父", 0}, {"0000", 2}};
        for (const auto& [key, found] : keys) {
            search(list, QStringLiteral("keyText"), QString::fromUtf8(key));
            QVERIFY2(lines(list).size() == found, key);
        }
        // A NUL pasted into the key is dropped, not taken as the end of the key.
        search(list, QStringLiteral("keyText"), QStringLiteral("小明") + QChar(u'\0'));
        QCOMPARE(lines(list).size(), 1);
        // A line the window cuts is whole in its tooltip.
        QCOMPARE(list->model()->index(0, 0).data(Qt::ToolTipRole).toString(), lines(list)[0]);
        // The DanID box finds one child by YouID.
        search(list, QStringLiteral("DanID"), QString::number(b));
        QCOMPARE(lines(list).size(), 1);
        QVERIFY(lines(list)[0].contains(QStringLiteral(" -- 欧阳小明 -- ")));

        // DanID is emptied, then 0000 lists both children, 欧阳小明 in row 0 and 张三 in row 1.
        search(list, QStringLiteral("DanID"), QString());
        search(list, QStringLiteral("keyText"), QStringLiteral("0000"));
        auto* view = list->findChild<QListView*>(QStringLiteral("ShowSoList"));
        emit view->doubleClicked(list->model()->index(0, 0));
        auto* editor = qobject_cast<ChildEditor*>(f.frame->screens().find(QStringLiteral("youEdit")));
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->windowTitle(), QStringLiteral("查看"));
        QCOMPARE(box(editor, 0)->text(), QStringLiteral("欧阳小明"));
        emit view->doubleClicked(list->model()->index(1, 0));
        // Double-clicking another line reuses the same editor, loading the second child into it.
        QCOMPARE(f.frame->screens().find(QStringLiteral("youEdit")), editor);
        QCOMPARE(box(editor, 0)->text(), QStringLiteral("张三"));
        // 张三's sex 男 checks Option1_0.
        QVERIFY(editor->findChild<QRadioButton*>(QStringLiteral("Option1_0"))->isChecked());

        // Row 0 (欧阳小明) is selected and the delete confirmed with a queued yes, leaving only 张三.
        view->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
        f.data.prompter.answers.enqueue(true);
        QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("delYES")), Qt::LeftButton);
        QCOMPARE(f.count(QStringLiteral("select count(*) from you")), 1);
        // The count helper returns the first value, here the one remaining YouID, which must be
        // 张三's.
        QCOMPARE(f.count(QStringLiteral("select YouID from you")), int(a));

        // The deleted child comes back from the recycle bin with its key and every field.
        RecycleBin* bin = list->openRecycleBin();
        QCOMPARE(bin->list()->count(), 1);
        QVERIFY(bin->list()->item(0)->text().contains(QStringLiteral("欧阳小明")));
        bin->list()->item(0)->setSelected(true);
        QVERIFY(bin->restoreSelected());
        QCOMPARE(f.count(QStringLiteral("select count(*) from you")), 2);
        QCOMPARE(f.count(QStringLiteral("select count(*) from you where YouID=%1 and tel='2024' and "
                                        "JiaZhangName='大班长' and XinNamePY='oyxm'")
                             .arg(b)),
                 1);
        bin->close();
    }
};

// QTEST_MAIN builds the application object and runs every private slot as a test, each data slot's
// rows feeding its test.
QTEST_MAIN(TestChildren)
#include "test_children.moc"
