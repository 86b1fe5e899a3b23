#pragma once

#include "core/stores/ChildStay.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace shouju {

struct AppContext;

// 离园: a child's leaving day and reason, the refunds the office's rule gives
// (each with its working), and, once left, its credit paid out on a refund
// receipt or kept.
class LeaveDialog : public QDialog
{
    Q_OBJECT
public:
    LeaveDialog(AppContext& ctx, qint64 childId, QWidget* parent = nullptr);

    // Works the leaving out for the day and rule shown.
    bool load();
    bool confirmLeaving();
    bool payOut();
    const std::optional<LeavePlan>& plan() const { return m_plan; }

private:
    LeaveRule chosenRule() const;

    AppContext& m_ctx;
    qint64 m_childId = 0;
    QDateEdit* m_day = nullptr;
    QLineEdit* m_reason = nullptr;
    QComboBox* m_rule = nullptr;
    QLineEdit* m_tiers = nullptr;
    QTableWidget* m_figures = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_payOut = nullptr;
    std::optional<LeavePlan> m_plan;
    bool m_left = false;
};

} // namespace shouju
