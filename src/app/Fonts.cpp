#include "app/Fonts.h"

#include <QFont>
#include <QStringList>

namespace shouju {

void installFontSubstitutions()
{
    const QString serif = QStringLiteral("Noto Serif CJK SC");
    const QString sans = QStringLiteral("Noto Sans CJK SC");
    const QStringList serifFirst = {serif, sans, QStringLiteral("AR PL UMing CN"),
                                    QStringLiteral("WenQuanYi Zen Hei")};
    const QStringList sansFirst = {sans, serif, QStringLiteral("WenQuanYi Zen Hei"),
                                   QStringLiteral("AR PL UMing CN")};
    // Song, Kai, Fangsong and Li are brush faces: the serif face is nearest.
    for (const char16_t* name : {u"宋体", u"新宋体", u"仿宋", u"楷体", u"隶书", u"SimSun", u"NSimSun",
                                 u"FangSong", u"KaiTi", u"LiSu"})
        QFont::insertSubstitutions(QString::fromUtf16(name), serifFirst);
    for (const char16_t* name : {u"黑体", u"微软雅黑", u"幼圆", u"SimHei", u"Microsoft YaHei", u"YouYuan"})
        QFont::insertSubstitutions(QString::fromUtf16(name), sansFirst);
}

} // namespace shouju
