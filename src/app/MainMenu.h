#pragma once

#include <QWidget>

#include <array>

class QFrame;
class QLabel;
class QPushButton;

namespace shouju {

struct AppContext;
class ScreenRegistry;
struct StartupResult;

// The main menu: seven buttons from which every screen is opened.
class MainMenu : public QWidget
{
    Q_OBJECT
public:
    enum Button { NewReceipt, ReceiptList, ChildList, NewChild, Settings, Exit, About, ButtonCount };

    MainMenu(AppContext& ctx, ScreenRegistry& screens, QWidget* parent = nullptr);

    // Runs the start-up sequence and sets the captions.
    StartupResult load();
    QPushButton* button(Button index) const { return m_buttons[index]; }

signals:
    void exitRequested();

private:
    void onButton(int index);

    AppContext& m_ctx;
    ScreenRegistry& m_screens;
    QFrame* m_frame = nullptr;
    QLabel* m_title = nullptr;
    std::array<QPushButton*, ButtonCount> m_buttons{};
};

} // namespace shouju
