#include "core/base/ConsolePrompter.h"

#include <cstdio>

namespace shouju {

void ConsolePrompter::inform(const QString& text)
{
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

bool ConsolePrompter::askYesNo(const QString& title, const QString& text)
{
    std::fprintf(stderr, "%s\n%s\n(否)\n", title.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    return false;
}

QString ConsolePrompter::chooseFile(const QString&, const QString&)
{
    return {};
}

QString ConsolePrompter::chooseSaveFile(const QString&, const QString&, const QString&)
{
    return {};
}

bool ConsolePrompter::progress(const QString& label, qint64 done, qint64 total)
{
    std::fprintf(stderr, "%s %lld / %lld\n", label.toLocal8Bit().constData(), static_cast<long long>(done),
                 static_cast<long long>(total));
    return true;
}

} // namespace shouju
