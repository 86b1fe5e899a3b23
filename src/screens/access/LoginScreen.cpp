#include "screens/access/LoginScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/stores/AccountStore.h"
#include "core/stores/ActivityLog.h"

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
    edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
}

LoginScreen::LoginScreen(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("登录 ( 初始用户名admin 密码580317 )"));
    auto* grid = new QGridLayout(this);
    auto* title = new QLabel(ctx.productTitle, this);
    title->setObjectName(QStringLiteral("Label1"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    grid->addWidget(title, 0, 0, 1, 2, Qt::AlignHCenter);

    m_user = new QLineEdit(QStringLiteral("admin"), this);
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

    connect(ok, &QPushButton::clicked, this, &LoginScreen::tryLogin);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginScreen::tryLogin);
    connect(cancel, &QPushButton::clicked, this, &LoginScreen::exitRequested);
}

bool LoginScreen::tryLogin()
{
    ActionErrors errors;
    std::optional<QString> account;
    {
        Database db(m_ctx.databasePath);
        if (db.open(m_ctx.prompter)) {
            AccountStore accounts(db.connection());
            account = accounts.find(m_user->text(), m_password->text());
            if (accounts.failure().number != ErrNone)
                errors.fail(accounts.failure());
        } else {
            errors.fail(db.openFailure());
        }
    }
    // The name typed is what the log keeps of a failed login; never the password.
    logActivity(m_ctx.databasePath, activityStamp(m_ctx.clock->now(), account.value_or(QString())),
                {account ? QStringLiteral("登录成功") : QStringLiteral("登录失败"), 0,
                 QStringLiteral("用户名 %1").arg(account.value_or(m_user->text()))});
    if (!account) {
        m_ctx.prompter->inform(QStringLiteral("用户名或密码错误！"));
        m_password->setFocus();
        m_password->selectAll();
    } else {
        m_ctx.loginState = QStringLiteral("yes");
        m_ctx.loggedInUser = *account;
        emit loggedIn();
    }
    ErrLog(m_ctx.logPath, objectName() + m_user->text(), errors, m_ctx.clock->now());
    return account.has_value();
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
