#pragma once

#include "core/stores/FeePlans.h"

#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTableWidget;

namespace shouju {

struct AppContext;

// 收费标准: the plans of every class, and a plan saved from a day on.
class FeePlansScreen : public QWidget
{
    Q_OBJECT
public:
    explicit FeePlansScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool load();
    // Saves the plan of the form (administrators only): a new first day makes a new plan.
    bool savePlan();
    // Makes the missing bills of the period typed (2026-09, 2026-秋) and says what it did.
    bool generateBills();
    // The payment notices of the period typed, and the fee publication of its term.
    void openNotices();
    void openPublication();

private:
    void showPlan(int row);

    AppContext& m_ctx;
    QTableWidget* m_table = nullptr;
    QComboBox* m_class = nullptr;
    QComboBox* m_kind = nullptr;
    QDateEdit* m_from = nullptr;
    std::array<QLineEdit*, 6> m_fees{};
    QLineEdit* m_percent = nullptr;
    QComboBox* m_column = nullptr;
    QLineEdit* m_mealPrice = nullptr;
    QLineEdit* m_mealMinRun = nullptr;
    QCheckBox* m_mealSickOnly = nullptr;
    QLineEdit* m_freeYear = nullptr;
    QLineEdit* m_period = nullptr;
    std::vector<FeePlan> m_plans;
};

} // namespace shouju
