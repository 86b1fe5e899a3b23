#pragma once

#include "core/reports/FeePublication.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QTableWidget;

namespace shouju {

struct AppContext;

// 收费公示 of a term, from its fee plans and the settings' texts: shown,
// printed, saved as a PDF or a workbook.
class FeePublicationScreen : public QWidget
{
    Q_OBJECT
public:
    FeePublicationScreen(AppContext& ctx, const QString& termKey, QWidget* parent = nullptr);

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
    FeePublication m_publication;
    bool m_loaded = false;
};

} // namespace shouju
