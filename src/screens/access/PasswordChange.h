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
    // For an account that must choose a new password before anything else:
    // its name and the password just given, filled in and kept.
    void force(const QString& userName, const QString& currentPassword);
    // True when the new password was stored (the screen then closes).
    bool change();

signals:
    void changed();

private:
    AppContext& m_ctx;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_old = nullptr;
    QLineEdit* m_new = nullptr;
    QLineEdit* m_repeat = nullptr;
};

} // namespace shouju
