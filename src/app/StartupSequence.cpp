#include "app/StartupSequence.h"

#include "Version.h"
#include "app/DataFolder.h"
#include "common/AppContext.h"
#include "common/Clock.h"
#include "common/ErrLog.h"
#include "common/Settings.h"
#include "data/Backup.h"
#include "data/Database.h"
#include "data/Templates.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace shouju {

namespace {

void record(ActionErrors& errors, const Status& status)
{
    if (!status.ok)
        errors.fail(status.number, status.message);
}

// Copies without overwriting; the copy is readable by its owner only.
void copyIfMissing(const QString& source, const QString& target, ActionErrors& errors)
{
    if (QFile::exists(target))
        return;
    if (!QFile::copy(source, target)) {
        errors.fail(ErrFileAccess, QStringLiteral("cannot copy %1 to %2").arg(source, target));
        return;
    }
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

} // namespace

StartupResult runStartupSequence(AppContext& ctx)
{
    ActionErrors errors;
    StartupResult result;

    ctx.versionSuffix = QStringLiteral(" v%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch);
    ctx.setProgramFolder(ctx.programFolder);
    const QString templateSettings = ctx.filePath(QStringLiteral("se.dll"));
    const QString templateDatabase = ctx.filePath(QStringLiteral("su.dll"));

    // The program carries its templates, so a first start works in an empty folder.
    if (!QFileInfo::exists(ctx.databasePath) && !QFileInfo::exists(templateDatabase)) {
        record(errors, templates::writeDatabaseTemplate(templateDatabase));
        if (!QFileInfo::exists(templateSettings))
            record(errors, templates::writeSettingsTemplate(templateSettings));
    }
    record(errors, ensurePrivateFolder(ctx.backupFolder()));
    record(errors, ensurePrivateFolder(ctx.photoFolder()));

    if (!QFileInfo::exists(ctx.databasePath) && QFileInfo::exists(templateDatabase)) {
        copyIfMissing(templateSettings, ctx.settingsPath, errors);
        copyIfMissing(templateDatabase, ctx.databasePath, errors);
    }

    const int weekday = ctx.clock->now().date().dayOfWeek(); // Monday 1 .. Sunday 7
    const QString backupStem = ctx.backupFolder() + QStringLiteral("/星期") + QString::number(weekday);
    if (QFileInfo::exists(ctx.settingsPath))
        record(errors,
               backup::copyFileAtomically(ctx.settingsPath, backupStem + QStringLiteral("设置备份.dat")));
    if (QFileInfo::exists(ctx.databasePath))
        record(errors,
               backup::snapshotDatabase(ctx.databasePath, backupStem + QStringLiteral("数据备份.dat")));

    ctx.objectName = ReadSetting(setting::kMain, setting::kObjectName, kSettingBufferSize, ctx.settingsPath);
    ctx.productTitle = ctx.objectName.contains(QStringLiteral("幼儿")) ? kKindergartenTitle : kSchoolTitle;
    result.menuCaption = ctx.productTitle + ctx.versionSuffix;
    result.childListCaption = ctx.objectName + QStringLiteral("管理");
    result.newChildCaption = QStringLiteral("新增") + ctx.objectName;

    if (QFileInfo::exists(ctx.databasePath)) {
        Database db(ctx.databasePath);
        if (db.open(nullptr)) {
            QSqlQuery query(db.connection());
            if (query.exec(QStringLiteral("select showloginYES from dataAbout")) && query.next())
                ctx.showLogin = query.value(0).toString().trimmed();
            else
                ctx.showLogin.clear();
            if (query.lastError().isValid())
                errors.fail(Database::failureOf(query.lastError()));
        } else {
            errors.fail(db.openFailure());
            ctx.showLogin.clear();
        }
        if (ctx.showLogin == QStringLiteral("1") && ctx.loginState.trimmed().isEmpty())
            result.loginRequired = true;
        else
            ctx.showLogin = QStringLiteral("0");
    }

    ErrLog(ctx.logPath, QStringLiteral("AStartForm"), errors, ctx.clock->now());
    return result;
}

} // namespace shouju
