#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace shouju {

// A Windows profile file in the Chinese code page, kept byte for byte: a write
// splices one line and leaves every other byte of the file as it was. A file
// that starts with a UTF-8 byte-order mark, or that is valid UTF-8 with
// characters beyond ASCII, is read and written as UTF-8. A file with lines of
// UTF-8 Chinese among GBK ones is neither read nor written (problem() says so).
class IniFile
{
public:
    explicit IniFile(QString path);

    // The value of key in section, blanks around it dropped; empty when the
    // file, the section or the key is absent. At most maxBytes bytes of the
    // stored value are taken, never half a character.
    QString read(const QString& section, const QString& key, int maxBytes) const;

    // The keys of a section, in the file's order.
    QStringList keys(const QString& section) const;
    // Sets key=value in section, creating file, section and key as needed, and
    // replaces the whole file atomically. False when the file could not be written.
    bool write(const QString& section, const QString& key, const QString& value) const;

    // Why the file cannot be read as it is (the line written in another
    // encoding than the rest), in the clerk's words; empty when it can.
    QString problem() const;

    enum class Encoding { Gbk, Utf8Bom, Utf8, Mixed };
    // mixedLine (from 1) takes the first line in UTF-8 of a Mixed file.
    static Encoding encodingOf(const QByteArray& bytes, int* mixedLine);

private:
    struct KeyLine
    {
        qsizetype sectionEnd = -1; // byte offset after the section's last non-empty line, -1 if no section
        qsizetype lineStart = -1;  // the key's line, -1 if the key is absent
        qsizetype lineEnd = -1;    // offset of its line break (or end of file)
        qsizetype valueStart = -1;
    };
    KeyLine locate(const QByteArray& bytes, bool utf8, const QString& section, const QString& key,
                   QStringList* keys = nullptr) const;

    QString m_path;
};

} // namespace shouju
