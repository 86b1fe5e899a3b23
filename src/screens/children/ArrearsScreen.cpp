/*
 * Holds three windows over the fee data. ArrearsScreen lists the children who owe for a period and
 * class, with per-class totals, printing, PDF and Excel output, and buttons that open a child's
 * statement, the reductions or the notices. StatementScreen shows one child's figures between two
 * dates, and ReductionsDialog lists, adds, ends and removes one child's standing reductions. Each
 * load() opens the database afresh, keeps the result in m_report or m_statement and sets m_loaded.
 * The output methods call load() first only when m_loaded is false. Table rows map by index to
 * m_report.lines or m_ids.
 */
#include "screens/children/ArrearsScreen.h"

#include "screens/children/NoticesDialog.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/base/Rights.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/stores/Bills.h"
#include "core/stores/ChildStay.h"
#include "core/stores/ChildStore.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"
#include "ui/Permission.h"
#include "ui/ReportOutput.h"
#include "ui/ScreenHelpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

namespace {

// Both the combo-box item meaning "no filter" and the label printed for it; load() turns it into
// an empty period.
const QString kEvery = QStringLiteral("全部");

// The unit name from the settings file, trimmed, passed to the printed and PDF documents.
QString schoolOf(const AppContext& ctx)
{
    return ReadSetting(setting::kMain, setting::kUnit1, ctx.settingsPath).trimmed();
}


} // namespace

ArrearsScreen::ArrearsScreen(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("arrears"));
    setWindowTitle(QStringLiteral("欠费名单"));
    // The window is deleted when closed, so each opening builds a fresh one with its own report.
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("期间："), this));
    m_period = new QComboBox(this);
    m_period->setObjectName(QStringLiteral("arrearsPeriod"));
    // Editable so a period can be typed; load() checks the text with bills::periodOf.
    m_period->setEditable(true);
    m_period->setMinimumWidth(120);
    m_period->setToolTip(QStringLiteral("一个月（2026-09）、一个学期（2026-秋）或全部"));
    bar->addWidget(m_period);
    bar->addWidget(new QLabel(QStringLiteral("班级："), this));
    // load() treats index 0 or below as every class.
    m_class = newClassBox(this, m_ctx.settingsPath, QStringLiteral("arrearsClass"), kEvery);
    bar->addWidget(m_class);
    bar->addStretch();
    outer->addLayout(bar);

    m_head = new QLabel(this);
    m_head->setObjectName(QStringLiteral("arrearsFigures"));
    m_head->setWordWrap(true);
    outer->addWidget(m_head);
    m_classes = newReadOnlyTable(this, QStringLiteral("arrearsClasses"));
    outer->addWidget(m_classes);
    m_lines = newReadOnlyTable(this, QStringLiteral("arrearsLines"));
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected so that notices can be limited to the chosen children.
    m_lines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outer->addWidget(m_lines, 1);
    for (QTableWidget* table : {m_classes, m_lines})
        table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);

    auto* buttons = new QHBoxLayout;
    QPushButton* statement = addButton(this, buttons, QStringLiteral("对账单"), QStringLiteral("statementButton"),
                                       QStringLiteral("选中幼儿的应收、减免、缴费和余额"));
    QPushButton* reductions = addButton(this, buttons, QStringLiteral("减免"), QStringLiteral("reductionsButton"),
                                        QStringLiteral("选中幼儿的长期减免（困难减免、员工子女等）"));
    QPushButton* notices = addButton(this, buttons, QStringLiteral("缴费通知单"), QStringLiteral("noticesButton"),
                                     QStringLiteral("名单中幼儿的缴费通知单（可只给选中的几个）：打印、PDF、图片或短信"));
    buttons->addStretch();
    QPushButton* print =
        addButton(this, buttons, QStringLiteral("打印"), QStringLiteral("printArrears"), QStringLiteral("打印欠费名单（A4）"));
    QPushButton* pdf = addButton(this, buttons, QStringLiteral("存为PDF"), QStringLiteral("saveArrearsPdf"),
                                 QStringLiteral("欠费名单存为 PDF 文件"));
    QPushButton* xlsx = addButton(this, buttons, QStringLiteral("导出"), QStringLiteral("exportArrears"),
                                  QStringLiteral("欠费名单导出为 Excel 工作簿（每个收费项目的应收、已交、欠费）"));
    outer->addLayout(buttons);
    resize(900, 620);

    // Opened without a prompter, so a failed open just leaves the period box empty. load() then
    // reads an empty period, meaning every period.
    Database db(m_ctx.databasePath);
    if (db.open(nullptr)) {
        const QStringList periods = bills::billedPeriods(db.connection());
        m_period->addItems(periods);
        m_period->addItem(kEvery);
        // This month's bills when there are, else the newest.
        const QString thisMonth = m_ctx.clock->now().date().toString(QStringLiteral("yyyy-MM"));
        // Picks this month ("yyyy-MM") when it has bills, otherwise index 0. For example, with
        // periods ["2026-10", "2026-09"] in 2026-09, index 1 is chosen.
        m_period->setCurrentIndex(periods.contains(thisMonth) ? int(periods.indexOf(thisMonth)) : 0);
    }

    // Connected only after the period box is filled, so construction runs no query; the caller
    // must call load().
    connect(m_period, &QComboBox::currentTextChanged, this, [this] { load(); });
    connect(m_class, &QComboBox::currentIndexChanged, this, [this] { load(); });
    connect(m_lines, &QTableWidget::cellDoubleClicked, this, [this] { openStatement(); });
    connect(statement, &QPushButton::clicked, this, &ArrearsScreen::openStatement);
    connect(reductions, &QPushButton::clicked, this, &ArrearsScreen::openReductions);
    connect(notices, &QPushButton::clicked, this, &ArrearsScreen::openNotices);
    connect(print, &QPushButton::clicked, this, &ArrearsScreen::printCurrent);
    connect(pdf, &QPushButton::clicked, this, &ArrearsScreen::savePdf);
    connect(xlsx, &QPushButton::clicked, this, &ArrearsScreen::exportWorkbook);
}

bool ArrearsScreen::load()
{
    // Cleared first, so after any failure the output methods try load() again instead of using an
    // old report.
    m_loaded = false;
    if (!permitted(m_ctx, Right::ReadLists, QStringLiteral("欠费名单")))
        return false;
    const QString typed = trimBlanks(m_period->currentText());
    // "全部" becomes the empty period, meaning every period. Any other text must parse as a month or
    // a term, or the hint replaces the header.
    const QString period = typed == kEvery ? QString() : typed;
    if (!period.isEmpty() && !bills::periodOf(period)) {
        m_head->setText(QStringLiteral("期间请写成 2026-09（一个月）、2026-秋（一个学期）或 全部"));
        return false;
    }
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString error;
    const QString className = m_class->currentIndex() <= 0 ? QString() : m_class->currentText();
    const auto report = arrearsReport(db.connection(), period, className, feeTitles(m_ctx.settingsPath), &error);
    if (!report) {
        m_head->setText(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    m_report = *report;
    m_loaded = true;
    // Fields in order: period label, count of lines, owed, paid and their difference. For example,
    // owed 1200.00 and paid 300.00 show 900.00 as arrears.
    m_head->setText(QStringLiteral("%1：欠费 %2 人，应收 %3 元，已交 %4 元，欠费 %5 元（余额为零或有预收的幼儿不列出）")
                        .arg(period.isEmpty() ? kEvery : bills::periodLabel(period))
                        .arg(m_report.lines.size())
                        .arg(m_report.owed.toFixedText(), m_report.paid.toFixedText(),
                             (m_report.owed - m_report.paid).toFixedText()));
    // Care-fee credit held past its term is marked for paying out.
    if (const auto carried =
            stay::creditsAcrossTerm(db.connection(), stay::careColumn(m_ctx.settingsPath), m_ctx.clock->now().date(), &error);
        carried && !carried->empty())
        m_head->setText(m_head->text() + u'\n' + stay::carriedCreditText(*carried));
    const ExportTable classes = arrearsClassTable(m_report);
    std::vector<QStringList> rows = classes.rows;
    // A total row follows the per-class rows: line count, owed, paid and their difference.
    rows.push_back({QStringLiteral("合计"), QString::number(m_report.lines.size()), m_report.owed.toFixedText(),
                    m_report.paid.toFixedText(), (m_report.owed - m_report.paid).toFixedText()});
    fillTable(m_classes, classes.headers, rows, classes.countColumns + classes.amountColumns);
    m_classes->resizeColumnsToContents();
    // A fixed height of header plus all rows plus both frame edges shows every class row without
    // scrolling, and leaves the stretch to the child list.
    m_classes->setFixedHeight(m_classes->horizontalHeader()->height() + m_classes->verticalHeader()->length() +
                              2 * m_classes->frameWidth());
    const ExportTable lines = arrearsTable(m_report);
    fillTable(m_lines, lines.headers, lines.rows, lines.amountColumns);
    m_lines->resizeColumnsToContents();
    return true;
}

QString ArrearsScreen::fileStem() const
{
    // Built from the report's own period and class, not from the combo text. For example,
    // "2026-09" with no class gives "欠费名单_2026-09"; with class A it gives "欠费名单_2026-09_A".
    return QStringLiteral("欠费名单_%1%2")
        .arg(m_report.period.isEmpty() ? kEvery : m_report.period,
             m_report.className.isEmpty() ? QString() : u'_' + m_report.className);
}

bool ArrearsScreen::printCurrent()
{
    if (!m_loaded && !load())
        return false;
    return printReport(m_ctx, arrearsDocument(m_report, schoolOf(m_ctx)), windowTitle());
}

bool ArrearsScreen::savePdf()
{
    if (!m_loaded && !load())
        return false;
    return saveReportPdf(m_ctx, arrearsDocument(m_report, schoolOf(m_ctx)), fileStem() + QStringLiteral(".pdf"));
}

bool ArrearsScreen::exportWorkbook()
{
    if (!m_loaded && !load())
        return false;
    // The workbook writer is handed over as a callback and receives the path chosen in
    // exportReportWorkbook.
    return exportReportWorkbook(m_ctx, fileStem(), [this](const QString& path) { return writeArrearsWorkbook(m_report, path); });
}

qint64 ArrearsScreen::chosenChild() const
{
    // Relies on the list rows following m_report.lines in order. With no valid row it shows a hint
    // and returns 0, which callers treat as no child.
    const int row = m_lines->currentRow();
    if (row < 0 || row >= int(m_report.lines.size())) {
        m_ctx.prompter->inform(QStringLiteral("请先在名单中选中一个幼儿。"));
        return 0;
    }
    return m_report.lines[std::size_t(row)].childId;
}

void ArrearsScreen::openStatement()
{
    if (const qint64 child = chosenChild()) {
        // Created without a parent and freed on close through its own WA_DeleteOnClose. It is
        // shown before it loads.
        auto* statement = new StatementScreen(m_ctx, child);
        showScreen(statement, Qt::NonModal);
        statement->load();
    }
}

void ArrearsScreen::openNotices()
{
    if (!m_loaded && !load())
        return;
    std::vector<qint64> chosen;
    // Maps the selected rows to child ids. With nothing selected, chosen stays empty and the
    // dialog gets no chosen children.
    for (const QModelIndex& index : m_lines->selectionModel()->selectedRows())
        if (index.row() < int(m_report.lines.size()))
            chosen.push_back(m_report.lines[std::size_t(index.row())].childId);
    // A modal dialog on the stack; it is shown only when its load() succeeded.
    NoticesDialog dialog(m_ctx, m_report.period, m_report.className, chosen, this);
    if (dialog.load())
        dialog.exec();
}

void ArrearsScreen::openReductions()
{
    if (const qint64 child = chosenChild()) {
        ReductionsDialog dialog(m_ctx, child, this);
        if (dialog.load())
            dialog.exec();
        // Reloaded after the dialog closes, since reductions can change bills already made and so
        // the amounts owed.
        load();
    }
}

StatementScreen::StatementScreen(AppContext& ctx, qint64 childId, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_childId(childId)
{
    setObjectName(QStringLiteral("statement"));
    setWindowTitle(QStringLiteral("对账单"));
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    const QDate today = m_ctx.clock->now().date();
    // The date range starts as the current term's first and last days.
    const Term term = termOf(today);
    const auto dateBox = [this, bar](const QString& caption, const QString& name, QDate day) {
        bar->addWidget(new QLabel(caption, this));
        QDateEdit* box = newDayBox(this, name, day);
        bar->addWidget(box);
        return box;
    };
    m_from = dateBox(QStringLiteral("从："), QStringLiteral("statementFrom"), term.first);
    m_to = dateBox(QStringLiteral("到："), QStringLiteral("statementTo"), term.last);
    bar->addStretch();
    outer->addLayout(bar);
    m_head = new QLabel(this);
    m_head->setObjectName(QStringLiteral("statementFigures"));
    m_head->setWordWrap(true);
    outer->addWidget(m_head);
    m_lines = newReadOnlyTable(this, QStringLiteral("statementLines"));
    m_lines->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    outer->addWidget(m_lines, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* print = addButton(this, buttons, QStringLiteral("打印"), QStringLiteral("printStatement"),
                                   QStringLiteral("打印对账单（A4）"));
    QPushButton* pdf = addButton(this, buttons, QStringLiteral("存为PDF"), QStringLiteral("saveStatementPdf"),
                                 QStringLiteral("对账单存为 PDF 文件"));
    QPushButton* xlsx = addButton(this, buttons, QStringLiteral("导出"), QStringLiteral("exportStatement"),
                                  QStringLiteral("对账单导出为 Excel 工作簿"));
    outer->addLayout(buttons);
    resize(760, 520);
    // Connected after both boxes hold their start dates, so construction runs no query; each later
    // date change reloads.
    connect(m_from, &QDateEdit::dateChanged, this, [this] { load(); });
    connect(m_to, &QDateEdit::dateChanged, this, [this] { load(); });
    connect(print, &QPushButton::clicked, this, &StatementScreen::printCurrent);
    connect(pdf, &QPushButton::clicked, this, &StatementScreen::savePdf);
    connect(xlsx, &QPushButton::clicked, this, &StatementScreen::exportWorkbook);
}

bool StatementScreen::load()
{
    m_loaded = false;
    if (!permitted(m_ctx, Right::ReadLists, QStringLiteral("对账单")))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString error;
    const auto statement = childStatement(db.connection(), m_childId, m_from->date(), m_to->date(), &error);
    if (!statement) {
        m_head->setText(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    m_statement = *statement;
    m_loaded = true;
    setWindowTitle(QStringLiteral("对账单 - ") + m_statement.name);
    // Built with an empty school name, only to reuse its subtitle lines as the on-screen header.
    const PrintedTable document = statementDocument(m_statement, QString());
    QString head = document.subtitle.join(u'\n');
    // Adds the care-fee credit carried past its term for this child only. When the query fails or
    // finds nothing, the header stays as it is.
    if (const auto carried = stay::creditsAcrossTerm(db.connection(), stay::careColumn(m_ctx.settingsPath),
                                                     m_ctx.clock->now().date(), &error, m_childId);
        carried && !carried->empty())
        head += u'\n' + stay::carriedCreditText(*carried);
    m_head->setText(head);
    const ExportTable table = statementTable(m_statement);
    fillTable(m_lines, table.headers, table.rows, {2, 3, 4, 5});
    m_lines->resizeColumnsToContents();
    m_lines->horizontalHeader()->setStretchLastSection(true);
    return true;
}

QString StatementScreen::fileStem() const
{
    // Uses the dates in the boxes. For example, child X from 2026-09-01 to 2027-01-31 gives
    // "对账单_X_20260901_20270131".
    return QStringLiteral("对账单_%1_%2_%3")
        .arg(m_statement.name, m_from->date().toString(QStringLiteral("yyyyMMdd")),
             m_to->date().toString(QStringLiteral("yyyyMMdd")));
}

bool StatementScreen::printCurrent()
{
    if (!m_loaded && !load())
        return false;
    return printReport(m_ctx, statementDocument(m_statement, schoolOf(m_ctx)), windowTitle());
}

bool StatementScreen::savePdf()
{
    if (!m_loaded && !load())
        return false;
    return saveReportPdf(m_ctx, statementDocument(m_statement, schoolOf(m_ctx)), fileStem() + QStringLiteral(".pdf"));
}

bool StatementScreen::exportWorkbook()
{
    if (!m_loaded && !load())
        return false;
    return exportReportWorkbook(m_ctx, fileStem(),
                        [this](const QString& path) { return writeStatementWorkbook(m_statement, path); });
}

ReductionsDialog::ReductionsDialog(AppContext& ctx, qint64 childId, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_childId(childId)
{
    setObjectName(QStringLiteral("reductions"));
    setWindowTitle(QStringLiteral("减免"));
    auto* outer = new QVBoxLayout(this);
    m_list = newReadOnlyTable(this, QStringLiteral("reductionList"));
    outer->addWidget(m_list, 1);
    auto* form = new QFormLayout;
    m_column = new QComboBox(this);
    m_column->setObjectName(QStringLiteral("reductionColumn"));
    // Combo index i stands for fee column i+1; addReduction and load() both rely on this one-based
    // mapping.
    m_column->addItems(feeTitles(m_ctx.settingsPath));
    form->addRow(QStringLiteral("收费项目："), m_column);
    m_amount = new QLineEdit(this);
    m_amount->setObjectName(QStringLiteral("reductionAmount"));
    m_amount->setPlaceholderText(QStringLiteral("金额（200）或比例（50%）"));
    form->addRow(QStringLiteral("减免："), m_amount);
    // From the first day of the current month: the bill of the month being paid is reduced too.
    const QDate today = m_ctx.clock->now().date();
    m_from = newDayBox(this, QStringLiteral("reductionFrom"), QDate(today.year(), today.month(), 1));
    form->addRow(QStringLiteral("从："), m_from);
    m_to = new QLineEdit(this);
    m_to->setObjectName(QStringLiteral("reductionTo"));
    m_to->setPlaceholderText(QStringLiteral("空着：一直有效"));
    form->addRow(QStringLiteral("到："), m_to);
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("reductionReason"));
    m_reason->setPlaceholderText(QStringLiteral("困难减免、员工子女 …"));
    form->addRow(QStringLiteral("原因："), m_reason);
    outer->addLayout(form);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* add = addButton(this, buttons, QStringLiteral("添加减免"), QStringLiteral("addReduction"),
                                 QStringLiteral("从开始日期起的每期账单都减去这一项；已经生成的账单也减"));
    QPushButton* end = addButton(this, buttons, QStringLiteral("结束"), QStringLiteral("endReduction"),
                                 QStringLiteral("选中的减免到某一天为止；之后各期的账单照原价收"));
    QPushButton* remove = addButton(this, buttons, QStringLiteral("删除"), QStringLiteral("removeReduction"),
                                    QStringLiteral("删除选中的减免（只在还没有账单减去它的时候）"));
    QPushButton* close = addButton(this, buttons, QStringLiteral("关闭"), QStringLiteral("closeReductions"), QString());
    outer->addLayout(buttons);
    resize(620, 420);
    connect(add, &QPushButton::clicked, this, &ReductionsDialog::addReduction);
    connect(end, &QPushButton::clicked, this, &ReductionsDialog::endReduction);
    connect(remove, &QPushButton::clicked, this, &ReductionsDialog::removeReduction);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Reloads the list and m_ids together, so row i of the table holds reduction m_ids[i].
bool ReductionsDialog::load()
{
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString error;
    const auto standing = bills::standingOf(db.connection(), m_childId, &error);
    if (!standing) {
        m_ctx.prompter->inform(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    const QStringList titles = feeTitles(m_ctx.settingsPath);
    std::vector<QStringList> rows;
    m_ids.clear();
    for (const StandingReduction& r : *standing) {
        m_ids.push_back(r.id);
        // titles.value gives an empty text for a column past the configured titles. A non-zero
        // percent is shown as "n%", otherwise the amount.
        rows.push_back({titles.value(r.column - 1),
                        !r.percent.isZero() ? QStringLiteral("%1%").arg(r.percent.toText()) : r.amount.toFixedText(),
                        r.from.toString(QStringLiteral("yyyy-MM-dd")),
                        r.to.isValid() ? r.to.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("一直有效"),
                        r.reason});
    }
    fillTable(m_list,
              {QStringLiteral("收费项目"), QStringLiteral("减免"), QStringLiteral("从"), QStringLiteral("到"),
               QStringLiteral("原因")},
              rows, {1});
    m_list->horizontalHeader()->setStretchLastSection(true);
    // The title names the child and class only when the child can be loaded.
    if (const auto child = ChildStore(db.connection()).load(m_childId))
        setWindowTitle(QStringLiteral("减免 - %1（%2）").arg(child->XinName, child->BanJi));
    return true;
}

bool ReductionsDialog::addReduction()
{
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("减免")))
        return false;
    StandingReduction r;
    r.childId = m_childId;
    r.column = m_column->currentIndex() + 1;
    QString amount = trimBlanks(m_amount->text());
    // Both the ASCII % and the full-width ％ mark a percent. For example, "50%" sets percent while
    // "200" sets amount; a zero percent is refused.
    if (amount.endsWith(u'%') || amount.endsWith(u'％')) {
        const std::optional<Percent> percent = Percent::fromText(amount);
        if (!percent || percent->isZero()) {
            m_ctx.prompter->inform(QStringLiteral("比例请写成 0.01% 到 100%，至多两位小数（例如 50% 或 33.33%）。"));
            return false;
        }
        r.percent = *percent;
    } else if (const auto money = Money::fromDecimalText(amount); money && *money > Money{}) {
        r.amount = *money;
    } else {
        m_ctx.prompter->inform(QStringLiteral("请填写减免的金额（例如 200）或比例（例如 50%）。"));
        return false;
    }
    r.from = m_from->date();
    // A blank end leaves r.to unset, which load() shows as "一直有效".
    if (!trimBlanks(m_to->text()).isEmpty()) {
        const auto to = parseDayText(trimBlanks(m_to->text()));
        if (!to) {
            m_ctx.prompter->inform(QStringLiteral("结束日期请写成 2026-12-31，或者空着。"));
            return false;
        }
        r.to = *to;
    }
    r.reason = m_reason->text();
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    // Two reductions of one column add up: said before, so that it is meant.
    QString error;
    // If the standing reductions cannot be read, the overlap question is skipped and the save goes
    // ahead.
    if (const auto standing = bills::standingOf(db.connection(), m_childId, &error); standing) {
        const auto meets = bills::overlapping(*standing, r);
        if (!meets.empty() &&
            !m_ctx.prompter->askYesNo(
                QStringLiteral("减免"),
                QStringLiteral("这一项已经有 %1 条减免（%2 起）和新的这条时间重叠，两条会一起减。\n\n仍要添加吗？")
                    .arg(meets.size())
                    .arg(meets.front().from.toString(QStringLiteral("yyyy-MM-dd")))))
            return false;
    }
    const Status saved =
        bills::addStanding(db.connection(), r, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    if (!saved) {
        m_ctx.prompter->inform(QStringLiteral("减免没有保存：") + plainReason(saved.message));
        return false;
    }
    // Cleared only after a successful save; the start date is kept for the next entry.
    m_amount->clear();
    m_reason->clear();
    m_to->clear();
    return load();
}

qint64 ReductionsDialog::chosenReduction()
{
    // The current row must index m_ids. Otherwise a hint is shown and 0 is returned, which callers
    // treat as nothing chosen.
    const int row = m_list->currentRow();
    if (row < 0 || row >= int(m_ids.size())) {
        m_ctx.prompter->inform(QStringLiteral("请先在上面的表中选中一条减免。"));
        return 0;
    }
    return m_ids[std::size_t(row)];
}

bool ReductionsDialog::endReduction()
{
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("结束减免")))
        return false;
    const qint64 id = chosenReduction();
    if (id == 0)
        return false;
    // The answer is trimmed. An empty answer, from a cancel or blank input, stops without a
    // message.
    const QString typed = trimBlanks(m_ctx.prompter->askText(QStringLiteral("结束减免"),
                                                             QStringLiteral("减免到哪一天为止（例如 2026-12-31）：")));
    if (typed.isEmpty())
        return false;
    const auto last = parseDayText(typed);
    if (!last) {
        m_ctx.prompter->inform(QStringLiteral("结束日期请写成 2026-12-31。"));
        return false;
    }
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    // Sets the last day of the chosen reduction, stamped with the time and user, then reloads the
    // list.
    const Status ended = bills::endStanding(db.connection(), id, *last, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    if (!ended) {
        m_ctx.prompter->inform(QStringLiteral("减免没有结束：") + plainReason(ended.message));
        return false;
    }
    return load();
}

bool ReductionsDialog::removeReduction()
{
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("删除减免")))
        return false;
    const qint64 id = chosenReduction();
    if (id == 0)
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    // Whether a reduction may be deleted is decided by bills::removeStanding; its refusal reason
    // is shown as given.
    const Status removed = bills::removeStanding(db.connection(), id, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    if (!removed) {
        m_ctx.prompter->inform(QStringLiteral("减免没有删除：") + plainReason(removed.message));
        return false;
    }
    return load();
}

} // namespace shouju
