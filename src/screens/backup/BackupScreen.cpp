/*
 * Lists the backup folder's .dat and .ini files, newest first. It checks each data backup and
 * shows its receipt and roster counts, and offers a backup now, a copy saved anywhere, and a
 * restore of the selected row. load() stores the file path and the check result on every cell of a
 * row under two item-data roles, and restoreSelected() reads them back from column 0 instead of
 * checking again. Each action writes its failures to the error log under kTag; a successful
 * restore also adds an activity line. A restore runs the closeOthers callback and keeps the
 * current file under a before-restore name before replacing it.
 */
#include "screens/backup/BackupScreen.h"

#include "ui/Permission.h"
#include "ui/ScreenHelpers.h"

#include "core/backup/Backup.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/data/DatabaseFile.h"
#include "core/data/PlainReason.h"
#include "core/stores/ActivityLog.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

namespace {

// Used both as the window's object name and as the error-log tag.
const QString kTag = QStringLiteral("BackupRestore");
// Item-data roles set on every cell of a row by load(): the absolute file path and whether the
// file passed its check.
constexpr int kPathRole = Qt::UserRole;
constexpr int kSoundRole = Qt::UserRole + 1;

// A settings backup is recognised by name alone: it contains "设置备份" or ends in ".ini". Such files
// are neither checked nor counted.
bool isSettingsBackup(const QString& name)
{
    return name.contains(QStringLiteral("设置备份")) || name.endsWith(QStringLiteral(".ini"));
}

} // namespace

BackupScreen::BackupScreen(AppContext& ctx, std::function<void()> closeOthers, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_closeOthers(std::move(closeOthers))
{
    setObjectName(kTag);
    closeOnEscape(this);
    setWindowTitle(QStringLiteral("数据备份与恢复"));
    auto* outer = new QVBoxLayout(this);
    m_list = new QTableWidget(0, 5, this);
    m_list->setObjectName(QStringLiteral("backupList"));
    m_list->setHorizontalHeaderLabels(
        {QStringLiteral("备份文件"), QStringLiteral("日期时间"), QStringLiteral("收据"), QStringLiteral("名册"),
         QStringLiteral("检查")});
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->verticalHeader()->hide();
    m_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    outer->addWidget(m_list);
    auto* buttons = new QHBoxLayout;
    // Object name and caption pairs. The names must match the findChild lookups below, which
    // connect each button's click.
    const std::pair<const char*, const char*> captions[] = {
        {"backupNow", "立即备份"}, {"saveCopy", "另存到…"}, {"restore", "恢复"}, {"closeScreen", "关闭"}};
    for (const auto& [name, caption] : captions) {
        auto* b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    // The stretch goes in before the fourth button, so "关闭" sits at the right apart from the other
    // three.
    buttons->insertStretch(3);
    outer->addLayout(buttons);
    connect(findChild<QPushButton*>(QStringLiteral("backupNow")), &QPushButton::clicked, this, &BackupScreen::backupNow);
    connect(findChild<QPushButton*>(QStringLiteral("saveCopy")), &QPushButton::clicked, this, &BackupScreen::saveCopy);
    connect(findChild<QPushButton*>(QStringLiteral("restore")), &QPushButton::clicked, this,
            &BackupScreen::restoreSelected);
    connect(findChild<QPushButton*>(QStringLiteral("closeScreen")), &QPushButton::clicked, this, &QWidget::close);
    resize(760, 420);
}

// Lets the base class handle the event, then emits closed() so whoever opened the screen learns it
// has closed.
void BackupScreen::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    emit closed();
}

void BackupScreen::load()
{
    m_list->setRowCount(0);
    // QDir::Time sorts by modification time, newest first. Only regular files named *.dat or *.ini
    // are listed.
    const QFileInfoList files = QDir(m_ctx.backupFolder())
                                    .entryInfoList({QStringLiteral("*.dat"), QStringLiteral("*.ini")}, QDir::Files,
                                                   QDir::Time);
    for (const QFileInfo& info : files) {
        const int row = m_list->rowCount();
        m_list->insertRow(row);
        const bool settings = isSettingsBackup(info.fileName());
        QString check = QStringLiteral("—");
        QString receipts = QStringLiteral("—");
        QString children = QStringLiteral("—");
        // Starts true, so a settings backup, which is never checked, stays restorable.
        bool sound = true;
        if (!settings) {
            const QString result = backup::checkFile(info.absoluteFilePath());
            // Only the exact result "ok" counts as sound; any other text marks the row "损坏".
            sound = result == QStringLiteral("ok");
            check = sound ? QStringLiteral("完好") : QStringLiteral("损坏");
            // Rows are counted only in a sound file. The dashes stay whenever counts.receipts is
            // negative.
            const dbfile::Counts counts = sound ? dbfile::countRows(info.absoluteFilePath()) : dbfile::Counts{};
            if (counts.receipts >= 0) {
                receipts = QString::number(counts.receipts);
                children = QString::number(counts.children);
            }
        }
        const QStringList cells = {info.fileName(),
                                   info.lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), receipts,
                                   children, check};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Path and soundness go on every cell, but restoreSelected reads them from column 0.
            item->setData(kPathRole, info.absoluteFilePath());
            item->setData(kSoundRole, sound);
            m_list->setItem(row, c, item);
        }
    }
    m_list->resizeColumnsToContents();
    // resizeColumnsToContents resets the widths, so column 0 is set to stretch again to take the
    // free width for file names.
    m_list->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
}

bool BackupScreen::backupNow()
{
    if (!permitted(m_ctx, Right::Backups, QStringLiteral("立即备份")))
        return false;
    // The manual backup's file name is built from the backup folder and the current time.
    const QString target = backup::BackupNames{m_ctx.backupFolder()}.manual(m_ctx.clock->now());
    const Status taken = backup::snapshotDatabase(m_ctx.databasePath, target);
    // Errors are collected only on failure; the prompt tells the user either way.
    ActionErrors errors;
    if (!taken) {
        errors.fail(taken);
        m_ctx.prompter->inform(QStringLiteral("没有备份：") + plainReason(taken.message));
    } else {
        m_ctx.prompter->inform(QStringLiteral("已经备份为 ") + QFileInfo(target).fileName());
    }
    ErrLog(m_ctx.logPath, kTag, errors, m_ctx.clock->now());
    // Reloaded so the new file appears at the top of the list.
    load();
    return taken.ok;
}

bool BackupScreen::saveCopy()
{
    if (!permitted(m_ctx, Right::Backups, QStringLiteral("备份另存")))
        return false;
    // The suggested name comes from the current time. An empty result means the dialog was
    // cancelled.
    const QString target = m_ctx.prompter->chooseSaveFile(
        QStringLiteral("另存到"), backup::BackupNames::savedCopy(m_ctx.clock->now()),
        QStringLiteral("数据文件 (*.dat)"));
    if (target.isEmpty())
        return false;
    // The copy is checked before it takes its name (the snapshot's rule).
    const Status taken = backup::snapshotDatabase(m_ctx.databasePath, target);
    ActionErrors errors;
    if (!taken) {
        errors.fail(taken);
        m_ctx.prompter->inform(QStringLiteral("没有保存：") + plainReason(taken.message));
    } else {
        m_ctx.prompter->inform(QStringLiteral("已经保存到 ") + QDir::toNativeSeparators(target) +
                               QStringLiteral("，并检查完好。"));
    }
    ErrLog(m_ctx.logPath, kTag, errors, m_ctx.clock->now());
    return taken.ok;
}

bool BackupScreen::restoreSelected()
{
    if (!permitted(m_ctx, Right::Backups, QStringLiteral("恢复备份")))
        return false;
    // The list allows a single row selection, so the first selected item's row is the chosen
    // backup.
    const QList<QTableWidgetItem*> chosen = m_list->selectedItems();
    if (chosen.isEmpty()) {
        m_ctx.prompter->inform(QStringLiteral("请先在列表中选中一个备份。"));
        return false;
    }
    const int row = chosen.first()->row();
    const QString path = m_list->item(row, 0)->data(kPathRole).toString();
    const bool settings = isSettingsBackup(QFileInfo(path).fileName());
    // Soundness comes from the check made at load() time; the file is not checked again here.
    if (!m_list->item(row, 0)->data(kSoundRole).toBool()) {
        m_ctx.prompter->inform(QStringLiteral("这个备份没有通过检查（已损坏），不能用来恢复。"));
        return false;
    }
    const QString when = m_list->item(row, 1)->text();
    // The paper receipts issued since the backup must be entered again: name them.
    QString undone;
    // When the current data file fails its check, outside server use, the receipts issued since
    // the backup cannot be read, so the message explains what follows instead of listing them.
    if (!settings && !m_ctx.usesServer() && backup::checkFile(m_ctx.databasePath) != QStringLiteral("ok")) {
        undone = QStringLiteral("\n\n现在的数据文件已损坏，读不出备份之后开出了哪些收据。恢复后，新的单号接在所有备份中"
                                "最大的单号之后；备份之后开出的纸质收据请重新录入。");
    } else if (!settings) {
        qint64 count = 0;
        // Lists at most 20 receipts while count receives the total. For example, count 35 gives 20
        // lines plus "……共 35 张".
        const QStringList lines = backup::receiptsUndoneBy(path, m_ctx.databasePath, 20, &count);
        if (count > 0) {
            undone = QStringLiteral("\n\n将撤销备份之后的 %1 张收据（单号不会再用，请把纸质收据重新录入）：\n").arg(count) +
                     lines.join(u'\n');
            if (count > lines.size())
                undone += QStringLiteral("\n……共 %1 张").arg(count);
        }
    }
    // A settings restore asks about replacing the settings. A data restore also names the receipt
    // and roster counts from columns 2 and 3, and appends the undone receipts.
    const QString question =
        settings ? QStringLiteral("用 %1 时的设置备份 %2 替换现在的设置吗？\n现在的设置会先保存到 数据备份 文件夹。")
                       .arg(when, QFileInfo(path).fileName())
                 : QStringLiteral("用 %1 时的备份 %2（收据 %3 张，名册 %4 人）替换现在的数据吗？\n\n"
                                  "现在的数据会先保存为 数据备份/恢复前_….dat；其他打开的窗口会关闭。")
                           .arg(when, QFileInfo(path).fileName(), m_list->item(row, 2)->text(),
                                m_list->item(row, 3)->text()) +
                       undone;
    if (!m_ctx.prompter->askYesNo(QStringLiteral("恢复备份"), question))
        return false;
    // Runs only after the user agreed, so a declined restore leaves the other screens open.
    if (m_closeOthers)
        m_closeOthers();
    // The settings flag chooses between the settings and data before-restore names. The file being
    // replaced is kept under this name.
    const QString keepAs = backup::BackupNames{m_ctx.backupFolder()}.beforeRestore(m_ctx.clock->now(), settings);
    // A settings backup replaces the settings file; a data backup replaces the database file.
    const Status restored = settings ? backup::restoreFile(path, m_ctx.settingsPath, keepAs)
                                     : backup::restoreDatabase(path, m_ctx.databasePath, keepAs);
    ActionErrors errors;
    if (!restored) {
        errors.fail(restored);
        m_ctx.prompter->inform(QStringLiteral("没有恢复：") + plainReason(restored.message));
    } else {
        // Written after the restore, so the line lands in the restored database.
        logActivity(m_ctx.databasePath, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser),
                    {QStringLiteral("恢复备份"), 0, QFileInfo(path).fileName() + QStringLiteral("，原来的保存为 ") +
                                                       QFileInfo(keepAs).fileName()});
        m_ctx.prompter->inform(settings ? QStringLiteral("设置已经恢复，重新打开的窗口会使用它。")
                                        : QStringLiteral("数据已经恢复。原来的数据保存在 ") +
                                              QFileInfo(keepAs).fileName());
    }
    ErrLog(m_ctx.logPath, kTag, errors, m_ctx.clock->now());
    // Reloaded so the before-restore copy appears in the list.
    load();
    return restored.ok;
}

} // namespace shouju
