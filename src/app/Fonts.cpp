#include "app/Fonts.h"

#include <QCoreApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QStringList>

namespace shouju {

void installFontSubstitutions()
{
    // AR PL UMing is a Song (Ming) face like the office's 宋体, with half-width
    // Latin letters and digits as 宋体 has ("NO:" is 1.5 em, as its box was
    // drawn for). WenQuanYi Zen Hei stands for the black faces. Both map each
    // character to a glyph of its own, so a PDF's text layer says what it
    // shows; Noto CJK shares glyphs with the radical code points (食 would be
    // copied out of a PDF as U+2EDD) and only serves as a fallback.
    const QString song = QStringLiteral("AR PL UMing CN");
    const QString hei = QStringLiteral("WenQuanYi Zen Hei");
    const QString heiMono = QStringLiteral("WenQuanYi Zen Hei Mono");
    const QString serif = QStringLiteral("Noto Serif CJK SC");
    const QString sans = QStringLiteral("Noto Sans CJK SC");
    const QStringList songFirst = {song, serif, hei, sans};
    const QStringList heiMonoFirst = {heiMono, hei, sans, song};
    const QStringList heiFirst = {hei, sans, song, serif};
    // Song, Kai, Fangsong and Li are brush faces: the Song face is nearest.
    for (const char16_t* name : {u"宋体", u"新宋体", u"仿宋", u"楷体", u"隶书", u"SimSun", u"NSimSun",
                                 u"FangSong", u"KaiTi", u"LiSu"})
        QFont::insertSubstitutions(QString::fromUtf16(name), songFirst);
    // 黑体 has half-width Latin too; 微软雅黑 and 幼圆 are proportional.
    for (const char16_t* name : {u"黑体", u"SimHei"})
        QFont::insertSubstitutions(QString::fromUtf16(name), heiMonoFirst);
    for (const char16_t* name : {u"微软雅黑", u"幼圆", u"Microsoft YaHei", u"YouYuan"})
        QFont::insertSubstitutions(QString::fromUtf16(name), heiFirst);
}

namespace {

// Strings of Qt 6's file dialogs that its Chinese catalogue lacks (the file
// type column says "Folder", "PDF File" …): said here, for that context alone.
class FileTypeTranslations : public QTranslator
{
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        Q_UNUSED(disambiguation);
        Q_UNUSED(n);
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const QHash<QByteArray, QString> words = {
            {"Folder", QStringLiteral("文件夹")}, {"File Folder", QStringLiteral("文件夹")},
            {"Drive", QStringLiteral("驱动器")},  {"File", QStringLiteral("文件")},
            {"%1 File", QStringLiteral("%1 文件")}, {"Shortcut", QStringLiteral("快捷方式")},
            {"Alias", QStringLiteral("替身")},     {"Unknown", QStringLiteral("未知")}};
        return words.value(QByteArray(source));
    }
};

} // namespace

void installQtTranslations()
{
    QCoreApplication::installTranslator(new FileTypeTranslations(QCoreApplication::instance()));
    const QLocale system = QLocale::system();
    const QLocale chinese = system.language() == QLocale::Chinese ? system : QLocale(QLocale::Chinese, QLocale::China);
    auto* translator = new QTranslator(QCoreApplication::instance());
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if ((translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
         translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                          folder)) &&
        QCoreApplication::installTranslator(translator))
        return;
    delete translator;
}

void setUpScreens()
{
    installFontSubstitutions();
    installQtTranslations();
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

} // namespace shouju
