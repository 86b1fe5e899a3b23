/*
 * Turns the settings file and one stored receipt into a ReceiptLayout: labels, rules and a
 * rectangle in twips relative to the receipt block, whose position comes from the margins.
 * LayoutSettings::read bounds the numeric settings and records each value it changed, and
 * ReceiptTexts::from formats a record's fields. buildReceiptLayout places both at fixed design
 * positions, fitting most labels to their text with font metrics taken at 1440 dots per inch.
 * markReceiptLayout then stamps the receipt id and the void and reprint flags onto a built layout.
 */
#include "core/print/ReceiptLayout.h"

#include "core/base/Settings.h"
#include "core/text/DateText.h"
#include "core/text/NumberText.h"

#include <QFontMetricsF>
#include <QImage>

#include <algorithm>
#include <cmath>

namespace shouju {

namespace {

constexpr double kMarginFactor = 37.8341;
constexpr double kDefaultPointSize = 9; // the screen's default label font
// Grid labels and rules are designed relative to this point, (240, 1560), and shifted by it into
// block coordinates.
const QPointF kGridOrigin = ReceiptLayout::gridRect().topLeft();

double numberOr(const QString& text, double fallback)
{
    return numberValue(text).value_or(fallback);
}

// Measures in twips: a device of 1440 dots per inch.
QSizeF textSizeInTwips(const QString& family, double pointSize, bool bold, const QString& text)
{
    // Built once and reused: 1440 / 0.0254 rounds to 56693 dots per metre, giving the image a
    // logical resolution of 1440 dpi, so the metrics below come out in twips.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        const int dotsPerMeter = qRound(1440 / 0.0254);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        return image;
    }();
    QFont font(family);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    const QFontMetricsF metrics(font, &device);
    return {metrics.horizontalAdvance(text), metrics.height()};
}

struct LabelDesign
{
    const char* name;
    double x, y, w, h;
    double pointSize;
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool inGrid = false;
};

} // namespace

LayoutSettings LayoutSettings::read(const QString& path)
{
    auto main = [&](const QString& key) {
        return ReadSetting(setting::kMain, key, path);
    };
    auto table = [&](const QString& key) {
        return ReadSetting(setting::kTable, key, path);
    };
    LayoutSettings s;
    // A value far outside what paper allows would print a blank or unreadable
    // receipt without a word: it is kept within range and the line is named.
    const auto bounded = [&](const QString& key, double fallback, double low, double high) {
        const QString text = main(key);
        const double read = numberOr(text, fallback);
        // Non-finite text falls back and anything else outside [low, high] is clamped. A top
        // margin of 250 becomes 200, with a message ending "is outside -10 … 200; 200 is used".
        // Text that numberValue cannot read yields the fallback itself, which equals read, so it
        // adds no message.
        const double value = std::isfinite(read) ? std::clamp(read, low, high) : fallback;
        if (value != read)
            s.adjusted << QStringLiteral("[%1] %2 = %3 is outside %4 … %5; %6 is used")
                              .arg(setting::kMain, key, text.trimmed())
                              .arg(low)
                              .arg(high)
                              .arg(value);
        return value;
    };
    s.leftMargin = bounded(setting::kLeftMargin, 0, kMinMargin, kMaxLeftMargin);
    s.topMargin = bounded(setting::kTopMargin, 0, kMinMargin, kMaxTopMargin);
    const QString font = main(setting::kFontName);
    if (!font.isEmpty())
        s.fontName = font;
    s.lineWidth = bounded(setting::kLineWidth, 1, 0, kMaxLineWidth);
    // Only exactly 1 turns on dotted rules; 2 or an unreadable value leaves them solid.
    s.dotted = numberOr(main(setting::kDotted), 0) == 1;
    s.fontSize = bounded(setting::kFontSize, 12, kMinFontSize, kMaxFontSize);
    s.title = main(setting::kTitle);
    s.unit1 = main(setting::kUnit1);
    s.unit2 = main(setting::kUnit2);
    s.phone = main(setting::kPhone);
    s.address = main(setting::kAddress);
    for (int i = 0; i < 6; ++i)
        s.columnTitles[static_cast<std::size_t>(i)] = table(setting::columnTitle(i + 1));
    s.rightText = table(setting::kRightText);
    // Any number but 0 keeps the reprint mark, and so does a value numberValue cannot read,
    // through the fallback 1.
    s.reprintMark = numberOr(main(setting::kReprintMark), 1) != 0;
    const QStringList at = table(setting::kPayMethodPosition).split(u',');
    bool xRead = false;
    bool yRead = false;
    // The position must be exactly two comma-separated numbers inside the receipt block, such as
    // "1200, 4100". Anything else leaves payMethodAt empty, and no payment method is printed.
    if (at.size() == 2) {
        const double x = at[0].trimmed().toDouble(&xRead);
        const double y = at[1].trimmed().toDouble(&yRead);
        if (xRead && yRead && ReceiptLayout::blockRect().contains(QPointF(x, y)))
            s.payMethodAt = QPointF(x, y);
    }
    return s;
}

ReceiptTexts ReceiptTexts::from(const ReceiptRecord& r)
{
    ReceiptTexts t;
    t.BanJi = r.BanJi;
    t.XinName = r.XinName;
    t.date = FormatDateTimeText(r.DanDate, 4);
    t.DanHao = r.DanHao;
    t.fei = r.fei;
    t.DXzongE = r.DXzongE;
    t.zongE = r.zongE + QStringLiteral(" 元");
    t.BeiZhu = r.BeiZhu;
    t.HuiJi = r.HuiJi;
    t.ShouKuanRen = r.ShouKuanRen;
    // Trimmed so that a method of only blanks counts as empty and gets no label.
    t.PayMethod = r.PayMethod.trimmed();
    return t;
}

const LayoutElement* ReceiptLayout::find(const QString& name) const
{
    // Returns the first element with that name, or nullptr. The pointer refers into elements and
    // is only good until that vector changes.
    for (const LayoutElement& e : elements) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

int marginToTwips(double millimetres)
{
    // For example, 0 mm gives floor(2 × 37.8341) = 75 twips, 10 mm gives floor(454.0092) = 454,
    // and -10 mm gives floor(-302.67) = -303.
    return static_cast<int>(std::floor((millimetres + 2) * kMarginFactor));
}

ReceiptLayout buildReceiptLayout(const LayoutSettings& s, const ReceiptTexts& t)
{
    ReceiptLayout layout;
    layout.blockOrigin = QPoint(marginToTwips(s.leftMargin), marginToTwips(s.topMargin));

    constexpr auto center = Qt::AlignHCenter | Qt::AlignTop;
    // Each entry pairs a design with the text it shows. A design gives name, x, y, width, height
    // and points, then optionally bold, alignment and inGrid.
    const std::vector<std::pair<LabelDesign, QString>> labels = {
        {{"title2_0", 0, 360, 3855, 375, 15.75}, s.unit1},
        {{"title2_1", 0, 720, 3735, 255, kDefaultPointSize}, s.unit2},
        {{"Title1", 3720, 120, 4575, 495, 26.25, true}, s.title},
        {{"title2_2", 3720, 795, 3855, 375, 10.5}, s.phone},
        {{"title2_3", 3720, 1080, 3855, 375, 10.5}, s.address},
        {{"NOtitle_0", 7080, 480, 735, 495, 21.75, true}, QStringLiteral("NO:")},
        {{"NOtitle_1", 7800, 480, 2655, 495, 21.75, true}, t.DanHao},
        {{"bantitle_0", 360, 1320, 735, 375, 12}, QStringLiteral("班级：")},
        {{"bantitle_4", 960, 1320, 1200, 375, 12}, t.BanJi},
        {{"bantitle_1", 2160, 1320, 735, 375, 12}, QStringLiteral("姓名：")},
        {{"bantitle_5", 2760, 1320, 1695, 375, 12}, t.XinName},
        {{"dateText", 7320, 1320, 1470, 210, 10.5}, t.date},
        {{"bantitle_3", 3360, 4080, 975, 375, 12}, QStringLiteral("会计：")},
        {{"bantitle_6", 4080, 4080, 1815, 375, 12}, t.HuiJi},
        {{"bantitle_2", 6120, 4080, 1095, 375, 12}, QStringLiteral("收款人：")},
        {{"bantitle_7", 7080, 4080, 1935, 375, 12}, t.ShouKuanRen},
        {{"rightText", 9360, 1560, 180, 2775, kDefaultPointSize, false, center}, s.rightText},
        {{"biaoTitle_0", 1440, 240, 735, 255, 12, false, {}, true}, s.columnTitles[0]},
        {{"biaoTitle_1", 2640, 240, 735, 255, 12, false, {}, true}, s.columnTitles[1]},
        {{"biaoTitle_2", 3840, 240, 735, 255, 12, false, {}, true}, s.columnTitles[2]},
        {{"biaoTitle_3", 5040, 240, 855, 255, 12, false, {}, true}, s.columnTitles[3]},
        {{"biaoTitle_4", 6120, 240, 1215, 255, 12, false, {}, true}, s.columnTitles[4]},
        {{"biaoTitle_21", 7560, 240, 1215, 255, 12, false, center, true}, s.columnTitles[5]},
        {{"biaoTitle_5", 120, 720, 975, 255, 12, false, {}, true}, QStringLiteral("小写金额")},
        {{"biaoTitle_9", 1200, 720, 1215, 255, 12, false, center, true}, t.fei[0]},
        {{"biaoTitle_10", 2400, 720, 1215, 255, 12, false, center, true}, t.fei[1]},
        {{"biaoTitle_11", 3600, 720, 1215, 255, 12, false, center, true}, t.fei[2]},
        {{"biaoTitle_12", 4800, 720, 1215, 255, 12, false, center, true}, t.fei[3]},
        {{"biaoTitle_13", 6120, 720, 1215, 255, 12, false, center, true}, t.fei[4]},
        {{"biaoTitle_20", 7560, 720, 1215, 255, 12, false, center, true}, t.fei[5]},
        {{"biaoTitle_6", 120, 1200, 975, 375, 12, false, {}, true}, QStringLiteral("大写金额")},
        {{"biaoTitle_17", 240, 1485, 975, 375, 12, false, {}, true}, QStringLiteral("(合计)")},
        {{"biaoTitle_14", 1320, 1200, 4575, 495, 14.25, false, {}, true}, t.DXzongE},
        {{"biaoTitle_8", 6000, 1320, 495, 255, 14.25, false, {}, true}, QStringLiteral("￥：")},
        {{"biaoTitle_15", 6480, 1320, 2295, 255, 14.25, false, {}, true}, t.zongE},
        {{"biaoTitle_7", 120, 1965, 975, 255, 12, false, {}, true}, QStringLiteral("备    注")},
        {{"biaoTitle_16", 1320, 1920, 7455, 375, 14.25, false, {}, true}, t.BeiZhu},
    };
    // The headings keep their design size and box; every other label takes the
    // configured size and fits its box to its text.
    const QStringList fixedSize = {QStringLiteral("Title1"), QStringLiteral("NOtitle"),
                                   QStringLiteral("title2"), QStringLiteral("rightText")};
    for (const auto& [design, text] : labels) {
        LayoutElement e;
        e.kind = LayoutElement::Kind::Label;
        e.name = QString::fromLatin1(design.name);
        // Grid designs are shifted by the grid's origin, so biaoTitle_9, designed at (1200, 720),
        // lands at (2440, 2280) in the block.
        const QPointF offset = design.inGrid ? kGridOrigin : QPointF();
        e.rect = QRectF(QPointF(design.x, design.y) + offset, QSizeF(design.w, design.h));
        e.designRect = e.rect;
        e.text = text;
        e.fontFamily = s.fontName;
        e.pointSize = design.pointSize;
        e.bold = design.bold;
        e.alignment = design.alignment;
        e.vertical = e.name == QStringLiteral("rightText");
        // For a fixed heading the container is narrowed to its box's columns. Title1, at x 3720
        // and 4575 wide, shows only between x 3720 and 8295, but over the full height.
        const QRectF container = design.inGrid ? ReceiptLayout::gridRect() : ReceiptLayout::blockRect();
        // The family is the name up to its first underscore. "title2_0" gives "title2" and keeps
        // its design, while "bantitle_4" and "dateText" are fitted; "Title1" has no underscore and
        // is matched whole.
        if (!fixedSize.contains(e.name.section(u'_', 0, 0))) {
            e.pointSize = s.fontSize;
            e.autoSize = true;
            // The box keeps its top-left but takes the measured size in the configured font;
            // designRect still holds the design box.
            e.rect.setSize(textSizeInTwips(e.fontFamily, e.pointSize, e.bold, e.text));
            e.clip = container;
        } else if (e.vertical) {
            e.clip = container;
        } else {
            // A heading stays on its one line and ends where its box ends.
            e.clip = container & QRectF(e.rect.left(), container.top(), e.rect.width(), container.height());
        }
        // Elements stay in push order: labels first, then the payment method, the border and the
        // rules.
        layout.elements.push_back(e);
    }
    // Only where the office placed it: the form itself has no place for the method.
    if (s.payMethodAt && !t.PayMethod.isEmpty()) {
        LayoutElement e;
        e.kind = LayoutElement::Kind::Label;
        e.name = QStringLiteral("payMethodText");
        e.text = QStringLiteral("收款方式：") + t.PayMethod;
        e.fontFamily = s.fontName;
        e.pointSize = s.fontSize;
        e.autoSize = true;
        // Placed at the office's point and fitted like the other data labels, in regular weight.
        e.rect = QRectF(*s.payMethodAt, textSizeInTwips(e.fontFamily, e.pointSize, false, e.text));
        e.clip = ReceiptLayout::blockRect();
        layout.elements.push_back(e);
    }

    // Rounded to whole pixels, so 1.5 becomes 2; read has already kept it between 0 and 10.
    const int width = static_cast<int>(std::lround(s.lineWidth));
    auto addLine = [&](const char* name, QLineF line) {
        LayoutElement e;
        e.kind = LayoutElement::Kind::Line;
        e.name = QString::fromLatin1(name);
        e.line = line;
        e.lineWidth = width;
        e.dotted = s.dotted;
        layout.elements.push_back(e);
    };
    const QPointF g = kGridOrigin;
    {
        LayoutElement border;
        border.kind = LayoutElement::Kind::Rectangle;
        border.name = QStringLiteral("Shape1");
        border.rect = QRectF(g + QPointF(0, 120), QSizeF(8895, 2295));
        border.lineWidth = width;
        border.dotted = s.dotted;
        layout.elements.push_back(border);
    }
    // Line1 alone is in block coordinates, under the heading area rather than inside the grid.
    addLine("Line1", QLineF(3600, 720, 6960, 720));
    addLine("Line2_1", QLineF(g + QPointF(0, 600), g + QPointF(8880, 600)));
    addLine("Line2_2", QLineF(g + QPointF(0, 1080), g + QPointF(8880, 1080)));
    addLine("Line2_3", QLineF(g + QPointF(0, 1800), g + QPointF(8880, 1800)));
    addLine("Line3_1", QLineF(g + QPointF(1200, 120), g + QPointF(1200, 2400)));
    // These column rules stop at 1080, the second horizontal rule, so only the top two rows are
    // divided; Line3_1 runs the grid's full height.
    const std::pair<const char*, double> columns[] = {
        {"Line3_2", 2400}, {"Line3_3", 3600}, {"Line3_7", 4800}, {"Line3_4", 6000}, {"Line3_5", 7440}};
    for (const auto& [name, x] : columns)
        addLine(name, QLineF(g + QPointF(x, 120), g + QPointF(x, 1080)));
    return layout;
}

void markReceiptLayout(ReceiptLayout& layout, qint64 receiptId, const ReceiptStatus& status,
                       const LayoutSettings& settings)
{
    layout.receiptId = receiptId;
    layout.voided = status.voided();
    // A reprint is marked only when the settings allow it and the receipt was printed before.
    // Voiding is marked regardless of the settings.
    layout.reprint = settings.reprintMark && status.printCount > 0;
}

} // namespace shouju
