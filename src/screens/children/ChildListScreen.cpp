/*
 * Builds the settings of the child list screen: its captions, search definition and header, plus
 * the callbacks run when a row is opened, when a row's payment history button is pressed, when
 * results are exported and when any of the four extra buttons is pressed. Every callback captures
 * the context by reference, and the open callback also captures the screen registry by reference.
 * Both must therefore outlive any list screen built from the returned config.
 */
#include "screens/children/ChildListScreen.h"

#include "core/base/AppContext.h"
#include "core/reports/SearchExport.h"
#include "core/stores/ChildList.h"
#include "screens/children/ArrearsScreen.h"
#include "screens/children/AttendanceScreen.h"
#include "screens/children/ChildEditor.h"
#include "screens/children/FeePlansScreen.h"
#include "screens/children/PromotionDialog.h"
#include "screens/children/PaymentHistoryScreen.h"
#include "ui/ScreenHelpers.h"
#include "ui/ScreenRegistry.h"

namespace shouju {

ListScreenConfig childListConfig(AppContext& ctx, ScreenRegistry& screens)
{
    ListScreenConfig config;
    config.objectName = QStringLiteral("youList");
    config.caption = ctx.objectName + QStringLiteral("管理");
    config.keyLabel = QStringLiteral("查找>学号/班级/姓名/日期");
    config.showAllCaption = QStringLiteral("显示前100个");
    config.header = kChildListHeader;
    config.definition = &childListDefinition();
    // The editor's load() takes no key, so the current child id set here is the only key handed to
    // it. If the registry has no "youEdit" screen, nothing opens, but the current child has
    // already been changed.
    config.open = [&ctx, &screens](qint64 key) {
        ctx.currentChildId = key;
        auto* editor = screens.get<ChildEditor>(QStringLiteral("youEdit"));
        if (!editor)
            return;
        showScreen(editor, Qt::NonModal);
        editor->load();
        editor->setWindowTitle(QStringLiteral("查看"));
    };
    config.lineActionCaption = QStringLiteral("缴费记录");
    config.lineActionName = QStringLiteral("paymentHistoryButton");
    config.lineAction = [&ctx](qint64 key) {
        // Each click makes a fresh history screen. When load() fails, the screen is never shown
        // and deleteLater() disposes of it instead.
        auto* history = new PaymentHistoryScreen(ctx);
        if (history->load(key))
            showScreen(history, Qt::ApplicationModal);
        else
            history->deleteLater();
    };
    // Passes the database path with the id text, search key and target path unchanged, and returns
    // whatever exportChildSearch returns.
    config.exportTo = [&ctx](const QString& idText, const QString& key, const QString& path) {
        return exportChildSearch(ctx.databasePath, idText, key, path);
    };
    config.extraButtons.push_back({QStringLiteral("收费标准"), QStringLiteral("feePlansButton"),
                                   QStringLiteral("每个班级每月、每学期或一次性应收多少"), [&ctx] {
                                       // These window screens are created with new and shown
                                       // non-modally, then load() fills them after they appear.
                                       auto* plans = new FeePlansScreen(ctx);
                                       showScreen(plans, Qt::NonModal);
                                       plans->load();
                                   }});
    config.extraButtons.push_back({QStringLiteral("欠费名单"), QStringLiteral("arrearsButton"),
                                   QStringLiteral("还欠费的幼儿：按班级列出应收、已交、欠费；对账单和减免"), [&ctx] {
                                       auto* arrears = new ArrearsScreen(ctx);
                                       showScreen(arrears, Qt::NonModal);
                                       arrears->load();
                                   }});
    config.extraButtons.push_back({QStringLiteral("考勤"), QStringLiteral("attendanceButton"),
                                   QStringLiteral("按班级和月份记缺勤、病假、事假；伙食费退费结算"), [&ctx] {
                                       auto* attendance = new AttendanceScreen(ctx);
                                       showScreen(attendance, Qt::NonModal);
                                       attendance->load();
                                   }});
    config.extraButtons.push_back({QStringLiteral("升班"), QStringLiteral("promoteButton"),
                                   QStringLiteral("新学年全园升班：小班升中班、中班升大班、大班离园；可以预览，当天可以撤销"),
                                   [&ctx] {
                                       // The promotion dialog lives on the stack and exec() runs
                                       // it modally, so it is destroyed when the lambda returns.
                                       // When load() fails, exec() is skipped.
                                       PromotionDialog dialog(ctx);
                                       if (dialog.load())
                                           dialog.exec();
                                   }});
    return config;
}

} // namespace shouju
