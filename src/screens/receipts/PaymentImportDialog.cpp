/*
 * Runs a payment statement through three steps: read the file, propose a match for each line, and
 * save receipts only for the lines the clerk confirms. openStatement reads the file into
 * m_statement, and propose matches it against the database into m_matches. fillLines turns
 * m_matches into table rows, with a tick box on each confirmable line and a child chooser on each
 * question. confirm records the statement, saves the receipts, and keeps a per-line outcome in
 * m_results keyed by the statement's own row number. It then proposes again, so the table shows
 * the database as it now stands, with those outcomes in the note column.
 */
#include "screens/receipts/PaymentImportDialog.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/base/Rights.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/reports/SearchExport.h"
#include "ui/Permission.h"
#include "ui/ReportOutput.h"
#include "ui/ScreenHelpers.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileInfo>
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

// The order here is both the table's column order and the index into fillLines' text list. Tick is
// 0 and Note is 10, so Columns, coming last, is the count: 11.
enum Column { Tick, Row, Time, Txn, Amount, Payer, Words, Proposal, Child, Owed, Note, Columns };

// Only receipt and question proposals can become receipts. Refunds, already imported lines and
// unknown lines are shown but never given a tick box and are skipped by confirm.
bool confirmable(const PaymentMatch& m)
{
    return m.kind == MatchKind::Receipt || m.kind == MatchKind::Question;
}

} // namespace

PaymentImportDialog::PaymentImportDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("importPayments"));
    setWindowTitle(QStringLiteral("导入对账单"));
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    QPushButton* choose = addButton(this, bar, QStringLiteral("选择对账单…"), QStringLiteral("chooseStatement"),
                                    QStringLiteral("微信支付的商户账单、支付宝的业务明细（可以是 .zip）或银行的对账单"));
    m_file = new QLabel(QStringLiteral("还没有选择文件"), this);
    m_file->setObjectName(QStringLiteral("statementFile"));
    bar->addWidget(m_file, 1);
    bar->addWidget(new QLabel(QStringLiteral("银行："), this));
    m_bank = new QComboBox(this);
    m_bank->setObjectName(QStringLiteral("bankSource"));
    m_bank->setEditable(true);
    m_bank->setMinimumWidth(140);
    m_bank->setToolTip(QStringLiteral("银行的对账单按这家银行设好的列来读；微信和支付宝的账单不用选"));
    m_bank->addItem(QString());
    // The empty first entry is the choice for WeChat and Alipay statements, which need no bank's
    // columns.
    m_bank->addItems(banks());
    bar->addWidget(m_bank);
    QPushButton* columns = addButton(this, bar, QStringLiteral("银行列设置…"), QStringLiteral("bankColumns"),
                                     QStringLiteral("设定这家银行对账单中日期、金额、对方、摘要和流水号各是哪一列"));
    outer->addLayout(bar);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("importSummary"));
    m_summary->setWordWrap(true);
    outer->addWidget(m_summary);
    m_lines = new QTableWidget(this);
    m_lines->setObjectName(QStringLiteral("proposals"));
    m_lines->setColumnCount(Columns);
    m_lines->setHorizontalHeaderLabels({QStringLiteral("确认"), QStringLiteral("行"), QStringLiteral("时间"),
                                        QStringLiteral("交易单号"), QStringLiteral("金额"), QStringLiteral("付款方"),
                                        QStringLiteral("商品/备注"), QStringLiteral("建议"), QStringLiteral("幼儿"),
                                        QStringLiteral("应收"), QStringLiteral("说明")});
    m_lines->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lines->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lines->verticalHeader()->hide();
    m_lines->horizontalHeader()->setStretchLastSection(true);
    outer->addWidget(m_lines, 1);
    auto* buttons = new QHBoxLayout;
    QPushButton* all = addButton(this, buttons, QStringLiteral("全部确认建议"), QStringLiteral("confirmAll"),
                                 QStringLiteral("建议“开收据”的每一笔都开成收据（按付款日期、交易单号，冲抵应收）"));
    QPushButton* chosen = addButton(this, buttons, QStringLiteral("确认勾选的"), QStringLiteral("confirmChosen"),
                                    QStringLiteral("勾选的每一笔开成收据；待确认的请先在“幼儿”一列选定"));
    QPushButton* sheet = addButton(this, buttons, QStringLiteral("导出核对表"), QStringLiteral("exportProposals"),
                                   QStringLiteral("把建议存成 Excel 表，什么也不记账"));
    buttons->addStretch();
    QPushButton* close = addButton(this, buttons, QStringLiteral("关闭"), QStringLiteral("closeImport"), QString());
    outer->addLayout(buttons);
    resize(1100, 560);
    connect(choose, &QPushButton::clicked, this, &PaymentImportDialog::chooseStatement);
    connect(columns, &QPushButton::clicked, this, &PaymentImportDialog::editBankColumns);
    connect(all, &QPushButton::clicked, this, &PaymentImportDialog::confirmProposals);
    connect(chosen, &QPushButton::clicked, this, &PaymentImportDialog::confirmChosen);
    connect(sheet, &QPushButton::clicked, this, &PaymentImportDialog::exportProposals);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

QStringList PaymentImportDialog::banks() const
{
    // Bank names come from the settings file, so the list changes once editBankColumns saves a new
    // bank.
    return bankSources(m_ctx.settingsPath);
}

bool PaymentImportDialog::chooseStatement()
{
    const QString path = m_ctx.prompter->chooseFile(QStringLiteral("选择对账单"),
                                                    QStringLiteral("对账单 (*.csv *.xlsx *.zip);;所有文件 (*)"));
    // A cancelled file dialog gives an empty path and returns false without touching the current
    // statement.
    return !path.isEmpty() && openStatement(path);
}

bool PaymentImportDialog::openStatement(const QString& path)
{
    // The right to issue receipts is checked before the file is even read, so a clerk without it
    // cannot see proposals.
    if (!permitted(m_ctx, Right::IssueReceipts, windowTitle()))
        return false;
    m_path = path;
    // Outcomes from the previous statement's confirmations are dropped, because they are keyed by
    // row numbers that now mean other lines.
    m_results.clear();
    m_file->setText(QFileInfo(path).fileName());
    QString why;
    // The bank box's current text is passed whatever the file is. It selects the column settings
    // when the file is a bank statement.
    m_statement = readStatementFile(path, m_ctx.settingsPath, m_bank->currentText(), &why);
    // On failure m_statement is left empty, so confirm and exportProposals refuse until a file is
    // read. The table is emptied so no proposals from an earlier file stay visible.
    if (!m_statement) {
        m_matches.clear();
        fillLines();
        m_summary->setText(QStringLiteral("没有导入：") + why);
        m_ctx.prompter->inform(QStringLiteral("没有导入 %1：\n%2").arg(QFileInfo(path).fileName(), why));
        return false;
    }
    return propose();
}

bool PaymentImportDialog::propose()
{
    // The database is opened for each proposal and closed when this function returns. Nothing is
    // written here.
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString error;
    auto matches = matchPayments(db.connection(), *m_statement, &error);
    if (!matches) {
        m_summary->setText(QStringLiteral("读不出登记表和应收：") + plainReason(error));
        return false;
    }
    m_matches = std::move(*matches);
    fillLines();
    // One counter per match kind, indexed by the kind's numeric value. The summary reads them back
    // by the same index.
    int counts[5] = {};
    for (const PaymentMatch& m : m_matches)
        ++counts[int(m.kind)];
    m_summary->setText(QStringLiteral("%1 %2 笔，合计 %3 元：开收据 %4，待确认 %5，退款 %6，已导入 %7，无法识别 %8。"
                                      "确认之前什么也不记账。")
                           .arg(m_statement->source)
                           .arg(m_statement->lines.size())
                           .arg(m_statement->total().toFixedText())
                           .arg(counts[int(MatchKind::Receipt)])
                           .arg(counts[int(MatchKind::Question)])
                           .arg(counts[int(MatchKind::Refund)])
                           .arg(counts[int(MatchKind::Imported)])
                           .arg(counts[int(MatchKind::Unknown)]));
    return true;
}

void PaymentImportDialog::fillLines()
{
    // Rows are rebuilt from scratch each time, so the tick states and child choices the clerk made
    // are lost whenever this runs.
    m_lines->clearContents();
    m_lines->setRowCount(int(m_matches.size()));
    for (int r = 0; r < int(m_matches.size()); ++r) {
        const PaymentMatch& m = m_matches[std::size_t(r)];
        auto* tick = new QTableWidgetItem;
        if (confirmable(m)) {
            tick->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            // Receipt proposals start ticked and questions start unticked, so confirmChosen by
            // default confirms what confirmProposals would, until the clerk changes ticks.
            tick->setCheckState(m.kind == MatchKind::Receipt ? Qt::Checked : Qt::Unchecked);
        } else {
            tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
        m_lines->setItem(r, Tick, tick);
        // Once a line has been through confirm, its outcome replaces the matcher's explanation in
        // the note column.
        const QString note = m_results.contains(m.line.row) ? m_results.value(m.line.row) : m.why;
        const QStringList texts{QString(),
                                QString::number(m.line.row),
                                m.line.time.toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                                m.line.txnNo,
                                m.line.amount.toFixedText(),
                                m.line.counterpart,
                                m.line.text,
                                matchKindText(m.kind),
                                m.childId ? QStringLiteral("%1（%2）").arg(m.childName, m.className) : QString(),
                                m.childId ? m.owed.toFixedText() : QString(),
                                note};
        // Starts at Row because the Tick cell is already set. texts[0] is an empty placeholder
        // that keeps each index equal to its Column value.
        for (int c = Row; c < Columns; ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (c == Amount || c == Owed)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m_lines->setItem(r, c, item);
        }
        // A question with no candidates gets no chooser. It can be ticked, but confirm then finds
        // child 0 and lists it as unanswered.
        if (m.kind == MatchKind::Question && !m.candidateIds.empty()) {
            auto* box = new QComboBox(m_lines);
            box->setObjectName(QStringLiteral("chooseChild%1").arg(m.line.row));
            // Data 0 on the placeholder is what confirm reads as "no child chosen".
            box->addItem(QStringLiteral("请选择幼儿…"), 0);
            for (std::size_t i = 0; i < m.candidateIds.size(); ++i)
                box->addItem(m.candidates.value(int(i)), m.candidateIds[i]);
            // Picking a child ticks the row and going back to the placeholder unticks it. The
            // lambda captures the row number, which holds only until the next fillLines rebuilds
            // the table.
            connect(box, &QComboBox::currentIndexChanged, this, [this, r, box] {
                if (QTableWidgetItem* t = m_lines->item(r, Tick))
                    t->setCheckState(box->currentData().toLongLong() != 0 ? Qt::Checked : Qt::Unchecked);
            });
            m_lines->setCellWidget(r, Child, box);
        }
    }
    m_lines->resizeColumnsToContents();
    // A question's choice names each candidate in full: its column stays narrow, the note gets the room.
    for (const int c : {Child, Words, Payer})
        m_lines->setColumnWidth(c, std::min(m_lines->columnWidth(c), 190));
}

bool PaymentImportDialog::confirmProposals()
{
    // Walks m_matches rather than the table, so ticks and choices in the table are ignored.
    // Questions are never confirmed this way.
    std::vector<int> rows;
    for (int r = 0; r < int(m_matches.size()); ++r)
        if (m_matches[std::size_t(r)].kind == MatchKind::Receipt)
            rows.push_back(r);
    return confirm(rows);
}

bool PaymentImportDialog::confirmChosen()
{
    std::vector<int> rows;
    // Both bounds are checked so a table and match list of different lengths cannot index past
    // m_matches.
    for (int r = 0; r < m_lines->rowCount() && r < int(m_matches.size()); ++r)
        if (const QTableWidgetItem* t = m_lines->item(r, Tick); t && t->checkState() == Qt::Checked)
            rows.push_back(r);
    return confirm(rows);
}

bool PaymentImportDialog::confirm(const std::vector<int>& rows)
{
    if (!m_statement) {
        m_ctx.prompter->inform(QStringLiteral("请先选择对账单。"));
        return false;
    }
    // Permission is checked again here as well as in openStatement.
    if (!permitted(m_ctx, Right::IssueReceipts, windowTitle()))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    std::vector<PaymentMatch> confirmed;
    QStringList unanswered;
    // Each row index is a position in m_matches and in the table, which fillLines keeps aligned.
    for (const int r : rows) {
        const PaymentMatch& m = m_matches[std::size_t(r)];
        if (!confirmable(m))
            continue;
        qint64 child = m.childId;
        // A chooser in the row overrides the proposed child. Rows without one keep m.childId.
        if (const auto* box = qobject_cast<QComboBox*>(m_lines->cellWidget(r, Child)))
            child = box->currentData().toLongLong();
        if (child == 0) {
            // Unanswered lines are reported by the statement's row number, the same number shown
            // in the 行 column.
            unanswered << QString::number(m.line.row);
            continue;
        }
        QString error;
        // The proposal is kept as it is when the clerk left its child alone. A different child is
        // matched again against the database, and that match can fail with a reason.
        const auto chosen = child == m.childId ? std::optional(m) : matchForChild(db.connection(), m, child, &error);
        if (!chosen) {
            m_results.insert(m.line.row, QStringLiteral("没有开收据：") + plainReason(error));
            continue;
        }
        confirmed.push_back(*chosen);
    }
    // When nothing survives, the statement is not recorded at all. fillLines still runs so the
    // per-line notes from m_results appear.
    if (confirmed.empty()) {
        m_ctx.prompter->inform(unanswered.isEmpty()
                                   ? QStringLiteral("没有要开收据的一笔。")
                                   : QStringLiteral("第 %1 行还没有选定幼儿。").arg(unanswered.join(QStringLiteral("、"))));
        fillLines();
        return false;
    }
    const ActivityStamp stamp = activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser);
    int added = 0;
    // The statement itself is recorded before any receipt, under the same stamp. If this fails, no
    // receipt is saved.
    if (const Status recorded = recordStatement(db.connection(), *m_statement, stamp, &added); !recorded) {
        m_ctx.prompter->inform(QStringLiteral("没有导入：") + plainReason(recorded.message));
        return false;
    }
    const std::vector<PaymentSaved> saved = savePaymentReceipts(
        db.connection(), *m_statement, confirmed,
        {capitalStyle(m_ctx.settingsPath), feeTitles(m_ctx.settingsPath)}, stamp);
    int made = 0;
    QStringList refused;
    // Each outcome is reported by statement row. Example: rows 4 and 9 saved and row 7 refused
    // gives "开了 2 张收据", then "第 7 行：…" under the refused list.
    for (const PaymentSaved& s : saved) {
        if (s.outcome.kind == SaveOutcome::Saved) {
            ++made;
            m_results.insert(s.row, QStringLiteral("已开收据 %1").arg(s.number));
        } else {
            const QString why = plainReason(s.outcome.message);
            m_results.insert(s.row, QStringLiteral("没有开收据：") + why);
            refused << QStringLiteral("第 %1 行：%2").arg(s.row).arg(why);
        }
    }
    // Matching again against the updated database refreshes the kinds and the summary. fillLines
    // inside it shows the outcomes just stored in m_results.
    propose();
    QString text = QStringLiteral("开了 %1 张收据。").arg(made);
    if (!refused.isEmpty())
        text += QStringLiteral("\n\n没有开的：\n") + refused.join(u'\n');
    if (!unanswered.isEmpty())
        text += QStringLiteral("\n\n第 %1 行还没有选定幼儿。").arg(unanswered.join(QStringLiteral("、")));
    m_ctx.prompter->inform(text);
    // True only when at least one receipt was made and none was refused. Unanswered questions
    // alone do not make it false.
    return refused.isEmpty() && made > 0;
}

bool PaymentImportDialog::exportProposals()
{
    if (!m_statement) {
        m_ctx.prompter->inform(QStringLiteral("请先选择对账单。"));
        return false;
    }
    // The export uses the proposals as last computed, not the ticks or choices in the table, and
    // writes nothing to the database.
    const ExportTable table = paymentMatchTable(*m_statement, m_matches, feeTitles(m_ctx.settingsPath));
    return exportReportWorkbook(m_ctx, QStringLiteral("对账核对_%1").arg(m_statement->source),
                                [&table](const QString& path) { return writeTable(table, path); });
}

bool PaymentImportDialog::editBankColumns()
{
    // This needs the Settings right, not the receipt right the import itself needs.
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("银行列设置")))
        return false;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("bankColumnsDialog"));
    dialog.setWindowTitle(QStringLiteral("银行对账单的列"));
    auto* form = new QFormLayout(&dialog);
    auto* name = new QLineEdit(m_bank->currentText().trimmed(), &dialog);
    name->setObjectName(QStringLiteral("bankName"));
    form->addRow(QStringLiteral("银行名称"), name);
    QString why;
    // Columns already saved for the bank named in the box fill the fields. An unknown bank or
    // unreadable setting starts with empty fields. Renaming the bank inside the dialog does not
    // reload them.
    const auto kept = BankColumns::fromText(ReadSetting(setting::kBankStatements, name->text(), m_ctx.settingsPath), &why)
                          .value_or(BankColumns{});
    const auto field = [&](const QString& label, const QString& object, const QString& value) {
        auto* edit = new QLineEdit(value, &dialog);
        edit->setObjectName(object);
        edit->setPlaceholderText(QStringLiteral("对账单表头中这一列的标题"));
        form->addRow(label, edit);
        return edit;
    };
    QLineEdit* date = field(QStringLiteral("日期列"), QStringLiteral("bankDate"), kept.date);
    QLineEdit* amount = field(QStringLiteral("金额列（收入）"), QStringLiteral("bankAmount"), kept.amount);
    QLineEdit* payer = field(QStringLiteral("对方户名列"), QStringLiteral("bankCounterpart"), kept.counterpart);
    QLineEdit* memo = field(QStringLiteral("摘要/附言列"), QStringLiteral("bankMemo"), kept.memo);
    QLineEdit* txn = field(QStringLiteral("流水号列"), QStringLiteral("bankTxnNo"), kept.txnNo);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const BankColumns columns{date->text().trimmed(), amount->text().trimmed(), payer->text().trimmed(),
                              memo->text().trimmed(), txn->text().trimmed()};
    const QString bank = name->text().trimmed();
    // The columns are checked by writing them to text and parsing that back, so only what fromText
    // would later accept is saved. Its reason is shown when it refuses.
    if (bank.isEmpty() || !BankColumns::fromText(columns.text(), &why)) {
        m_ctx.prompter->inform(bank.isEmpty() ? QStringLiteral("请填写银行名称。") : why);
        return false;
    }
    if (!WriteSetting(setting::kBankStatements, bank, columns.text(), m_ctx.settingsPath)) {
        m_ctx.prompter->inform(QStringLiteral("设置文件写不进去，银行的列没有保存。"));
        return false;
    }
    // The list is rebuilt with the empty platform entry first, and the saved bank is selected so
    // the next openStatement reads with its columns.
    m_bank->clear();
    m_bank->addItem(QString());
    m_bank->addItems(banks());
    m_bank->setCurrentText(bank);
    return true;
}

} // namespace shouju
