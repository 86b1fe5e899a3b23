/*
 * Tests the per-printer calibration kept in the GBK-encoded settings file, and the patch that
 * gives PDF pages of continuous stock their exact size. Calibration texts are written key by key
 * under a section derived from the printer's name, read back clamped and rounded, written again by
 * PrintCalibration::write, and checked in the file's decoded text. The page test draws three pages
 * with QPdfWriter into memory and patches the page size with setExactPageSize. It then compares
 * page sizes and word positions before and after through the PDF probe helpers.
 */
#include "core/base/Settings.h"
#include "core/print/ExactPageSize.h"
#include "core/print/PrintCalibration.h"
#include "core/text/Gbk.h"
#include "support/PdfProbe.h"
#include "support/TempDataDir.h"

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QtTest>

using namespace shouju;
using namespace shouju::test;

// A printer's calibration in the settings file, and pages of tractor-fed stock at their exact size.
class TestCalibration : public QObject
{
    Q_OBJECT

private slots:
    // What the office typed is read within the ranges it may set; each printer keeps its own.
    void eachPrinterKeepsItsCalibration_data()
    {
        QTest::addColumn<QStringList>("typed"); // 左右偏移, 上下偏移, 缩放, 纸宽, 纸高
        QTest::addColumn<QList<double>>("read");
        QTest::newRow("as typed") << QStringList{"3.0", "-1.5", "100", "", "93.1"}
                                  << QList<double>{3.0, -1.5, 100, 0, 93.1};
        // Offsets are clamped to ±30 and a scale below its range reads as 98. A paper width of 20
        // and a height of 900 both read as 0.
        QTest::newRow("beyond the ranges") << QStringList{"45", "-31.26", "97", "20", "900"}
                                           << QList<double>{30, -30, 98, 0, 0};
        // Text that is not a number reads as 0, except the scale, which reads as 100.
        QTest::newRow("not numbers") << QStringList{"左", "", "abc", "宽", "x"}
                                     << QList<double>{0, 0, 100, 0, 0};
        // Values keep one decimal: 0.26 reads as 0.3 and 101.55 as 101.6.
        QTest::newRow("hundredths") << QStringList{"0.26", "-0.04", "101.55", "241", "140"}
                                    << QList<double>{0.3, -0.0, 101.6, 241, 140};
    }
    void eachPrinterKeepsItsCalibration()
    {
        QFETCH(QStringList, typed);
        QFETCH(QList<double>, read);
        TempDataDir data;
        const QString settings = data.ctx.settingsPath;
        const QString printer = QStringLiteral("Epson LQ-630K [2]");
        const QString section = calibrationSection(printer);
        // The square brackets of the printer's name become parentheses under the 打印机 prefix; in an
        // ini file brackets mark a section header.
        QCOMPARE(section, QStringLiteral("打印机 Epson LQ-630K (2)"));
        const QStringList keys = {"左右偏移", "上下偏移", "缩放", "纸宽", "纸高"};
        // Each raw text is written under its key before reading, so the parsing is what gets
        // tested.
        for (int i = 0; i < keys.size(); ++i)
            QVERIFY(WriteSetting(section, keys[i], typed[i], settings));
        const PrintCalibration c = PrintCalibration::read(settings, printer);
        QCOMPARE(QList<double>({c.offsetX, c.offsetY, c.scale, c.paperWidth, c.paperHeight}), read);
        // A printer without a section reads as the default calibration.
        QCOMPARE(PrintCalibration::read(settings, QStringLiteral("HP LaserJet")), PrintCalibration());

        // Written back in the settings file's own code page, one section for the printer.
        QVERIFY(c.write(settings, printer));
        // Writing and then reading back must give the same values.
        QCOMPARE(PrintCalibration::read(settings, printer), c);
        // The file is decoded from GBK before searching. The header must appear once, so the write
        // reused the section instead of adding another.
        const QString file = fromGbk(data.readFile(QStringLiteral("设置.ini")));
        QCOMPARE(file.count(QStringLiteral("[打印机 Epson LQ-630K (2)]")), 1);
        // The offset is stored with one decimal, for example 3.0 for the first row.
        QVERIFY2(file.contains(QStringLiteral("左右偏移=") + QString::number(read[0], 'f', 1)), qPrintable(file));
    }

    void theReceiptPrinterIsTheDefaultUnlessChosen()
    {
        TempDataDir data;
        // An empty name means no printer has been chosen.
        QCOMPARE(receiptPrinterName(data.ctx.settingsPath), QString());
        QVERIFY(setReceiptPrinterName(data.ctx.settingsPath, QStringLiteral("针式打印机")));
        QCOMPARE(receiptPrinterName(data.ctx.settingsPath), QStringLiteral("针式打印机"));
    }

    // Qt's whole points would add 0.03 mm a page on 93.1 mm stock, 1.5 mm over
    // fifty receipts: the pages come out at the stock's size, the file stays
    // sound, and everything drawn keeps its place from the page's top.
    void pagesOfStockAreExactlyItsSize_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("241 × 93.1") << 241.0 << 93.1;
        QTest::newRow("241 × 140") << 241.0 << 140.0;
        QTest::newRow("rounded down") << 210.0 << 99.0; // 280.63 pt: Qt writes 281
    }
    void pagesOfStockAreExactlyItsSize()
    {
        QFETCH(double, width);
        QFETCH(double, height);
        QTemporaryDir dir;
        QByteArray pdf;
        {
            QBuffer buffer(&pdf);
            buffer.open(QIODevice::WriteOnly);
            QPdfWriter writer(&buffer);
            // Drawing coordinates are device units at 1200 dpi, so (500, 1000) is a fixed spot
            // from the page's corner.
            writer.setResolution(1200);
            // ExactMatch keeps the custom size instead of snapping it to a standard paper.
            writer.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
            // Zero margins, so positions are measured from the page's edges.
            writer.setPageMargins(QMarginsF());
            QPainter painter(&writer);
            for (int page = 1; page <= 3; ++page) {
                if (page > 1)
                    writer.newPage();
                painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
                painter.drawText(QPointF(500, 1000), QStringLiteral("page") + QChar(u'a' + page));
            }
        }
        // The unpatched bytes are saved as well, so word positions can be compared page by page.
        const QString before = dir.filePath(QStringLiteral("before.pdf"));
        const QString after = dir.filePath(QStringLiteral("after.pdf"));
        {
            QFile file(before);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pdf);
        }
        const QByteArray unchanged = pdf;
        // Millimetres become points at 72/25.4: 241 × 93.1 mm is about 683.15 × 263.91 pt.
        QVERIFY(setExactPageSize(pdf, QSizeF(width, height) * (72 / 25.4)));
        // The patch must keep the byte count, so the byte offsets that the PDF records stay valid.
        QCOMPARE(pdf.size(), unchanged.size());
        {
            QFile file(after);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pdf);
        }
        QString errors;
        // The patched file must open without errors and give three page sizes.
        const QList<QSizeF> sizes = pdfPageSizes(after, 3, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(errors));
        QCOMPARE(sizes.size(), 3);
        // Each page must be within 0.01 pt of the stock's exact size in both directions.
        for (const QSizeF& size : sizes)
            QVERIFY2(qAbs(size.width() - width * 72 / 25.4) < 0.01 && qAbs(size.height() - height * 72 / 25.4) < 0.01,
                     qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));
        for (int page = 1; page <= 3; ++page) {
            const QList<PdfWord> was = pdfWords(before, page);
            const QList<PdfWord> now = pdfWords(after, page);
            QCOMPARE(now.size(), 1);
            QCOMPARE(now[0].text, QStringLiteral("page") + QChar(u'a' + page));
            // Each word's top and left are compared with the same word in the unpatched file.
            QVERIFY(qAbs(now[0].box.top() - was[0].box.top()) < 0.01 && qAbs(now[0].box.left() - was[0].box.left()) < 0.01);
        }

        // A box Qt never writes is left alone and said so.
        QByteArray none = "%PDF-1.4\n/MediaBox [10 10 595 842]\n";
        // The size given is the same 241 × 93.1 mm in points; the call must return false.
        QVERIFY(!setExactPageSize(none, QSizeF(683.15, 263.91)));
    }
};

QTEST_MAIN(TestCalibration)
#include "test_calibration.moc"
