/*
 * Holds the clerk-facing steps for voiding, reversing and deleting receipts. Each function checks
 * the right, asks the clerk, then calls ReceiptStore, and each failure is both shown and logged
 * through tell. Voiding and reversing return a result the caller can act on. The delete question
 * only builds the text of the confirmation; the deletion itself is not done here.
 */
#include "screens/receipts/ReceiptActions.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/base/Settings.h"
#include "core/stores/SaveKeys.h"
#include "core/stores/ReceiptStore.h"
#include "ui/Permission.h"

namespace shouju {

namespace {

// Every failure from these actions is logged under this one tag.
const QString kTag = QStringLiteral("receiptState");

// The failure goes to the error log as well as to the clerk.
void tell(AppContext& ctx, const QString& what, const Failure& failure)
{
    ctx.prompter->inform(what + plainReason(failure.description));
    ActionErrors errors;
    errors.fail(failure);
    // Each call writes a single-failure log entry stamped with the clock's current time.
    ErrLog(ctx.logPath, kTag, errors, ctx.clock->now());
}

} // namespace

bool voidReceiptsAsked(AppContext& ctx, const std::vector<qint64>& ids)
{
    if (!permitted(ctx, Right::VoidReceipts, QStringLiteral("作废收据")))
        return false;
    // Permission is checked before the empty selection, so a clerk without the right is refused
    // even with nothing selected.
    if (ids.empty()) {
        ctx.prompter->inform(QStringLiteral("请先在列表中选中要作废的收据。"));
        return false;
    }
    Database db(ctx.databasePath);
    if (!db.open(ctx.prompter)) {
        tell(ctx, QStringLiteral("没有作废："), db.openFailure());
        return false;
    }
    ReceiptStore store(db.connection());
    // One receipt is named as 红冲 names it, so that the clerk sees which paper goes.
    QString which = QStringLiteral("这 %1 张收据").arg(ids.size());
    // With several receipts the question only gives a count. If the single receipt cannot be
    // loaded, it falls back to a plain "this receipt".
    if (ids.size() == 1) {
        const auto receipt = store.load(ids.front());
        which = receipt ? QStringLiteral("收据 %1（%2，合计 %3）").arg(receipt->DanHao, receipt->XinName, receipt->zongE)
                        : QStringLiteral("这张收据");
    }
    const QString reason = ctx.prompter->askText(
        QStringLiteral("作废收据"),
        QStringLiteral("作废后%1仍然保留，单号不再使用，金额不再计入任何合计。\n请写明作废的原因：").arg(which));
    // A reason of spaces only counts as no reason, and a cancelled prompt is treated the same way.
    if (reason.trimmed().isEmpty()) {
        ctx.prompter->inform(QStringLiteral("没有作废：作废要写明原因。"));
        return false;
    }
    store.setSaveKey(savekeys::make()); // a void whose answer was lost is asked after by it
    const Status voided = store.voidReceipts(ids, reason, activityStamp(ctx.clock->now(), ctx.loggedInUser));
    if (!voided) {
        tell(ctx, QStringLiteral("没有作废："), voided.asFailure());
        return false;
    }
    return true;
}

qint64 reverseReceiptAsked(AppContext& ctx, qint64 id)
{
    // Reversing needs the same right as voiding. Every failure path returns 0, which callers read
    // as "no receipt made".
    if (!permitted(ctx, Right::VoidReceipts, QStringLiteral("红冲收据")))
        return 0;
    Database db(ctx.databasePath);
    if (!db.open(ctx.prompter)) {
        tell(ctx, QStringLiteral("没有红冲："), db.openFailure());
        return 0;
    }
    ReceiptStore store(db.connection());
    const auto original = store.load(id);
    if (!original) {
        ctx.prompter->inform(QStringLiteral("没找到此ID"));
        return 0;
    }
    if (!ctx.prompter->askYesNo(QStringLiteral("红冲收据"),
                                QStringLiteral("为收据 %1（%2，合计 %3）开一张金额相反的红冲收据吗？\n"
                                               "两张收据都保留，合计相互抵消。")
                                    .arg(original->DanHao, original->XinName, original->zongE)))
        return 0;
    QString number;
    store.setSaveKey(savekeys::make());
    // The reversing receipt gets its amount in words from the current capital style in settings.
    store.setCapitalStyle(capitalStyle(ctx.settingsPath));
    const SaveOutcome made = store.reverseReceipt(id, activityStamp(ctx.clock->now(), ctx.loggedInUser), &number);
    if (made.kind != SaveOutcome::Saved) {
        tell(ctx, QStringLiteral("没有红冲："), Failure{ErrDatabase, made.message});
        return 0;
    }
    ctx.prompter->inform(QStringLiteral("已开出红冲收据 %1。").arg(number));
    // The new reversing receipt's key is returned, not the original's.
    return made.id;
}

QString deleteReceiptsQuestion(AppContext& ctx, const std::vector<qint64>& ids)
{
    const QString plain = QStringLiteral("是否确认【删除所选中的记录】");
    Database db(ctx.databasePath);
    // With no prompter, a database that cannot be opened gives no message, only the plain
    // question.
    if (!db.open(nullptr))
        return plain;
    ReceiptStore store(db.connection());
    QStringList printed;
    for (const ReceiptStore::Printable& receipt : store.loadForPrinting(ids))
        if (receipt.status.printCount > 0)
            printed << receipt.record.DanHao;
    if (printed.isEmpty())
        return plain;
    // At most ten numbers are named. Example: 12 printed receipts name the first 10 followed by "
    // 等", while the count still says 12.
    const qsizetype shown = std::min<qsizetype>(printed.size(), 10);
    QString names = printed.mid(0, shown).join(QStringLiteral("、"));
    if (printed.size() > shown)
        names += QStringLiteral(" 等");
    return QStringLiteral("所选收据中有 %1 张已经打印过（%2）。\n打印过的收据是收款的凭证，一般应当“作废”而不是删除；"
                          "删除后它的单号仍然保留，不会再用。\n\n%3")
        .arg(printed.size())
        .arg(names, plain);
}

} // namespace shouju
