#pragma once

#include "ui/ScreenRegistry.h"

#include <QMainWindow>

namespace shouju {

struct AppContext;
class MainMenu;

// The program's first window; it holds the main menu.
class FrameWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit FrameWindow(AppContext& ctx, QWidget* parent = nullptr);

    // Shows the window and loads the main menu (which runs the start-up
    // sequence). False when the start stopped (the user has been told why).
    bool start();
    MainMenu* mainMenu() const { return m_menu; }
    ScreenRegistry& screens() { return m_screens; }

    // Unloads every screen in the fixed order, then closes the frame.
    void exitAction();

    // Converts an office's old Access database chosen in a file dialog into
    // ysu.dat: every screen but the main menu is closed first; the question,
    // progress and summary go through the prompter.
    void importLegacyData();

signals:
    // The exit action ran: the program ends here, and only here (a message
    // box closed while no window shows must not end it).
    void ended();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& m_ctx;
    ScreenRegistry m_screens;
    MainMenu* m_menu = nullptr;
    bool m_exiting = false;
};

} // namespace shouju
