#include "screens/children/FeePublicationScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Rights.h"
#include "core/base/Settings.h"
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

FeePublicationScreen::FeePublicationScreen(AppContext& ctx, const QString& termKey, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("feePublication"));
    setWindowTitle(QStringLiteral("收费公示"));
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("学期："), this));
    m_term = newTermBox(this, QStringLiteral("publicationTerm"), termKey);
    bar->addWidget(m_term);
    bar->addStretch();
    outer->addLayout(bar);
    m_head = new QLabel(this);
    m_head->setObjectName(QStringLiteral("publicationFigures"));
    m_head->setWordWrap(true);
    outer->addWidget(m_head);
    m_lines = newReadOnlyTable(this, QStringLiteral("publicationLines"));
    outer->addWidget(m_lines, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* print = addButton(this, buttons, QStringLiteral("打印"), QStringLiteral("printPublication"),
                                   QStringLiteral("打印收费公示（A4）"));
    QPushButton* pdf = addButton(this, buttons, QStringLiteral("存为PDF"), QStringLiteral("savePublicationPdf"),
                                 QStringLiteral("收费公示存为 PDF 文件"));
    QPushButton* xlsx = addButton(this, buttons, QStringLiteral("导出"), QStringLiteral("exportPublication"),
                                  QStringLiteral("收费公示导出为 Excel 工作簿"));
    outer->addLayout(buttons);
    resize(860, 480);
    connect(m_term, &QComboBox::currentTextChanged, this, [this] { load(); });
    connect(print, &QPushButton::clicked, this, &FeePublicationScreen::printCurrent);
    connect(pdf, &QPushButton::clicked, this, &FeePublicationScreen::savePdf);
    connect(xlsx, &QPushButton::clicked, this, &FeePublicationScreen::exportWorkbook);
}

bool FeePublicationScreen::load()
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
    const auto publication =
        feePublication(db.connection(), *term, feeTitles(m_ctx.settingsPath), mealColumn(m_ctx.settingsPath),
                       publicationTexts(m_ctx.settingsPath),
                       ReadSetting(setting::kMain, setting::kUnit1, m_ctx.settingsPath), &error);
    if (!publication) {
        m_head->setText(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    m_publication = *publication;
    m_loaded = true;
    QString head = QStringLiteral("%1 至 %2：%3 个收费项目。")
                       .arg(term->first.toString(QStringLiteral("yyyy-MM-dd")),
                            term->last.toString(QStringLiteral("yyyy-MM-dd")))
                       .arg(m_publication.fees.size());
    if (m_publication.complaintPhone.isEmpty())
        head += QStringLiteral("还没有填投诉电话（软件设置 → 通知与公示…）。");
    else
        head += QStringLiteral("投诉电话：") + m_publication.complaintPhone;
    m_head->setText(head);
    const ExportTable table = feePublicationTable(m_publication);
    fillTable(m_lines, table.headers, table.rows, table.countColumns + table.amountColumns);
    return true;
}

QString FeePublicationScreen::fileStem() const
{
    return QStringLiteral("收费公示_") + m_publication.term.key;
}

bool FeePublicationScreen::printCurrent()
{
    if (!m_loaded && !load())
        return false;
    return printReport(m_ctx, feePublicationDocument(m_publication), windowTitle());
}

bool FeePublicationScreen::savePdf()
{
    if (!m_loaded && !load())
        return false;
    return saveReportPdf(m_ctx, feePublicationDocument(m_publication), fileStem() + QStringLiteral(".pdf"));
}

bool FeePublicationScreen::exportWorkbook()
{
    if (!m_loaded && !load())
        return false;
    return exportReportWorkbook(m_ctx, fileStem(),
                                [this](const QString& path) { return writeFeePublicationWorkbook(m_publication, path); });
}

} // namespace shouju
