/*
 * Draws the program's windows over real data and saves each as a PNG, through target, in the
 * folder the SHOUJU_SCREENSHOTS macro names. Each case builds its own TempDataDir or
 * ReceiptFixture and fills the database, either through the stores (fee plans, bills, receipts,
 * receipt books, meals) or with plain SQL. It then shows a window, waits for it to be exposed and
 * grabs it. Fixed clock dates and activity stamps give the data the same dates and stamps on every
 * run. One case also checks that every window opens inside the screen's available area, and one
 * renders the fee report to a PDF and a page image through the external pdftoppm tool.
 */
#include "app/Fonts.h"
#include "app/FrameWindow.h"
#include "app/MainMenu.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/stores/Bills.h"
#include "core/stores/ReceiptBooks.h"
#include "core/stores/ReceiptStore.h"
#include "core/text/CapitalAmount.h"
#include "core/print/CalibrationSheet.h"
#include "screens/access/NoticeSettingsDialog.h"
#include "screens/access/PrintCalibrationScreen.h"
#include "screens/access/SettingsForm.h"
#include "screens/access/UsersScreen.h"
#include "screens/activity/ActivityLogScreen.h"
#include "screens/backup/BackupScreen.h"
#include "screens/children/ArrearsScreen.h"
#include "screens/children/AttendanceScreen.h"
#include "screens/children/ChildEditor.h"
#include "screens/children/FeePlansScreen.h"
#include "screens/children/FeePublicationScreen.h"
#include "screens/children/NoticesDialog.h"
#include "screens/receipts/PaymentImportDialog.h"
#include "screens/children/LeaveDialog.h"
#include "screens/children/PromotionDialog.h"
#include "screens/children/WaiverReportScreen.h"
#include "support/PaymentFixture.h"
#include "screens/children/PaymentHistoryScreen.h"
#include "screens/receipts/DayCloseScreen.h"
#include "screens/receipts/FeeReportScreen.h"
#include "screens/receipts/ReceiptBooksScreen.h"
#include "screens/receipts/ReceiptEditor.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "support/ReceiptFixture.h"
#include "support/PlanFixture.h"
#include "support/TempDataDir.h"
#include "ui/ListScreen.h"
#include "ui/RecycleBin.h"
#include "ui/ScreenHelpers.h"
#include "ui/ScreenRegistry.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QPushButton>
#include <QListView>
#include <QSqlQuery>
#include <QTableWidget>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

// Renders the screens in a real window and saves them as PNG in the build
// folder, to be looked at and shown in the README.
class TestScreenshots : public QObject
{
    Q_OBJECT

private:
    // The folder is made on every call; mkpath does nothing when it already exists. The helper
    // returns folder/name, and the caller's save fails if the folder could not be made.
    static QString target(const QString& name)
    {
        const QString folder = QStringLiteral(SHOUJU_SCREENSHOTS);
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + name;
    }

private slots:
    // initTestCase runs once before any case, so every window below is drawn with the same font
    // substitutions installed.
    void initTestCase() { installFontSubstitutions(); }

    void mainMenu()
    {
        TempDataDir data;
        FrameWindow frame(data.ctx);
        frame.start();
        // Waiting for exposure makes sure the frame has been laid out and shown at its real size
        // before grab() takes the picture.
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QImage image = frame.grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(target(QStringLiteral("main-menu.png"))));
    }

    // Every window opens within the screen's available area, whatever the
    // screen (the suite runs this also on a 1280 x 800 screen); each is saved
    // as a picture of the whole screen.
    void everyWindowOpensWithinTheScreen()
    {
        TempDataDir data;
        data.createDatabase();
        FrameWindow frame(data.ctx);
        frame.start();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QRect area = frame.screen()->availableGeometry();
        // The whole screen's size, such as "1280x800", goes into every file name. Runs on
        // different screens therefore do not overwrite each other's pictures.
        const QString size = QStringLiteral("%1x%2").arg(frame.screen()->geometry().width()).arg(frame.screen()->geometry().height());
        std::vector<std::pair<QString, QWidget*>> windows;
        // These eleven windows come from the frame's screen registry and are not deleted here;
        // only the thirteen made with new below are.
        for (const QString& name : {QStringLiteral("edit"), QStringLiteral("showform"), QStringLiteral("danList"),
                                    QStringLiteral("youList"), QStringLiteral("youEdit"), QStringLiteral("SetupForm"),
                                    QStringLiteral("activityLog"), QStringLiteral("BackupRestore"),
                                    QStringLiteral("users"), QStringLiteral("PwdEdit"), QStringLiteral("frmAbout")})
            windows.emplace_back(name, frame.screens().open(name));
        // Windows the registry does not open are built directly. There are thirteen of them, the
        // count the deletion loop at the end takes from the back of the vector, so adding or
        // removing one here means changing that count too.
        windows.emplace_back(QStringLiteral("dayClose"), new DayCloseScreen(data.ctx));
        windows.emplace_back(QStringLiteral("attendance"), new AttendanceScreen(data.ctx));
        windows.emplace_back(QStringLiteral("feePlans"), new FeePlansScreen(data.ctx));
        windows.emplace_back(QStringLiteral("arrears"), new ArrearsScreen(data.ctx));
        windows.emplace_back(QStringLiteral("books"), new ReceiptBooksScreen(data.ctx));
        windows.emplace_back(QStringLiteral("calibration"), new PrintCalibrationScreen(data.ctx));
        windows.emplace_back(QStringLiteral("feePublication"), new FeePublicationScreen(data.ctx, QStringLiteral("2026-秋")));
        windows.emplace_back(QStringLiteral("notices"), new NoticesDialog(data.ctx, QString(), QString()));
        windows.emplace_back(QStringLiteral("noticeSettings"), new NoticeSettingsDialog(data.ctx));
        windows.emplace_back(QStringLiteral("importPayments"), new PaymentImportDialog(data.ctx));
        windows.emplace_back(QStringLiteral("leaveChild"), new LeaveDialog(data.ctx, 0));
        windows.emplace_back(QStringLiteral("promoteClasses"), new PromotionDialog(data.ctx));
        windows.emplace_back(QStringLiteral("waiverReport"), new WaiverReportScreen(data.ctx, QStringLiteral("2026-秋")));
        QStringList outside;
        for (const auto& [name, window] : windows) {
            QVERIFY2(window, qPrintable(name));
            // Showing them non-modal keeps the loop running instead of waiting for each window to
            // close.
            showScreen(window, Qt::NonModal);
            QVERIFY(QTest::qWaitForWindowExposed(window));
            // Pending events are handled first, so that any move or resize made on showing is in
            // place before the frame is measured.
            QCoreApplication::processEvents();
            // frameGeometry includes the title bar and borders, and availableGeometry leaves out
            // panels such as a task bar, so the whole window must fit. Misfits are collected
            // rather than failed at once, so one run names every window that does not fit.
            if (!area.contains(window->frameGeometry()))
                outside << QStringLiteral("%1 at %2,%3 %4x%5")
                               .arg(name)
                               .arg(window->frameGeometry().x())
                               .arg(window->frameGeometry().y())
                               .arg(window->frameGeometry().width())
                               .arg(window->frameGeometry().height());
            // grabWindow(0) takes the whole screen, not only the window, so the picture shows
            // where the window opened.
            QVERIFY(frame.screen()->grabWindow(0).save(target(QStringLiteral("fit-%1-%2.png").arg(size, name))));
            // Hiding each window before the next keeps earlier windows out of later pictures.
            window->hide();
        }
        QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u'\n')));
        // Only the last thirteen entries, those made with new above, are deleted.
        for (std::size_t i = windows.size() - 13; i < windows.size(); ++i)
            delete windows[i].second;
    }

    // A statement under review (proposals, a question to answer, lines
    // confirmed) and the day close beside the statements.
    void statementReviewAndDayClose()
    {
        TempDataDir data;
        data.createDatabase();
        shouju::test::billTenChildren(data);
        // billTenChildren fills the database first. The clock is then set to 2026-09-05, and both
        // statement files are copied from the fixtures into the data folder, where the dialogs
        // open them.
        data.clock.set(QDateTime(QDate(2026, 9, 5), QTime(10, 0)));
        for (const QString& name : {QStringLiteral("wechat.csv"), QStringLiteral("alipay.csv")})
            QVERIFY(QFile::copy(QStringLiteral(SHOUJU_FIXTURES "/payments/") + name, data.path(name)));
        {
            // The WeChat statement is imported and confirmed inside its own block, so its dialog
            // is gone before the Alipay one is reviewed. The review then shows the Alipay lines
            // against payments already recorded.
            PaymentImportDialog wechat(data.ctx);
            QVERIFY(wechat.openStatement(data.path(QStringLiteral("wechat.csv"))));
            QVERIFY(wechat.confirmProposals());
        }
        PaymentImportDialog review(data.ctx);
        QVERIFY(review.openStatement(data.path(QStringLiteral("alipay.csv"))));
        review.show();
        QVERIFY(QTest::qWaitForWindowExposed(&review));
        // The short wait lets pending layout and paint events run, so the grab shows the finished
        // window; the same pause comes before most grabs below.
        QTest::qWait(50);
        QVERIFY(review.grab().toImage().save(target(QStringLiteral("import-payments.png"))));
        // The Alipay proposals are confirmed only after the picture, so the picture shows them
        // unconfirmed while the day close below includes them.
        QVERIFY(review.confirmProposals());
        DayCloseScreen close(data.ctx);
        // The date is set before load(), which reads the chosen day, here 2026-09-04.
        close.findChild<QDateEdit*>(QStringLiteral("closeDate"))->setDate(QDate(2026, 9, 4));
        QVERIFY(close.load());
        close.show();
        QVERIFY(QTest::qWaitForWindowExposed(&close));
        QTest::qWait(50);
        QVERIFY(close.grab().toImage().save(target(QStringLiteral("day-close-statements.png"))));
    }

    // A leaving worked out by the office's rule, a promotion's preview and the waiver report.
    void aChildsStay()
    {
        TempDataDir data;
        data.createDatabase();
        // Class names are joined with ※. The three written here are the ones the plans and
        // children below use.
        QVERIFY(WriteSetting(setting::kMain, setting::kClasses, QStringLiteral("小一班※中一班※大一班"), data.ctx.settingsPath));
        QVERIFY(WriteSetting(setting::kTable, setting::columnTitle(1), QStringLiteral("保育费"), data.ctx.settingsPath));
        QVERIFY(WriteSetting(setting::kTable, setting::columnTitle(2), QStringLiteral("伙食费"), data.ctx.settingsPath));
        data.clock.set(QDateTime(QDate(2026, 9, 1), QTime(9, 0)));
        // Every plan and bill below carries this fixed stamp, so the recorded times are the same
        // on each run.
        const ActivityStamp stamp{QStringLiteral("2026-08-20 09:00:00"), QString()};
        {
            Database db(data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            const QStringList classes = {QStringLiteral("小一班"), QStringLiteral("中一班"), QStringLiteral("大一班")};
            const QStringList names = {QStringLiteral("王小明"), QStringLiteral("李思琪"), QStringLiteral("赵子涵"),
                                       QStringLiteral("陈一诺"), QStringLiteral("刘欣怡"), QStringLiteral("孙浩宇")};
            // Each class gets a plan valid from 2026-08-01 with a MealPrice of 15. Only the third
            // class, 大一班, also gets a FreeYear value.
            for (int i = 0; i < 3; ++i) {
                FeePlanRecord plan = shouju::test::planFromSeptember(classes[i], QStringLiteral("1200"), QStringLiteral("330"));
                plan.ValidFrom = QStringLiteral("2026-08-01");
                plan.MealPrice = QStringLiteral("15");
                plan.FreeYear = i == 2 ? QStringLiteral("公办;列=1") : QString();
                QCOMPARE(feeplans::save(db.connection(), plan, stamp).kind, SaveOutcome::Saved);
                // There are two children per class, names[i*2+n]. Since i*2+n+10 runs from 10 to
                // 15, the first child's XieHao is 2026010 and the last one's 2026015.
                for (int n = 0; n < 2; ++n) {
                    QSqlQuery q(db.connection());
                    q.prepare(QStringLiteral("insert into you (XinName, XieHao, BanJi, ShengDate) values (?, ?, ?, ?)"));
                    q.addBindValue(names[i * 2 + n]);
                    q.addBindValue(QStringLiteral("20260%1").arg(i * 2 + n + 10));
                    q.addBindValue(classes[i]);
                    q.addBindValue(QStringLiteral("11010120200%1150012").arg(i * 2 + n + 1));
                    QVERIFY(q.exec());
                }
            }
            // Bills are generated for September and October. The result of periodOf is
            // dereferenced, so both keys must name a valid period.
            for (const QString& month : {QStringLiteral("2026-09"), QStringLiteral("2026-10")}) {
                GenerateOutcome made;
                QVERIFY(bills::generate(db.connection(), *bills::periodOf(month), stamp, &made).ok);
            }
        }
        // The leaving day is set before load(), so load() reads 2026-09-10.
        LeaveDialog leave(data.ctx, 1);
        leave.findChild<QDateEdit*>(QStringLiteral("leaveDay"))->setDate(QDate(2026, 9, 10));
        QVERIFY(leave.load());
        leave.show();
        QVERIFY(QTest::qWaitForWindowExposed(&leave));
        QTest::qWait(50);
        QVERIFY(leave.grab().toImage().save(target(QStringLiteral("leave-child.png"))));
        PromotionDialog promotion(data.ctx);
        QVERIFY(promotion.load());
        promotion.show();
        QVERIFY(QTest::qWaitForWindowExposed(&promotion));
        QTest::qWait(50);
        QVERIFY(promotion.grab().toImage().save(target(QStringLiteral("promote-classes.png"))));
        WaiverReportScreen waiver(data.ctx, QStringLiteral("2026-秋"));
        QVERIFY(waiver.load());
        waiver.show();
        QVERIFY(QTest::qWaitForWindowExposed(&waiver));
        QTest::qWait(50);
        QVERIFY(waiver.grab().toImage().save(target(QStringLiteral("waiver-report.png"))));
    }

    void receiptEditorAndPrintForm()
    {
        shouju::test::ReceiptFixture f;
        const QString ini = f.data.ctx.settingsPath;
        // The unit, phone, address, accountant and payee settings are written before the fixture's
        // editor and print form are opened.
        WriteSetting(setting::kMain, setting::kUnit1, QStringLiteral("阳光幼儿园"), ini);
        WriteSetting(setting::kMain, setting::kUnit2, QStringLiteral("财务室"), ini);
        WriteSetting(setting::kMain, setting::kPhone, QStringLiteral("电话：0571-88886666"), ini);
        WriteSetting(setting::kMain, setting::kAddress, QStringLiteral("地址：文一路88号"), ini);
        WriteSetting(setting::kMain, setting::kAccountant, QStringLiteral("李会计"), ini);
        WriteSetting(setting::kMain, setting::kPayee, QStringLiteral("王老师"), ini);
        // Two children share the code zs, in different classes.
        f.addChild(QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("大班"));
        f.addChild(QStringLiteral("张思"), QStringLiteral("zs"), QStringLiteral("中班"));
        ReceiptEditor* editor = f.newReceipt();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
        f.type(QStringLiteral("banji"), QStringLiteral("大班"));
        const QStringList fees = {"1200", "350.5", "100", "500", "86", "600"};
        // The six amounts go into the fee fields in order, fei1_0 to fei1_5.
        for (int i = 0; i < 6; ++i)
            f.type(QStringLiteral("fei1_%1").arg(i), fees[i]);
        f.type(QStringLiteral("BeiZhu"), QStringLiteral("2026年春季学期"));
        QTest::qWait(50);
        QVERIFY(editor->grab().toImage().save(target(QStringLiteral("receipt-editor.png"))));

        // Saving the new receipt brings up its print form, which the fixture returns and which
        // must be visible.
        f.click(QStringLiteral("Save_0"));
        ReceiptPrintForm* form = f.printForm();
        QVERIFY(form && form->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::qWait(50);
        QVERIFY(form->grab().toImage().save(target(QStringLiteral("receipt-print-form.png"))));

        // Comm1_1 is the 收据管理 button, which opens the receipt list registered as danList.
        f.click(QStringLiteral("Comm1_1"));
        auto* list = qobject_cast<ListScreen*>(f.frame->screens().find(QStringLiteral("danList")));
        QVERIFY(list && QTest::qWaitForWindowExposed(list));
        // The list reports isSearching() while it fills. The grab waits until that turns false, so
        // the rows are in the picture.
        QVERIFY(QTest::qWaitFor([list] { return !list->isSearching(); }));
        QTest::qWait(50);
        QVERIFY(list->grab().toImage().save(target(QStringLiteral("receipt-list.png"))));

        // currentChildId is set before the editor's load(), which reads it.
        f.data.ctx.currentChildId = 1; // 张三
        auto* child = f.frame->screens().get<ChildEditor>(QStringLiteral("youEdit"));
        child->load();
        child->show();
        QVERIFY(QTest::qWaitForWindowExposed(child));
        QTest::qWait(50);
        QVERIFY(child->grab().toImage().save(target(QStringLiteral("child-editor.png"))));

        auto* settings = f.frame->screens().get<SettingsForm>(QStringLiteral("SetupForm"));
        settings->load();
        settings->show();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        QTest::qWait(50);
        QVERIFY(settings->grab().toImage().save(target(QStringLiteral("settings-form.png"))));
        settings->close();

        auto* backups = f.frame->screens().get<BackupScreen>(QStringLiteral("BackupRestore"));
        // A backup is made first, so the backup window lists at least one file.
        QVERIFY(backups->backupNow());
        backups->show();
        QVERIFY(QTest::qWaitForWindowExposed(backups));
        QTest::qWait(50);
        QVERIFY(backups->grab().toImage().save(target(QStringLiteral("backup-restore.png"))));
        backups->close();

        // A receipt deleted from the list waits in the recycle bin.
        list->findChild<QListView*>(QStringLiteral("ShowSoList"))
            ->selectionModel()
            ->select(list->model()->index(0, 0), QItemSelectionModel::Select);
        // The deletion asks for confirmation, and the queued true answers it Yes.
        f.data.prompter.answers.enqueue(true);
        list->deleteSelected();
        // openRecycleBin returns the bin window, which now holds the deleted receipt.
        RecycleBin* bin = list->openRecycleBin();
        QVERIFY(QTest::qWaitForWindowExposed(bin));
        QTest::qWait(50);
        QVERIFY(bin->grab().toImage().save(target(QStringLiteral("recycle-bin.png"))));
        bin->close();

        auto* log = f.frame->screens().get<ActivityLogScreen>(QStringLiteral("activityLog"));
        log->load();
        log->show();
        QVERIFY(QTest::qWaitForWindowExposed(log));
        QTest::qWait(50);
        QVERIFY(log->grab().toImage().save(target(QStringLiteral("activity-log.png"))));
        log->close();

        // The accounts, with a cashier added.
        auto* users = f.frame->screens().get<UsersScreen>(QStringLiteral("users"));
        // The form fields are filled before addUser(), which reads them; the role chosen is 收费员.
        users->findChild<QLineEdit*>(QStringLiteral("userName"))->setText(QStringLiteral("李老师"));
        users->findChild<QLineEdit*>(QStringLiteral("userPassword"))->setText(QStringLiteral("first-pass"));
        users->findChild<QComboBox*>(QStringLiteral("userRole"))->setCurrentText(QStringLiteral("收费员"));
        QVERIFY(users->addUser());
        users->show();
        QVERIFY(QTest::qWaitForWindowExposed(users));
        QTest::qWait(50);
        QVERIFY(users->grab().toImage().save(target(QStringLiteral("users.png"))));
    }

    // A cashier's day: three methods, a void, the cash counted short.
    // 打印校准 opened from the settings form, and the test sheet it prints.
    void printCalibration()
    {
        shouju::test::ReceiptFixture f;
        auto* settings = f.frame->screens().get<SettingsForm>(QStringLiteral("SetupForm"));
        settings->load();
        settings->show();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        settings->findChild<QPushButton*>(QStringLiteral("printCalibrationButton"))->click();
        // The calibration screen is looked up among the settings form's children by the name
        // printCalibration, after the button click has opened it.
        auto* screen = settings->findChild<PrintCalibrationScreen*>(QStringLiteral("printCalibration"));
        QVERIFY(screen);
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        PrintCalibration c;
        // Offsets of 1.5 and -1.0 and a paper height of 93.1 are set, so the screen shows non-zero
        // values.
        c.offsetX = 1.5;
        c.offsetY = -1.0;
        c.paperHeight = 93.1;
        screen->setCalibration(c);
        QTest::qWait(50);
        QVERIFY(screen->grab().toImage().save(target(QStringLiteral("print-calibration.png"))));
        // A No is queued before close(), answering the question the calibration screen asks when
        // it closes.
        f.data.prompter.answers.enqueue(false);
        screen->close();
        settings->close();

        // The test sheet uses the layout built from the fixture's settings and the same
        // calibration c that was given to the screen.
        const ReceiptLayout form =
            buildReceiptLayout(LayoutSettings::read(f.data.ctx.settingsPath), ReceiptTexts());
        QVERIFY(calibrationSheetImage(form, QStringLiteral("EPSON-LQ-630K"), c, c.paperSize(), 150)
                    .save(target(QStringLiteral("test-sheet.png"))));
    }

    void dayClose()
    {
        shouju::test::ReceiptFixture f;
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            ReceiptStore store(db.connection());
            const ActivityStamp stamp{QStringLiteral("2026-03-05 10:00:00"), QStringLiteral("李老师")};
            const QStringList names = {"张三", "李四", "王小明", "赵六", "孙七", "周八", "吴九"};
            const QStringList methods = {"现金", "微信", "现金", "支付宝", "银行转账", "现金", "微信"};
            // The 现金 receipts are 1200, 86 and 300, together 1586, so the 1580 counted below is 6
            // under them. The voided last receipt is 150 by 微信 and plays no part in the cash.
            const QStringList amounts = {"1200", "1350.50", "86", "600", "2400", "300", "150"};
            qint64 last = 0;
            // Each receipt takes the next number in turn. Only the id of the last one survives the
            // loop, and that receipt is voided.
            for (int i = 0; i < names.size(); ++i) {
                ReceiptRecord r;
                r.DanDate = QStringLiteral("2026-03-05");
                r.XinName = names[i];
                r.fei[0] = amounts[i];
                r.zongE = amounts[i];
                r.PayMethod = methods[i];
                r.DanHao = store.NextDanHao();
                QString taken;
                last = store.writeNewProposed(r, &stamp, &taken).id;
            }
            QVERIFY(store.voidReceipts({last}, QStringLiteral("金额开错"), stamp).ok);
        }
        // The login fields are set before the screen is constructed, so it is made for 李老师 as 收费员.
        f.data.ctx.loginState = QStringLiteral("yes");
        f.data.ctx.loggedInUser = QStringLiteral("李老师");
        f.data.ctx.loggedInRole = QStringLiteral("收费员");
        auto* screen = new DayCloseScreen(f.data.ctx);
        screen->show();
        QVERIFY(screen->load());
        screen->findChild<QLineEdit*>(QStringLiteral("cashCounted"))->setText(QStringLiteral("1580"));
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        QTest::qWait(50);
        QVERIFY(screen->grab().toImage().save(target(QStringLiteral("day-close.png"))));
        screen->close();
    }

    // The fee plans of a kindergarten: every class's, one class's own, and a change from the spring term.
    void feePlans()
    {
        shouju::test::ReceiptFixture f;
        const QString ini = f.data.ctx.settingsPath;
        const QStringList titles = {"保教费", "伙食费", "校车费", "住宿费", "兴趣班", "其他"};
        for (int i = 0; i < 6; ++i)
            WriteSetting(setting::kTable, setting::columnTitle(i + 1), titles[i], ini);
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            const ActivityStamp stamp{QStringLiteral("2026-08-20 09:00:00"), QStringLiteral("园长")};
            // planOf fills the fee columns in order from the list, leaves the rest empty, and
            // gives every plan column 1 as its sibling column.
            const auto planOf = [](const char* banji, const char* kind, const char* from, QStringList fees,
                                   const char* percent) {
                FeePlanRecord r;
                r.BanJi = QString::fromUtf8(banji);
                r.PeriodKind = QString::fromUtf8(kind);
                r.ValidFrom = QString::fromUtf8(from);
                for (int i = 0; i < fees.size(); ++i)
                    r.fei[std::size_t(i)] = fees[i];
                r.SiblingPercent = QString::fromUtf8(percent);
                r.SiblingColumn = QStringLiteral("1");
                return r;
            };
            // Four plans: one for all classes, 大班's own, 大班's change from 2027-02-01, and a
            // one-time 300 in the sixth column with no sibling percent.
            for (const FeePlanRecord& r : {planOf("全部班级", "每月", "2026-09-01", {"1200", "400"}, "10"),
                                           planOf("大班", "每月", "2026-09-01", {"1350", "400", "150"}, "10"),
                                           planOf("大班", "每月", "2027-02-01", {"1400", "420", "150"}, "10"),
                                           planOf("全部班级", "一次性", "2026-09-01", {"", "", "", "", "", "300"}, "")})
                QVERIFY(feeplans::save(db.connection(), r, stamp).kind == SaveOutcome::Saved);
        }
        auto* screen = new FeePlansScreen(f.data.ctx);
        screen->show();
        QVERIFY(screen->load());
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        QTest::qWait(50);
        QVERIFY(screen->grab().toImage().save(target(QStringLiteral("fee-plans.png"))));
        screen->close();
    }

    // 欠费名单 after September and October were billed and partly paid, and
    // the receipt editor proposing a child's two open months.
    void arrearsAndProposal()
    {
        shouju::test::ReceiptFixture f;
        const QString ini = f.data.ctx.settingsPath;
        WriteSetting(setting::kMain, setting::kUnit1, QStringLiteral("阳光幼儿园"), ini);
        const QStringList titles = {"保教费", "伙食费", "校车费", "住宿费", "兴趣班", "其他"};
        for (int i = 0; i < 6; ++i)
            WriteSetting(setting::kTable, setting::columnTitle(i + 1), titles[i], ini);
        // Each entry is a name, a short code and a class: eight children across three classes.
        const QStringList children[] = {{"张小明", "zxm", "大一班"}, {"李思雨", "lsy", "大一班"}, {"王子涵", "wzh", "大一班"},
                                        {"陈一诺", "cyn", "中一班"}, {"刘欣怡", "lxy", "中一班"}, {"赵浩宇", "zhy", "中一班"},
                                        {"孙梓轩", "szx", "小一班"}, {"周可馨", "zkx", "小一班"}};
        for (const QStringList& c : children)
            f.addChild(c[0], c[1], c[2]);
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            const ActivityStamp stamp{QStringLiteral("2026-10-02 09:00:00"), QStringLiteral("园长")};
            const FeePlanRecord plan =
                test::planFromSeptember(kAllClasses, QStringLiteral("1200"), QStringLiteral("400"));
            QVERIFY(feeplans::save(db.connection(), plan, stamp).kind == SaveOutcome::Saved);
            GenerateOutcome made;
            for (const QString& key : {QStringLiteral("2026-09"), QStringLiteral("2026-10")})
                QVERIFY(bills::generate(db.connection(), *bills::periodOf(key), stamp, &made).ok);
            ReceiptStore store(db.connection());
            // Five of the eight children get a receipt on 2026-09-08, with the amount in the first
            // fee column. 张小明, 刘欣怡 and 孙梓轩 get none.
            const std::pair<const char*, const char*> paid[] = {
                {"李思雨", "1600"}, {"王子涵", "3200"}, {"陈一诺", "800"}, {"赵浩宇", "3200"}, {"周可馨", "2000"}};
            int n = 1;
            for (const auto& [who, first] : paid) {
                ReceiptRecord r;
                r.XinName = QString::fromUtf8(who);
                // Receipt numbers run from 00001 to 00005, one per receipt.
                r.DanHao = QStringLiteral("0000%1").arg(n++);
                r.DanDate = QStringLiteral("2026-09-08");
                r.fei[0] = QString::fromUtf8(first);
                r.zongE = r.fei[0];
                QVERIFY(store.writeReceipt(0, r, &stamp).kind == SaveOutcome::Saved);
            }
        }
        auto* arrears = new ArrearsScreen(f.data.ctx);
        arrears->show();
        // The period is switched to 全部 before load(), so the list covers every billed month.
        arrears->findChild<QComboBox*>(QStringLiteral("arrearsPeriod"))->setCurrentText(QStringLiteral("全部"));
        QVERIFY(arrears->load());
        QVERIFY(QTest::qWaitForWindowExposed(arrears));
        QTest::qWait(50);
        QVERIFY(arrears->grab().toImage().save(target(QStringLiteral("arrears.png"))));
        auto* lines = arrears->findChild<QTableWidget*>(QStringLiteral("arrearsLines"));
        lines->setCurrentCell(0, 1);
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            // A standing reduction for 陈一诺: 20000 fen, that is 200.00, on fee column 1 from
            // 2026-09-01 to 2027-01-31, added with an empty stamp.
            StandingReduction r;
            QSqlQuery q(db.connection());
            QVERIFY(q.exec(QStringLiteral("select YouID from you where XinName='陈一诺'")) && q.next());
            r.childId = q.value(0).toLongLong();
            r.column = 1;
            r.amount = Money::fromFen(20000);
            r.from = QDate(2026, 9, 1);
            r.to = QDate(2027, 1, 31);
            r.reason = QStringLiteral("困难减免");
            QVERIFY(bills::addStanding(db.connection(), r, ActivityStamp{}).ok);
            ReductionsDialog shown(f.data.ctx, r.childId);
            QVERIFY(shown.load());
            shown.show();
            QVERIFY(QTest::qWaitForWindowExposed(&shown));
            QTest::qWait(50);
            QVERIFY(shown.grab().toImage().save(target(QStringLiteral("reductions.png"))));
        }
        {
            NoticesDialog notices(f.data.ctx, QString(), QString());
            QVERIFY(notices.load());
            notices.show();
            QVERIFY(QTest::qWaitForWindowExposed(&notices));
            QTest::qWait(50);
            QVERIFY(notices.grab().toImage().save(target(QStringLiteral("notices.png"))));
            // front() needs the run to hold at least one notice.
            QVERIFY(noticeImage(notices.run(), notices.run().notices.front()).save(target(QStringLiteral("notice.png"))));
            NoticeSettingsDialog settings(f.data.ctx);
            settings.show();
            QVERIFY(QTest::qWaitForWindowExposed(&settings));
            QTest::qWait(50);
            QVERIFY(settings.grab().toImage().save(target(QStringLiteral("notice-settings.png"))));
            FeePublicationScreen publication(f.data.ctx, QStringLiteral("2026-秋"));
            QVERIFY(publication.load());
            publication.show();
            QVERIFY(QTest::qWaitForWindowExposed(&publication));
            QTest::qWait(50);
            QVERIFY(publication.grab().toImage().save(target(QStringLiteral("fee-publication.png"))));
        }
        arrears->close();
        // The variable name carries an underscore because register is a C++ keyword.
        auto* register_ = f.frame->screens().get<ListScreen>(QStringLiteral("youList"));
        register_->show();
        QVERIFY(QTest::qWaitForWindowExposed(register_));
        QTest::qWait(100);
        QVERIFY(register_->grab().toImage().save(target(QStringLiteral("child-list.png"))));
        register_->close();

        ReceiptEditor* editor = f.newReceipt();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        auto* name = editor->findChild<QLineEdit*>(QStringLiteral("XinName_0"));
        // The short code zxm followed by Return picks the one child with that code.
        QTest::keyClicks(name, QStringLiteral("zxm"));
        QTest::keyClick(name, Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(editor->grab().toImage().save(target(QStringLiteral("editor-owed.png"))));

        // A second 张小明 in the class: the look-up tells them apart by 学号.
        f.addChild(QStringLiteral("张小明"), QStringLiteral("zxm"), QStringLiteral("大一班"));
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery q(db.connection());
            // The 张小明 with the smaller YouID gets 00012 and the new one gets 00031, so the two
            // differ by XieHao.
            QVERIFY(q.exec(QStringLiteral("update you set XieHao = case when YouID = (select min(YouID) from you where "
                                          "XinName='张小明') then '00012' else '00031' end where XinName='张小明'")));
        }
        editor = f.newReceipt();
        name = editor->findChild<QLineEdit*>(QStringLiteral("XinName_0"));
        // No Return is pressed this time, so the picture is taken with only the code typed.
        QTest::keyClicks(name, QStringLiteral("zxm"));
        QTest::qWait(50);
        QVERIFY(editor->grab().toImage().save(target(QStringLiteral("editor-same-name.png"))));
    }

    // 考勤 for a class's October, and its meal settlement.
    void attendanceAndSettlement()
    {
        TempDataDir data;
        data.createDatabase();
        AppContext& ctx = data.ctx;
        WriteSetting(setting::kMain, setting::kClasses, QStringLiteral("大一班※中一班"), ctx.settingsPath);
        const QStringList names = {"王子涵", "李思雨", "张小明", "陈一诺", "刘欣怡", "赵浩宇", "孙梓轩", "周可馨",
                                   "吴雨桐", "郑博文", "黄佳琪", "何天佑"};
        {
            Database db(ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery q(db.connection());
            std::vector<qint64> ids;
            for (const QString& name : names) {
                // All twelve children go into 大一班 and their keys are kept in order, so ids[k]
                // belongs to names[k].
                q.prepare(QStringLiteral("insert into you (XinName, BanJi) values (?, '大一班')"));
                q.addBindValue(name);
                QVERIFY(q.exec());
                ids.push_back(q.lastInsertId().toLongLong());
            }
            const FeePlanRecord plan = test::mealPlan(QStringLiteral("20"), QStringLiteral("3"));
            QVERIFY(feeplans::save(db.connection(), plan, ActivityStamp{}).kind == SaveOutcome::Saved);
            // 1 to 7 October are set as holidays, and Saturday 10 October as a make-up day.
            for (int d = 1; d <= 7; ++d)
                QVERIFY(meals::setDayKind(db.connection(), QDate(2026, 10, d), daykind::kHoliday).ok);
            QVERIFY(meals::setDayKind(db.connection(), QDate(2026, 10, 10), daykind::kMakeUp).ok);
            const QString marks[] = {attendance::kSick, attendance::kAbsent, attendance::kPersonal};
            // Each run is a child index, a first day and a day count, and marks cycle sick, absent
            // and personal by position. For example, {2, 15, 2} marks 张小明 sick on Thursday 15
            // October and absent on Friday 16 October.
            const int runs[][3] = {{0, 12, 4}, {2, 15, 2}, {5, 8, 3}, {7, 20, 1}, {9, 13, 5}, {11, 19, 3}};
            for (const auto& run : runs)
                for (int k = 0; k < run[2]; ++k) {
                    const QDate day = QDate(2026, 10, run[1]).addDays(k);
                    // Only Monday to Friday are marked, and a skipped day still uses up its place
                    // in the cycle. So {5, 8, 3} marks 8 and 9 October but not the make-up
                    // Saturday, 10 October.
                    if (day.dayOfWeek() <= 5)
                        QVERIFY(meals::setMark(db.connection(), ids[std::size_t(run[0])], day, marks[k % 3],
                                               ActivityStamp{})
                                    .ok);
                }
        }
        auto* screen = new AttendanceScreen(ctx);
        screen->findChild<QDateEdit*>(QStringLiteral("attendanceMonth"))->setDate(QDate(2026, 10, 1));
        screen->show();
        QVERIFY(screen->load());
        QVERIFY(QTest::qWaitForWindowExposed(screen));
        QTest::qWait(50);
        QVERIFY(screen->grab().toImage().save(target(QStringLiteral("attendance.png"))));
        screen->close();
        // The settlement gets October and 大一班, the month and class the marks were made for.
        auto* settle = new MealSettleScreen(ctx, QDate(2026, 10, 1), QStringLiteral("大一班"));
        settle->show();
        QVERIFY(settle->load());
        QVERIFY(QTest::qWaitForWindowExposed(settle));
        QTest::qWait(50);
        QVERIFY(settle->grab().toImage().save(target(QStringLiteral("meal-settle.png"))));
        settle->close();
    }

    // The fee report and a child's payment history, with a term of receipts.
    // A voided receipt and a reversed one in the list, and the voided one as it prints.
    void voidedAndReversed()
    {
        shouju::test::ReceiptFixture f;
        WriteSetting(setting::kMain, setting::kUnit1, QStringLiteral("阳光幼儿园"), f.data.ctx.settingsPath);
        const ActivityStamp stamp{QStringLiteral("2026-03-05 10:00:00"), QStringLiteral("admin")};
        std::vector<qint64> keys;
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            ReceiptStore store(db.connection());
            ReceiptBooks books(db.connection());
            // Two receipt books for 王老师: 00001 to 00004 from 2026-02-20, and 00005 to 00054 from
            // 2026-03-01.
            QVERIFY(books.add(QStringLiteral("00001"), QStringLiteral("00004"), QStringLiteral("王老师"),
                              QStringLiteral("2026-02-20"), stamp)
                        .ok);
            QVERIFY(books.add(QStringLiteral("00005"), QStringLiteral("00054"), QStringLiteral("王老师"),
                              QStringLiteral("2026-03-01"), stamp)
                        .ok);
            const QStringList names = {"张三", "李四", "王五", "赵六"};
            const QStringList fees = {"1200", "350.5", "800", "600"};
            // Four receipts dated 2026-03-01 to 2026-03-04 take the next numbers, and keys keeps
            // their ids in order.
            for (int i = 0; i < names.size(); ++i) {
                ReceiptRecord r;
                r.DanHao = store.NextDanHao();
                r.DanDate = QStringLiteral("2026-03-0%1").arg(i + 1);
                r.XinName = names[i];
                r.BanJi = QStringLiteral("大班");
                r.fei[0] = r.zongE = fees[i];
                // The capital amount is made from the parsed fee, whose optional is dereferenced,
                // so each fee text must parse.
                r.DXzongE = CapitalAmount(*Money::fromDecimalText(fees[i]));
                r.ShouKuanRen = QStringLiteral("王老师");
                keys.push_back(store.writeReceipt(0, r, &stamp).id);
            }
            // 李四's receipt is voided and 王五's is reversed; reverseReceipt puts the new receipt's
            // number into number.
            QVERIFY(store.voidReceipts({keys[1]}, QStringLiteral("金额写错"), stamp).ok);
            QString number;
            QVERIFY(store.reverseReceipt(keys[2], stamp, &number).kind == SaveOutcome::Saved);
        }
        f.click(QStringLiteral("Comm1_1"));
        auto* list = qobject_cast<ListScreen*>(f.frame->screens().find(QStringLiteral("danList")));
        QVERIFY(list && QTest::qWaitForWindowExposed(list));
        QVERIFY(QTest::qWaitFor([list] { return !list->isSearching(); }));
        QTest::qWait(50);
        QVERIFY(list->grab().toImage().save(target(QStringLiteral("receipt-list-void.png"))));

        // currentReceiptId selects the voided receipt before the print form loads it.
        f.data.ctx.currentReceiptId = keys[1];
        auto* form = f.frame->screens().get<ReceiptPrintForm>(QStringLiteral("showform"));
        form->show();
        form->load();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::qWait(50);
        QVERIFY(form->grab().toImage().save(target(QStringLiteral("receipt-voided.png"))));

        // A saved receipt opened for a correction: 作废 and 红冲 between the editor's own buttons.
        f.data.ctx.currentReceiptId = keys[0];
        // The editor loads the id set just above, 张三's receipt, keys[0].
        auto* editor = f.frame->screens().get<ReceiptEditor>(QStringLiteral("edit"));
        editor->show();
        editor->load();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QTest::qWait(50);
        QVERIFY(editor->grab().toImage().save(target(QStringLiteral("receipt-editor-saved.png"))));
        editor->hide();

        auto* books = new ReceiptBooksScreen(f.data.ctx);
        books->show();
        books->load();
        QVERIFY(QTest::qWaitForWindowExposed(books));
        QTest::qWait(50);
        QVERIFY(books->grab().toImage().save(target(QStringLiteral("receipt-books.png"))));
        // The books screen was made with new here, so it is deleted here.
        delete books;
    }

    void reportsAndHistory()
    {
        shouju::test::ReceiptFixture f; // today is 2026-03-05
        const QString ini = f.data.ctx.settingsPath;
        WriteSetting(setting::kMain, setting::kUnit1, QStringLiteral("阳光幼儿园"), ini);
        WriteSetting(setting::kMain, setting::kClasses, QStringLiteral("大一班※大二班※中一班※小一班※"), ini);
        f.addChild(QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("大一班"));
        const QStringList classes = {"大一班", "大二班", "中一班", "小一班"};
        const QStringList names = {"张三", "李思远", "王子涵", "赵欣怡", "陈浩宇", "刘一诺", "周雨桐", "吴可馨"};
        // 48 receipts are spread over four classes and eight names, numbered 00001 to 00048. For i
        // = 0 they hold fei2 350, fei3 100 and zongE 1200 + 350 + 100 = 1650, with 春季学期 as the
        // note; fei3 and the extra 100 return on every fourth receipt.
        for (int i = 0; i < 48; ++i)
            shouju::test::execSql(
                f.data.ctx.databasePath,
                QStringLiteral("insert into DanBiao (DanDate, DanHao, BanJi, XinName, fei1, fei2, fei3, zongE, "
                               "BeiZhu) values ('2026-%1-%2', '%3', '%4', '%5', '1200', '%6', '%7', '%8', '%9')")
                    .arg(2 + i % 2)
                    .arg(1 + i % 27, 2, 10, QLatin1Char('0'))
                    .arg(i + 1, 5, 10, QLatin1Char('0'))
                    .arg(classes[i % classes.size()], names[i % names.size()])
                    .arg(350 + (i % 3) * 0.5)
                    .arg(i % 4 == 0 ? QStringLiteral("100") : QString())
                    .arg(1550 + (i % 3) * 0.5 + (i % 4 == 0 ? 100 : 0))
                    .arg(i % 5 == 0 ? QStringLiteral("春季学期") : QString()));
        // Receipt 00049 holds 一千 as text in fei1 and 0 as its total.
        shouju::test::execSql(f.data.ctx.databasePath,
                              QStringLiteral("insert into DanBiao (DanDate, DanHao, BanJi, XinName, fei1, zongE) "
                                             "values ('2026-03-03', '00049', '中一班', '孙小', '一千', '0')"));

        auto* report = new FeeReportScreen(f.data.ctx);
        auto* preset = report->findChild<QComboBox*>(QStringLiteral("periodPreset"));
        // setCurrentIndex does not emit activated(), which fires only on a user's choice, so the
        // signal is emitted by hand to apply the preset.
        preset->setCurrentIndex(2);
        emit preset->activated(2); // this term
        report->findChild<QComboBox*>(QStringLiteral("grouping"))->setCurrentIndex(1);
        report->show();
        QVERIFY(report->runReport());
        QVERIFY(QTest::qWaitForWindowExposed(report));
        QTest::qWait(50);
        QVERIFY(report->grab().toImage().save(target(QStringLiteral("fee-report.png"))));
        const QString pdf = f.data.path(QStringLiteral("report.pdf"));
        // The report is saved as a PDF, and its result must be ok before pdftoppm is run on it.
        QVERIFY(saveTablePdf(feeReportDocument(report->report()), pdf).ok);
        // pdftoppm renders the first page at 80 dots per inch. With -singlefile it writes the root
        // name plus .png, which is why the check below names fee-report-page.png; without pdftoppm
        // installed, that check fails.
        QProcess::execute(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("80"),
                                                       QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                                                       target(QStringLiteral("fee-report-page"))});
        QVERIFY(QFile::exists(target(QStringLiteral("fee-report-page.png"))));
        report->close();

        auto* history = new PaymentHistoryScreen(f.data.ctx);
        // load(1) fills the history for the child with key 1 and must succeed before the window is
        // shown.
        QVERIFY(history->load(1));
        history->show();
        QVERIFY(QTest::qWaitForWindowExposed(history));
        QTest::qWait(50);
        QVERIFY(history->grab().toImage().save(target(QStringLiteral("payment-history.png"))));
        history->close();
    }
};

// QTEST_MAIN creates the application object the windows need and runs the slots in order. The moc
// include is needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
