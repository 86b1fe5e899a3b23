#pragma once

#include "ui/ListScreen.h"

namespace shouju {

class ScreenRegistry;

// The child list (youList): the list screen searching the register; a
// double-click opens the child in the child editor.
ListScreenConfig childListConfig(AppContext& ctx, ScreenRegistry& screens);

} // namespace shouju
