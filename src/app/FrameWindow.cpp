#include "app/FrameWindow.h"

#include "access/LoginScreen.h"
#include "access/PasswordChange.h"
#include "access/SettingsForm.h"
#include "app/AboutScreen.h"
#include "app/ListScreen.h"
#include "app/MainMenu.h"
#include "app/StartupSequence.h"
#include "children/ChildEditor.h"
#include "children/ChildListScreen.h"
#include "common/AppContext.h"
#include "receipts/ReceiptEditor.h"
#include "receipts/ReceiptListScreen.h"
#include "receipts/ReceiptPrintForm.h"

#include <QCloseEvent>

namespace shouju {

namespace {
const QStringList kUnloadOrder = {
    QStringLiteral("AStartForm"), QStringLiteral("danList"),  QStringLiteral("edit"),
    QStringLiteral("frmAbout"),   QStringLiteral("frmLogin"), QStringLiteral("PwdEdit"),
    QStringLiteral("SetupForm"),  QStringLiteral("showform"), QStringLiteral("youEdit"),
    QStringLiteral("youList"),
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
    m_screens.setFactory(QStringLiteral("SetupForm"),
                         [this] { return new SettingsForm(m_ctx, m_screens, this); });
    m_screens.setFactory(QStringLiteral("PwdEdit"), [this] { return new PasswordChange(m_ctx, this); });
    m_screens.setFactory(QStringLiteral("frmLogin"), [this] {
        auto* login = new LoginScreen(m_ctx, this);
        connect(login, &LoginScreen::loggedIn, this, [this] {
            show();
            raise();
            activateWindow();
        });
        connect(login, &LoginScreen::exitRequested, this, &FrameWindow::exitAction);
        return login;
    });
    m_menu = new MainMenu(ctx, m_screens, this);
    m_screens.adopt(m_menu);
    setCentralWidget(m_menu);
    connect(m_menu, &MainMenu::exitRequested, this, &FrameWindow::exitAction);
    resize(520, 440);
}

bool FrameWindow::start()
{
    show();
    const StartupResult result = m_menu->load();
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
    if (m_exiting)
        return;
    m_exiting = true;
    m_screens.unload(kUnloadOrder);
    m_menu = nullptr;
    close();
    emit ended();
}

void FrameWindow::closeEvent(QCloseEvent* event)
{
    exitAction();
    event->accept();
}

} // namespace shouju
