#pragma once

#include "core/reports/WaiverReport.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QTableWidget;

namespace shouju {

struct AppContext;

// 免保教费明细 of a term for the subsidy claim: shown, printed, saved as a PDF or a workbook.
class WaiverReportScreen : public QWidget
{
    Q_OBJECT
public:
    WaiverReportScreen(AppContext& ctx, const QString& termKey, QWidget* parent = nullptr);

    bool load();
    bool printCurrent();
    bool savePdf();
    bool exportWorkbook();

private:
    QString fileStem() const;

    AppContext& m_ctx;
    QComboBox* m_term = nullptr;
    QLabel* m_head = nullptr;
    QTableWidget* m_lines = nullptr;
    WaiverReport m_report;
    bool m_loaded = false;
};

} // namespace shouju
