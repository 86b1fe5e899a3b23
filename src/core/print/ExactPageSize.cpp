#include "core/print/ExactPageSize.h"

#include <QRegularExpression>

namespace shouju {

bool setExactPageSize(QByteArray& pdf, QSizeF points)
{
    static const QRegularExpression box(QStringLiteral("/MediaBox \\[0 0 (\\d+(?:\\.\\d+)?) (\\d+(?:\\.\\d+)?)\\]"));
    // Latin-1 keeps one character per byte, so offsets found are offsets in the file.
    const QString text = QString::fromLatin1(pdf);
    bool found = false;
    for (auto it = box.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const double top = m.captured(2).toDouble();
        // Qt's drawing hangs from the top edge it wrote: keep it, move the bottom.
        QByteArray exact = "[0 " + QByteArray::number(top - points.height(), 'f', 4) + ' ' +
                           QByteArray::number(points.width(), 'f', 4) + ' ' + QByteArray::number(top, 'g', 10);
        const qsizetype start = m.capturedStart(0) + qsizetype(qstrlen("/MediaBox "));
        const qsizetype length = m.capturedEnd(0) - start;
        if (exact.size() + 1 > length)
            return false;
        exact += QByteArray(length - exact.size() - 1, ' ') + ']';
        pdf.replace(start, length, exact);
        found = true;
    }
    return found;
}

} // namespace shouju
