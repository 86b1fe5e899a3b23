#pragma once

#include "core/stores/ReceiptStore.h"

#include <QLineF>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace shouju {

// The layout values and receipt texts of the settings file, defaults applied.
struct LayoutSettings
{
    double topMargin = 0;  // millimetres
    double leftMargin = 0; // millimetres
    QString fontName = QStringLiteral("宋体");
    double lineWidth = 1;
    bool dotted = false;
    double fontSize = 12; // points, for data and column labels
    QString title, unit1, unit2, phone, address, rightText;
    std::array<QString, 6> columnTitles;
    bool reprintMark = true; // a receipt printed before is marked 补打
    std::optional<QPointF> payMethodAt; // where the office placed the payment method, if anywhere
    QStringList adjusted; // each setting read outside its range, with the value used instead

    // Margins, font size and line width are kept within these, as a printer's
    // calibration is: the receipt block stays on an A4 page.
    static constexpr double kMinMargin = -10, kMaxLeftMargin = 30, kMaxTopMargin = 200;
    static constexpr double kMinFontSize = 5, kMaxFontSize = 36;
    static constexpr double kMaxLineWidth = 10;

    static LayoutSettings read(const QString& settingsPath);
};

// What the data labels show; they keep their texts until a receipt is found.
struct ReceiptTexts
{
    QString BanJi, XinName, date, DanHao;
    std::array<QString, 6> fei;
    QString DXzongE, zongE, BeiZhu, HuiJi, ShouKuanRen;
    QString PayMethod;

    static ReceiptTexts from(const ReceiptRecord& record);
};

// One label, rule or rectangle of the printed receipt, in twips relative to the receipt block.
struct LayoutElement
{
    enum class Kind { Label, Line, Rectangle };
    Kind kind = Kind::Label;
    QString name; // the control's name, index after an underscore
    QRectF rect;  // labels and rectangles
    QRectF designRect; // a label's box as the form gives it, before it fits its text
    QLineF line;  // lines
    QString text;
    QString fontFamily;
    double pointSize = 9;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool vertical = false; // one character per line
    bool autoSize = false; // the box fits its text on one line
    QRectF clip;           // a label shows only what lies inside this: its container, and its own
                           // width for a label of fixed size, on paper as on screen
    int lineWidth = 1;     // screen pixels of 15 twips
    bool dotted = false;
};

struct ReceiptLayout
{
    static constexpr int kClientWidth = 10515;
    static constexpr int kClientHeight = 8715;
    static constexpr int kBlockWidth = 10095;
    static constexpr int kBlockHeight = 4575;
    static constexpr int kTwipsPerLinePixel = 15;
    static constexpr QRectF blockRect() { return {0, 0, kBlockWidth, kBlockHeight}; }
    static constexpr QRectF gridRect() { return {240, 1560, 8895, 2535}; } // Frame1

    QPoint blockOrigin; // twips from the top-left of the client area
    std::vector<LayoutElement> elements;
    qint64 receiptId = 0;
    bool voided = false;  // a large diagonal 作废 over the form
    bool reprint = false; // a small 补打 beside the form's texts

    const LayoutElement* find(const QString& name) const;
};

// Where a margin in millimetres puts the receipt block, in twips: floor((mm + 2) × 37.8341).
int marginToTwips(double millimetres);

ReceiptLayout buildReceiptLayout(const LayoutSettings& settings, const ReceiptTexts& texts);
// The marks of what became of the stored receipt: 作废, and 补打 once it was printed.
void markReceiptLayout(ReceiptLayout& layout, qint64 receiptId, const ReceiptStatus& status,
                       const LayoutSettings& settings);

} // namespace shouju
