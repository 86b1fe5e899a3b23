// Exports of a search, read back by independent readers (openpyxl, Python's csv).
#include "app/Fonts.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/print/BatchReceipts.h"
#include "core/print/ReceiptRenderer.h"
#include "core/reports/SearchExport.h"
#include "support/PdfProbe.h"
#include "support/ReceiptFixture.h"
#include "ui/ListScreen.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::ReceiptFixture;

namespace {

// What an independent reader finds in a workbook: per row, each cell as
// [type, value], with the font colour of text cells; and the frozen pane.
QJsonObject readWorkbook(const QString& path)
{
    // Runs openpyxl in a separate Python process, so the workbook is judged by a reader that
    // shares no code with the exporter. The script prints one JSON object holding the rows, the
    // frozen-pane cell and the sheet title. Datetimes are cut to their date and numbers go through
    // Python's repr, so a stored 100.50 reads back as "100.5".
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral(R"(
import json, sys, openpyxl, datetime
ws = openpyxl.load_workbook(sys.argv[1]).active
rows = []
for row in ws.iter_rows():
    cells = []
    for c in row:
        v = c.value
        if isinstance(v, datetime.datetime): cells.append(['date', v.strftime('%Y-%m-%d')])
        elif isinstance(v, (int, float)): cells.append(['number', repr(v)])
        elif v is None: cells.append(['empty', ''])
        else:
            rgb = c.font.color.rgb if c.font and c.font.color else None
            cells.append(['text', v, rgb if isinstance(rgb, str) else None])
    rows.append(cells)
print(json.dumps({'rows': rows, 'frozen': ws.freeze_panes, 'title': ws.title}))
)"),
                  path});
    // Waits up to 60 s. If Python or openpyxl is missing, stdout holds no JSON object; the warning
    // then shows the raw output and stderr, and the empty object returned makes the comparisons
    // that follow fail.
    python.waitForFinished(60000);
    const QByteArray out = python.readAllStandardOutput();
    if (!QJsonDocument::fromJson(out).isObject())
        qWarning() << out << python.readAllStandardError();
    return QJsonDocument::fromJson(out).object();
}

// Python's csv module undoes the quoting and doubled quotes, so each field compares as plain text.
// utf-8-sig drops a leading byte-order mark instead of leaving it glued to the first header.
// Fields are printed joined by '|'. Empty output lines are skipped, so the list's size is the
// number of records.
QStringList readCsv(const QString& path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral(R"(
import csv, sys
with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    for row in csv.reader(f): print('|'.join(row))
)"),
                  path});
    python.waitForFinished(60000);
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

// Writes straight into DanBiao without the application's own saving, so fields can hold what a
// form might refuse: a date that is no date, or a fee that is no number. The nine values are all
// bound as text, in the order of the nine named columns. QVERIFY returns only from this helper, so
// a failed insert marks the test failed but the caller carries on.
void addReceipt(ReceiptFixture& f, const QStringList& values)
{
    Database db(f.data.ctx.databasePath);
    QVERIFY(db.open(nullptr));
    QSqlQuery query(db.connection());
    query.prepare(QStringLiteral("insert into DanBiao (DanDate, DanHao, BanJi, XinName, XieHao, fei1, fei2, zongE, "
                                 "BeiZhu) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (const QString& v : values)
        query.addBindValue(v);
    QVERIFY(query.exec());
}

} // namespace

// Every slot builds its own fixture or temporary directory, so no slot depends on another's files
// or database.
class TestSearchExport : public QObject
{
    Q_OBJECT

private slots:
    // Three receipts with awkward values, exported once as xlsx and once as csv with both search
    // arguments empty, so all three appear.
    void receiptsToAWorkbookAndCsv()
    {
        ReceiptFixture f;
        // The note holds a double quote and a comma, which the CSV must quote; it has to come back
        // whole.
        addReceipt(f, {"2026-03-05", "00001", "大班", "张三", "A1", "0.1", "100.50", "100.6", "他说\"好\", 行"});
        // "2026-3-6" is unpadded but must still become a real date, and "abc" in an amount column
        // must stay text.
        addReceipt(f, {"2026-3-6", "00002", "中班", "李四", "", "0.2", "abc", "0.2", ""});
        // A date text that is no date, a fee beyond 32-bit integer range with a half, and a note
        // that looks like a formula.
        addReceipt(f, {"下周一", "00003", "小班", "王五", "", "", "3000000000.5", "3000000000.5", "=1+1"});

        const QString xlsx = f.data.path(QStringLiteral("收据.xlsx"));
        QVERIFY(exportReceiptSearch(f.data.ctx.databasePath, f.data.ctx.settingsPath, {}, {}, xlsx).ok);
        const QJsonObject book = readWorkbook(xlsx);
        QCOMPARE(book.value(QStringLiteral("frozen")).toString(), QStringLiteral("A2"));
        const QJsonArray rows = book.value(QStringLiteral("rows")).toArray();
        // The CSV read further down has four records, header plus three, so only the workbook
        // carries the totals row.
        QCOMPARE(rows.size(), 5); // header, three receipts, totals
        // cell(r, c) is the [type, value, colour] array readWorkbook built, with r = 0 the header
        // row.
        const auto cell = [&](int r, int c) { return rows[r].toArray()[c].toArray(); };
        // The office's own fee titles head the fee columns.
        QCOMPARE(cell(0, 5)[1].toString(), QStringLiteral("保教费"));
        QCOMPARE(cell(0, 6)[1].toString(), QStringLiteral("伙食费"));
        QCOMPARE(cell(0, 16)[1].toString(), QStringLiteral("收款方式"));
        QCOMPARE(cell(0, 17)[1].toString(), QStringLiteral("开票人"));
        QCOMPARE(cell(0, 18)[1].toString(), QStringLiteral("交易单号"));
        QCOMPARE(cell(0, 19)[1].toString(), QStringLiteral("ID"));
        // Newest first, as the list shows them.
        QCOMPARE(cell(1, 1)[1].toString(), QStringLiteral("00003"));
        // Rows follow the list's order, 00003 then 00002 then 00001. A date cell that cannot be
        // read as a date stays text with no colour (null third entry), unlike a bad amount, which
        // is marked.
        QCOMPARE(cell(1, 0), (QJsonArray{"text", "下周一", QJsonValue()}));
        QCOMPARE(cell(2, 0), (QJsonArray{"date", "2026-03-06"}));
        // Row 3 is receipt 00001, whose fees were stored as "0.1" and "100.50".
        QCOMPARE(cell(3, 5), (QJsonArray{"number", "0.1"}));
        QCOMPARE(cell(3, 6), (QJsonArray{"number", "100.5"}));
        // The large fee keeps its .5, so the value is not narrowed to a 32-bit integer.
        QCOMPARE(cell(1, 6), (QJsonArray{"number", "3000000000.5"}));
        // A stored text that is no amount stays text, marked in red.
        QCOMPARE(cell(2, 6)[0].toString(), QStringLiteral("text"));
        QCOMPARE(cell(2, 6)[1].toString(), QStringLiteral("abc"));
        // Only the ending is checked because openpyxl reports the colour with an alpha byte in
        // front, e.g. "FFFF0000".
        QVERIFY(cell(2, 6)[2].toString().endsWith(QStringLiteral("FF0000")));
        // A text that looks like a formula is text.
        QCOMPARE(cell(1, 13)[1].toString(), QStringLiteral("=1+1"));
        // Exact sums: 0.1 + 0.2 is 0.3.
        QCOMPARE(cell(4, 0)[1].toString(), QStringLiteral("合计"));
        // Adding the doubles 0.1 and 0.2 gives 0.30000000000000004, whose repr would fail here, so
        // the totals must be summed exactly.
        QCOMPARE(cell(4, 5), (QJsonArray{"number", "0.3"}));
        // 100.50 + 3000000000.5 = 3000000101, and "abc" adds nothing. The sum reads back with no
        // ".0", so it is stored without a fractional part.
        QCOMPARE(cell(4, 6), (QJsonArray{"number", "3000000101"}));

        const QString csv = f.data.path(QStringLiteral("收据.csv"));
        QVERIFY(exportReceiptSearch(f.data.ctx.databasePath, f.data.ctx.settingsPath, {}, {}, csv).ok);
        // The byte-order mark lets programs that look for it read the Chinese headers as UTF-8.
        QVERIFY(f.data.readFile(QStringLiteral("收据.csv")).startsWith("\xEF\xBB\xBF"));
        const QStringList lines = readCsv(csv);
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QStringLiteral("日期|单号|班级|姓名|学号|保教费|")));
        // Row 3 is the oldest receipt. Unlike the workbook, the CSV keeps the amount text as
        // stored: "100.50" keeps its trailing zero.
        QVERIFY2(lines[3].startsWith(QStringLiteral("2026-03-05|00001|大班|张三|A1|0.1|100.50|")), qPrintable(lines[3]));
        QVERIFY(lines[3].contains(QStringLiteral("|他说\"好\", 行|")));
    }

    // Rows stream into the file; a read that ends on an error leaves no file,
    // nor anything half-written beside it.
    // Texts a spreadsheet would run as formulas: the CSV keeps them inert
    // behind an apostrophe, the workbook holds them as text cells.
    void formulasNeverRunInAnExport()
    {
        // Each entry but the last two opens with something a spreadsheet may take as a formula: =,
        // +, -, @, or a tab or carriage return before one. "-50" is a plain negative number and
        // the last is ordinary text; these two must pass unchanged.
        const QStringList typed = {QStringLiteral("=HYPERLINK(\"http://example.com\",\"点我\")"),
                                   QStringLiteral("=cmd|' /C calc'!A0"),
                                   QStringLiteral("+1+2"),
                                   QStringLiteral("-2+3"),
                                   QStringLiteral("@SUM(A1)"),
                                   QStringLiteral("\t=1"),
                                   QStringLiteral("\r=1"),
                                   QStringLiteral("-50"),
                                   QStringLiteral("张三")};
        // The table is built by hand with one text column, no totals row and no amount columns.
        ExportTable table;
        table.headers = {QStringLiteral("姓名")};
        table.totalsRow = false;
        for (const QString& text : typed)
            table.rows.push_back({text});
        QTemporaryDir dir;
        const QString csv = dir.filePath(QStringLiteral("a.csv"));
        QVERIFY(writeTable(table, csv).ok);
        QStringList expected{QStringLiteral("姓名")};
        for (const QString& text : typed)
            expected << (text == QStringLiteral("-50") || text == QStringLiteral("张三") ? text : u'\'' + text);
        // Comparing the joined records also checks that the texts holding a tab or carriage return
        // read back as one field each.
        QCOMPARE(readCsv(csv).join(u'\n'), expected.join(u'\n'));

        const QString xlsx = dir.filePath(QStringLiteral("a.xlsx"));
        QVERIFY(writeTable(table, xlsx).ok);
        const QJsonArray rows = readWorkbook(xlsx)[QStringLiteral("rows")].toArray();
        for (int i = 0; i < typed.size(); ++i) {
            // Row 0 is the header, so typed[i] sits in row i + 1, column 0.
            const QJsonArray cell = rows[i + 1].toArray()[0].toArray();
            if (typed[i] == QStringLiteral("-50"))
                continue; // a number where the column holds no amounts is kept as the text it is, or a number
            // No apostrophe is added in the workbook. A text cell holds the characters, so a
            // formula-looking value is never evaluated and compares equal to what was typed.
            QCOMPARE(cell[0].toString(), QStringLiteral("text"));
            // The workbook escapes a carriage return as Excel reads it back; openpyxl leaves the escape.
            QCOMPARE(cell[1].toString().replace(QStringLiteral("_x000D_"), QStringLiteral("\r")), typed[i]);
        }
    }

    void readFailureLeavesNoFile()
    {
        QTemporaryDir dir;
        ExportTable shape;
        shape.headers = {QStringLiteral("A"), QStringLiteral("B")};
        // Column 1 is declared an amount column, so the rows run through the amount handling
        // before the failure arrives.
        shape.amountColumns = {1};
        for (const QString& name : {QStringLiteral("x.csv"), QStringLiteral("x.xlsx")}) {
            // Reset for each file type, so both writers receive the same 1000 rows.
            int given = 0;
            // The first callback fills {"a", "0"}, {"a", "1"}, … and returns false on its 1001st
            // call. The message checked below can only come from the second callback, so the
            // writer reports that status once the rows run out.
            const RowSource failing{[&given](QStringList& row) {
                                        row = {QStringLiteral("a"), QString::number(given)};
                                        return ++given <= 1000;
                                    },
                                    [] { return Status::failure(ErrDatabase, QStringLiteral("disk I/O error")); }};
            const Status written = writeTableFrom(shape, failing, dir.filePath(name));
            QVERIFY(!written.ok);
            QCOMPARE(written.message, QStringLiteral("disk I/O error"));
            // QDir::Hidden brings dot-files into the listing, so a hidden partial file would fail
            // the comparison too.
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }

    // "批量打印…": the question states the number first; into one PDF, one receipt per
    // page, each page as the single receipt's PDF; or to the printer as one job.
    void batchPrintingOfASearch()
    {
        installFontSubstitutions();
        ReceiptFixture f;
        // Receipts 00001 to 00003, each with one fee of 100.
        for (int i = 1; i <= 3; ++i)
            addReceipt(f, {"2026-03-05", QStringLiteral("0000%1").arg(i), "大班", QStringLiteral("张%1").arg(i), "",
                           "100", "", "100", ""});
        // Opening the list starts a search; QTRY_VERIFY polls until it ends, so the batch sees all
        // three results.
        f.click(QStringLiteral("Comm1_1"));
        auto* list = qobject_cast<ListScreen*>(f.frame->screens().find(QStringLiteral("danList")));
        QVERIFY(list);
        QTRY_VERIFY(!list->isSearching());

        const QString batch = f.data.path(QStringLiteral("batch.pdf"));
        // The answers and the file name are queued before the click because the prompts come up
        // inside the click handler; their order must match the order of the questions.
        f.data.prompter.answers.enqueue(false); // not to the printer
        f.data.prompter.answers.enqueue(true);  // into one PDF
        f.data.prompter.files.enqueue(batch);
        QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("batchPrint")), Qt::LeftButton);
        // The first question must state the number found, 3.
        QVERIFY(f.data.prompter.questions[0].contains(QStringLiteral("共有 3 张收据")));
        QVERIFY2(QFile::exists(batch), qPrintable(f.data.prompter.messages.join(u'\n')));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {batch});
        info.waitForFinished();
        // pdfinfo must report three pages, one per receipt.
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\n"))));

        // Each page as the single receipt's own PDF (newest first, as the list shows them).
        for (int page = 1; page <= 3; ++page) {
            Failure failure;
            const QString single = f.data.path(QStringLiteral("single%1.pdf").arg(page));
            // Page p holds receipt 4 − p (page 1 is 00003), so searching for that number must find
            // exactly one receipt.
            const auto layouts = searchLayouts(f.data.ctx.databasePath, f.data.ctx.settingsPath,
                                               QString::number(4 - page), QString(), &failure);
            QCOMPARE(layouts.size(), std::size_t(1));
            QVERIFY(exportReceiptPdf(layouts[0], single).ok);
            const QList<test::PdfWord> one = test::pdfWords(single);
            // pdfWords reads only the given page. The words must match in text and order, and each
            // word's left and top edges must lie within 0.1 of the single PDF's.
            const QList<test::PdfWord> paged = test::pdfWords(batch, page);
            QCOMPARE(paged.size(), one.size());
            for (qsizetype w = 0; w < one.size(); ++w) {
                QCOMPARE(paged[w].text, one[w].text);
                QVERIFY(qAbs(paged[w].box.left() - one[w].box.left()) < 0.1 &&
                        qAbs(paged[w].box.top() - one[w].box.top()) < 0.1);
            }
        }

        // To the printer: one job of three pages.
        f.data.prompter.answers.enqueue(true);
        QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("batchPrint")), Qt::LeftButton);
        // One page per receipt. The first page's NOtitle_1 field shows 00003, newest first.
        QCOMPARE(f.printer.printed.size(), std::size_t(3));
        QCOMPARE(f.printer.printed[0].find(QStringLiteral("NOtitle_1"))->text, QStringLiteral("00003"));

        // Cancelled after the second page: said as the clerk's choice, and no file is left.
        const QString cancelled = f.data.path(QStringLiteral("cancelled.pdf"));
        f.data.prompter.answers.enqueue(false);
        f.data.prompter.answers.enqueue(true);
        f.data.prompter.files.enqueue(cancelled);
        // Resetting progressCalls makes cancelAtProgress count from this run's progress reports,
        // not the earlier batches'.
        f.data.prompter.progressCalls = 0;
        f.data.prompter.cancelAtProgress = 1;
        QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("batchPrint")), Qt::LeftButton);
        QCOMPARE(f.data.prompter.messages.last(), QStringLiteral("已取消（做到第 2 张，共 3 张），没有保存 PDF 文件。"));
        QVERIFY(!QFile::exists(cancelled));
        // The partial output under ".tmp" is removed as well.
        QVERIFY(!QFile::exists(cancelled + QStringLiteral(".tmp")));
    }

    // For scripts: every receipt dated in a range, without windows.
    void commandLineExports()
    {
        ReceiptFixture f;
        // Two March dates (one unpadded), one April date, and a text that is no date.
        for (const char* date : {"2026-03-01", "2026-3-15", "2026-04-01", "下周"})
            addReceipt(f, {QString::fromUtf8(date), "1", "大班", "张三", "", "1", "", "1", ""});
        // Starts the built program with the fixture's data folder appended, waits up to 60 s, and
        // returns the exit code, with stderr given only when asked for.
        const auto run = [&](const QStringList& arguments, QString* err = nullptr) {
            QProcess program;
            program.start(QStringLiteral(SHOUJU_EXE), arguments + QStringList{QStringLiteral("--data-dir"),
                                                                             f.data.ctx.programFolder});
            program.waitForFinished(60000);
            if (err)
                *err = QString::fromUtf8(program.readAllStandardError());
            return program.exitCode();
        };
        const QString csv = f.data.path(QStringLiteral("march.csv"));
        QString err;
        QCOMPARE(run({QStringLiteral("--export-receipts"), csv, QStringLiteral("--from"), QStringLiteral("2026-03-01"),
                      QStringLiteral("--to"), QStringLiteral("2026-03-31")},
                     &err),
                 0);
        // stderr reports one receipt left out.
        QVERIFY(err.contains(QStringLiteral("1 receipts left out")));
        const QStringList lines = readCsv(csv);
        // Header plus two receipts. As text, "2026-3-15" sorts after "2026-03-31" ('3' > '0'), so
        // keeping it shows the range compares dates.
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[1].startsWith(QStringLiteral("2026-3-15|")));
        QVERIFY(lines[2].startsWith(QStringLiteral("2026-03-01|")));

        const QString pdf = f.data.path(QStringLiteral("from.pdf"));
        // Only 2026-3-15 and 2026-04-01 fall on or after 2026-03-10, giving two pages.
        QCOMPARE(run({QStringLiteral("--print-pdf"), pdf, QStringLiteral("--from"), QStringLiteral("2026-03-10")}), 0);
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {pdf});
        info.waitForFinished();
        QVERIFY(QString::fromUtf8(info.readAllStandardOutput()).contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))));
        // Owner-only, like every other export of personal data.
        QCOMPARE(QFile::permissions(pdf) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
        // A --from that is no date ends with exit code 1.
        QCOMPARE(run({QStringLiteral("--export-receipts"), csv, QStringLiteral("--from"), QStringLiteral("某天")}), 1);

        // Refused with the reason, nothing written: a range backwards, a file type of no export.
        const QString later = f.data.path(QStringLiteral("later.csv"));
        // A range whose start follows its end is refused with the reason, and no file is created.
        QCOMPARE(run({QStringLiteral("--export-receipts"), later, QStringLiteral("--from"), QStringLiteral("2026-04-01"),
                      QStringLiteral("--to"), QStringLiteral("2026-03-01")},
                     &err),
                 1);
        QVERIFY2(err.contains(QStringLiteral("comes after")), qPrintable(err));
        QVERIFY(!QFile::exists(later));
        const QString text = f.data.path(QStringLiteral("x.txt"));
        // A .txt target is refused with a message naming the extensions accepted.
        QCOMPARE(run({QStringLiteral("--export-receipts"), text}, &err), 1);
        QVERIFY2(err.contains(QStringLiteral(".xlsx 或 .csv")), qPrintable(err));
        QVERIFY(!QFile::exists(text));
        // A mistyped data folder is said, not made.
        QProcess program;
        const QString typo = f.data.path(QStringLiteral("no-such-folder"));
        // Started directly rather than through run(), which always appends the fixture's own data
        // folder.
        program.start(QStringLiteral(SHOUJU_EXE), {QStringLiteral("--export-receipts"), csv, QStringLiteral("--data-dir"), typo});
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitCode(), 1);
        QVERIFY(!QFileInfo::exists(typo));
    }

    // From the lists: the current search, all of it.
    void listsExportTheirSearch()
    {
        ReceiptFixture f;
        for (int i = 0; i < 3; ++i)
            addReceipt(f, {"2026-03-05", QStringLiteral("0000%1").arg(i), "大班", i == 1 ? "李四" : "张三", "", "1",
                           "", "1", ""});
        f.click(QStringLiteral("Comm1_1"));
        auto* list = qobject_cast<ListScreen*>(f.frame->screens().find(QStringLiteral("danList")));
        QVERIFY(list);
        QTRY_VERIFY(!list->isSearching());
        auto* key = list->findChild<QComboBox*>(QStringLiteral("keyText"));
        key->setEditText(QStringLiteral("张三"));
        QTRY_VERIFY(!list->isSearching());
        const QString path = f.data.path(QStringLiteral("list.csv"));
        f.data.prompter.files.enqueue(path);
        // The file path comes from the prompter's queue.
        QVERIFY(list->exportSearch());
        // Header plus the two receipts matching the typed name; the receipt with the other name is
        // left out.
        QCOMPARE(readCsv(path).size(), 3);
    }
};

// QTEST_MAIN starts a full application, which the list screen and the button clicks need.
QTEST_MAIN(TestSearchExport)
#include "test_searchexport.moc"
