#include "app/Fonts.h"
#include "core/base/Settings.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "support/PdfProbe.h"
#include "support/ReceiptFixture.h"
#include "ui/SystemReceiptPrinter.h"

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace shouju;
using shouju::test::ReceiptFixture;
using namespace shouju::test;

namespace {

QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()) +
           QString::fromUtf8(process.readAllStandardError());
}

QSet<QString> completedJobs(const QString& queue)
{
    QSet<QString> jobs;
    const QString listing = run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"),
                                                           QStringLiteral("-o"), queue});
    static const QRegularExpression id(QStringLiteral("^(\\S+)-(\\d+)\\s"),
                                       QRegularExpression::MultilineOption);
    for (auto it = id.globalMatch(listing); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(1) == queue)
            jobs.insert(m.captured(2));
    }
    return jobs;
}

} // namespace

// Prints a receipt on a real CUPS default printer and reads the job it received.
class TestPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        installFontSubstitutions();
        QVERIFY(m_out.isValid());
        int exitCode = 0;
        const QString said = run(QStringLiteral(SHOUJU_CUPS_SETUP), {m_out.path()}, &exitCode);
        if (exitCode != 0)
            QSKIP(
                qPrintable(QStringLiteral("CUPS could not be set up here, printing is not tested: ") + said));
        m_queue = said.trimmed().split(u'\n').last();
        if (QPrinterInfo::defaultPrinterName() != m_queue)
            QSKIP(qPrintable(QStringLiteral("the default printer is %1, not the test queue")
                                 .arg(QPrinterInfo::defaultPrinterName())));
    }

    // The printed job and the exported PDF put every word at the same place,
    // the place the form gives it, for ordinary and for over-long values.
    void printButtonSendsTheReceiptToTheDefaultPrinter_data()
    {
        QTest::addColumn<bool>("overlong");
        QTest::newRow("default texts") << false;
        QTest::newRow("over-long values") << true;
    }
    void printButtonSendsTheReceiptToTheDefaultPrinter()
    {
        QFETCH(bool, overlong);
        ReceiptFixture f;
        SystemReceiptPrinter printer;
        f.data.ctx.printer = &printer;
        QVERIFY(WriteSetting(setting::kMain, setting::kUnit1,
                             overlong ? QStringLiteral("阳光幼儿园阳光幼儿园阳光幼儿园") : QStringLiteral("阳光幼儿园"),
                             f.data.ctx.settingsPath));
        f.newReceipt();
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
        f.type(QStringLiteral("fei1_0"), QStringLiteral("1200"));
        f.type(QStringLiteral("BeiZhu"), overlong ? QString(43, QChar(u'备')) : QStringLiteral("春季学期"));
        if (overlong)
            f.type(QStringLiteral("DanHao"), QStringLiteral("1234567890123"));
        const QString number = f.text("DanHao");
        f.click(QStringLiteral("Save_0"));
        QVERIFY(f.printForm() && f.printForm()->isVisible());

        const QSet<QString> before = completedJobs(m_queue);
        f.click(QStringLiteral("print_0"));
        QVERIFY2(f.data.prompter.messages.isEmpty(), qPrintable(f.data.prompter.messages.join(u'\n')));
        const QString exported = f.data.path(QStringLiteral("收据.pdf"));
        f.data.prompter.files.enqueue(exported);
        f.click(QStringLiteral("exportPdf"));
        QVERIFY(QFile::exists(exported));

        // Done means completed by the scheduler, not merely a file that appeared.
        QString job;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QSet<QString> now = completedJobs(m_queue) - before;
                if (now.isEmpty())
                    return false;
                job = *now.begin();
                return true;
            }(),
            60000);
        const QString pdf = m_out.filePath(QStringLiteral("job-%1.pdf").arg(job));
        QVERIFY2(QFile::exists(pdf), qPrintable(pdf));

        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        // The queue's own default paper, or the locale's when the queue names none.
        const QPrinterInfo queue = QPrinterInfo::defaultPrinter();
        const QSizeF paper = queue.defaultPageSize().isValid()
                                 ? queue.defaultPageSize().size(QPageSize::Point)
                                 : QPrinter(queue).pageLayout().pageSize().size(QPageSize::Point);
        QVERIFY2(qAbs(size.captured(1).toDouble() - paper.width()) < 1 &&
                     qAbs(size.captured(2).toDouble() - paper.height()) < 1,
                 qPrintable(info));

        // The printable area's origin of this queue: the printer's own minimum margins.
        const QPageLayout layout = QPrinter(queue, QPrinter::HighResolution).pageLayout();
        const QMarginsF minimum =
            QPageLayout(layout.pageSize(), layout.orientation(), layout.minimumMargins(), layout.units())
                .marginsPoints();
        const QPointF origin(minimum.left(), minimum.top());
        const QList<PdfWord> printedWords = pdfWords(pdf);
        const QList<PdfWord> exportedWords = pdfWords(exported);
        const auto find = [](const QList<PdfWord>& words, const QString& text) {
            for (const PdfWord& w : words)
                if (w.text == text)
                    return w.box;
            return QRectF();
        };
        // Left edges the form gives (the block at 75, 75 of the client area), within 15 twips.
        const std::pair<QString, double> lefts[] = {{QStringLiteral("NO:"), 7080},
                                                    {number, 7800},
                                                    {QStringLiteral("保教费"), 240 + 1440},
                                                    {QStringLiteral("小写金额"), 240 + 120},
                                                    {QStringLiteral("会计："), 3360}};
        for (const auto& [text, x] : lefts) {
            const QRectF printedBox = find(printedWords, text);
            const QRectF exportedBox = find(exportedWords, text);
            QVERIFY2(printedBox.isValid() && exportedBox.isValid(), qPrintable(text));
            QVERIFY2(qAbs(exportedBox.left() - pt(75 + x)) <= pt(15), qPrintable(text));
            QVERIFY2(qAbs(printedBox.left() - origin.x() - exportedBox.left()) <= pt(15) &&
                         qAbs(printedBox.top() - origin.y() - exportedBox.top()) <= pt(15),
                     qPrintable(QStringLiteral("%1: printed %2,%3, exported %4,%5")
                                    .arg(text)
                                    .arg(printedBox.left())
                                    .arg(printedBox.top())
                                    .arg(exportedBox.left())
                                    .arg(exportedBox.top())));
        }
        QVERIFY(find(printedWords, QStringLiteral("NO:")).right() < find(printedWords, number).left());

        // Nothing outside the receipt block, nor right of the grid in the remark's row.
        const QImage page = pdfPage(pdf);
        QVERIFY(!page.isNull());
        QVERIFY(!hasInk(page, QRectF(origin.x() + pt(75 + 10095) + 1, 0, 200, origin.y() + pt(75 + 4575))));
        QVERIFY(!hasInk(page, QRectF(origin.x() + pt(75 + 240 + 8895) + 2, origin.y() + pt(75 + 1560 + 1800) + 2,
                                     pt(9360 - 9135) - 3, pt(615) - 4)));

        // The text layer carries the characters drawn, unchanged.
        QString text = pdfText(pdf);
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        for (const char* expected : {"阳光幼儿园", "张三", "保教费", "伙食费", "收款收据", "客户", "收款人"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
    }

private:
    QTemporaryDir m_out;
    QString m_queue;
};

QTEST_MAIN(TestPrinting)
#include "test_printing.moc"
