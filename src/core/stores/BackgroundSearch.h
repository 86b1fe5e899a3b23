#pragma once

#include "core/stores/ListSearch.h"

#include <QObject>

#include <atomic>
#include <memory>

namespace shouju {

class Database;

// Lines found by the search thread, with the sum of their amounts; handed to
// the window without copying.
struct ListBatchData
{
    std::vector<ListLine> lines;
    Money sum;
};
using ListBatch = std::shared_ptr<ListBatchData>;

// Runs a list screen's searches on a thread of its own, with a connection of
// its own, and hands the lines' keys over in batches; a newer search stops an older
// one, even in the middle of a long scan.
class BackgroundSearch : public QObject
{
    Q_OBJECT
public:
    BackgroundSearch(QString databasePath, const ListDefinition& definition,
                     std::shared_ptr<const std::atomic<quint64>> latest);
    ~BackgroundSearch() override;

public slots:
    void run(quint64 generation, const QString& idText, const QString& key);
    // Closes the connection; call on the search's own thread before it ends.
    void shutdown();

signals:
    void batchReady(quint64 generation, const shouju::ListBatch& batch);
    void finished(quint64 generation, int errorNumber, const QString& errorText);

private:
    bool stale(quint64 generation) const { return m_latest->load() != generation; }

    QString m_path;
    const ListDefinition& m_definition;
    std::shared_ptr<const std::atomic<quint64>> m_latest;
    std::unique_ptr<Database> m_db;
    quint64 m_running = 0;
};

} // namespace shouju

Q_DECLARE_METATYPE(shouju::ListBatch)
