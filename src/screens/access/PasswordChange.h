#pragma once

#include <QWidget>

class QLineEdit;

namespace shouju {

struct AppContext;

// Replaces an account's password after the old one is given.
class PasswordChange : public QWidget
{
    Q_OBJECT
public:
    explicit PasswordChange(AppContext& ctx, QWidget* parent = nullptr);

    void load();
    // True when the new password was stored (the screen then closes).
    bool change();

private:
    AppContext& m_ctx;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_old = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_repeat = nullptr;
};

} // namespace shouju
