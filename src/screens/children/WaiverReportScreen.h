/*
 * Declares the fee-waiver screen, which fills each TermReportScreen hook from one WaiverReport;
 * read replaces that report and the const hooks only render it.
 */
#pragma once

#include "core/reports/WaiverReport.h"
#include "screens/children/TermReportScreen.h"

namespace shouju {

// 免保教费明细 of a term, for the subsidy claim.
class WaiverReportScreen : public TermReportScreen
{
    Q_OBJECT
public:
    WaiverReportScreen(AppContext& ctx, const QString& termKey, QWidget* parent = nullptr);

protected:
    bool read(const QSqlDatabase& db, const Term& term, QString* error) override;
    QString figures() const override;
    ExportTable table() const override;
    PrintedTable document() const override;
    Status writeWorkbook(const QString& path) const override;
    QString fileStem() const override;

private:
    // The report last read; the other hooks render it.
    WaiverReport m_report;
};

} // namespace shouju
