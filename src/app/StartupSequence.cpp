#include "app/StartupSequence.h"

#include "core/stores/AccountStore.h"

#include "Version.h"
#include "core/backup/Backup.h"
#include "core/base/AppContext.h"
#include "core/base/AtomicFile.h"
#include "core/base/Clock.h"
#include "core/base/DataFolder.h"
#include "core/base/ErrLog.h"
#include "core/base/IniFile.h"
#include "core/base/Platform.h"
#include "core/base/Prompter.h"
#include "core/base/Settings.h"
#include "core/data/ConnInfo.h"
#include "core/data/Database.h"
#include "core/data/DatabaseFile.h"
#include "core/data/PlainReason.h"
#include "core/data/Templates.h"
#include "core/legacy/LegacyImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QLockFile>
#include <QRegularExpression>
#include <QSqlQuery>

#include <algorithm>

namespace shouju {

namespace {

// Long enough for another start to finish a backup of years of receipts.
constexpr int kStartLockWaitMs = 20000;
const QString kStartLockName = QStringLiteral(".shouju-start.lock");

// The start's lock, waited for up to kStartLockWaitMs. It is stale only when
// its process is gone (a long backup is no stale lock), or when it holds no
// owner at all: a start killed while it wrote the lock leaves it empty, and
// nothing would ever take that one away.
bool takeStartLock(QLockFile& lock, const QString& path)
{
    lock.setStaleLockTime(0);
    QElapsedTimer waited;
    waited.start();
    while (true) {
        if (lock.tryLock(500))
            return true;
        if (lock.error() != QLockFile::LockFailedError || waited.elapsed() >= kStartLockWaitMs)
            return false;
        qint64 pid = 0;
        QString host;
        QString application;
        const QFileInfo file(path);
        if (file.exists() && !lock.getLockInfo(&pid, &host, &application) &&
            file.lastModified().msecsTo(QDateTime::currentDateTime()) > 5000)
            QFile::remove(path);
    }
}

void record(ActionErrors& errors, const Status& status)
{
    if (!status.ok)
        errors.fail(status);
}

QString backupsText(const AppContext& ctx, const QList<dbfile::BackupFile>& backups)
{
    return QStringLiteral("数据备份文件夹 %1 中的备份（最新的在前）：\n")
               .arg(QDir::toNativeSeparators(ctx.backupFolder())) +
           dbfile::describeBackups(backups);
}

// What a clerk needs to hear about a database that must not be used as it is.
QString unusableDatabaseText(const AppContext& ctx, dbfile::Kind kind)
{
    const QString path = QDir::toNativeSeparators(ctx.databasePath);
    QString what;
    switch (kind) {
    case dbfile::Kind::Empty:
        what = QStringLiteral("数据文件 %1 是空的（0 字节），里面没有任何数据。").arg(path);
        break;
    case dbfile::Kind::NotDatabase:
        what = QStringLiteral("数据文件 %1 不是本程序的数据库（它可能已损坏，或被别的文件替换了）。").arg(path);
        break;
    default:
        // The check's own words (in English) go to the error log only.
        what = QStringLiteral("数据文件 %1 已损坏，无法使用。").arg(path);
        break;
    }
    what += QStringLiteral("\n\n为了保护您的数据，程序没有改动这个文件，也没有用它覆盖任何备份。");
    what += QStringLiteral("\n\n怎么办：把这个文件改名留存（例如 ysu-损坏.dat），再把下面一个较新的备份"
                               "复制到同一个文件夹并改名为 ysu.dat，然后重新启动程序。");
    return what + QStringLiteral("\n\n") + backupsText(ctx, dbfile::listBackups(ctx.backupFolder()));
}

// An office's old Access ysu.dat: converted in place when the clerk agrees.
// False when the start must end (told already, nothing changed).
bool offerConversion(AppContext& ctx, ActionErrors& errors, StartupResult& result, bool agreed = false)
{
    const QString path = QDir::toNativeSeparators(ctx.databasePath);
    QString why;
    QString detail;
    std::unique_ptr<legacy::TableSource> source = openLegacySource(ctx, ctx.databasePath, &why, &detail);
    QString problem = source ? legacySourceProblem(*source) : why;
    if (!problem.isEmpty()) {
        errors.fail(ErrDatabase, source ? ctx.databasePath + QStringLiteral(": ") + problem : detail);
        // A file that cannot be read at all is replaced as a damaged one is: by a backup.
        result.restorable = !source && !dbfile::listBackups(ctx.backupFolder()).isEmpty();
        if (ctx.prompter)
            ctx.prompter->inform(QStringLiteral("数据文件 %1 是旧版数据文件（Access 格式），但不能转换：\n%2\n\n"
                                                "程序没有改动这个文件，将关闭。\n\n")
                                     .arg(path, problem) +
                                 backupsText(ctx, dbfile::listBackups(ctx.backupFolder())));
        return false;
    }
    const QString question =
        QStringLiteral("数据文件 %1 是旧版数据文件（Access 格式）。\n\n现在把它转换为本程序的格式吗？"
                       "原来的文件会原样保存为 数据备份/旧版ysu.dat。\n\n选“否”：程序关闭，不改动任何文件。")
            .arg(path);
    if (!agreed && (!ctx.prompter || !ctx.prompter->askYesNo(QStringLiteral("旧版数据文件"), question)))
        return false;
    const ImportOutcome outcome = importIntoFolder(std::move(source), ctx, false, [&](const QString& counts) {
        return ctx.prompter->askYesNo(
            QStringLiteral("旧数据文件有损坏"),
            QStringLiteral("旧数据文件有损坏，有记录读不出来：\n%1\n\n只转换能读出的部分吗？原来的文件仍会原样保存为 "
                           "数据备份/旧版ysu.dat。\n\n选“否”：不转换，程序关闭，不改动任何文件。")
                .arg(counts));
    });
    if (!outcome.ok()) {
        errors.fail(ErrDatabase, outcome.detail);
        result.restorable =
            outcome.kind == ImportOutcome::Failed && !dbfile::listBackups(ctx.backupFolder()).isEmpty();
        ctx.prompter->inform(QStringLiteral("旧数据没有转换：") + outcome.message);
        return false;
    }
    ctx.prompter->inform(QStringLiteral("旧数据已经转换。\n") + outcome.summary.text());
    return true;
}

// A folder without ysu.dat after a conversion was cut short (by a version
// that moved the old file away first, or a copy made by hand): a finished
// conversion left beside it, or the old file kept in 数据备份, is offered
// before anything could make an empty register. Nothing = go on as before.
enum class Recovered { Nothing, Conversion, Original, Stop };
Recovered offerInterruptedConversion(AppContext& ctx)
{
    const QFileInfo database(ctx.databasePath);
    const QDir folder = database.absoluteDir();
    static const QRegularExpression staged(QStringLiteral("^\\.imported-(\\d+)\\.tmp$"));
    for (const QString& name : folder.entryList({database.fileName() + QStringLiteral(".imported-*.tmp")}, QDir::Files,
                                                QDir::Time)) {
        const QRegularExpressionMatch match = staged.match(name.mid(database.fileName().size()));
        const QString path = folder.filePath(name);
        if (!match.hasMatch() || platform::processRunning(match.captured(1).toLongLong()) ||
            dbfile::classify(path) != dbfile::Kind::Sqlite || backup::checkFile(path) != QStringLiteral("ok"))
            continue;
        const dbfile::Counts counts = dbfile::countRows(path);
        const QString question =
            QStringLiteral("找不到数据文件 %1，但找到一次已经完成、还没放到位的旧数据转换：\n%2（收据 %3 张，名册 %4 人）\n\n"
                           "用它作为数据文件吗？\n\n选“否”：程序关闭，不改动任何文件。")
                .arg(QDir::toNativeSeparators(ctx.databasePath), QDir::toNativeSeparators(path))
                .arg(counts.receipts)
                .arg(counts.children);
        if (!ctx.prompter || !ctx.prompter->askYesNo(QStringLiteral("找不到数据文件"), question))
            return Recovered::Stop;
        if (const Status placed = renameOver(path, ctx.databasePath); !placed) {
            ctx.prompter->inform(QStringLiteral("转换好的数据文件没有放到位：") + plainReason(placed.message));
            return Recovered::Stop;
        }
        return Recovered::Conversion;
    }
    const QDir backups(ctx.backupFolder());
    for (const QString& name :
         backups.entryList({QStringLiteral("旧版ysu*.dat")}, QDir::Files, QDir::Time)) {
        const QString path = backups.filePath(name);
        if (dbfile::classify(path) != dbfile::Kind::Access)
            continue;
        const QString question =
            QStringLiteral("找不到数据文件 %1，但数据备份中有旧版数据文件的原件：\n%2（%3）\n\n"
                           "把它复制回数据文件夹并转换为本程序的格式吗？原件留在数据备份中不动。\n\n"
                           "选“否”：不用它。")
                .arg(QDir::toNativeSeparators(ctx.databasePath), QDir::toNativeSeparators(path),
                     QFileInfo(path).lastModified().toString(QStringLiteral("yyyy-MM-dd HH:mm")));
        if (!ctx.prompter || !ctx.prompter->askYesNo(QStringLiteral("找不到数据文件"), question))
            return Recovered::Nothing;
        if (const Status copied = copyFileAtomically(path, ctx.databasePath, FileAccess::OwnerOnly); !copied) {
            ctx.prompter->inform(QStringLiteral("旧版数据文件没有复制回来：") + plainReason(copied.message));
            return Recovered::Stop;
        }
        return Recovered::Original;
    }
    return Recovered::Nothing;
}

bool anyHoldsData(const QList<dbfile::BackupFile>& backups)
{
    return std::any_of(backups.begin(), backups.end(),
                       [](const dbfile::BackupFile& b) { return b.counts.holdsData(); });
}

// Whether a ready snapshot may replace today's backup: a database with no
// receipts and no children never overwrites a backup while any backup holds data.
bool snapshotMayReplaceBackup(AppContext& ctx, const backup::Snapshot& snapshot, ActionErrors& errors)
{
    if (snapshot.counts.holdsData())
        return true;
    const QList<dbfile::BackupFile> backups = dbfile::listBackups(ctx.backupFolder());
    if (!anyHoldsData(backups))
        return true;
    errors.fail(ErrDatabase, ctx.databasePath + QStringLiteral(": holds no rows; backups kept"));
    if (ctx.prompter)
        ctx.prompter->inform(
            (ctx.usesServer()
                 ? QStringLiteral("数据库服务器上没有任何收据和名册记录，而数据备份中有数据。"
                                  "为了不让空的数据覆盖备份，这次启动没有备份数据。\n\n"
                                  "如果服务器是新建的：请在保存着本校数据的电脑上运行\n"
                                  "shouju --copy-to-server \"服务器连接\"\n把数据复制到服务器（见说明书）。\n"
                                  "如果是服务器上的数据丢失了，请在“软件设置”→“备份与恢复…”中把一个备份恢复到服务器。\n\n")
                 : QStringLiteral("数据文件中没有任何收据和名册记录，而数据备份中有数据。"
                                  "为了不让空的数据覆盖备份，这次启动没有备份数据文件。\n\n"
                                  "如果数据丢失了，请关闭程序，把数据文件 ysu.dat 改名留存，"
                                  "再把一个备份复制为 ysu.dat 后重新启动。\n\n")) +
            backupsText(ctx, backups));
    return false;
}

// Whether the login is required: the option row of the database; a database
// that cannot be read now (locked by another program, a server gone) asks for
// the login rather than letting anyone past it.
void readLoginOption(AppContext& ctx, ActionErrors& errors, StartupResult& result, Database* opened)
{
    bool unreadable = false;
    Database own(ctx.databasePath);
    Database& db = opened && opened->isOpen() ? *opened : own;
    // The first open after the backup: an upgrade of the tables happens here and shows its progress.
    if (db.isOpen() || db.open(ctx.prompter)) {
        QSqlError error;
        ctx.showLogin = AccountStore(db.connection()).showLogin(&error).value_or(QString());
        if (error.isValid()) {
            errors.fail(Database::failureOf(error));
            unreadable = !error.text().contains(QStringLiteral("no such table"));
        }
    } else {
        errors.fail(db.openFailure());
        ctx.showLogin.clear();
        unreadable = true;
    }
    if (unreadable)
        ctx.showLogin = QStringLiteral("1");
    if (ctx.showLogin == QStringLiteral("1") && ctx.loginState.trimmed().isEmpty())
        result.loginRequired = true;
    else
        ctx.showLogin = QStringLiteral("0");
}

// The start's steps after the data and its backup: captions from the settings and the login option.
// opened: a connection the start already holds (a server's), or none.
StartupResult finishStart(AppContext& ctx, StartupScope scope, ActionErrors& errors, StartupResult& result,
                          Database* opened = nullptr)
{
    if (scope != StartupScope::BackupOnly) {
        ctx.objectName = ReadSetting(setting::kMain, setting::kObjectName, ctx.settingsPath);
        ctx.productTitle = ctx.objectName.contains(QStringLiteral("幼儿")) ? kKindergartenTitle : kSchoolTitle;
        result.menuCaption = ctx.productTitle + ctx.versionSuffix;
        result.childListCaption = ctx.objectName + QStringLiteral("管理");
        result.newChildCaption = QStringLiteral("新增") + ctx.objectName;
        if (ctx.usesServer() || QFileInfo::exists(ctx.databasePath))
            readLoginOption(ctx, errors, result, opened);
    }
    ErrLog(ctx.logPath, QStringLiteral("AStartForm"), errors, ctx.clock->now());
    return result;
}

// A start on a server store: the settings and folders as on a first start,
// the server reached (or the start ends, saying why), and the weekday backup
// as a file of the embedded store's kind.
StartupResult startOnServer(AppContext& ctx, StartupScope scope)
{
    ActionErrors errors;
    StartupResult result;
    if (!QFileInfo::exists(ctx.settingsPath))
        record(errors, templates::writeSettingsTemplate(ctx.settingsPath));
    record(errors, ensurePrivateFolder(ctx.backupFolder()));
    record(errors, ensurePrivateFolder(ctx.photoFolder()));
    // The connection that finds the server reachable takes the backup too:
    // every connection costs several round trips.
    Database db(ctx.databasePath);
    if (!db.open(ctx.prompter)) {
        errors.fail(db.openFailure());
        if (ctx.prompter)
            ctx.prompter->inform(db.openFailure().description);
        result.stop = true;
        ErrLog(ctx.logPath, QStringLiteral("AStartForm"), errors, ctx.clock->now());
        return result;
    }
    QString unparsed;
    if (const auto info = parseConnInfo(ctx.serverConnInfo, &unparsed))
        if (const QString risk = plaintextRisk(*info); !risk.isEmpty()) {
            ActionErrors warned;
            warned.fail(ErrDatabase, risk);
            ErrLog(ctx.logPath, QStringLiteral("AStartForm"), warned, ctx.clock->now());
        }
    const QString lockPath = ctx.filePath(kStartLockName);
    QLockFile startLock(lockPath);
    if (takeStartLock(startLock, lockPath)) {
        backup::removeStaleTemporaries(ctx.backupFolder());
        const backup::BackupNames names{ctx.backupFolder()};
        const QDate today = ctx.clock->now().date();
        if (QFileInfo::exists(ctx.settingsPath))
            record(errors, copyFileAtomically(ctx.settingsPath, names.weekdaySettings(today), FileAccess::OwnerOnly));
        const backup::Snapshot snapshot =
            backup::takeServerSnapshot(db.connection(), names.weekdayDatabase(today), ctx.prompter);
        const bool keep =
            snapshot.kind == backup::Snapshot::Ready && snapshotMayReplaceBackup(ctx, snapshot, errors);
        const Status finished = backup::finishSnapshot(snapshot, names.weekdayDatabase(today), keep);
        record(errors, finished);
        result.databaseBackedUp = keep && finished.ok;
        startLock.unlock();
    } else {
        errors.fail(ErrFileAccess, QStringLiteral("another start holds %1; no backup taken").arg(ctx.programFolder));
    }
    return finishStart(ctx, scope, errors, result, &db);
}

} // namespace

StartupResult runStartupSequence(AppContext& ctx, StartupScope scope)
{
    ActionErrors errors;
    StartupResult result;
    const auto stop = [&](const QString& text) {
        if (ctx.prompter)
            ctx.prompter->inform(text);
        result.stop = true;
        ErrLog(ctx.logPath, QStringLiteral("AStartForm"), errors, ctx.clock->now());
        return result;
    };

    ctx.versionSuffix = QStringLiteral(" v%1.%2.%3").arg(kVersionMajor).arg(kVersionMinor).arg(kVersionPatch);
    ctx.setProgramFolder(ctx.programFolder);
    // Settings read wrongly (a line in another encoding) would choose another
    // store or titles without a word: the start says so instead.
    if (const QString problem = IniFile(ctx.settingsPath).problem(); !problem.isEmpty()) {
        errors.fail(ErrInvalidArgument, ctx.settingsPath + QStringLiteral(": lines in UTF-8 among lines in GBK"));
        return stop(problem);
    }
    if (ctx.usesServer())
        return startOnServer(ctx, scope);
    const QString templateSettings = ctx.filePath(QStringLiteral("se.dll"));
    const QString templateDatabase = ctx.filePath(QStringLiteral("su.dll"));

    // One start at a time prepares the folder and writes the backups; a second
    // start waits for the first (or, held up too long, skips its backup).
    const QString lockPath = ctx.filePath(kStartLockName);
    QLockFile startLock(lockPath);
    const bool lockedOut = !takeStartLock(startLock, lockPath) &&
                           startLock.error() == QLockFile::LockFailedError;
    if (lockedOut)
        errors.fail(ErrFileAccess, QStringLiteral("another start holds %1; no backup taken").arg(ctx.programFolder));

    Recovered recovered = Recovered::Nothing;
    if (!lockedOut && dbfile::classify(ctx.databasePath) == dbfile::Kind::Missing) {
        recovered = offerInterruptedConversion(ctx);
        if (recovered == Recovered::Stop) {
            errors.fail(ErrFileNotFound, ctx.databasePath + QStringLiteral(": missing; an interrupted conversion not used"));
            result.stop = true;
            ErrLog(ctx.logPath, QStringLiteral("AStartForm"), errors, ctx.clock->now());
            return result;
        }
    }
    if (!lockedOut) {
        backup::removeAbandonedTemporaries(ctx.databasePath);
        legacy::removeAbandonedReaderFiles();
    }
    dbfile::Kind kind = dbfile::classify(ctx.databasePath);
    if (kind == dbfile::Kind::Access) {
        if (lockedOut || !offerConversion(ctx, errors, result, recovered == Recovered::Original)) {
            result.stop = true;
            ErrLog(ctx.logPath, QStringLiteral("AStartForm"), errors, ctx.clock->now());
            return result;
        }
        kind = dbfile::classify(ctx.databasePath);
    }
    bool createdNow = false;
    if (kind == dbfile::Kind::Missing) {
        // A folder that lost its database keeps its backups: ask before a new empty one is made.
        const QList<dbfile::BackupFile> backups = dbfile::listBackups(ctx.backupFolder());
        if (!backups.isEmpty()) {
            const QString question =
                QStringLiteral("找不到数据文件：%1\n\n").arg(QDir::toNativeSeparators(ctx.databasePath)) +
                backupsText(ctx, backups) +
                QStringLiteral("\n\n要用备份恢复，请选“否”：程序关闭后，把一个备份复制到数据文件夹并改名为 "
                               "ysu.dat，再启动程序。\n\n要新建一个空的数据文件吗？（备份不会被改动）");
            if (!ctx.prompter || !ctx.prompter->askYesNo(QStringLiteral("找不到数据文件"), question)) {
                result.stop = true;
                return result;
            }
        }
        createdNow = true;
    } else if (kind != dbfile::Kind::Sqlite) {
        errors.fail(ErrDatabase, ctx.databasePath + QStringLiteral(": ") + Database::notADatabaseText(kind));
        result.restorable = true;
        return stop(unusableDatabaseText(ctx, kind));
    }

    // The program carries its templates, so a first start works in an empty folder.
    if (createdNow && !QFileInfo::exists(templateDatabase)) {
        Status written = templates::writeDatabaseTemplate(templateDatabase);
        if (written && !QFileInfo::exists(templateSettings))
            written = templates::writeSettingsTemplate(templateSettings);
        if (!written) {
            errors.fail(written);
            return stop(QStringLiteral("无法在 %1 中建立数据文件：%2")
                            .arg(QDir::toNativeSeparators(ctx.programFolder), plainReason(written.message)));
        }
    }
    record(errors, ensurePrivateFolder(ctx.backupFolder()));
    record(errors, ensurePrivateFolder(ctx.photoFolder()));

    if (createdNow && QFileInfo(templateDatabase).isFile()) {
        // Copies without overwriting, owner-only from the moment they exist.
        for (const auto& [from, to] : {std::pair{templateSettings, ctx.settingsPath},
                                       std::pair{templateDatabase, ctx.databasePath}}) {
            if (QFileInfo::exists(to) || !QFileInfo(from).isFile())
                continue;
            const Status copied = copyFileAtomically(from, to, FileAccess::OwnerOnly);
            if (!copied) {
                errors.fail(copied);
                return stop(QStringLiteral("无法在 %1 中建立数据文件：%2")
                                .arg(QDir::toNativeSeparators(ctx.programFolder), plainReason(copied.message)));
            }
        }
    }

    const backup::BackupNames backupNames{ctx.backupFolder()};
    const QDate today = ctx.clock->now().date();
    const QString databaseBackup = backupNames.weekdayDatabase(today);
    if (!lockedOut) {
        backup::removeStaleTemporaries(ctx.backupFolder());
        backup::Snapshot snapshot;
        // A database made from the template in this start never replaces a backup.
        const bool takeDatabase = QFileInfo::exists(ctx.databasePath) &&
                                  !(createdNow && QFileInfo::exists(databaseBackup));
        if (takeDatabase) {
            snapshot = backup::takeSnapshot(ctx.databasePath, databaseBackup);
            if (snapshot.kind == backup::Snapshot::Damaged) {
                errors.fail(ErrDatabase, snapshot.detail);
                result.restorable = true;
                return stop(unusableDatabaseText(ctx, dbfile::Kind::Sqlite));
            }
            if (snapshot.kind != backup::Snapshot::Ready)
                errors.fail(snapshot.kind == backup::Snapshot::Locked ? ErrFileAccess : ErrDatabase,
                            QStringLiteral("no backup taken: ") + snapshot.detail);
        }
        if (QFileInfo::exists(ctx.settingsPath))
            record(errors, copyFileAtomically(ctx.settingsPath, backupNames.weekdaySettings(today),
                                              FileAccess::OwnerOnly));
        if (snapshot.kind == backup::Snapshot::Ready) {
            const bool keep = snapshotMayReplaceBackup(ctx, snapshot, errors);
            const Status finished = backup::finishSnapshot(snapshot, databaseBackup, keep);
            record(errors, finished);
            result.databaseBackedUp = keep && finished.ok;
        }
    }
    startLock.unlock();
    return finishStart(ctx, scope, errors, result);
}

} // namespace shouju
