/*
 * Runs poppler's command-line tools on a PDF and turns what they print into values a test can
 * compare. Word boxes come from pdftotext's -bbox output, straight stroked paths from pdftocairo's
 * SVG, page sizes from pdfinfo, plain text from pdftotext, and a grey raster from pdftoppm. Each
 * tool is started through QProcess and given up to a minute, and only its standard output is read.
 * A tool that is missing or fails therefore yields an empty list, text or image rather than an
 * error. Coordinates are points from the page's top-left, and the raster is one pixel per point,
 * so hasInk takes the same rectangles.
 */
#include "support/PdfProbe.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextDocumentFragment>
#include <QTransform>
#include <QXmlStreamReader>

namespace shouju::test {

namespace {
// Returns whatever the program wrote on standard output within 60 s; this is empty when it could
// not start.
QByteArray output(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return process.readAllStandardOutput();
}
} // namespace

QList<PdfWord> pdfWords(const QString& pdf, int page)
{
    const QString html = QString::fromUtf8(output(
        QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QString::number(page),
                                      QStringLiteral("-l"), QString::number(page), pdf, QStringLiteral("-")}));
    // Matches each word element of the bbox output, with its four attributes in this order.
    static const QRegularExpression word(QStringLiteral(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<PdfWord> words;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        const QPointF topLeft(m.captured(1).toDouble(), m.captured(2).toDouble());
        const QPointF bottomRight(m.captured(3).toDouble(), m.captured(4).toDouble());
        // The word's text is escaped in the output (for example &amp;), so it is unescaped through
        // a document fragment.
        words.append({QTextDocumentFragment::fromHtml(m.captured(5)).toPlainText(), QRectF(topLeft, bottomRight)});
    }
    return words;
}

QRectF PdfStroke::rect() const
{
    // Only a closed path of exactly four points can be a rectangle; anything else gives an invalid
    // QRectF.
    if (!closed || points.size() != 4)
        return {};
    // Corners 0 and 2 are opposite. normalized orders the edges whatever direction the path was
    // drawn in. For (10,20) (50,20) (50,40) (10,40), each x lies within 0.01 of 10 or 50 and each
    // y of 20 or 40, so 10..50 × 20..40 is returned. A tilted quadrilateral fails the check.
    QRectF box(points[0], points[2]);
    box = box.normalized();
    // A rectangle's corners share their edges two by two.
    for (const QPointF& p : points)
        if ((qAbs(p.x() - box.left()) > 0.01 && qAbs(p.x() - box.right()) > 0.01) ||
            (qAbs(p.y() - box.top()) > 0.01 && qAbs(p.y() - box.bottom()) > 0.01))
            return {};
    return box;
}

QList<PdfStroke> pdfStrokes(const QString& pdf, int page)
{
    // The temporary folder removes the SVG when the function returns.
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("page.svg"));
    output(QStringLiteral("pdftocairo"), {QStringLiteral("-svg"), QStringLiteral("-f"), QString::number(page),
                                          QStringLiteral("-l"), QString::number(page), pdf, svg});
    QFile file(svg);
    QList<PdfStroke> strokes;
    if (!file.open(QIODevice::ReadOnly))
        return strokes;
    // SVG's matrix(a,b,c,d,e,f) maps onto QTransform's m11, m12, m21, m22, dx, dy in the same
    // order.
    static const QRegularExpression matrix(QStringLiteral(
        R"re(matrix\(([-\d.e]+),([-\d.e]+),([-\d.e]+),([-\d.e]+),([-\d.e]+),([-\d.e]+)\))re"));
    QXmlStreamReader xml(&file);
    int symbols = 0; // glyph outlines are defined inside symbols
    while (!xml.atEnd()) {
        xml.readNext();
        // Counts nesting so that paths inside symbol definitions, which are glyph outlines, are
        // skipped.
        if (xml.isStartElement() && xml.name() == QStringLiteral("symbol"))
            ++symbols;
        if (xml.isEndElement() && xml.name() == QStringLiteral("symbol"))
            --symbols;
        if (!xml.isStartElement() || xml.name() != QStringLiteral("path") || symbols > 0)
            continue;
        const auto attributes = xml.attributes();
        const QString style = attributes.value(QStringLiteral("style")).toString();
        const QString d = attributes.value(QStringLiteral("d")).toString();
        // Keeps only stroked paths, and drops any with a cubic segment (C), so curved shapes never
        // become strokes.
        if (!style.contains(QStringLiteral("stroke-width")) || d.contains(u'C'))
            continue;
        QTransform t;
        const auto m = matrix.match(attributes.value(QStringLiteral("transform")).toString());
        if (m.hasMatch())
            t = QTransform(m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                           m.captured(4).toDouble(), m.captured(5).toDouble(), m.captured(6).toDouble());
        // Each subpath: "M x y L x y … [Z]"; the trailing "M" after a Z repeats the start.
        const QStringList tokens = d.split(u' ', Qt::SkipEmptyParts);
        PdfStroke current;
        for (int i = 0; i < tokens.size(); ++i) {
            const QString& op = tokens[i];
            // An M or L followed by two numbers adds one point, mapped through the path's
            // transform; i skips the two numbers.
            if ((op == QStringLiteral("M") || op == QStringLiteral("L")) && i + 2 < tokens.size()) {
                // A new M ends the open subpath before it. A subpath of one point draws nothing,
                // so it is dropped.
                if (op == QStringLiteral("M") && !current.points.isEmpty()) {
                    if (current.points.size() > 1)
                        strokes.append(current);
                    current = {};
                }
                current.points.append(t.map(QPointF(tokens[i + 1].toDouble(), tokens[i + 2].toDouble())));
                i += 2;
            } else if (op == QStringLiteral("Z")) {
                current.closed = true;
                strokes.append(current);
                current = {};
            }
        }
        // Appends an open subpath left at the end of the path data.
        if (current.points.size() > 1)
            strokes.append(current);
    }
    return strokes;
}

// pdfinfo -f 1 -l pages prints one "Page N size: W x H pts" line per page. A damaged file can give
// fewer sizes than pages asked for, and its complaints stay on the separate error channel.
QList<QSizeF> pdfPageSizes(const QString& pdf, int pages, QString* errors)
{
    QProcess process;
    process.start(QStringLiteral("pdfinfo"),
                  {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QString::number(pages), pdf});
    process.waitForFinished(60000);
    const QString info = QString::fromUtf8(process.readAllStandardOutput());
    if (errors)
        *errors = QString::fromUtf8(process.readAllStandardError());
    static const QRegularExpression size(QStringLiteral("Page\\s+\\d+ size:\\s+([\\d.]+) x ([\\d.]+) pts"));
    QList<QSizeF> sizes;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const auto m = it.next();
        sizes.append({m.captured(1).toDouble(), m.captured(2).toDouble()});
    }
    return sizes;
}

QString pdfText(const QString& pdf)
{
    // "-" sends the text of every page to standard output instead of a file.
    return QString::fromUtf8(output(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")}));
}

QImage pdfPage(const QString& pdf)
{
    QTemporaryDir dir;
    const QString stem = dir.filePath(QStringLiteral("page"));
    // -singlefile writes stem.pgm for the first page only, with no page-number suffix; -r 72 makes
    // one pixel per point.
    output(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
                                        QStringLiteral("-singlefile"), pdf, stem});
    // If pdftoppm wrote nothing, the image is null, and hasInk then finds no ink anywhere.
    return QImage(stem + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
}

bool hasInk(const QImage& page, const QRectF& area)
{
    // The area is rounded outward to whole pixels and clipped to the page, so an area off the page
    // has no pixels to test.
    const QRect pixels = area.toAlignedRect() & page.rect();
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x)
            if (qGray(page.pixel(x, y)) < 160)
                return true;
    return false;
}

} // namespace shouju::test
