/*
 * Exercises the payment-notice and fee-publication features end to end: a fixture database is
 * filled with children, fee plans, bills and receipts, then the notice dialog, the arrears screen,
 * the publication screen and the program's command-line modes are driven against it. Each test
 * builds its own ReceiptFixture, so no state passes between tests. Within the first test the order
 * of steps matters, because recorded runs land in BillNotices and raise the round the next run
 * uses. Results are checked through widgets found by object name, the written PDF, PNG, CSV and
 * workbook files, and counts read from the database.
 */
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/reports/FeePublication.h"
#include "core/reports/Notices.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "core/stores/ReceiptStore.h"
#include "screens/children/ArrearsScreen.h"
#include "screens/children/FeePublicationScreen.h"
#include "screens/children/NoticesDialog.h"
#include "support/PdfProbe.h"
#include "support/PlanFixture.h"
#include "support/ReceiptFixture.h"
#include "support/WorkbookProbe.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

using namespace shouju;
using shouju::test::ReceiptFixture;

namespace {

// One fixed time and user passed to every plan save, bill generation and receipt write in the
// fixture.
const ActivityStamp kStamp{QStringLiteral("2026-09-01 08:00:00"), QStringLiteral("园长")};

// Turns a zero-based index into a two-digit numbered name, e.g. 0 gives 幼儿01 and 5 gives 幼儿06, so
// index i in a loop matches the i-th child added.
QString nameOf(int i)
{
    return QStringLiteral("幼儿%1").arg(i + 1, 2, 10, QLatin1Char('0'));
}

// 大一班: 20 children, 1200 and 300 a month from September, September billed;
// the first five paid in full, the sixth 1000 of it. One child of 大二班 owes too.
void billTheClass(ReceiptFixture& f)
{
    // The child added outside 大一班 lets the tests prove that notices for one class leave other
    // classes out.
    for (int i = 0; i < 20; ++i)
        f.addChild(nameOf(i), QStringLiteral("x"), QStringLiteral("大一班"));
    f.addChild(QStringLiteral("别班"), QStringLiteral("bb"), QStringLiteral("大二班"));
    Database db(f.data.ctx.databasePath);
    QVERIFY(db.open(nullptr));
    QSqlQuery phones(db.connection());
    // Gives each row a phone of 1390000 followed by its YouID padded to four digits, so the CSV
    // check can rely on that prefix for every number.
    QVERIFY(phones.exec("update you set tel = '1390000' || printf('%04d', YouID)"));
    // The plan must be saved before bills can be generated for any of its periods.
    QCOMPARE(feeplans::save(db.connection(),
                            test::planFromSeptember(kAllClasses, QStringLiteral("1200"), QStringLiteral("300")), kStamp)
                 .kind,
             SaveOutcome::Saved);
    GenerateOutcome made;
    // One bill for each of the 21 children, the 大二班 child included.
    QVERIFY(bills::generate(db.connection(), *bills::periodOf(QStringLiteral("2026-09")), kStamp, &made).ok);
    QCOMPARE(made.created, 21);
    ReceiptStore store(db.connection());
    // The first five pay 1200 and 300 in full; the sixth pays 1000 and 300, leaving 200 owing on
    // the first fee only.
    for (int i = 0; i < 6; ++i) {
        ReceiptRecord r;
        r.XinName = nameOf(i);
        r.BanJi = QStringLiteral("大一班");
        r.DanDate = QStringLiteral("2026-09-03");
        r.DanHao = QStringLiteral("A%1").arg(i + 1, 4, 10, QLatin1Char('0'));
        r.fei[0] = i < 5 ? QStringLiteral("1200") : QStringLiteral("1000");
        r.fei[1] = QStringLiteral("300");
        QCOMPARE(store.writeReceipt(0, r, &kStamp).kind, SaveOutcome::Saved);
    }
}

int pagesOf(const QString& pdf)
{
    // Takes the count of form-feed characters in the extracted text as the page count.
    return int(test::pdfText(pdf).count(u'\f'));
}

} // namespace

// The command-line steps start the program built as SHOUJU_EXE with --data-dir set to the
// fixture's folder, so it reads the same database and settings.
class TestNotices : public QObject
{
    Q_OBJECT

private slots:
    // A class of 20 with 5 paid up: 15 notices, four to a page on four pages
    // with cut lines between them; the next run is the second notice, the one
    // after the third, as pictures and text messages from the command.
    void aClassIsNoticedThreeTimes()
    {
        ReceiptFixture f;
        billTheClass(f);
        AppContext& ctx = f.data.ctx;
        // Today is fixed at 20 September, so the default due date comes out one week later, on the
        // 27th.
        f.data.clock.set(QDateTime(QDate(2026, 9, 20), QTime(10, 0)));
        // The school name set here heads each text message, checked later by the 阳光幼儿园： prefix in
        // the CSV.
        WriteSetting(setting::kMain, setting::kUnit1, QStringLiteral("阳光幼儿园"), ctx.settingsPath);

        const QString pdf = f.data.path(QStringLiteral("first.pdf"));
        {
            NoticesDialog dialog(ctx, QStringLiteral("2026-09"), QStringLiteral("大一班"));
            QVERIFY(dialog.load());
            const NoticeRun& run = dialog.run();
            // 15 is 20 children minus the five paid in full; the sixth still owes and gets a
            // notice.
            QCOMPARE(run.notices.size(), std::size_t(15));
            QCOMPARE(run.count(1), 15);
            QCOMPARE(run.due, QDate(2026, 9, 27)); // a week, when the settings say nothing
            const Notice& partial = run.notices.front(); // 幼儿06 paid 1000 of 1200
            QCOMPARE(partial.name, nameOf(5));
            QCOMPARE(partial.total.toFixedText(), QStringLiteral("200.00"));
            QCOMPARE(partial.fees.size(), std::size_t(1));
            QVERIFY(partial.body.contains(QStringLiteral("2026年9月的费用尚未缴清")));
            QVERIFY(partial.body.contains(QStringLiteral("2026年9月27日前")));
            for (const Notice& n : run.notices)
                QVERIFY2(n.name != nameOf(0) && n.className == QStringLiteral("大一班"), qPrintable(n.name));
            // 21200.00 traces as 14 children owing 1200 + 300 = 1500 each, 21000, plus the sixth
            // child's 200.
            QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("noticeFigures"))
                        ->text()
                        .contains(QStringLiteral("15 份通知（第一次 15 份），合计应缴 21200.00 元")));
            f.data.prompter.files.enqueue(pdf);
            QVERIFY(dialog.savePdf());
            // Another copy from the same window gives the same notices, counted once.
            f.data.prompter.files.enqueue(f.data.path(QStringLiteral("again.pdf")));
            // The Round=1 count below stays 15 after this second save, so a repeat from the same
            // dialog is not recorded again.
            QVERIFY(dialog.savePdf());
        }
        QCOMPARE(pagesOf(pdf), 4);
        const QString text = test::pdfText(pdf);
        // Four notices a page give three cut lines on each of three full pages and two on the last
        // page holding three: 3*3 + 2 = 11.
        QCOMPARE(text.count(QStringLiteral("沿虚线剪开")), 3 * 3 + 2);
        QCOMPARE(text.count(QStringLiteral("缴费通知单")), 15);
        for (int i = 5; i < 20; ++i)
            QVERIFY2(text.contains(nameOf(i)), qPrintable(nameOf(i)));
        QVERIFY(!text.contains(nameOf(0)) && !text.contains(QStringLiteral("别班")));
        // On the rendered first page the cut lines lie between the four notices.
        const QImage page = test::pdfPage(pdf);
        // Splits the space between the two 28.35 margins into four equal slots of about 196.30
        // each.
        const double slot = (841.89 - 2 * 28.35) / 4;
        for (int k = 1; k < 4; ++k)
            QVERIFY2(test::hasInk(page, QRectF(40, 28.35 + k * slot - 1.5, 200, 3)), qPrintable(QString::number(k)));
        QCOMPARE(f.count(QStringLiteral("select count(*) from BillNotices where Round=1")), 15);

        {
            // A fresh dialog reads the recorded first round, so the same 15 children now get round
            // 2 with its own wording in body and message.
            NoticesDialog dialog(ctx, QStringLiteral("2026-09"), QStringLiteral("大一班"));
            QVERIFY(dialog.load());
            QCOMPARE(dialog.run().count(2), 15);
            QVERIFY(dialog.run().notices.front().body.contains(QStringLiteral("至今仍未缴清")));
            QVERIFY(dialog.run().notices.front().message.contains(QStringLiteral("第二次通知")));
            f.data.prompter.files.enqueue(f.data.path(QStringLiteral("second.csv")));
            // The export records the second round, which is why the command-line run below counts
            // all 15 as third.
            QVERIFY(dialog.exportMessages());
        }

        QDir().mkpath(f.data.path(QStringLiteral("chat")));
        QProcess command;
        // --due overrides the one-week default; the run writes one picture per notice and a CSV of
        // messages into the chat folder and prints its tally on standard error.
        command.start(QStringLiteral(SHOUJU_EXE),
                      {"--notices", f.data.path(QStringLiteral("chat")), "--period", "2026-09", "--class", "大一班",
                       "--due", "2026-10-08", "--data-dir", ctx.programFolder});
        QVERIFY(command.waitForFinished(60000));
        const QByteArray said = command.readAllStandardError();
        QVERIFY2(command.exitCode() == 0 && said.contains("15 notices (first 0, second 0, third 15)"), said.constData());
        const QStringList pictures =
            QDir(f.data.path(QStringLiteral("chat"))).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
        QCOMPARE(pictures.size(), 15);
        // Each picture carries the child's name as its PNG Title text and must be named
        // class_name.png; its Description starts with the name and a space and carries the
        // third-round wording and the due date given on the command line.
        for (const QString& picture : pictures) {
            QImageReader reader(f.data.path(QStringLiteral("chat/") + picture));
            const QString name = reader.text(QStringLiteral("Title"));
            QVERIFY2(picture == QStringLiteral("大一班_%1.png").arg(name), qPrintable(picture));
            const QString described = reader.text(QStringLiteral("Description"));
            QVERIFY2(described.startsWith(name) && described.at(name.size()).isSpace() && described.contains(QStringLiteral("经两次通知")) &&
                         described.contains(QStringLiteral("2026年10月8日")),
                     qPrintable(described));
            QVERIFY(reader.read().width() > 1000);
        }
        QFile csv(f.data.path(QStringLiteral("chat/缴费通知短信.csv")));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        // The byte-order mark is removed before splitting on CRLF; 16 rows are a header plus one
        // row per notice.
        const QStringList rows = QString::fromUtf8(csv.readAll()).remove(QChar(0xFEFF)).split(
            QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(rows.size(), 16);
        for (const QString& row : rows.mid(1)) {
            QStringList fields = row.split(u',');
            for (QString& field : fields)
                field = field.mid(1, field.size() - 2); // every field is quoted
            QCOMPARE(fields.size(), 3);
            QVERIFY2(fields[0].startsWith(QStringLiteral("1390000")), qPrintable(row));
            // Each message fits kMessageLength, still begins with the school name and uses the
            // third-round wording.
            QVERIFY2(fields[2].size() <= kMessageLength && fields[2].startsWith(QStringLiteral("阳光幼儿园：")) &&
                         fields[2].contains(QStringLiteral("第三次通知")),
                     qPrintable(row));
        }
        // 45 is 15 children times three recorded rounds, and each of the three recorded runs
        // leaves one log entry.
        QCOMPARE(f.count(QStringLiteral("select count(*) from BillNotices")), 45);
        QCOMPARE(f.count(QStringLiteral("select count(*) from ActivityLog where Action='缴费通知'")), 3);
        // A fourth notice keeps the third's wording.
        NoticesDialog fourth(ctx, QStringLiteral("2026-09"), QStringLiteral("大一班"));
        QVERIFY(fourth.load());
        QCOMPARE(fourth.run().count(3), 15);
    }

    // The text message keeps to 70 characters: without the school's name
    // when that is enough, else cut; the notice itself keeps every word.
    void aTextMessageKeepsToSeventyCharacters_data()
    {
        // school is the name given to noticeRun, pattern replaces the first message template when
        // not empty, withSchool says whether the message should still begin with the school, and
        // cut whether it should end in an ellipsis.
        QTest::addColumn<QString>("school");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("withSchool");
        QTest::addColumn<bool>("cut");
        // The stored template with a short school name fits as it is.
        QTest::newRow("short") << QStringLiteral("阳光幼儿园") << QString() << true << false;
        // Too long with this school name, but short enough once the name is dropped, so nothing is
        // cut.
        QTest::newRow("long school") << QStringLiteral("某某省某某市某某区机关第一幼儿园某某分园某某教学点")
                                     << QStringLiteral("{学校}：{姓名}家长您好，{期间}费用{金额}元尚未缴清，请于{期限}前到园缴纳。")
                                     << false << false;
        // Too long even without the school name, so the message is cut and ends in an ellipsis.
        QTest::newRow("long text") << QStringLiteral("阳光幼儿园")
                                   << QStringLiteral("{学校}：{姓名}家长您好，{期间}{班级}的保育教育费、伙食费和其他代收费用合计{金额}元尚"
                                                     "未缴清，请于{期限}前到园办公室缴纳，或扫描通知单上的收款码支付，谢谢您的支持与配合！")
                                   << false << true;
    }
    void aTextMessageKeepsToSeventyCharacters()
    {
        QFETCH(QString, school);
        QFETCH(QString, pattern);
        QFETCH(bool, withSchool);
        QFETCH(bool, cut);
        ReceiptFixture f;
        billTheClass(f);
        // message[0] is the template the first round uses; an empty pattern keeps the one read
        // from settings.
        NoticeSettings settings = noticeSettings(f.data.ctx.settingsPath);
        if (!pattern.isEmpty())
            settings.message[0] = pattern;
        Database db(f.data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QString error;
        // Built directly for 大二班, whose single child 别班 owes the whole September bill, with the
        // two dates 20 and 30 September.
        const auto run = noticeRun(db.connection(), {QStringLiteral("2026-09"), QStringLiteral("大二班"), {},
                                                     QDate(2026, 9, 20), QDate(2026, 9, 30)},
                                   feeTitles(f.data.ctx.settingsPath), school, settings, &error);
        QVERIFY2(run && run->notices.size() == 1, qPrintable(error));
        const QString message = run->notices.front().message;
        QVERIFY2(message.size() <= kMessageLength, qPrintable(message));
        QCOMPARE(message.startsWith(school), withSchool);
        QCOMPARE(message.endsWith(u'…'), cut);
        // The child's own greeting must survive both dropping the school name and cutting.
        QVERIFY(message.contains(QStringLiteral("别班家长您好")));
        // messagesShortened counts messages that lost the school or were cut: 0 for the short row,
        // 1 for the other two.
        QCOMPARE(run->messagesShortened, withSchool ? 0 : 1);
    }

    // From the arrears list: the children chosen in it, when the clerk says so;
    // a payment code picture that cannot be read stops the notices with its name.
    void theArrearsListGivesNoticesToTheChosen()
    {
        ReceiptFixture f;
        billTheClass(f);
        AppContext& ctx = f.data.ctx;
        ArrearsScreen screen(ctx);
        screen.findChild<QComboBox*>(QStringLiteral("arrearsPeriod"))->setCurrentText(QStringLiteral("2026-09"));
        QVERIFY(screen.load());
        auto* lines = screen.findChild<QTableWidget*>(QStringLiteral("arrearsLines"));
        // 16 rows: the 15 owing children of 大一班 plus the one in 大二班, as this list is not narrowed
        // to one class.
        QCOMPARE(lines->rowCount(), 16);
        // Row 0 is selected in the default mode; after switching to MultiSelection, selecting row
        // 2 adds to it instead of replacing it.
        lines->selectRow(0);
        lines->setSelectionMode(QAbstractItemView::MultiSelection);
        lines->selectRow(2);
        std::vector<qint64> chosen;
        for (const QModelIndex& index : lines->selectionModel()->selectedRows())
            chosen.push_back(index.row());
        QCOMPARE(chosen.size(), std::size_t(2));

        std::size_t before = 0;
        bool offered = false;
        QStringList names;
        // openNotices shows the dialog modally, so this zero-delay timer fires inside the dialog's
        // own event loop; it records the offer, ticks the chosen-only box, collects the names left
        // and accepts without saving.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<NoticesDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            before = dialog->run().notices.size();
            auto* only = dialog->findChild<QCheckBox*>(QStringLiteral("noticeChosenOnly"));
            offered = !only->isHidden();
            only->setChecked(true);
            for (const Notice& n : dialog->run().notices)
                names << n.name;
            dialog->accept();
        });
        screen.openNotices();
        // Before the box is ticked the dialog holds all 16 notices; after it, only the two
        // selected rows, matched by the name in column 1.
        QCOMPARE(before, std::size_t(16));
        QVERIFY(offered);
        QCOMPARE(names, (QStringList{lines->item(0, 1)->text(), lines->item(2, 1)->text()}));
        // Accepting the dialog records nothing; only saving or exporting does.
        QCOMPARE(f.count(QStringLiteral("select count(*) from BillNotices")), 0); // nothing went out

        // A payment code path that cannot be read makes load fail and show that path in the
        // figures label.
        WriteSetting(setting::kNotices, setting::kNoticeQr, f.data.path(QStringLiteral("missing.png")), ctx.settingsPath);
        NoticesDialog dialog(ctx, QStringLiteral("2026-09"), {});
        QVERIFY(!dialog.load());
        QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("noticeFigures"))->text().contains(QStringLiteral("missing.png")));
        // An all-black 120 by 120 picture, so a lightness of 0 where the code should sit proves it
        // was drawn there.
        QImage code(120, 120, QImage::Format_RGB32);
        code.fill(Qt::black);
        QVERIFY(code.save(f.data.path(QStringLiteral("code.png"))));
        WriteSetting(setting::kNotices, setting::kNoticeQr, f.data.path(QStringLiteral("code.png")), ctx.settingsPath);
        // The same dialog loads again once the setting names a readable file.
        QVERIFY(dialog.load());
        const QImage picture = noticeImage(dialog.run(), dialog.run().notices.front());
        // The code at the top right of the picture.
        QCOMPARE(QColor(picture.pixel(picture.width() - 60, 130)).lightness(), 0);
    }

    // 收费公示 of a term with three plans: the plan in force at the start, one
    // that begins within the term, and a one-time fee of the term; an earlier
    // one-time fee and a plan of the next term are not on it.
    void thePublicationListsTheTermsPlans()
    {
        ReceiptFixture f;
        AppContext& ctx = f.data.ctx;
        WriteSetting(setting::kMain, setting::kUnit1, QStringLiteral("阳光幼儿园"), ctx.settingsPath);
        WriteSetting(setting::kPublication, setting::kComplaintPhone, QStringLiteral("0571-12345678"), ctx.settingsPath);
        WriteSetting(setting::kPublication, setting::kPublicationBasis, QStringLiteral("浙价费〔2024〕1号"),
                     ctx.settingsPath);
        // Basis number 2 is shown on the second fee's rows, while the other fees use the main
        // basis, as the expected rows below show.
        WriteSetting(setting::kPublication, setting::publicationBasis(2), QStringLiteral("伙食费据实收取"),
                     ctx.settingsPath);
        Database db(ctx.databasePath);
        QVERIFY(db.open(nullptr));
        // The fixture's meal plan with a first fee of 1000 yields the 1000 monthly row, the 400
        // monthly row and the 20 per day absence-refund row expected below.
        FeePlanRecord meals = test::mealPlan(QStringLiteral("20"), QStringLiteral("1"));
        meals.fei[0] = QStringLiteral("1000");
        FeePlanRecord raised = test::planFromSeptember(QStringLiteral("大一班"), QStringLiteral("1200"), {});
        // Starts within the autumn term, so it is listed with its own start date.
        raised.ValidFrom = QStringLiteral("2026-11-01");
        FeePlanRecord books = test::planFromSeptember(kAllClasses, {}, {}, periodkind::kOnce);
        books.fei[2] = QStringLiteral("150");
        FeePlanRecord oldBooks = books;
        // A one-time fee dated before the term, which must stay off the list.
        oldBooks.ValidFrom = QStringLiteral("2026-03-01");
        FeePlanRecord spring = test::planFromSeptember(QStringLiteral("大一班"), QStringLiteral("1500"), {});
        // Starts in the next term, which must stay off the list.
        spring.ValidFrom = QStringLiteral("2027-02-01");
        for (const FeePlanRecord& plan : {meals, raised, books, oldBooks, spring})
            QCOMPARE(feeplans::save(db.connection(), plan, kStamp).kind, SaveOutcome::Saved);

        FeePublicationScreen screen(ctx, QStringLiteral("2026-秋"));
        QVERIFY(screen.load());
        auto* lines = screen.findChild<QTableWidget*>(QStringLiteral("publicationLines"));
        QStringList shown;
        // Column 0 is skipped and the other cells joined with | so each row compares as one
        // string.
        for (int r = 0; r < lines->rowCount(); ++r) {
            QStringList cells;
            for (int c = 1; c < lines->columnCount(); ++c)
                cells << lines->item(r, c)->text();
            shown << cells.join(u'|');
        }
        const QStringList titles = feeTitles(ctx.settingsPath);
        QCOMPARE(shown, (QStringList{
                            titles[0] + QStringLiteral("|全园幼儿|1000.00|元/月|2026-09-01|浙价费〔2024〕1号"),
                            titles[0] + QStringLiteral("|大一班|1200.00|元/月|2026-11-01|浙价费〔2024〕1号"),
                            titles[1] + QStringLiteral("|全园幼儿|400.00|元/月|2026-09-01|伙食费据实收取"),
                            titles[1] + QStringLiteral("（缺勤退费）|全园幼儿|20.00|元/天|2026-09-01|伙食费据实收取"),
                            titles[2] + QStringLiteral("|全园幼儿|150.00|元/次|2026-09-01|浙价费〔2024〕1号"),
                        }));
        QVERIFY(screen.findChild<QLabel*>(QStringLiteral("publicationFigures"))->text().contains(QStringLiteral("0571-12345678")));

        const QString xlsx = f.data.path(QStringLiteral("screen.xlsx"));
        f.data.prompter.files.enqueue(xlsx);
        QVERIFY(screen.exportWorkbook());
        QProcess command;
        command.start(QStringLiteral(SHOUJU_EXE), {"--fee-publication", f.data.path(QStringLiteral("cmd.xlsx")), "--term",
                                                   "2026-秋", "--data-dir", ctx.programFolder});
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitCode(), 0);
        // The command-line workbook must match the screen's export sheet for sheet.
        QCOMPARE(test::workbookSheets(f.data.path(QStringLiteral("cmd.xlsx"))), test::workbookSheets(xlsx));
        command.start(QStringLiteral(SHOUJU_EXE), {"--fee-publication", f.data.path(QStringLiteral("cmd.pdf")), "--term",
                                                   "2026-秋", "--data-dir", ctx.programFolder});
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitCode(), 0);
        const QString text = test::pdfText(f.data.path(QStringLiteral("cmd.pdf")));
        for (const QString& word : {QStringLiteral("阳光幼儿园 收费公示"), QStringLiteral("2026年秋季学期"),
                                    QStringLiteral("投诉电话"), QStringLiteral("0571-12345678"), QStringLiteral("元/天")})
            QVERIFY2(text.contains(word), qPrintable(word));
        // A term with no plans makes the command exit with 1 and leave no file behind.
        command.start(QStringLiteral(SHOUJU_EXE), {"--fee-publication", f.data.path(QStringLiteral("no.pdf")), "--term",
                                                   "2026-冬", "--data-dir", ctx.programFolder});
        QVERIFY(command.waitForFinished(60000));
        QCOMPARE(command.exitCode(), 1);
        QVERIFY(!QFile::exists(f.data.path(QStringLiteral("no.pdf"))));
    }
};

QTEST_MAIN(TestNotices)
#include "test_notices.moc"
