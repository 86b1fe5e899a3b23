#include "access/SettingsForm.h"
#include "app/ActivityLogScreen.h"
#include "app/BackupScreen.h"
#include "app/Fonts.h"
#include "app/FrameWindow.h"
#include "app/ListScreen.h"
#include "app/MainMenu.h"
#include "app/RecycleBin.h"
#include "children/ChildEditor.h"
#include "common/Settings.h"
#include "receipts/ReceiptEditor.h"
#include "receipts/ReceiptPrintForm.h"
#include "support/ReceiptFixture.h"
#include "support/TempDataDir.h"

#include <QDir>
#include <QListView>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

// Renders the screens in a real window and saves them as PNG in the build
// folder, to be looked at and shown in the README.
class TestScreenshots : public QObject
{
    Q_OBJECT

private:
    static QString target(const QString& name)
    {
        const QString folder = QStringLiteral(SHOUJU_SCREENSHOTS);
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + name;
    }

private slots:
    void initTestCase() { installFontSubstitutions(); }

    void mainMenu()
    {
        TempDataDir data;
        FrameWindow frame(data.ctx);
        frame.start();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        const QImage image = frame.grab().toImage();
        QVERIFY(!image.isNull());
        QVERIFY(image.save(target(QStringLiteral("main-menu.png"))));
    }

    void receiptEditorAndPrintForm()
    {
        shouju::test::ReceiptFixture f;
        const QString ini = f.data.ctx.settingsPath;
        WriteSetting(setting::kMain, setting::kUnit1, QStringLiteral("阳光幼儿园"), ini);
        WriteSetting(setting::kMain, setting::kUnit2, QStringLiteral("财务室"), ini);
        WriteSetting(setting::kMain, setting::kPhone, QStringLiteral("电话：0571-88886666"), ini);
        WriteSetting(setting::kMain, setting::kAddress, QStringLiteral("地址：文一路88号"), ini);
        WriteSetting(setting::kMain, setting::kAccountant, QStringLiteral("李会计"), ini);
        WriteSetting(setting::kMain, setting::kPayee, QStringLiteral("王老师"), ini);
        f.addChild(QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("大班"));
        f.addChild(QStringLiteral("张思"), QStringLiteral("zs"), QStringLiteral("中班"));
        ReceiptEditor* editor = f.newReceipt();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
        f.type(QStringLiteral("banji"), QStringLiteral("大班"));
        const QStringList fees = {"1200", "350.5", "100", "500", "86", "600"};
        for (int i = 0; i < 6; ++i)
            f.type(QStringLiteral("fei1_%1").arg(i), fees[i]);
        f.type(QStringLiteral("BeiZhu"), QStringLiteral("2026年春季学期"));
        QTest::qWait(50);
        QVERIFY(editor->grab().toImage().save(target(QStringLiteral("receipt-editor.png"))));

        f.click(QStringLiteral("Save_0"));
        ReceiptPrintForm* form = f.printForm();
        QVERIFY(form && form->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTest::qWait(50);
        QVERIFY(form->grab().toImage().save(target(QStringLiteral("receipt-print-form.png"))));

        f.click(QStringLiteral("Comm1_1"));
        auto* list = qobject_cast<ListScreen*>(f.frame->screens().find(QStringLiteral("danList")));
        QVERIFY(list && QTest::qWaitForWindowExposed(list));
        QVERIFY(QTest::qWaitFor([list] { return !list->isSearching(); }));
        QTest::qWait(50);
        QVERIFY(list->grab().toImage().save(target(QStringLiteral("receipt-list.png"))));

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
        f.data.prompter.answers.enqueue(true);
        list->deleteSelected();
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
    }
};

QTEST_MAIN(TestScreenshots)
#include "test_screenshots.moc"
