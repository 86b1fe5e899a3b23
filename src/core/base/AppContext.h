#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace shouju {

class Clock;
class Prompter;
class ReceiptPrinter;
namespace legacy {
class TableSource;
}

// Where a database server's store is, as a location: this and the libpq connection string.
inline const QString kServerLocationPrefix = QStringLiteral("postgresql:");

// What shows a server store that an account logged in at this desk: the
// session token the server gave the login, never a password or its hash.
// Empty without a login.
struct AccountProof
{
    QString userName;
    QString token;
    bool empty() const { return userName.isEmpty(); }
};

// The values the screens share for the whole run. One instance, created by the
// frame window and handed to every screen.
struct AppContext
{
    QString programFolder; // the data folder: database, settings, backups, photos, log
    QString settingsPath;
    QString databasePath; // the file ysu.dat, or the server's location when serverConnInfo is set
    QString serverConnInfo; // a PostgreSQL connection string; empty: the embedded file
    QString logPath;

    QString versionSuffix;
    QString productTitle;
    QString objectName;
    QString showLogin;  // "1" login required, "0" not, empty before the gate ran
    QString loginState; // empty until a login succeeds, then "yes"
    QString loggedInUser;
    QString loggedInRole; // the logged-in account's role (see Rights.h)
    AccountProof loginProof; // the logged-in account's, for an administrator's changes on a server

    qint64 currentReceiptId = 0; // 0 = a new receipt
    qint64 currentChildId = 0;   // 0 = a new child

    Prompter* prompter = nullptr;
    Clock* clock = nullptr;
    ReceiptPrinter* printer = nullptr;
    // Opens an old Access database for its conversion; unset, the Access
    // reader does (tests hand in a source of their own).
    std::function<std::unique_ptr<legacy::TableSource>(const QString& path, QString* why)> openLegacy;

    void setProgramFolder(const QString& folder)
    {
        programFolder = QDir::cleanPath(folder);
        settingsPath = filePath(QStringLiteral("设置.ini"));
        databasePath = serverConnInfo.isEmpty() ? filePath(QStringLiteral("ysu.dat"))
                                                : kServerLocationPrefix + serverConnInfo;
        logPath = programFolder + QStringLiteral("/eErrLog.log");
    }
    QString filePath(const QString& name) const { return programFolder + QLatin1Char('/') + name; }
    bool usesServer() const { return !serverConnInfo.isEmpty(); }
    QString photoFolder() const { return filePath(QStringLiteral("图片")); }
    QString backupFolder() const { return filePath(QStringLiteral("数据备份")); }
};

} // namespace shouju
