/*
 * Keeps one printer's correction of where the receipt form lands on paper, and of the continuous
 * paper it is fed, in that printer's own settings section. Both read and write pass through
 * bounded, so values loaded or stored stay within the struct's ranges, rounded to tenths.
 * transform turns the offsets and scale into a twips QTransform about the form's origin, and
 * describe renders the same values as one line.
 */
#include "core/print/PrintCalibration.h"

#include "core/base/Settings.h"
#include "core/text/NumberText.h"

#include <algorithm>
#include <cmath>

namespace shouju {

namespace {

const QString kOffsetX = QStringLiteral("左右偏移");
const QString kOffsetY = QStringLiteral("上下偏移");
const QString kScale = QStringLiteral("缩放");
const QString kPaperWidth = QStringLiteral("纸宽");
const QString kPaperHeight = QStringLiteral("纸高");
const QString kReceiptPrinter = QStringLiteral("收据打印机");

// 1440 twips per inch over 25.4 mm per inch, about 56.69, so a 3 mm offset moves the form about
// 170 twips.
constexpr double kTwipsPerMillimetre = 1440 / 25.4;

double tenths(double millimetres)
{
    // Rounds to the nearest tenth: 2.46 becomes 2.5 and -1.04 becomes -1.0.
    return std::round(millimetres * 10) / 10;
}

QString millimetres(double value)
{
    return QString::number(value, 'f', 1);
}

QString signedMillimetres(double value)
{
    return (value > 0 ? QStringLiteral("+") : value < 0 ? QStringLiteral("−") : QString()) +
           millimetres(std::abs(value));
}

} // namespace

QSizeF PrintCalibration::paperSize() const
{
    if (!continuous())
        return {};
    // Only a height makes the paper continuous; a width of 0 then falls back to kContinuousWidth,
    // so 0 × 280 gives 241 × 280.
    return {paperWidth > 0 ? paperWidth : kContinuousWidth, paperHeight};
}

PrintCalibration PrintCalibration::bounded() const
{
    PrintCalibration c = *this;
    // Out-of-range values are clamped rather than rejected: an offset of 42.37 becomes 30.0 and a
    // scale of 97 becomes 98.0.
    c.offsetX = tenths(std::clamp(offsetX, -kMaxOffset, kMaxOffset));
    c.offsetY = tenths(std::clamp(offsetY, -kMaxOffset, kMaxOffset));
    c.scale = tenths(std::clamp(scale, kMinScale, kMaxScale));
    // Paper narrower than a receipt or taller than a sheet of A3 is a slip of the keys.
    c.paperWidth = paperWidth >= 50 && paperWidth <= 500 ? tenths(paperWidth) : 0;
    c.paperHeight = paperHeight >= 50 && paperHeight <= 500 ? tenths(paperHeight) : 0;
    return c;
}

QString calibrationSection(const QString& printerName)
{
    // A section name ends at its first "]"; line breaks would end the line.
    QString name = printerName;
    // For example, "Printer [USB]" gives the section "打印机 Printer (USB)".
    name.replace(u'[', u'(').replace(u']', u')').replace(u'\r', u' ').replace(u'\n', u' ');
    return QStringLiteral("打印机 ") + name.trimmed();
}

PrintCalibration PrintCalibration::read(const QString& settingsPath, const QString& printerName)
{
    const QString section = calibrationSection(printerName);
    const auto number = [&](const QString& key, double fallback) {
        return numberValue(ReadSetting(section, key, settingsPath)).value_or(fallback);
    };
    PrintCalibration c;
    c.offsetX = number(kOffsetX, 0);
    c.offsetY = number(kOffsetY, 0);
    c.scale = number(kScale, 100);
    c.paperWidth = number(kPaperWidth, 0);
    c.paperHeight = number(kPaperHeight, 0);
    return c.bounded();
}

bool PrintCalibration::write(const QString& settingsPath, const QString& printerName) const
{
    const PrintCalibration c = bounded();
    const QString section = calibrationSection(printerName);
    bool written = true;
    const auto put = [&](const QString& key, const QString& value) {
        // WriteSetting runs before the &&, so every key is attempted even after one fails; the
        // result is false if any write failed.
        written = WriteSetting(section, key, value, settingsPath) && written;
    };
    put(kOffsetX, millimetres(c.offsetX));
    put(kOffsetY, millimetres(c.offsetY));
    put(kScale, millimetres(c.scale));
    put(kPaperWidth, c.paperWidth > 0 ? millimetres(c.paperWidth) : QString());
    put(kPaperHeight, c.paperHeight > 0 ? millimetres(c.paperHeight) : QString());
    return written;
}

QTransform PrintCalibration::transform(QPointF formOrigin) const
{
    const double s = scale / 100;
    QTransform t;
    // QTransform applies these steps to a point in reverse order: formOrigin is moved to zero, the
    // point is scaled, then it is moved back and shifted by the offsets. With origin (500, 300),
    // scale 101 and no offset, (1500, 300) maps to (1510, 300), while the origin itself moves only
    // by the offsets.
    t.translate(formOrigin.x() + offsetX * kTwipsPerMillimetre, formOrigin.y() + offsetY * kTwipsPerMillimetre);
    t.scale(s, s);
    t.translate(-formOrigin.x(), -formOrigin.y());
    return t;
}

QString PrintCalibration::describe() const
{
    QString text = QStringLiteral("左右 %1 mm  上下 %2 mm  缩放 %3%")
                       .arg(signedMillimetres(offsetX), signedMillimetres(offsetY), millimetres(scale));
    if (continuous())
        text += QStringLiteral("  连续纸 %1 × %2 mm")
                    .arg(millimetres(paperSize().width()), millimetres(paperSize().height()));
    return text;
}

QString receiptPrinterName(const QString& settingsPath)
{
    return ReadSetting(setting::kMain, kReceiptPrinter, settingsPath).trimmed();
}

bool setReceiptPrinterName(const QString& settingsPath, const QString& printerName)
{
    return WriteSetting(setting::kMain, kReceiptPrinter, printerName, settingsPath);
}

} // namespace shouju
