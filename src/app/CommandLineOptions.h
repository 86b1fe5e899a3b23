#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

namespace shouju::commandline {

// One option of the command line: the one description `--help` and the
// manual page are both made from.
struct OptionEntry
{
    QString name;      // without the dashes
    QString valueName; // empty for a switch
    QString help;
    QString defaultValue;
};

// Every option, in the order they are listed (--help and --version come from the parser).
const QList<OptionEntry>& options();
// The option of that name, for the parser; a name that is not in the table is a programming error.
QCommandLineOption option(const QString& name);
// The manual page's OPTIONS entries (troff), --help and --version included.
QString manualEntries();

} // namespace shouju::commandline
