/*
 * Builds the program's main window: it registers a factory for each screen by object name in a
 * ScreenRegistry, holds the main menu as its central widget, and drives the start-up and the exit.
 * start() loads the menu. When the data file is unusable it can offer the backup screen and then
 * try again, and when a login is required it hides itself behind the login. Every way out runs
 * through exitAction, which unloads the screens in kUnloadOrder once and emits ended.
 * importLegacyData checks the right, the file and the clerk's answer before any screen lets go of
 * the database.
 */
#include "app/FrameWindow.h"

#include "screens/access/UsersScreen.h"
#include "ui/Permission.h"

#include "app/MainMenu.h"
#include "app/StartupSequence.h"
#include "core/backup/Backup.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/data/DatabaseFile.h"
#include "core/legacy/LegacyImport.h"
#include "screens/about/AboutScreen.h"
#include "screens/access/LoginScreen.h"
#include "screens/access/PasswordChange.h"
#include "screens/access/SettingsForm.h"
#include "screens/activity/ActivityLogScreen.h"
#include "screens/backup/BackupScreen.h"
#include "screens/children/ChildEditor.h"
#include "screens/children/ChildListScreen.h"
#include "screens/receipts/ReceiptEditor.h"
#include "screens/receipts/ReceiptListScreen.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "ui/ListScreen.h"
#include "ui/Permission.h"
#include "ui/ScreenHelpers.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QTimer>

namespace shouju {

namespace {
// The exit unloads screens in this order. The partial unloads below start from a copy of this list
// and remove names from it, so a screen added here is covered by them too.
const QStringList kUnloadOrder = {
    QStringLiteral("AStartForm"), QStringLiteral("danList"),  QStringLiteral("edit"),
    QStringLiteral("frmAbout"),   QStringLiteral("frmLogin"), QStringLiteral("PwdEdit"),
    QStringLiteral("SetupForm"),  QStringLiteral("showform"), QStringLiteral("youEdit"),
    QStringLiteral("youList"),    QStringLiteral("BackupRestore"), QStringLiteral("activityLog"),
    QStringLiteral("users"),
};
} // namespace

FrameWindow::FrameWindow(AppContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("MDIForm1"));
    setWindowTitle(QStringLiteral("收费收据管理"));
    // Screens are top-level windows of their own, created on first use.
    m_screens.setFactory(QStringLiteral("frmAbout"), [this] { return new AboutScreen(m_ctx, this); });
    m_screens.setFactory(QStringLiteral("edit"),
                         [this] { return new ReceiptEditor(m_ctx, m_screens, this); });
    m_screens.setFactory(QStringLiteral("showform"),
                         [this] { return new ReceiptPrintForm(m_ctx, m_screens, this); });
    m_screens.setFactory(QStringLiteral("danList"),
                         [this] { return new ListScreen(m_ctx, receiptListConfig(m_ctx, m_screens), this); });
    m_screens.setFactory(QStringLiteral("youList"),
                         [this] { return new ListScreen(m_ctx, childListConfig(m_ctx, m_screens), this); });
    m_screens.setFactory(QStringLiteral("youEdit"), [this] { return new ChildEditor(m_ctx, this); });
    m_screens.setFactory(QStringLiteral("SetupForm"), [this] {
        auto* form = new SettingsForm(m_ctx, m_screens, this);
        // After the click has returned: the import closes the form itself.
        connect(form, &SettingsForm::importRequested, this,
                [this] { QTimer::singleShot(0, this, &FrameWindow::importLegacyData); });
        // The activity log, user and backup buttons all work the same way: check the right first,
        // then load the screen and show it application-modal. If the registry gives no screen,
        // nothing is shown.
        connect(form, &SettingsForm::activityLogRequested, this, [this] {
            if (!permitted(m_ctx, Right::ReadActivityLog, QStringLiteral("查看操作记录")))
                return;
            if (auto* screen = m_screens.get<ActivityLogScreen>(QStringLiteral("activityLog"))) {
                screen->load();
                showScreen(screen, Qt::ApplicationModal);
            }
        });
        connect(form, &SettingsForm::usersRequested, this, [this] {
            if (!permitted(m_ctx, Right::ManageUsers, QStringLiteral("用户管理")))
                return;
            if (auto* screen = m_screens.get<UsersScreen>(QStringLiteral("users"))) {
                screen->load();
                showScreen(screen, Qt::ApplicationModal);
            }
        });
        connect(form, &SettingsForm::backupRequested, this, [this] {
            if (!permitted(m_ctx, Right::Backups, QStringLiteral("备份与恢复")))
                return;
            if (auto* screen = m_screens.get<BackupScreen>(QStringLiteral("BackupRestore"))) {
                screen->load();
                showScreen(screen, Qt::ApplicationModal);
            }
        });
        return form;
    });
    m_screens.setFactory(QStringLiteral("activityLog"), [this] { return new ActivityLogScreen(m_ctx, this); });
    m_screens.setFactory(QStringLiteral("BackupRestore"), [this] {
        // The callback lets the backup screen empty the registry of everything except the main
        // menu and itself before it restores, so it can stay open while the database is replaced.
        return new BackupScreen(
            m_ctx,
            [this] {
                // Every screen but the main menu and this one lets go of the database.
                QStringList others = kUnloadOrder;
                others.removeAll(QStringLiteral("AStartForm"));
                others.removeAll(QStringLiteral("BackupRestore"));
                m_screens.unload(others);
            },
            this);
    });
    m_screens.setFactory(QStringLiteral("users"), [this] { return new UsersScreen(m_ctx, this); });
    m_screens.setFactory(QStringLiteral("PwdEdit"), [this] { return new PasswordChange(m_ctx, this); });
    m_screens.setFactory(QStringLiteral("frmLogin"), [this] {
        auto* login = new LoginScreen(m_ctx, this);
        // The login is captured by pointer; the frame is the connection's context, so the slot
        // goes away with the frame.
        connect(login, &LoginScreen::loggedIn, this, [this, login] {
            // Out of the way once it has done its work: its 取消 would end the program.
            login->hide();
            show();
            raise();
            activateWindow();
        });
        connect(login, &LoginScreen::exitRequested, this, &FrameWindow::exitAction);
        return login;
    });
    // After each full unload below, m_menu is set to null and is not used again.
    m_menu = new MainMenu(ctx, m_screens, this);
    m_screens.adopt(m_menu);
    setCentralWidget(m_menu);
    connect(m_menu, &MainMenu::exitRequested, this, &FrameWindow::exitAction);
    resize(520, 440);
}

bool FrameWindow::start()
{
    show();
    // The menu's load reports whether to stop, whether a restore could help, the caption, and
    // whether a login comes first.
    const StartupResult result = m_menu->load();
    if (result.stop && result.restorable &&
        m_ctx.prompter->askYesNo(QStringLiteral("数据文件不能使用"),
                                 QStringLiteral("现在打开“数据备份与恢复”，用一个完好的备份恢复数据吗？\n\n"
                                                "选“否”：程序关闭，不改动任何文件。"))) {
        // The backup screen alone; the start runs again once it closes.
        if (auto* screen = m_screens.get<BackupScreen>(QStringLiteral("BackupRestore"))) {
            // A local event loop keeps start() waiting until the backup screen emits closed. The
            // signal is connected before the screen is shown, so a close cannot be missed.
            QEventLoop waiting;
            connect(screen, &BackupScreen::closed, &waiting, &QEventLoop::quit);
            screen->load();
            hide();
            showScreen(screen, Qt::ApplicationModal);
            waiting.exec();
            // The backup screen is unloaded before the retry, so a later start builds it afresh.
            m_screens.unload({QStringLiteral("BackupRestore")});
            show();
            // start() is retried only when the restored file checks "ok". Otherwise the code falls
            // through to the stop branch, because result.stop is still true.
            if (backup::checkFile(m_ctx.databasePath) == QStringLiteral("ok"))
                return start();
        }
    }
    // Stopping unloads everything and sets m_exiting, so a later close or exitAction does nothing.
    // The frame is hidden, not closed, so ended is never emitted and the caller relies on the
    // false return.
    if (result.stop) {
        m_screens.unload(kUnloadOrder);
        m_menu = nullptr;
        m_exiting = true;
        hide();
        return false;
    }
    setWindowTitle(result.menuCaption);
    if (result.loginRequired) {
        // The main menu stays out of reach until a login succeeds.
        hide();
        // open may give no widget; in that case only the hidden frame remains.
        if (QWidget* login = m_screens.open(QStringLiteral("frmLogin"))) {
            login->show();
            login->raise();
            login->activateWindow();
        }
    }
    return true;
}

void FrameWindow::exitAction()
{
    // close() below raises closeEvent, which calls this method again. The flag makes that second
    // call return at once, so the screens are unloaded once and ended is emitted once.
    if (m_exiting)
        return;
    m_exiting = true;
    m_screens.unload(kUnloadOrder);
    m_menu = nullptr;
    close();
    emit ended();
}

void FrameWindow::importLegacyData()
{
    // permitted is checked first, so a clerk without the right sees no file dialog.
    if (!permitted(m_ctx, Right::Import, QStringLiteral("导入旧数据")))
        return;
    Prompter& prompter = *m_ctx.prompter;
    // The conversion writes the data folder's ysu.dat, which a server store does not use.
    if (m_ctx.usesServer()) {
        prompter.inform(QStringLiteral("程序现在使用数据库服务器上的数据。旧数据请先导入到本机的数据文件"
                                       "（设置.ini 中不设 [数据库] 服务器），再用 shouju --copy-to-server 复制到服务器。"));
        return;
    }
    const QString file = prompter.chooseFile(QStringLiteral("导入旧数据"),
                                             QStringLiteral("旧版数据文件 (*.dat *.mdb *.accdb);;所有文件 (*)"));
    // An empty path means the file dialog was cancelled.
    if (file.isEmpty())
        return;
    QString why;
    QString detail;
    std::unique_ptr<legacy::TableSource> source = openLegacySource(m_ctx, file, &why, &detail);
    // If the file opened, the table check decides; if it did not, the opener's own reason is the
    // problem.
    const QString problem = source ? legacySourceProblem(*source) : why;
    ActionErrors errors;
    if (!problem.isEmpty()) {
        // The log gets the file name with the problem when the source opened, and the opener's
        // technical detail when it did not.
        errors.fail(ErrDatabase, source ? file + QStringLiteral(": ") + problem : detail);
        ErrLog(m_ctx.logPath, QStringLiteral("importLegacy"), errors, m_ctx.clock->now());
        prompter.inform(QStringLiteral("没有导入：") + problem);
        return;
    }
    const dbfile::Counts counts = dbfile::countRows(m_ctx.databasePath);
    // The answer depends on counts.holdsData(). For example, 120 receipts and 35 children make
    // replace true, and the question shows both numbers along with the backup warning.
    const bool replace = counts.holdsData();
    const QString question =
        replace ? QStringLiteral("现在的数据文件中已经有收据 %1 张、名册 %2 人。\n\n用 %3 中的旧数据替换它们吗？"
                                 "替换前会把现在的数据文件保存到 数据备份 文件夹。")
                      .arg(counts.receipts)
                      .arg(counts.children)
                      .arg(QDir::toNativeSeparators(file))
                : QStringLiteral("把 %1 中的旧数据导入本程序吗？").arg(QDir::toNativeSeparators(file));
    if (!prompter.askYesNo(QStringLiteral("导入旧数据"), question))
        return;
    // Every screen lets go of the database before it is replaced.
    QStringList others = kUnloadOrder;
    others.removeAll(QStringLiteral("AStartForm"));
    // AStartForm is dropped from the copy, so the main menu stays loaded while the rest release
    // the database.
    m_screens.unload(others);
    // The callback is asked when the old file has unreadable records: yes imports the readable
    // part, no imports nothing. Its counts parameter is the text of the damage, not the row counts
    // above.
    const ImportOutcome outcome = importIntoFolder(std::move(source), m_ctx, replace, [&](const QString& counts) {
        return prompter.askYesNo(QStringLiteral("旧数据文件有损坏"),
                                 QStringLiteral("旧数据文件有损坏，有记录读不出来：\n%1\n\n只导入能读出的部分吗？"
                                                "选“否”：不导入，不改动任何文件。")
                                     .arg(counts));
    });
    // Only a failure is logged, but the clerk is told the outcome either way.
    if (!outcome.ok()) {
        errors.fail(ErrDatabase, outcome.detail);
        ErrLog(m_ctx.logPath, QStringLiteral("importLegacy"), errors, m_ctx.clock->now());
    }
    prompter.inform(outcome.ok() ? QStringLiteral("旧数据已经导入。\n") + outcome.summary.text()
                                 : QStringLiteral("没有导入：") + outcome.message);
}

void FrameWindow::closeEvent(QCloseEvent* event)
{
    // Closing the frame by any means goes through the exit action, and the event is always
    // accepted.
    exitAction();
    event->accept();
}

} // namespace shouju
