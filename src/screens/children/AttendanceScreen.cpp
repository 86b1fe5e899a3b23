/*
 * Shows one class's attendance for a month as a grid of children by school days, and from it the
 * month's meal-fee settlement. Rows follow `m_children` and columns follow `m_days`, and both are
 * refilled by `load`, which must run before any mark can be made. Each key press in the grid saves
 * one mark to the database at once, and only then changes the cell and the header's count.
 * `MealSettleScreen` reads each child's meal refund for the month into `m_refunds`, with `m_shown`
 * mapping table rows back to it. It then either settles every refund as a prepayment, or issues a
 * negative receipt for one child, and it also records meal spending and prints, saves or exports
 * the month's meal statement.
 */
#include "screens/children/AttendanceScreen.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/base/Rights.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/data/Statement.h"
#include "core/print/ReceiptLayout.h"
#include "core/print/ReceiptRenderer.h"
#include "core/stores/ReceiptStore.h"
#include "core/text/DateText.h"
#include "core/text/Pinyin.h"
#include "core/text/TextUtil.h"
#include "ui/Permission.h"
#include "ui/ReportOutput.h"
#include "ui/ScreenHelpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace shouju {

namespace {

// Passed to the settlement's class box; its `load` treats index 0 or no choice as every class and
// sends an empty class name.
const QString kEvery = QStringLiteral("全部");
// Third entry of the calendar box; `setCalendarDay` stores an empty kind for it, which turns a
// holiday or make-up day back into an ordinary day.
const QString kSchoolDay = QStringLiteral("上学日");

// The box always starts on the 1st of the given month, so a date such as the 17th is shown as just
// its year and month, and readers rebuild the 1st from year and month.
QDateEdit* monthBox(QWidget* owner, const QString& name, QDate month)
{
    auto* box = new QDateEdit(QDate(month.year(), month.month(), 1), owner);
    box->setObjectName(name);
    box->setDisplayFormat(QStringLiteral("yyyy-MM"));
    return box;
}

// Indexed by `dayOfWeek() - 1`: Qt counts Monday as 1 and Sunday as 7, so Monday maps to 一 and
// Sunday to 日.
const QString kWeekdays[] = {QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
                             QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日")};

} // namespace

// The constructor does not load; the grid stays empty until a caller runs `load`, after which
// class or month changes reload by themselves.
AttendanceScreen::AttendanceScreen(AppContext& ctx, QWidget* parent) : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("attendance"));
    setWindowTitle(QStringLiteral("考勤"));
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("班级："), this));
    m_class = newClassBox(this, m_ctx.settingsPath, QStringLiteral("attendanceClass"));
    bar->addWidget(m_class);
    bar->addWidget(new QLabel(QStringLiteral("月份："), this));
    m_month = monthBox(this, QStringLiteral("attendanceMonth"), m_ctx.clock->now().date());
    bar->addWidget(m_month);
    QPushButton* full = addButton(this, bar, QStringLiteral("全勤"), QStringLiteral("fullAttendance"),
                                  QStringLiteral("当前这一天全班出勤"));
    bar->addStretch();
    QPushButton* settle = addButton(this, bar, QStringLiteral("伙食费结算"), QStringLiteral("mealSettleButton"),
                                    QStringLiteral("按这个月的考勤算出每个幼儿的伙食费退费"));
    outer->addLayout(bar);
    m_head = new QLabel(QStringLiteral("A 缺勤　S 病假　D 事假　空格 出勤；方向键移动"), this);
    m_head->setObjectName(QStringLiteral("attendanceFigures"));
    outer->addWidget(m_head);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("attendanceGrid"));
    // Qt never opens an editor in a cell; keys reach the grid through `eventFilter` (installed
    // below), which saves each mark before showing it.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Wide enough for the longest day label plus 10 pixels of margin; the header's second line,
    // the weekday, is narrower.
    m_grid->horizontalHeader()->setDefaultSectionSize(fontMetrics().horizontalAdvance(QStringLiteral("30日")) + 10);
    m_grid->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    m_grid->installEventFilter(this);
    outer->addWidget(m_grid, 1);

    auto* calendar = new QHBoxLayout;
    calendar->addWidget(new QLabel(QStringLiteral("调整日历："), this));
    m_calendarDay = newDayBox(this, QStringLiteral("calendarDay"), m_ctx.clock->now().date());
    calendar->addWidget(m_calendarDay);
    m_calendarKind = new QComboBox(this);
    m_calendarKind->setObjectName(QStringLiteral("calendarKind"));
    m_calendarKind->addItems({daykind::kHoliday, daykind::kMakeUp, kSchoolDay});
    m_calendarKind->setToolTip(QStringLiteral("放假：这个工作日不上学；补课：这个周末上学；上学日：恢复平常"));
    calendar->addWidget(m_calendarKind);
    QPushButton* setDay = addButton(this, calendar, QStringLiteral("设定"), QStringLiteral("setCalendarDay"), QString());
    calendar->addStretch();
    outer->addLayout(calendar);
    resize(980, 640);

    // Either change refills the grid for the new class or month, dropping the old rows and
    // columns.
    connect(m_class, &QComboBox::currentIndexChanged, this, [this] { load(); });
    connect(m_month, &QDateEdit::dateChanged, this, [this] { load(); });
    connect(full, &QPushButton::clicked, this, &AttendanceScreen::markColumnPresent);
    connect(setDay, &QPushButton::clicked, this, &AttendanceScreen::setCalendarDay);
    connect(settle, &QPushButton::clicked, this, &AttendanceScreen::openSettlement);
    // Marks are typed into the grid: the screen opens there.
    setFocusProxy(m_grid);
    m_grid->setFocus();
}

// Needs the ReadLists right. On any read failure the header shows the reason and the call returns
// false.
bool AttendanceScreen::load()
{
    if (!permitted(m_ctx, Right::ReadLists, QStringLiteral("考勤")))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    const QDate first(m_month->date().year(), m_month->date().month(), 1);
    // Last day of the shown month: the 1st plus one month is the next month's 1st, and one day
    // back from that is the month's end, whether it has 28, 29, 30 or 31 days.
    const QDate last = first.addMonths(1).addDays(-1);
    QString error;
    // Columns are only the school days this returns, so weekends, holidays and make-up days follow
    // the calendar that `setCalendarDay` adjusts.
    const auto days = meals::schoolDays(db.connection(), first, &error);
    if (!days) {
        m_head->setText(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    m_days = *days;
    const auto children = meals::classChildren(db.connection(), m_class->currentText(), first, last, &error);
    if (!children) {
        m_head->setText(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    m_children.clear();
    QStringList names;
    // Row order and ids come from `classChildren`; `m_children[r]` is the id behind grid row r,
    // and `markCurrent` relies on that.
    for (const auto& [id, name] : *children) {
        m_children.push_back(id);
        names << name;
    }
    const auto marks = meals::marksOf(db.connection(), m_children, first, last, &error);
    if (!marks) {
        m_head->setText(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    // Silences the grid's signals while it is cleared and refilled; they come back when `quiet`
    // leaves scope at the end of the call.
    const QSignalBlocker quiet(m_grid);
    m_grid->clear();
    m_grid->setRowCount(int(m_children.size()));
    m_grid->setColumnCount(int(m_days.size()));
    QStringList headers;
    for (const QDate day : m_days)
        headers << QStringLiteral("%1日\n%2").arg(day.day()).arg(kWeekdays[day.dayOfWeek() - 1]);
    m_grid->setHorizontalHeaderLabels(headers);
    m_grid->setVerticalHeaderLabels(names);
    for (int r = 0; r < int(m_children.size()); ++r) {
        // A child with no marks gets an empty hash, so each of its cells is empty, which the grid
        // reads as present.
        const QHash<QDate, QString> own = marks->value(m_children[std::size_t(r)]);
        for (int c = 0; c < int(m_days.size()); ++c) {
            auto* item = new QTableWidgetItem(own.value(m_days[std::size_t(c)]));
            item->setTextAlignment(Qt::AlignCenter);
            m_grid->setItem(r, c, item);
        }
    }
    // The month actually filled in, kept for `showFigures`' heading.
    m_shownMonth = first;
    showFigures();
    // Puts the cursor on the first cell when there is none, so the next key press has a cell to
    // mark.
    if (m_grid->rowCount() > 0 && m_grid->columnCount() > 0 && !m_grid->currentItem())
        m_grid->setCurrentCell(0, 0);
    return true;
}

// The header's figures, counted from the grid: they follow each mark as it is made.
void AttendanceScreen::showFigures()
{
    // Counts every non-empty cell, whatever its mark, as one absence; for example two A marks and
    // one S give 3 人次.
    int absences = 0;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        for (int c = 0; c < m_grid->columnCount(); ++c)
            if (const QTableWidgetItem* item = m_grid->item(r, c))
                absences += !item->text().isEmpty();
    m_head->setText(QStringLiteral("%1 %2：%3 名幼儿，%4 个上学日，缺勤 %5 人次。A 缺勤　S 病假　D 事假　空格 出勤；方向键移动")
                        .arg(m_class->currentText(), m_shownMonth.toString(QStringLiteral("yyyy-MM")))
                        .arg(m_children.size())
                        .arg(m_days.size())
                        .arg(absences));
}

// The bounds check keeps a cursor outside `m_children` or `m_days` from writing to the database.
// An empty mark saves the child as present.
bool AttendanceScreen::markCurrent(const QString& mark)
{
    const int row = m_grid->currentRow();
    const int column = m_grid->currentColumn();
    if (row < 0 || column < 0 || row >= int(m_children.size()) || column >= int(m_days.size()))
        return false;
    if (!permitted(m_ctx, Right::EditRegister, QStringLiteral("考勤")))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    const Status saved = meals::setMark(db.connection(), m_children[std::size_t(row)], m_days[std::size_t(column)],
                                        mark, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    // On failure the cell keeps its old mark, so the grid never shows a mark the database lacks.
    if (!saved) {
        m_ctx.prompter->inform(QStringLiteral("考勤没有保存：") + plainReason(saved.message));
        return false;
    }
    m_grid->item(row, column)->setText(mark);
    showFigures();
    // Down the column: a day is entered child after child.
    if (row + 1 < m_grid->rowCount())
        m_grid->setCurrentCell(row + 1, column);
    return true;
}

// The 全勤 button: clears every mark of the listed children on the current column's day, then
// empties that column's cells to match.
bool AttendanceScreen::markColumnPresent()
{
    const int column = m_grid->currentColumn();
    if (column < 0 || column >= int(m_days.size()))
        return false;
    if (!permitted(m_ctx, Right::EditRegister, QStringLiteral("考勤")))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    if (const Status saved = meals::clearMarks(db.connection(), m_children, m_days[std::size_t(column)]); !saved) {
        m_ctx.prompter->inform(QStringLiteral("考勤没有保存：") + plainReason(saved.message));
        return false;
    }
    for (int r = 0; r < m_grid->rowCount(); ++r)
        m_grid->item(r, column)->setText(QString());
    showFigures();
    return true;
}

// Needs the Settings right, not EditRegister, since it changes which days count as school days for
// all classes.
bool AttendanceScreen::setCalendarDay()
{
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("调整日历")))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    const QString kind = m_calendarKind->currentText() == kSchoolDay ? QString() : m_calendarKind->currentText();
    const Status set = meals::setDayKind(db.connection(), m_calendarDay->date(), kind);
    // Closed before `load`, which opens its own connection.
    db.close();
    if (!set) {
        m_ctx.prompter->inform(QStringLiteral("日历没有调整：") + plainReason(set.message));
        return false;
    }
    // Reloads because the change can add or remove a column of the shown month.
    return load();
}

// Opened as its own window with no parent, starting on this screen's month and class; it is loaded
// after it is shown.
void AttendanceScreen::openSettlement()
{
    auto* settle = new MealSettleScreen(m_ctx, m_month->date(), m_class->currentText());
    showScreen(settle, Qt::NonModal);
    settle->load();
}

// A, S and D save their marks. Space, Delete and Backspace save an empty mark, meaning present.
// Other keys, the arrows among them, fall through to the grid's own handling.
bool AttendanceScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        QString mark;
        switch (key->key()) {
        case Qt::Key_A:
            mark = attendance::kAbsent;
            break;
        case Qt::Key_S:
            mark = attendance::kSick;
            break;
        case Qt::Key_D:
            mark = attendance::kPersonal;
            break;
        case Qt::Key_Space:
        case Qt::Key_Delete:
        case Qt::Key_Backspace:
            break;
        default:
            return QWidget::eventFilter(watched, event);
        }
        // The key is consumed even when the save fails or is refused; `markCurrent` has already
        // told the user why.
        markCurrent(mark);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

MealSettleScreen::MealSettleScreen(AppContext& ctx, QDate month, const QString& className, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx)
{
    setObjectName(QStringLiteral("mealSettle"));
    setWindowTitle(QStringLiteral("伙食费结算"));
    setAttribute(Qt::WA_DeleteOnClose);
    closeOnEscape(this);
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("月份："), this));
    m_month = monthBox(this, QStringLiteral("settleMonth"), month);
    bar->addWidget(m_month);
    bar->addWidget(new QLabel(QStringLiteral("班级："), this));
    // The class box gets the 全部 entry, so the screen can settle every class at once.
    m_class = newClassBox(this, m_ctx.settingsPath, QStringLiteral("settleClass"), kEvery);
    // Runs before the change signals are connected below, so choosing the class here does not
    // start a load.
    m_class->setCurrentText(className);
    bar->addWidget(m_class);
    bar->addStretch();
    outer->addLayout(bar);
    m_head = new QLabel(this);
    m_head->setObjectName(QStringLiteral("settleFigures"));
    m_head->setWordWrap(true);
    outer->addWidget(m_head);
    m_table = newReadOnlyTable(this, QStringLiteral("mealRefunds"));
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    outer->addWidget(m_table, 1);
    auto* spending = new QHBoxLayout;
    spending->addWidget(new QLabel(QStringLiteral("伙食支出："), this));
    m_spendDay = newDayBox(this, QStringLiteral("spendDay"), QDate(month.year(), month.month(), 1));
    spending->addWidget(m_spendDay);
    m_spendSupplier = new QLineEdit(this);
    m_spendSupplier->setObjectName(QStringLiteral("spendSupplier"));
    m_spendSupplier->setPlaceholderText(QStringLiteral("供应商"));
    spending->addWidget(m_spendSupplier, 1);
    m_spendAmount = new QLineEdit(this);
    m_spendAmount->setObjectName(QStringLiteral("spendAmount"));
    m_spendAmount->setPlaceholderText(QStringLiteral("金额"));
    m_spendAmount->setMaximumWidth(120);
    spending->addWidget(m_spendAmount);
    QPushButton* add = addButton(this, spending, QStringLiteral("记支出"), QStringLiteral("addSpending"),
                                 QStringLiteral("这个月伙食费的一笔支出，列入伙食费公示"));
    outer->addLayout(spending);
    auto* buttons = new QHBoxLayout;
    QPushButton* settle = addButton(this, buttons, QStringLiteral("结算"), QStringLiteral("settleMeals"),
                                    QStringLiteral("把本次结算的退费记为幼儿的预收，下一期应收时抵扣"));
    QPushButton* refund = addButton(this, buttons, QStringLiteral("开退费收据"), QStringLiteral("refundReceipt"),
                                    QStringLiteral("选中幼儿的退费不转预收，开一张伙食费为负数的收据并打印"));
    connect(refund, &QPushButton::clicked, this, &MealSettleScreen::refundByReceipt);
    buttons->addStretch();
    QPushButton* print = addButton(this, buttons, QStringLiteral("打印公示"), QStringLiteral("printMealStatement"),
                                   QStringLiteral("伙食费公示（A4）：收入、退费、支出、就餐人天和每人每天成本"));
    QPushButton* pdf = addButton(this, buttons, QStringLiteral("存为PDF"), QStringLiteral("saveMealStatementPdf"),
                                 QStringLiteral("伙食费公示存为 PDF 文件"));
    QPushButton* xlsx = addButton(this, buttons, QStringLiteral("导出"), QStringLiteral("exportMealStatement"),
                                  QStringLiteral("伙食费公示导出为 Excel 工作簿"));
    outer->addLayout(buttons);
    resize(760, 560);
    connect(add, &QPushButton::clicked, this, &MealSettleScreen::addSpending);
    connect(print, &QPushButton::clicked, this, &MealSettleScreen::printStatement);
    connect(pdf, &QPushButton::clicked, this, &MealSettleScreen::saveStatementPdf);
    connect(xlsx, &QPushButton::clicked, this, &MealSettleScreen::exportStatement);
    connect(m_month, &QDateEdit::dateChanged, this, [this] { load(); });
    connect(m_class, &QComboBox::currentIndexChanged, this, [this] { load(); });
    connect(settle, &QPushButton::clicked, this, &MealSettleScreen::settle);
}

// Needs the ReadLists right.
bool MealSettleScreen::load()
{
    if (!permitted(m_ctx, Right::ReadLists, QStringLiteral("伙食费结算")))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString error;
    const QString className = m_class->currentIndex() <= 0 ? QString() : m_class->currentText();
    const auto refunds = meals::refunds(db.connection(), m_month->date(), className, &error);
    if (!refunds) {
        m_head->setText(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    m_refunds = *refunds;
    std::vector<QStringList> rows;
    Money now;
    Money before;
    int changed = 0;
    m_shown.clear();
    for (std::size_t i = 0; i < m_refunds.size(); ++i) {
        const MealRefund& r = m_refunds[i];
        // Skips a child with no refund days, no days settled before and no money settled, so only
        // children with something to settle or already settled are listed.
        if (r.days == 0 && r.settledDays == 0 && r.settled == Money{})
            continue;
        // `m_shown[row]` is the index in `m_refunds` of table row `row`; `refundByReceipt` uses it
        // to find the chosen child.
        m_shown.push_back(i);
        rows.push_back({r.className, r.name, QString::number(r.days), r.amount.toFixedText(), r.settled.toFixedText(),
                        r.difference().toFixedText()});
        now += r.amount;
        before += r.settled;
        // Counts children whose refund still differs from what was settled, the ones a settlement
        // would touch.
        changed += r.difference() != Money{};
    }
    fillTable(m_table,
              {QStringLiteral("班级"), QStringLiteral("姓名"), QStringLiteral("退费天数"), QStringLiteral("退费金额"),
               QStringLiteral("已结算"), QStringLiteral("本次结算")},
              rows, {2, 3, 4, 5});
    m_table->resizeColumnsToContents();
    // The total still to settle is `now - before`: for example 300 owed by attendance with 200
    // already settled gives 100.
    m_head->setText(QStringLiteral("%1：按考勤应退 %2 元，已结算 %3 元；本次结算 %4 名幼儿 %5 元（记为预收，下一期应收时抵扣）")
                        .arg(m_month->date().toString(QStringLiteral("yyyy-MM")), now.toFixedText(),
                             before.toFixedText())
                        .arg(changed)
                        .arg((now - before).toFixedText()));
    // A second header line from the month's meal statement. If it cannot be read the line is left
    // out and `load` still succeeds.
    const int column = mealColumn(m_ctx.settingsPath);
    if (const auto made = mealStatement(db.connection(), m_month->date(), column, QString(), &error)) {
        const auto cost = made->costPerChildDay();
        m_head->setText(m_head->text() +
                        QStringLiteral("\n本月伙食费收入 %1 元，退费 %2 元，支出 %3 元（%4 笔），就餐 %5 人天，每人每天 %6 元")
                            .arg(made->received.toFixedText(), made->refunds.toFixedText(), made->spent.toFixedText())
                            .arg(made->spending.size())
                            .arg(made->childDays)
                            .arg(cost ? cost->toFixedText() : QStringLiteral("—")));
    }
    return true;
}

// Needs the Settings right. Reloads first so that the figures in the question, and `m_refunds`
// passed on, match the database at this moment.
bool MealSettleScreen::settle()
{
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("伙食费结算")))
        return false;
    if (!load())
        return false;
    if (!m_ctx.prompter->askYesNo(windowTitle(), m_head->text() + QStringLiteral("\n\n结算吗？")))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    qint64 settled = 0;
    // Passes every refund in `m_refunds`, not only the listed rows. `settled` receives the number
    // of children settled for the message below.
    const Status done = meals::settle(db.connection(), m_month->date(), m_refunds, mealColumn(m_ctx.settingsPath),
                                      activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser), &settled);
    db.close();
    if (!done) {
        m_ctx.prompter->inform(QStringLiteral("没有结算：") + plainReason(done.message));
        return false;
    }
    m_ctx.prompter->inform(QStringLiteral("已结算 %1 名幼儿的伙食费退费。").arg(settled));
    return load();
}

// Needs the Settings right. Only a listed child whose refund difference is above zero can get a
// receipt.
bool MealSettleScreen::refundByReceipt()
{
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("伙食费退费收据")))
        return false;
    const int row = m_table->currentRow();
    if (row < 0 || row >= int(m_shown.size())) {
        m_ctx.prompter->inform(QStringLiteral("请先在表中选中一个幼儿。"));
        return false;
    }
    const MealRefund refund = m_refunds[m_shown[std::size_t(row)]];
    if (refund.difference() <= Money{}) {
        m_ctx.prompter->inform(QStringLiteral("%1 这个月没有未结算的退费。").arg(refund.name));
        return false;
    }
    if (!m_ctx.prompter->askYesNo(windowTitle(), QStringLiteral("为 %1 开一张伙食费退费收据（%2 元）并打印吗？")
                                                     .arg(refund.name, (Money{} - refund.difference()).toFixedText())))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    const ActivityStamp stamp = activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser);
    QString number;
    const SaveOutcome made =
        meals::refundByReceipt(db.connection(), m_month->date(), refund, mealColumn(m_ctx.settingsPath),
                               capitalStyle(m_ctx.settingsPath), stamp, &number);
    if (made.kind != SaveOutcome::Saved) {
        m_ctx.prompter->inform(QStringLiteral("退费收据没有开：") + plainReason(made.message));
        return false;
    }
    // Printed before the connection is closed, since `printSavedReceipt` is given that connection.
    printSavedReceipt(m_ctx, db.connection(), made.id, number, refund.name, stamp);
    db.close();
    return load();
}

bool MealSettleScreen::addSpending()
{
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("伙食支出")))
        return false;
    // The amount must parse and be above zero: "1234.50" passes, while "0", "-5" or letters are
    // refused. The supplier text is not checked here.
    const auto amount = Money::fromDecimalText(trimBlanks(m_spendAmount->text()));
    if (!amount || *amount <= Money{}) {
        m_ctx.prompter->inform(QStringLiteral("支出的金额请写数字，例如 1234.50。"));
        return false;
    }
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    const Status added = addMealSpending(db.connection(), m_spendDay->date(), m_spendSupplier->text(), *amount,
                                         activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    if (!added) {
        m_ctx.prompter->inform(QStringLiteral("支出没有记下：") + plainReason(added.message));
        return false;
    }
    // The fields are cleared only after the spending is saved, so a failed entry can be corrected
    // and retried.
    m_spendSupplier->clear();
    m_spendAmount->clear();
    return load();
}

// Shared by print, PDF and export. Unlike the summary in `load`, it passes the meal column's title
// and the balance limit from settings.
std::optional<MealStatement> MealSettleScreen::statement()
{
    if (!permitted(m_ctx, Right::ReadLists, QStringLiteral("伙食费公示")))
        return std::nullopt;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return std::nullopt;
    QString error;
    const int column = mealColumn(m_ctx.settingsPath);
    auto made = mealStatement(db.connection(), m_month->date(), column,
                              feeTitles(m_ctx.settingsPath).value(column - 1), &error,
                              mealBalanceLimit(m_ctx.settingsPath));
    if (!made)
        m_ctx.prompter->inform(QStringLiteral("读不出来：") + plainReason(error));
    return made;
}

bool MealSettleScreen::printStatement()
{
    const auto made = statement();
    // The unit setting read here is handed to the document along with the statement.
    return made && printReport(m_ctx, mealStatementDocument(*made, ReadSetting(setting::kMain, setting::kUnit1,
                                                                                m_ctx.settingsPath)),
                               QStringLiteral("伙食费公示"));
}

bool MealSettleScreen::saveStatementPdf()
{
    const auto made = statement();
    return made &&
           saveReportPdf(m_ctx, mealStatementDocument(*made, ReadSetting(setting::kMain, setting::kUnit1, m_ctx.settingsPath)),
                         QStringLiteral("伙食费公示_%1.pdf").arg(m_month->date().toString(QStringLiteral("yyyyMM"))));
}

bool MealSettleScreen::exportStatement()
{
    const auto made = statement();
    if (!made)
        return false;
    const QString stem = QStringLiteral("伙食费公示_%1").arg(m_month->date().toString(QStringLiteral("yyyyMM")));
    // `exportReportWorkbook` calls the lambda with the chosen path; `made` is captured by
    // reference and outlives the call.
    return exportReportWorkbook(m_ctx, stem,
                                [&made](const QString& path) { return writeMealStatementWorkbook(*made, path); });
}

} // namespace shouju
