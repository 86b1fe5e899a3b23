#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace shouju {

// One file inside a zip archive.
struct ArchiveEntry
{
    QString name;
    QByteArray bytes;
};

// True for bytes that begin as a zip archive (and so an .xlsx workbook).
bool looksLikeZip(const QByteArray& bytes);

// Every file of a zip archive (stored or deflated), read whole. A damaged,
// encrypted or ZIP64 archive, or one that unpacks beyond 64 MiB, is refused
// with the reason: nothing of it is taken unless all of it reads.
std::optional<std::vector<ArchiveEntry>> readZip(const QByteArray& bytes, QString* why);

// The first sheet of an Excel workbook (.xlsx) as rows of cell texts, gaps
// between cells kept as empty cells. A number with more decimals than a
// spreadsheet's binary fraction leaves (0.1 written as 0.10000000000000001)
// reads as its shortest decimal: amounts come to the fen.
std::optional<std::vector<QStringList>> readWorkbookRows(const std::vector<ArchiveEntry>& entries, QString* why);

} // namespace shouju
