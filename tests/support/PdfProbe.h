#pragma once

#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

namespace shouju::test {

// A word of a PDF's text layer with its box in points from the page's top-left.
struct PdfWord
{
    QString text;
    QRectF box;
};

// The words of a page (the first by default), as poppler's pdftotext reads them.
QList<PdfWord> pdfWords(const QString& pdf, int page = 1);
// A stroked path of straight segments (a line, a rectangle), in points from the page's top-left.
struct PdfStroke
{
    QList<QPointF> points;
    bool closed = false;
    // The box of a closed path of four corners; invalid otherwise.
    QRectF rect() const;
};
// The page's stroked paths without curves, as poppler's pdftocairo draws them.
QList<PdfStroke> pdfStrokes(const QString& pdf, int page = 1);
// The sizes of the first pages pages in points, as pdfinfo reads them; what it
// complained of on its error output (a damaged file) in errors.
QList<QSizeF> pdfPageSizes(const QString& pdf, int pages, QString* errors = nullptr);
// The text layer of the whole file, as pdftotext prints it.
QString pdfText(const QString& pdf);
// The first page rendered in grey at one pixel per point.
QImage pdfPage(const QString& pdf);
// Whether anything darker than light grey lies inside area (points).
bool hasInk(const QImage& page, const QRectF& area);

// Twips of the receipt's client area as points of the page.
inline double pt(double twips)
{
    return twips / 20.0;
}

} // namespace shouju::test
