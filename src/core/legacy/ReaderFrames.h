#pragma once

#include "core/legacy/TableSource.h"

#include <QByteArray>

namespace shouju::legacy::frames {

// What the Access reader process writes on its standard output: frames of a
// kind byte, a 32-bit little-endian payload length and the payload, which is a
// count of cells and each cell as a null byte, a length and UTF-8 bytes.
enum Kind : char {
    Table = 'T',   // a table of the catalog: name, row count, column names
    Rows = 'R',    // one row of the table asked for
    End = 'E',     // all was read: the row count sent
    Failure = 'X', // the file could not be read: a reason kind, the library's words
};

// No frame of a sound file comes near this: a memo holds at most 16 MiB.
constexpr quint32 kMaxPayload = 64u << 20;

void append(QByteArray& out, Kind kind, const Row& cells);
void append(QByteArray& out, Kind kind, const QStringList& texts);

// Takes frames out of the bytes read so far, in order.
class Reader
{
public:
    enum Next { NeedMore, Frame, Malformed };
    void feed(const QByteArray& bytes);
    // Frame: kind and cells hold the next frame. Malformed: the bytes can be
    // no frame of ours; nothing after them is read.
    Next next(Kind* kind, Row* cells);
    bool empty() const { return m_at >= m_buffer.size(); }

private:
    QByteArray m_buffer;
    qsizetype m_at = 0;
    bool m_broken = false;
};

} // namespace shouju::legacy::frames
