#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace shouju::legacy {

// One field as read from an old database: its text, and whether it was NULL.
struct Cell
{
    QString text;
    bool null = false;
    bool damaged = false; // a long text the file could not give whole (its length disagrees)
};
using Row = std::vector<Cell>;

// Tables of rows of texts: what the import needs of an old database, and all
// it knows of it (the Access reader is one such source, tests bring others).
class TableSource
{
public:
    virtual ~TableSource() = default;
    virtual QStringList tables() = 0;
    // The column names of a table, in their order; empty for no such table.
    virtual QStringList columns(const QString& table) = 0;
    // Rows of a table as its file counts them (-1 when unknown).
    virtual qint64 rowCount(const QString& table) = 0;
    // Hands every row to visit, in the file's order, until visit returns
    // false. False when the rows could not be read (error() says why).
    virtual bool read(const QString& table, const std::function<bool(const Row&)>& visit) = 0;
    virtual QString error() const = 0;
    // What the file's library reported while the last read ran (pages it
    // skipped, values it could not convert): rows may be missing even though
    // read() succeeded.
    virtual QStringList warnings() const { return {}; }
};

// Opens an Access (Jet 3, Jet 4 or ACE) file for reading only; null and a
// reason in the clerk's words when it cannot be read (the technical words in
// detail). Jet 3 files store their text in a code page the file does not
// reliably name: Chinese offices' files are code page 936, the default.
//
// The file is read by a process of its own with limits on memory, time and
// output, so that a damaged file can crash or exhaust nothing but that process.
// The reader's message files of runs whose program is gone (a killed import),
// and the empty ones earlier versions left as shouju.XXXXXX, removed from the
// temporary folder.
void removeAbandonedReaderFiles();

std::unique_ptr<TableSource> openAccessFile(const QString& path, QString* why, int jet3CodePage = 936,
                                            QString* detail = nullptr);

} // namespace shouju::legacy
