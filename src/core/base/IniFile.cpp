/*
 * Reads and edits an INI file as raw bytes, so that every byte a write does not touch survives it.
 * Each call reads the whole file again and detects its encoding with encodingOf. locate then finds
 * the section, the key's line and the section's end as byte offsets. read slices out the value,
 * keys collects the names, and write splices in one line or appends a key or a section, then
 * replaces the file through writeFileAtomically. Nothing but the path is kept between calls.
 */
#include "core/base/IniFile.h"

#include "core/base/AtomicFile.h"

#include "core/text/Gbk.h"
#include "core/text/TextUtil.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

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
    // A trailing carriage return is trimmed as well, so the value on a CR LF line carries no CR.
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
    // When the whole value fits, there is no need to walk its characters.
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

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int follow = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        // C0, C1 and F5–FF never start a character, since they could only encode overlong forms or
        // values past U+10FFFF.
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            follow = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            follow = 2;
            // Only the first follow byte has a narrowed range: after E0 it must be A0–BF (no
            // overlong form), after ED 80–9F (no surrogate), after F0 90–BF, and after F4 80–8F
            // (nothing past U+10FFFF).
            low = c == 0xE0 ? 0xA0 : 0x80;
            high = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            follow = 3;
            low = c == 0xF0 ? 0x90 : 0x80;
            high = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        for (int k = 1; k <= follow; ++k) {
            // A sequence cut off by the end of the bytes is invalid.
            if (i + k >= n)
                return false;
            const unsigned char b = p[i + k];
            if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
                return false;
        }
        i += follow + 1;
    }
    return true;
}

bool allAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

IniFile::Encoding IniFile::encodingOf(const QByteArray& bytes, int* mixedLine)
{
    if (bytes.startsWith(kUtf8Bom))
        return Encoding::Utf8Bom;
    // Pure ASCII reads the same either way; it is taken as GBK, so a write stays in the code page.
    if (allAscii(bytes))
        return Encoding::Gbk;
    // Chinese text in GBK is almost never valid UTF-8; a file saved by an
    // editor that writes UTF-8 (without the mark) is.
    if (validUtf8(bytes))
        return Encoding::Utf8;
    // Not UTF-8 as a whole: a line of Chinese text in UTF-8 among GBK lines
    // (appended by an editor or a script) would be misread without a word.
    int number = 0;
    // Lines are counted from 1 at each \n, so the number matches what an editor shows.
    for (const QByteArray& line : bytes.split('\n')) {
        ++number;
        if (allAscii(line) || !validUtf8(line))
            continue;
        // Only a line with a three-byte UTF-8 lead (E0–EF, where Chinese lies) counts. A line that
        // is valid UTF-8 with two-byte sequences only is left to be read as GBK.
        const bool wide = std::any_of(line.begin(), line.end(),
                                      [](char c) { return (static_cast<unsigned char>(c) & 0xF0) == 0xE0; });
        if (wide) {
            if (mixedLine)
                *mixedLine = number;
            return Encoding::Mixed;
        }
    }
    // No line is convincing UTF-8 Chinese, so the whole file is read as GBK.
    return Encoding::Gbk;
}

QString IniFile::problem() const
{
    QByteArray bytes;
    // An empty path or an unreadable file reports no problem.
    if (m_path.isEmpty() || !readAll(m_path, &bytes))
        return {};
    int line = 0;
    if (encodingOf(bytes, &line) != Encoding::Mixed)
        return {};
    return QStringLiteral("设置文件 %1 的第 %2 行是 UTF-8 编码，其余是 GBK 编码，程序无法正确读出它。\n\n"
                          "请用记事本等编辑器把整个文件用同一种编码保存（ANSI/GBK 或 UTF-8），再启动程序。")
        .arg(QDir::toNativeSeparators(m_path))
        .arg(line);
}

IniFile::KeyLine IniFile::locate(const QByteArray& bytes, bool utf8, const QString& section,
                                 const QString& key, QStringList* keys) const
{
    KeyLine found;
    bool inSection = false;
    // A byte-order mark is skipped so that it does not become part of the first line.
    qsizetype pos = bytes.startsWith(kUtf8Bom) ? kUtf8Bom.size() : 0;
    // The <= lets a final line without a break still be seen; an empty file gives one empty line.
    while (pos <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = QByteArrayView(bytes).sliced(pos, end - pos);
        const QByteArray trimmed = trimmedBlanks(line);
        // lineEnd stops before the CR, so a replaced line keeps its CR LF.
        qsizetype lineEnd = end;
        if (lineEnd > pos && bytes[lineEnd - 1] == '\r')
            --lineEnd;

        if (trimmed.startsWith('[')) {
            const qsizetype close = trimmed.indexOf(']');
            // The name lies between [ and ]; when the ] is missing, the rest of the line is taken.
            const QString name = decode(trimmed.mid(1, close < 0 ? -1 : close - 1), utf8).trimmed();
            if (inSection)
                return found; // a later section of the same name is not looked at
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            if (inSection)
                found.sectionEnd = end < bytes.size() ? end + 1 : end;
        } else if (inSection && !trimmed.isEmpty()) {
            // Every non-empty line of the section, a comment too, moves sectionEnd past it. A new
            // key therefore goes after the last of them and before any blank lines that follow.
            found.sectionEnd = end < bytes.size() ? end + 1 : end;
            const qsizetype eq = line.indexOf('=');
            // Every line with an '=' is collected, duplicates included; keys() removes them.
            if (eq >= 0 && keys)
                *keys << decode(trimmedBlanks(line.first(eq)), utf8);
            // Only the first matching key is taken; a later duplicate is neither read nor
            // replaced.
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
    if (m_path.isEmpty() || maxBytes <= 0)
        return {};
    QByteArray bytes;
    if (!readAll(m_path, &bytes))
        return {};
    const Encoding encoding = encodingOf(bytes, nullptr);
    // A mixed file reads as an absent key rather than as misdecoded text.
    if (encoding == Encoding::Mixed)
        return {};
    // A file with the byte-order mark and plain UTF-8 both decode as UTF-8.
    const bool utf8 = encoding != Encoding::Gbk;
    const KeyLine at = locate(bytes, utf8, section, key);
    if (at.lineStart < 0)
        return {};
    const QByteArray value =
        trimmedBlanks(QByteArrayView(bytes).sliced(at.valueStart, at.lineEnd - at.valueStart));
    // One byte of maxBytes is held back: a maxBytes of 1 gives an empty value, and 5 gives at most
    // 4 bytes. Blanks are trimmed again after decoding.
    return trimBlanks(decode(value.first(cutLength(value, maxBytes - 1, utf8)), utf8));
}

QStringList IniFile::keys(const QString& section) const
{
    QByteArray bytes;
    if (m_path.isEmpty() || !readAll(m_path, &bytes))
        return {};
    const Encoding encoding = encodingOf(bytes, nullptr);
    if (encoding == Encoding::Mixed)
        return {};
    QStringList keys;
    // The key search finds nothing of use here; only the collected names matter.
    locate(bytes, encoding != Encoding::Gbk, section, QString(), &keys);
    // A line that starts with '=' gives an empty name, which is dropped.
    keys.removeAll(QString());
    keys.removeDuplicates();
    return keys;
}

bool IniFile::write(const QString& section, const QString& key, const QString& value) const
{
    if (m_path.isEmpty())
        return false;
    QByteArray bytes;
    // A missing file starts as empty bytes and is created; an existing file that cannot be read is
    // not overwritten.
    if (QFile::exists(m_path) && !readAll(m_path, &bytes))
        return false;
    // Written in the encoding the file came in; a file of both is not made worse.
    const Encoding encoding = encodingOf(bytes, nullptr);
    if (encoding == Encoding::Mixed)
        return false;
    // An empty or new file tests as all ASCII and so is written as GBK.
    const bool utf8 = encoding != Encoding::Gbk;
    // A value is one line: a line break in it would start a stray line of the file.
    QString oneLine = value;
    oneLine.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    // The key is written as given, with no blanks around '='. A line matched in another case takes
    // the new spelling.
    const QByteArray keyLine = encode(key, utf8) + '=' + encode(oneLine, utf8);
    const KeyLine at = locate(bytes, utf8, section, key);

    QByteArray out;
    if (at.lineStart >= 0) {
        // Only the key's line up to its CR, or up to the end of the file, is replaced; its line
        // break and everything after it stay.
        out = bytes.first(at.lineStart) + keyLine + bytes.sliced(at.lineEnd);
    } else if (at.sectionEnd >= 0) {
        QByteArray head = bytes.first(at.sectionEnd);
        // A last line without a break gets CR LF before the new key, so that the two do not join.
        if (!head.endsWith('\n'))
            head += kCrLf;
        out = head + keyLine + kCrLf + bytes.sliced(at.sectionEnd);
    } else {
        // The section is absent, so a new [section] block is appended at the end.
        out = bytes;
        if (!out.isEmpty() && !out.endsWith('\n'))
            out += kCrLf;
        out += '[' + encode(section, utf8) + ']' + kCrLf + keyLine + kCrLf;
    }

    // FileAccess::Keep leaves an existing file's permissions alone; only ok is returned, and the
    // reason is dropped.
    return writeFileAtomically(m_path, out, FileAccess::Keep).ok;
}

} // namespace shouju
