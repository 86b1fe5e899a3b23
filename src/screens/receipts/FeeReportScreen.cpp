/*
 * Builds a fee summary over a date range, grouped by month, class, child or payment method.
 * Receipts whose amount is not a number are listed apart. A preset fills both dates while the
 * preset box's signals are blocked. A date changed by hand switches the preset to 自定 and restarts
 * a 300 ms single-shot timer, so a burst of edits runs the report only once. runReport fills
 * m_report and sets m_built; any date or grouping change clears m_built, and print, PDF and
 * workbook rebuild first whenever it is false. WholeDateEdit lets a date be typed in one go over a
 * fully selected box.
 */
#include "screens/receipts/FeeReportScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/data/PlainReason.h"
#include "core/text/DateText.h"
#include "ui/ReportOutput.h"
#include "ui/ScreenHelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace shouju {

namespace {

// Index of 自定 in the preset list; the indexes below it are the periods presetPeriod computes.
constexpr int kCustomPeriod = 4;

// A date box that also takes a date typed whole over its selected text
// ("2025-01-01", "2025/1/1", "20250101"), where the plain one types into its
// year alone; the arrows, the sections and the calendar work as ever.
class WholeDateEdit : public QDateEdit
{
public:
    using QDateEdit::QDateEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const QString key = event->text();
        // Digits and the separators - / . 年 月 日 count as date keys; any other key goes to the
        // normal handling.
        const bool dateKey = key.size() == 1 && (key[0].isDigit() || QStringLiteral("-/.年月日").contains(key[0]));
        QLineEdit* line = lineEdit();
        // Typing starts only over a box whose whole text is selected, and goes on once started, so
        // a digit typed into one section still edits just that section.
        if (dateKey && (!m_typed.isEmpty() || (line->hasSelectedText() && line->selectedText() == line->text()))) {
            m_typed += key;
            line->setText(m_typed);
            // Commits at ten characters, such as 2025-01-01, or at eight that read as a positive
            // number, such as 20250101. 2025/1/1 reads as 0, so it waits for Enter, Tab or leaving
            // the box.
            const bool whole = m_typed.size() >= 10 || (m_typed.size() == 8 && m_typed.toInt() > 0);
            if (whole)
                commitTyped();
            return;
        }
        // While a date is being typed, Backspace and Escape edit or drop it; any other key commits
        // it first and then does its usual work.
        if (!m_typed.isEmpty()) {
            if (event->key() == Qt::Key_Backspace) {
                m_typed.chop(1);
                line->setText(m_typed);
                return;
            }
            if (event->key() == Qt::Key_Escape) {
                m_typed.clear();
                setDate(date()); // back to the date it had
                return;
            }
            commitTyped(); // Enter, Tab, an arrow: the typed date first
        }
        QDateEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        // Leaving the box applies a typed date before the focus moves.
        if (!m_typed.isEmpty())
            commitTyped();
        QDateEdit::focusOutEvent(event);
    }

private:
    void commitTyped()
    {
        QString text = m_typed;
        m_typed.clear();
        // Eight characters with no dash become yyyy-MM-dd, so 20250101 becomes 2025-01-01 before
        // parseDayText.
        if (text.size() == 8 && !text.contains(u'-'))
            text = text.left(4) + u'-' + text.mid(4, 2) + u'-' + text.mid(6);
        const std::optional<QDate> typed = parseDayText(text);
        setDate(typed && typed->isValid() ? *typed : date()); // a text that is no date leaves the date as it was
        // Everything is selected again, so the next date can be typed straight over it.
        selectAll();
    }

    // The characters typed since the box was selected whole; empty when no date is being typed.
    QString m_typed;
};

} // namespace

FeeReportScreen::FeeReportScreen(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("feeReport"));
    closeOnEscape(this);
    setWindowTitle(QStringLiteral("收费统计"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    m_preset = new QComboBox(this);
    m_preset->setObjectName(QStringLiteral("periodPreset"));
    m_preset->addItems({QStringLiteral("本月"), QStringLiteral("上月"), QStringLiteral("本学期"), QStringLiteral("本年"),
                        QStringLiteral("自定")});
    const auto dateEdit = [this](const QString& name) {
        auto* edit = new WholeDateEdit(this);
        edit->setObjectName(name);
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setCalendarPopup(true);
        // Wide enough for a full yyyy-MM-dd date plus a fixed margin.
        edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 48);
        return edit;
    };
    m_from = dateEdit(QStringLiteral("fromDate"));
    m_to = dateEdit(QStringLiteral("toDate"));
    m_grouping = new QComboBox(this);
    m_grouping->setObjectName(QStringLiteral("grouping"));
    for (const ReportGrouping g :
         {ReportGrouping::Month, ReportGrouping::Class, ReportGrouping::Child, ReportGrouping::Method})
        m_grouping->addItem(groupingName(g), int(g));
    auto* run = new QPushButton(QStringLiteral("统计"), this);
    run->setObjectName(QStringLiteral("runReport"));
    run->setDefault(true);
    bar->addWidget(new QLabel(QStringLiteral("期间"), this));
    bar->addWidget(m_preset);
    bar->addWidget(new QLabel(QStringLiteral("从"), this));
    bar->addWidget(m_from);
    bar->addWidget(new QLabel(QStringLiteral("到"), this));
    bar->addWidget(m_to);
    bar->addSpacing(12);
    bar->addWidget(m_grouping);
    bar->addWidget(run);
    bar->addStretch();
    outer->addLayout(bar);

    m_table = newReadOnlyTable(this, QStringLiteral("reportTable"));
    outer->addWidget(m_table, 3);
    m_notes = new QLabel(this);
    m_notes->setObjectName(QStringLiteral("reportNotes"));
    m_notes->setWordWrap(true);
    outer->addWidget(m_notes);
    m_apartHeading = new QLabel(this);
    m_apartHeading->setObjectName(QStringLiteral("apartHeading"));
    outer->addWidget(m_apartHeading);
    m_apart = newReadOnlyTable(this, QStringLiteral("apartTable"));
    outer->addWidget(m_apart, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    const auto button = [this, buttons](const QString& caption, const QString& name) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        // autoDefault is off, so Enter goes to the 统计 button, which is the default, rather than to
        // one of these.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    connect(button(QStringLiteral("打印"), QStringLiteral("printReport")), &QPushButton::clicked, this,
            &FeeReportScreen::printCurrent);
    connect(button(QStringLiteral("存为PDF…"), QStringLiteral("saveReportPdf")), &QPushButton::clicked, this,
            &FeeReportScreen::savePdf);
    connect(button(QStringLiteral("导出…"), QStringLiteral("exportReport")), &QPushButton::clicked, this,
            &FeeReportScreen::exportWorkbook);
    connect(button(QStringLiteral("关闭"), QStringLiteral("closeReport")), &QPushButton::clicked, this,
            &QWidget::close);
    outer->addLayout(buttons);

    // What the table shows is always the report of what is chosen.
    m_rerun = new QTimer(this);
    m_rerun->setSingleShot(true);
    // Hand edits restart this single-shot timer, so the report runs 300 ms after the last one.
    m_rerun->setInterval(300);
    connect(m_rerun, &QTimer::timeout, this, &FeeReportScreen::runReport);
    // activated fires only on a user's choice, so setting 自定 from code neither applies a preset
    // nor runs the report.
    connect(m_preset, &QComboBox::activated, this, [this](int index) {
        applyPreset(index);
        runReport();
    });
    // A date changed by hand is a period of the clerk's own.
    for (QDateEdit* edit : {m_from, m_to})
        connect(edit, &QDateEdit::userDateChanged, this, [this] {
            // While applyPreset blocks the preset box, its date changes do not turn the choice
            // into 自定.
            if (!m_preset->signalsBlocked())
                m_preset->setCurrentIndex(kCustomPeriod);
        });
    // What is printed or exported is the report of what the screen shows chosen.
    for (QDateEdit* edit : {m_from, m_to})
        connect(edit, &QDateEdit::dateChanged, this, [this] {
            // Any date change marks the report stale. Only changes made outside applyPreset start
            // the timer, because the preset handler runs the report itself.
            m_built = false;
            if (!m_preset->signalsBlocked())
                m_rerun->start();
        });
    connect(m_grouping, &QComboBox::currentIndexChanged, this, [this] {
        m_built = false;
        runReport();
    });
    // A receipt listed apart is opened to be mended.
    connect(m_apart, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        // The receipt id is found under the ID header of the apart table. A missing column or
        // cell, or no m_openReceipt set, does nothing.
        const int keyColumn = int(m_report.notAmounts.headers.indexOf(QStringLiteral("ID")));
        if (QTableWidgetItem* key = m_apart->item(row, keyColumn); key && m_openReceipt)
            m_openReceipt(key->text().toLongLong());
    });
    connect(run, &QPushButton::clicked, this, &FeeReportScreen::runReport);
    // Fills the dates for the first preset without running the report.
    applyPreset(0);
    resize(1100, 640);
}

void FeeReportScreen::applyPreset(int index)
{
    // 自定 and out-of-range indexes leave the dates as they are.
    if (index < 0 || index >= kCustomPeriod)
        return;
    const auto [from, to] = presetPeriod(PeriodPreset(index), m_ctx.clock->now().date());
    // Blocking the preset box marks the two setDate calls as preset-driven for the date handlers,
    // which check signalsBlocked.
    const QSignalBlocker blockPreset(m_preset);
    m_from->setDate(from);
    m_to->setDate(to);
}

bool FeeReportScreen::runReport()
{
    // A pending timer run is cancelled, because this run covers it.
    m_rerun->stop();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const Status built = buildFeeReport(m_ctx.databasePath, m_ctx.settingsPath, m_from->date(), m_to->date(),
                                        ReportGrouping(m_grouping->currentData().toInt()), &m_report);
    QApplication::restoreOverrideCursor();
    // m_built records success, so after a failed build the outputs try to build again.
    m_built = built.ok;
    if (!built) {
        m_ctx.prompter->inform(QStringLiteral("没有统计出来：") + plainReason(built.message));
        return false;
    }
    showReport();
    return true;
}

void FeeReportScreen::showReport()
{
    const ExportTable table = feeReportTable(m_report);
    std::vector<QStringList> rows = table.rows;
    // The totals row goes last; it is set bold below and kept in view by the scroll.
    rows.push_back(feeReportTotals(m_report));
    fillTable(m_table, table.headers, rows, table.countColumns + table.amountColumns);
    QFont bold = m_table->font();
    bold.setBold(true);
    for (int c = 0; c < m_table->columnCount(); ++c)
        if (QTableWidgetItem* item = m_table->item(m_table->rowCount() - 1, c))
            item->setFont(bold);
    m_table->resizeColumnsToContents(); // the bold totals are the widest
    m_table->scrollToBottom();              // the totals stay in sight however many lines

    QString notes = QStringLiteral("%1 至 %2，共 %3 张收据，合计 %4 元。")
                        .arg(m_report.from.toString(QStringLiteral("yyyy-MM-dd")),
                             m_report.to.toString(QStringLiteral("yyyy-MM-dd")))
                        .arg(m_report.sum.receipts)
                        .arg(m_report.sum.total.toFixedText());
    // Method subtotals go into the notes unless the table is already grouped by method, and only
    // when there are some.
    if (m_report.grouping != ReportGrouping::Method && !m_report.methods.empty()) {
        QStringList byMethod;
        for (const FeeGroup& method : m_report.methods)
            byMethod << QStringLiteral("%1 %2 元").arg(method.keys[0], method.total.toFixedText());
        notes += QStringLiteral("其中 ") + byMethod.join(QStringLiteral("，")) + QStringLiteral("。");
    }
    // Receipts whose date could not be read fall in no period, and the notes count them.
    if (m_report.undated > 0)
        notes += QStringLiteral("另有 %1 张收据的日期读不出来，不在任何期间内。").arg(m_report.undated);
    m_notes->setText(notes);
    // The apart heading and table show only when some receipt's amount is not a number.
    const bool apart = !m_report.notAmounts.rows.empty();
    m_apartHeading->setVisible(apart);
    m_apart->setVisible(apart);
    if (apart) {
        m_apartHeading->setText(QStringLiteral("金额不是数字的收据：%1 张，没有计入上表（双击打开收据改正）")
                                    .arg(m_report.notAmounts.rows.size()));
        fillTable(m_apart, m_report.notAmounts.headers, m_report.notAmounts.rows, m_report.notAmounts.amountColumns);
    }
}

bool FeeReportScreen::printCurrent()
{
    // Rebuilds only when the shown report is stale or the last build failed.
    if (!m_built && !runReport())
        return false;
    return printReport(m_ctx, feeReportDocument(m_report), windowTitle());
}

bool FeeReportScreen::savePdf()
{
    if (!m_built && !runReport())
        return false;
    // For example, 2025-01-01 to 2025-01-31 gives 收费统计_20250101_20250131.pdf.
    return saveReportPdf(m_ctx, feeReportDocument(m_report),
                         QStringLiteral("收费统计_%1_%2.pdf")
                             .arg(m_report.from.toString(QStringLiteral("yyyyMMdd")),
                                  m_report.to.toString(QStringLiteral("yyyyMMdd"))));
}

bool FeeReportScreen::exportWorkbook()
{
    if (!m_built && !runReport())
        return false;
    const QString path = chooseOutputFile(m_ctx, 
        QStringLiteral("导出"),
        QStringLiteral("收费统计_%1_%2.xlsx")
            .arg(m_report.from.toString(QStringLiteral("yyyyMMdd")), m_report.to.toString(QStringLiteral("yyyyMMdd"))),
        QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return false;
    // Adds .xlsx when the chosen name lacks it, ignoring case.
    const QString workbook =
        path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".xlsx");
    const Status written = writeFeeReportWorkbook(m_report, workbook);
    if (!written) {
        m_ctx.prompter->inform(QStringLiteral("没有导出：") + plainReason(written.message));
    } else {
        logOutput(m_ctx, QStringLiteral("导出报表"),
                  QStringLiteral("收费统计 %1 至 %2")
                      .arg(m_report.from.toString(QStringLiteral("yyyy-MM-dd")),
                           m_report.to.toString(QStringLiteral("yyyy-MM-dd"))),
                  workbook);
        tellSaved(*m_ctx.prompter, workbook);
    }
    // Returns whether the write succeeded; the output is logged and announced only when it did.
    return written.ok;
}

} // namespace shouju
