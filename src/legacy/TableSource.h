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
};

// Opens an Access (Jet 3, Jet 4 or ACE) file for reading only; null and a
// reason in the clerk's words when it cannot be read. Jet 3 files store their
// text in a code page the file does not reliably name: Chinese offices' files
// are code page 936, the default.
std::unique_ptr<TableSource> openAccessFile(const QString& path, QString* why, int jet3CodePage = 936);

} // namespace shouju::legacy
