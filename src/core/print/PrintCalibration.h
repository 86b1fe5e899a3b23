#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QTransform>

namespace shouju {

// How one printer misplaces the form, and the paper it is fed: kept in the
// settings file under a section of the printer's own, applied on paper only.
struct PrintCalibration
{
    static constexpr double kMaxOffset = 30;      // millimetres either way
    static constexpr double kMinScale = 98;       // percent
    static constexpr double kMaxScale = 102;      // percent
    static constexpr double kStep = 0.5;          // millimetres an arrow moves the form
    static constexpr double kContinuousWidth = 241; // the usual tractor-fed receipt stock

    double offsetX = 0; // millimetres, to the right
    double offsetY = 0; // millimetres, downwards
    double scale = 100; // percent, about the form's top-left corner
    double paperWidth = 0;  // millimetres; 0 with a height: the usual stock's width
    double paperHeight = 0; // millimetres; 0: the printer's own paper

    bool continuous() const { return paperHeight > 0; }
    bool movesForm() const { return offsetX != 0 || offsetY != 0 || scale != 100; }
    // The continuous stock's page, in millimetres (invalid without one).
    QSizeF paperSize() const;
    // Kept within the ranges the office may set, offsets to the tenth of a millimetre.
    PrintCalibration bounded() const;
    bool operator==(const PrintCalibration&) const = default;

    // The printer's calibration; none when the settings hold nothing for it.
    static PrintCalibration read(const QString& settingsPath, const QString& printerName);
    bool write(const QString& settingsPath, const QString& printerName) const;

    // From the client area's twips to where they print: the form's origin
    // (the receipt block's top-left) moved by the offsets, everything scaled about it.
    QTransform transform(QPointF formOrigin) const;
    // One line for the office: "左右 +3.0 mm  上下 −1.5 mm  缩放 100.0%".
    QString describe() const;
};

// The settings section of a printer's calibration.
QString calibrationSection(const QString& printerName);

// The printer receipts go to; empty: the system's default printer.
QString receiptPrinterName(const QString& settingsPath);
bool setReceiptPrinterName(const QString& settingsPath, const QString& printerName);

} // namespace shouju
