/*
 * Checks the current role for the right; on refusal it writes 拒绝操作 to the activity log with the
 * action and role, tells the clerk the same, and returns false.
 */
#include "ui/Permission.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/stores/ActivityLog.h"

namespace shouju {

bool permitted(AppContext& ctx, Right right, const QString& what)
{
    if (may(ctx, right))
        return true;
    const QString role = currentRole(ctx);
    logActivity(ctx.databasePath, activityStamp(ctx.clock->now(), ctx.loggedInUser),
                {QStringLiteral("拒绝操作"), 0, QStringLiteral("%1（%2）").arg(what, role)});
    ctx.prompter->inform(QStringLiteral("“%1”不在您的权限内（%2）。如需要，请找管理员。").arg(what, role));
    return false;
}

} // namespace shouju
