#pragma once

#include "core/payments/PaymentImport.h"
#include "core/stores/DayCloses.h"

#include <QWidget>

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace shouju {

struct AppContext;

// 日结: a cashier's day, its sums by payment method, the cash counted against
// the cash taken, and its close; printed, saved as PDF or as a workbook.
class DayCloseScreen : public QWidget
{
    Q_OBJECT
public:
    explicit DayCloseScreen(AppContext& ctx, QWidget* parent = nullptr);

    // Reads the day's figures for the chosen cashier.
    bool load();
    bool closeDay();
    bool reopenDay();
    bool printCurrent();
    bool savePdf();
    bool exportWorkbook();
    const std::vector<PlatformMethodDay>& platformDays() const { return m_platformDays; }

private:
    void showDifference();
    // The day beside the imported statements, when any were imported.
    void showPlatforms(const QSqlDatabase& db);
    // The cash typed, or nothing (with empty text too).
    std::optional<Money> typedCash(bool* valid) const;
    QString chosenCashier() const;
    QString fileStem() const;

    AppContext& m_ctx;
    QDateEdit* m_date = nullptr;
    QComboBox* m_cashier = nullptr;
    QLabel* m_head = nullptr;
    QTableWidget* m_methods = nullptr;
    QTableWidget* m_receipts = nullptr;
    QLabel* m_platformHead = nullptr;
    QTableWidget* m_platforms = nullptr;
    std::vector<PlatformMethodDay> m_platformDays;
    QLineEdit* m_counted = nullptr;
    QLabel* m_difference = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_reopen = nullptr;
    DayFigures m_figures;
    bool m_loaded = false;
};

} // namespace shouju
