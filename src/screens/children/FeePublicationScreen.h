#pragma once

#include "core/reports/FeePublication.h"
#include "screens/children/TermReportScreen.h"

namespace shouju {

// 收费公示 of a term, from its fee plans and the settings' texts.
class FeePublicationScreen : public TermReportScreen
{
    Q_OBJECT
public:
    FeePublicationScreen(AppContext& ctx, const QString& termKey, QWidget* parent = nullptr);

protected:
    bool read(const QSqlDatabase& db, const Term& term, QString* error) override;
    QString figures() const override;
    ExportTable table() const override;
    PrintedTable document() const override;
    Status writeWorkbook(const QString& path) const override;
    QString fileStem() const override;

private:
    FeePublication m_publication;
};

} // namespace shouju
