/*
 * Implements the password-change window: four boxes for the user name, the old password and the
 * new one twice, checked here and then passed to the account store. On success it takes over the
 * shared login state in the application context, logs the change, emits changed and closes. force
 * makes it the compulsory step after a login whose password must be changed, and load fills the
 * name from the current session.
 */
#include "screens/access/PasswordChange.h"

#include "ui/ScreenHelpers.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/stores/AccountStore.h"
#include "core/stores/ActivityLog.h"
#include "screens/access/LoginScreen.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace shouju {

PasswordChange::PasswordChange(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("PwdEdit"));
    setWindowTitle(QStringLiteral("用 户 密 码 - 修 改"));
    auto* grid = new QGridLayout(this);
    const QStringList captions = {QStringLiteral("用户名称(&U):"), QStringLiteral("原来密码(&P):"),
                                  QStringLiteral("新的密码(&P):"), QStringLiteral("确认密码(&P):")};
    const QStringList names = {QStringLiteral("txtUserName"), QStringLiteral("txtPassword"),
                               QStringLiteral("newPwd"), QStringLiteral("newPwd2")};
    // Pointers to the member pointers let the loop create and store all four edits; index 0 is the
    // name, so it alone is left unmasked.
    QLineEdit** boxes[] = {&m_user, &m_old, &m_new, &m_repeat};
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(names[i]);
        if (i > 0)
            maskPassword(edit);
        *boxes[i] = edit;
        auto* label = new QLabel(captions[i], this);
        label->setObjectName(QStringLiteral("lblLabels_%1").arg(i));
        label->setBuddy(edit);
        grid->addWidget(label, i, 0);
        grid->addWidget(edit, i, 1);
    }
    m_user->setText(QStringLiteral("admin"));
    auto* ok = new QPushButton(QStringLiteral("确定"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 4, 0, 1, 2);
    setMinimumWidth(380);

    connect(ok, &QPushButton::clicked, this, &PasswordChange::change);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    // Enter in any box is 确定, Escape is 取消.
    for (QLineEdit* box : {m_user, m_old, m_new, m_repeat})
        connect(box, &QLineEdit::returnPressed, ok, &QPushButton::click);
    closeOnEscape(this);
}

void PasswordChange::load()
{
    // With no logged-in user the name falls back to admin, as in the constructor.
    m_user->setText(m_ctx.loggedInUser.isEmpty() ? QStringLiteral("admin") : m_ctx.loggedInUser);
}

void PasswordChange::force(const QString& userName, const QString& currentPassword)
{
    setWindowTitle(QStringLiteral("请设置新密码"));
    m_user->setText(userName);
    m_old->setText(currentPassword);
    m_user->setReadOnly(true);
    m_old->setReadOnly(true);
    // Only the two new-password boxes stay editable.
    m_new->setFocus();
}

bool PasswordChange::change()
{
    // Any empty box, or two new entries that differ, stops here with one message for every case,
    // before the database is opened.
    if (m_user->text().isEmpty() || m_old->text().isEmpty() || m_new->text().isEmpty() ||
        m_repeat->text().isEmpty() || m_new->text() != m_repeat->text()) {
        m_ctx.prompter->inform(QStringLiteral("请检查原来密码是否正确或者新的密码两次不一置"));
        return false;
    }
    ActionErrors errors;
    SaveOutcome outcome;
    QString role;
    AccountProof proof;
    {
        Database db(m_ctx.databasePath);
        if (db.open(m_ctx.prompter)) {
            AccountStore accounts(db.connection());
            Account changed;
            // m_repeat is passed as the new password; it equals m_new after the check above.
            outcome = accounts.changePassword(m_user->text(), m_old->text(), m_repeat->text(), m_ctx.clock->now(),
                                              &changed, &proof);
            role = changed.role;
            if (accounts.failure().number != ErrNone)
                errors.fail(accounts.failure());
        } else {
            errors.fail(db.openFailure());
            // A database that can't open is treated as NotFound, so the user sees the
            // wrong-name-or-password message.
            outcome.kind = SaveOutcome::NotFound;
        }
    }
    const QString tag = objectName() + m_user->text();
    if (outcome.kind == SaveOutcome::Saved) {
        // Success logs the user in under the stored name with the changed account's role and
        // proof, which is how a forced change from the login screen finishes the login.
        m_ctx.loginState = QStringLiteral("yes");
        m_ctx.loggedInUser = outcome.message; // the account's name as stored
        m_ctx.loggedInRole = role;
        m_ctx.loginProof = proof;
        logActivity(m_ctx.databasePath, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser),
                    {QStringLiteral("修改密码"), 0, QStringLiteral("用户名 %1").arg(m_ctx.loggedInUser)});
        m_ctx.prompter->inform(QStringLiteral("已经成功修改为新的密码！"));
        // ErrLog runs before changed is emitted and the window closes; the tag is the object name
        // plus the name in the box.
        ErrLog(m_ctx.logPath, tag, errors, m_ctx.clock->now());
        emit changed();
        close();
        return true;
    }
    // Failed shows plainReason of the store's message; any other kind counts as a wrong name or
    // password and returns focus to the old password.
    if (outcome.kind == SaveOutcome::Failed)
        m_ctx.prompter->inform(QStringLiteral("密码没有修改：") + plainReason(outcome.message));
    else {
        m_ctx.prompter->inform(QStringLiteral("户名或密码错误！"));
        m_old->setFocus();
        m_old->selectAll();
    }
    ErrLog(m_ctx.logPath, tag, errors, m_ctx.clock->now());
    return false;
}

} // namespace shouju
