#pragma once

#include <QWidget>

class QLineEdit;

namespace shouju {

struct AppContext;

// Asks for a user name and password before the main menu can be used.
class LoginScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LoginScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Checks the account; true when it matched (the main menu is then shown).
    bool tryLogin();

signals:
    void loggedIn();
    // Cancel, or closing the screen before a login succeeded: the program ends.
    void exitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& m_ctx;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
};

// Masks a password box with asterisks, as the office knows it.
void maskPassword(QLineEdit* edit);

} // namespace shouju
