/*
 * Formats failure entries and appends the last pending one to a log file. errLogEntry joins the
 * timestamp, tag, error number and description. ErrLog opens the file for appending, restricts a
 * file it has just created to its owner, and writes CR LF followed by the entry in GBK.
 */
#include "core/base/ErrLog.h"

#include "core/text/Gbk.h"

#include <QFile>

namespace shouju {

QString errLogEntry(const QDateTime& when, const QString& tag, const Failure& failure)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(" ：") + tag +
           QStringLiteral(" 错误号：") + QString::number(failure.number) + QStringLiteral(" 描述：") +
           failure.description;
}

void ErrLog(const QString& logPath, const QString& tag, const ActionErrors& errors, const QDateTime& when)
{
    if (!errors.pending() || logPath.isEmpty())
        return;
    QFile file(logPath);
    const bool existed = file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // A log that already existed keeps its permissions.
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write("\r\n" + toGbk(errLogEntry(when, tag, errors.last())));
}

} // namespace shouju
