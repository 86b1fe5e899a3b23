#pragma once

#include "core/print/PrintCalibration.h"
#include "core/print/ReceiptLayout.h"

#include <QImage>
#include <QPagedPaintDevice>

#include <array>
#include <vector>

class QPainter;

namespace shouju {

// The boxes of the form, in twips of the receipt block: the block itself, the
// fee grid's border and every field as the form gives it. The sheet adds the rules.
std::vector<QRectF> formOutlines(const ReceiptLayout& form);

// Where the sheet's three crosshairs stand, in twips of the client area: the
// left end of the rule under the title and the fee grid's top-left and bottom-right corners.
std::array<QPointF, 3> crosshairPoints(const ReceiptLayout& form);

// The calibration sheet on the device's page: the outlines, a millimetre ruler
// along the top and the left edge, the crosshairs with their places, and the
// printer and its calibration in the bottom-left corner; everything where the
// calibration puts the form, so that it is laid over a pre-printed one.
void paintCalibrationSheet(QPainter& painter, const QPaintDevice& device, const ReceiptLayout& form,
                           const QString& printerName, const PrintCalibration& calibration);
bool renderCalibrationSheet(QPagedPaintDevice& device, const ReceiptLayout& form, const QString& printerName,
                            const PrintCalibration& calibration);
QImage calibrationSheetImage(const ReceiptLayout& form, const QString& printerName,
                             const PrintCalibration& calibration, QSizeF pageMillimetres, int dotsPerInch);

// What the calibration screen shows: the pre-printed form's outlines in grey
// where they are, and the receipt's texts where the printer will put them.
QImage calibrationPreview(const ReceiptLayout& sample, const PrintCalibration& calibration, int dotsPerInch);

} // namespace shouju
