// The fee report: sums against SQL over the same receipts, period and month
// boundaries, its workbook, its pages and its command.
#include "app/Fonts.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/reports/FeeReport.h"
#include "screens/receipts/FeeReportScreen.h"
#include "screens/receipts/ReceiptEditor.h"
#include "support/PdfProbe.h"
#include "support/WorkbookProbe.h"
#include "support/ReceiptFixture.h"

#include <QComboBox>
#include <QDateEdit>
#include <QJsonArray>
#include <QPushButton>
#include <QTableWidget>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::ReceiptFixture;
using shouju::test::execSql;

namespace {

// One row of the receipt table (DanBiao) as the text it stores. Amounts stay strings so that
// blanks, spaced numbers and non-numbers reach the database exactly as written.
struct Receipt
{
    QString date, banji, name, number;
    // insert binds these in order into fei1 to fei6, so there must be exactly six of them; any
    // other count leaves the twelve placeholders of the prepared statement unmatched.
    QStringList fees; // six
    QString total;
};

// Writes the receipts in one transaction and numbers DanHao from 1 in vector order.
// sumsEqualSqlSums relies on that numbering to find receipt i again as DanHao i+1. A failed check
// ends only this helper.
void insert(const QString& databasePath, const std::vector<Receipt>& receipts)
{
    Database db(databasePath);
    QVERIFY(db.open(nullptr));
    QVERIFY(db.connection().transaction());
    QSqlQuery query(db.connection());
    query.prepare(QStringLiteral("insert into DanBiao (DanDate, DanHao, BanJi, XinName, XieHao, fei1, fei2, fei3, "
                                 "fei4, fei5, fei6, zongE) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // The counter restarts at 1 on each call, so two calls on the same database would give
    // repeated DanHao values.
    int n = 0;
    for (const Receipt& r : receipts) {
        query.addBindValue(r.date);
        query.addBindValue(QString::number(++n));
        query.addBindValue(r.banji);
        query.addBindValue(r.name);
        query.addBindValue(r.number);
        for (const QString& fee : r.fees)
            query.addBindValue(fee);
        query.addBindValue(r.total);
        // On failure the database's own error text is shown, which names the column or constraint
        // at fault.
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }
    // Commits once, after every row has gone in.
    QVERIFY(db.connection().commit());
}

// The expected method key: a blank or missing PayMethod falls under '（未记录）', and any other value
// is trimmed. It serves both the Method grouping and the method sums that every report carries.
const QString kMethodKey =
    QStringLiteral("case trim(ifnull(d.PayMethod, '')) when '' then '（未记录）' else trim(d.PayMethod) end");

// Each group's line as text: count, six fees in fen, total in fen.
using Lines = QMap<QString, QString>;

// Formats each group as "count fee1 … fee6 total", all in fen. SQL rows are joined into the same
// text, so a single QCOMPARE checks every number. QMap sorts by key, so group order is not
// compared here and is checked separately.
Lines reportLines(const FeeReport& report)
{
    Lines lines;
    for (const FeeGroup& g : report.groups) {
        QStringList values{QString::number(g.receipts)};
        for (const Money& fee : g.fees)
            values << QString::number(fee.fen());
        values << QString::number(g.total.fen());
        // The Child grouping uses its first two keys joined by '|', matching the SQL name || '|'
        // || number; other groupings use only the first key. If two groups produced the same key,
        // one would overwrite the other and show up as a mismatch.
        lines.insert(g.keys.mid(0, report.grouping == ReportGrouping::Child ? 2 : 1).join(u'|'), values.join(u' '));
    }
    return lines;
}

} // namespace

// Each private slot runs as one QTest test function, and each builds its own fixture with a fresh
// database and settings.
class TestFeeReport : public QObject
{
    Q_OBJECT

private slots:
    // A generated year-end of receipts with awkward amounts, dates written
    // several ways, classes with blanks and none: every group of every grouping
    // equals what SQL sums over the same receipts.
    void sumsEqualSqlSums()
    {
        // The fixture supplies the database path, the settings path and the data folder that every
        // step below writes into.
        ReceiptFixture f;
        const QString dbPath = f.data.ctx.databasePath;
        // amounts and fen run in parallel: fen[i] is what amounts[i] must be read as. For example
        // ".5" gives 50, " 7.10 " with its spaces gives 710, the blank gives 0, and
        // "3000000000.25" gives 300000000025.
        const QStringList amounts = {"", "100", "0.5", ".5", "100.50", "3000000000.25", "12", " 7.10 "};
        const QList<qint64> fen = {0, 10000, 50, 50, 10050, 300000000025, 1200, 710};
        // " 大一班" must merge with "大一班" once trimmed, and the blank must fall under the
        // unfilled-class label.
        const QStringList classes = {"大一班", " 大一班", "中二班", "", "Class 3"};
        const QStringList names = {"张三", "李四", "王小明", "赵六"};
        // A fixed seed makes the 900 receipts identical on every run, so a failure can be
        // reproduced.
        QRandomGenerator random(20261213);
        std::vector<Receipt> receipts;
        // Each entry is "yyyy-MM-dd" or empty, with an optional " bad" suffix; both parts are
        // split apart again when the truth table is filled.
        QStringList truth; // per receipt: the day it means (empty: none), whether an amount is no number
        const QDate first(2025, 12, 20);
        for (int i = 0; i < 900; ++i) {
            // 110 days from 2025-12-20 reach 2026-04-08 (day 109). Some receipts therefore fall
            // before the January–March period and some after it.
            const QDate day = first.addDays(random.bounded(110));
            Receipt r;
            const QTime time(random.bounded(24), random.bounded(60), random.bounded(60));
            // The same day is written in four ways, with or without a time; the report must read
            // each of them as the same day.
            switch (random.bounded(4)) {
            case 0: r.date = day.toString(QStringLiteral("yyyy-MM-dd")); break;
            case 1: r.date = QDateTime(day, time).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); break;
            case 2: r.date = day.toString(QStringLiteral("yyyy/M/d")); break;
            default: r.date = day.toString(QStringLiteral("yyyy年MM月dd日")); break;
            }
            QString meant = day.toString(QStringLiteral("yyyy-MM-dd"));
            // About one receipt in fifty gets a date that cannot be read. Its meant day is cleared
            // so that it counts as undated.
            if (random.bounded(50) == 0) {
                r.date = QStringLiteral("下周");
                meant.clear();
            }
            r.banji = classes[random.bounded(classes.size())];
            r.name = names[random.bounded(names.size())];
            // The number is empty about a third of the time, otherwise X0 or X1. Children sharing
            // a name therefore split into separate Child groups.
            r.number = random.bounded(3) == 0 ? QString() : QStringLiteral("X%1").arg(random.bounded(2));
            qint64 total = 0;
            for (int k = 0; k < 6; ++k) {
                const int pick = random.bounded(amounts.size());
                r.fees << amounts[pick];
                total += fen[pick];
            }
            // The total is written from the exact fen sum. For example 10050 + 50 = 10101? No:
            // 10100 fen gives "101.00", and 5 fen gives "0.05" because of the two-digit zero
            // padding.
            r.total = QStringLiteral("%1.%2").arg(total / 100).arg(total % 100, 2, 10, QLatin1Char('0'));
            // About one receipt in thirty gets one fee replaced by "abc" after its total has been
            // written. Such receipts must stay out of every sum and appear in notAmounts.
            const bool bad = random.bounded(30) == 0;
            if (bad)
                r.fees[random.bounded(6)] = QStringLiteral("abc");
            receipts.push_back(r);
            truth << meant + (bad ? QStringLiteral(" bad") : QString());
        }
        // The edges of the period and of its months.
        for (const char* edge : {"2025-12-31 23:59:59", "2026-01-01", "2026-01-31 23:59:59", "2026-02-01 00:00:00",
                                 "2026-03-31", "2026-04-01"}) {
            // One-yuan receipts set exactly on the first and last seconds of the period and of its
            // months. Their truth keeps only the first ten characters, so the hour never moves a
            // receipt to another day.
            receipts.push_back({QString::fromLatin1(edge), "大一班", "张三", "", {"1", "", "", "", "", ""}, "1"});
            truth << QString::fromLatin1(edge).left(10);
        }
        // Insertion order gives DanHao 1 to 906, matching truth indices 0 to 905.
        insert(dbPath, receipts);
        // Methods of the office's list, one it no longer lists, and none (receipts from before methods were kept).
        execSql(dbPath, QStringLiteral("update DanBiao set PayMethod = case DanBiaoID % 5 when 0 then '现金' when 1 "
                                       "then '微信' when 2 then '' when 3 then '支票' else '银行转账' end"));
        // The truth table lets SQL join each receipt to the day it was meant to have and to its
        // bad flag. The expected sums then never depend on parsing the date text.
        execSql(dbPath, QStringLiteral("create table truth (id integer primary key, day text, bad int)"));
        {
            Database db(dbPath);
            QVERIFY(db.open(nullptr));
            QSqlQuery q(db.connection());
            // Each truth row is matched through DanHao = i + 1. An undated receipt stores an empty
            // day, which the between filter never matches.
            q.prepare(QStringLiteral("insert into truth (id, day, bad) select DanBiaoID, ?, ? from DanBiao where DanHao=?"));
            for (int i = 0; i < truth.size(); ++i) {
                q.addBindValue(truth[i].section(u' ', 0, 0));
                q.addBindValue(truth[i].endsWith(QStringLiteral("bad")) ? 1 : 0);
                q.addBindValue(QString::number(i + 1));
                QVERIFY(q.exec());
            }
        }

        // Classes come in the order the office lists them, those it does not list after them.
        QVERIFY(WriteSetting(setting::kMain, setting::kClasses, QStringLiteral("中二班※Class 3※大一班※"),
                             f.data.ctx.settingsPath));
        // Converts each amount to whole fen through real and round. Trim handles " 7.10 ", and the
        // blank casts to 0 so it adds nothing.
        const QString fenOf = QStringLiteral("sum(cast(round(cast(trim(%1) as real) * 100) as integer))");
        // Result columns: 0 is the group key, 1 the count, 2 to 7 the six fees and 8 zongE. The
        // loops below read columns 1 to 8.
        QStringList sums{QStringLiteral("count(*)")};
        for (const char* column : {"fei1", "fei2", "fei3", "fei4", "fei5", "fei6", "zongE"})
            sums << fenOf.arg(QString::fromLatin1(column));
        // Each grouping is paired with the SQL expression whose values must equal the report's
        // keys. Class trims and maps a blank to '（未填班级）'; Month takes the "yyyy-MM" prefix of the
        // true day.
        const QList<QPair<ReportGrouping, QString>> groupings = {
            {ReportGrouping::Month, QStringLiteral("substr(t.day, 1, 7)")},
            {ReportGrouping::Class, QStringLiteral("case trim(ifnull(d.BanJi, '')) when '' then '（未填班级）' else trim(d.BanJi) end")},
            {ReportGrouping::Child, QStringLiteral("trim(d.XinName) || '|' || trim(ifnull(d.XieHao, ''))")},
            {ReportGrouping::Method, kMethodKey}};
        for (const auto& [grouping, key] : groupings) {
            FeeReport report;
            // The period runs from 2026-01-01 to 2026-03-31, both days included.
            QVERIFY(buildFeeReport(dbPath, f.data.ctx.settingsPath, QDate(2026, 1, 1), QDate(2026, 3, 31), grouping,
                                   &report)
                        .ok);
            Lines expected;
            Database db(dbPath);
            QVERIFY(db.open(nullptr));
            QSqlQuery q(db.connection());
            // Text between works because the days are zero-padded ISO dates, and it includes both
            // ends. Bad receipts and undated ones (empty day) are both left out.
            QVERIFY2(q.exec(QStringLiteral("select %1, %2 from DanBiao d join truth t on t.id = d.DanBiaoID where "
                                           "t.day between '2026-01-01' and '2026-03-31' and t.bad = 0 group by 1")
                                .arg(key, sums.join(QStringLiteral(", ")))),
                     qPrintable(q.lastError().text()));
            while (q.next()) {
                QStringList values;
                for (int c = 1; c <= 8; ++c)
                    values << q.value(c).toString();
                expected.insert(q.value(0).toString(), values.join(u' '));
            }
            QCOMPARE(reportLines(report), expected);
            // Every report carries the sums by method too.
            FeeReport byMethod = report;
            byMethod.grouping = ReportGrouping::Method;
            byMethod.groups = report.methods;
            Lines expectedMethods;
            QVERIFY(q.exec(QStringLiteral("select %1, %2 from DanBiao d join truth t on t.id = d.DanBiaoID where "
                                          "t.day between '2026-01-01' and '2026-03-31' and t.bad = 0 group by 1")
                               .arg(kMethodKey, sums.join(QStringLiteral(", ")))));
            while (q.next()) {
                QStringList values;
                for (int c = 1; c <= 8; ++c)
                    values << q.value(c).toString();
                expectedMethods.insert(q.value(0).toString(), values.join(u' '));
            }
            QCOMPARE(reportLines(byMethod), expectedMethods);
            QStringList methodOrder;
            for (const FeeGroup& g : report.methods)
                methodOrder << g.keys[0];
            // The method order is the same whatever the grouping, with unrecorded methods last.
            QCOMPARE(methodOrder, (QStringList{"现金", "微信", "银行转账", "支票", "（未记录）"}));
            QVERIFY(q.exec(QStringLiteral("select %1 from DanBiao d join truth t on t.id = d.DanBiaoID where "
                                          "t.day between '2026-01-01' and '2026-03-31' and t.bad = 0")
                               .arg(sums.join(QStringLiteral(", ")))));
            QVERIFY(q.next());
            // The receipt count of the whole report must equal the count over all valid, dated
            // receipts in the period.
            QCOMPARE(report.sum.receipts, q.value(0).toLongLong());
            if (grouping == ReportGrouping::Class) {
                QStringList order;
                for (const FeeGroup& g : report.groups)
                    order << g.keys[0];
                // Classes follow the order of the kClasses setting ("中二班", "Class 3", "大一班"), and
                // the unfilled-class label comes after them.
                QCOMPARE(order, (QStringList{"中二班", "Class 3", "大一班", "（未填班级）"}));
            }
            // Column 7 of this query is the zongE sum, since it has no key column.
            QCOMPARE(report.sum.total.fen(), q.value(7).toLongLong());
            // (1 << 31) * 100 fen is 2^31 yuan. A total above it proves the sum was not cut to 32
            // bits.
            QVERIFY(report.sum.total.fen() > (qint64(1) << 31) * 100); // beyond 32 bits, exact
            QVERIFY(q.exec(QStringLiteral("select count(*) from truth where day between '2026-01-01' and "
                                          "'2026-03-31' and bad = 1")));
            QVERIFY(q.next());
            // At least one bad receipt must fall in the period; otherwise the next comparison
            // would only compare zero with zero.
            QVERIFY(q.value(0).toInt() > 0);
            QCOMPARE(qint64(report.notAmounts.rows.size()), q.value(0).toLongLong());
            // Undated receipts are counted over the whole table, not the period, since they cannot
            // be placed in one.
            QVERIFY(q.exec(QStringLiteral("select count(*) from truth where coalesce(day, '') = ''")));
            QVERIFY(q.next());
            QCOMPARE(report.undated, q.value(0).toLongLong());
        }
    }

    // A day belongs to its month whatever the hour; both ends of the period are in it.
    void monthAndPeriodEdges()
    {
        ReceiptFixture f;
        std::vector<Receipt> receipts;
        // Covers single-digit months, the 年月日 form, a last-second time and surrounding spaces.
        // Each must still land on its day.
        for (const char* date : {"2026-01-30", "2026-01-31 23:59:59", "2026年2月1日", "2026/2/28", "2026-03-01",
                                 "2026-3-2", "  2026-02-15  "})
            receipts.push_back({QString::fromUtf8(date), "", "张三", "", {"1", "", "", "", "", ""}, "1"});
        insert(f.data.ctx.databasePath, receipts);
        // Each case gives a period and the expected "month:count" list, in month order.
        const struct
        {
            QDate from, to;
            QString months;
        } cases[] = {
            {QDate(2026, 1, 31), QDate(2026, 3, 1), QStringLiteral("2026-01:1 2026-02:3 2026-03:1")},
            {QDate(2026, 2, 1), QDate(2026, 2, 28), QStringLiteral("2026-02:3")},
            {QDate(2026, 1, 1), QDate(2026, 12, 31), QStringLiteral("2026-01:2 2026-02:3 2026-03:2")},
            {QDate(2026, 3, 3), QDate(2026, 3, 31), QString()},
        };
        for (const auto& c : cases) {
            FeeReport report;
            QVERIFY(buildFeeReport(f.data.ctx.databasePath, f.data.ctx.settingsPath, c.from, c.to,
                                   ReportGrouping::Month, &report)
                        .ok);
            QStringList months;
            for (const FeeGroup& g : report.groups)
                months << QStringLiteral("%1:%2").arg(g.keys[0]).arg(g.receipts);
            QCOMPARE(months.join(u' '), c.months);
        }
        FeeReport backwards;
        // A period whose start comes after its end must be refused.
        QVERIFY(!buildFeeReport(f.data.ctx.databasePath, f.data.ctx.settingsPath, QDate(2026, 3, 1),
                                QDate(2026, 2, 1), ReportGrouping::Month, &backwards)
                     .ok);
    }

    void presets_data()
    {
        QTest::addColumn<int>("preset");
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // The preset goes into the int column and is cast back in presets.
        const auto p = [](PeriodPreset x) { return int(x); };
        // 2028 is a leap year, so this month ends on February 29.
        QTest::newRow("this month, leap February") << p(PeriodPreset::ThisMonth) << QDate(2028, 2, 10)
                                                   << QDate(2028, 2, 1) << QDate(2028, 2, 29);
        QTest::newRow("last month over the year") << p(PeriodPreset::LastMonth) << QDate(2026, 1, 5)
                                                  << QDate(2025, 12, 1) << QDate(2025, 12, 31);
        // The spring term runs from Feb 1 to Aug 31, and Aug 31 is still inside it. Sep 1 starts
        // the autumn term, which runs to Jan 31 of the next year, so January 2027 still belongs to
        // the autumn of 2026.
        QTest::newRow("spring term") << p(PeriodPreset::ThisTerm) << QDate(2026, 8, 31) << QDate(2026, 2, 1)
                                     << QDate(2026, 8, 31);
        QTest::newRow("autumn term") << p(PeriodPreset::ThisTerm) << QDate(2026, 9, 1) << QDate(2026, 9, 1)
                                     << QDate(2027, 1, 31);
        QTest::newRow("autumn term in January") << p(PeriodPreset::ThisTerm) << QDate(2027, 1, 31)
                                                << QDate(2026, 9, 1) << QDate(2027, 1, 31);
        QTest::newRow("this year") << p(PeriodPreset::ThisYear) << QDate(2026, 12, 13) << QDate(2026, 1, 1)
                                   << QDate(2026, 12, 31);
    }
    void presets()
    {
        QFETCH(int, preset);
        QFETCH(QDate, today);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // The pair holds the start in first and the end in second, both inclusive.
        const auto period = presetPeriod(PeriodPreset(preset), today);
        QCOMPARE(period.first, from);
        QCOMPARE(period.second, to);
    }

    // The workbook holds the report (titles from the settings, exact sums) and
    // the receipts listed apart; the PDF carries the title, the period and page
    // numbers, the header row on every page; the command writes both.
    void workbookPagesAndCommand()
    {
        // Installed before any PDF is drawn in this test.
        installFontSubstitutions();
        ReceiptFixture f;
        // The unit name becomes the start of the PDF title checked below ("阳光幼儿园 收费统计").
        QVERIFY(WriteSetting(setting::kMain, setting::kUnit1, QStringLiteral("阳光幼儿园"), f.data.ctx.settingsPath));
        std::vector<Receipt> receipts;
        // 80 children with distinct names from 幼儿00 to 幼儿79, on days 1 to 28 of March in turn,
        // each paying 0.1 + 0.2 = 0.3. The totals must come out as 80 × 0.1 = 8 and 80 × 0.3 = 24.
        for (int i = 0; i < 80; ++i)
            receipts.push_back({QStringLiteral("2026-03-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')), "大一班",
                                QStringLiteral("幼儿%1").arg(i, 2, 10, QLatin1Char('0')), "",
                                {"0.1", "0.2", "", "", "", ""}, "0.3"});
        // A single receipt with a non-numeric fee, which must be listed apart rather than grouped.
        receipts.push_back({"2026-03-09", "大一班", "张三", "", {"abc", "", "", "", "", ""}, "0"});
        insert(f.data.ctx.databasePath, receipts);
        FeeReport report;
        QVERIFY(buildFeeReport(f.data.ctx.databasePath, f.data.ctx.settingsPath, QDate(2026, 3, 1),
                               QDate(2026, 3, 31), ReportGrouping::Child, &report)
                    .ok);
        // Grouping by child gives one group per name. The bad receipt adds none.
        QCOMPARE(report.groups.size(), std::size_t(80));

        const QString xlsx = f.data.path(QStringLiteral("report.xlsx"));
        QVERIFY(writeFeeReportWorkbook(report, xlsx).ok);
        const QJsonObject book = test::workbookSheets(xlsx);
        // QJsonObject returns its keys sorted, so this checks the set of three sheets, not their
        // order in the workbook.
        QCOMPARE(book.keys(), (QStringList{"按收款方式合计", "收费统计 20260301-20260331", "金额不是数字的收据"}));
        const QJsonArray methods = book.value(QStringLiteral("按收款方式合计")).toArray();
        // Row 0 is the header. insert sets no PayMethod, so the only method row is the unrecorded
        // one, and the last row's column 8 holds the total.
        QCOMPARE(methods[1].toArray()[0].toString(), QStringLiteral("（未记录）"));
        QCOMPARE(QString::number(methods.last().toArray()[8].toDouble()), QStringLiteral("24"));
        const QJsonArray sheet = book.value(QStringLiteral("收费统计 20260301-20260331")).toArray();
        // 82 rows: the header, 80 children and the totals row.
        QCOMPARE(sheet.size(), 82);
        // Count in column 3 and the first fee in column 4, so the total sits at column 10, after
        // the six fees.
        QCOMPARE(sheet[0].toArray()[3].toString(), QStringLiteral("收据张数"));
        QCOMPARE(sheet[0].toArray()[4].toString(), QStringLiteral("保教费"));
        QCOMPARE(sheet[1].toArray()[0].toString(), QStringLiteral("幼儿00"));
        QCOMPARE(sheet[81].toArray()[0].toString(), QStringLiteral("合计"));
        QCOMPARE(sheet[81].toArray()[3].toDouble(), 80.0);
        QCOMPARE(QString::number(sheet[81].toArray()[4].toDouble()), QStringLiteral("8"));
        QCOMPARE(QString::number(sheet[81].toArray()[10].toDouble()), QStringLiteral("24"));
        const QJsonArray apart = book.value(QStringLiteral("金额不是数字的收据")).toArray();
        // The header plus the single bad receipt, whose column 5 keeps the raw "abc".
        QCOMPARE(apart.size(), 2);
        QCOMPARE(apart[1].toArray()[5].toString(), QStringLiteral("abc"));

        const QString pdf = f.data.path(QStringLiteral("report.pdf"));
        QVERIFY(saveTablePdf(feeReportDocument(report), pdf).ok);
        // Eighty rows must fill at least three pages, so the header and page numbers are checked
        // on more than one page.
        const int pages = tablePageCount(feeReportDocument(report));
        QVERIFY(pages >= 3);
        const QString text = test::pdfText(pdf);
        QVERIFY(text.contains(QStringLiteral("阳光幼儿园 收费统计")));
        QVERIFY(text.contains(QStringLiteral("统计期间：2026-03-01 至 2026-03-31")));
        QVERIFY(text.contains(QStringLiteral("金额不是数字的收据：1 张")));
        // Every page must repeat the header word and carry "第 n 页，共 N 页" with the same N.
        for (int page = 1; page <= pages; ++page) {
            QStringList words;
            for (const test::PdfWord& w : test::pdfWords(pdf, page))
                words << w.text;
            QVERIFY2(words.contains(QStringLiteral("收据张数")), qPrintable(words.join(u' ')));
            QVERIFY(words.join(u' ').contains(QStringLiteral("第 %1 页，共 %2 页").arg(page).arg(pages)));
        }
        // The last page counted must really hold words.
        QVERIFY(test::pdfWords(pdf, pages).size() > 0);

        // Runs the built program with the given arguments plus --data-dir pointing at the fixture,
        // waits up to 60 s, and returns the exit code. When asked, it also hands back the standard
        // error text.
        const auto run = [&](const QStringList& arguments, QString* err = nullptr) {
            QProcess program;
            program.start(QStringLiteral(SHOUJU_EXE),
                          arguments + QStringList{QStringLiteral("--data-dir"), f.data.ctx.programFolder});
            program.waitForFinished(60000);
            if (err)
                *err = QString::fromUtf8(program.readAllStandardError());
            return program.exitCode();
        };
        const QString byClass = f.data.path(QStringLiteral("class.pdf"));
        QString err;
        // Every receipt is in 大一班, so grouping by class gives one group, and the summary on stderr
        // states 80 receipts and a total of 24.
        QCOMPARE(run({"--fee-report", byClass, "--from", "2026-03-01", "--to", "2026-03-31", "--by", "class"}, &err),
                 0);
        QVERIFY2(err.contains(QStringLiteral("80 receipts in 1 groups, total 24")), qPrintable(err));
        QVERIFY(test::pdfText(byClass).contains(QStringLiteral("大一班")));
        // Without --by the command still writes the workbook with its three sheets.
        QCOMPARE(run({"--fee-report", f.data.path("m.xlsx"), "--from", "2026-03-01", "--to", "2026-03-31"}), 0);
        QVERIFY(test::workbookSheets(f.data.path("m.xlsx")).keys().size() == 3); // with the sums by method
        // A missing --to ends with exit code 1 and an error message.
        QCOMPARE(run({"--fee-report", f.data.path("x.pdf"), "--from", "2026-03-01"}, &err), 1);
        QVERIFY(err.contains(QStringLiteral("needs --from and --to")));
        // An unknown --by value also fails, and no file may be left behind.
        QCOMPARE(run({"--fee-report", f.data.path("x.pdf"), "--from", "2026-03-01", "--to", "2026-03-31", "--by",
                      "week"}),
                 1);
        QVERIFY(!QFile::exists(f.data.path("x.pdf")));
    }

    // "收费统计" beside the receipt list's buttons: this month at first, a preset
    // or dates of the clerk's own, the grouping; printed, saved and exported.
    void screenFromTheReceiptList()
    {
        installFontSubstitutions();
        ReceiptFixture f; // today is 2026-03-05
        // The March receipt should show by default. The February one appears under last month,
        // while the bad February one must be listed apart.
        insert(f.data.ctx.databasePath,
               {{"2026-03-02", "大一班", "张三", "", {"100", "", "", "", "", ""}, "100"},
                {"2026-02-27", "大二班", "李四", "", {"50.5", "", "", "", "", ""}, "50.5"},
                {"2026-02-28", "大一班", "王五", "", {"abc", "", "", "", "", ""}, "0"}});
        // Opens the receipt list, where the report button sits.
        f.click(QStringLiteral("Comm1_1"));
        auto* list = f.frame->screens().find(QStringLiteral("danList"));
        QVERIFY(list);
        QTest::mouseClick(list->findChild<QPushButton*>(QStringLiteral("feeReportButton")), Qt::LeftButton);
        FeeReportScreen* screen = nullptr;
        // The report screen opens as its own top-level window, so it is found among the visible
        // ones.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* s = qobject_cast<FeeReportScreen*>(w); s && s->isVisible())
                screen = s;
        QVERIFY(screen);
        auto* table = screen->findChild<QTableWidget*>(QStringLiteral("reportTable"));
        QCOMPARE(screen->findChild<QDateEdit*>(QStringLiteral("fromDate"))->date(), QDate(2026, 3, 1));
        QCOMPARE(screen->findChild<QDateEdit*>(QStringLiteral("toDate"))->date(), QDate(2026, 3, 31));
        // The default period is this month (the fixture's today is in March). Only the March
        // receipt counts, shown with two decimals.
        QCOMPARE(table->rowCount(), 2); // March, and the totals
        QCOMPARE(table->item(1, 2)->text(), QStringLiteral("100.00"));
        // The apart table stays hidden while the period holds no bad receipt.
        QVERIFY(!screen->findChild<QTableWidget*>(QStringLiteral("apartTable"))->isVisible());

        auto* preset = screen->findChild<QComboBox*>(QStringLiteral("periodPreset"));
        // setCurrentIndex does not emit activated, so the signal is sent by hand, as a user's pick
        // would send it.
        preset->setCurrentIndex(1);
        emit preset->activated(1); // 上月
        auto* grouping = screen->findChild<QComboBox*>(QStringLiteral("grouping"));
        grouping->setCurrentIndex(1); // 按班级
        // The table follows the choice at once, without "统计".
        QCOMPARE(table->rowCount(), 2);
        // February by class: 大二班's 50.50 shows in column 8. The bad 王五 receipt goes only to the
        // apart table.
        QCOMPARE(table->item(0, 0)->text(), QStringLiteral("大二班"));
        QCOMPARE(table->item(0, 8)->text(), QStringLiteral("50.50"));
        QVERIFY(screen->findChild<QTableWidget*>(QStringLiteral("apartTable"))->isVisible());
        QCOMPARE(screen->findChild<QTableWidget*>(QStringLiteral("apartTable"))->rowCount(), 1);

        // A receipt listed apart opens in the editor to be mended.
        auto* apart = screen->findChild<QTableWidget*>(QStringLiteral("apartTable"));
        // Double-clicking a row opens that receipt in the editor; the name field confirms which
        // receipt it is.
        emit apart->cellDoubleClicked(0, 0);
        auto* editor = f.editor();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(f.text(QStringLiteral("XinName_0")), QStringLiteral("王五"));
        editor->hide();

        // A date typed whole over the selected box makes the period the clerk's own, counted once typing pauses.
        auto* from = screen->findChild<QDateEdit*>(QStringLiteral("fromDate"));
        // Typing over the selection replaces the whole date and switches the preset to 自定. The
        // report is recomputed only after typing pauses, so QTRY_COMPARE waits for it.
        from->setFocus();
        from->selectAll();
        QTest::keyClicks(from, QStringLiteral("2026-02-28"));
        QCOMPARE(from->date(), QDate(2026, 2, 28));
        QCOMPARE(preset->currentText(), QStringLiteral("自定"));
        QTRY_COMPARE(screen->report().from, QDate(2026, 2, 28));
        from->selectAll();
        // Eight digits with no separators are also read as a date.
        QTest::keyClicks(from, QStringLiteral("20260301"));
        QCOMPARE(from->date(), QDate(2026, 3, 1));
        from->selectAll();
        // A date shorter than the full form is taken only once Enter is pressed.
        QTest::keyClicks(from, QStringLiteral("2026-02-2"));
        QTest::keyClick(from, Qt::Key_Return); // a shorter date, ended by Enter
        QCOMPARE(from->date(), QDate(2026, 2, 2));
        // The end date is still 2026-02-28 from the last-month preset, so the period becomes that
        // single day.
        from->setDate(QDate(2026, 2, 28));

        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("printReport")), Qt::LeftButton);
        // The fixture's printer records each printed document's title.
        QCOMPARE(f.printer.documents, QStringList{QStringLiteral("收费统计")});
        QCOMPARE(screen->report().from, QDate(2026, 2, 28)); // printed what the screen shows chosen
        const QString pdf = f.data.path(QStringLiteral("screen.pdf"));
        // The fixture's prompter hands out the queued path as the file chosen in the save dialog.
        f.data.prompter.files.enqueue(pdf);
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("saveReportPdf")), Qt::LeftButton);
        QVERIFY(test::pdfText(pdf).contains(QStringLiteral("2026-02-28 至 2026-02-28")));
        // The path is given without an extension, and the export adds ".xlsx".
        const QString xlsx = f.data.path(QStringLiteral("screen"));
        f.data.prompter.files.enqueue(xlsx);
        QTest::mouseClick(screen->findChild<QPushButton*>(QStringLiteral("exportReport")), Qt::LeftButton);
        QCOMPARE(test::workbookSheets(xlsx + QStringLiteral(".xlsx")).keys().size(), 3);
        screen->close();
    }
};

// Creates the application and runs every slot. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(TestFeeReport)
#include "test_feereport.moc"
