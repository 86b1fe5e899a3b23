#pragma once

#include "core/base/Prompter.h"

#include <QPointer>

class QProgressDialog;

namespace shouju {

// The program's prompter: real message boxes and file dialogs over the active window.
class MessageBoxPrompter final : public Prompter
{
public:
    void inform(const QString& text) override;
    bool askYesNo(const QString& title, const QString& text) override;
    QString chooseFile(const QString& title, const QString& filter) override;
    QString chooseSaveFile(const QString& title, const QString& proposedName, const QString& filter) override;
    QString chooseFolder(const QString& title) override;
    QString askText(const QString& title, const QString& label) override;
    QString askPassword(const QString& title, const QString& label) override;
    bool progress(const QString& label, qint64 done, qint64 total) override;

private:
    QPointer<QProgressDialog> m_progress;
    QString m_lastFolder; // where the clerk last saved a file in this run
};

// A name typed without an extension gets the one of the file type chosen
// ("收据" under "Excel 工作簿 (*.xlsx)" is 收据.xlsx); any other name stays.
QString withChosenExtension(const QString& path, const QString& chosenFilter);

} // namespace shouju
