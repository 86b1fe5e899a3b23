#include "core/stores/BackgroundSearch.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"

namespace shouju {

namespace {
// A small first batch shows lines at once; later ones are large so that a
// million lines cost few turns of the window's event loop.
constexpr int kFirstBatchRows = 1000;
constexpr int kBatchRows = 50000;
} // namespace

BackgroundSearch::BackgroundSearch(QString databasePath, const ListDefinition& definition,
                                   std::shared_ptr<const std::atomic<quint64>> latest)
    : m_path(std::move(databasePath)), m_definition(definition), m_latest(std::move(latest))
{
    qRegisterMetaType<shouju::ListBatch>();
}

BackgroundSearch::~BackgroundSearch() = default;

void BackgroundSearch::run(quint64 generation, const QString& idText, const QString& key)
{
    if (stale(generation))
        return; // a newer search is already waiting
    if (!m_db || !m_db->isOpen()) {
        m_db = std::make_unique<Database>(m_path);
        if (!m_db->open(nullptr)) {
            emit finished(generation, m_db->openFailure().number, m_db->openFailure().description);
            return;
        }
        // A scan that a newer search made useless stops at once.
        dialect::setInterruptCheck(m_db->connection(), [this] { return stale(m_running); });
    }
    m_running = generation;
    ListSearch search(m_db->connection(), m_definition);
    bool more = search.startKeys(idText, key);
    int lines = 0;
    for (int rows = kFirstBatchRows; more; rows = kBatchRows) {
        auto batch = std::make_shared<ListBatchData>();
        batch->lines.reserve(std::size_t(rows));
        more = search.fetchKeys(rows, batch->lines, &lines, &batch->sum);
        if (stale(generation)) {
            if (more)
                dialect::cancelRunning(m_db->connection());
            return;
        }
        if (!batch->lines.empty())
            emit batchReady(generation, batch);
    }
    if (stale(generation))
        return;
    if (search.failure().number != ErrNone)
        m_db->dropIfServer(); // the next search connects anew
    emit finished(generation, search.failure().number, search.failure().description);
}

void BackgroundSearch::shutdown()
{
    m_db.reset();
}

} // namespace shouju
