/*
 * Records a child's leaving in two stages. load() recomputes a leaving plan whenever the day, rule
 * or tiers change: refunds per billed period and fee column, unsettled meal money, bills to
 * cancel, and credit before and after. It then shows that plan. confirmLeaving writes the plan
 * through stay::leaveChild and sets m_left, which freezes every input. payOut issues a refund
 * receipt for the credit and prints it, and can run before or after confirmation.
 */
#include "screens/children/LeaveDialog.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/base/Rights.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/stores/Bills.h"
#include "ui/Permission.h"
#include "ui/ReportOutput.h"
#include "ui/ScreenHelpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

namespace {

// The settings section where confirmLeaving keeps the rule name and tiers.
const QString kSection = QStringLiteral("离园退费");

} // namespace

LeaveDialog::LeaveDialog(AppContext& ctx, qint64 childId, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_childId(childId)
{
    setObjectName(QStringLiteral("leaveChild"));
    setWindowTitle(QStringLiteral("离园"));
    auto* outer = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_day = newDayBox(this, QStringLiteral("leaveDay"), m_ctx.clock->now().date());
    m_day->setToolTip(QStringLiteral("最后一天在园的日期：以后开始的期间的应收作废"));
    form->addRow(QStringLiteral("离园日期（最后在园一天）"), m_day);
    m_reason = new QLineEdit(this);
    m_reason->setObjectName(QStringLiteral("leaveReason"));
    m_reason->setPlaceholderText(QStringLiteral("例如 转学、搬家"));
    form->addRow(QStringLiteral("原因"), m_reason);
    // The starting rule comes from settings. setCurrentIndex uses the kind's integer value as the
    // index, which works only while each item's index equals its kind's value.
    const LeaveRule rule = LeaveRule::fromSettings(m_ctx.settingsPath);
    m_rule = new QComboBox(this);
    m_rule->setObjectName(QStringLiteral("leaveRule"));
    m_rule->addItem(QStringLiteral("按出勤天数分档"), int(LeaveRule::Tiers));
    m_rule->addItem(QStringLiteral("每满 30 天退一个月"), int(LeaveRule::Whole30Days));
    m_rule->addItem(QStringLiteral("按半月（15 日前离园退半个月）"), int(LeaveRule::HalfMonth));
    m_rule->setCurrentIndex(int(rule.kind));
    m_rule->setToolTip(QStringLiteral("本园的保育费退费规则，确认离园时记入设置"));
    form->addRow(QStringLiteral("保育费退费规则"), m_rule);
    m_tiers = new QLineEdit(rule.tiersText(), this);
    m_tiers->setObjectName(QStringLiteral("leaveTiers"));
    m_tiers->setToolTip(QStringLiteral("出勤比例=退费比例，从低到高：1/3=2/3;2/3=1/3 即出勤不超过三分之一退三分之二，"
                                       "不超过三分之二退三分之一，再多不退"));
    form->addRow(QStringLiteral("分档（出勤=退费）"), m_tiers);
    outer->addLayout(form);
    m_figures = newReadOnlyTable(this, QStringLiteral("leaveFigures"));
    outer->addWidget(m_figures, 1);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("leaveSummary"));
    m_summary->setWordWrap(true);
    outer->addWidget(m_summary);
    auto* buttons = new QHBoxLayout;
    m_confirm = addButton(this, buttons, QStringLiteral("确认离园"), QStringLiteral("confirmLeave"),
                          QStringLiteral("记下离园日期，作废以后的应收，按规则退费（转为预收）"));
    m_payOut = addButton(this, buttons, QStringLiteral("退还预收"), QStringLiteral("payOutCredit"),
                         QStringLiteral("开一张负数的退费收据，把预收全部退给家长"));
    buttons->addStretch();
    QPushButton* close = addButton(this, buttons, QStringLiteral("关闭"), QStringLiteral("closeLeave"), QString());
    outer->addLayout(buttons);
    resize(820, 460);
    // Any change of day or rule recomputes the plan; the tiers text does so only once editing
    // finishes.
    connect(m_day, &QDateEdit::dateChanged, this, [this] { load(); });
    connect(m_rule, &QComboBox::currentIndexChanged, this, [this] { load(); });
    connect(m_tiers, &QLineEdit::editingFinished, this, [this] { load(); });
    connect(m_confirm, &QPushButton::clicked, this, &LeaveDialog::confirmLeaving);
    connect(m_payOut, &QPushButton::clicked, this, &LeaveDialog::payOut);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// The kind comes from the combo's item data. The tiers are taken from the text only when it parses
// to a non-empty list, for example "1/3=2/3;2/3=1/3" giving two tiers. Empty or unparsable text
// leaves the tiers of a default LeaveRule.
LeaveRule LeaveDialog::chosenRule() const
{
    LeaveRule rule;
    rule.kind = LeaveRule::Kind(m_rule->currentData().toInt());
    QString why;
    if (const auto tiers = LeaveRule::tiersFrom(m_tiers->text(), &why); tiers && !tiers->empty())
        rule.tiers = *tiers;
    return rule;
}

bool LeaveDialog::load()
{
    // The tiers edit is enabled only for the tiers rule and before leaving is confirmed. Once
    // confirmed, load() returns without reading the database, so the summary written by
    // confirmLeaving stays.
    m_tiers->setEnabled(m_rule->currentData().toInt() == int(LeaveRule::Tiers) && !m_left);
    if (m_left)
        return true;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString error;
    m_plan = stay::planLeaving(db.connection(), m_childId, m_day->date(), chosenRule(),
                               stay::careColumn(m_ctx.settingsPath), mealColumn(m_ctx.settingsPath), &error);
    // With no plan, confirmation is disabled. confirmLeaving also refuses on an empty m_plan.
    if (!m_plan) {
        m_summary->setText(QStringLiteral("算不出来：") + plainReason(error));
        m_confirm->setEnabled(false);
        return false;
    }
    setWindowTitle(QStringLiteral("离园 - ") + m_plan->name);
    const QStringList titles = feeTitles(m_ctx.settingsPath);
    std::vector<QStringList> rows;
    for (const LeaveFigure& f : m_plan->figures)
        rows.push_back({bills::periodLabel(f.period), titles.value(f.column - 1), f.billed.toFixedText(),
                        f.refund.toFixedText(), f.how});
    // Meal money not yet settled gets its own row, without period or billed amount, and only when
    // it is above zero.
    if (m_plan->unsettledMeal > Money{})
        rows.push_back({QString(), titles.value(mealColumn(m_ctx.settingsPath) - 1), QString(),
                        m_plan->unsettledMeal.toFixedText(),
                        QStringLiteral("离园前缺勤 %1 天，尚未结算的伙食费").arg(m_plan->unsettledMealDays)});
    fillTable(m_figures,
              {QStringLiteral("期间"), QStringLiteral("收费项"), QStringLiteral("应收"), QStringLiteral("退费"),
               QStringLiteral("按什么算")},
              rows, {2, 3});
    // The total already paid on the bills being cancelled, which the summary reports as moving to
    // credit.
    Money cancelledPaid;
    for (const BillState& bill : m_plan->cancelled)
        cancelledPaid += sumOf(bill.paid);
    m_summary->setText(QStringLiteral("%1（%2）：退费合计 %3 元；以后的应收 %4 张作废（已付 %5 元转为预收）。离园后预收 %6 元，"
                                      "可以开退费收据退还，也可以留作预收。")
                           .arg(m_plan->name, m_plan->className, m_plan->refundTotal().toFixedText())
                           .arg(m_plan->cancelled.size())
                           .arg(cancelledPaid.toFixedText(), sumOf(m_plan->creditAfter).toFixedText()));
    m_confirm->setEnabled(true);
    // Before confirmation, pay-out depends on the credit the child has before leaving.
    m_payOut->setEnabled(sumOf(m_plan->creditBefore) > Money{});
    return true;
}

bool LeaveDialog::confirmLeaving()
{
    // Requires a computed plan and no earlier confirmation, so a repeated click does nothing.
    if (!m_plan || m_left)
        return false;
    if (!permitted(m_ctx, Right::EditRegister, windowTitle()))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    const ActivityStamp stamp = activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser);
    const Status left = stay::leaveChild(db.connection(), *m_plan, m_reason->text(), mealColumn(m_ctx.settingsPath), stamp);
    if (!left) {
        m_ctx.prompter->inform(QStringLiteral("没有离园：") + plainReason(left.message));
        return false;
    }
    // The office's rule is kept for the next leaving.
    if (may(m_ctx, Right::Settings)) {
        const LeaveRule rule = chosenRule();
        WriteSetting(kSection, QStringLiteral("规则"), rule.name(), m_ctx.settingsPath);
        WriteSetting(kSection, QStringLiteral("分档"), rule.tiersText(), m_ctx.settingsPath);
    }
    m_left = true;
    m_confirm->setEnabled(false);
    m_day->setEnabled(false);
    m_rule->setEnabled(false);
    m_tiers->setEnabled(false);
    QString error;
    // Credit is read again from the database after leaving. If the account cannot be read, credit
    // is taken as zero and pay-out stays disabled.
    const auto account = bills::accountOf(db.connection(), m_childId, &error);
    const Money credit = account ? sumOf(account->credit) : Money{};
    m_payOut->setEnabled(credit > Money{});
    m_summary->setText(QStringLiteral("%1 已于 %2 离园。预收 %3 元：按“退还预收”开退费收据，或留作预收。")
                           .arg(m_plan->name, m_plan->day.toString(QStringLiteral("yyyy-MM-dd")), credit.toFixedText()));
    return true;
}

bool LeaveDialog::payOut()
{
    if (!permitted(m_ctx, Right::IssueReceipts, QStringLiteral("退费收据")))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString number;
    const ActivityStamp stamp = activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser);
    // On success, number receives the receipt number that is shown and printed below.
    const SaveOutcome paid =
        stay::payOutCredit(db.connection(), m_childId, QString(), capitalStyle(m_ctx.settingsPath), stamp, &number);
    if (paid.kind != SaveOutcome::Saved) {
        m_ctx.prompter->inform(QStringLiteral("没有开退费收据：") + plainReason(paid.message));
        return false;
    }
    m_payOut->setEnabled(false);
    m_summary->setText(QStringLiteral("已开退费收据 %1，预收已全部退还。").arg(number));
    // The receipt is printed after the summary changes. The child's name is passed only when a
    // plan was computed, otherwise an empty name.
    printSavedReceipt(m_ctx, db.connection(), paid.id, number, m_plan ? m_plan->name : QString(), stamp);
    return true;
}

} // namespace shouju
