#pragma once

#include "core/reports/Arrears.h"

#include <QDialog>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

namespace shouju {

struct AppContext;

// 欠费名单: who still owes on the bills of a period, per class; from a
// child's line its statement (对账单) and its standing reductions (减免).
class ArrearsScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ArrearsScreen(AppContext& ctx, QWidget* parent = nullptr);

    bool load();
    bool printCurrent();
    bool savePdf();
    bool exportWorkbook();
    void openStatement();
    void openReductions();
    // 缴费通知单 for the list's children, or for those chosen in it.
    void openNotices();

private:
    QString fileStem() const;
    // The child of the chosen line; 0 when none is chosen.
    qint64 chosenChild() const;

    AppContext& m_ctx;
    QComboBox* m_period = nullptr;
    QComboBox* m_class = nullptr;
    QLabel* m_head = nullptr;
    QTableWidget* m_classes = nullptr;
    QTableWidget* m_lines = nullptr;
    ArrearsReport m_report;
    bool m_loaded = false;
};

// 对账单 of one child over a span of days.
class StatementScreen : public QWidget
{
    Q_OBJECT
public:
    StatementScreen(AppContext& ctx, qint64 childId, QWidget* parent = nullptr);

    bool load();
    bool printCurrent();
    bool savePdf();
    bool exportWorkbook();

private:
    QString fileStem() const;

    AppContext& m_ctx;
    qint64 m_childId = 0;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QLabel* m_head = nullptr;
    QTableWidget* m_lines = nullptr;
    ChildStatement m_statement;
    bool m_loaded = false;
};

// 减免: a child's standing reductions, and a new one.
class ReductionsDialog : public QDialog
{
    Q_OBJECT
public:
    ReductionsDialog(AppContext& ctx, qint64 childId, QWidget* parent = nullptr);

    bool load();
    bool addReduction();
    // The chosen line's reduction ended on a day the clerk types, or removed (while no bill carries it).
    bool endReduction();
    bool removeReduction();

private:
    qint64 chosenReduction();
    AppContext& m_ctx;
    qint64 m_childId = 0;
    std::vector<qint64> m_ids; // the list's reductions, line by line
    QTableWidget* m_list = nullptr;
    QComboBox* m_column = nullptr;
    QLineEdit* m_amount = nullptr;
    QDateEdit* m_from = nullptr;
    QLineEdit* m_to = nullptr;
    QLineEdit* m_reason = nullptr;
};

} // namespace shouju
