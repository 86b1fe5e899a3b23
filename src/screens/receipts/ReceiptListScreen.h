#pragma once

#include "ui/ListScreen.h"

namespace shouju {

class ScreenRegistry;

// The receipt list (danList): the list screen searching receipts; a double-click
// shows the receipt in the print form.
ListScreenConfig receiptListConfig(AppContext& ctx, ScreenRegistry& screens);

// "批量打印…": every receipt of the search, after a question that states their
// number, on the default printer as one job or into one PDF, with progress.
void printSearch(AppContext& ctx, const QString& idText, const QString& key);

} // namespace shouju
