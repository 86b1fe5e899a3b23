/*
 * Answers the prompter's calls on standard error and standard input, for a run without windows.
 * Messages and progress counts are printed to standard error. A yes/no question is printed with
 * the answer No and returns false. Both file choices return an empty name. A password is read as
 * one line from standard input; on Unix, when that input is a terminal, echo is switched off and
 * afterwards restored.
 */
#include "core/base/ConsolePrompter.h"

#include <QtGlobal>

#include <cstdio>
#include <string>

#if defined(Q_OS_UNIX)
#include <termios.h>
#include <unistd.h>
#endif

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

QString ConsolePrompter::askPassword(const QString& title, const QString& label)
{
#if defined(Q_OS_UNIX)
    // Only a terminal gets the prompt and the echo change; piped input is read silently as it
    // comes.
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios shown{};
    if (terminal) {
        std::fprintf(stderr, "%s\n%s", title.toLocal8Bit().constData(), label.toLocal8Bit().constData());
        std::fflush(stderr);
        // The current settings are kept in shown so that echo comes back exactly as it was once
        // the line has been read.
        tcgetattr(STDIN_FILENO, &shown);
        termios hidden = shown;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &hidden);
    }
#endif
    std::string line;
    // Reads bytes up to the line break or the end of input. The break itself is dropped, so an
    // empty input or an immediate end gives an empty password.
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar())
        line += char(c);
#if defined(Q_OS_UNIX)
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &shown);
        std::fputc('\n', stderr);
    }
#endif
    // A line ending in CR LF, typed on Windows or piped from a file written there, leaves a
    // carriage return that is not part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromLocal8Bit(line.c_str());
}

bool ConsolePrompter::progress(const QString& label, qint64 done, qint64 total)
{
    std::fprintf(stderr, "%s %lld / %lld\n", label.toLocal8Bit().constData(), static_cast<long long>(done),
                 static_cast<long long>(total));
    // Always true, whatever the counts.
    return true;
}

} // namespace shouju
