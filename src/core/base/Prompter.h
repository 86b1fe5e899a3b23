#pragma once

#include <QString>

namespace shouju {

// Every message box and file dialog of the program goes through this, so that
// tests can answer them without a modal window.
class Prompter
{
public:
    virtual ~Prompter() = default;
    // A plain message with an OK button and the default title.
    virtual void inform(const QString& text) = 0;
    // A Yes/No question with the information icon; true for Yes.
    virtual bool askYesNo(const QString& title, const QString& text) = 0;
    // An open-file dialog; empty text when the user cancels.
    virtual QString chooseFile(const QString& title, const QString& filter) = 0;
    // A save-file dialog proposing a file name; empty text when the user cancels.
    virtual QString chooseSaveFile(const QString& title, const QString& proposedName,
                                   const QString& filter) = 0;
    // A folder dialog; empty text when the user cancels.
    virtual QString chooseFolder(const QString& title)
    {
        Q_UNUSED(title);
        return {};
    }
    // A line of text the user types (a reason); empty text when cancelled.
    virtual QString askText(const QString& title, const QString& label)
    {
        Q_UNUSED(title);
        Q_UNUSED(label);
        return {};
    }
    // A password the user types, not shown; empty when cancelled.
    virtual QString askPassword(const QString& title, const QString& label)
    {
        Q_UNUSED(title);
        Q_UNUSED(label);
        return {};
    }
    // Progress of long work (done of total, total -1 when unknown); false when
    // the user cancels it. done == total ends the display.
    virtual bool progress(const QString& label, qint64 done, qint64 total)
    {
        Q_UNUSED(label);
        Q_UNUSED(done);
        Q_UNUSED(total);
        return true;
    }
};

} // namespace shouju
