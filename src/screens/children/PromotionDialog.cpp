/*
 * Moves every configured class to its next class on a chosen day. load() builds the steps table
 * from the class list in settings and stay::usualSteps, with an editable combo box for the next
 * class in each row. steps() reads the table back, mapping kLeaves to an empty target. preview()
 * runs on every change of day or combo, recounts the children, rewrites the summary, and enables
 * undo only for an administrator on the day the latest promotion was made. promote() and undo()
 * each write through stay:: and then call preview() again.
 */
#include "screens/children/PromotionDialog.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/base/Rights.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "ui/Permission.h"
#include "ui/ScreenHelpers.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

namespace {

// Stands for an empty next class in the combos and in the children table. steps() turns this exact
// text, after trimming, back into an empty target, meaning the child leaves.
const QString kLeaves = QStringLiteral("（离园）");

} // namespace

PromotionDialog::PromotionDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("promoteClasses"));
    setWindowTitle(QStringLiteral("升班"));
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("升班日期："), this));
    const QDate today = m_ctx.clock->now().date();
    // The next 1 September: the usual day.
    const QDate september(today.month() >= 9 ? today.year() + 1 : today.year(), 9, 1);
    // In August or September the default is this year's 1 September; in any other month it is the
    // next 1 September. So in July it is this year's, and in October it is next year's.
    m_day = newDayBox(this, QStringLiteral("promoteDay"), today.month() == 8 || today.month() == 9 ? QDate(today.year(), 9, 1) : september);
    m_day->setToolTip(QStringLiteral("这一天起在新班；这一天以前开始的期间的应收仍按原班"));
    bar->addWidget(m_day);
    bar->addStretch();
    outer->addLayout(bar);
    auto* tables = new QHBoxLayout;
    m_steps = new QTableWidget(this);
    m_steps->setObjectName(QStringLiteral("promotionSteps"));
    m_steps->setColumnCount(3);
    m_steps->setHorizontalHeaderLabels({QStringLiteral("班级"), QStringLiteral("人数"), QStringLiteral("升入")});
    m_steps->verticalHeader()->hide();
    m_steps->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_steps->horizontalHeader()->setStretchLastSection(true);
    tables->addWidget(m_steps, 1);
    m_children = newReadOnlyTable(this, QStringLiteral("promotionChildren"));
    tables->addWidget(m_children, 1);
    outer->addLayout(tables, 1);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("promotionSummary"));
    m_summary->setWordWrap(true);
    outer->addWidget(m_summary);
    auto* buttons = new QHBoxLayout;
    QPushButton* show = addButton(this, buttons, QStringLiteral("预览名单"), QStringLiteral("previewPromotion"),
                                  QStringLiteral("列出每个要升班或离园的幼儿，什么也不改"));
    QPushButton* apply = addButton(this, buttons, QStringLiteral("升班"), QStringLiteral("applyPromotion"),
                                   QStringLiteral("按表中的升入班级升班；大班离园"));
    m_undo = addButton(this, buttons, QStringLiteral("撤销升班"), QStringLiteral("undoPromotion"),
                       QStringLiteral("管理员当天可以把最近一次升班整个撤销"));
    buttons->addStretch();
    QPushButton* close = addButton(this, buttons, QStringLiteral("关闭"), QStringLiteral("closePromotion"), QString());
    outer->addLayout(buttons);
    resize(860, 520);
    // Each change of day opens the database again and re-runs the preview.
    connect(m_day, &QDateEdit::dateChanged, this, [this] { preview(); });
    connect(show, &QPushButton::clicked, this, &PromotionDialog::preview);
    connect(apply, &QPushButton::clicked, this, &PromotionDialog::promote);
    connect(m_undo, &QPushButton::clicked, this, &PromotionDialog::undo);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

std::vector<ClassStep> PromotionDialog::steps() const
{
    std::vector<ClassStep> steps;
    for (int r = 0; r < m_steps->rowCount(); ++r) {
        const auto* box = qobject_cast<QComboBox*>(m_steps->cellWidget(r, 2));
        // A row without a combo gives an empty target, which means the same as kLeaves: the class
        // leaves.
        const QString to = box ? box->currentText().trimmed() : QString();
        steps.push_back({m_steps->item(r, 0)->text(), to == kLeaves ? QString() : to});
    }
    return steps;
}

// Rebuilds every row, so a second call drops any edits made in the combos. Column 1 starts empty
// and is filled in by preview().
bool PromotionDialog::load()
{
    if (!permitted(m_ctx, Right::EditRegister, windowTitle()))
        return false;
    const QStringList classes = splitClassList(ReadSetting(setting::kMain, setting::kClasses, m_ctx.settingsPath));
    const std::vector<ClassStep> usual = stay::usualSteps(classes);
    m_steps->setRowCount(int(usual.size()));
    for (int r = 0; r < int(usual.size()); ++r) {
        m_steps->setItem(r, 0, new QTableWidgetItem(usual[std::size_t(r)].from));
        m_steps->setItem(r, 1, new QTableWidgetItem);
        auto* box = new QComboBox(m_steps);
        box->setObjectName(QStringLiteral("nextClass%1").arg(r));
        box->setEditable(true);
        box->addItem(kLeaves);
        box->addItems(classes);
        const QString to = usual[std::size_t(r)].to;
        // The text is set before the signal is connected, so building the rows does not trigger
        // one preview per row.
        box->setCurrentText(to.isEmpty() ? kLeaves : to);
        connect(box, &QComboBox::currentTextChanged, this, [this] { preview(); });
        m_steps->setCellWidget(r, 2, box);
    }
    m_steps->resizeColumnsToContents();
    return preview();
}

bool PromotionDialog::preview()
{
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString error;
    const auto moves = stay::previewMoves(db.connection(), steps(), m_day->date(), &error);
    // The latest promotion is read only if the moves were read. A failure in either one leaves
    // latest empty, and the reason is shown.
    const auto latest = moves ? stay::latestPromotion(db.connection(), &error) : std::nullopt;
    if (!latest) {
        m_summary->setText(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    std::vector<QStringList> rows;
    // Counts children per original class so column 1 can be filled in; a class with no children
    // shows 0.
    QHash<QString, int> perClass;
    int leaving = 0;
    for (const ClassMove& m : *moves) {
        rows.push_back({m.from, m.name, m.number, m.to.isEmpty() ? kLeaves : m.to});
        ++perClass[m.from];
        leaving += m.to.isEmpty() ? 1 : 0;
    }
    for (int r = 0; r < m_steps->rowCount(); ++r)
        m_steps->item(r, 1)->setText(QString::number(perClass.value(m_steps->item(r, 0)->text())));
    fillTable(m_children, {QStringLiteral("原班"), QStringLiteral("姓名"), QStringLiteral("学号"), QStringLiteral("升入")},
              rows, {});
    // The promoted count is the moves minus those leaving; for example, 120 moves with 30 leaving
    // read 90 promoted and 30 leaving.
    QString text = QStringLiteral("%1 起：%2 名幼儿升班，%3 名离园（离园日期为前一天）。以前开始的期间的应收不变，以后的按新班的收费标准。")
                       .arg(m_day->date().toString(QStringLiteral("yyyy-MM-dd")))
                       .arg(moves->size() - std::size_t(leaving))
                       .arg(leaving);
    // Undo is possible only when a promotion exists and the first 10 characters of madeAt, its
    // yyyy-MM-dd day, equal today.
    const bool undoable = latest->batch != 0 && latest->madeAt.left(10) ==
                                                    m_ctx.clock->now().date().toString(QStringLiteral("yyyy-MM-dd"));
    if (latest->batch != 0)
        text += QStringLiteral("\n最近一次升班：%1 起，%2 名幼儿（%3 做的%4）。")
                    .arg(latest->day)
                    .arg(latest->children)
                    .arg(latest->madeAt.left(16), undoable ? QStringLiteral("，今天可以撤销") : QString());
    m_summary->setText(text);
    // The button also needs the administrator role. undo() checks that role again by itself.
    m_undo->setEnabled(undoable && currentRole(m_ctx) == role::kAdministrator);
    return true;
}

// Checks the right first and asks for confirmation before opening the database, so declining
// writes nothing.
bool PromotionDialog::promote()
{
    if (!permitted(m_ctx, Right::EditRegister, windowTitle()))
        return false;
    if (!m_ctx.prompter->askYesNo(windowTitle(), QStringLiteral("按表中的班级从 %1 起升班吗？")
                                                     .arg(m_day->date().toString(QStringLiteral("yyyy-MM-dd")))))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    qint64 batch = 0;
    const Status done = stay::promoteClasses(db.connection(), steps(), m_day->date(),
                                             activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser), &batch);
    // The connection is closed before preview() opens its own.
    db.close();
    if (!done) {
        m_ctx.prompter->inform(QStringLiteral("没有升班：") + plainReason(done.message));
        return false;
    }
    preview();
    return true;
}

// Reads the latest promotion again from the database instead of relying on what the last preview
// showed.
bool PromotionDialog::undo()
{
    if (currentRole(m_ctx) != role::kAdministrator) {
        m_ctx.prompter->inform(QStringLiteral("只有管理员可以撤销升班。"));
        return false;
    }
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    QString error;
    const auto latest = stay::latestPromotion(db.connection(), &error);
    // A failed read and the absence of any promotion both give the same message.
    if (!latest || latest->batch == 0) {
        m_ctx.prompter->inform(QStringLiteral("没有可以撤销的升班。"));
        return false;
    }
    if (!m_ctx.prompter->askYesNo(windowTitle(), QStringLiteral("撤销 %1 起的升班（%2 名幼儿回到原班，应收恢复原样）吗？")
                                                     .arg(latest->day)
                                                     .arg(latest->children)))
        return false;
    const Status undone = stay::undoPromotion(db.connection(), latest->batch,
                                              activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    db.close();
    if (!undone) {
        m_ctx.prompter->inform(QStringLiteral("没有撤销：") + plainReason(undone.message));
        return false;
    }
    preview();
    return true;
}

} // namespace shouju
