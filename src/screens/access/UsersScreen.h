#pragma once

#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QTableWidget;

namespace shouju {

struct AppContext;
struct Status;
class AccountStore;

// "用户管理": the accounts, their roles and states; an administrator adds one
// (with a first password that must be changed at its first login), changes a
// role, disables or enables one, or sets a new password. The last active
// 管理员 cannot lose that.
class UsersScreen : public QWidget
{
    Q_OBJECT
public:
    explicit UsersScreen(AppContext& ctx, QWidget* parent = nullptr);

    void load();
    bool addUser();
    // On the account of the selected row.
    bool changeRole();
    bool toggleDisabled();
    bool resetPassword();

    QTableWidget* table() const { return m_table; }

private:
    qint64 selectedId() const;
    QString selectedName() const;
    bool done(const QString& action, const QString& summary, bool ok, const QString& why);
    // An action on the selected account, checked, done, logged and shown.
    bool onSelected(const QString& action, const QString& summary,
                    const std::function<Status(AccountStore&, qint64)>& change);

    AppContext& m_ctx;
    QTableWidget* m_table = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_role = nullptr;
    std::vector<qint64> m_ids;
};

} // namespace shouju
