#pragma once

#include "core/base/Prompter.h"

#include <QQueue>
#include <QStringList>

namespace shouju::test {

// Records every message and answers questions and file dialogs from queues
// (No and "" when a queue is empty), so that no test waits on a modal window.
class FakePrompter final : public Prompter
{
public:
    void inform(const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    QString chooseFile(const QString& title, const QString& filter) override;
    QString chooseSaveFile(const QString& title, const QString& proposedName, const QString& filter) override;
    QString chooseFolder(const QString& title) override;
    QString askText(const QString& title, const QString& label) override;
    bool progress(const QString& label, qint64 done, qint64 total) override;

    QStringList messages;
    QStringList questions;
    QQueue<bool> answers;
    QQueue<QString> files;
    QQueue<QString> texts; // typed answers to askText
    int progressCalls = 0;
    int cancelAtProgress = -1; // the progress call (from 0) at which the user cancels
};

} // namespace shouju::test
