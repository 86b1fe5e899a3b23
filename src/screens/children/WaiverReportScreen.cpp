#include "screens/children/WaiverReportScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Rights.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/reports/FeePublication.h"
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

WaiverReportScreen::WaiverReportScreen(AppContext& ctx, const QString& termKey, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("waiverReport"));
    setWindowTitle(QStringLiteral("免保教费明细"));
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("学期："), this));
    m_term = newTermBox(this, QStringLiteral("waiverTerm"), termKey);
    bar->addWidget(m_term);
    bar->addStretch();
    outer->addLayout(bar);
    m_head = new QLabel(this);
    m_head->setObjectName(QStringLiteral("waiverFigures"));
    m_head->setWordWrap(true);
    outer->addWidget(m_head);
    m_lines = newReadOnlyTable(this, QStringLiteral("waiverLines"));
    outer->addWidget(m_lines, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* print = addButton(this, buttons, QStringLiteral("打印"), QStringLiteral("printWaiver"),
                                   QStringLiteral("打印免保教费明细（A4）"));
    QPushButton* pdf = addButton(this, buttons, QStringLiteral("存为PDF"), QStringLiteral("saveWaiverPdf"),
                                 QStringLiteral("免保教费明细存为 PDF 文件"));
    QPushButton* xlsx = addButton(this, buttons, QStringLiteral("导出"), QStringLiteral("exportWaiver"),
                                  QStringLiteral("免保教费明细导出为 Excel 工作簿，用于申报补助"));
    outer->addLayout(buttons);
    resize(760, 480);
    connect(m_term, &QComboBox::currentTextChanged, this, [this] { load(); });
    connect(print, &QPushButton::clicked, this, &WaiverReportScreen::printCurrent);
    connect(pdf, &QPushButton::clicked, this, &WaiverReportScreen::savePdf);
    connect(xlsx, &QPushButton::clicked, this, &WaiverReportScreen::exportWorkbook);
}

bool WaiverReportScreen::load()
{
    m_loaded = false;
    if (!permitted(m_ctx, Right::ReadLists, windowTitle()))
        return false;
    const auto term = termOfKey(m_term->currentText());
    if (!term) {
        m_head->setText(QStringLiteral("学期请写成 2026-秋 或 2027-春"));
        return false;
    }
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString error;
    const auto report =
        waiverReport(db.connection(), *term, ReadSetting(setting::kMain, setting::kUnit1, m_ctx.settingsPath), &error);
    if (!report) {
        m_head->setText(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    m_report = *report;
    m_loaded = true;
    m_head->setText(m_report.children.empty()
                        ? QStringLiteral("%1：没有免保教费的应收。免保教费在收费标准中设定（例如 公办;列=1）。")
                              .arg(termTitle(m_report.term))
                        : QStringLiteral("%1：%2 名幼儿，免除保教费合计 %3 元。")
                              .arg(termTitle(m_report.term))
                              .arg(m_report.children.size())
                              .arg(m_report.total().toFixedText()));
    const ExportTable table = waiverTable(m_report);
    fillTable(m_lines, table.headers, table.rows, {4, 5});
    return true;
}

QString WaiverReportScreen::fileStem() const
{
    return QStringLiteral("免保教费_") + m_report.term.key;
}

bool WaiverReportScreen::printCurrent()
{
    if (!m_loaded && !load())
        return false;
    return printReport(m_ctx, waiverDocument(m_report), windowTitle());
}

bool WaiverReportScreen::savePdf()
{
    if (!m_loaded && !load())
        return false;
    return saveReportPdf(m_ctx, waiverDocument(m_report), fileStem() + QStringLiteral(".pdf"));
}

bool WaiverReportScreen::exportWorkbook()
{
    if (!m_loaded && !load())
        return false;
    return exportReportWorkbook(m_ctx, fileStem(), [this](const QString& path) { return writeWaiverWorkbook(m_report, path); });
}

} // namespace shouju
