/*
 * Builds the main menu: a bold title above a grid of seven buttons, and sends each click to
 * onButton by the button's index. The constructor only lays out the widgets and gives them fixed
 * captions. load() must run before the menu is used. It runs the start-up sequence, then puts the
 * product title, window caption and the two child-list captions in place. Buttons that open
 * editors first clear the context's current id, while list buttons reload a list only when it is
 * not already showing.
 */
#include "app/MainMenu.h"

#include "app/StartupSequence.h"
#include "core/base/AppContext.h"
#include "screens/access/SettingsForm.h"
#include "screens/children/ChildEditor.h"
#include "screens/receipts/ReceiptEditor.h"
#include "ui/ListScreen.h"
#include "ui/ScreenHelpers.h"
#include "ui/ScreenRegistry.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shouju {

MainMenu::MainMenu(AppContext& ctx, ScreenRegistry& screens, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_screens(screens)
{
    setObjectName(QStringLiteral("AStartForm"));
    auto* outer = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("menuTitle"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont titleFont(QStringLiteral("微软雅黑"));
    titleFont.setPointSize(18);
    titleFont.setBold(true);
    m_title->setFont(titleFont);
    outer->addWidget(m_title);

    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("MenuFrame"));
    auto* grid = new QGridLayout(m_frame);
    grid->setSpacing(12);
    // These captions are indexed by the Button enum, so their order must match it: entry 5 is the
    // Exit caption, and ChildList and NewChild are relabelled in load().
    const QStringList captions = {QStringLiteral("新开收据"), QStringLiteral("收据管理"),
                                  QStringLiteral("幼儿管理"), QStringLiteral("新增幼儿"),
                                  QStringLiteral("软件设置"), QStringLiteral("关闭退出"),
                                  QStringLiteral("关于")};
    QFont buttonFont(QStringLiteral("微软雅黑"));
    buttonFont.setPointSize(14);
    for (int i = 0; i < ButtonCount; ++i) {
        auto* button = new QPushButton(captions[i], m_frame);
        // Gives the buttons the names Comm1_0 to Comm1_6, matching their enum index.
        button->setObjectName(QStringLiteral("Comm1_%1").arg(i));
        button->setFont(buttonFont);
        button->setMinimumSize(170, 64);
        button->setAutoDefault(true); // Enter opens the focused one, as Space does
        connect(button, &QPushButton::clicked, this, [this, i] { onButton(i); });
        // Places the buttons two per row: index 5 (Exit) goes to row 2, column 1, and index 6
        // (About) sits alone at row 3, column 0.
        grid->addWidget(button, i / 2, i % 2);
        m_buttons[static_cast<std::size_t>(i)] = button;
    }
    outer->addWidget(m_frame, 1);
}

StartupResult MainMenu::load()
{
    // The caller gets the whole result back, including its stop and loginRequired flags, and
    // decides from them whether to go on.
    const StartupResult result = runStartupSequence(m_ctx);
    setWindowTitle(result.menuCaption);
    m_title->setText(m_ctx.productTitle);
    m_buttons[ChildList]->setText(result.childListCaption);
    m_buttons[NewChild]->setText(result.newChildCaption);
    return result;
}

void MainMenu::onButton(int index)
{
    switch (index) {
    case Exit:
        emit exitRequested();
        break;
    case NewReceipt: {
        // Set to zero before the editor's load(), so no receipt id left from an earlier choice is
        // in the context while it loads.
        m_ctx.currentReceiptId = 0;
        auto* editor = m_screens.get<ReceiptEditor>(QStringLiteral("edit"));
        editor->load();
        // Modal without a nested event loop: the menu waits, nothing else does.
        showScreen(editor, Qt::ApplicationModal);
        break;
    }
    case ReceiptList:
    case ChildList: {
        // One branch serves both list buttons, and the index picks the registry name.
        auto* list = m_screens.get<ListScreen>(index == ReceiptList ? QStringLiteral("danList")
                                                                    : QStringLiteral("youList"));
        if (!list->isVisible())
            list->load(); // loads once per opening: a closed list is created afresh
        showScreen(list, Qt::NonModal);
        break;
    }
    case NewChild: {
        m_ctx.currentChildId = 0;
        auto* editor = m_screens.get<ChildEditor>(QStringLiteral("youEdit"));
        editor->load();
        showScreen(editor, Qt::ApplicationModal);
        break;
    }
    case Settings: {
        auto* settings = m_screens.get<SettingsForm>(QStringLiteral("SetupForm"));
        settings->load();
        showScreen(settings, Qt::ApplicationModal);
        break;
    }
    case About: {
        showScreen(m_screens.open(QStringLiteral("frmAbout")), Qt::NonModal);
        break;
    }
    // ButtonCount or any other index outside the enum does nothing.
    default:
        break;
    }
}

} // namespace shouju
