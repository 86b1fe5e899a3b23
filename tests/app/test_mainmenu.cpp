/*
 * Qt Test cases for the main frame and a few small pieces the program shares. Most cases build a
 * FrameWindow over a TempDataDir, call start(), and reach the seven menu buttons by object name
 * through the button helper. They check captions, fonts and titles, that the about screen is
 * registered once, and that both the exit button and closing the window destroy the open screens.
 * The remaining cases need no frame: translated file types, Escape on five list and report
 * windows, the prompter's progress dialog, and withChosenExtension.
 */
#include "app/Fonts.h"
#include "app/FrameWindow.h"
#include "app/MainMenu.h"
#include "core/base/Settings.h"
#include "core/stores/ReceiptList.h"
#include "screens/activity/ActivityLogScreen.h"
#include "screens/backup/BackupScreen.h"
#include "screens/children/PaymentHistoryScreen.h"
#include "screens/receipts/FeeReportScreen.h"
#include "support/TempDataDir.h"
#include "ui/MessageBoxPrompter.h"
#include "ui/RecycleBin.h"

#include <QFileIconProvider>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

class TestMainMenu : public QObject
{
    Q_OBJECT

private:
    // Buttons are named "Comm1_" plus their index, so index 2 is looked up as "Comm1_2". findChild
    // returns null when no such button exists, so only indexes 0 to 6 are used.
    static QPushButton* button(QWidget* frame, int index)
    {
        return frame->findChild<QPushButton*>(QStringLiteral("Comm1_%1").arg(index));
    }

private slots:
    // The file dialogs' type column speaks Chinese too, where Qt's own catalogue has no word for it.
    void fileDialogsNameTypesInChinese()
    {
        installQtTranslations();
        // The temporary folder exists on disk for the whole test, so the icon provider describes a
        // real folder. It is removed when the object leaves scope.
        QTemporaryDir folder;
        // (A file's type comes from the system's MIME descriptions, in the system's language.)
        QCOMPARE(QFileIconProvider().type(QFileInfo(folder.path())), QStringLiteral("文件夹"));
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Folder"), QStringLiteral("文件夹")); // Qt's own, untouched
    }

    void sevenButtonsWithTheirCaptions()
    {
        TempDataDir data;
        FrameWindow frame(data.ctx);
        // Every child below is looked up only after start(), which these tests expect to have
        // built the start form, the menu frame and its buttons.
        frame.start();
        QCOMPARE(frame.objectName(), QStringLiteral("MDIForm1"));
        QVERIFY(frame.findChild<QWidget*>(QStringLiteral("AStartForm")));
        QVERIFY(frame.findChild<QWidget*>(QStringLiteral("MenuFrame")));
        const QStringList captions = {"新开收据", "收据管理", "幼儿管理", "新增幼儿",
                                      "软件设置", "关闭退出", "关于"};
        // The caption order fixes the indexes used elsewhere: index 5 is 关闭退出 and index 6 is 关于,
        // the buttons the exit and about tests click.
        for (int i = 0; i < 7; ++i) {
            QPushButton* b = button(&frame, i);
            QVERIFY(b);
            QCOMPARE(b->text(), captions[i]);
            QCOMPARE(b->font().family(), QStringLiteral("微软雅黑"));
        }
        QCOMPARE(frame.windowTitle(), QStringLiteral("幼儿园收费收据管理系统 v1.0.0"));
        QCOMPARE(frame.mainMenu()->windowTitle(), frame.windowTitle());
        // What the window manager shows: the caption alone, no program name after it.
        QVERIFY(frame.windowHandle());
        QCOMPARE(frame.windowHandle()->title(), QStringLiteral("幼儿园收费收据管理系统 v1.0.0"));
        QVERIFY(button(&frame, 5)->isEnabled());
        QVERIFY(button(&frame, 6)->isEnabled());
    }

    void captionsFollowTheObjectName()
    {
        TempDataDir data;
        {
            // The first frame starts and is destroyed at the end of this block. The setting is
            // then written into the folder as that start left it, and only the second frame reads
            // it.
            FrameWindow first(data.ctx);
            first.start();
        }
        QVERIFY(WriteSetting(setting::kMain, setting::kObjectName, QStringLiteral("学生"),
                             data.ctx.settingsPath));
        FrameWindow frame(data.ctx);
        frame.start();
        // With 学生 as the object name, 幼儿管理 becomes 学生管理 and 新增幼儿 becomes 新增学生, and the title's 幼儿园
        // becomes 学校.
        QCOMPARE(button(&frame, 2)->text(), QStringLiteral("学生管理"));
        QCOMPARE(button(&frame, 3)->text(), QStringLiteral("新增学生"));
        QCOMPARE(frame.windowTitle(), QStringLiteral("学校收费收据管理系统 v1.0.0"));
    }

    void aboutScreenIsOneInstance()
    {
        TempDataDir data;
        FrameWindow frame(data.ctx);
        frame.start();
        QTest::mouseClick(button(&frame, 6), Qt::LeftButton);
        QWidget* about = frame.screens().find(QStringLiteral("frmAbout"));
        QVERIFY(about && about->isVisible());
        QCOMPARE(about->findChild<QLabel*>(QStringLiteral("productTitle"))->text(),
                 QStringLiteral("幼儿园收费收据管理系统 v1.0.0"));
        // The second click must find the very same widget pointer, so the registry reuses frmAbout
        // instead of opening another.
        QTest::mouseClick(button(&frame, 6), Qt::LeftButton);
        QCOMPARE(frame.screens().find(QStringLiteral("frmAbout")), about);
    }

    void exitUnloadsEveryScreen()
    {
        TempDataDir data;
        FrameWindow frame(data.ctx);
        frame.start();
        QTest::mouseClick(button(&frame, 6), Qt::LeftButton);
        // A QPointer turns null when its object is deleted, so the checks below tell destruction
        // apart from mere hiding.
        QPointer<QWidget> about = frame.screens().find(QStringLiteral("frmAbout"));
        QPointer<QWidget> menu = frame.mainMenu();
        QTest::mouseClick(button(&frame, 5), Qt::LeftButton);
        QVERIFY(about.isNull());
        QVERIFY(menu.isNull());
        // The frame lives on the stack, so it can only be hidden, not deleted; being hidden is
        // what is checked.
        QVERIFY(!frame.isVisible());
    }

    // The windows of lists and reports close on Escape, as on their title bar's button.
    void escapeClosesTheReadingWindows_data()
    {
        QTest::addColumn<QString>("which");
        // Each row's name is also the object name the window must carry, which is compared after
        // construction.
        for (const char* name : {"BackupRestore", "activityLog", "recycleBin", "feeReport", "paymentHistory"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void escapeClosesTheReadingWindows()
    {
        QFETCH(QString, which);
        TempDataDir data;
        data.createDatabase();
        std::unique_ptr<QWidget> window;
        if (which == QStringLiteral("BackupRestore"))
            window = std::make_unique<BackupScreen>(data.ctx, [] {});
        else if (which == QStringLiteral("activityLog"))
            window = std::make_unique<ActivityLogScreen>(data.ctx);
        else if (which == QStringLiteral("recycleBin"))
            window = std::make_unique<RecycleBin>(data.ctx, receiptListDefinition());
        else if (which == QStringLiteral("feeReport"))
            window = std::make_unique<FeeReportScreen>(data.ctx);
        else
            window = std::make_unique<PaymentHistoryScreen>(data.ctx);
        QCOMPARE(window->objectName(), which);
        window->show();
        // The window has to be active before the key is sent. qWaitForWindowActive fails the test
        // when the platform never activates it.
        QApplication::setActiveWindow(window.get());
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // The key goes to the focused child when one exists and otherwise to the window itself, as
        // a real key press would.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Escape);
        // QTRY_VERIFY polls for a while, since the window may close in a later event rather than
        // inside keyClick.
        QTRY_VERIFY(!window->isVisible());
    }

    // A long job's window: the bar stands where the count does, and goes at the end.
    void progressShowsOneCount()
    {
        MessageBoxPrompter prompter;
        QVERIFY(prompter.progress(QStringLiteral("正在输出收据……"), 1388, 3002));
        QProgressDialog* dialog = nullptr;
        // The dialog is found among the top-level widgets. If more than one progress dialog were
        // open, the last one listed would be kept.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QProgressDialog*>(w))
                dialog = d;
        QVERIFY(dialog);
        // The bar runs on a fixed scale of 1000. So 1388 of 3002 gives 1388 × 1000 / 3002 = 462 in
        // integer arithmetic, while the label still shows the raw counts.
        QCOMPARE(dialog->maximum(), 1000);
        QCOMPARE(dialog->value(), 1388 * 1000 / 3002); // 46 %, as 1388 of 3002
        QVERIFY(dialog->labelText().contains(QStringLiteral("1388 / 3002")));
        QPointer<QProgressDialog> gone = dialog;
        // Reporting the last item, 3002 of 3002, must delete the dialog, which the QPointer shows
        // by turning null.
        prompter.progress(QStringLiteral("正在输出收据……"), 3002, 3002);
        QVERIFY(gone.isNull());
    }

    // A name typed without an extension takes the chosen file type's.
    void saveNamesTakeTheChosenType_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("saved");
        const QString both = QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)");
        QTest::newRow("xlsx chosen") << "/d/收据" << "Excel 工作簿 (*.xlsx)" << "/d/收据.xlsx";
        QTest::newRow("csv chosen") << "/d/收据" << "CSV 文件 (*.csv)" << "/d/收据.csv";
        QTest::newRow("an extension typed stays") << "/d/收据.csv" << "Excel 工作簿 (*.xlsx)" << "/d/收据.csv";
        // The point in "v1.2" belongs to a folder, so it is not taken for an extension and ".pdf"
        // is still appended. The "(*)" row shows that a filter without an extension adds nothing.
        QTest::newRow("a folder with a point") << "/d/v1.2/收据" << "PDF 文件 (*.pdf)" << "/d/v1.2/收据.pdf";
        QTest::newRow("any file") << "/d/收据" << "所有文件 (*)" << "/d/收据";
    }
    void saveNamesTakeTheChosenType()
    {
        QFETCH(QString, typed);
        QFETCH(QString, filter);
        QFETCH(QString, saved);
        QCOMPARE(withChosenExtension(typed, filter), saved);
    }

    void closingTheWindowRunsTheExitAction()
    {
        TempDataDir data;
        FrameWindow frame(data.ctx);
        frame.start();
        QPointer<QWidget> menu = frame.mainMenu();
        // close() alone must end in the same state as the exit button: the main menu is deleted.
        frame.close();
        QVERIFY(menu.isNull());
    }
};

// QTEST_MAIN builds the application object and runs each private slot, with each _data function
// feeding the slot of the same name. The moc include is needed because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(TestMainMenu)
#include "test_mainmenu.moc"
