#pragma once

#include "app/ListScreen.h"

namespace shouju {

class ScreenRegistry;

// The receipt list (danList): the list screen searching receipts; a double-click
// shows the receipt in the print form.
ListScreenConfig receiptListConfig(AppContext& ctx, ScreenRegistry& screens);

} // namespace shouju
