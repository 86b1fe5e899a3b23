/*
 * Turns receipt keys into print layouts, whether the keys are given directly or found by a
 * receipt-list search. Both public functions open their own Database and stop with its open
 * failure when it cannot open. They then hand the connection to layoutsOn, which reads the layout
 * settings once and builds and marks one layout for each receipt the store loads. searchLayouts
 * first runs the search over that same connection and keeps the DanBiaoID of each row as a key.
 */
#include "core/print/BatchReceipts.h"

#include "core/data/Database.h"
#include "core/stores/ListSearch.h"
#include "core/stores/ReceiptList.h"
#include "core/stores/ReceiptStore.h"

namespace shouju {

namespace {

// A store error fills failure, but the layouts built before it are still returned, so callers must
// check failure and not only an empty result.
std::vector<ReceiptLayout> layoutsOn(const QSqlDatabase& db, const QString& settingsPath,
                                     const std::vector<qint64>& keys, Failure* failure)
{
    std::vector<ReceiptLayout> layouts;
    const LayoutSettings settings = LayoutSettings::read(settingsPath);
    ReceiptStore store(db);
    for (const ReceiptStore::Printable& receipt : store.loadForPrinting(keys)) {
        ReceiptLayout layout = buildReceiptLayout(settings, ReceiptTexts::from(receipt.record));
        markReceiptLayout(layout, receipt.id, receipt.status, settings);
        layouts.push_back(std::move(layout));
    }
    if (store.errors().pending())
        *failure = store.errors().last();
    return layouts;
}

} // namespace

std::vector<ReceiptLayout> searchLayouts(const QString& databasePath, const QString& settingsPath,
                                         const QString& idText, const QString& key, Failure* failure)
{
    Database db(databasePath);
    if (!db.open(nullptr)) {
        *failure = db.openFailure();
        return {};
    }
    std::vector<qint64> keys;
    {
        ListSearch search(db.connection(), receiptListDefinition());
        QStringList values;
        // Only DanBiaoID is asked for, so values[0] is the receipt key; a value that does not read
        // as a number becomes 0.
        if (search.startWith(idText, key, {QStringLiteral("DanBiaoID")}))
            while (search.nextRow(values))
                keys.push_back(values[0].toLongLong());
        // A search that fails part-way throws away the keys gathered so far and returns nothing.
        if (search.failure().number != ErrNone) {
            *failure = search.failure();
            return {};
        }
    }
    // The receipts over the search's own connection: a server's connection costs several round trips.
    return layoutsOn(db.connection(), settingsPath, keys, failure);
}

std::vector<ReceiptLayout> receiptLayouts(const QString& databasePath, const QString& settingsPath,
                                          const std::vector<qint64>& keys, Failure* failure)
{
    Database db(databasePath);
    if (!db.open(nullptr)) {
        *failure = db.openFailure();
        return {};
    }
    return layoutsOn(db.connection(), settingsPath, keys, failure);
}

} // namespace shouju
