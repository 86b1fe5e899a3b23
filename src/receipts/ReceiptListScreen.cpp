/*
 * Builds the settings of the 管理收据 list screen over the receipt list definition. Opening a row
 * shows that receipt in the print form, and export hands the search to exportReceiptSearch.
 */
#include "receipts/ReceiptListScreen.h"

#include "reports/SearchExport.h"

#include "app/ScreenRegistry.h"
#include "common/AppContext.h"
#include "receipts/ReceiptList.h"
#include "receipts/ReceiptPrintForm.h"

namespace shouju {

ListScreenConfig receiptListConfig(AppContext& ctx, ScreenRegistry& screens)
{
    ListScreenConfig config;
    config.objectName = QStringLiteral("danList");
    config.caption = QStringLiteral("管理收据");
    config.keyLabel = QStringLiteral("查找>单号/班级/姓名/日期/学号");
    config.showAllCaption = QStringLiteral("显示前100条");
    config.header = kReceiptListHeader;
    config.definition = &receiptListDefinition();
    config.totalsWithAmount = true;
    config.searchOnLoad = true;
    config.logSearches = true;
    // ctx and screens are captured by reference, so both must outlive the screen using this
    // config.
    config.open = [&ctx, &screens](qint64 key) {
        // The key is stored in the shared context before the form is found, shown and loaded.
        ctx.currentReceiptId = key;
        auto* form = screens.get<ReceiptPrintForm>(QStringLiteral("showform"));
        // Without a form registered as showform, nothing opens, though the key is already set.
        if (!form)
            return;
        form->show();
        form->setWindowTitle(QStringLiteral("查看收据"));
        form->load();
        form->raise();
    };
    config.exportTo = [&ctx](const QString& idText, const QString& key, const QString& path) {
        return exportReceiptSearch(ctx.databasePath, ctx.settingsPath, idText, key, path);
    };
    return config;
}

} // namespace shouju
