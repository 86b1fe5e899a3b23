/*
 * Runs the receipt screens against a private CUPS scheduler and checks the PDF each completed job
 * leaves in an output directory, using pdfinfo and the PDF probe helpers. initTestCase starts the
 * scheduler through an external setup program and points this process at it with environment
 * variables; the queue name it reports must be the default printer. The printing tests take a
 * snapshot of the queue's completed job ids, click a print button, and then call jobAfter, which
 * waits for a new id and maps it to job-<id>.pdf. Word boxes from a job are compared with the
 * form's twip layout, with the exported PDF, with a calibrated reprint, and from page to page of a
 * batch. cleanupTestCase and the destructor both call stopScheduler, which acts only while a pid
 * file exists.
 */
#include "app/Fonts.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/print/PrintCalibration.h"
#include "screens/access/PrintCalibrationScreen.h"
#include "screens/receipts/ReceiptListScreen.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "support/PdfProbe.h"
#include "support/ReceiptFixture.h"
#include "ui/SystemReceiptPrinter.h"

#include <QDir>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::ReceiptFixture;
using namespace shouju::test;

namespace {

// Starts the program and waits for it, then returns its standard output followed by its standard
// error as one string, so callers can parse it or show it in a skip or failure message. When
// exitCode is given it receives the program's exit code, or -1 if the program did not exit
// normally.
QString run(const QString& program, const QStringList& arguments, int* exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    // The wait is bounded at 60 seconds, and whatever output was produced is read whether or not
    // the program finished.
    process.waitForFinished(60000);
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput()) +
           QString::fromUtf8(process.readAllStandardError());
}

// Collects the numeric ids of the queue's completed jobs from lpstat, where each listed job begins
// with "<queue>-<id>" followed by whitespace; for queue "q" and the line "q-7 user 1024 …" the set
// gets "7".
QSet<QString> completedJobs(const QString& queue)
{
    QSet<QString> jobs;
    const QString listing = run(QStringLiteral("lpstat"), {QStringLiteral("-W"), QStringLiteral("completed"),
                                                           QStringLiteral("-o"), queue});
    // MultilineOption makes ^ match at each line start, so globalMatch finds one job per line. The
    // regex is static, so it is compiled once for all calls.
    static const QRegularExpression id(QStringLiteral("^(\\S+)-(\\d+)\\s"),
                                       QRegularExpression::MultilineOption);
    for (auto it = id.globalMatch(listing); it.hasNext();) {
        const auto m = it.next();
        // Because the greedy \S+ backtracks to the last dash before the digits, a queue name that
        // itself contains dashes still comes out whole, and the comparison drops jobs of other
        // queues.
        if (m.captured(1) == queue)
            jobs.insert(m.captured(2));
    }
    return jobs;
}

// 72 points to the inch divided by 25.4 mm to the inch, about 2.8346 pt per mm.
constexpr double kPointsPerMillimetre = 72 / 25.4;
// About 0.283 pt, the tolerance for every position compared after calibration, on batch pages, and
// on the test sheet.
constexpr double kTenthMillimetre = 0.1 * kPointsPerMillimetre;

// The printable area's origin of the default queue for its paper: the printer's own minimum margins.
QPointF printableOrigin()
{
    // A HighResolution printer on the default queue supplies that queue's page size, orientation
    // and minimum margins.
    const QPageLayout layout = QPrinter(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution).pageLayout();
    // Rebuilding the layout with the minimum margins as its margins lets marginsPoints report
    // those minima in points, whatever units the original layout uses.
    const QMarginsF minimum =
        QPageLayout(layout.pageSize(), layout.orientation(), layout.minimumMargins(), layout.units()).marginsPoints();
    return {minimum.left(), minimum.top()};
}

// Each word with the times its text came before, so that repeated texts pair up.
QMap<std::pair<QString, int>, QRectF> wordsByText(const QList<PdfWord>& words)
{
    // Keys are (text, occurrence), so two words "元" become ("元",0) and ("元",1), and the n-th
    // repeat on one page matches the n-th repeat on another.
    QMap<std::pair<QString, int>, QRectF> found;
    QHash<QString, int> seen;
    for (const PdfWord& w : words)
        found.insert({w.text, seen[w.text]++}, w.box);
    return found;
}

// The words of two prints of one page paired by their texts; where the text
// extraction joined neighbours in one print and not in the other, the joined
// word pairs with the union of its parts. Words left unpaired are left out.
QList<std::pair<PdfWord, PdfWord>> pairWords(const QList<PdfWord>& a, const QList<PdfWord>& b)
{
    // Builds the same (text, occurrence) keys as wordsByText, but keeps them in word order so that
    // a key's index is also the index of its word.
    const auto keyed = [](const QList<PdfWord>& words) {
        QList<std::pair<QString, int>> keys;
        QHash<QString, int> seen;
        for (const PdfWord& w : words)
            keys.append({w.text, seen[w.text]++});
        return keys;
    };
    const auto aKeys = keyed(a);
    const auto bKeys = keyed(b);
    QList<std::pair<PdfWord, PdfWord>> pairs;
    QList<bool> aUsed(a.size(), false);
    QList<bool> bUsed(b.size(), false);
    for (qsizetype i = 0; i < a.size(); ++i) {
        // Exact pairing: the b word whose text and occurrence count both match; indexOf scans
        // linearly, and a word with no such partner is left for joinRuns below.
        const qsizetype j = bKeys.indexOf(aKeys[i]);
        if (j >= 0) {
            pairs.append({a[i], b[j]});
            // Used flags keep a word in at most one pair, and joinRuns only looks at words still
            // unused.
            aUsed[i] = bUsed[j] = true;
        }
    }
    // A word of one print made of a run of neighbours of the other.
    const auto joinRuns = [&pairs](const QList<PdfWord>& wholes, QList<bool>& wholeUsed, const QList<PdfWord>& parts,
                                   QList<bool>& partUsed, bool wholeFirst) {
        // For each unpaired whole word, tries each unused part that starts it and extends the run
        // with the parts directly after it while the joined text stays a prefix of the whole.
        for (qsizetype i = 0; i < wholes.size(); ++i) {
            if (wholeUsed[i])
                continue;
            for (qsizetype k = 0; k < parts.size(); ++k) {
                if (partUsed[k] || !wholes[i].text.startsWith(parts[k].text))
                    continue;
                PdfWord run = parts[k];
                qsizetype end = k + 1;
                // The loop stops once the run is as long as the whole, at the end of the list, at
                // a part already used, or when the next part would break the prefix.
                while (run.text.size() < wholes[i].text.size() && end < parts.size() && !partUsed[end] &&
                       wholes[i].text.startsWith(run.text + parts[end].text)) {
                    run.text += parts[end].text;
                    // The box grows to the union of the parts, so "小写" and "金额" printed side by
                    // side pair with a single word "小写金额" and the box around both.
                    run.box |= parts[end++].box;
                }
                // A run that falls short of the whole, or ends differently, pairs with nothing,
                // and the next starting part is tried.
                if (run.text != wholes[i].text)
                    continue;
                // The pair always stays in (a word, b word) order, whichever side was the joined
                // whole.
                pairs.append(wholeFirst ? std::pair{wholes[i], run} : std::pair{run, wholes[i]});
                wholeUsed[i] = true;
                for (qsizetype m = k; m < end; ++m)
                    partUsed[m] = true;
                break;
            }
        }
    };
    // The first pass joins a's pieces under b's wholes and the second joins b's pieces under a's
    // wholes; each pass skips words the first pass or the exact pairing already used.
    joinRuns(b, bUsed, a, aUsed, false);
    joinRuns(a, aUsed, b, bUsed, true);
    return pairs;
}

// The receipt-block's twip boxes of the form: the block, the fee grid's border and every field.
struct FormBox
{
    // Used only as the failure message when this box is not found on the test sheet.
    const char* name;
    // Left, top, width and height in twips, measured from the block's top-left corner.
    double x, y, w, h;
};
// The fee grid's place inside the block; every grid field adds it to its position within the grid.
constexpr double kGridX = 240, kGridY = 1560;
// The test sheet must outline each of these 39 boxes, and it must contain exactly as many valid
// stroke rectangles as there are entries.
const FormBox kFormBoxes[] = {
    {"danFrame1", 0, 0, 10095, 4575},
    {"Shape1", kGridX + 0, kGridY + 120, 8895, 2295},
    {"title2_0", 0, 360, 3855, 375},
    {"title2_1", 0, 720, 3735, 255},
    {"Title1", 3720, 120, 4575, 495},
    {"title2_2", 3720, 795, 3855, 375},
    {"title2_3", 3720, 1080, 3855, 375},
    {"NOtitle_0", 7080, 480, 735, 495},
    {"NOtitle_1", 7800, 480, 2655, 495},
    {"bantitle_0", 360, 1320, 735, 375},
    {"bantitle_4", 960, 1320, 1200, 375},
    {"bantitle_1", 2160, 1320, 735, 375},
    {"bantitle_5", 2760, 1320, 1695, 375},
    {"dateText", 7320, 1320, 1470, 210},
    {"bantitle_3", 3360, 4080, 975, 375},
    {"bantitle_6", 4080, 4080, 1815, 375},
    {"bantitle_2", 6120, 4080, 1095, 375},
    {"bantitle_7", 7080, 4080, 1935, 375},
    {"rightText", 9360, 1560, 180, 2775},
    {"biaoTitle_0", kGridX + 1440, kGridY + 240, 735, 255},
    {"biaoTitle_1", kGridX + 2640, kGridY + 240, 735, 255},
    {"biaoTitle_2", kGridX + 3840, kGridY + 240, 735, 255},
    {"biaoTitle_3", kGridX + 5040, kGridY + 240, 855, 255},
    {"biaoTitle_4", kGridX + 6120, kGridY + 240, 1215, 255},
    {"biaoTitle_21", kGridX + 7560, kGridY + 240, 1215, 255},
    {"biaoTitle_5", kGridX + 120, kGridY + 720, 975, 255},
    {"biaoTitle_9", kGridX + 1200, kGridY + 720, 1215, 255},
    {"biaoTitle_10", kGridX + 2400, kGridY + 720, 1215, 255},
    {"biaoTitle_11", kGridX + 3600, kGridY + 720, 1215, 255},
    {"biaoTitle_12", kGridX + 4800, kGridY + 720, 1215, 255},
    {"biaoTitle_13", kGridX + 6120, kGridY + 720, 1215, 255},
    {"biaoTitle_20", kGridX + 7560, kGridY + 720, 1215, 255},
    {"biaoTitle_6", kGridX + 120, kGridY + 1200, 975, 375},
    {"biaoTitle_17", kGridX + 240, kGridY + 1485, 975, 375},
    {"biaoTitle_14", kGridX + 1320, kGridY + 1200, 4575, 495},
    {"biaoTitle_8", kGridX + 6000, kGridY + 1320, 495, 255},
    {"biaoTitle_15", kGridX + 6480, kGridY + 1320, 2295, 255},
    {"biaoTitle_7", kGridX + 120, kGridY + 1965, 975, 255},
    {"biaoTitle_16", kGridX + 1320, kGridY + 1920, 7455, 375},
};

} // namespace

// Prints a receipt on a real CUPS default printer and reads the job it received.
class TestPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        installFontSubstitutions();
        // Both temporary directories must exist, because the scheduler's files and the finished
        // jobs are kept in them.
        QVERIFY(m_out.isValid());
        QVERIFY(m_scheduler.isValid());
        // The tests' own scheduler and nothing of the system's: its socket,
        // its configuration, and a home without the user's printer choices.
        qputenv("CUPS_SERVER", QFile::encodeName(m_scheduler.filePath(QStringLiteral("cups.sock"))));
        qputenv("CUPS_SERVERROOT", QFile::encodeName(m_scheduler.filePath(QStringLiteral("conf"))));
        qputenv("HOME", QFile::encodeName(m_scheduler.path()));
        int exitCode = 0;
        // The setup program is given the job output directory and the scheduler directory; a
        // nonzero exit skips every test, and its output is shown as the reason.
        const QString said = run(QStringLiteral(SHOUJU_CUPS_SETUP), {m_out.path(), m_scheduler.path()}, &exitCode);
        if (exitCode != 0)
            QSKIP(
                qPrintable(QStringLiteral("CUPS could not be set up here, printing is not tested: ") + said));
        // The setup program's last line of output names the queue it created.
        m_queue = said.trimmed().split(u'\n').last();
        // The tests print through the default printer, so any other default would send jobs where
        // completedJobs never looks.
        if (QPrinterInfo::defaultPrinterName() != m_queue)
            QSKIP(qPrintable(QStringLiteral("the default printer is %1, not the test queue")
                                 .arg(QPrinterInfo::defaultPrinterName())));
    }

    void cleanupTestCase() { stopScheduler(); }

    // The printed job and the exported PDF put every word at the same place,
    // the place the form gives it, for ordinary and for over-long values.
    void printButtonSendsTheReceiptToTheDefaultPrinter_data()
    {
        // Selects whether the unit name, remark and receipt number are given values too long for
        // their fields.
        QTest::addColumn<bool>("overlong");
        QTest::newRow("default texts") << false;
        QTest::newRow("over-long values") << true;
    }
    void printButtonSendsTheReceiptToTheDefaultPrinter()
    {
        QFETCH(bool, overlong);
        ReceiptFixture f;
        // No calibration for the queue: the form prints as it is.
        SystemReceiptPrinter printer([&f] { return f.data.ctx.settingsPath; });
        f.data.ctx.printer = &printer;
        // The over-long row writes the unit name three times over, fifteen characters in place of
        // five.
        QVERIFY(WriteSetting(setting::kMain, setting::kUnit1,
                             overlong ? QStringLiteral("阳光幼儿园阳光幼儿园阳光幼儿园") : QStringLiteral("阳光幼儿园"),
                             f.data.ctx.settingsPath));
        f.newReceipt();
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
        f.type(QStringLiteral("fei1_0"), QStringLiteral("1200"));
        // The over-long remark is 43 copies of one character, and only that row types a 13-digit
        // receipt number.
        f.type(QStringLiteral("BeiZhu"), overlong ? QString(43, QChar(u'备')) : QStringLiteral("春季学期"));
        if (overlong)
            f.type(QStringLiteral("DanHao"), QStringLiteral("1234567890123"));
        // Read before saving, because the number's own word is later located by its text.
        const QString number = f.text("DanHao");
        f.click(QStringLiteral("Save_0"));
        QVERIFY(f.printForm() && f.printForm()->isVisible());

        // The snapshot is taken before the click, so jobAfter only accepts a job that this print
        // produced.
        const QSet<QString> before = completedJobs(m_queue);
        f.click(QStringLiteral("print_0"));
        // Any message from the prompter means the print was refused, and the message is shown as
        // the failure.
        QVERIFY2(f.data.prompter.messages.isEmpty(), qPrintable(f.data.prompter.messages.join(u'\n')));
        const QString exported = f.data.path(QStringLiteral("收据.pdf"));
        // The path is queued for the prompter before the export is clicked, and the export must
        // then create a file at that path.
        f.data.prompter.files.enqueue(exported);
        f.click(QStringLiteral("exportPdf"));
        QVERIFY(QFile::exists(exported));

        // An empty path comes back if no new job completes within 60 seconds, and the existence
        // check then fails.
        const QString pdf = jobAfter(before);
        QVERIFY2(QFile::exists(pdf), qPrintable(pdf));

        const QString info = run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+1\\n"))), qPrintable(info));
        // Captures the page width and height in points as pdfinfo prints them.
        const QRegularExpressionMatch size =
            QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(info);
        QVERIFY2(size.hasMatch(), qPrintable(info));
        // The queue's own default paper, or the locale's when the queue names none.
        const QPrinterInfo queue = QPrinterInfo::defaultPrinter();
        // The job's page must match this paper to within 1 pt in each direction.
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
        // Printed coordinates are measured from the page corner and exported ones from the
        // printable area, so this origin is subtracted before the two are compared.
        const QPointF origin(minimum.left(), minimum.top());
        const QList<PdfWord> printedWords = pdfWords(pdf);
        const QList<PdfWord> exportedWords = pdfWords(exported);
        // Returns the box of the first word with exactly this text, or a null rectangle, which
        // fails the validity check below.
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
            // In the export, each word's left edge sits at 75 twips plus the form's x, through pt,
            // within 15 twips.
            QVERIFY2(qAbs(exportedBox.left() - pt(75 + x)) <= pt(15), qPrintable(text));
            // The printed word, moved back by the printable origin, must sit where the exported
            // word sits, in both left and top.
            QVERIFY2(qAbs(printedBox.left() - origin.x() - exportedBox.left()) <= pt(15) &&
                         qAbs(printedBox.top() - origin.y() - exportedBox.top()) <= pt(15),
                     qPrintable(QStringLiteral("%1: printed %2,%3, exported %4,%5")
                                    .arg(text)
                                    .arg(printedBox.left())
                                    .arg(printedBox.top())
                                    .arg(exportedBox.left())
                                    .arg(exportedBox.top())));
        }
        // Even with the 13-digit number, the "NO:" label must end before the number begins.
        QVERIFY(find(printedWords, QStringLiteral("NO:")).right() < find(printedWords, number).left());

        // Nothing outside the receipt block, nor right of the grid in the remark's row.
        const QImage page = pdfPage(pdf);
        QVERIFY(!page.isNull());
        // A strip 200 pt wide beginning just right of the block's right edge (75 + 10095 twips)
        // and running from the page top to the block's bottom must stay blank.
        QVERIFY(!hasInk(page, QRectF(origin.x() + pt(75 + 10095) + 1, 0, 200, origin.y() + pt(75 + 4575))));
        // The gap between the grid's right border (240 + 8895 = 9135 twips) and the right text at
        // 9360, in the remark's rows from 1560 + 1800 twips down over 615 twips, is inset by a few
        // points so the border lines themselves are not counted.
        QVERIFY(!hasInk(page, QRectF(origin.x() + pt(75 + 240 + 8895) + 2, origin.y() + pt(75 + 1560 + 1800) + 2,
                                     pt(9360 - 9135) - 3, pt(615) - 4)));

        // The text layer carries the characters drawn, unchanged.
        QString text = pdfText(pdf);
        // Whitespace is removed because text extraction may put spaces or line breaks between the
        // characters it reads.
        text.remove(QRegularExpression(QStringLiteral("\\s")));
        for (const char* expected : {"阳光幼儿园", "张三", "保教费", "伙食费", "收款收据", "客户", "收款人"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
    }

    // On paper the form lands where the printer's calibration says, every word
    // moved by the offsets and scaled about the form's top-left corner; the
    // exported PDF keeps the form's own places.
    void calibrationMovesEveryPrintedWord_data()
    {
        // Right and down are offsets in millimetres and scale is a percentage, with 100 meaning
        // unchanged.
        QTest::addColumn<double>("right");
        QTest::addColumn<double>("down");
        QTest::addColumn<double>("scale");
        QTest::newRow("offsets") << 3.0 << -1.5 << 100.0;
        QTest::newRow("scale") << 0.0 << 0.0 << 101.0;
        QTest::newRow("both") << -2.4 << 4.1 << 98.5;
    }
    void calibrationMovesEveryPrintedWord()
    {
        QFETCH(double, right);
        QFETCH(double, down);
        QFETCH(double, scale);
        ReceiptFixture f;
        SystemReceiptPrinter printer([&f] { return f.data.ctx.settingsPath; });
        f.data.ctx.printer = &printer;
        QVERIFY(WriteSetting(setting::kMain, setting::kReprintMark, QStringLiteral("0"), f.data.ctx.settingsPath));
        f.newReceipt();
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
        f.type(QStringLiteral("fei1_0"), QStringLiteral("1200"));
        f.type(QStringLiteral("BeiZhu"), QStringLiteral("春季学期"));
        f.click(QStringLiteral("Save_0"));
        QVERIFY(f.printForm() && f.printForm()->isVisible());

        const auto exportPdf = [&f](const QString& name) {
            const QString path = f.data.path(name);
            f.data.prompter.files.enqueue(path);
            f.click(QStringLiteral("exportPdf"));
            return path;
        };
        const auto print = [&] {
            const QSet<QString> before = completedJobs(m_queue);
            f.click(QStringLiteral("print_0"));
            return jobAfter(before);
        };
        // One export and one print are made before any calibration is written, to serve as the
        // uncalibrated reference.
        const QString exportedBefore = exportPdf(QStringLiteral("前.pdf"));
        const QString plain = print();

        PrintCalibration calibration;
        calibration.offsetX = right;
        calibration.offsetY = down;
        calibration.scale = scale;
        // The calibration is stored under the queue's name, so it affects the next print only; the
        // export after it must be unchanged.
        QVERIFY(calibration.write(f.data.ctx.settingsPath, m_queue));
        const QString calibrated = print();
        const QString exportedAfter = exportPdf(QStringLiteral("后.pdf"));
        QVERIFY2(f.data.prompter.messages.isEmpty(), qPrintable(f.data.prompter.messages.join(u'\n')));

        const QList<PdfWord> plainWords = pdfWords(plain);
        const auto pairs = pairWords(plainWords, pdfWords(calibrated));
        // At least 21 words, so that the pairing check below covers most of the form.
        QVERIFY(plainWords.size() > 20);
        int paired = 0;
        for (const auto& pair : pairs)
            paired += int(pair.first.text.size());
        int characters = 0;
        for (const PdfWord& w : plainWords)
            characters += int(w.text.size());
        // Summing the characters of the first side of every pair, joined runs included, and
        // comparing with all characters of the plain print shows that every plain word found a
        // partner.
        QCOMPARE(paired, characters);
        // The form's top-left corner on the page: the printable origin and the block's place at margins 0.
        const QPointF origin = printableOrigin() + QPointF(pt(75), pt(75));
        // The offset in points; right = 3.0 gives about 8.50 pt.
        const QPointF offset(right * kPointsPerMillimetre, down * kPointsPerMillimetre);
        // Scales a point's distance from the form's corner, then adds the offset; at scale 101, a
        // word 100 pt right of the corner lands 101 pt right of it, before the offset.
        const auto placed = [&](QPointF p) { return origin + offset + (p - origin) * (scale / 100); };
        for (const auto& [was, now] : pairs) {
            // Mapping both corners scales the box's size as well as its place.
            const QRectF expected(placed(was.box.topLeft()), placed(was.box.bottomRight()));
            const QRectF got = now.box;
            const QString what = QStringLiteral("%1: expected %2,%3 got %4,%5")
                                     .arg(was.text)
                                     .arg(expected.left())
                                     .arg(expected.top())
                                     .arg(got.left())
                                     .arg(got.top());
            // All four edges must land within a tenth of a millimetre of the mapped place.
            QVERIFY2(qAbs(got.left() - expected.left()) <= kTenthMillimetre &&
                         qAbs(got.top() - expected.top()) <= kTenthMillimetre &&
                         qAbs(got.right() - expected.right()) <= kTenthMillimetre &&
                         qAbs(got.bottom() - expected.bottom()) <= kTenthMillimetre,
                     qPrintable(what));
        }
        // Calibration moves and scales the content but leaves the page size alone.
        QCOMPARE(pdfPageSizes(calibrated, 1), pdfPageSizes(plain, 1));

        // The PDF export is the form itself, calibration or none.
        const auto before = pdfWords(exportedBefore);
        const auto after = pdfWords(exportedAfter);
        // The two exports must match word for word, in order, with boxes compared exactly.
        QCOMPARE(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i) {
            QCOMPARE(after[i].text, before[i].text);
            QCOMPARE(after[i].box, before[i].box);
        }
    }

    // Tractor-fed stock: every page, of a single receipt and of a batch, is
    // exactly the stock's size, and every receipt sits alike on its page.
    void continuousPaperKeepsEveryReceiptOnItsPage()
    {
        ReceiptFixture f;
        SystemReceiptPrinter printer([&f] { return f.data.ctx.settingsPath; });
        f.data.ctx.printer = &printer;
        PrintCalibration stock;
        // Only the paper height is written here; the 241 mm width in the expected size comes from
        // the calibration's other fields, none of which are set.
        stock.paperHeight = 93.1;
        QVERIFY(stock.write(f.data.ctx.settingsPath, m_queue));
        // 241 mm is 683.15 pt and 93.1 mm is 263.906 pt, both within the 0.01 pt tolerance below.
        const QSizeF exact(241 * kPointsPerMillimetre, 93.1 * kPointsPerMillimetre);
        const auto exactSize = [&](const QSizeF& size) {
            // pdfinfo prints six digits: 683.15 x 263.906.
            return qAbs(size.width() - exact.width()) < 0.01 && qAbs(size.height() - exact.height()) < 0.01;
        };

        f.newReceipt();
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
        f.type(QStringLiteral("fei1_0"), QStringLiteral("1200"));
        f.click(QStringLiteral("Save_0"));
        QSet<QString> before = completedJobs(m_queue);
        f.click(QStringLiteral("print_0"));
        QVERIFY2(f.data.prompter.messages.isEmpty(), qPrintable(f.data.prompter.messages.join(u'\n')));
        const QString single = jobAfter(before);
        const QList<QSizeF> singleSize = pdfPageSizes(single, 1);
        QCOMPARE(singleSize.size(), 1);
        QVERIFY2(exactSize(singleSize[0]), qPrintable(QStringLiteral("%1 x %2").arg(singleSize[0].width()).arg(singleSize[0].height())));

        {
            // The database object lives only inside this block, so it is gone before the batch is
            // printed.
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery query(db.connection());
            // One transaction covers the delete and all 50 inserts.
            QVERIFY(query.exec(QStringLiteral("BEGIN")));
            // A batch of receipts alike but for their numbers and names.
            QVERIFY(query.exec(QStringLiteral("delete from DanBiao")));
            for (int i = 1; i <= 50; ++i) {
                query.prepare(QStringLiteral("insert into DanBiao (DanHao, XinName, BanJi, DanDate, fei1, zongE, DXzongE, "
                                             "HuiJi, ShouKuanRen) values (?, ?, '大一班', '2026-03-05', '900', '900', "
                                             "'玖佰元整', '李会计', '王老师')"));
                // Numbers are zero-padded to seven digits: receipt 1 becomes "0000001".
                query.addBindValue(QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0')));
                query.addBindValue(QStringLiteral("孩子%1").arg(i));
                QVERIFY(query.exec());
            }
            QVERIFY(query.exec(QStringLiteral("COMMIT")));
        }
        // The answer is queued before printSearch is called and is taken as the confirmation to
        // print every receipt.
        f.data.prompter.answers.enqueue(true); // print them all
        before = completedJobs(m_queue);
        printSearch(f.data.ctx, QString(), QString());
        QVERIFY2(f.data.prompter.messages.isEmpty(), qPrintable(f.data.prompter.messages.join(u'\n')));
        const QString batch = jobAfter(before);
        // More pages are asked for than are expected, and the count must still be exactly 50.
        const QList<QSizeF> sizes = pdfPageSizes(batch, 60);
        QCOMPARE(sizes.size(), 50);
        for (const QSizeF& size : sizes)
            QVERIFY2(exactSize(size), qPrintable(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height())));

        // Every word a page shares with the first, at the place it has on the first.
        const auto first = wordsByText(pdfWords(batch, 1));
        for (int page = 2; page <= 50; ++page) {
            const auto words = wordsByText(pdfWords(batch, page));
            // Only words that share a key with the first page are compared; numbers and names that
            // differ from page to page are skipped.
            int shared = 0;
            for (auto it = words.cbegin(); it != words.cend(); ++it) {
                if (!first.contains(it.key()))
                    continue;
                ++shared;
                const QRectF a = first.value(it.key());
                const QRectF b = it.value();
                // Left, top and bottom are compared; the right edge is not.
                QVERIFY2(qAbs(a.left() - b.left()) <= kTenthMillimetre && qAbs(a.top() - b.top()) <= kTenthMillimetre &&
                             qAbs(a.bottom() - b.bottom()) <= kTenthMillimetre,
                         qPrintable(QStringLiteral("page %1, %2").arg(page).arg(it.key().first)));
            }
            // Ten shared words per page at the least, so that a page with almost no matching text
            // cannot pass.
            QVERIFY2(shared >= 10, qPrintable(QStringLiteral("page %1 shares %2 words").arg(page).arg(shared)));
        }
    }

    // The test sheet outlines every box of the form where the form has it, and
    // a second sheet after moving the form 2.0 mm right has every line 2.0 mm right.
    void testSheetOutlinesTheFormAndFollowsTheOffset()
    {
        ReceiptFixture f;
        SystemReceiptPrinter printer([&f] { return f.data.ctx.settingsPath; });
        f.data.ctx.printer = &printer;
        PrintCalibrationScreen screen(f.data.ctx);
        screen.show();
        // With no receipt printer named in the settings, the screen picks the default queue.
        QCOMPARE(screen.printerName(), m_queue);
        const auto sheet = [&] {
            const QSet<QString> before = completedJobs(m_queue);
            screen.findChild<QPushButton*>(QStringLiteral("printTestSheet"))->click();
            return jobAfter(before);
        };
        const QString firstSheet = sheet();
        auto* preview = screen.findChild<QWidget*>(QStringLiteral("calibrationPreview"));
        QVERIFY(preview);
        // Four presses of Right give an offset of 2.0 mm, so each press moves 0.5 mm.
        for (int i = 0; i < 4; ++i)
            QTest::keyClick(preview, Qt::Key_Right);
        QCOMPARE(screen.calibration().offsetX, 2.0);
        const QString secondSheet = sheet();
        QVERIFY2(f.data.prompter.messages.isEmpty(), qPrintable(f.data.prompter.messages.join(u'\n')));

        const QList<PdfStroke> firstStrokes = pdfStrokes(firstSheet);
        QList<QRectF> boxes;
        for (const PdfStroke& s : firstStrokes)
            if (s.rect().isValid())
                boxes.append(s.rect());
        QCOMPARE(boxes.size(), qsizetype(std::size(kFormBoxes)));
        const QPointF origin = printableOrigin() + QPointF(pt(75), pt(75));
        for (const FormBox& box : kFormBoxes) {
            // Box positions are placed relative to the form's corner exactly as words are, at the
            // printable origin plus 75 twips each way.
            const QRectF expected(origin + QPointF(pt(box.x), pt(box.y)), QSizeF(pt(box.w), pt(box.h)));
            const bool drawn = std::any_of(boxes.cbegin(), boxes.cend(), [&](const QRectF& r) {
                return qAbs(r.left() - expected.left()) <= kTenthMillimetre &&
                       qAbs(r.top() - expected.top()) <= kTenthMillimetre &&
                       qAbs(r.right() - expected.right()) <= kTenthMillimetre &&
                       qAbs(r.bottom() - expected.bottom()) <= kTenthMillimetre;
            });
            QVERIFY2(drawn, box.name);
        }

        const QList<PdfStroke> secondStrokes = pdfStrokes(secondSheet);
        // Both sheets must draw the same strokes in the same order, so the strokes can be compared
        // index by index.
        QCOMPARE(secondStrokes.size(), firstStrokes.size());
        QVERIFY(firstStrokes.size() > 300); // the boxes, the rules, the rulers' ticks, the crosshairs
        const double moved = 2.0 * kPointsPerMillimetre;
        for (qsizetype i = 0; i < firstStrokes.size(); ++i) {
            QCOMPARE(secondStrokes[i].points.size(), firstStrokes[i].points.size());
            for (qsizetype j = 0; j < firstStrokes[i].points.size(); ++j) {
                // Every point must move 2.0 mm, about 5.669 pt, to the right and not at all
                // vertically, within 0.01 pt.
                const QPointF shift = secondStrokes[i].points[j] - firstStrokes[i].points[j];
                QVERIFY2(qAbs(shift.x() - moved) < 0.01 && qAbs(shift.y()) < 0.01,
                         qPrintable(QStringLiteral("line %1: moved %2, %3 pt").arg(i).arg(shift.x()).arg(shift.y())));
            }
        }
        // The corner names the printer and the offsets it was printed with.
        QString corner = pdfText(secondSheet);
        corner.remove(QRegularExpression(QStringLiteral("\\s")));
        // Whitespace is removed first, so the label must read exactly "左右+2.0mm" once spaces are
        // gone.
        QVERIFY2(corner.contains(m_queue) && corner.contains(QStringLiteral("左右+2.0mm")), qPrintable(corner));

        // Kept for this printer once saved; the clerk is asked about changes not saved.
        screen.findChild<QPushButton*>(QStringLiteral("saveCalibration"))->click();
        // Saving stores the offset under the queue's name, where PrintCalibration::read finds it.
        QCOMPARE(PrintCalibration::read(f.data.ctx.settingsPath, m_queue).offsetX, 2.0);
        // Up moves the form 0.5 mm up and moveLeft moves it 0.5 mm left, which gives 1.5 and -0.5
        // below.
        QTest::keyClick(preview, Qt::Key_Up);
        screen.findChild<QPushButton*>(QStringLiteral("moveLeft"))->click();
        QCOMPARE(screen.calibration().offsetX, 1.5);
        QCOMPARE(screen.calibration().offsetY, -0.5);
        // False is queued as the answer to the one question asked on close, so the unsaved changes
        // are dropped and the saved 2.0, 0.0 remain.
        f.data.prompter.answers.enqueue(false);
        screen.close();
        QCOMPARE(f.data.prompter.questions.size(), 1);
        QVERIFY(!screen.isVisible());
        const PrintCalibration kept = PrintCalibration::read(f.data.ctx.settingsPath, m_queue);
        QCOMPARE(kept.offsetX, 2.0);
        QCOMPARE(kept.offsetY, 0.0);
    }

    // A receipt printer the office named and the system lacks, or stock its
    // driver cannot feed: the clerk reads why, and nothing is sent.
    void paperOrPrinterRefusedIsSaidPlainly_data()
    {
        QTest::addColumn<QString>("printer");
        QTest::addColumn<QString>("said");
        // Each row gives a printer name and the start of the one message the clerk must see for
        // it.
        QTest::newRow("A4 only") << QStringLiteral("shouju-test-a4only")
                                 << QStringLiteral("收据没有打印：打印机 shouju-test-a4only 不能用 241.0 × 93.1 mm 的自定义纸张");
        QTest::newRow("gone") << QStringLiteral("shouju-gone")
                              << QStringLiteral("收据没有打印：没有找到收据打印机 shouju-gone");
    }
    void paperOrPrinterRefusedIsSaidPlainly()
    {
        QFETCH(QString, printer);
        QFETCH(QString, said);
        // Only the A4-only row depends on a queue made by the setup program; the missing-printer
        // row needs no queue at all.
        if (printer.endsWith(QStringLiteral("a4only")) && QPrinterInfo::printerInfo(printer).isNull())
            QSKIP("the A4-only queue could not be set up here");
        ReceiptFixture f;
        SystemReceiptPrinter system([&f] { return f.data.ctx.settingsPath; });
        f.data.ctx.printer = &system;
        // The receipt printer named in the settings overrides the default queue, and the
        // calibration's paper height is stored under that same name.
        QVERIFY(setReceiptPrinterName(f.data.ctx.settingsPath, printer));
        PrintCalibration stock;
        stock.paperHeight = 93.1;
        QVERIFY(stock.write(f.data.ctx.settingsPath, printer));
        f.newReceipt();
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
        f.click(QStringLiteral("Save_0"));
        // Jobs are counted as files in the output directory, not by asking the scheduler.
        const int jobs = QDir(m_out.path()).entryList(QDir::Files).size();
        f.click(QStringLiteral("print_0"));
        QCOMPARE(f.data.prompter.messages.size(), 1);
        QVERIFY2(f.data.prompter.messages[0].startsWith(said), qPrintable(f.data.prompter.messages[0]));
        // The pause gives the scheduler time to write a job if one had been sent, so an unchanged
        // count shows that nothing was sent.
        QTest::qWait(300);
        QCOMPARE(QDir(m_out.path()).entryList(QDir::Files).size(), jobs);
    }

private:
    // The file of the first job the scheduler completed since before; done
    // means completed, not merely a file that appeared.
    QString jobAfter(const QSet<QString>& before)
    {
        QString job;
        // Polls until a job id appears that was not in the snapshot, or until 60 seconds pass; if
        // more than one is new, any one of them is taken, since a set has no order.
        const bool done = QTest::qWaitFor(
            [&] {
                const QSet<QString> now = completedJobs(m_queue) - before;
                if (now.isEmpty())
                    return false;
                job = *now.begin();
                return true;
            },
            60000);
        // Empty on timeout; otherwise the output file the setup program's configuration writes for
        // that job.
        return done ? m_out.filePath(QStringLiteral("job-%1.pdf").arg(job)) : QString();
    }

public:
    // Also stops the scheduler; a second call finds no pid file and does nothing.
    ~TestPrinting() override { stopScheduler(); }

private:
    void stopScheduler()
    {
        // The stop request runs only while the scheduler's pid file exists, and the file is
        // removed afterwards either way.
        if (QFile::exists(m_scheduler.filePath(QStringLiteral("cupsd.pid"))))
            run(QStringLiteral(SHOUJU_CUPS_SETUP), {QStringLiteral("--stop"), m_scheduler.path()});
        QFile::remove(m_scheduler.filePath(QStringLiteral("cupsd.pid")));
    }

    QTemporaryDir m_out;
    // A named template under the system temp path; QTemporaryDir replaces the XXXXXX with random
    // characters.
    QTemporaryDir m_scheduler{QDir::tempPath() + QStringLiteral("/shouju-cups-XXXXXX")};
    // Set in initTestCase from the setup program's output and used by every test to find its jobs.
    QString m_queue;
};

QTEST_MAIN(TestPrinting)
#include "test_printing.moc"
