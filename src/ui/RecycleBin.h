#pragma once

#include "core/base/Result.h"

#include <QWidget>

class QListWidget;

namespace shouju {

struct AppContext;
struct ListDefinition;
class Database;

// "回收站": the deleted rows of one list's table, newest first, each as its
// list line with when and by whom it was deleted; selected rows come back
// under their old keys.
class RecycleBin : public QWidget
{
    Q_OBJECT
public:
    RecycleBin(AppContext& ctx, const ListDefinition& definition, QWidget* parent = nullptr);
    ~RecycleBin() override;

    void load();
    bool restoreSelected();
    // Removes for good what was deleted longer ago than the settings keep it.
    qint64 purgeExpired();
    QListWidget* list() const { return m_list; }

signals:
    void restored();

private:
    AppContext& m_ctx;
    const ListDefinition& m_definition;
    std::unique_ptr<Database> m_db;
    QListWidget* m_list = nullptr;
};

} // namespace shouju
