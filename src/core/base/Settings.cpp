#include "core/base/Settings.h"

#include "core/base/IniFile.h"

namespace shouju {

QString ReadSetting(const QString& section, const QString& key, const QString& filePath)
{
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

} // namespace shouju
