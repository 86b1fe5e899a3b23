/*
 * Shows activity-log lines in a five-column table filtered by the search text, and saves what the
 * table holds as CSV. Each edit in the search box reruns load(). load() opens the database, asks
 * searchActivity for at most kMostLines matching lines and rebuilds the rows. exportCsv() copies
 * the table's current cells rather than querying again, so the file holds exactly the lines on
 * screen, search filter included.
 */
#include "screens/activity/ActivityLogScreen.h"

#include "ui/ReportOutput.h"
#include "core/base/AppContext.h"
#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/reports/SearchExport.h"
#include "core/stores/ActivityLog.h"
#include "ui/Permission.h"
#include "ui/ScreenHelpers.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

namespace {

// Shared by the table header and the CSV header; the order must match the fields written per row
// in load().
const QStringList kHeaders = {QStringLiteral("时间"), QStringLiteral("用户"), QStringLiteral("操作"),
                              QStringLiteral("ID"), QStringLiteral("内容")};

} // namespace

ActivityLogScreen::ActivityLogScreen(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("activityLog"));
    closeOnEscape(this);
    setWindowTitle(QStringLiteral("操作记录"));
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("查找："), this));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("logSearch"));
    m_search->setPlaceholderText(QStringLiteral("操作、用户、单号、姓名、日期……"));
    bar->addWidget(m_search, 1);
    auto* save = new QPushButton(QStringLiteral("导出CSV…"), this);
    save->setObjectName(QStringLiteral("exportCsv"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeLog"));
    bar->addWidget(save);
    bar->addWidget(close);
    outer->addLayout(bar);
    m_table = newReadOnlyTable(this, QStringLiteral("logTable"));
    m_table->setColumnCount(int(kHeaders.size()));
    m_table->setHorizontalHeaderLabels(kHeaders);
    m_table->horizontalHeader()->setStretchLastSection(true);
    outer->addWidget(m_table);
    // Every character typed starts a new query and a full rebuild of the table.
    connect(m_search, &QLineEdit::textChanged, this, &ActivityLogScreen::load);
    connect(save, &QPushButton::clicked, this, &ActivityLogScreen::exportCsv);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    resize(900, 480);
}

void ActivityLogScreen::load()
{
    // On a refused right, this returns before the table is cleared, so the rows shown stay as they
    // were.
    if (!permitted(m_ctx, Right::ReadActivityLog, QStringLiteral("查看操作记录")))
        return;
    m_table->setRowCount(0);
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return;
    QString error;
    // On failure the optional is empty and error holds the reason shown to the user.
    const auto lines = searchActivity(db.connection(), m_search->text(), kMostLines, &error);
    if (!lines) {
        m_ctx.prompter->inform(QStringLiteral("操作记录读不出来：") + plainReason(error));
        return;
    }
    for (const LoggedLine& line : *lines) {
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        int c = 0;
        // Fields go in kHeaders order. The tooltip repeats the text so a cell cut off by a narrow
        // column can still be read.
        for (const QString& text : {line.at, line.user, line.action, line.key, line.summary}) {
            auto* item = new QTableWidgetItem(text);
            item->setToolTip(text);
            m_table->setItem(row, c++, item);
        }
    }
    m_table->resizeColumnsToContents();
}

bool ActivityLogScreen::exportCsv()
{
    // An empty path means the choice was cancelled; nothing is written and false is returned.
    const QString path = chooseOutputFile(m_ctx, QStringLiteral("导出CSV"), QStringLiteral("操作记录.csv"),
                                                        QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    ExportTable table;
    table.headers = kHeaders;
    // Walks the rows in display order, taking each cell's text, so the CSV follows the order and
    // filter on screen.
    for (int r = 0; r < m_table->rowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < m_table->columnCount(); ++c)
            fields << m_table->item(r, c)->text();
        table.rows.push_back(fields);
    }
    const Status written = writeCsv(table, path);
    if (!written)
        m_ctx.prompter->inform(QStringLiteral("没有导出：") + plainReason(written.message));
    else
        tellSaved(*m_ctx.prompter, path);
    return written.ok;
}

} // namespace shouju
