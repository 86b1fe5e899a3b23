#pragma once

#include "core/stores/ClassMoves.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableWidget;

namespace shouju {

struct AppContext;

// 升班: every class to its next on a day (editable; an empty next class
// leaves), its children shown before anything is written, and the latest
// promotion undone by an administrator the same day.
class PromotionDialog : public QDialog
{
    Q_OBJECT
public:
    explicit PromotionDialog(AppContext& ctx, QWidget* parent = nullptr);

    // The classes of the settings with their usual next ones, and the children they move.
    bool load();
    bool preview();
    bool promote();
    bool undo();
    // The steps as the table shows them.
    std::vector<ClassStep> steps() const;

private:
    AppContext& m_ctx;
    QDateEdit* m_day = nullptr;
    QTableWidget* m_steps = nullptr;
    QTableWidget* m_children = nullptr;
    QLabel* m_summary = nullptr;
    QPushButton* m_undo = nullptr;
};

} // namespace shouju
