/*
 * Shows one cashier's day and lets it be closed or reopened. The constructor builds the date and
 * cashier pickers, three tables, the cash box and buttons. After that, every change of date or
 * cashier calls load, which rewrites m_figures and redraws the method sums, receipts, statement
 * comparison and the close state. The typed cash count is never stored by the screen:
 * showDifference and each output read it again through typedCash. closeDay and reopenDay open
 * their own connection, write, close it and then reload. Printing, PDF and workbook run load first
 * only when the last load failed or never ran.
 */
#include "screens/receipts/DayCloseScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/base/Rights.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/reports/DayReport.h"
#include "core/stores/SaveKeys.h"
#include "screens/receipts/PaymentImportDialog.h"
#include "core/text/TextUtil.h"
#include "ui/Permission.h"
#include "ui/ReportOutput.h"
#include "ui/ScreenHelpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

namespace {

// Caption of the cashier entry added with empty data, offered when no one is logged in or the user
// may close any day.
const QString kEveryone = QStringLiteral("全部");

} // namespace

DayCloseScreen::DayCloseScreen(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("dayClose"));
    setWindowTitle(QStringLiteral("日结"));
    // The window frees itself when it is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("日期："), this));
    m_date = newDayBox(this, QStringLiteral("closeDate"), m_ctx.clock->now().date());
    bar->addWidget(m_date);
    bar->addWidget(new QLabel(QStringLiteral("收费员："), this));
    m_cashier = new QComboBox(this);
    m_cashier->setObjectName(QStringLiteral("closeCashier"));
    m_cashier->setMinimumWidth(120);
    bar->addWidget(m_cashier);
    bar->addStretch();
    outer->addLayout(bar);

    m_head = new QLabel(this);
    m_head->setObjectName(QStringLiteral("dayFigures"));
    m_head->setWordWrap(true);
    m_head->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(m_head);
    m_methods = newReadOnlyTable(this, QStringLiteral("dayMethods"));
    // Its height is its rows': a scroll bar would only cover the totals.
    m_methods->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    outer->addWidget(m_methods);
    m_platformHead = new QLabel(this);
    m_platformHead->setObjectName(QStringLiteral("dayPlatformFigures"));
    m_platformHead->setWordWrap(true);
    outer->addWidget(m_platformHead);
    m_platforms = newReadOnlyTable(this, QStringLiteral("dayPlatforms"));
    outer->addWidget(m_platforms);
    m_receipts = newReadOnlyTable(this, QStringLiteral("dayReceipts"));
    outer->addWidget(m_receipts, 1);
    // Row height follows the font, so the rows fit the text at any font size.
    for (QTableWidget* table : {m_methods, m_platforms, m_receipts})
        table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);

    auto* cash = new QHBoxLayout;
    cash->addWidget(new QLabel(QStringLiteral("现金实点（元）："), this));
    m_counted = new QLineEdit(this);
    m_counted->setObjectName(QStringLiteral("cashCounted"));
    m_counted->setMaximumWidth(140);
    cash->addWidget(m_counted);
    m_difference = new QLabel(this);
    m_difference->setObjectName(QStringLiteral("cashDifference"));
    cash->addWidget(m_difference, 1);
    outer->addLayout(cash);

    auto* buttons = new QHBoxLayout;
    const auto button = [this, buttons](const QString& caption, const QString& name, const QString& tip) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        b->setToolTip(tip);
        buttons->addWidget(b);
        return b;
    };
    m_close = button(QStringLiteral("结账"), QStringLiteral("closeDay"),
                     QStringLiteral("记下这一天的合计和现金实点；结账后这一天的收据不能再修改、删除或作废"));
    m_reopen = button(QStringLiteral("撤销日结"), QStringLiteral("reopenDay"),
                      QStringLiteral("管理员写明原因后重新打开这一天"));
    QPushButton* import = button(QStringLiteral("导入对账单"), QStringLiteral("importPayments"),
                                 QStringLiteral("读入微信、支付宝或银行的对账单，与这一天的收据逐笔核对"));
    buttons->addStretch();
    QPushButton* print = button(QStringLiteral("打印"), QStringLiteral("printDayReport"), QStringLiteral("打印日结单（A4）"));
    QPushButton* pdf = button(QStringLiteral("存为PDF"), QStringLiteral("saveDayPdf"), QStringLiteral("日结单存为 PDF 文件"));
    QPushButton* xlsx = button(QStringLiteral("导出"), QStringLiteral("exportDay"), QStringLiteral("日结单导出为 Excel 工作簿"));
    outer->addLayout(buttons);
    resize(760, 620);

    // The logged-in cashier's own day; with the login off, everyone's.
    const bool anyone = may(m_ctx, Right::CloseAnyDay);
    // A blank loginState counts as the login being off, and then own stays empty even when a user
    // name is set.
    const QString own = m_ctx.loginState.trimmed().isEmpty() ? QString() : m_ctx.loggedInUser;
    // The 全部 entry is added first, so index 0 selects it whenever there is no own name.
    if (own.isEmpty() || anyone)
        m_cashier->addItem(kEveryone, QString());
    if (!own.isEmpty())
        m_cashier->addItem(own, own);
    // Only a user who may close any day sees the other cashiers from dayclose::cashiers. A name
    // already listed is skipped, compared ignoring case. The database is opened with no prompter,
    // and a failed open just leaves the list shorter.
    if (anyone) {
        Database db(m_ctx.databasePath);
        QString error;
        if (db.open(nullptr))
            if (const auto names = dayclose::cashiers(db.connection(), &error))
                for (const QString& name : *names)
                    if (m_cashier->findData(name, Qt::UserRole, Qt::MatchFixedString) < 0)
                        m_cashier->addItem(name, name);
    }
    // No load runs here, because the date and cashier signals are connected only after this point.
    m_cashier->setCurrentIndex(own.isEmpty() ? 0 : m_cashier->findData(own));

    connect(m_date, &QDateEdit::dateChanged, this, [this] { load(); });
    connect(m_cashier, &QComboBox::currentIndexChanged, this, [this] { load(); });
    connect(m_counted, &QLineEdit::textChanged, this, [this] { showDifference(); });
    connect(m_close, &QPushButton::clicked, this, &DayCloseScreen::closeDay);
    connect(m_reopen, &QPushButton::clicked, this, &DayCloseScreen::reopenDay);
    // The import dialog runs modally, and the day is reloaded afterwards so the statement
    // comparison includes what was imported.
    connect(import, &QPushButton::clicked, this, [this] {
        PaymentImportDialog dialog(m_ctx, this);
        dialog.chooseStatement();
        dialog.exec();
        load();
    });
    connect(print, &QPushButton::clicked, this, &DayCloseScreen::printCurrent);
    connect(pdf, &QPushButton::clicked, this, &DayCloseScreen::savePdf);
    connect(xlsx, &QPushButton::clicked, this, &DayCloseScreen::exportWorkbook);
}

QString DayCloseScreen::chosenCashier() const
{
    // Returns the item data rather than its caption: empty for 全部, the user name otherwise.
    return m_cashier->currentData().toString();
}

QString DayCloseScreen::fileStem() const
{
    // For example, 2025-03-07 gives 日结_20250307_ followed by cashierText of the cashier in the
    // loaded figures.
    return QStringLiteral("日结_%1_%2")
        .arg(m_figures.day.toString(QStringLiteral("yyyyMMdd")), dayclose::cashierText(m_figures.cashier));
}

bool DayCloseScreen::load()
{
    // Cleared first so the outputs reload instead of using figures from an earlier read that may
    // now be stale.
    m_loaded = false;
    if (!permitted(m_ctx, Right::ReadLists, QStringLiteral("日结")))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    // The date box, the chosen cashier and the payment methods from settings select the figures;
    // this call overwrites m_figures.
    const Status read = dayclose::figures(db.connection(), m_date->date(), chosenCashier(),
                                          payMethods(m_ctx.settingsPath), &m_figures);
    if (!read) {
        m_head->setText(QStringLiteral("读不出来：") + plainReason(read.message));
        return false;
    }
    m_loaded = true;
    const ExportTable methods = dayMethodTable(m_figures);
    std::vector<QStringList> rows = methods.rows;
    // A totals row goes after the method rows: the in-force count and the day's total.
    rows.push_back({QStringLiteral("合计"), QString::number(m_figures.inForce), m_figures.total.toFixedText()});
    fillTable(m_methods, methods.headers, rows, methods.countColumns + methods.amountColumns);
    // Every method and the total in sight at once, the total in bold.
    QFont bold = m_methods->font();
    bold.setBold(true);
    // The last row is the totals row just appended, and only its cells are set bold.
    for (int c = 0; c < m_methods->columnCount(); ++c)
        if (QTableWidgetItem* item = m_methods->item(m_methods->rowCount() - 1, c))
            item->setFont(bold);
    m_methods->resizeColumnsToContents();
    // Height = header + the length of all rows + the frame on both sides, so every method and the
    // totals show without scrolling.
    m_methods->setFixedHeight(m_methods->horizontalHeader()->height() +
                              m_methods->verticalHeader()->length() + 2 * m_methods->frameWidth());
    std::vector<QStringList> receipts;
    for (const DayReceipt& r : m_figures.receipts)
        // A voided receipt counts for nothing, and says so in its amount.
        receipts.push_back({r.number, r.name, r.method, r.txnNo,
                            r.voided       ? Money{}.toFixedText()
                            : r.amountRead ? r.total.toFixedText()
                                           : QStringLiteral("（不是金额）"),
                            r.voided     ? QStringLiteral("作废：") + r.voidReason
                            : r.reversal ? QStringLiteral("红冲")
                            : r.reversed ? QStringLiteral("已红冲")
                                         : QString()});
    // Column 4, the amount, is passed as fillTable's column list, as for the methods table.
    fillTable(m_receipts,
              {QStringLiteral("单号"), QStringLiteral("姓名"), QStringLiteral("收款方式"), QStringLiteral("交易单号"),
               QStringLiteral("金额"), QStringLiteral("状态")},
              receipts, {4});
    // Uses the connection still open here; db closes when load returns.
    showPlatforms(db.connection());
    m_receipts->horizontalHeader()->setStretchLastSection(true);
    // A closed day shows its recorded cash count read-only, with only reopen enabled. An open day
    // keeps whatever was typed, with only close enabled.
    const bool closed = m_figures.closed.has_value();
    m_counted->setReadOnly(closed);
    if (closed)
        m_counted->setText(m_figures.closed->cashCounted);
    m_close->setEnabled(!closed);
    m_reopen->setEnabled(closed);
    // Redraws the head and the difference from the new figures and the typed count.
    showDifference();
    return true;
}

void DayCloseScreen::showPlatforms(const QSqlDatabase& db)
{
    QString error;
    // A failed read leaves an empty list, hides the table and shows the reason in the head.
    const auto days = platformDay(db, m_figures, &error);
    m_platformDays = days.value_or(std::vector<PlatformMethodDay>{});
    // The section shows when there is a method to compare or an error to report; otherwise both
    // widgets hide and nothing more is drawn.
    const bool shown = !m_platformDays.empty() || !days;
    m_platformHead->setVisible(shown);
    m_platforms->setVisible(!m_platformDays.empty());
    if (!days) {
        m_platformHead->setText(QStringLiteral("对账单读不出来：") + plainReason(error));
        return;
    }
    if (!shown)
        return;
    QStringList sums;
    std::vector<QStringList> rows;
    int gaps = 0;
    for (const PlatformMethodDay& d : m_platformDays) {
        // One summary per method: receipt sum, statement sum, and 无差额 when difference() is zero or
        // its amount otherwise.
        sums << QStringLiteral("%1 收据 %2 元，对账单 %3 元，%4")
                    .arg(d.method, d.receipts.toFixedText(), d.platform.toFixedText(),
                         d.difference() == Money{} ? QStringLiteral("无差额")
                                                   : QStringLiteral("差额 %1 元").arg(d.difference().toFixedText()));
        for (const PlatformLine& line : d.linesWithoutReceipt)
            rows.push_back({d.method, QStringLiteral("对账单有、没有收据"), line.time.toString(QStringLiteral("HH:mm:ss")),
                            line.txnNo, line.amount.toFixedText(), (line.counterpart + u' ' + line.text).trimmed()});
        for (const DayReceipt& r : d.receiptsWithoutLine)
            rows.push_back({d.method, QStringLiteral("收据有、对账单没有"), QStringLiteral("收据 ") + r.number, r.txnNo,
                            r.total.toFixedText(), r.name});
        // gaps counts the items with no partner on either side, across all methods.
        gaps += int(d.linesWithoutReceipt.size() + d.receiptsWithoutLine.size());
    }
    m_platformHead->setText(QStringLiteral("与对账单核对（全园）：") + sums.join(QStringLiteral("；")) +
                            (gaps == 0 ? QStringLiteral("。逐笔相符。") : QStringLiteral("。%1 笔对不上：").arg(gaps)));
    // The table shows only when something fails to match, even if methods were compared.
    m_platforms->setVisible(gaps > 0);
    fillTable(m_platforms,
              {QStringLiteral("收款方式"), QStringLiteral("对不上"), QStringLiteral("时间/收据"), QStringLiteral("交易单号"),
               QStringLiteral("金额"), QStringLiteral("付款方/姓名")},
              rows, {4});
    // Caps the table at the header plus five default rows and the frames; further rows scroll.
    m_platforms->setMaximumHeight(m_platforms->horizontalHeader()->height() +
                                  m_platforms->verticalHeader()->defaultSectionSize() * 5 + 2 * m_platforms->frameWidth());
}

std::optional<Money> DayCloseScreen::typedCash(bool* valid) const
{
    // valid is set true before the check, so empty text returns no amount and still counts as
    // valid. Only text that fromDecimalText refuses leaves valid false.
    const QString text = trimBlanks(m_counted->text());
    *valid = true;
    if (text.isEmpty())
        return std::nullopt;
    const auto amount = Money::fromDecimalText(text);
    *valid = amount.has_value();
    return amount;
}

void DayCloseScreen::showDifference()
{
    bool valid = true;
    // countedCash combines the day's figures with the typed amount; its result feeds both the head
    // and the choice of message below.
    const std::optional<Money> counted = countedCash(m_figures, typedCash(&valid));
    // The head reuses the printed report's subtitle lines, built with no unit name.
    QStringList head = dayReportDocument(m_figures, QString(), counted).subtitle;
    m_head->setText(head.join(u'\n'));
    // Three cases: text that is not an amount, no count (shows only the cash expected), or a count
    // whose difference from m_figures.cash goes through differenceText.
    if (!valid)
        m_difference->setText(QStringLiteral("请只写数字和小数点，例如 1200.50"));
    else if (!counted)
        m_difference->setText(QStringLiteral("现金应有 %1 元").arg(m_figures.cash.toFixedText()));
    else
        m_difference->setText(
            QStringLiteral("现金应有 %1 元，%2")
                .arg(m_figures.cash.toFixedText(),
                     dayclose::differenceText(*counted - m_figures.cash)));
}

bool DayCloseScreen::closeDay()
{
    // The close counts as the user's own only with the login on and the chosen cashier equal to
    // the logged-in name ignoring case. 全部 or another cashier needs CloseAnyDay.
    const QString cashier = chosenCashier();
    const bool own = !cashier.isEmpty() && cashier.compare(m_ctx.loggedInUser, Qt::CaseInsensitive) == 0 &&
                     !m_ctx.loginState.trimmed().isEmpty();
    if (!permitted(m_ctx, own ? Right::CloseOwnDay : Right::CloseAnyDay, QStringLiteral("日结")))
        return false;
    bool valid = true;
    const std::optional<Money> counted = typedCash(&valid);
    // A close needs a typed amount: empty or unreadable text stops here, before anything is read.
    if (!valid || !counted) {
        m_ctx.prompter->inform(QStringLiteral("请先填写清点出的现金金额（只写数字和小数点）。"));
        m_counted->setFocus();
        return false;
    }
    // Reloads so the confirmation quotes the figures now in the database rather than those last
    // shown.
    if (!load())
        return false;
    // The question gives the day, cashier, count in force, total, cash expected, cash counted and
    // their difference; declining changes nothing.
    if (!m_ctx.prompter->askYesNo(
            QStringLiteral("日结"),
            QStringLiteral("%1（%2）结账：%3 张，合计 %4 元；现金应有 %5 元，实点 %6 元，%7。\n\n结账后这一天的收据不能再"
                           "修改、删除或作废。确定结账吗？")
                .arg(m_figures.day.toString(QStringLiteral("yyyy-MM-dd")), dayclose::cashierText(cashier))
                .arg(m_figures.inForce)
                .arg(m_figures.total.toFixedText(), m_figures.cash.toFixedText(), counted->toFixedText(),
                     dayclose::differenceText(*counted - m_figures.cash))))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    // The date and cashier come from the screen's current choices, with the counted cash and a
    // stamp of the current time and user.
    const Status closed = dayclose::closeDay(db.connection(), m_date->date(), cashier, payMethods(m_ctx.settingsPath),
                                             *counted, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser),
                                             nullptr, savekeys::make());
    // Closed before load, which opens its own connection.
    db.close();
    if (!closed) {
        m_ctx.prompter->inform(QStringLiteral("没有结账：") + plainReason(closed.message));
        // Reloads on failure too, so the screen shows the day as it now stands.
        load();
        return false;
    }
    load();
    return true;
}

bool DayCloseScreen::reopenDay()
{
    if (!permitted(m_ctx, Right::ReopenDay, QStringLiteral("撤销日结")))
        return false;
    // Only a day that was closed as of the last load can be reopened; otherwise this returns with
    // no message.
    if (!m_figures.closed)
        return false;
    const QString reason =
        trimBlanks(m_ctx.prompter->askText(QStringLiteral("撤销日结"), QStringLiteral("撤销日结的原因（必填）：")));
    // The reason is required: blank text cancels with a message.
    if (reason.isEmpty()) {
        m_ctx.prompter->inform(QStringLiteral("没有撤销：请写明撤销日结的原因。"));
        return false;
    }
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    // The close is named by the id of the close record from the last load, with the login proof
    // passed along.
    const Status reopened = dayclose::reopenDay(db.connection(), m_figures.closed->id, reason,
                                                activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser),
                                                m_ctx.loginProof);
    db.close();
    if (!reopened)
        m_ctx.prompter->inform(QStringLiteral("没有撤销：") + plainReason(reopened.message));
    // The count box is emptied and the day reloaded whether or not the reopen succeeded.
    m_counted->clear();
    load();
    return reopened.ok;
}

bool DayCloseScreen::printCurrent()
{
    // Loads only when the last load failed or never ran; otherwise prints the figures on screen.
    if (!m_loaded && !load())
        return false;
    // The validity flag is not checked here: text that is not an amount gives no count, the same
    // as empty text.
    bool valid = true;
    return printReport(m_ctx,
                       dayReportDocument(m_figures, ReadSetting(setting::kMain, setting::kUnit1, m_ctx.settingsPath),
                                         countedCash(m_figures, typedCash(&valid))),
                       windowTitle());
}

bool DayCloseScreen::savePdf()
{
    if (!m_loaded && !load())
        return false;
    bool valid = true;
    // The suggested file name is fileStem plus .pdf.
    return saveReportPdf(m_ctx,
                         dayReportDocument(m_figures, ReadSetting(setting::kMain, setting::kUnit1, m_ctx.settingsPath),
                                           countedCash(m_figures, typedCash(&valid))),
                         fileStem() + QStringLiteral(".pdf"));
}

bool DayCloseScreen::exportWorkbook()
{
    if (!m_loaded && !load())
        return false;
    const QString path = chooseOutputFile(m_ctx, QStringLiteral("导出"), fileStem() + QStringLiteral(".xlsx"),
                                                        QStringLiteral("Excel 工作簿 (*.xlsx)"));
    if (path.isEmpty())
        return false;
    // Adds .xlsx when the chosen name lacks it, ignoring case, so DAY.XLSX stays as it is and day
    // becomes day.xlsx.
    const QString workbook =
        path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".xlsx");
    bool valid = true;
    const Status written =
        writeDayReportWorkbook(m_figures, ReadSetting(setting::kMain, setting::kUnit1, m_ctx.settingsPath),
                               countedCash(m_figures, typedCash(&valid)), workbook);
    if (!written) {
        m_ctx.prompter->inform(QStringLiteral("没有导出：") + plainReason(written.message));
        return false;
    }
    // Only a workbook that was written is logged and announced.
    logOutput(m_ctx, QStringLiteral("导出报表"), fileStem(), workbook);
    tellSaved(*m_ctx.prompter, workbook);
    return true;
}

} // namespace shouju
