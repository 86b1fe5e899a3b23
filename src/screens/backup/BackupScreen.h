#pragma once

#include "core/base/Result.h"

#include <QWidget>

#include <functional>

class QTableWidget;

namespace shouju {

struct AppContext;

// "数据备份与恢复": every backup of the backup folder with its date, counts and
// check; a backup now, a copy anywhere, and a restore of a sound backup.
class BackupScreen : public QWidget
{
    Q_OBJECT
public:
    // closeOthers closes every screen but the main menu and this one (they
    // must let go of the database before it is replaced).
    BackupScreen(AppContext& ctx, std::function<void()> closeOthers, QWidget* parent = nullptr);

    void load();
    bool backupNow();
    bool saveCopy();
    bool restoreSelected();
    QTableWidget* list() const { return m_list; }

signals:
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    AppContext& m_ctx;
    std::function<void()> m_closeOthers;
    QTableWidget* m_list = nullptr;
};

} // namespace shouju
