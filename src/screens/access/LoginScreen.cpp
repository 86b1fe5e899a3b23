/*
 * Implements the login window. It fills the name from the last user saved in settings, checks name
 * and password against the account store, and logs every attempt. A successful login either
 * records the session in the shared application context or first sends the user to a forced
 * password change. The caption shows the initial account only while its published password still
 * works, and closing the window without a login asks the program to exit.
 */
#include "screens/access/LoginScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/stores/AccountStore.h"
#include "core/stores/ActivityLog.h"
#include "screens/access/PasswordChange.h"
#include "ui/ScreenHelpers.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace shouju {

void maskPassword(QLineEdit* edit)
{
    edit->setEchoMode(QLineEdit::Password);
    // 42 is the code of the asterisk, so the style sheet masks with asterisks instead of the
    // platform's default character.
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

namespace {

// The caption names the published password only while it still opens an account.
bool publishedPasswordOpens(AppContext& ctx)
{
    Database db(ctx.databasePath);
    // A database that fails to open also returns true, so the hint is shown whenever the check
    // can't be made.
    return !db.open(nullptr) || AccountStore(db.connection()).publishedPasswordValid();
}

} // namespace

LoginScreen::LoginScreen(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(publishedPasswordOpens(ctx) ? QStringLiteral("登录 ( 初始用户名admin 密码580317 )")
                                               : QStringLiteral("登录"));
    auto* grid = new QGridLayout(this);
    auto* title = new QLabel(ctx.productTitle, this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    grid->addWidget(title, 0, 0, 1, 2, Qt::AlignHCenter);

    // The last user of this computer, else the template's account.
    const QString last = ReadSetting(setting::kMain, setting::kLastUser, ctx.settingsPath).trimmed();
    m_user = new QLineEdit(last.isEmpty() ? QStringLiteral("admin") : last, this);
    m_user->setObjectName(QStringLiteral("txtUserName"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("txtPassword"));
    maskPassword(m_password);
    auto* userLabel = new QLabel(QStringLiteral("用户名称(&U):"), this);
    userLabel->setObjectName(QStringLiteral("lblLabels_0"));
    userLabel->setBuddy(m_user);
    auto* passwordLabel = new QLabel(QStringLiteral("密码(&P):"), this);
    passwordLabel->setObjectName(QStringLiteral("lblLabels_1"));
    passwordLabel->setBuddy(m_password);
    grid->addWidget(userLabel, 1, 0);
    grid->addWidget(m_user, 1, 1);
    grid->addWidget(passwordLabel, 2, 0);
    grid->addWidget(m_password, 2, 1);

    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    setMinimumWidth(420);

    // The name is filled in already: the clerk types the password at once.
    m_password->setFocus();

    // OK and Return in the password box both run tryLogin; Cancel only emits exitRequested and
    // leaves the closing to whoever receives it.
    connect(ok, &QPushButton::clicked, this, &LoginScreen::tryLogin);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginScreen::tryLogin);
    connect(cancel, &QPushButton::clicked, this, &LoginScreen::exitRequested);
}

bool LoginScreen::tryLogin()
{
    ActionErrors errors;
    LoginOutcome outcome;
    const QString typed = m_user->text();
    {
        Database db(m_ctx.databasePath);
        if (db.open(m_ctx.prompter)) {
            AccountStore accounts(db.connection());
            // When opening fails, outcome stays default-constructed and the open failure is
            // collected for ErrLog.
            outcome = accounts.login(typed, m_password->text(), m_ctx.clock->now());
            if (accounts.failure().number != ErrNone)
                errors.fail(accounts.failure());
        } else {
            errors.fail(db.openFailure());
        }
    }
    const bool accepted = outcome.kind == LoginOutcome::Accepted;
    // The name the account returns, not the text typed, is saved for next time.
    if (accepted)
        WriteSetting(setting::kMain, setting::kLastUser, outcome.account.userName, m_ctx.settingsPath);
    // The name typed is what the log keeps of a failed login; never the password.
    const QString waitNote =
        outcome.waitSeconds > 0 ? QStringLiteral("；须等待 %1 秒").arg(outcome.waitSeconds) : QString();
    // Every attempt is logged as success, waiting or failure. The stamp's user is empty unless the
    // login was accepted, and the text carries the account name or the typed name plus any wait.
    logActivity(m_ctx.databasePath, activityStamp(m_ctx.clock->now(), accepted ? outcome.account.userName : QString()),
                {accepted ? QStringLiteral("登录成功")
                 : outcome.kind == LoginOutcome::Waiting ? QStringLiteral("登录等待")
                                                         : QStringLiteral("登录失败"),
                 0, QStringLiteral("用户名 %1").arg(accepted ? outcome.account.userName : typed) + waitNote});
    if (!accepted) {
        // Waiting has its own message; a plain failure mentions a wait only when waitSeconds is
        // positive.
        if (outcome.kind == LoginOutcome::Waiting)
            m_ctx.prompter->inform(
                QStringLiteral("密码错误次数过多，请 %1 秒后再试。").arg(outcome.waitSeconds));
        else if (outcome.waitSeconds > 0)
            m_ctx.prompter->inform(QStringLiteral("用户名或密码错误！\n错误次数过多，请 %1 秒后再试。")
                                       .arg(outcome.waitSeconds));
        else
            m_ctx.prompter->inform(QStringLiteral("用户名或密码错误！"));
        // Focus and selection return to the password so it can be retyped at once.
        m_password->setFocus();
        m_password->selectAll();
    } else if (outcome.account.mustChange) {
        // The published password, or one an administrator set: a new one before anything else opens.
        m_ctx.prompter->inform(QStringLiteral("这是初始密码或管理员重设的密码，请先设置一个新密码。"));
        // The login state isn't set here: PasswordChange::change sets it on success, and its
        // changed signal then emits loggedIn. The screen deletes itself on close.
        auto* change = new PasswordChange(m_ctx, this);
        change->setAttribute(Qt::WA_DeleteOnClose);
        // force fills and locks the name and old password, so the clerk types only the new
        // password, twice.
        change->force(outcome.account.userName, m_password->text());
        connect(change, &PasswordChange::changed, this, [this] { emit loggedIn(); });
        showScreen(change, Qt::ApplicationModal);
    } else {
        // The shared context is filled before loggedIn is emitted, so slots on that signal already
        // see the session.
        m_ctx.loginState = QStringLiteral("yes");
        m_ctx.loggedInUser = outcome.account.userName;
        m_ctx.loggedInRole = outcome.account.role;
        m_ctx.loginProof = outcome.proof;
        emit loggedIn();
    }
    // This runs on every path, accepted or not, tagged with the screen's object name plus the
    // typed name.
    ErrLog(m_ctx.logPath, objectName() + typed, errors, m_ctx.clock->now());
    // A forced change returns false even though the password matched; loggedIn comes later, from
    // the change screen.
    return accepted && !outcome.account.mustChange;
}

void LoginScreen::closeEvent(QCloseEvent* event)
{
    event->accept();
    // Without a login there is nothing to go back to: the program ends rather
    // than run on with no window.
    if (m_ctx.loginState.trimmed().isEmpty())
        QTimer::singleShot(0, this, &LoginScreen::exitRequested);
}

} // namespace shouju
