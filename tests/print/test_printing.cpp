#include "common/Settings.h"
#include "receipts/ReceiptPrintForm.h"
#include "receipts/SystemReceiptPrinter.h"
#include "support/ReceiptFixture.h"

#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using namespace shouju;
using shouju::test::ReceiptFixture;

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

    void printButtonSendsTheReceiptToTheDefaultPrinter()
    {
        ReceiptFixture f;
        SystemReceiptPrinter printer;
        f.data.ctx.printer = &printer;
        QVERIFY(WriteSetting(setting::kMain, setting::kUnit1, QStringLiteral("阳光幼儿园"),
                             f.data.ctx.settingsPath));
        f.newReceipt();
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
        f.type(QStringLiteral("fei1_0"), QStringLiteral("1200"));
        f.type(QStringLiteral("BeiZhu"), QStringLiteral("春季学期"));
        f.click(QStringLiteral("Save_0"));
        QVERIFY(f.printForm() && f.printForm()->isVisible());

        const QSet<QString> before = completedJobs(m_queue);
        f.click(QStringLiteral("print_0"));
        QVERIFY2(f.data.prompter.messages.isEmpty(), qPrintable(f.data.prompter.messages.join(u'\n')));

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

        // The CJK fonts map some characters to their radicals' code points; NFKC folds them back.
        const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})
                                 .normalized(QString::NormalizationForm_KC);
        for (const char* expected : {"阳光幼儿园", "张三", "保教费", "春季学期", "收款人"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
    }

private:
    QTemporaryDir m_out;
    QString m_queue;
};

QTEST_MAIN(TestPrinting)
#include "test_printing.moc"
