#pragma once

#include "core/reports/FeeReport.h"

#include <QWidget>

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QTableWidget;
class QTimer;

namespace shouju {

struct AppContext;

// "收费统计": what came in over a period, by month, class or child; printed,
// saved as PDF or exported as a workbook.
class FeeReportScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FeeReportScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Builds the report of the period and grouping chosen; false (and said why) when it cannot.
    bool runReport();
    bool printCurrent();
    bool savePdf();
    bool exportWorkbook();
    const FeeReport& report() const { return m_report; }
    // What a double-click on a receipt listed apart does with its key (opens it to be mended).
    void setOpenReceipt(std::function<void(qint64 key)> open) { m_openReceipt = std::move(open); }

private:
    void applyPreset(int index);
    void showReport();

    AppContext& m_ctx;
    FeeReport m_report;
    bool m_built = false;
    QComboBox* m_preset = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QComboBox* m_grouping = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_notes = nullptr;
    QLabel* m_apartHeading = nullptr;
    QTableWidget* m_apart = nullptr;
    QTimer* m_rerun = nullptr; // a period typed by hand is counted once the typing pauses
    std::function<void(qint64 key)> m_openReceipt;
};

} // namespace shouju
