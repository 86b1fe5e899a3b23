/*
 * Writes a PDF under a reserved temporary name beside the target, then moves it into place with
 * placeFinishedFile. The writer lives in its own block, so it is destroyed and the file is
 * finished before the rename. When paint returns false, the temporary is deleted.
 */
#include "core/base/PdfFile.h"

#include "core/base/AtomicFile.h"

#include <QFile>

namespace shouju {

Status writePdfFile(const QString& path, const QString& title, const std::function<bool(QPdfWriter&)>& paint)
{
    QString why;
    const QString temporary = reserveTemporaryBeside(path, &why);
    if (temporary.isEmpty())
        return Status::failure(ErrFileAccess, path + QStringLiteral(": ") + why);
    bool painted = false;
    {
        QPdfWriter writer(temporary);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("shouju"));
        if (!title.isEmpty())
            writer.setTitle(title);
        painted = paint(writer);
    }
    if (!painted) {
        QFile::remove(temporary);
        return Status::failure(ErrFileAccess, path + QStringLiteral(": the PDF could not be written"));
    }
    return placeFinishedFile(temporary, path);
}

} // namespace shouju
