/*
 * Shows a receipt layout on a white widget, painted through paintReceiptBlock like the printed
 * copy.
 */
#include "screens/receipts/ReceiptView.h"

#include "core/print/ReceiptRenderer.h"

#include <QPainter>

namespace shouju {

ReceiptView::ReceiptView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
}

void ReceiptView::setLayoutModel(const ReceiptLayout& layout)
{
    m_layout = layout;
    update();
}

void ReceiptView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Each layout unit is dpi/1440 pixels: at 96 dpi, 1440 units paint 96 pixels.
    painter.scale(logicalDpiX() / 1440.0, logicalDpiY() / 1440.0);
    paintReceiptBlock(painter, m_layout, *this);
}

} // namespace shouju
