/*
 * Reads and writes the settings file through IniFile and turns some of its values into typed
 * choices, each with its own fallback when a value is absent, blank or out of range.
 */
#include "core/base/Settings.h"

#include "core/text/Percent.h"

#include "core/base/IniFile.h"

namespace shouju {

QString ReadSetting(const QString& section, const QString& key, const QString& filePath)
{
    // Each call builds its own IniFile, so nothing read is kept between calls and a value written
    // elsewhere is seen at once.
    return IniFile(filePath).read(section, key, kSettingBufferSize);
}

bool WriteSetting(const QString& section, const QString& key, const QString& value, const QString& filePath)
{
    return IniFile(filePath).write(section, key, value);
}

QStringList splitClassList(const QString& value)
{
    return value.split(QStringLiteral("※"), Qt::SkipEmptyParts);
}

int mealColumn(const QString& filePath)
{
    bool read = false;
    // A number outside 1–6, or text that is not a number, falls through to the titles: 伙食费列=7 with
    // the third column titled 伙食费 gives 3, and with no such title gives 2.
    const int set = ReadSetting(setting::kMain, QStringLiteral("伙食费列"), filePath).trimmed().toInt(&read);
    if (read && set >= 1 && set <= 6)
        return set;
    const qsizetype titled = feeTitles(filePath).indexOf(QStringLiteral("伙食费"));
    return titled >= 0 ? int(titled) + 1 : 2;
}

int mealBalanceLimit(const QString& filePath)
{
    const auto set = Percent::fromText(ReadSetting(setting::kMain, setting::kMealBalanceLimit, filePath).trimmed());
    // Zero, a negative value or text Percent::fromText cannot read all give 200.
    return set && set->hundredths() > 0 ? set->hundredths() : 200;
}

QStringList feeTitles(const QString& filePath)
{
    QStringList titles;
    for (int i = 1; i <= 6; ++i) {
        const QString title = ReadSetting(setting::kTable, setting::columnTitle(i), filePath).trimmed();
        titles << (title.isEmpty() ? QStringLiteral("收费%1").arg(i) : title);
    }
    return titles;
}

QStringList payMethods(const QString& filePath)
{
    QStringList methods;
    // Pieces are trimmed, and blanks and repeats are dropped in first-seen order: " 现金|微信||现金 "
    // gives 现金, 微信.
    for (const QString& piece : ReadSetting(setting::kMain, setting::kPayMethods, filePath).split(u'|'))
        if (const QString method = piece.trimmed(); !method.isEmpty() && !methods.contains(method))
            methods << method;
    return methods.isEmpty() ? setting::kDefaultPayMethods.split(u'|') : methods;
}

CapitalStyle capitalStyle(const QString& filePath)
{
    // Only the exact text 规范, after trimming, chooses the standard form.
    return ReadSetting(setting::kMain, setting::kCapitalStyle, filePath).trimmed() == setting::kStandardCapitals
               ? CapitalStyle::Standard
               : CapitalStyle::Classic;
}

} // namespace shouju
