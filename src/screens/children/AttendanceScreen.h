#pragma once

#include "core/reports/MealStatement.h"
#include "core/stores/Meals.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace shouju {

struct AppContext;

// 考勤: the children of a class (rows, by pinyin) over the school days of a
// month (columns); a key per state, saved per cell; the month's calendar
// (放假, 补课) kept in the same screen.
class AttendanceScreen : public QWidget
{
    Q_OBJECT
public:
    explicit AttendanceScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool load();
    // The mark of the current cell (缺, 病, 事, or empty for present), then the next child.
    bool markCurrent(const QString& mark);
    // Every child of the current column present.
    bool markColumnPresent();
    bool setCalendarDay();
    void openSettlement();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showFigures();
    AppContext& m_ctx;
    QComboBox* m_class = nullptr;
    QDate m_shownMonth; // the month the grid holds
    QDateEdit* m_month = nullptr;
    QLabel* m_head = nullptr;
    QTableWidget* m_grid = nullptr;
    QDateEdit* m_calendarDay = nullptr;
    QComboBox* m_calendarKind = nullptr;
    std::vector<qint64> m_children;
    std::vector<QDate> m_days;
};

// 伙食费结算: a month's refunds for checking, settled on confirmation as the
// children's credit in the meal column.
class MealSettleScreen : public QWidget
{
    Q_OBJECT
public:
    MealSettleScreen(AppContext& ctx, QDate month, const QString& className, QWidget* parent = nullptr);

    bool load();
    bool settle();
    // A line of the month's food spending (date, supplier, amount).
    bool addSpending();
    // The chosen child's refund paid out on a receipt of its own, printed.
    bool refundByReceipt();
    bool printStatement();
    bool saveStatementPdf();
    bool exportStatement();

private:
    std::optional<MealStatement> statement();

    AppContext& m_ctx;
    QDateEdit* m_spendDay = nullptr;
    QLineEdit* m_spendSupplier = nullptr;
    QLineEdit* m_spendAmount = nullptr;
    QDateEdit* m_month = nullptr;
    QComboBox* m_class = nullptr;
    QLabel* m_head = nullptr;
    QTableWidget* m_table = nullptr;
    std::vector<MealRefund> m_refunds;
    std::vector<std::size_t> m_shown; // the refund of each line of the table
};

} // namespace shouju
