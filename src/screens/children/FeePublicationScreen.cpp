/*
 * Shows the fee publication of one term as a term report. The constructor hands the base class the
 * object names and captions for its widgets, plus the term key. read() is the override that fills
 * m_publication from the database, the term and several settings. The other overrides only render
 * the stored m_publication: as a figures line, an export table, a printed document, a workbook and
 * a file-name stem.
 */
#include "screens/children/FeePublicationScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Settings.h"

namespace shouju {

FeePublicationScreen::FeePublicationScreen(AppContext& ctx, const QString& termKey, QWidget* parent)
    : TermReportScreen(ctx,
                       {QStringLiteral("feePublication"), QStringLiteral("收费公示"), QStringLiteral("publicationTerm"),
                        QStringLiteral("publicationFigures"), QStringLiteral("publicationLines"),
                        QStringLiteral("printPublication"), QStringLiteral("savePublicationPdf"),
                        QStringLiteral("exportPublication"), QStringLiteral("打印收费公示（A4）"),
                        QStringLiteral("收费公示存为 PDF 文件"), QStringLiteral("收费公示导出为 Excel 工作簿")},
                       termKey, parent)
{
}

// Passes the fee titles, meal column, publication texts and unit name from settings. On failure
// m_publication keeps its previous contents, and the message is whatever feePublication left in
// error.
bool FeePublicationScreen::read(const QSqlDatabase& db, const Term& term, QString* error)
{
    auto publication = feePublication(db, term, feeTitles(m_ctx.settingsPath), mealColumn(m_ctx.settingsPath),
                                      publicationTexts(m_ctx.settingsPath),
                                      ReadSetting(setting::kMain, setting::kUnit1, m_ctx.settingsPath), error);
    if (!publication)
        return false;
    m_publication = std::move(*publication);
    return true;
}

QString FeePublicationScreen::figures() const
{
    // For a term from 2026-09-01 to 2027-01-31 with 7 fee items, this gives both dates and the
    // count 7. A missing complaint phone adds a hint pointing to where it is set.
    QString head = QStringLiteral("%1 至 %2：%3 个收费项目。")
                       .arg(m_publication.term.first.toString(QStringLiteral("yyyy-MM-dd")),
                            m_publication.term.last.toString(QStringLiteral("yyyy-MM-dd")))
                       .arg(m_publication.fees.size());
    if (m_publication.complaintPhone.isEmpty())
        head += QStringLiteral("还没有填投诉电话（软件设置 → 通知与公示…）。");
    else
        head += QStringLiteral("投诉电话：") + m_publication.complaintPhone;
    return head;
}

ExportTable FeePublicationScreen::table() const
{
    return feePublicationTable(m_publication);
}

PrintedTable FeePublicationScreen::document() const
{
    return feePublicationDocument(m_publication);
}

Status FeePublicationScreen::writeWorkbook(const QString& path) const
{
    return writeFeePublicationWorkbook(m_publication, path);
}

QString FeePublicationScreen::fileStem() const
{
    // The term key is appended after a fixed prefix, so each term's files get a distinct stem.
    return QStringLiteral("收费公示_") + m_publication.term.key;
}

} // namespace shouju
