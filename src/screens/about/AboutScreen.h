/*
 * Declares the About window, built from an application context.
 */
#pragma once

#include <QWidget>

namespace shouju {

struct AppContext;

class AboutScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AboutScreen(const AppContext& ctx, QWidget* parent = nullptr);
};

} // namespace shouju
