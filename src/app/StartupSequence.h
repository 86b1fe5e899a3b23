#pragma once

#include <QString>

namespace shouju {

struct AppContext;

struct StartupResult
{
    QString menuCaption;      // product title + version suffix
    QString childListCaption; // object name + "管理"
    QString newChildCaption;  // "新增" + object name
    bool loginRequired = false;
    // The database cannot be used as it is (damaged, no database, an old
    // Access file) or the clerk chose not to start without it: the user has
    // been told, nothing was written, and the program ends.
    bool stop = false;
    bool databaseBackedUp = false; // today's database backup was replaced by a checked snapshot
    bool restorable = false;       // stopped on a damaged or empty file that a backup can replace
};

inline const QString kKindergartenTitle = QStringLiteral("幼儿园收费收据管理系统");
inline const QString kSchoolTitle = QStringLiteral("学校收费收据管理系统");

enum class StartupScope {
    Full,      // everything a start does
    BackupOnly // the data folder and today's backup, nothing after them
};

// Runs once when the main menu loads: fixes the paths, creates the database and
// settings from their templates on a first start, checks the database and takes
// the weekday backup (never over a good backup with a damaged or empty copy),
// reads the object name and the login option. Fills the shared values of ctx
// (whose program folder, clock and prompter must be set).
StartupResult runStartupSequence(AppContext& ctx, StartupScope scope = StartupScope::Full);

} // namespace shouju
