#include "core/print/ReceiptRenderer.h"

#include "core/base/PdfFile.h"

#include "core/base/AtomicFile.h"

#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace shouju {

namespace {

constexpr double kTwipsPerInch = 1440;
constexpr double kEmAscent = 0.88;            // of the em above the baseline, for CJK characters
constexpr double kVerticalLineSpacing = 1.15; // of the font's em, as the office's Song face sets it

// A font of the given points, for a painter scaled to twips on this device.
QFont twipFont(const LayoutElement& e, const QPaintDevice& device)
{
    QFont font(e.fontFamily);
    font.setPointSizeF(e.pointSize * kTwipsPerInch / device.logicalDpiY());
    font.setBold(e.bold);
    return font;
}

QPen rulePen(const LayoutElement& e)
{
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1, e.lineWidth) * ReceiptLayout::kTwipsPerLinePixel);
    pen.setStyle(e.dotted ? Qt::DotLine : Qt::SolidLine);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The client area of one receipt: twips scaled to the device, the block at its margins.
void paintPage(QPainter& painter, const ReceiptLayout& layout, const QPaintDevice& device,
               const PrintCalibration& calibration)
{
    painter.save();
    painter.scale(device.logicalDpiX() / kTwipsPerInch, device.logicalDpiY() / kTwipsPerInch);
    if (calibration.movesForm())
        painter.setTransform(calibration.transform(layout.blockOrigin), true);
    painter.translate(layout.blockOrigin);
    paintReceiptBlock(painter, layout, device);
    painter.restore();
}

// A font of the receipt's face at the given points.
QFont markFont(const ReceiptLayout& layout, double points, const QPaintDevice& device)
{
    LayoutElement e;
    e.fontFamily = layout.elements.empty() ? QStringLiteral("宋体") : layout.elements.front().fontFamily;
    e.pointSize = points;
    e.bold = true;
    return twipFont(e, device);
}

// Over the form's own texts, which stay readable beneath: 作废 across the
// block, 补打 in the free space left of 会计 at the foot.
void paintMarks(QPainter& painter, const ReceiptLayout& layout, const QPaintDevice& device)
{
    if (layout.reprint) {
        painter.setPen(Qt::black);
        painter.setFont(markFont(layout, 10.5, device));
        painter.drawText(QRectF(360, 4140, 1800, 300), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                         QStringLiteral("补打"));
    }
    if (layout.voided) {
        painter.save();
        const QRectF block = ReceiptLayout::blockRect();
        painter.translate(block.center());
        painter.rotate(-20);
        painter.setPen(QColor(0, 0, 0, 90));
        painter.setFont(markFont(layout, 110, device));
        painter.drawText(QRectF(-block.width() / 2, -block.height() / 2, block.width(), block.height()),
                         Qt::AlignCenter | Qt::TextDontClip, QStringLiteral("作废"));
        painter.restore();
    }
}

} // namespace

void paintReceiptBlock(QPainter& painter, const ReceiptLayout& layout, const QPaintDevice& device)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const LayoutElement& e : layout.elements) {
        switch (e.kind) {
        case LayoutElement::Kind::Label: {
            if (e.text.isEmpty())
                break;
            painter.setPen(Qt::black);
            painter.setFont(twipFont(e, device));
            painter.save();
            if (e.clip.isValid())
                painter.setClipRect(e.clip, Qt::IntersectClip);
            // Boxes are sized for the office's fonts, whose lines are tighter than
            // those of the CJK fonts here: text may reach a little outside its box.
            if (e.vertical) {
                // A box one character wide: the text runs down it one character per line.
                const double lineHeight = e.pointSize * 20 * kVerticalLineSpacing;
                double y = e.rect.top();
                for (const QChar c : e.text) {
                    painter.drawText(
                        QRectF(e.rect.left() - lineHeight, y, e.rect.width() + 2 * lineHeight, lineHeight),
                        Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextDontClip, QString(c));
                    y += lineHeight;
                }
            } else {
                // Sit the characters' em box at the top of the box, as the Song face does,
                // rather than the taller ascent of the fonts here.
                const double em = e.pointSize * 20;
                const double rise =
                    std::max(0.0, QFontMetricsF(painter.font(), &device).ascent() - kEmAscent * em);
                // One line, as on the office's form; the clip ends what does not fit.
                painter.drawText(e.rect.translated(0, -rise), int(e.alignment) | Qt::TextDontClip |
                                                                  Qt::TextSingleLine,
                                 e.text);
            }
            painter.restore();
            break;
        }
        case LayoutElement::Kind::Line:
            painter.setPen(rulePen(e));
            painter.drawLine(e.line);
            break;
        case LayoutElement::Kind::Rectangle:
            painter.setPen(rulePen(e));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(e.rect);
            break;
        }
    }
    paintMarks(painter, layout, device);
    painter.restore();
}

bool renderReceiptPages(QPagedPaintDevice& device, const std::vector<ReceiptLayout>& layouts,
                        const PageProgress& progress, const PrintCalibration& calibration)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    for (std::size_t i = 0; i < layouts.size(); ++i) {
        if (i > 0 && !device.newPage())
            return false;
        paintPage(painter, layouts[i], device, calibration);
        if (progress && !progress(int(i + 1))) {
            painter.end();
            return false;
        }
    }
    return painter.end();
}

Status exportReceiptsPdf(const std::vector<ReceiptLayout>& layouts, const QString& path, const PageProgress& progress)
{
    return writePdfFile(path, {}, [&](QPdfWriter& writer) {
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        return renderReceiptPages(writer, layouts, progress);
    });
}

bool renderReceiptPage(QPaintDevice& device, const ReceiptLayout& layout, const PrintCalibration& calibration)
{
    QPainter painter;
    if (!painter.begin(&device))
        return false;
    paintPage(painter, layout, device, calibration);
    return painter.end();
}

QImage renderReceiptImage(const ReceiptLayout& layout, int dotsPerInch)
{
    const double scale = dotsPerInch / kTwipsPerInch;
    QImage image(qRound(ReceiptLayout::kClientWidth * scale), qRound(ReceiptLayout::kClientHeight * scale),
                 QImage::Format_RGB32);
    const int dotsPerMeter = qRound(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    renderReceiptPage(image, layout);
    return image;
}

Status exportReceiptPdf(const ReceiptLayout& layout, const QString& path)
{
    return exportReceiptsPdf({layout}, path, {});
}

} // namespace shouju
