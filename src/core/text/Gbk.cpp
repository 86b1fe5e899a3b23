#include "core/text/Gbk.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace shouju {

namespace {
constexpr char kCodePage[] = "GBK";
}

QByteArray toGbk(QStringView text)
{
    QStringEncoder encoder(kCodePage);
    return encoder.encode(text);
}

QString fromGbk(QByteArrayView bytes)
{
    QStringDecoder decoder(kCodePage);
    return decoder.decode(bytes);
}

QList<std::int16_t> gbkCodes(QStringView text)
{
    // A surrogate half is a character of its own to the code page and cannot
    // be represented; replacing it first keeps one code per UTF-16 unit.
    QString units = text.toString();
    for (QChar& unit : units) {
        if (unit.isSurrogate())
            unit = QLatin1Char('?');
    }
    const QByteArray bytes = toGbk(units);
    QList<std::int16_t> codes;
    codes.reserve(units.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (isGbkLeadByte(lead) && i + 1 < bytes.size()) {
            const auto trail = static_cast<unsigned char>(bytes[++i]);
            codes.append(static_cast<std::int16_t>(lead * 256 + trail - 65536));
        } else {
            codes.append(static_cast<std::int16_t>(lead));
        }
    }
    return codes;
}

bool fitsGbk(QStringView text)
{
    // A character the code page lacks comes back as something else ("?").
    return fromGbk(toGbk(text)) == text;
}

} // namespace shouju
