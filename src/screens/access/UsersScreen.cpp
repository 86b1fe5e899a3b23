/*
 * Builds the account-management window: a read-only table of accounts, a name, password and role
 * form, and buttons to add a user, change a role, disable or enable a user, or reset a password.
 * load() reads the accounts through an AccountStore that acts with the login proof. It keeps each
 * account's id in m_ids at the same index as its row, so selectedId() can turn the current row
 * back into an id. Each change opens its own Database, makes one store call, closes it and hands
 * the outcome to done(), which either shows why it failed or logs the action and reloads. The
 * three row actions go through onSelected(), which first checks the ManageUsers right and that a
 * row is selected.
 */
#include "screens/access/UsersScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/stores/AccountStore.h"
#include "core/stores/ActivityLog.h"
#include "screens/access/LoginScreen.h"
#include "ui/Permission.h"
#include "ui/ScreenHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

// Qt::Window makes the screen its own top-level window even when it is given a parent.
UsersScreen::UsersScreen(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("users"));
    setWindowTitle(QStringLiteral("用户管理"));
    auto* outer = new QVBoxLayout(this);
    m_table = newReadOnlyTable(this, QStringLiteral("userList"));
    outer->addWidget(m_table);

    auto* form = new QGridLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("userName"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("userPassword"));
    maskPassword(m_password);
    m_role = new QComboBox(this);
    m_role->setObjectName(QStringLiteral("userRole"));
    m_role->addItems(role::all());
    m_role->setCurrentText(role::kCashier); // a new user collects money; more only when chosen
    form->addWidget(new QLabel(QStringLiteral("用户名:"), this), 0, 0);
    form->addWidget(m_name, 0, 1);
    form->addWidget(new QLabel(QStringLiteral("密码:"), this), 0, 2);
    form->addWidget(m_password, 0, 3);
    form->addWidget(new QLabel(QStringLiteral("角色:"), this), 0, 4);
    form->addWidget(m_role, 0, 5);
    outer->addLayout(form);
    auto* note = new QLabel(QStringLiteral("新用户和重设的密码在第一次登录时必须改成自己的密码。"
                                           "“改角色”“停用/启用”“重设密码”作用于表中选中的用户。"),
                            this);
    note->setWordWrap(true);
    outer->addWidget(note);

    auto* buttons = new QHBoxLayout;
    // Creates each button with its object name and adds it to the row in call order; the stretch
    // added after the fourth button pushes "关闭" to the right edge.
    const auto button = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        buttons->addWidget(b);
        return b;
    };
    auto* add = button(QStringLiteral("添加用户"), QStringLiteral("addUser"));
    auto* changeRole = button(QStringLiteral("改角色"), QStringLiteral("changeRole"));
    auto* toggle = button(QStringLiteral("停用/启用"), QStringLiteral("toggleUser"));
    auto* reset = button(QStringLiteral("重设密码"), QStringLiteral("resetPassword"));
    buttons->addStretch();
    auto* close = button(QStringLiteral("关闭"), QStringLiteral("closeUsers"));
    outer->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, &UsersScreen::addUser);
    connect(changeRole, &QPushButton::clicked, this, &UsersScreen::changeRole);
    connect(toggle, &QPushButton::clicked, this, &UsersScreen::toggleDisabled);
    connect(reset, &QPushButton::clicked, this, &UsersScreen::resetPassword);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    // A row chosen shows its role, so that "改角色" starts from what it is.
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        const int row = m_table->currentRow();
        // Column 1 holds the role text. On a non-editable combo box, a text that matches no item
        // leaves the current choice unchanged.
        if (const QTableWidgetItem* role = row >= 0 ? m_table->item(row, 1) : nullptr)
            m_role->setCurrentText(role->text());
    });
    closeOnEscape(this);
    resize(640, 400);
}

void UsersScreen::load()
{
    // Table and ids are cleared before the permission check, so a refused or failed read leaves an
    // empty table rather than rows whose ids no longer match.
    m_table->setRowCount(0);
    m_ids.clear();
    if (!permitted(m_ctx, Right::ManageUsers, QStringLiteral("用户管理")))
        return;
    // Opened per call. open() reports its own failure through the prompter, so this method just
    // returns.
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return;
    AccountStore store(db.connection());
    // Must come before any store call, so the store acts for the logged-in user.
    store.actAs(m_ctx.loginProof);
    const auto accounts = store.accounts();
    if (!accounts) {
        m_ctx.prompter->inform(QStringLiteral("用户读不出来：") + plainReason(store.failure().description));
        return;
    }
    std::vector<QStringList> rows;
    for (const Account& account : *accounts) {
        // Ids are pushed in the same order as the rows handed to fillTable; selectedId() relies on
        // row i matching m_ids[i].
        m_ids.push_back(account.id);
        rows.push_back({account.userName, account.role,
                        account.disabled ? QStringLiteral("停用") : QStringLiteral("在用"),
                        account.mustChange ? QStringLiteral("须改密码") : QString()});
    }
    fillTable(m_table,
              {QStringLiteral("用户名"), QStringLiteral("角色"), QStringLiteral("状态"), QStringLiteral("密码状态")},
              rows, {});
    m_table->horizontalHeader()->setStretchLastSection(true);
}

qint64 UsersScreen::selectedId() const
{
    const int row = m_table->currentRow();
    // Returns 0 when no row is current (currentRow is -1) or the row lies past the stored ids;
    // onSelected treats 0 as "nothing selected".
    return row >= 0 && row < int(m_ids.size()) ? m_ids[std::size_t(row)] : 0;
}

QString UsersScreen::selectedName() const
{
    const int row = m_table->currentRow();
    // The name comes from column 0 of the current row; it is an empty string when nothing is
    // selected.
    return row >= 0 && m_table->item(row, 0) ? m_table->item(row, 0)->text() : QString();
}

// Shared ending for every change. On failure it shows "<action>没有完成：" plus the plain reason, and
// logs nothing. On success it writes an activity line stamped with the clock time and the
// logged-in user, with ID 0, then reloads so the table shows the change.
bool UsersScreen::done(const QString& action, const QString& summary, bool ok, const QString& why)
{
    if (!ok) {
        m_ctx.prompter->inform(action + QStringLiteral("没有完成：") + plainReason(why));
        return false;
    }
    logActivity(m_ctx.databasePath, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser), {action, 0, summary});
    load();
    return true;
}

bool UsersScreen::addUser()
{
    if (!permitted(m_ctx, Right::ManageUsers, QStringLiteral("添加用户")))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    AccountStore store(db.connection());
    store.actAs(m_ctx.loginProof);
    const SaveOutcome added = store.addAccount(m_name->text(), m_password->text(), m_role->currentText());
    // Closed before done(), which opens the database again by path, both for logActivity and for
    // load().
    db.close();
    const bool ok = added.kind == SaveOutcome::Saved;
    if (ok) {
        // The fields are cleared only on success, so a rejected entry can be corrected in place.
        m_name->clear();
        m_password->clear();
    }
    return done(QStringLiteral("添加用户"),
                QStringLiteral("用户名 %1，角色 %2").arg(added.message, m_role->currentText()), ok, added.message);
}

bool UsersScreen::onSelected(const QString& action, const QString& summary,
                             const std::function<Status(AccountStore&, qint64)>& change)
{
    if (!permitted(m_ctx, Right::ManageUsers, action))
        return false;
    // Without a selection, done() is called with ok false, so the hint shows as
    // "<action>没有完成：请先在表中选中一个用户。".
    const qint64 id = selectedId();
    if (id == 0)
        return done(action, {}, false, QStringLiteral("请先在表中选中一个用户。"));
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    AccountStore store(db.connection());
    store.actAs(m_ctx.loginProof);
    const Status changed = change(store, id);
    db.close();
    // The name is read before done() reloads the table, while the row is still current. The
    // summary becomes, for example, "用户名 a" followed by "，角色 r" for a role change.
    return done(action, QStringLiteral("用户名 %1").arg(selectedName()) + summary, changed.ok, changed.message);
}

bool UsersScreen::changeRole()
{
    // Taken before onSelected. The lambda captures it by reference, which is sound because
    // onSelected calls the lambda before this method returns.
    const QString role = m_role->currentText();
    return onSelected(QStringLiteral("修改角色"), QStringLiteral("，角色 %1").arg(role),
                      [&](AccountStore& store, qint64 id) { return store.setRole(id, role); });
}

bool UsersScreen::toggleDisabled()
{
    const int row = m_table->currentRow();
    // Disables unless column 2 of the current row reads "停用". So an enabled row picks disable;
    // with no row, the action is labelled "停用用户" and onSelected stops at id 0.
    const bool disable = !(row >= 0 && m_table->item(row, 2) && m_table->item(row, 2)->text() == QStringLiteral("停用"));
    return onSelected(disable ? QStringLiteral("停用用户") : QStringLiteral("启用用户"), QString(),
                      [&](AccountStore& store, qint64 id) { return store.setDisabled(id, disable); });
}

bool UsersScreen::resetPassword()
{
    const QString password = m_password->text();
    // Uses the same password field as a new user. The field is cleared only when the reset
    // succeeded.
    const bool reset = onSelected(QStringLiteral("重设密码"), QString(), [&](AccountStore& store, qint64 id) {
        return store.resetPassword(id, password);
    });
    if (reset)
        m_password->clear();
    return reset;
}

} // namespace shouju
