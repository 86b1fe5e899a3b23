#pragma once

#include <QByteArray>
#include <QSizeF>

namespace shouju {

// Qt writes a PDF's pages in whole points, which on tractor-fed paper adds up
// page after page. This sets every page's box to the exact size, keeping its
// top edge where Qt anchors its drawing, in the same number of bytes so that
// the file's cross-reference table stays right. False when a page's box is not
// the one Qt writes.
bool setExactPageSize(QByteArray& pdf, QSizeF points);

} // namespace shouju
