/*
 * A window listing one list definition's recycled rows, with buttons to restore a selection or to
 * purge rows older than the retention days in the settings file. load opens its own Database and
 * fills the list, storing each row's recycle id under Qt::UserRole on its item. restoreSelected
 * and purgeExpired read those ids and reuse that connection through reopen, so they return without
 * acting until load has set m_db. Both check the DeleteRecords right first and call load again
 * after a change, so the list shows what is left.
 */
#include "ui/RecycleBin.h"

#include "core/stores/ActivityLog.h"
#include "ui/Permission.h"

#include "ui/ScreenHelpers.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/stores/ListSearch.h"
#include "core/text/NumberText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace shouju {

RecycleBin::RecycleBin(AppContext& ctx, const ListDefinition& definition, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_definition(definition)
{
    setObjectName(QStringLiteral("recycleBin"));
    closeOnEscape(this);
    setWindowTitle(QStringLiteral("回收站"));
    // Closing deletes the window, and with it the Database held in m_db.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("删除的记录在这里，选中后可以恢复（恢复后仍用原来的ID）"), this);
    outer->addWidget(hint);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("recycleList"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outer->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    auto* restore = new QPushButton(QStringLiteral("恢复所选"), this);
    restore->setObjectName(QStringLiteral("restoreSelected"));
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("closeBin"));
    buttons->addWidget(restore);
    auto* purge = new QPushButton(QStringLiteral("清除过期记录"), this);
    purge->setObjectName(QStringLiteral("purgeExpired"));
    purge->setToolTip(QStringLiteral("永久删除超过保留天数（软件设置文件中的“回收站保留天数”）的记录"));
    buttons->addWidget(purge);
    buttons->addStretch();
    buttons->addWidget(close);
    outer->addLayout(buttons);
    connect(restore, &QPushButton::clicked, this, &RecycleBin::restoreSelected);
    connect(purge, &QPushButton::clicked, this, &RecycleBin::purgeExpired);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    resize(900, 420);
}

RecycleBin::~RecycleBin() = default;

void RecycleBin::load()
{
    m_list->clear();
    // Every load replaces any earlier Database with a fresh one; when opening fails the list is
    // left empty.
    m_db = std::make_unique<Database>(m_ctx.databasePath);
    if (!m_db->open(m_ctx.prompter))
        return;
    QString error;
    const auto rows = readRecycled(m_db->connection(), m_definition, &error);
    if (!rows) {
        m_ctx.prompter->inform(QStringLiteral("回收站读不出来：") + plainReason(error));
        return;
    }
    for (const RecycledRow& row : *rows) {
        // Definitions without amountOf pass a default Money to lineOf.
        const Money amount = m_definition.amountOf ? m_definition.amountOf(row.values) : Money();
        const QString who = row.deletedBy.isEmpty() ? QString() : QStringLiteral("（%1）").arg(row.deletedBy);
        // An item reads 删除于 <deletedAt>（<deletedBy>） -- and then the list line's fields joined by
        // kListSeparator; the parenthesis is left out when deletedBy is empty.
        auto* item = new QListWidgetItem(QStringLiteral("删除于 %1%2 -- ").arg(row.deletedAt, who) +
                                         m_definition.lineOf(row.values, amount).join(kListSeparator));
        // restoreSelected reads this recycle id back from each selected item.
        item->setData(Qt::UserRole, row.recycleId);
        item->setToolTip(item->text());
        m_list->addItem(item);
    }
}

qint64 RecycleBin::purgeExpired()
{
    if (!permitted(m_ctx, Right::DeleteRecords, QStringLiteral("清理回收站")))
        return 0;
    // A setting that gives no number, or a negative one, means nothing is ever purged.
    const std::optional<double> days = numberValue(
        ReadSetting(setting::kMain, setting::kRecycleDays, m_ctx.settingsPath));
    if (!days || *days < 0) {
        m_ctx.prompter->inform(QStringLiteral("没有设置保留天数，回收站中的记录一直保留。"));
        return 0;
    }
    // With no load yet or a failed reopen the result is -1, kept apart from 0 for nothing to do.
    if (!m_db || !m_db->reopen(m_ctx.prompter))
        return -1;
    // The cutoff is now minus the days in whole seconds, so 1.5 days moves it back 129600 seconds;
    // it is written as yyyy-MM-dd HH:mm:ss text for the count and the purge.
    const QString before =
        m_ctx.clock->now().addSecs(-qint64(*days * 86400)).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // Gone for good: only after the clerk has seen how many.
    const qint64 expired = countRecycled(m_db->connection(), m_definition.table, before);
    // With nothing older than the cutoff the clerk is told so and nothing else is done.
    if (expired == 0) {
        m_ctx.prompter->inform(QStringLiteral("回收站中没有超过 %1 天的记录。").arg(*days));
        return 0;
    }
    if (expired > 0 &&
        !m_ctx.prompter->askYesNo(QStringLiteral("清除过期记录"),
                                  QStringLiteral("回收站中有 %1 条记录删除已超过 %2 天。永久删除后不能再恢复。\n\n"
                                                 "现在永久删除它们吗？")
                                      .arg(expired)
                                      .arg(*days)))
        return 0;
    // A negative result calls dropIfServer; otherwise the log names the table 收据 for DanBiao and
    // 名册 for any other table, with the days and the count removed.
    const qint64 removed = purgeRecycled(m_db->connection(), m_definition.table, before);
    if (removed < 0)
        m_db->dropIfServer();
    else
        logActivity(m_ctx.databasePath, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser),
                    {QStringLiteral("清除过期记录"), 0,
                     QStringLiteral("回收站（%1）中删除超过 %2 天的 %3 条")
                         .arg(m_definition.table == QStringLiteral("DanBiao") ? QStringLiteral("收据")
                                                                               : QStringLiteral("名册"))
                         .arg(*days)
                         .arg(removed)});
    m_ctx.prompter->inform(removed < 0 ? QStringLiteral("没有清除。")
                                       : QStringLiteral("已永久删除 %1 条过期记录。").arg(removed));
    // The list is reloaded whether or not the purge worked.
    load();
    return removed;
}

bool RecycleBin::restoreSelected()
{
    if (!permitted(m_ctx, Right::DeleteRecords, QStringLiteral("恢复已删除的记录")))
        return false;
    // The ids are the Qt::UserRole values load put on each item.
    std::vector<qint64> ids;
    for (const QListWidgetItem* item : m_list->selectedItems())
        ids.push_back(item->data(Qt::UserRole).toLongLong());
    // Nothing selected, no connection yet, or a failed reopen returns false with nothing restored.
    if (ids.empty() || !m_db || !m_db->reopen(m_ctx.prompter))
        return false;
    // The whole selection goes to restoreRows in one call, under one stamp of now and the
    // logged-in user.
    const Status done = restoreRows(m_db->connection(), m_definition.table, ids,
                                    activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    // On failure, after dropIfServer, the status goes to the error log under recycleBin and the
    // clerk gets its message in plain words.
    if (!done) {
        m_db->dropIfServer();
        ActionErrors errors;
        errors.fail(done);
        ErrLog(m_ctx.logPath, QStringLiteral("recycleBin"), errors, m_ctx.clock->now());
        m_ctx.prompter->inform(QStringLiteral("没有恢复：") + plainReason(done.message));
        return false;
    }
    // restored is emitted only after a successful restore and a reload.
    load();
    emit restored();
    return true;
}

} // namespace shouju
