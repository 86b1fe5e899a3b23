/*
 * Shows one child's receipts in a top-level window that deletes itself on close. load() first
 * resets m_history, then fills it and the child's name through paymentHistory(), and shows the
 * table and a totals line. Printing, the PDF and the export all reuse m_history and m_name exactly
 * as the last load() left them.
 */
#include "screens/children/PaymentHistoryScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Prompter.h"
#include "core/data/PlainReason.h"
#include "ui/ReportOutput.h"
#include "ui/ScreenHelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

PaymentHistoryScreen::PaymentHistoryScreen(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("paymentHistory"));
    closeOnEscape(this);
    // Closing destroys the widget, so the pointers returned by table() and totals() must not be
    // used after the window is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    m_table = newReadOnlyTable(this, QStringLiteral("historyTable"));
    // Newest date first as read; a header click orders by its column (amounts and dates by value).
    m_table->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
    m_table->setSortingEnabled(true);
    outer->addWidget(m_table);
    auto* bar = new QHBoxLayout;
    m_totals = new QLabel(this);
    m_totals->setObjectName(QStringLiteral("historyTotals"));
    bar->addWidget(m_totals, 1);
    auto* print = new QPushButton(QStringLiteral("打印"), this);
    print->setObjectName(QStringLiteral("printHistory"));
    auto* pdf = new QPushButton(QStringLiteral("存为PDF…"), this);
    pdf->setObjectName(QStringLiteral("saveHistoryPdf"));
    auto* save = new QPushButton(QStringLiteral("导出…"), this);
    save->setObjectName(QStringLiteral("exportHistory"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeHistory"));
    bar->addWidget(print);
    bar->addWidget(pdf);
    bar->addWidget(save);
    bar->addWidget(close);
    outer->addLayout(bar);
    connect(print, &QPushButton::clicked, this, &PaymentHistoryScreen::printHistory);
    connect(pdf, &QPushButton::clicked, this, &PaymentHistoryScreen::saveHistoryPdf);
    connect(save, &QPushButton::clicked, this, &PaymentHistoryScreen::exportHistory);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    resize(1000, 460);
}

bool PaymentHistoryScreen::load(qint64 childId)
{
    // The reset keeps a previous child's figures from surviving a failed read.
    m_history = PaymentHistory{};
    const Status read = paymentHistory(m_ctx.databasePath, m_ctx.settingsPath, childId, &m_history, &m_name);
    if (!read) {
        m_ctx.prompter->inform(QStringLiteral("缴费记录读不出来：") + plainReason(read.message));
        return false;
    }
    // The title carries the child's name, and printHistory passes the title as the document title.
    setWindowTitle(QStringLiteral("缴费记录 — ") + m_name);
    const ExportTable& t = m_history.table;
    fillTable(m_table, t.headers, t.rows, t.amountColumns, t.dateColumn);
    // The count includes every row, but the sum leaves out voided receipts and totals that are not
    // amounts. For example, 10 rows with 2 voided read "共 10 张收据…（其中 2 张已作废，没有计入）".
    QString totals = QStringLiteral("共 %1 张收据，合计 %2 元").arg(t.rows.size()).arg(m_history.sum.toFixedText());
    if (m_history.voided > 0)
        totals += QStringLiteral("（其中 %1 张已作废，没有计入）").arg(m_history.voided);
    if (m_history.notAmounts > 0)
        totals += QStringLiteral("（另有 %1 张的合计不是金额，没有计入）").arg(m_history.notAmounts);
    m_totals->setText(totals);
    return true;
}

bool PaymentHistoryScreen::printHistory()
{
    return printReport(m_ctx, paymentHistoryDocument(m_history), windowTitle());
}

bool PaymentHistoryScreen::saveHistoryPdf()
{
    // The child's name goes into the suggested file name, as it does for the export below.
    return saveReportPdf(m_ctx, paymentHistoryDocument(m_history), QStringLiteral("缴费记录_%1.pdf").arg(m_name));
}

bool PaymentHistoryScreen::exportHistory()
{
    const QString path = chooseOutputFile(m_ctx, QStringLiteral("导出"),
                                                        QStringLiteral("缴费记录_%1.xlsx").arg(m_name),
                                                        QStringLiteral("Excel 工作簿 (*.xlsx);;CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    // The export is logged and announced only when writing succeeded; the result is returned as
    // written.ok.
    const Status written = writeTable(m_history.table, path);
    if (!written) {
        m_ctx.prompter->inform(QStringLiteral("没有导出：") + plainReason(written.message));
    } else {
        logOutput(m_ctx, QStringLiteral("导出报表"), QStringLiteral("缴费记录 ") + m_name, path);
        tellSaved(*m_ctx.prompter, path);
    }
    return written.ok;
}

} // namespace shouju
