/*
 * A top-level window for one report over a school term, whose object names and tooltips come from
 * TermReportNames. Changing the term box reloads the report. load() checks the right, parses the
 * term key, reads through read(), and fills the heading from figures() and the table from table().
 * Printing, the PDF and the workbook each load on demand, then use document(), fileStem() or
 * writeWorkbook().
 */
#include "screens/children/TermReportScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Rights.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "ui/Permission.h"
#include "ui/ReportOutput.h"
#include "ui/ScreenHelpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

TermReportScreen::TermReportScreen(AppContext& ctx, const TermReportNames& names, const QString& termKey,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(names.window);
    setWindowTitle(names.title);
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("学期："), this));
    m_term = newTermBox(this, names.term, termKey);
    bar->addWidget(m_term);
    bar->addStretch();
    outer->addLayout(bar);
    m_head = new QLabel(this);
    m_head->setObjectName(names.figures);
    m_head->setWordWrap(true);
    outer->addWidget(m_head);
    m_lines = newReadOnlyTable(this, names.lines);
    outer->addWidget(m_lines, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* print = addButton(this, buttons, QStringLiteral("打印"), names.print, names.printTip);
    QPushButton* pdf = addButton(this, buttons, QStringLiteral("存为PDF"), names.pdf, names.pdfTip);
    QPushButton* xlsx = addButton(this, buttons, QStringLiteral("导出"), names.workbook, names.workbookTip);
    outer->addLayout(buttons);
    resize(860, 480);
    // Every edit of the term text reloads, so text that is half typed just shows the format hint
    // until it parses.
    connect(m_term, &QComboBox::currentTextChanged, this, [this] { load(); });
    connect(print, &QPushButton::clicked, this, &TermReportScreen::printCurrent);
    connect(pdf, &QPushButton::clicked, this, &TermReportScreen::savePdf);
    connect(xlsx, &QPushButton::clicked, this, &TermReportScreen::exportWorkbook);
}

bool TermReportScreen::load()
{
    // m_loaded is cleared first, so after any failure the outputs call load() again rather than
    // print an older report.
    m_loaded = false;
    if (!permitted(m_ctx, Right::ReadLists, windowTitle()))
        return false;
    const auto term = termOfKey(m_term->currentText());
    // Text that termOfKey cannot parse shows the expected form and reads nothing.
    if (!term) {
        m_head->setText(QStringLiteral("学期请写成 2026-秋 或 2027-春"));
        return false;
    }
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString error;
    if (!read(db.connection(), *term, &error)) {
        m_head->setText(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    m_loaded = true;
    m_head->setText(figures());
    const ExportTable lines = table();
    // The count columns and the amount columns are passed together to fillTable.
    fillTable(m_lines, lines.headers, lines.rows, lines.countColumns + lines.amountColumns);
    return true;
}

bool TermReportScreen::printCurrent()
{
    // Each output loads first when nothing is loaded and gives up if that load fails.
    if (!m_loaded && !load())
        return false;
    return printReport(m_ctx, document(), windowTitle());
}

bool TermReportScreen::savePdf()
{
    if (!m_loaded && !load())
        return false;
    return saveReportPdf(m_ctx, document(), fileStem() + QStringLiteral(".pdf"));
}

bool TermReportScreen::exportWorkbook()
{
    if (!m_loaded && !load())
        return false;
    // The export helper calls writeWorkbook with the path the user chose.
    return exportReportWorkbook(m_ctx, fileStem(), [this](const QString& path) { return writeWorkbook(path); });
}

} // namespace shouju
