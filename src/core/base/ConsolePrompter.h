#pragma once

#include "core/base/Prompter.h"

namespace shouju {

// Messages for a run without windows (a scheduled backup): written to standard
// error; every question is answered No, so nothing is decided for the clerk.
class ConsolePrompter final : public Prompter
{
public:
    void inform(const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    QString chooseFile(const QString& title, const QString& filter) override;
    QString chooseSaveFile(const QString& title, const QString& proposedName, const QString& filter) override;
    // A line of standard input; at a terminal after the label, not echoed.
    QString askPassword(const QString& title, const QString& label) override;
    bool progress(const QString& label, qint64 done, qint64 total) override;
};

} // namespace shouju
