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
};

inline const QString kKindergartenTitle = QStringLiteral("幼儿园收费收据管理系统");
inline const QString kSchoolTitle = QStringLiteral("学校收费收据管理系统");

// Runs once when the main menu loads: fixes the paths, creates the database and
// settings from their templates on a first start, takes the weekday backup,
// reads the object name and the login option. Fills the shared values of ctx
// (whose program folder, clock and prompter must be set).
StartupResult runStartupSequence(AppContext& ctx);

} // namespace shouju
