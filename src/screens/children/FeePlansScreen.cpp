/*
 * Edits the fee plans of each class and drives billing from them. The constructor lays out a plan
 * table above an entry form, and below the form a period box with buttons for generating bills,
 * payment notices, the fee publication and the free-year waiver report. Choosing a table row
 * copies that plan into the form through showPlan. Saving reads the form back into a text record,
 * stores it, then reloads the table. load() must run after construction to fill m_plans, which
 * showPlan indexes by table row. Generating bills has two steps: it creates the missing bills,
 * then, if plans changed after some bills were made, it asks before rewriting those bills over a
 * second connection.
 */
#include "screens/children/FeePlansScreen.h"

#include "screens/children/FeePublicationScreen.h"
#include "screens/children/WaiverReportScreen.h"
#include "screens/children/NoticesDialog.h"

#include "core/text/DateText.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/base/Rights.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/Bills.h"
#include "ui/Permission.h"
#include "ui/ScreenHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

// The window deletes itself on close, which is why the buttons below can open further screens with
// new and no parent.
FeePlansScreen::FeePlansScreen(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("feePlans"));
    setWindowTitle(QStringLiteral("收费标准"));
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    // The six fee-column titles from settings. They label the six fee edits, fill the
    // sibling-column choices, and form the table headers in load().
    const QStringList titles = feeTitles(m_ctx.settingsPath);
    auto* outer = new QVBoxLayout(this);
    m_table = newReadOnlyTable(this, QStringLiteral("planList"));
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    outer->addWidget(m_table, 1);

    auto* form = new QGridLayout;
    m_class = new QComboBox(this);
    m_class->setObjectName(QStringLiteral("planClass"));
    // The all-classes entry comes first, followed by the classes listed in settings.
    m_class->addItem(kAllClasses);
    m_class->addItems(splitClassList(ReadSetting(setting::kMain, setting::kClasses, m_ctx.settingsPath)));
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("planKind"));
    m_kind->addItems({periodkind::kMonthly, periodkind::kTerm, periodkind::kOnce});
    // From the first day of the current period, so that a new plan bills this
    // month (or term) too; a date the clerk set is left as it is.
    const QDate today = m_ctx.clock->now().date();
    const QDate monthFirst(today.year(), today.month(), 1);
    const QDate termFirst = termOf(today).first;
    m_from = newDayBox(this, QStringLiteral("planFrom"), monthFirst);
    // The date follows the kind only while it still holds one of the two defaults. For example,
    // starting on monthFirst 2026-10-01, choosing the term kind moves it to termFirst, and
    // choosing monthly again returns it to 2026-10-01. A typed date such as 2026-11-05 stays put
    // on either change.
    connect(m_kind, &QComboBox::currentTextChanged, this, [this, monthFirst, termFirst](const QString& kind) {
        if (m_from->date() == monthFirst || m_from->date() == termFirst)
            m_from->setDate(kind == periodkind::kTerm ? termFirst : monthFirst);
    });
    form->addWidget(new QLabel(QStringLiteral("班级"), this), 0, 0);
    form->addWidget(m_class, 1, 0);
    form->addWidget(new QLabel(QStringLiteral("周期"), this), 0, 1);
    form->addWidget(m_kind, 1, 1);
    form->addWidget(new QLabel(QStringLiteral("起用日期"), this), 0, 2);
    form->addWidget(m_from, 1, 2);
    // One label and one edit per fee column, in grid columns 0 to 5. m_fees keeps them in that
    // order, so index i matches plan.fees[i] in showPlan and record.fei[i] in savePlan.
    for (int i = 0; i < 6; ++i) {
        auto* fee = new QLineEdit(this);
        fee->setObjectName(QStringLiteral("planFee%1").arg(i + 1));
        fee->setAlignment(Qt::AlignRight);
        form->addWidget(new QLabel(titles[i], this), 2, i);
        form->addWidget(fee, 3, i);
        m_fees[std::size_t(i)] = fee;
    }
    m_percent = new QLineEdit(this);
    m_percent->setObjectName(QStringLiteral("siblingPercent"));
    m_percent->setToolTip(QStringLiteral("同一家（家长姓名或电话相同）第二个孩子起优惠的百分比，0 为不优惠"));
    m_column = new QComboBox(this);
    m_column->setObjectName(QStringLiteral("siblingColumn"));
    // The item data is 0 for all fee columns, otherwise the 1-based column number. savePlan stores
    // this data, and showPlan finds the item again with findData.
    m_column->addItem(QStringLiteral("全部收费项"), 0);
    for (int i = 0; i < 6; ++i)
        m_column->addItem(titles[i], i + 1);
    form->addWidget(new QLabel(QStringLiteral("第二个孩子起优惠%"), this), 0, 3);
    form->addWidget(m_percent, 1, 3);
    form->addWidget(new QLabel(QStringLiteral("优惠的收费项"), this), 0, 4);
    form->addWidget(m_column, 1, 4);
    // The meal column's refund for absences: a price per school day and the rule.
    m_mealPrice = new QLineEdit(this);
    m_mealPrice->setObjectName(QStringLiteral("mealPrice"));
    m_mealPrice->setAlignment(Qt::AlignRight);
    m_mealPrice->setToolTip(QStringLiteral("缺勤退伙食费：每个上学日退多少元；空着或 0 为不退"));
    m_mealMinRun = new QLineEdit(this);
    m_mealMinRun->setObjectName(QStringLiteral("mealMinRun"));
    m_mealMinRun->setToolTip(QStringLiteral("连续缺勤至少几个上学日才退（周末和放假不算中断）；1 为每天都退"));
    m_mealSickOnly = new QCheckBox(QStringLiteral("只退病假"), this);
    m_mealSickOnly->setObjectName(QStringLiteral("mealSickOnly"));
    form->addWidget(new QLabel(QStringLiteral("伙食费每天退"), this), 4, 0);
    form->addWidget(m_mealPrice, 5, 0);
    form->addWidget(new QLabel(QStringLiteral("连续缺勤几天起退"), this), 4, 1);
    form->addWidget(m_mealMinRun, 5, 1);
    form->addWidget(m_mealSickOnly, 5, 2);
    // The free final pre-school year: the rule's text, read as the plan is saved.
    m_freeYear = new QLineEdit(this);
    m_freeYear->setObjectName(QStringLiteral("freeYear"));
    m_freeYear->setPlaceholderText(QStringLiteral("公办;列=1"));
    m_freeYear->setToolTip(QStringLiteral("学前教育最后一年免保教费：公办园写“公办;列=1”（全免第 1 项），民办园写“民办 500;列=1”"
                                          "（按公办标准每月 500 元免），混龄班加“;年龄=5;截止=08-31”（8 月 31 日满 5 岁的才免）；"
                                          "伙食费不免。空着为不免"));
    form->addWidget(new QLabel(QStringLiteral("免保教费"), this), 4, 3);
    // The free-year rule edit spans grid columns 3 and 4 of row 5, leaving column 5 for the save
    // button in row 1.
    form->addWidget(m_freeYear, 5, 3, 1, 2);
    auto* save = new QPushButton(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("savePlan"));
    save->setToolTip(QStringLiteral("同一班级、周期和起用日期的标准被修改；新的起用日期另立一条，之前的期间仍按旧标准"));
    form->addWidget(save, 1, 5);
    outer->addLayout(form);

    auto* bills = new QHBoxLayout;
    bills->addWidget(new QLabel(QStringLiteral("应收期间："), this));
    // The default period is the current month as year and zero-padded two-digit month. For
    // example, year 2026 and month 9 give "2026-09".
    m_period = new QLineEdit(QStringLiteral("%1-%2")
                                 .arg(m_ctx.clock->now().date().year())
                                 .arg(m_ctx.clock->now().date().month(), 2, 10, QLatin1Char('0')),
                             this);
    m_period->setObjectName(QStringLiteral("billPeriod"));
    m_period->setToolTip(QStringLiteral("一个月（如 2026-09，按每月的标准）或一个学期（如 2026-秋、2027-春，按每学期的标准）"));
    m_period->setMaximumWidth(120);
    bills->addWidget(m_period);
    auto* generate = new QPushButton(QStringLiteral("生成应收"), this);
    generate->setObjectName(QStringLiteral("generateBills"));
    generate->setToolTip(QStringLiteral("为这个期间还没有应收的幼儿按收费标准生成应收；已生成的不变"));
    bills->addWidget(generate);
    auto* notices = new QPushButton(QStringLiteral("缴费通知单"), this);
    notices->setObjectName(QStringLiteral("billNotices"));
    notices->setToolTip(QStringLiteral("这个期间还欠费的幼儿的缴费通知单：打印、PDF、图片或短信"));
    bills->addWidget(notices);
    bills->addStretch();
    auto* publication = new QPushButton(QStringLiteral("收费公示"), this);
    publication->setObjectName(QStringLiteral("feePublicationButton"));
    publication->setToolTip(QStringLiteral("应收期间所在学期的收费项目、标准、依据和投诉电话，供张贴公示"));
    bills->addWidget(publication);
    auto* waiver = new QPushButton(QStringLiteral("免保教费明细"), this);
    waiver->setObjectName(QStringLiteral("waiverReportButton"));
    waiver->setToolTip(QStringLiteral("应收期间所在学期每个幼儿免除的保教费（身份证号码、月数、金额、分班合计），用于申报补助"));
    bills->addWidget(waiver);
    outer->addLayout(bills);
    // The waiver report uses the term that contains the first day of the typed period. If the text
    // does not parse as a period, it uses the term containing today.
    connect(waiver, &QPushButton::clicked, this, [this] {
        const std::optional<BillPeriod> period = bills::periodOf(m_period->text());
        auto* screen = new WaiverReportScreen(m_ctx, (period ? termOf(period->first) : termOf(m_ctx.clock->now().date())).key);
        showScreen(screen, Qt::NonModal);
        screen->load();
    });
    connect(generate, &QPushButton::clicked, this, &FeePlansScreen::generateBills);
    connect(notices, &QPushButton::clicked, this, &FeePlansScreen::openNotices);
    connect(publication, &QPushButton::clicked, this, &FeePlansScreen::openPublication);
    resize(900, 520);

    connect(save, &QPushButton::clicked, this, &FeePlansScreen::savePlan);
    // The lambda passes currentCellChanged's first argument, the new row, to showPlan. showPlan
    // ignores rows outside m_plans, such as -1 when no cell is current.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row) { showPlan(row); });
}

// Checks the read right, opens the database and reads every plan. On success it replaces m_plans
// and rebuilds the table with one row per plan in the same order, so table row n is always
// m_plans[n]. On any failure it returns false and leaves m_plans and the table as they were.
bool FeePlansScreen::load()
{
    if (!permitted(m_ctx, Right::ReadLists, QStringLiteral("收费标准")))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString error;
    const auto plans = feeplans::all(db.connection(), &error);
    if (!plans) {
        m_ctx.prompter->inform(QStringLiteral("收费标准读不出来：") + plainReason(error));
        return false;
    }
    m_plans = *plans;
    const QStringList titles = feeTitles(m_ctx.settingsPath);
    QStringList headers{QStringLiteral("班级"), QStringLiteral("周期"), QStringLiteral("起用日期")};
    headers << titles << QStringLiteral("第二个孩子起优惠") << QStringLiteral("优惠的收费项") << QStringLiteral("缺勤退伙食费")
            << QStringLiteral("免保教费");
    std::vector<QStringList> rows;
    for (const FeePlan& plan : m_plans) {
        QStringList row{plan.className, plan.periodKind, plan.validFrom.toString(QStringLiteral("yyyy-MM-dd"))};
        for (const Money& fee : plan.fees)
            row << fee.toFixedText();
        // The sibling percent and column cells are filled only when a percent is set; column 0
        // shows the all-columns caption, otherwise titles[column - 1]. The meal cell is filled
        // only for a positive price: price 5, run 3 and sick-only give the per-day text with 5 and
        // 3 plus the sick-only suffix.
        row << (!plan.siblingPercent.isZero() ? QStringLiteral("%1%").arg(plan.siblingPercent.toText()) : QString())
            << (!plan.siblingPercent.isZero() ? (plan.siblingColumn == 0 ? QStringLiteral("全部收费项")
                                                                   : titles[plan.siblingColumn - 1])
                                        : QString())
            << (plan.mealPrice.fen() > 0 ? QStringLiteral("每天 %1 元，连续 %2 天起%3")
                                                .arg(plan.mealPrice.toText())
                                                .arg(plan.mealMinRun)
                                                .arg(plan.mealSickOnly ? QStringLiteral("，只退病假") : QString())
                                          : QString())
            << plan.freeYear.text();
        rows.push_back(row);
    }
    // Indices 3 to 8 are the six fee columns that follow class, kind and start date.
    fillTable(m_table, headers, rows, {3, 4, 5, 6, 7, 8});
    return true;
}

void FeePlansScreen::showPlan(int row)
{
    if (row < 0 || row >= int(m_plans.size()))
        return;
    const FeePlan& plan = m_plans[std::size_t(row)];
    // A plan whose class is not in the combo gets an item added first, so setCurrentText can
    // select it.
    if (m_class->findText(plan.className) < 0)
        m_class->addItem(plan.className);
    m_class->setCurrentText(plan.className);
    m_kind->setCurrentText(plan.periodKind);
    m_from->setDate(plan.validFrom);
    // Zero amounts show as empty fields rather than "0". The minimum run is blanked too when there
    // is no meal price, matching the empty meal cell in the table.
    for (std::size_t i = 0; i < m_fees.size(); ++i)
        m_fees[i]->setText(plan.fees[i].fen() == 0 ? QString() : plan.fees[i].toText());
    m_percent->setText(!plan.siblingPercent.isZero() ? plan.siblingPercent.toText() : QString());
    // findData returns -1 when no item carries the stored column; std::max turns that into 0, the
    // all-columns entry.
    m_column->setCurrentIndex(std::max(0, m_column->findData(plan.siblingColumn)));
    m_mealPrice->setText(plan.mealPrice.fen() == 0 ? QString() : plan.mealPrice.toText());
    m_mealMinRun->setText(plan.mealPrice.fen() == 0 ? QString() : QString::number(plan.mealMinRun));
    m_mealSickOnly->setChecked(plan.mealSickOnly);
    m_freeYear->setText(plan.freeYear.text());
}

void FeePlansScreen::openNotices()
{
    // Unlike the publication and waiver report, notices have no fallback to today's term: an
    // unparsable period only brings up the hint.
    const std::optional<BillPeriod> period = bills::periodOf(m_period->text());
    if (!period) {
        m_ctx.prompter->inform(QStringLiteral("应收期间写一个月（如 2026-09）或一个学期（如 2026-秋、2027-春）。"));
        return;
    }
    // The notices dialog is modal on the stack, with this screen as parent, and exec() runs only
    // when load() succeeds.
    NoticesDialog dialog(m_ctx, period->key, {}, {}, this);
    if (dialog.load())
        dialog.exec();
}

void FeePlansScreen::openPublication()
{
    // A month's term, or the term typed.
    const std::optional<BillPeriod> period = bills::periodOf(m_period->text());
    const Term term = period ? termOf(period->first) : termOf(m_ctx.clock->now().date());
    auto* screen = new FeePublicationScreen(m_ctx, term.key);
    showScreen(screen, Qt::NonModal);
    screen->load();
}

// Needs the settings right and a parseable period. bills::generate fills GenerateOutcome with
// counts of created bills, sibling reductions, children skipped for having no plan, joining after
// the period or leaving before it, plus the list of existing bills whose plan amount now differs.
bool FeePlansScreen::generateBills()
{
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("生成应收")))
        return false;
    const std::optional<BillPeriod> period = bills::periodOf(m_period->text());
    if (!period) {
        m_ctx.prompter->inform(QStringLiteral("应收期间写一个月（如 2026-09）或一个学期（如 2026-秋、2027-春）。"));
        return false;
    }
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    GenerateOutcome made;
    const Status done = bills::generate(db.connection(), *period,
                                        activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser), &made);
    // The connection is closed before any prompt, so it is not held while the clerk reads. The
    // apply step opens its own connection.
    db.close();
    if (!done) {
        m_ctx.prompter->inform(QStringLiteral("应收没有生成：") + plainReason(done.message));
        return false;
    }
    QString text = QStringLiteral("%1：新生成应收 %2 张（其中第二个孩子起优惠 %3 笔）。")
                       .arg(period->key)
                       .arg(made.created)
                       .arg(made.reductions);
    if (made.withoutPlan > 0)
        text += QStringLiteral("\n%1 名幼儿的班级没有这个期间的收费标准。").arg(made.withoutPlan);
    if (made.notStarted > 0)
        text += QStringLiteral("\n%1 名幼儿在期间结束后才入园。").arg(made.notStarted);
    if (made.left > 0)
        text += QStringLiteral("\n%1 名幼儿在期间开始前已离园。").arg(made.left);
    // With no changed bills, the summary is the whole answer and generation counts as done.
    if (made.changed.empty()) {
        m_ctx.prompter->inform(text);
        return true;
    }
    // A changed plan changes no bill unasked: the differences, then the clerk's choice.
    QStringList lines;
    for (const BillChange& change : made.changed)
        lines << QStringLiteral("%1：%2 → %3")
                     .arg(change.childName, sumOf(change.billed).toFixedText(), sumOf(change.planNow).toFixedText());
    // At most 12 difference lines are listed. For 15 changes, the first 12 lines appear followed
    // by an ellipsis line, while the count in the text still says 15.
    constexpr qsizetype kShown = 12;
    text += QStringLiteral("\n\n收费标准已改，这 %1 张已生成的应收还是原来的金额：\n%2%3\n\n按新的收费标准修改这些应收吗？"
                           "（已交超出新金额的部分转为预收）")
                .arg(made.changed.size())
                .arg(lines.mid(0, kShown).join(u'\n'),
                     lines.size() > kShown ? QStringLiteral("\n……") : QString());
    // Declining leaves the existing bills as they are and still returns true, since generation
    // itself succeeded.
    if (!m_ctx.prompter->askYesNo(QStringLiteral("生成应收"), text))
        return true;
    Database again(m_ctx.databasePath);
    if (!again.open(m_ctx.prompter))
        return false;
    QStringList stale;
    // Bills altered after the question are left untouched and reported in stale. The modified
    // count is changed minus stale: 5 changed with 2 stale reports 3.
    const Status applied = bills::applyChanges(again.connection(), made.changed,
                                               activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser), &stale);
    QString said = applied ? QStringLiteral("已按新的收费标准修改 %1 张应收。").arg(made.changed.size() - stale.size())
                           : QStringLiteral("应收没有修改：") + plainReason(applied.message);
    if (applied && !stale.isEmpty())
        said += QStringLiteral("\n\n%1 张应收在询问之后已被改动（另一台电脑或另一个窗口），没有修改：%2。请重新生成应收再看。")
                    .arg(stale.size())
                    .arg(stale.join(QStringLiteral("、")));
    m_ctx.prompter->inform(said);
    return applied.ok;
}

// Collects the form into a text record and checks only the free-year rule here; every other field
// goes to feeplans::save unchecked. The whole class entry is saved as its text like any other
// class.
bool FeePlansScreen::savePlan()
{
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("保存收费标准")))
        return false;
    FeePlanRecord record;
    record.BanJi = m_class->currentText();
    record.PeriodKind = m_kind->currentText();
    record.ValidFrom = m_from->date().toString(QStringLiteral("yyyy-MM-dd"));
    for (std::size_t i = 0; i < m_fees.size(); ++i)
        record.fei[i] = m_fees[i]->text();
    record.SiblingPercent = m_percent->text();
    record.SiblingColumn = QString::number(m_column->currentData().toInt());
    record.MealPrice = m_mealPrice->text();
    record.MealMinRun = m_mealMinRun->text();
    // The sick-only flag is stored as "1" or "0", and the sibling column as the decimal text of
    // the combo's item data.
    record.MealSickOnly = m_mealSickOnly->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    record.FreeYear = m_freeYear->text();
    QString why;
    // Rejects a free-year rule whose column set includes the meal column; the setting is 1-based,
    // hence the minus one. Text that does not parse passes this check and is still carried in the
    // record to feeplans::save.
    if (const auto freeYear = FreeYearRule::fromText(record.FreeYear, &why);
        freeYear && freeYear->columns[std::size_t(mealColumn(m_ctx.settingsPath) - 1)]) {
        m_ctx.prompter->inform(QStringLiteral("收费标准没有保存：伙食费不在免保教费之列。"));
        return false;
    }
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    const SaveOutcome saved =
        feeplans::save(db.connection(), record, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    // Closed before the outcome is shown, so load() below opens its own connection.
    db.close();
    if (saved.kind != SaveOutcome::Saved) {
        m_ctx.prompter->inform(QStringLiteral("收费标准没有保存：") + plainReason(saved.message));
        return false;
    }
    // Reloads so the table shows the saved plan; load()'s own result is not checked.
    load();
    return true;
}

} // namespace shouju
