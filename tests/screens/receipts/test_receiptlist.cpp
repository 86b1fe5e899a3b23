/*
 * Drives the receipt list screen end to end against a fixture's database and settings files. Rows
 * are inserted into DanBiao with plain SQL, the list is opened through the fixture, and text is
 * typed into its search boxes or buttons are clicked. Each check then reads back the lines the
 * list model shows, the header and totals labels, the recycle bin, the print form and the table
 * itself. A search runs while the event loop turns, so steps that start one wait for isSearching()
 * to turn false before reading lines. Rows added after the list opened appear only when a search
 * runs again.
 */
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/stores/ListSearch.h"
#include "core/stores/ReceiptList.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "support/ReceiptFixture.h"
#include "ui/ListScreen.h"
#include "ui/RecycleBin.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

#include <sqlite3.h>

using namespace shouju;
using shouju::test::ReceiptFixture;
using shouju::test::lines;
using shouju::test::openList;
using shouju::test::execSql;

namespace {

// One DanBiao row as plain texts, in the order addReceipt binds them to the insert's columns.
struct Receipt
{
    QString DanHao, DanDate, XinName, BanJi, XieHao, zongE, ShouKuanRen;
};

// Inserts r through a fresh connection to the fixture's database file and returns the new row's
// DanBiaoID. The list orders lines by this key, newest first, so insertion order decides line
// order.
qint64 addReceipt(ReceiptFixture& f, const Receipt& r)
{
    Database db(f.data.ctx.databasePath);
    db.open(nullptr);
    QSqlQuery query(db.connection());
    query.prepare(
        QStringLiteral("insert into DanBiao (DanHao, DanDate, XinName, BanJi, XieHao, zongE, ShouKuanRen) "
                       "values (?, ?, ?, ?, ?, ?, ?)"));
    // Every value, the amount included, is bound as a QString in the struct's field order, which
    // matches the column list of the insert.
    for (const QString& value : {r.DanHao, r.DanDate, r.XinName, r.BanJi, r.XieHao, r.zongE, r.ShouKuanRen})
        query.addBindValue(value);
    query.exec();
    // Read from the query that inserted, so it is the key of this row.
    return query.lastInsertId().toLongLong();
}

// Replaces the text of the search box named box, whether a line edit or an editable combo box, and
// waits until the search the typing starts has finished.
void typeInto(ListScreen* list, const QString& box, const QString& text)
{
    QLineEdit* edit = list->findChild<QLineEdit*>(box);
    // Boxes that are editable combo boxes, such as keyText, are typed into through their line
    // edit.
    if (!edit)
        edit = list->findChild<QComboBox*>(box)->lineEdit();
    // Clearing first makes the typed text the whole key rather than an addition to the one before.
    edit->clear();
    shouju::test::typeInto(edit, text);
    // A failed wait is recorded as a failure, but QVERIFY only returns from this helper; the
    // caller goes on to its own checks.
    QVERIFY(QTest::qWaitFor([list] { return !list->isSearching(); }));
}

// Text of the QLabel with this object name; the label must exist, because the result of findChild
// is dereferenced directly.
QString label(const ListScreen* list, const char* name)
{
    return list->findChild<QLabel*>(QString::fromLatin1(name))->text();
}

} // namespace

// Each slot creates its own ReceiptFixture and adds its own rows; no slot relies on rows another
// one added.
class TestReceiptList : public QObject
{
    Q_OBJECT

private slots:
    // With no key typed, opening searches on the current month: 2026-03 goes into keyText, and a
    // row matches when a shown field contains it. That is why 00004, dated in February but named
    // 2026-03班, is listed while 00002 of 2026-02-27 is not. Lines come in descending key order,
    // not by date: d, inserted last, is first. The totals add 350.50 + 300 + 1 = 651.50.
    void openingListsThisMonthNewestFirst()
    {
        ReceiptFixture f; // today is 2026-03-05
        const qint64 a = addReceipt(f, {"00001", "2026-03-01", "张三", "大班", "", "350.5", "王老师"});
        addReceipt(f, {"00002", "2026-02-27", "李四", "中班", "", "100", "王老师"});
        const qint64 c = addReceipt(f, {"00003", "2026-03-04", "王五", "小班", "", "300", ""});
        const qint64 d = addReceipt(f, {"00004", "2026-02-01", "2026-03班", "小班", "", "1", ""});
        ListScreen* list = openList(f);
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->windowTitle(), QStringLiteral("管理收据"));
        QCOMPARE(list->findChild<QComboBox*>(QStringLiteral("keyText"))->currentText(),
                 QStringLiteral("2026-03"));
        // Fields are joined by ' -- ' in the order sequence, date, number, class, name, amount
        // with 元, receiver, ID, payment method. An empty receiver leaves two spaces between
        // separators, and an amount with a fraction shows two decimals while a whole one shows
        // none.
        QCOMPARE(lines(list),
                 (QStringList{
                     // How each was paid at the line's end: these are from before methods were kept.
                     QStringLiteral("1 -- 2026-02-01 -- 00004 -- 小班 -- 2026-03班 -- 1元 --  -- %1 -- （未记录）").arg(d),
                     QStringLiteral("2 -- 2026-03-04 -- 00003 -- 小班 -- 王五 -- 300元 --  -- %1 -- （未记录）").arg(c),
                     QStringLiteral("3 -- 2026-03-01 -- 00001 -- 大班 -- 张三 -- 350.50元 -- 王老师 -- %1 -- （未记录）")
                         .arg(a)}));
        // The header label uses the same ' -- ' separator as the lines, with one title for each
        // field up to the ID.
        const QString header =
            QStringList{"序",    " -- ", " 日   期 ", " -- ", "单 号",  " -- ", " 班级", " -- ",
                        "姓 名", " -- ", "金 额",     " -- ", "收款人", " -- ", " ID "}
                .join(QString());
        QCOMPARE(label(list, "Label4"), header);
        QCOMPARE(label(list, "Label3_1"), QStringLiteral("当前页面记录统计：3个  金额统计：651.50元"));
        QCOMPARE(label(list, "Label3_0"), QStringLiteral("搜索后双击列表中条目进入"));
        // Only the caption is checked here; what the button lists is checked in
        // bothBoxesEmptyListTheNewest200.
        QCOMPARE(list->findChild<QPushButton*>(QStringLiteral("showHuaDanAll"))->text(),
                 QStringLiteral("显示前100条"));

        // The same list comes to the front again.
        f.click(QStringLiteral("Comm1_1"));
        // Pressing the menu entry again must not build a second list: the screen registry still
        // holds the same danList object.
        QCOMPARE(f.frame->screens().find(QStringLiteral("danList")), list);
    }

    // The key box offers the classes kept in settings, and picking one lists that class. A typed
    // key also matches the student number without regard to case, and an ID typed in DanID
    // restricts the result whatever key is typed after it.
    void searchKeysAndIds()
    {
        ReceiptFixture f;
        // Each class name ends with ※, and the combo box gets exactly two entries. The rows are
        // dated 2025-09, outside the opening month, so the first list is empty.
        WriteSetting(setting::kMain, setting::kClasses, QStringLiteral("大班※中班※"),
                     f.data.ctx.settingsPath);
        addReceipt(f, {"00001", "2025-09-01", "张三", "大班", "A17", "10", ""});
        const qint64 b = addReceipt(f, {"00002", "2025-09-02", "李四", "中班", "", "20", ""});
        addReceipt(f, {"00003", "2025-09-03", "王五", "大班", "", "30", ""});
        ListScreen* list = openList(f);
        QVERIFY(lines(list).isEmpty());

        auto* key = list->findChild<QComboBox*>(QStringLiteral("keyText"));
        QCOMPARE(key->count(), 2);
        // activated is emitted by hand, since setCurrentIndex called from code does not emit it
        // and the list searches on that signal.
        key->setCurrentIndex(1);
        emit key->activated(1);
        QTRY_VERIFY(!list->isSearching());
        QCOMPARE(lines(list).size(), 1);
        QVERIFY(lines(list)[0].contains(QStringLiteral("李四")));

        typeInto(list, QStringLiteral("keyText"), QStringLiteral("a17")); // student number, any case
        QCOMPARE(lines(list).size(), 1);
        QVERIFY(lines(list)[0].contains(QStringLiteral("张三")));
        // A pasted NUL is dropped, before the index and the comparisons see the key.
        typeInto(list, QStringLiteral("keyText"), QStringLiteral("a1") + QChar(u'\0') + QStringLiteral("7"));
        QCOMPARE(lines(list).size(), 1);
        QVERIFY(lines(list)[0].contains(QStringLiteral("张三")));

        // DanID is filled before keyText, so it is the later key search that must still keep to
        // the ID.
        typeInto(list, QStringLiteral("DanID"), QString::number(b));
        typeInto(list, QStringLiteral("keyText"), QStringLiteral("王五"));
        QCOMPARE(lines(list).size(), 1); // the ID wins over the key
        // The ID column holds b, so the one line shown is the row asked for by ID, not 王五's.
        QVERIFY(lines(list)[0].endsWith(QStringLiteral(" -- %1 -- （未记录）").arg(b)));

        // A DanID that is not a number matches nothing rather than being ignored.
        typeInto(list, QStringLiteral("DanID"), QStringLiteral("x"));
        QVERIFY(lines(list).isEmpty());
        // The totals describe the empty list, not the search before it.
        QCOMPARE(label(list, "Label3_1"), QStringLiteral("当前页面记录统计：0个  金额统计：0元"));
        // None of these searches, the non-numeric ID included, writes the log file.
        QVERIFY(!QFile::exists(f.data.ctx.logPath));
    }

    // With both boxes empty the button lists the 200 rows of highest key. 230 rows were added, so
    // lines run from ID 230 down to 230 − 199 = 31; every amount is 1, so the total is 200.
    void bothBoxesEmptyListTheNewest200()
    {
        ReceiptFixture f;
        // Each row takes its loop index as number and an amount of 1, dated far outside the
        // opening month, so nothing is listed until the button is pressed.
        for (int i = 0; i < 230; ++i)
            addReceipt(f, {QString::number(i), "2020-01-01", "x", "", "", "1", ""});
        ListScreen* list = openList(f);
        f.click(QStringLiteral("showHuaDanAll"));
        QTRY_VERIFY(!list->isSearching());
        QCOMPARE(lines(list).size(), 200);
        QVERIFY(lines(list)[0].endsWith(QStringLiteral(" -- 230 -- （未记录）")));
        QVERIFY(lines(list)[199].endsWith(QStringLiteral(" -- 31 -- （未记录）")));
        QCOMPARE(label(list, "Label3_1"), QStringLiteral("当前页面记录统计：200个  金额统计：200元"));
    }

    // Amounts are summed exactly: 350.50 + 351.50 = 702, shown with no decimals. An empty amount
    // and the text 三百 both show as 0元 and add nothing to the total.
    void amountsAreExact()
    {
        ReceiptFixture f;
        addReceipt(f, {"1", "2026-03-01", "甲", "", "", "350.5", ""});
        addReceipt(f, {"2", "2026-03-01", "乙", "", "", "351.5", ""});
        ListScreen* list = openList(f);
        QVERIFY(lines(list)[0].contains(QStringLiteral(" -- 351.50元 -- ")));
        QVERIFY(lines(list)[1].contains(QStringLiteral(" -- 350.50元 -- ")));
        QCOMPARE(label(list, "Label3_1"), QStringLiteral("当前页面记录统计：2个  金额统计：702元"));

        // These two rows are added after the list opened; they appear only once the next search
        // runs.
        addReceipt(f, {"3", "2026-03-01", "丙", "", "", "", ""});
        addReceipt(f, {"4", "2026-03-01", "丁", "", "", "三百", ""});
        // The full date matches all four rows; the two newest, with no usable amount, come first.
        typeInto(list, QStringLiteral("keyText"), QStringLiteral("2026-03-01"));
        QVERIFY(lines(list)[0].contains(QStringLiteral(" -- 0元 -- ")));
        QVERIFY(lines(list)[1].contains(QStringLiteral(" -- 0元 -- ")));
        QCOMPARE(label(list, "Label3_1"), QStringLiteral("当前页面记录统计：4个  金额统计：702元"));

        // Nothing found: the list empties and the header stays; the totals are of the empty list.
        typeInto(list, QStringLiteral("keyText"), QStringLiteral("无此人"));
        QVERIFY(lines(list).isEmpty());
        QCOMPARE(label(list, "Label3_1"), QStringLiteral("当前页面记录统计：0个  金额统计：0元"));
        QVERIFY(!label(list, "Label4").isEmpty());
    }

    // Deletion goes by the keys of the selected lines, not their text: one name holds the ' -- '
    // separator, yet the right rows go. A refused confirmation deletes nothing. After an accepted
    // one the remaining lines keep their old sequence numbers, and the totals label still reports
    // the search as it was.
    void deletingSelectedLines()
    {
        ReceiptFixture f;
        QList<qint64> ids;
        // Rows go in this order, so 甲 has the lowest key and shows last.
        for (const char* name : {"甲", "乙 -- 2", "丙", "丁", "戊"})
            ids << addReceipt(f, {"", "2026-03-01", QString::fromUtf8(name), "", "", "1", ""});
        ListScreen* list = openList(f);
        auto* view = list->findChild<QListView*>(QStringLiteral("ShowSoList"));
        QCOMPARE(lines(list).size(), 5);
        // Lines show the newest first: rows 0, 2, 3 are 戊, 丁... select 戊, 丙 and 乙 -- 2.
        for (int row : {0, 2, 3})
            view->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);

        // The queued false answers the confirmation, and the table keeps its 5 rows.
        f.data.prompter.answers.enqueue(false);
        f.click(QStringLiteral("delYES"));
        QCOMPARE(f.data.prompter.questions.last(), QStringLiteral(" 注 意 |是否确认【删除所选中的记录】"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 5);

        f.data.prompter.answers.enqueue(true);
        f.click(QStringLiteral("delYES"));
        // Three rows went, leaving 5 − 3 = 2, and they are 甲 and 丁.
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 2);
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao where XinName in ('甲', '丁')")), 2);
        const QStringList left = lines(list);
        QCOMPARE(left.size(), 2);
        QVERIFY(left[0].startsWith(QStringLiteral("2 -- ")) && left[0].contains(QStringLiteral("丁")));
        QVERIFY(left[1].startsWith(QStringLiteral("5 -- ")) && left[1].contains(QStringLiteral("甲")));
        // Still the five lines of the search at 1 each, 5元.
        QCOMPARE(label(list, "Label3_1"), QStringLiteral("当前页面记录统计：5个  金额统计：5元"));
    }

    // Deleted lines wait in the recycle bin; two come back with their keys and fields, the third stays.
    void deletedReceiptsComeBack()
    {
        // The bin stamps each entry with the fixture clock's time and with loggedInUser, set here
        // to teacher.
        ReceiptFixture f;
        f.data.ctx.loggedInUser = QStringLiteral("teacher");
        // The four rows differ only in name and number, each holding 100.5. After two come back,
        // the three rows give 3 × 100.50 = 301.50.
        for (const char* name : {"甲", "乙", "丙", "丁"})
            addReceipt(f, {QString::fromUtf8(name) + u'1', "2026-03-01", QString::fromUtf8(name), "大班", "A1", "100.5", "王"});
        ListScreen* list = openList(f);
        const QStringList before = lines(list);
        const QString totals = label(list, "Label3_1");
        const QString fields = QStringLiteral("select DanBiaoID, DanHao, DanDate, XinName, BanJi, XieHao, zongE, "
                                              "ShouKuanRen from DanBiao order by DanBiaoID");
        // Reads every stored field in key order through its own connection, so the rows before
        // deletion and after restoring can be compared, keys included.
        const auto dump = [&] {
            Database db(f.data.ctx.databasePath);
            db.open(nullptr);
            QSqlQuery q(db.connection());
            q.exec(fields);
            QStringList rows;
            while (q.next()) {
                QStringList v;
                for (int i = 0; i < 8; ++i)
                    v << q.value(i).toString();
                rows << v.join(u'|');
            }
            return rows;
        };
        const QStringList stored = dump();
        auto* view = list->findChild<QListView*>(QStringLiteral("ShowSoList"));
        for (int row : {0, 1, 2}) // 丁, 丙, 乙
            view->selectionModel()->select(list->model()->index(row, 0), QItemSelectionModel::Select);
        f.data.prompter.answers.enqueue(true);
        f.click(QStringLiteral("delYES"));
        QCOMPARE(lines(list).size(), 1);

        QPushButton* open = list->findChild<QPushButton*>(QStringLiteral("recycleBinButton"));
        QVERIFY(open);
        // The bin is opened through the list's method; recycleBinButton is only checked to exist.
        RecycleBin* bin = list->openRecycleBin();
        QCOMPARE(bin->list()->count(), 3);
        // Each entry begins with the deletion time and the user. The test accepts any of the three
        // deleted names in the first entry.
        QVERIFY(bin->list()->item(0)->text().startsWith(QStringLiteral("删除于 2026-03-05 09:04:07（teacher） -- ")));
        QVERIFY(bin->list()->item(0)->text().contains(QStringLiteral("丙")) ||
                bin->list()->item(0)->text().contains(QStringLiteral("乙")) ||
                bin->list()->item(0)->text().contains(QStringLiteral("丁")));
        // Bring back 丁 and 乙, leave 丙.
        for (int i = 0; i < bin->list()->count(); ++i) {
            const QString text = bin->list()->item(i)->text();
            bin->list()->item(i)->setSelected(!text.contains(QStringLiteral("丙")));
        }
        // Restoring removes the restored entries from the bin list and makes the list search
        // again, which is waited for before its lines are read.
        QVERIFY(bin->restoreSelected());
        QCOMPARE(bin->list()->count(), 1);
        QVERIFY(bin->list()->item(0)->text().contains(QStringLiteral("丙")));
        QTRY_VERIFY(!list->isSearching());
        QStringList expected = stored;
        // Only 丙's row stays out of the table. The others come back under their old DanBiaoID with
        // every field as stored, so the dump equals the first one minus that row.
        expected.removeIf([](const QString& row) { return row.contains(QStringLiteral("|丙|")); });
        QCOMPARE(dump(), expected);
        QCOMPARE(lines(list).size(), 3);
        QCOMPARE(label(list, "Label3_1"), QStringLiteral("当前页面记录统计：3个  金额统计：301.50元"));

        // Purged for good only past the days the settings keep them (none: kept for good).
        QCOMPARE(bin->purgeExpired(), 0);
        QCOMPARE(bin->list()->count(), 1);
        // With 30 days kept, an entry deleted on 2026-03-05 at 09:04:07 is 29 days old on
        // 2026-04-03 and not yet due; on 2026-04-05 it is 31 days old.
        QVERIFY(WriteSetting(setting::kMain, setting::kRecycleDays, QStringLiteral("30"), f.data.ctx.settingsPath));
        f.data.clock.set(QDateTime(QDate(2026, 4, 3), QTime(9, 0)));
        QCOMPARE(bin->purgeExpired(), 0);
        f.data.clock.set(QDateTime(QDate(2026, 4, 5), QTime(9, 0)));
        // Asked first, with the count; declined keeps them.
        QCOMPARE(bin->purgeExpired(), 0);
        // No answer is queued, so the question is not accepted: nothing is removed and the
        // question states the count and the day limit.
        QVERIFY2(f.data.prompter.questions.last().contains(QStringLiteral("有 1 条记录删除已超过 30 天")),
                 qPrintable(f.data.prompter.questions.last()));
        QCOMPARE(bin->list()->count(), 1);
        f.data.prompter.answers.enqueue(true);
        // Accepted, the purge removes the one due entry and logs the clearing exactly once.
        QCOMPARE(bin->purgeExpired(), 1);
        QCOMPARE(bin->list()->count(), 0);
        QCOMPARE(f.count(QStringLiteral("select count(*) from ActivityLog where Action='清除过期记录'")), 1);
        bin->close();
    }

    // Double-clicking a line opens the print form for that row. A second double-click loads the
    // other row into the same form and makes it the current receipt. Row 0 is 李四, the newer, and
    // row 1 is 张三, whose key is 1.
    void doubleClickSwitchesTheOpenPrintForm()
    {
        ReceiptFixture f;
        addReceipt(f, {"00001", "2026-03-01", "张三", "", "", "1", ""});
        addReceipt(f, {"00002", "2026-03-02", "李四", "", "", "2", ""});
        ListScreen* list = openList(f);
        auto* view = list->findChild<QListView*>(QStringLiteral("ShowSoList"));
        emit view->doubleClicked(list->model()->index(0, 0));
        ReceiptPrintForm* form = f.printForm();
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("查看收据"));
        // The layout item bantitle_5 carries the student's name on the form.
        QCOMPARE(form->layoutModel().find("bantitle_5")->text, QStringLiteral("李四"));
        emit view->doubleClicked(list->model()->index(1, 0));
        QCOMPARE(f.printForm(), form);
        QCOMPARE(form->layoutModel().find("bantitle_5")->text, QStringLiteral("张三"));
        QCOMPARE(f.data.ctx.currentReceiptId, qint64(1));
    }

    // Each row types one value into keyText or DanID; found is how many of the four rows added
    // below must match it.
    void typedTextIsMatchedLiterally_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("found");
        // A lone quote matches only O'Brien.
        QTest::newRow("quote") << "keyText"
                               << "'" << 1;
        // A quoted OR clause is searched as text and matches no name.
        QTest::newRow("injection") << "keyText"
                                   << "' or '1'='1" << 0;
        // % matches only the name 50%, so it is not taken as a wildcard.
        QTest::newRow("percent") << "keyText"
                                 << "%" << 1;
        // _ matches only a_b, not any single character.
        QTest::newRow("underscore") << "keyText"
                                    << "_" << 1;
        // DanID text that is not a plain number finds nothing, not every row.
        QTest::newRow("id with SQL") << "DanID"
                                     << "1 or 1=1" << 0;
        QTest::newRow("id quote") << "DanID"
                                  << "1'" << 0;
    }
    // The four names hold a quote, a percent sign and an underscore. The row count taken
    // afterwards shows the typed text changed no row.
    void typedTextIsMatchedLiterally()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(int, found);
        ReceiptFixture f;
        addReceipt(f, {"1", "2020-01-01", "O'Brien", "", "", "1", ""});
        addReceipt(f, {"2", "2020-01-01", "50%", "", "", "1", ""});
        addReceipt(f, {"3", "2020-01-01", "a_b", "", "", "1", ""});
        addReceipt(f, {"4", "2020-01-01", "plain", "", "", "1", ""});
        ListScreen* list = openList(f);
        typeInto(list, box, typed);
        QCOMPARE(lines(list).size(), found);
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 4);
    }

    // A long result arrives in batches; a new search during the fill replaces it.
    void longResultsFillInBatches()
    {
        // The 12000 rows are inserted under one transaction, so the setup commits once.
        ReceiptFixture f;
        {
            Database db(f.data.ctx.databasePath);
            db.open(nullptr);
            Transaction transaction(db.connection());
            QSqlQuery query(db.connection());
            query.prepare(QStringLiteral(
                "insert into DanBiao (DanDate, XinName, zongE) values ('2019-05-01', ?, '2.5')"));
            for (int i = 0; i < 12000; ++i) {
                query.addBindValue(QStringLiteral("孩子%1").arg(i));
                query.exec();
            }
            transaction.commit();
        }
        ListScreen* list = openList(f);
        auto* key = list->findChild<QComboBox*>(QStringLiteral("keyText"));
        // setEditText starts the search without the typeInto helper, so nothing waits for it to
        // end.
        key->setEditText(QStringLiteral("2019"));
        QVERIFY(list->isSearching()); // still filling: the event loop has had its turn
        // Fewer than 12000 rows are in the model yet, so the result is being filled in pieces.
        QVERIFY(list->model()->rowCount() < 12000);
        // A new key arrives during the fill; the result must be that of the new key alone, with no
        // rows of the first search left in it.
        key->setEditText(QStringLiteral("孩子1199"));
        QTRY_VERIFY(!list->isSearching());
        QCOMPARE(lines(list).size(), 11); // 孩子1199 and 孩子11990..11999
        key->setEditText(QStringLiteral("2019"));
        QTRY_VERIFY(!list->isSearching());
        // Run to its end, the fill holds every row, and the total is 12000 × 2.5 = 30000.
        QCOMPARE(lines(list).size(), 12000);
        QCOMPARE(label(list, "Label3_1"), QStringLiteral("当前页面记录统计：12000个  金额统计：30000元"));
    }

    // Lines are read by key when shown, a page at a time: a line shown after a
    // deletion above it is the next row's; a selection across a page's edge
    // deletes exactly its rows; the totals are the sum of the lines shown.
    void linesReadWhenShown()
    {
        // Row i is named 孩子i with amount i.05 when i divides by 3 and i.5 otherwise, so 孩子3 has
        // 3.05 and 孩子4 has 4.5. Newest first, line r shows 孩子(249 − r).
        ReceiptFixture f;
        {
            Database db(f.data.ctx.databasePath);
            db.open(nullptr);
            Transaction transaction(db.connection());
            QSqlQuery query(db.connection());
            query.prepare(QStringLiteral("insert into DanBiao (DanDate, XinName, zongE) values ('2019-05-01', ?, ?)"));
            for (int i = 0; i < 250; ++i) {
                query.addBindValue(QStringLiteral("孩子%1").arg(i));
                query.addBindValue(QStringLiteral("%1.%2").arg(i).arg(i % 3 == 0 ? "05" : "5"));
                query.exec();
            }
            transaction.commit();
        }
        ListScreen* list = openList(f);
        typeInto(list, QStringLiteral("keyText"), QStringLiteral("2019-05"));
        QStringList shown = lines(list);
        QCOMPARE(shown.size(), 250);
        Money sum;
        // The expected total is summed from the amount field of every shown line with its trailing
        // 元 cut off, so the label is checked against the lines themselves.
        for (const QString& line : shown)
            sum += *Money::fromDecimalText(line.section(kListSeparator, 5, 5).chopped(1));
        QCOMPARE(label(list, "Label3_1"), QStringLiteral("当前页面记录统计：250个  金额统计：%1元").arg(sum.toText()));

        // Rows 95..104 straddle the first page's edge; line 3 goes too.
        auto* view = list->findChild<QListView*>(QStringLiteral("ShowSoList"));
        // Rows 95..104 are 孩子154 down to 孩子145 and row 2 is 孩子247: eleven rows go, leaving 250 −
        // 11 = 239.
        view->selectionModel()->select(QItemSelection(list->model()->index(95, 0), list->model()->index(104, 0)),
                                       QItemSelectionModel::Select);
        view->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::Select);
        f.data.prompter.answers.enqueue(true);
        f.click(QStringLiteral("delYES"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao where DanBiaoID > 0")), 239);
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao where XinName in ('孩子247', '孩子154', "
                                        "'孩子145', '孩子144')")),
                 1); // 孩子247 was line 3, 孩子154..145 lines 96..105; 孩子144 stays
        const QStringList left = lines(list);
        QCOMPARE(left.size(), 239);
        // Sequence numbers stay put: 孩子246 keeps number 4, and 孩子144, at row 105 before, moves to
        // index 105 − 11 = 94 while keeping number 106.
        QVERIFY2(left[2].startsWith(QStringLiteral("4 -- ")) && left[2].contains(QStringLiteral("孩子246")),
                 qPrintable(left[2]));
        QVERIFY2(left[94].startsWith(QStringLiteral("106 -- ")) && left[94].contains(QStringLiteral("孩子144")),
                 qPrintable(left[94]));
        // The last line is still number 250, the oldest row 孩子0.
        QVERIFY(left.last().startsWith(QStringLiteral("250 -- ")) && left.last().contains(QStringLiteral("孩子0 ")));
        // A row deleted elsewhere after the search, before its line was read, says so on its line.
        Database db(f.data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        // A separate model reads lines by key through its own connection, and only when a line's
        // data is asked for.
        ListLinesModel model;
        model.setLineReader([&db](const std::vector<qint64>& keys) {
            return readLines(db.connection(), receiptListDefinition(), keys, nullptr);
        });
        const qint64 first = list->model()->index(0, 0).data(ListLinesModel::KeyRole).toLongLong();
        const qint64 second = list->model()->index(1, 0).data(ListLinesModel::KeyRole).toLongLong();
        // Two keys are appended with sequence numbers 1 and 2; no line has been read yet.
        model.append({{first, 1}, {second, 2}});
        // The second row is deleted from the file after it was appended but before its data is
        // asked for.
        execSql(f.data.ctx.databasePath, QStringLiteral("delete from DanBiao where DanBiaoID = %1").arg(second));
        QVERIFY(model.index(0, 0).data().toString().startsWith(QStringLiteral("1 -- 2019-05-01")));
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("2 -- （已不在数据库中）"));
    }

    // Another program holds the file locked: the search ends after a bounded wait and says why.
    void aLockedDatabaseIsToldOnTheTotalsLine()
    {
        ReceiptFixture f;
        addReceipt(f, {"00001", "2026-03-05", "张三", "大班", "", "100", ""});
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            // Rollback-journal mode makes the exclusive lock below block readers; in WAL mode
            // readers would go on reading the last committed state.
            QVERIFY(QSqlQuery(db.connection()).exec(QStringLiteral("PRAGMA journal_mode=DELETE")));
        }
        sqlite3* holder = nullptr;
        // A raw SQLite handle on the same file takes the lock, outside the program's Database
        // class.
        sqlite3_open(f.data.ctx.databasePath.toUtf8().constData(), &holder);
        // BEGIN EXCLUSIVE followed by an uncommitted delete holds the file's exclusive lock until
        // ROLLBACK.
        QCOMPARE(sqlite3_exec(holder, "BEGIN EXCLUSIVE; delete from DanBiao", nullptr, nullptr, nullptr), SQLITE_OK);
        // The list is opened only once the lock is held, so its first search runs into it.
        f.click(QStringLiteral("Comm1_1"));
        auto* list = qobject_cast<ListScreen*>(f.frame->screens().find(QStringLiteral("danList")));
        QVERIFY(list);
        // The wait allows up to 20000 ms for the search to give up.
        QVERIFY(QTest::qWaitFor([list] { return !list->isSearching(); }, 20000));
        const QString totals = label(list, "Label3_1");
        // The lock is released before the message is checked, so a failed check cannot leave the
        // file locked.
        sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(holder);
        QVERIFY2(totals.startsWith(QStringLiteral("查询没有完成：数据文件正被其他程序使用")), qPrintable(totals));
    }
};

// QTEST_MAIN creates the application object the screens need and runs each private slot in turn.
QTEST_MAIN(TestReceiptList)
#include "test_receiptlist.moc"
