/*
 * Turns a database or system error text into a sentence the clerk can act on, by looking for a
 * known fragment of the wording. Text that matches no fragment comes back unchanged.
 */
#include "data/PlainReason.h"

#include <QList>

#include <utility>

namespace shouju {

QString plainReason(const QString& technical)
{
    // SQLite's and the system's own wording of the causes (they do not change
    // between versions), matched without regard to case.
    static const QList<std::pair<QStringList, QString>> kCauses = {
        {{QStringLiteral("disk is full"), QStringLiteral("No space left"), QStringLiteral("File too large")},
         QStringLiteral("磁盘已满，请腾出磁盘空间后再试。")},
        {{QStringLiteral("readonly database"), QStringLiteral("read-only"), QStringLiteral("Permission denied"),
          QStringLiteral("access permission denied")},
         QStringLiteral("文件或文件夹是只读的（或没有写入权限），请检查它的属性和权限。")},
        {{QStringLiteral("database is locked"), QStringLiteral("database table is locked")},
         QStringLiteral("数据文件正被其他程序使用（已锁定），请关闭那个程序或稍后再试。")},
        {{QStringLiteral("malformed"), QStringLiteral("not a database"), QStringLiteral("corrupt")},
         QStringLiteral("数据文件已损坏，请用数据备份中的备份恢复。")},
        {{QStringLiteral("disk I/O error")}, QStringLiteral("读写磁盘时出错（磁盘可能已满，或U盘已拔出），请检查磁盘。")},
        {{QStringLiteral("unable to open database file")},
         QStringLiteral("无法打开数据文件，请检查文件和文件夹是否存在、是否有权限。")},
    };
    // Groups are tried in list order and the first hit wins. For example, attempt to write a
    // readonly database hits readonly database and gets the read-only reason. A text holding
    // fragments of two groups gets the earlier group's reason.
    for (const auto& [needles, reason] : kCauses)
        for (const QString& needle : needles)
            if (technical.contains(needle, Qt::CaseInsensitive))
                return reason;
    return technical;
}

} // namespace shouju
