/*
 * Tests how receipt layouts are built from settings and a receipt record, and how they render to
 * images and PDF. layoutWith writes main-section settings in a temporary folder, reads them as
 * LayoutSettings and builds a layout. The tests then find elements by name and check positions in
 * twips, font sizes, texts, line styles and widths. Rendering checks count dark pixels across a
 * rule in a raster picture. Exported PDFs are examined through the probe helpers for the page
 * count, word positions, ink outside the form and the text layer.
 */
#include "app/Fonts.h"
#include "core/base/Settings.h"
#include "core/data/Templates.h"
#include "core/print/ReceiptLayout.h"
#include "core/print/ReceiptRenderer.h"
#include "support/PdfProbe.h"
#include "support/TempDataDir.h"

#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;
using namespace shouju::test;

namespace {

// Settings are read within the call while the temporary folder still exists, and an empty list
// leaves the settings file untouched.
ReceiptLayout layoutWith(const QList<std::pair<QString, QString>>& mainKeys, const ReceiptRecord& record = {})
{
    TempDataDir data;
    for (const auto& [key, value] : mainKeys)
        WriteSetting(setting::kMain, key, value, data.ctx.settingsPath);
    return buildReceiptLayout(LayoutSettings::read(data.ctx.settingsPath), ReceiptTexts::from(record));
}

// Every element that is not a label counts as a rule, the border shape included.
std::vector<const LayoutElement*> rules(const ReceiptLayout& layout)
{
    std::vector<const LayoutElement*> found;
    for (const LayoutElement& e : layout.elements) {
        if (e.kind != LayoutElement::Kind::Label)
            found.push_back(&e);
    }
    return found;
}

// Dark pixels down one column of the picture, across the horizontal rule at y twips.
int ruleThickness(const QImage& image, double xTwips, double yTwips, double dpi)
{
    // A twip is 1/1440 inch, so at 720 dpi one twip is half a pixel.
    const int x = qRound(xTwips * dpi / 1440);
    const int centre = qRound(yTwips * dpi / 1440);
    int dark = 0;
    // Counts, in a 41-pixel window centred on the rule, the pixels darker than mid-grey.
    for (int y = centre - 20; y <= centre + 20; ++y)
        dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
}

} // namespace

class TestReceiptLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { installFontSubstitutions(); }

    void blockPlacedFromTheMargins_data()
    {
        QTest::addColumn<QString>("top");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QPoint>("origin");
        // With no margin the block starts at 75 twips on both axes. Each unit of margin moves it
        // by about 37.8 twips, so left 10 lands at 454 and top 1.5 at 132.
        QTest::newRow("zero") << "0"
                              << "0" << QPoint(75, 75);
        QTest::newRow("absent") << ""
                                << "" << QPoint(75, 75);
        QTest::newRow("left 10") << "0"
                                 << "10" << QPoint(454, 75);
        // -2 brings the block to 0 on both axes.
        QTest::newRow("-2") << "-2"
                            << "-2" << QPoint(0, 0);
        QTest::newRow("-3 floors") << "-3"
                                   << "0" << QPoint(75, -38);
        QTest::newRow("fraction") << "1.5"
                                  << "0" << QPoint(75, 132);
        // Text that does not read as a number, "5mm" included, places the block as zero does.
        QTest::newRow("not a number") << "abc"
                                      << "5mm" << QPoint(75, 75);
        // Beyond any paper: kept at the range's ends (left 30, top 200, both at least -10).
        QTest::newRow("far beyond") << "1e300"
                                    << "1e300" << QPoint(1210, 7642);
        // -1e300 is held at -10 on both axes, which gives 75 − 378 = -303.
        QTest::newRow("far before") << "-1e300"
                                    << "-1e300" << QPoint(-303, -303);
    }
    void blockPlacedFromTheMargins()
    {
        QFETCH(QString, top);
        QFETCH(QString, left);
        QFETCH(QPoint, origin);
        const ReceiptLayout layout = layoutWith({{setting::kTopMargin, top}, {setting::kLeftMargin, left}});
        QCOMPARE(layout.blockOrigin, origin);
    }

    void lineStyle_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("dotted");
        // Only a value equal to 1 draws dotted rules, 1.0 included. Any other number, a word or
        // nothing gives solid rules.
        QTest::newRow("1") << "1" << true;
        QTest::newRow("1.0") << "1.0" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("2") << "2" << false;
        QTest::newRow("a word") << "yes" << false;
        QTest::newRow("absent") << "" << false;
    }
    void lineStyle()
    {
        QFETCH(QString, value);
        QFETCH(bool, dotted);
        const ReceiptLayout layout = layoutWith({{setting::kDotted, value}});
        const auto all = rules(layout);
        QCOMPARE(all.size(), std::size_t(11)); // border, title underline, 3 rows, 6 columns
        // All eleven rules follow the one setting.
        for (const LayoutElement* rule : all)
            QVERIFY2(rule->dotted == dotted, qPrintable(rule->name));
    }

    void lineWidthDoublesOnPaper()
    {
        const double dpi = 720;
        ReceiptLayout thin = layoutWith({{setting::kLineWidth, QStringLiteral("1")}});
        ReceiptLayout thick = layoutWith({{setting::kLineWidth, QStringLiteral("2")}});
        for (const LayoutElement* rule : rules(thick))
            QCOMPARE(rule->lineWidth, 2);
        // A non-numeric width falls back to 1, and 2.6 rounds to 3.
        QCOMPARE(layoutWith({{setting::kLineWidth, QStringLiteral("x")}}).find("Line1")->lineWidth, 1);
        QCOMPARE(layoutWith({{setting::kLineWidth, QStringLiteral("2.6")}}).find("Line1")->lineWidth, 3);
        // The rule between the amounts and the totals, away from any text.
        const QLineF rule = thin.find(QStringLiteral("Line2_2"))->line;
        // The sample column lies 8000 twips along the rule from its left end, with the block's
        // origin added as the renderer places it.
        const double x = thin.blockOrigin.x() + rule.x1() + 8000;
        const double y = thin.blockOrigin.y() + rule.y1();
        const int one = ruleThickness(renderReceiptImage(thin, int(dpi)), x, y, dpi);
        const int two = ruleThickness(renderReceiptImage(thick, int(dpi)), x, y, dpi);
        // At 720 dpi a width-1 rule must cover 6 to 9 pixels, and a width-2 rule twice that within
        // 2 pixels.
        QVERIFY2(one >= 6 && one <= 9, qPrintable(QString::number(one)));
        QVERIFY2(qAbs(two - 2 * one) <= 2, qPrintable(QStringLiteral("%1 vs %2").arg(two).arg(one)));
    }

    void fontSizeReachesDataAndColumnLabelsOnly()
    {
        // One name and one fee, so the data elements have text to measure.
        ReceiptRecord r;
        r.XinName = QStringLiteral("张三");
        r.fei[0] = QStringLiteral("1200");
        const ReceiptLayout normal = layoutWith({}, r);
        const ReceiptLayout large = layoutWith({{setting::kFontSize, QStringLiteral("20")}}, r);
        // Data texts and column labels take the setting: 12 by default and 20 when set.
        for (const char* name : {"bantitle_0", "bantitle_5", "biaoTitle_0", "biaoTitle_5", "biaoTitle_9",
                                 "biaoTitle_15", "biaoTitle_21", "dateText"}) {
            QCOMPARE(large.find(name)->pointSize, 20.0);
            QCOMPARE(normal.find(name)->pointSize, 12.0);
        }
        // The box fits the larger text, from the same left and top.
        QVERIFY(large.find("bantitle_5")->rect.width() > normal.find("bantitle_5")->rect.width());
        // The wider box keeps its top-left at (2760, 1320).
        QCOMPARE(large.find("bantitle_5")->rect.topLeft(), QPointF(2760, 1320));
        // The titles, numbers and side texts keep their fixed sizes and identical boxes whatever
        // the setting.
        const std::pair<const char*, double> fixed[] = {
            {"Title1", 26.25}, {"NOtitle_0", 21.75}, {"NOtitle_1", 21.75}, {"title2_0", 15.75},
            {"title2_1", 9},   {"title2_2", 10.5},   {"title2_3", 10.5},   {"rightText", 9}};
        for (const auto& [name, size] : fixed) {
            QCOMPARE(large.find(name)->pointSize, size);
            QCOMPARE(large.find(name)->rect, normal.find(name)->rect);
        }
        // A word falls back to 12, and a fractional 10.5 is kept.
        QCOMPARE(layoutWith({{setting::kFontSize, QStringLiteral("big")}}).find("bantitle_0")->pointSize,
                 12.0);
        QCOMPARE(layoutWith({{setting::kFontSize, QStringLiteral("10.5")}}).find("bantitle_0")->pointSize,
                 10.5);
    }

    void textsOfTheReceipt_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateText");
        // A short date is padded to two-digit month and day; a date that doesn't parse prints
        // nothing.
        QTest::newRow("short date") << "2024-3-5"
                                    << "2024年03月05日";
        QTest::newRow("not a date") << "三月五日"
                                    << "";
    }
    void textsOfTheReceipt()
    {
        QFETCH(QString, date);
        QFETCH(QString, dateText);
        ReceiptRecord r;
        r.DanDate = date;
        // The total gains the 元 suffix, the fee in slot 5 shows as biaoTitle_20 unchanged, and
        // biaoTitle_7 keeps its fixed remark caption.
        r.zongE = QStringLiteral("300");
        r.DanHao = QStringLiteral("00017");
        r.fei[5] = QStringLiteral("12.50");
        const ReceiptLayout layout = layoutWith({{setting::kFontName, QStringLiteral("黑体")}}, r);
        QCOMPARE(layout.find("dateText")->text, dateText);
        QCOMPARE(layout.find("biaoTitle_15")->text, QStringLiteral("300 元"));
        QCOMPARE(layout.find("NOtitle_1")->text, QStringLiteral("00017"));
        QCOMPARE(layout.find("biaoTitle_20")->text, QStringLiteral("12.50"));
        QCOMPARE(layout.find("biaoTitle_7")->text, QStringLiteral("备    注"));
        // The chosen font reaches every label; with no font set, Title1 uses 宋体.
        for (const LayoutElement& e : layout.elements) {
            if (e.kind == LayoutElement::Kind::Label)
                QCOMPARE(e.fontFamily, QStringLiteral("黑体"));
        }
        QCOMPARE(layoutWith({}).find("Title1")->fontFamily, QStringLiteral("宋体"));
    }

    // The payment method prints only where the office placed it, and only when the receipt has one.
    void thePayMethodPrintsOnlyWherePlaced_data()
    {
        QTest::addColumn<QString>("position");
        QTest::addColumn<QString>("method");
        QTest::addColumn<bool>("printed");
        // Only a position inside the form, together with a recorded method, prints: 99999 lies off
        // the form, and a non-numeric position is ignored.
        QTest::newRow("no position: the form as it was") << QString() << "微信" << false;
        QTest::newRow("placed") << "240,4080" << "微信" << true;
        QTest::newRow("placed, none recorded") << "240,4080" << "" << false;
        QTest::newRow("off the form") << "240,99999" << "微信" << false;
        QTest::newRow("not a position") << "左下角" << "微信" << false;
    }
    void thePayMethodPrintsOnlyWherePlaced()
    {
        QFETCH(QString, position);
        QFETCH(QString, method);
        QFETCH(bool, printed);
        TempDataDir data;
        // An empty position writes nothing, so the key is absent from the settings.
        if (!position.isEmpty())
            WriteSetting(setting::kTable, setting::kPayMethodPosition, position, data.ctx.settingsPath);
        ReceiptRecord r;
        r.PayMethod = method;
        const ReceiptLayout layout =
            buildReceiptLayout(LayoutSettings::read(data.ctx.settingsPath), ReceiptTexts::from(r));
        const LayoutElement* shown = layout.find(QStringLiteral("payMethodText"));
        QCOMPARE(shown != nullptr, printed);
        if (shown) {
            // The caption plus the method, with its box at the stored twips.
            QCOMPARE(shown->text, QStringLiteral("收款方式：微信"));
            QCOMPARE(shown->rect.topLeft(), QPointF(240, 4080));
        }
    }

    void settingsTextsShownAsStored()
    {
        TempDataDir data;
        const QString ini = data.ctx.settingsPath;
        // Settings texts are kept as stored, spaces and full-width characters included; title2_0,
        // with nothing stored, stays empty.
        WriteSetting(setting::kMain, setting::kTitle, QStringLiteral("收 款 收 据"), ini);
        WriteSetting(setting::kMain, setting::kPhone, QStringLiteral("电话：123"), ini);
        WriteSetting(setting::kTable, setting::columnTitle(6), QStringLiteral("暑假补课费"), ini);
        WriteSetting(setting::kTable, setting::kRightText, QStringLiteral("①存根　白色"), ini);
        const ReceiptLayout layout = buildReceiptLayout(LayoutSettings::read(ini), {});
        QCOMPARE(layout.find("Title1")->text, QStringLiteral("收 款 收 据"));
        QCOMPARE(layout.find("title2_2")->text, QStringLiteral("电话：123"));
        QCOMPARE(layout.find("biaoTitle_21")->text, QStringLiteral("暑假补课费"));
        QCOMPARE(layout.find("rightText")->text, QStringLiteral("①存根　白色"));
        QVERIFY(layout.find("rightText")->vertical);
        QCOMPARE(layout.find("title2_0")->text, QString());
    }

    void gridRulesWhereTheReceiptHasThem()
    {
        const ReceiptLayout layout = layoutWith({});
        // The default form's twips: the border shape, the title underline, a full-width row rule,
        // and two column rules of different lengths.
        QCOMPARE(layout.find("Shape1")->rect, QRectF(240, 1680, 8895, 2295));
        QCOMPARE(layout.find("Line1")->line, QLineF(3600, 720, 6960, 720));
        QCOMPARE(layout.find("Line2_3")->line, QLineF(240, 3360, 9120, 3360));
        QCOMPARE(layout.find("Line3_1")->line, QLineF(1440, 1680, 1440, 3960));
        QCOMPARE(layout.find("Line3_5")->line, QLineF(7680, 1680, 7680, 2640));
    }

    void pdfExportWritesOnePage()
    {
        TempDataDir data;
        ReceiptRecord r;
        r.XinName = QStringLiteral("张三");
        const QString path = data.path(QStringLiteral("收据.pdf"));
        QVERIFY(exportReceiptPdf(layoutWith({}, r), path).ok);
        const QByteArray pdf = data.readFile(QStringLiteral("收据.pdf"));
        QVERIFY(pdf.startsWith("%PDF"));
        // Page objects are counted with each of three following characters, so /Type /Pages is
        // never counted.
        QCOMPARE(pdf.count("/Type /Page\n") + pdf.count("/Type /Page\r") + pdf.count("/Type /Page "), 1);
        // A folder that doesn't exist makes the export report failure.
        QVERIFY(!exportReceiptPdf(layoutWith({}, r), data.path(QStringLiteral("no/such/folder/x.pdf"))).ok);
    }

    // The exported page shows the receipt where the form puts it, nothing
    // leaves its container, captions never run into their numbers, and the
    // text layer says exactly what was drawn.
    void pdfShowsTheFormAndNothingOutsideIt_data()
    {
        QTest::addColumn<bool>("overlong");
        QTest::newRow("default texts") << false;
        QTest::newRow("over-long values") << true;
    }
    void pdfShowsTheFormAndNothingOutsideIt()
    {
        QFETCH(bool, overlong);
        TempDataDir data;
        // The full settings template, so the form has its default captions.
        data.writeFile(QStringLiteral("设置.ini"), templates::settingsTemplate());
        ReceiptRecord r;
        r.XinName = QStringLiteral("张三");
        r.BanJi = QStringLiteral("大班");
        // The over-long row uses a 13-digit number, 43 remark characters and a unit name repeated
        // three times, to push text past its boxes.
        r.DanHao = overlong ? QStringLiteral("1234567890123") : QStringLiteral("00001");
        r.fei[0] = QStringLiteral("1200");
        r.zongE = QStringLiteral("1200");
        r.BeiZhu = overlong ? QString(43, QChar(u'备')) : QStringLiteral("春季学期");
        if (overlong)
            WriteSetting(setting::kMain, setting::kUnit1, QStringLiteral("阳光幼儿园阳光幼儿园阳光幼儿园"),
                         data.ctx.settingsPath);
        const QString path = data.path(QStringLiteral("收据.pdf"));
        QVERIFY(exportReceiptPdf(buildReceiptLayout(LayoutSettings::read(data.ctx.settingsPath),
                                                    ReceiptTexts::from(r)),
                                 path)
                    .ok);

        // Words with their boxes from the PDF's text layer. word() gives an invalid rectangle when
        // a text is missing, which fails the next check.
        const QList<PdfWord> words = pdfWords(path);
        const auto word = [&](const QString& text) {
            for (const PdfWord& w : words)
                if (w.text == text)
                    return w.box;
            return QRectF();
        };
        // Left edges where the form puts the labels (the block at 75, 75), within 15 twips.
        const std::pair<QString, double> lefts[] = {{QStringLiteral("NO:"), 7080},
                                                    {r.DanHao, 7800},
                                                    {QStringLiteral("班级：大班"), 360},
                                                    {QStringLiteral("保教费"), 240 + 1440},
                                                    {QStringLiteral("小写金额"), 240 + 120}};
        for (const auto& [text, x] : lefts) {
            QVERIFY2(word(text).isValid(), qPrintable(text));
            QVERIFY2(qAbs(word(text).left() - pt(75 + x)) <= pt(15), qPrintable(text));
        }
        // The number's caption ends before the number begins, even when the number is over-long.
        QVERIFY(word(QStringLiteral("NO:")).right() < word(r.DanHao).left());

        const QImage page = pdfPage(path);
        QVERIFY(!page.isNull());
        // Ink where a column title stands shows that the page was drawn at all, so the no-ink
        // checks below mean something.
        QVERIFY(hasInk(page, QRectF(pt(75 + 1440), pt(75 + 1560 + 240), pt(600), pt(255)))); // a column title
        // Right of the receipt block, right of the grid in the remark's row.
        QVERIFY(!hasInk(page, QRectF(pt(75 + 10095) + 1, 0, 200, pt(75 + 4575))));
        QVERIFY(!hasInk(page, QRectF(pt(75 + 240 + 8895) + 2, pt(75 + 1560 + 1800) + 2, pt(9360 - 9135) - 3,
                                     pt(615) - 4)));
        // The unit's line never wraps onto the (empty) second unit line.
        QVERIFY(!hasInk(page, QRectF(pt(75), pt(75 + 760), pt(3600), pt(500))));

        // The text layer is compared only with the default texts, whitespace removed, against
        // captions from the template.
        if (!overlong) {
            QString text = pdfText(path);
            text.remove(QRegularExpression(QStringLiteral("\\s")));
            for (const char* expected : {"伙食费", "客户", "收款收据", "新生用品费", "①存根", "②客户"})
                QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
        }
    }
};

QTEST_MAIN(TestReceiptLayout)
#include "test_receiptlayout.moc"
