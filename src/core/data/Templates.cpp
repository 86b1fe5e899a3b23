/*
 * Builds the two starting files of a new installation. The settings text is assembled as one
 * QString, converted by toGbk with CR LF line ends, and written atomically with owner-only access.
 * The database is made in a private temporary file beside the target, opened in create-new mode,
 * filled with the templateRows statements in one transaction, and only then renamed to the path.
 * On any failure the temporary and its companions are removed, so nothing half-built is left at
 * the path.
 */
#include "core/data/Templates.h"

#include "core/base/AtomicFile.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/DatabaseFile.h"
#include "core/records/Account.h"
#include "core/text/Gbk.h"
#include "core/text/PasswordDigest.h"

#include <QFile>
#include <QSqlQuery>

#include <utility>
#include <vector>

namespace shouju::templates {

namespace {
const QString kInitialUser = QStringLiteral("admin");
} // namespace

QByteArray settingsTemplate()
{
    using namespace setting;
    // Written in this order, one "key=value" line each; an empty value gives a bare "key=" line.
    const std::vector<std::pair<QString, QString>> main = {
        {kTitle, QStringLiteral("收 款 收 据")},
        {kUnit1, {}},
        {kUnit2, {}},
        {kPhone, {}},
        {kAddress, {}},
        {kAccountant, {}},
        {kPayee, {}},
        {kClasses, QStringLiteral("大班※中班※小班※")},
        {kObjectName, QStringLiteral("幼儿")},
        {kFontSize, QStringLiteral("12")},
        {kFontName, QStringLiteral("宋体")},
        {kLineWidth, QStringLiteral("1")},
        {kDotted, QStringLiteral("0")},
        {kTopMargin, QStringLiteral("0")},
        {kLeftMargin, QStringLiteral("0")},
    };
    // Numbered from 1 through columnTitle, so the first title goes under columnTitle(1) and the
    // sixth under columnTitle(6).
    const QStringList titles = {QStringLiteral("保教费"),     QStringLiteral("伙食费"),
                                QStringLiteral("接送费"),     QStringLiteral("定位金"),
                                QStringLiteral("新生用品费"), QStringLiteral("暑假补课费")};
    // Everything stays a QString until the end, so the whole text passes through a single encoding
    // step.
    QString text = u'[' + kMain + QStringLiteral("]\r\n");
    for (const auto& [key, value] : main)
        text += key + u'=' + value + QStringLiteral("\r\n");
    text += u'[' + kTable + QStringLiteral("]\r\n");
    for (int i = 0; i < titles.size(); ++i)
        text += columnTitle(i + 1) + u'=' + titles[i] + QStringLiteral("\r\n");
    text += kRightText + QStringLiteral("=①存根　白色　②客户　红色\r\n");
    return toGbk(text);
}

Status writeSettingsTemplate(const QString& path)
{
    return writeFileAtomically(path, settingsTemplate(), FileAccess::OwnerOnly);
}

std::vector<std::pair<QString, QVariantList>> templateRows()
{
    // Each pair holds one statement and its values in the order of its ? marks; the account's
    // password is stored as its digest.
    return {{QStringLiteral("INSERT INTO dataAbout (showloginYES) VALUES (?)"), {QStringLiteral("0")}},
            {QStringLiteral("INSERT INTO Admin (UserName, Pwd) VALUES (?, ?)"),
             {kInitialUser, PasswordDigest(kPublishedPassword)}}};
}

bool insertTemplateRows(QSqlQuery& query)
{
    for (const auto& [sql, values] : templateRows()) {
        if (!query.prepare(sql))
            return false;
        for (const QVariant& v : values)
            query.addBindValue(v);
        if (!query.exec())
            return false;
    }
    return true;
}

// The ".new" name keeps the target path untouched until the file is complete.
Status writeDatabaseTemplate(const QString& path)
{
    const QString temporary = path + QStringLiteral(".new");
    // Only this empty file of ours is given the tables.
    if (const Status created = dbfile::createPrivateFile(temporary); !created)
        return created;
    Status result;
    {
        Database db(temporary);
        if (!db.open(nullptr, Database::Mode::CreateNew)) {
            result = Status::failure(db.openFailure());
        } else {
            QSqlDatabase conn = db.connection();
            QSqlQuery query(conn);
            Transaction transaction(conn);
            // Short-circuit: commit is not attempted once an insert has failed.
            if (!insertTemplateRows(query) || !transaction.commit())
                result = Status::failure(ErrDatabase, Database::failureOf(query.lastError()).description);
        }
    }
    // QFile::rename does not overwrite, so an existing file at path makes this fail rather than be
    // replaced.
    if (result.ok && !QFile::rename(temporary, path))
        result = Status::failure(ErrFileAccess, QStringLiteral("cannot create %1").arg(path));
    // Covers both a failed fill and a failed rename.
    if (!result.ok)
        dbfile::removeWithCompanions(temporary);
    return result;
}

} // namespace shouju::templates
