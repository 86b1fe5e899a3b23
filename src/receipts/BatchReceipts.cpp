/*
 * Builds printable receipt layouts for a batch. searchLayouts runs the receipt list search to
 * collect the matching keys, closes its connection, then hands the keys to receiptLayouts.
 * receiptLayouts opens the file again, loads those receipts and lays each one out with the saved
 * settings. Errors come back through failure, which must not be null when an open, search or load
 * fails.
 */
#include "receipts/BatchReceipts.h"

#include "data/Database.h"
#include "data/ListSearch.h"
#include "receipts/ReceiptList.h"
#include "receipts/ReceiptStore.h"

namespace shouju {

std::vector<ReceiptLayout> searchLayouts(const QString& databasePath, const QString& settingsPath,
                                         const QString& idText, const QString& key, Failure* failure)
{
    std::vector<ReceiptLayout> layouts;
    Database db(databasePath);
    if (!db.open(nullptr)) {
        *failure = db.openFailure();
        return layouts;
    }
    ListSearch search(db.connection(), receiptListDefinition());
    std::vector<qint64> keys;
    QStringList values;
    // Only the key column is asked for, so values[0] is the key. With neither id nor key, the
    // search's default row limit applies here too.
    if (search.startWith(idText, key, {QStringLiteral("DanBiaoID")}))
        while (search.nextRow(values))
            keys.push_back(values[0].toLongLong());
    // An id that is not a whole number yields no keys and no failure, so the call goes on to
    // receiptLayouts with an empty list.
    if (search.failure().number != ErrNone) {
        *failure = search.failure();
        return layouts;
    }
    db.close();
    return receiptLayouts(databasePath, settingsPath, keys, failure);
}

std::vector<ReceiptLayout> receiptLayouts(const QString& databasePath, const QString& settingsPath,
                                          const std::vector<qint64>& keys, Failure* failure)
{
    std::vector<ReceiptLayout> layouts;
    Database db(databasePath);
    if (!db.open(nullptr)) {
        *failure = db.openFailure();
        return layouts;
    }
    const LayoutSettings settings = LayoutSettings::read(settingsPath);
    ReceiptStore store(db.connection());
    for (const ReceiptStore::Printable& receipt : store.loadForPrinting(keys)) {
        ReceiptLayout layout = buildReceiptLayout(settings, ReceiptTexts::from(receipt.record));
        markReceiptLayout(layout, receipt.id, receipt.status, settings);
        layouts.push_back(std::move(layout));
    }
    // failure is written only when the store has an error pending. Layouts built before the error
    // are still returned.
    if (store.errors().pending())
        *failure = store.errors().last();
    return layouts;
}

} // namespace shouju
