/*
 * Supplies a term report with the fee-waiver figures. The constructor hands the base screen this
 * report's window name, control names and button tips. Every override reads or renders the one
 * WaiverReport kept in m_report. read replaces that report only when waiverReport returns one, so
 * the figures line, table, printed document, workbook and file stem all come from the last report
 * read successfully.
 */
#include "screens/children/WaiverReportScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Settings.h"
#include "core/reports/FeePublication.h"

namespace shouju {

WaiverReportScreen::WaiverReportScreen(AppContext& ctx, const QString& termKey, QWidget* parent)
    : TermReportScreen(ctx,
                       {QStringLiteral("waiverReport"), QStringLiteral("免保教费明细"), QStringLiteral("waiverTerm"),
                        QStringLiteral("waiverFigures"), QStringLiteral("waiverLines"), QStringLiteral("printWaiver"),
                        QStringLiteral("saveWaiverPdf"), QStringLiteral("exportWaiver"),
                        QStringLiteral("打印免保教费明细（A4）"), QStringLiteral("免保教费明细存为 PDF 文件"),
                        QStringLiteral("免保教费明细导出为 Excel 工作簿，用于申报补助")},
                       termKey, parent)
{
}

bool WaiverReportScreen::read(const QSqlDatabase& db, const Term& term, QString* error)
{
    // The unit name from the main settings goes into the report. When no report comes back, read
    // returns false and m_report keeps whatever term it held before.
    auto report = waiverReport(db, term, ReadSetting(setting::kMain, setting::kUnit1, m_ctx.settingsPath), error);
    if (!report)
        return false;
    m_report = std::move(*report);
    return true;
}

QString WaiverReportScreen::figures() const
{
    // When no child is waived, the line names the term and says where a waiver is set in the fee
    // standard, instead of showing a count and total of zero.
    return m_report.children.empty()
               ? QStringLiteral("%1：没有免保教费的应收。免保教费在收费标准中设定（例如 公办;列=1）。").arg(termTitle(m_report.term))
               : QStringLiteral("%1：%2 名幼儿，免除保教费合计 %3 元。")
                     .arg(termTitle(m_report.term))
                     .arg(m_report.children.size())
                     .arg(m_report.total().toFixedText());
}

ExportTable WaiverReportScreen::table() const
{
    ExportTable lines = waiverTable(m_report);
    // Column 4 is marked as a count column on top of whatever waiverTable returned.
    lines.countColumns = {4};
    return lines;
}

PrintedTable WaiverReportScreen::document() const
{
    return waiverDocument(m_report);
}

Status WaiverReportScreen::writeWorkbook(const QString& path) const
{
    return writeWaiverWorkbook(m_report, path);
}

QString WaiverReportScreen::fileStem() const
{
    // The term key keeps each term's file name apart from the others.
    return QStringLiteral("免保教费_") + m_report.term.key;
}

} // namespace shouju
