#pragma once

#include "core/print/ReceiptLayout.h"

#include <QWidget>

namespace shouju {

// The receipt block on screen, painted by the same renderer as the paper.
class ReceiptView : public QWidget
{
    Q_OBJECT
public:
    explicit ReceiptView(QWidget* parent = nullptr);
    void setLayoutModel(const ReceiptLayout& layout);
    const ReceiptLayout& layoutModel() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReceiptLayout m_layout;
};

} // namespace shouju
