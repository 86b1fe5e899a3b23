/*
 * Reads and writes single keys of an INI file byte by byte, leaving every other line, its line
 * endings and its encoding as they are. The encoding is taken from the file: a UTF-8 byte order
 * mark means UTF-8, and anything else means GBK. locate finds the first section of the given name,
 * the first line in it whose key matches, and the end of the section's last non-blank line. read
 * slices the value out of that line. write replaces the line, inserts a new one, or appends a new
 * section, then saves the whole file atomically.
 */
#include "common/IniFile.h"

#include "common/AtomicFile.h"

#include "common/Gbk.h"
#include "common/TextUtil.h"

#include <QFile>
#include <QSaveFile>

namespace shouju {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");
const QByteArray kCrLf("\r\n");

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimmedBlanks(QByteArrayView bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    // Trailing carriage returns are trimmed with trailing blanks, so CRLF lines compare like LF
    // lines.
    while (end > begin && (isBlank(bytes[end - 1]) || bytes[end - 1] == '\r'))
        --end;
    return bytes.sliced(begin, end - begin).toByteArray();
}

QString decode(QByteArrayView bytes, bool utf8)
{
    return utf8 ? QString::fromUtf8(bytes) : fromGbk(bytes);
}

QByteArray encode(const QString& text, bool utf8)
{
    return utf8 ? text.toUtf8() : toGbk(text);
}

// Length of the longest prefix of at most maxBytes bytes that ends on a character boundary.
qsizetype cutLength(QByteArrayView bytes, qsizetype maxBytes, bool utf8)
{
    // Widths come from the lead byte, and a GBK lead byte takes two bytes. For example, UTF-8 "中文"
    // is 6 bytes; with maxBytes 4 the first character fits (pos 3), the second would end at 6, so
    // the result is 3.
    if (bytes.size() <= maxBytes)
        return bytes.size();
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[pos]);
        qsizetype width = 1;
        if (utf8)
            width = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        else if (isGbkLeadByte(c))
            width = 2;
        if (pos + width > maxBytes)
            break;
        pos += width;
    }
    return pos;
}

bool readAll(const QString& path, QByteArray* bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return true;
}

} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

IniFile::KeyLine IniFile::locate(const QByteArray& bytes, bool utf8, const QString& section,
                                 const QString& key) const
{
    KeyLine found;
    bool inSection = false;
    // A file with a byte order mark is scanned from after it, so the mark never becomes part of
    // the first line.
    qsizetype pos = utf8 ? kUtf8Bom.size() : 0;
    // An empty file still runs the loop once, with an empty line; the break below ends every other
    // scan.
    while (pos <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = QByteArrayView(bytes).sliced(pos, end - pos);
        const QByteArray trimmed = trimmedBlanks(line);
        qsizetype lineEnd = end;
        // lineEnd stops before a carriage return, so a replaced line keeps its CRLF.
        if (lineEnd > pos && bytes[lineEnd - 1] == '\r')
            --lineEnd;

        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            const QString name = decode(trimmed.mid(1, close < 0 ? -1 : close - 1), utf8).trimmed();
            if (inSection)
                return found; // a later section of the same name is not looked at
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                found.sectionEnd = end < bytes.size() ? end + 1 : end;
        } else if (inSection && !trimmed.isEmpty()) {
            found.sectionEnd = end < bytes.size() ? end + 1 : end;
            const qsizetype eq = line.indexOf('=');
            // Only the first matching key counts; lines without '=' still extend the section.
            if (eq >= 0 && found.lineStart < 0) {
                const QString name = decode(trimmedBlanks(line.first(eq)), utf8);
                if (name.compare(key, Qt::CaseInsensitive) == 0) {
                    found.lineStart = pos;
                    found.lineEnd = lineEnd;
                    found.valueStart = pos + eq + 1;
                }
            }
        }
        if (end >= bytes.size())
            break;
        pos = end + 1;
    }
    return found;
}

QString IniFile::read(const QString& section, const QString& key, int maxBytes) const
{
    // A missing path, file or key gives an empty string, the same as an empty value.
    if (m_path.isEmpty() || maxBytes <= 0)
        return {};
    QByteArray bytes;
    if (!readAll(m_path, &bytes))
        return {};
    const bool utf8 = bytes.startsWith(kUtf8Bom);
    const KeyLine at = locate(bytes, utf8, section, key);
    if (at.lineStart < 0)
        return {};
    const QByteArray value =
        trimmedBlanks(QByteArrayView(bytes).sliced(at.valueStart, at.lineEnd - at.valueStart));
    // The value is cut to at most maxBytes-1 bytes on a character boundary before decoding. With
    // maxBytes 5 and the UTF-8 value "中文", 4 bytes are allowed and only "中" is returned.
    return trimBlanks(decode(value.first(cutLength(value, maxBytes - 1, utf8)), utf8));
}

bool IniFile::write(const QString& section, const QString& key, const QString& value) const
{
    if (m_path.isEmpty())
        return false;
    QByteArray bytes;
    // A missing file starts from no bytes, so a new file has no byte order mark and is written in
    // GBK.
    if (QFile::exists(m_path) && !readAll(m_path, &bytes))
        return false;
    const bool utf8 = bytes.startsWith(kUtf8Bom);
    // A value is one line: a line break in it would start a stray line of the file.
    QString oneLine = value;
    oneLine.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    const QByteArray keyLine = encode(key, utf8) + '=' + encode(oneLine, utf8);
    const KeyLine at = locate(bytes, utf8, section, key);

    QByteArray out;
    if (at.lineStart >= 0) {
        // The bytes after lineEnd still begin with the old line's ending, so the replaced line
        // keeps it.
        out = bytes.first(at.lineStart) + keyLine + bytes.sliced(at.lineEnd);
    } else if (at.sectionEnd >= 0) {
        QByteArray head = bytes.first(at.sectionEnd);
        // When the section's last line ends the file without a newline, CRLF is added before the
        // new key.
        if (!head.endsWith('\n'))
            head += kCrLf;
        out = head + keyLine + kCrLf + bytes.sliced(at.sectionEnd);
    } else {
        out = bytes;
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += kCrLf;
        // When neither the section nor the key exists, a new section is appended, using CRLF line
        // ends.
        out += '[' + encode(section, utf8) + ']' + kCrLf + keyLine + kCrLf;
    }

    // A failed save returns false, and the commit never replaced the old file.
    return writeFileAtomically(m_path, out, FileAccess::Keep).ok;
}

} // namespace shouju
