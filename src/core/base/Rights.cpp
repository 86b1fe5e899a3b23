#include "core/base/Rights.h"

#include "core/base/AppContext.h"

namespace shouju {

namespace role {

const QStringList& all()
{
    static const QStringList roles = {kAdministrator, kCashier, kViewer};
    return roles;
}

QString of(const QString& stored)
{
    const QString trimmed = stored.trimmed();
    return trimmed.isEmpty() ? kAdministrator : trimmed;
}

} // namespace role

bool roleMay(const QString& role, Right right)
{
    if (role == role::kAdministrator)
        return true;
    switch (right) {
    case Right::ReadLists:
        return role == role::kCashier || role == role::kViewer;
    case Right::IssueReceipts:
    case Right::PrintReceipts:
    case Right::VoidReceipts:
    case Right::CloseOwnDay:
        return role == role::kCashier;
    default:
        return false;
    }
}

QString currentRole(const AppContext& ctx)
{
    // Without a login in this run (the login switched off; with it on, nothing
    // opens before one) the program is as it always was.
    if (ctx.loginState.trimmed().isEmpty())
        return role::kAdministrator;
    return role::of(ctx.loggedInRole);
}

bool may(const AppContext& ctx, Right right)
{
    return roleMay(currentRole(ctx), right);
}

} // namespace shouju
