#pragma once

#include "core/base/Result.h"

#include <QPdfWriter>

#include <functional>

namespace shouju {

// A PDF written beside path at 1200 dots per inch and put in place whole,
// readable by its owner only like every other export; paint sets the pages
// and draws them, false when it could not. Nothing is left when it fails.
Status writePdfFile(const QString& path, const QString& title, const std::function<bool(QPdfWriter&)>& paint);

} // namespace shouju
