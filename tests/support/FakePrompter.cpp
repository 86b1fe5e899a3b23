/*
 * Fakes the prompter. Each question is logged to questions as its arguments joined with '|', then
 * answered from its queue, or with No or an empty string when that queue is empty. The file, save
 * and folder dialogs all draw on one files queue, so answers must be queued in the order the code
 * asks.
 */
#include "support/FakePrompter.h"

namespace shouju::test {

void FakePrompter::inform(const QString& text)
{
    messages.append(text);
}

bool FakePrompter::askYesNo(const QString& title, const QString& text)
{
    questions.append(title + QLatin1Char('|') + text);
    return answers.isEmpty() ? false : answers.dequeue();
}

QString FakePrompter::chooseFile(const QString& title, const QString& filter)
{
    questions.append(title + QLatin1Char('|') + filter);
    return files.isEmpty() ? QString() : files.dequeue();
}

QString FakePrompter::chooseSaveFile(const QString& title, const QString& proposedName, const QString& filter)
{
    questions.append(title + QLatin1Char('|') + proposedName + QLatin1Char('|') + filter);
    return files.isEmpty() ? QString() : files.dequeue();
}

QString FakePrompter::chooseFolder(const QString& title)
{
    questions.append(title);
    return files.isEmpty() ? QString() : files.dequeue();
}

QString FakePrompter::askText(const QString& title, const QString& label)
{
    questions.append(title + QLatin1Char('|') + label);
    return texts.isEmpty() ? QString() : texts.dequeue();
}

bool FakePrompter::progress(const QString&, qint64, qint64)
{
    // Cancels only on the call whose index equals cancelAtProgress: with 2, calls 0 and 1 go on,
    // call 2 cancels and call 3 goes on again; the default -1 never cancels.
    return progressCalls++ != cancelAtProgress;
}

} // namespace shouju::test
