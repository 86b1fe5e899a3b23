/*
 * Reads a ZIP archive held in memory into named entries, and reads the first worksheet of an .xlsx
 * workbook out of those entries as rows of texts. readZip finds the end record, walks the central
 * directory, checks each local header, unpacks stored or deflated data with zlib and checks each
 * entry's CRC, refusing encrypted entries, ZIP64 markers and more than 64 MiB unpacked in all.
 * readWorkbookRows follows workbook.xml and its relationships to the first sheet's part, loads the
 * shared strings, then streams the sheet's row and cell elements, placing each value by its
 * reference and filling gaps with empty texts. On failure both return nullopt and put a message in
 * the clerk's words into *why.
 */
#include "core/payments/ArchiveFile.h"

#include "core/text/Gbk.h"

#include <QHash>
#include <QXmlStreamReader>

#include <zlib.h>

#include <cmath>

namespace shouju {

namespace {

// Applies to the sum of the declared unpacked sizes of all file entries and is checked before
// anything is inflated, so an archive merely claiming huge sizes is refused without allocating.
constexpr qint64 kMostUnpacked = 64LL * 1024 * 1024;

// Little-endian value of width bytes starting at at, e.g. bytes 50 4B 05 06 give 0x06054b50. It
// checks no bounds; the callers check ranges first.
quint32 le(const QByteArray& b, qint64 at, int width)
{
    quint32 v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return v;
}

// readZip ignores the false and returns nullopt itself.
bool fail(QString* why, const QString& text)
{
    *why = text;
    return false;
}

// Negative window bits mean raw deflate without a zlib header, as ZIP stores it. The output is
// sized to the declared size and inflated in one call; data longer or shorter than declared does
// not give exactly size bytes with the stream's end, so it fails.
bool inflateRaw(const QByteArray& packed, qint64 size, QByteArray* out)
{
    out->resize(size);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = uInt(packed.size());
    z.next_out = reinterpret_cast<Bytef*>(out->data());
    z.avail_out = uInt(size);
    const int result = inflate(&z, Z_FINISH);
    const bool whole = result == Z_STREAM_END && qint64(z.total_out) == size;
    inflateEnd(&z);
    return whole;
}

} // namespace

bool looksLikeZip(const QByteArray& bytes)
{
    // Only the first four bytes are looked at: a local file header's signature.
    return bytes.startsWith("PK\x03\x04");
}

std::optional<std::vector<ArchiveEntry>> readZip(const QByteArray& bytes, QString* why)
{
    const QString damaged = QStringLiteral("压缩文件已损坏，读不出来。");
    // The end record sits in the last 22 bytes plus a comment of at most 64 KiB.
    qint64 end = -1;
    // Scans backwards from the last place the record could start, through at most a 65535-byte
    // comment; the match nearest the end wins. Fewer than 22 bytes means no scan and "damaged".
    for (qint64 at = bytes.size() - 22; at >= 0 && at >= bytes.size() - 22 - 65535; --at)
        if (le(bytes, at, 4) == 0x06054b50) {
            end = at;
            break;
        }
    if (end < 0) {
        fail(why, damaged);
        return std::nullopt;
    }
    const quint32 count = le(bytes, end + 10, 2);
    const quint32 directorySize = le(bytes, end + 12, 4);
    const quint32 directoryAt = le(bytes, end + 16, 4);
    // All-ones count or offset are ZIP64 markers and are refused; the directory must lie wholly
    // before the end record.
    if (count == 0xFFFF || directoryAt == 0xFFFFFFFF || qint64(directoryAt) + directorySize > end) {
        fail(why, damaged);
        return std::nullopt;
    }
    std::vector<ArchiveEntry> entries;
    qint64 unpacked = 0;
    qint64 at = directoryAt;
    for (quint32 i = 0; i < count; ++i) {
        if (at + 46 > end || le(bytes, at, 4) != 0x02014b50) {
            fail(why, damaged);
            return std::nullopt;
        }
        const quint32 flags = le(bytes, at + 8, 2);
        const quint32 method = le(bytes, at + 10, 2);
        const quint32 packedSize = le(bytes, at + 20, 4);
        const quint32 size = le(bytes, at + 24, 4);
        const quint32 nameLength = le(bytes, at + 28, 2);
        const quint32 extraLength = le(bytes, at + 30, 2);
        const quint32 commentLength = le(bytes, at + 32, 2);
        const quint32 localAt = le(bytes, at + 42, 4);
        const quint32 crc = le(bytes, at + 16, 4);
        if (at + 46 + nameLength > end) {
            fail(why, damaged);
            return std::nullopt;
        }
        const QByteArray rawName = bytes.mid(at + 46, nameLength);
        // Without the UTF-8 flag a Chinese archiver wrote its names in GBK.
        const QString name = (flags & 0x800) ? QString::fromUtf8(rawName) : fromGbk(rawName);
        // Advanced before the checks below so that skipping a directory entry still lands on the
        // next one.
        at += 46 + nameLength + extraLength + commentLength;
        // Bit 0 of the flags marks an encrypted entry.
        if (flags & 1) {
            fail(why, QStringLiteral("压缩文件有密码，请先解压再导入。"));
            return std::nullopt;
        }
        if (name.endsWith(u'/'))
            continue;
        // The data starts after the local header's own name and extra lengths, which may differ
        // from the central directory's.
        if (localAt + 30LL > bytes.size() || le(bytes, localAt, 4) != 0x04034b50) {
            fail(why, damaged);
            return std::nullopt;
        }
        const qint64 dataAt = localAt + 30LL + le(bytes, localAt + 26, 2) + le(bytes, localAt + 28, 2);
        // Added before the check, so the entry that takes the sum past the limit is the one
        // refused: two entries of 40 MiB fail on the second.
        unpacked += size;
        if (size == 0xFFFFFFFF || packedSize == 0xFFFFFFFF || unpacked > kMostUnpacked) {
            fail(why, QStringLiteral("压缩文件太大（解压后超过 64 MB），没有导入。"));
            return std::nullopt;
        }
        if (dataAt + packedSize > bytes.size()) {
            fail(why, damaged);
            return std::nullopt;
        }
        const QByteArray packed = bytes.mid(dataAt, packedSize);
        ArchiveEntry entry{name, {}};
        // Kept as is only when stored and both sizes agree; a stored entry whose sizes differ
        // fails as damaged, and a method other than 0 or 8 as unsupported.
        if (method == 0 && packedSize == size) {
            entry.bytes = packed;
        } else if (method != 8 || !inflateRaw(packed, size, &entry.bytes)) {
            fail(why, method == 8 || method == 0 ? damaged : QStringLiteral("压缩文件用了不支持的压缩方式。"));
            return std::nullopt;
        }
        // Checked against the central directory's CRC over the unpacked bytes.
        if (quint32(crc32(0, reinterpret_cast<const Bytef*>(entry.bytes.constData()), uInt(entry.bytes.size()))) != crc) {
            fail(why, damaged);
            return std::nullopt;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

// First entry whose name matches ignoring case.
const QByteArray* entryNamed(const std::vector<ArchiveEntry>& entries, const QString& name)
{
    for (const ArchiveEntry& e : entries)
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return &e.bytes;
    return nullptr;
}

// A cell's column from its reference ("AB12" → 27), from 0.
int columnOf(QStringView reference)
{
    // Only capital letters count and at most three of them: "C3" gives 2, "ABCD1" and "3" give -1,
    // as does a lower-case reference.
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
        if (++letters > 3)
            return -1;
    }
    return letters ? column - 1 : -1;
}

// The text of every <t> under the element the reader stands on (runs joined, phonetic guides left out).
QString textWithin(QXmlStreamReader& xml)
{
    // Depth starts at 1 for the element already entered; readElementText consumes the end of t,
    // hence the decrement that follows it.
    QString text;
    int depth = 1;
    bool phonetic = false;
    while (depth > 0 && !xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (xml.name() == u"rPh")
                phonetic = true;
            else if (xml.name() == u"t" && !phonetic)
                text += xml.readElementText(), --depth;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (xml.name() == u"rPh")
                phonetic = false;
        }
    }
    return text;
}

// A stored binary fraction written out in full comes back to its shortest decimal.
QString numberText(const QString& text)
{
    const int point = int(text.indexOf(u'.'));
    const bool exponent = text.contains(u'E', Qt::CaseInsensitive);
    if (!exponent && (point < 0 || text.size() - point - 1 <= 2))
        return text;
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return text;
    return QString::number(value, 'g', 15);
}

} // namespace

std::optional<std::vector<QStringList>> readWorkbookRows(const std::vector<ArchiveEntry>& entries, QString* why)
{
    const QString damaged = QStringLiteral("Excel 文件已损坏，读不出来。");
    // Used when workbook.xml is missing or names no sheet whose relationship is found.
    QString sheetPath = QStringLiteral("xl/worksheets/sheet1.xml");
    if (const QByteArray* workbook = entryNamed(entries, QStringLiteral("xl/workbook.xml"))) {
        QString firstId;
        QXmlStreamReader xml(*workbook);
        // The first sheet element carrying an attribute whose local name is id.
        while (!xml.atEnd() && firstId.isEmpty())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"sheet")
                for (const auto& a : xml.attributes())
                    if (a.name() == u"id")
                        firstId = a.value().toString();
        if (const QByteArray* rels = entryNamed(entries, QStringLiteral("xl/_rels/workbook.xml.rels"));
            rels && !firstId.isEmpty()) {
            QXmlStreamReader r(*rels);
            // The loop does not stop at a match, so the last matching relationship wins; a Target
            // with a leading slash is taken from the archive's root, any other relative to xl/.
            while (!r.atEnd())
                if (r.readNext() == QXmlStreamReader::StartElement && r.name() == u"Relationship" &&
                    r.attributes().value(QStringLiteral("Id")) == firstId) {
                    QString target = r.attributes().value(QStringLiteral("Target")).toString();
                    sheetPath = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                }
        }
    }
    const QByteArray* sheet = entryNamed(entries, sheetPath);
    if (!sheet) {
        *why = QStringLiteral("这不是一个 Excel 工作簿（.xlsx），或者它没有工作表。");
        return std::nullopt;
    }
    QStringList shared;
    // Each si is one entry, in order, indexed by cells of type s; a workbook without this part
    // still reads, but any such cell then fails as damaged.
    if (const QByteArray* strings = entryNamed(entries, QStringLiteral("xl/sharedStrings.xml"))) {
        QXmlStreamReader xml(*strings);
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"si")
                shared << textWithin(xml);
        if (xml.hasError()) {
            *why = damaged;
            return std::nullopt;
        }
    }
    std::vector<QStringList> rows;
    QXmlStreamReader xml(*sheet);
    constexpr int kMostColumns = 256;
    constexpr qsizetype kMostRows = 1'000'000;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == u"row") {
            bool ok = false;
            const qsizetype number = xml.attributes().value(QStringLiteral("r")).toLongLong(&ok);
            // A missing or unusable r means the next row. Rows may skip ahead but not go back or
            // repeat: r="5" after two rows makes rows 3 and 4 empty.
            const qsizetype index = ok && number > 0 ? number - 1 : qsizetype(rows.size());
            if (index > kMostRows || index < qsizetype(rows.size())) {
                *why = damaged;
                return std::nullopt;
            }
            rows.resize(std::size_t(index + 1));
        } else if (xml.name() == u"c") {
            // A cell before any row element gets a row of its own.
            if (rows.empty())
                rows.emplace_back();
            QStringList& row = rows.back();
            const QString type = xml.attributes().value(QStringLiteral("t")).toString();
            // Likewise within a row: a missing reference means the next column, and a column
            // already filled or beyond kMostColumns fails.
            int column = columnOf(xml.attributes().value(QStringLiteral("r")));
            if (column < 0)
                column = int(row.size());
            if (column >= kMostColumns || column < row.size()) {
                *why = damaged;
                return std::nullopt;
            }
            QString value;
            if (type == u"inlineStr") {
                value = textWithin(xml);
            } else {
                // Walks the cell's children until its end element; readElementText and textWithin
                // consume the end of v and is themselves, so only other elements raise the depth.
                int depth = 1;
                while (depth > 0 && !xml.atEnd()) {
                    const auto token = xml.readNext();
                    if (token == QXmlStreamReader::StartElement) {
                        if (xml.name() == u"v")
                            value = xml.readElementText();
                        else if (xml.name() == u"is")
                            value = textWithin(xml);
                        else
                            ++depth;
                    } else if (token == QXmlStreamReader::EndElement) {
                        --depth;
                    }
                }
                // Shared strings are looked up by index; cells typed empty or n are numbers and
                // get numberText; other types keep their text as written.
                if (type == u"s") {
                    bool ok = false;
                    const int i = value.toInt(&ok);
                    if (!ok || i < 0 || i >= shared.size()) {
                        *why = damaged;
                        return std::nullopt;
                    }
                    value = shared[i];
                } else if (type.isEmpty() || type == u"n") {
                    value = numberText(value);
                }
            }
            // Cells skipped in the row become empty texts: cells A and C give a row of "a", "" and
            // "c".
            while (row.size() < column)
                row << QString();
            row << value;
        }
    }
    // An XML error anywhere in the sheet discards all the rows read.
    if (xml.hasError()) {
        *why = damaged;
        return std::nullopt;
    }
    return rows;
}

} // namespace shouju
