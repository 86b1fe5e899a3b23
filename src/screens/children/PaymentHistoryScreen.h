#pragma once

#include "core/reports/PaymentHistory.h"

#include <QWidget>

class QLabel;
class QTableWidget;

namespace shouju {

struct AppContext;

// "缴费记录": every receipt of one child, newest first, with the sum; saved as
// a workbook or CSV, printed or saved as PDF.
class PaymentHistoryScreen : public QWidget
{
    Q_OBJECT
public:
    explicit PaymentHistoryScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Fills the screen for the child of this key; false (and said why) when it cannot.
    bool load(qint64 childId);
    bool exportHistory();
    bool printHistory();
    bool saveHistoryPdf();
    QTableWidget* table() const { return m_table; }
    QLabel* totals() const { return m_totals; }

private:
    AppContext& m_ctx;
    PaymentHistory m_history;
    QString m_name;
    QTableWidget* m_table = nullptr;
    QLabel* m_totals = nullptr;
};

} // namespace shouju
