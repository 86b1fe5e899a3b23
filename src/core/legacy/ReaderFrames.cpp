/*
 * Writes rows and string lists as length-prefixed frames into a byte array and reads them back
 * incrementally. A frame is a kind byte and a little-endian 32-bit payload length. The payload
 * holds a 32-bit cell count, then for each cell a flag byte, a 32-bit byte count and UTF-8 text.
 * Reader::feed buffers incoming bytes, and Reader::next takes out one complete frame at a time. A
 * malformed frame leaves the reader broken for good.
 */
#include "core/legacy/ReaderFrames.h"

#include <QtEndian>

namespace shouju::legacy::frames {

namespace {

void putUint32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

quint32 uint32At(const char* at)
{
    return qFromLittleEndian<quint32>(at);
}

// Starts a frame; the payload length is filled in by finish().
qsizetype begin(QByteArray& out, Kind kind, quint32 cells)
{
    out.append(char(kind));
    // Remembered before the placeholder so finish can overwrite it in place.
    const qsizetype lengthAt = out.size();
    putUint32(out, 0);
    putUint32(out, cells);
    return lengthAt;
}

void finish(QByteArray& out, qsizetype lengthAt)
{
    // Counts every byte after the length field. For example, two empty cells give 4 + 2×5 = 14.
    qToLittleEndian(quint32(out.size() - lengthAt - 4), out.data() + lengthAt);
}

// The flag byte: bit 0 NULL, bit 1 damaged.
void putCell(QByteArray& out, bool null, bool damaged, const QByteArray& utf8)
{
    out.append(char((null ? 1 : 0) | (damaged ? 2 : 0)));
    putUint32(out, quint32(utf8.size()));
    out.append(utf8);
}

} // namespace

void append(QByteArray& out, Kind kind, const Row& cells)
{
    const qsizetype lengthAt = begin(out, kind, quint32(cells.size()));
    for (const Cell& cell : cells)
        putCell(out, cell.null, cell.damaged, cell.text.toUtf8());
    finish(out, lengthAt);
}

// Every text is written as a non-null, undamaged cell.
void append(QByteArray& out, Kind kind, const QStringList& texts)
{
    const qsizetype lengthAt = begin(out, kind, quint32(texts.size()));
    for (const QString& text : texts)
        putCell(out, false, false, text.toUtf8());
    finish(out, lengthAt);
}

void Reader::feed(const QByteArray& bytes)
{
    if (m_broken)
        return;
    // What was taken out already goes before the buffer grows again.
    if (m_at > 0 && m_at >= m_buffer.size() / 2) {
        // The front is compacted only once at least half the buffer is consumed, not after each
        // frame.
        m_buffer.remove(0, m_at);
        m_at = 0;
    }
    m_buffer.append(bytes);
}

Reader::Next Reader::next(Kind* kind, Row* cells)
{
    if (m_broken)
        return Malformed;
    const qsizetype available = m_buffer.size() - m_at;
    // Five bytes make the kind and length header.
    if (available < 5)
        return NeedMore;
    const char* frame = m_buffer.constData() + m_at;
    const char k = frame[0];
    const quint32 length = uint32At(frame + 1);
    // A frame with an unknown kind, a length above kMaxPayload or one shorter than the count field
    // breaks the reader. Every later call returns Malformed.
    if ((k != Table && k != Rows && k != End && k != Failure) || length > kMaxPayload || length < 4) {
        m_broken = true;
        return Malformed;
    }
    if (available < 5 + qsizetype(length))
        return NeedMore;
    const char* at = frame + 5;
    const char* end = at + length;
    const quint32 count = uint32At(at);
    at += 4;
    // Each cell takes five bytes at least: a count beyond that is no frame of ours.
    if (count > (length - 4) / 5) {
        m_broken = true;
        return Malformed;
    }
    cells->resize(count);
    for (quint32 i = 0; i < count; ++i) {
        if (end - at < 5) {
            m_broken = true;
            return Malformed;
        }
        const char flags = at[0];
        if ((flags & ~3) != 0) {
            m_broken = true;
            return Malformed;
        }
        const quint32 size = uint32At(at + 1);
        at += 5;
        // The text must fit within this frame's payload.
        if (size > quint32(end - at)) {
            m_broken = true;
            return Malformed;
        }
        Cell& cell = (*cells)[i];
        cell.null = (flags & 1) != 0;
        cell.damaged = (flags & 2) != 0;
        cell.text = QString::fromUtf8(at, qsizetype(size));
        at += size;
    }
    // Bytes left over after the last cell also make the frame malformed.
    if (at != end) {
        m_broken = true;
        return Malformed;
    }
    *kind = Kind(k);
    // m_at advances only past a whole valid frame, so after NeedMore the same frame is parsed
    // again once feed adds bytes.
    m_at += 5 + qsizetype(length);
    return Frame;
}

} // namespace shouju::legacy::frames
