/*
 * Builds a standalone About window from the application context. It shows a bold, enlarged product
 * title with the version suffix, a selectable description naming the register's object and the
 * data folder, and a button that closes the window.
 */
#include "screens/about/AboutScreen.h"

#include "core/base/AppContext.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shouju {

AboutScreen::AboutScreen(const AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window)
{
    setWindowTitle(QStringLiteral("关于"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(ctx.productTitle + ctx.versionSuffix, this);
    title->setObjectName(QStringLiteral("productTitle"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* text = new QLabel(
        QStringLiteral("开具、打印编号收费收据，管理%1名册。\n数据文件夹：%2")
            .arg(ctx.objectName.isEmpty() ? QStringLiteral("幼儿") : ctx.objectName, ctx.programFolder),
        this);
    // Mouse selection only, so the folder path can be copied but not edited.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* close = new QPushButton(QStringLiteral("确定"), this);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    layout->addWidget(close, 0, Qt::AlignRight);
}

} // namespace shouju
