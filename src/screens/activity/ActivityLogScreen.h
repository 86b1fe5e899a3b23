#pragma once

#include <QWidget>

class QLineEdit;
class QTableWidget;

namespace shouju {

struct AppContext;

// "操作记录": the activity log, newest first, narrowed by a search box, and
// saved as CSV.
class ActivityLogScreen : public QWidget
{
    Q_OBJECT
public:
    explicit ActivityLogScreen(AppContext& ctx, QWidget* parent = nullptr);

    void load();
    bool exportCsv();
    QTableWidget* table() const { return m_table; }

    static constexpr int kMostLines = 5000; // the newest lines a search shows

private:
    AppContext& m_ctx;
    QLineEdit* m_search = nullptr;
    QTableWidget* m_table = nullptr;
};

} // namespace shouju
