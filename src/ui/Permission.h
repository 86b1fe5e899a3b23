#pragma once

#include "core/base/Rights.h"

namespace shouju {

struct AppContext;

// The check an action makes before it does anything: allowed, or the clerk is
// told why not, the refusal goes into the activity log, and the action does nothing.
// what: the action in the clerk's words ("删除收据").
bool permitted(AppContext& ctx, Right right, const QString& what);

} // namespace shouju
