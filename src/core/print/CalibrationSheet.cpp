/*
 * Draws the calibration sheet and its on-screen preview in twips, the receipt layout's unit, by
 * scaling the painter by the device's logical DPI over 1440. paintCalibrationSheet lays the
 * calibration's transform over the whole sheet. It draws rulers and crosshairs in client-area
 * twips, then translates to blockOrigin for the outlines and caption. renderCalibrationSheet and
 * calibrationSheetImage only supply the device. calibrationPreview draws the outlines without the
 * calibration and passes a labels-only copy to renderReceiptPage, so only the texts move.
 */
#include "core/print/CalibrationSheet.h"

#include "core/print/ReceiptRenderer.h"

#include <QPainter>

#include <cmath>

namespace shouju {

namespace {

constexpr double kTwipsPerInch = 1440;
constexpr double kTwipsPerMillimetre = kTwipsPerInch / 25.4;

// The painter is already scaled to twips, so the point size is multiplied by 1440 over the DPI to
// come out at the requested size; at 96 dpi, 6 pt is set as 90. A form with no elements falls back
// to 宋体.
QFont sheetFont(const ReceiptLayout& form, double points, const QPaintDevice& device)
{
    QFont font(form.elements.empty() ? QStringLiteral("宋体") : form.elements.front().fontFamily);
    font.setPointSizeF(points * kTwipsPerInch / device.logicalDpiY());
    return font;
}

// The width in millimetres becomes twips, so 0.1 mm is about 5.7 twips; flat caps and mitred joins
// keep each line ending at its own coordinates.
QPen sheetPen(double millimetres, const QColor& colour = Qt::black)
{
    QPen pen(colour);
    pen.setWidthF(millimetres * kTwipsPerMillimetre);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

// A twip position in millimetres with one decimal: 1440 twips reads 25.4.
QString place(double twips)
{
    return QString::number(twips / kTwipsPerMillimetre, 'f', 1);
}

// Ticks every millimetre, longer every 5 and numbered every 10, from the page's edge inwards.
void paintRulers(QPainter& painter, const ReceiptLayout& form, const QPaintDevice& device, QSizeF area)
{
    painter.setPen(sheetPen(0.1));
    painter.setFont(sheetFont(form, 6, device));
    // Tick length in twips: 4 mm at every tenth millimetre, 2.5 mm at every fifth, else 1.5 mm;
    // millimetre 15 gets 2.5 mm, about 141.7 twips.
    const auto tick = [](int mm) { return (mm % 10 == 0 ? 4.0 : mm % 5 == 0 ? 2.5 : 1.5) * kTwipsPerMillimetre; };
    // The ruler stops at the last whole millimetre inside area; the 0 mark gets a tick but no
    // number, since both rulers meet there.
    for (int mm = 0; mm * kTwipsPerMillimetre <= area.width(); ++mm) {
        const double x = mm * kTwipsPerMillimetre;
        painter.drawLine(QLineF(x, 0, x, tick(mm)));
        if (mm % 10 == 0 && mm > 0)
            painter.drawText(QRectF(x + 15, 3 * kTwipsPerMillimetre, 600, 200), Qt::AlignLeft | Qt::AlignTop,
                             QString::number(mm));
    }
    for (int mm = 0; mm * kTwipsPerMillimetre <= area.height(); ++mm) {
        const double y = mm * kTwipsPerMillimetre;
        painter.drawLine(QLineF(0, y, tick(mm), y));
        if (mm % 10 == 0 && mm > 0)
            painter.drawText(QRectF(3 * kTwipsPerMillimetre, y + 15, 600, 200), Qt::AlignLeft | Qt::AlignTop,
                             QString::number(mm));
    }
}

// Each cross has 4 mm arms and a 1.5 mm circle. Its place is written 1 mm below it and 2 mm to the
// side.
void paintCrosshairs(QPainter& painter, const ReceiptLayout& form, const QPaintDevice& device)
{
    const double arm = 4 * kTwipsPerMillimetre;
    painter.setFont(sheetFont(form, 7, device));
    for (const QPointF& p : crosshairPoints(form)) {
        painter.setPen(sheetPen(0.1));
        painter.drawLine(QLineF(p.x() - arm, p.y(), p.x() + arm, p.y()));
        painter.drawLine(QLineF(p.x(), p.y() - arm, p.x(), p.y() + arm));
        painter.drawEllipse(p, 1.5 * kTwipsPerMillimetre, 1.5 * kTwipsPerMillimetre);
        // Beside the cross, on the side away from the form's right edge.
        const bool leftOfIt = p.x() > form.blockOrigin.x() + ReceiptLayout::kBlockWidth / 2;
        // 3000 twips, about 53 mm, leaves room for the place text; when aligned right, the text
        // ends 2 mm left of the cross.
        const double width = 3000;
        const double x = leftOfIt ? p.x() - 2 * kTwipsPerMillimetre - width : p.x() + 2 * kTwipsPerMillimetre;
        painter.drawText(QRectF(x, p.y() + 1 * kTwipsPerMillimetre, width, 200),
                         (leftOfIt ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                         QStringLiteral("(%1, %2) mm").arg(place(p.x()), place(p.y())));
    }
}

// The form's own boxes, in twips of the block.
void paintOutlines(QPainter& painter, const ReceiptLayout& form, const QPen& pen)
{
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const QRectF& r : formOutlines(form))
        painter.drawRect(r);
    // The rules of the fee grid and under the title, as thin as the pen allows.
    QPen rule = pen;
    // Half the outline pen, so the sheet's 0.2 mm outlines get 0.1 mm rules.
    rule.setWidthF(pen.widthF() / 2);
    painter.setPen(rule);
    for (const LayoutElement& e : form.elements)
        if (e.kind == LayoutElement::Kind::Line)
            painter.drawLine(e.line);
}

} // namespace

// The block rectangle always comes first. Rectangles follow, and Labels only when they have a
// valid designRect; Line elements are left to paintOutlines.
std::vector<QRectF> formOutlines(const ReceiptLayout& form)
{
    std::vector<QRectF> boxes{ReceiptLayout::blockRect()};
    for (const LayoutElement& e : form.elements) {
        if (e.kind == LayoutElement::Kind::Rectangle)
            boxes.push_back(e.rect);
        else if (e.kind == LayoutElement::Kind::Label && e.designRect.isValid())
            boxes.push_back(e.designRect);
    }
    return boxes;
}

std::array<QPointF, 3> crosshairPoints(const ReceiptLayout& form)
{
    const QPointF origin = form.blockOrigin;
    const LayoutElement* underTitle = form.find(QStringLiteral("Line1"));
    const LayoutElement* border = form.find(QStringLiteral("Shape1"));
    // Without Line1 or Shape1, all three crosses fall on the block origin.
    if (!underTitle || !border)
        return {origin, origin, origin};
    // Element coordinates are relative to the block, so the origin is added to reach client-area
    // twips.
    return {origin + underTitle->line.p1(), origin + border->rect.topLeft(), origin + border->rect.bottomRight()};
}

void paintCalibrationSheet(QPainter& painter, const QPaintDevice& device, const ReceiptLayout& form,
                           const QString& printerName, const PrintCalibration& calibration)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(device.logicalDpiX() / kTwipsPerInch, device.logicalDpiY() / kTwipsPerInch);
    // Along the form's own area, within the paper.
    const QSizeF area(std::min<double>(device.width() * kTwipsPerInch / device.logicalDpiX(), ReceiptLayout::kClientWidth),
                      std::min<double>(device.height() * kTwipsPerInch / device.logicalDpiY(), ReceiptLayout::kClientHeight));
    // Combined with the twip scale rather than replacing it, so the rulers and crosses also move
    // with the calibration.
    painter.setTransform(calibration.transform(form.blockOrigin), true);
    paintRulers(painter, form, device, area);
    paintCrosshairs(painter, form, device);
    // A nested save, so the block translation ends before the outer restore undoes the scale and
    // transform.
    painter.save();
    painter.translate(form.blockOrigin);
    paintOutlines(painter, form, sheetPen(0.2));
    painter.setPen(Qt::black);
    painter.setFont(sheetFont(form, 9, device));
    painter.drawText(QRectF(0, ReceiptLayout::kBlockHeight + 120, ReceiptLayout::kBlockWidth, 300),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QStringLiteral("打印测试页  打印机：%1  %2").arg(printerName, calibration.describe()));
    painter.restore();
    painter.restore();
}

bool renderCalibrationSheet(QPagedPaintDevice& device, const ReceiptLayout& form, const QString& printerName,
                            const PrintCalibration& calibration)
{
    QPainter painter;
    // Returns false when painting cannot start; otherwise the result of end.
    if (!painter.begin(&device))
        return false;
    paintCalibrationSheet(painter, device, form, printerName, calibration);
    return painter.end();
}

namespace {

// 210 mm at 300 dpi gives 2480 pixels. Setting dots per metre makes the image report that DPI,
// which paintCalibrationSheet uses for its scaling. The fill is needed because a new QImage starts
// uninitialised.
QImage whitePage(QSizeF millimetres, int dotsPerInch)
{
    QImage image(qRound(millimetres.width() / 25.4 * dotsPerInch), qRound(millimetres.height() / 25.4 * dotsPerInch),
                 QImage::Format_RGB32);
    const int dotsPerMeter = qRound(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    return image;
}

} // namespace

QImage calibrationSheetImage(const ReceiptLayout& form, const QString& printerName,
                             const PrintCalibration& calibration, QSizeF pageMillimetres, int dotsPerInch)
{
    QImage image = whitePage(pageMillimetres, dotsPerInch);
    QPainter painter(&image);
    paintCalibrationSheet(painter, image, form, printerName, calibration);
    return image;
}

QImage calibrationPreview(const ReceiptLayout& sample, const PrintCalibration& calibration, int dotsPerInch)
{
    const double mmPerTwip = 25.4 / kTwipsPerInch;
    // The page is as wide as the client area and leaves the block's top margin again below it.
    QImage image = whitePage(QSizeF(ReceiptLayout::kClientWidth * mmPerTwip,
                                    (sample.blockOrigin.y() * 2 + ReceiptLayout::kBlockHeight) * mmPerTwip),
                             dotsPerInch);
    {
        // This painter is scoped, so it ends before renderReceiptPage paints on the same image; a
        // device takes only one active painter.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(dotsPerInch / kTwipsPerInch, dotsPerInch / kTwipsPerInch);
        painter.translate(sample.blockOrigin);
        paintOutlines(painter, sample, sheetPen(0.3, QColor(150, 180, 220)));
    }
    // Only the texts, as they come out of the printer: the form's rules are on the paper already.
    ReceiptLayout texts = sample;
    // Only Label elements remain in the copy; sample itself keeps every element.
    std::erase_if(texts.elements, [](const LayoutElement& e) { return e.kind != LayoutElement::Kind::Label; });
    renderReceiptPage(image, texts, calibration);
    return image;
}

} // namespace shouju
