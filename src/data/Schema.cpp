#include "data/Schema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace shouju::schema {

namespace {

// Version 1: the four tables. Text compares without regard to case as the
// office's old database did; keys are never reused after a delete.
const QStringList kVersion1 = {
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS DanBiao (
        DanBiaoID INTEGER PRIMARY KEY AUTOINCREMENT,
        DanHao TEXT COLLATE NOCASE, DanDate TEXT COLLATE NOCASE,
        XinName TEXT COLLATE NOCASE, BanJi TEXT COLLATE NOCASE, XieHao TEXT COLLATE NOCASE,
        fei1 TEXT COLLATE NOCASE, fei2 TEXT COLLATE NOCASE, fei3 TEXT COLLATE NOCASE,
        fei4 TEXT COLLATE NOCASE, fei5 TEXT COLLATE NOCASE, fei6 TEXT COLLATE NOCASE,
        zongE TEXT COLLATE NOCASE, DXzongE TEXT COLLATE NOCASE, BeiZhu TEXT COLLATE NOCASE,
        HuiJi TEXT COLLATE NOCASE, ShouKuanRen TEXT COLLATE NOCASE))"),
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS you (
        YouID INTEGER PRIMARY KEY AUTOINCREMENT,
        XieHao TEXT COLLATE NOCASE, XinName TEXT COLLATE NOCASE, XinNamePY TEXT COLLATE NOCASE,
        BanJi TEXT COLLATE NOCASE, sex TEXT COLLATE NOCASE, JiaZhangName TEXT COLLATE NOCASE,
        tel TEXT COLLATE NOCASE, ShengDate TEXT COLLATE NOCASE, StartDate TEXT COLLATE NOCASE,
        "add" TEXT COLLATE NOCASE, HuJi TEXT COLLATE NOCASE, BeiZhu TEXT COLLATE NOCASE,
        imgUrl TEXT COLLATE NOCASE))"),
    // The password digest compares exactly; the user name without regard to case.
    QStringLiteral(R"(CREATE TABLE IF NOT EXISTS Admin (
        ID INTEGER PRIMARY KEY AUTOINCREMENT,
        UserName TEXT COLLATE NOCASE, Pwd TEXT))"),
    QStringLiteral("CREATE TABLE IF NOT EXISTS dataAbout (showloginYES TEXT COLLATE NOCASE)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS DanBiao_DanHao ON DanBiao (DanHao)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS you_XinName ON you (XinName)"),
    QStringLiteral("CREATE INDEX IF NOT EXISTS you_XieHao ON you (XieHao)"),
};

// kSteps[v] holds the statements that take a file from version v to v+1. Because they use IF NOT
// EXISTS, they also run on a file that already holds some of the tables.
const QList<QStringList> kSteps = {kVersion1};

Status failure(const QSqlError& error)
{
    return Status::failure(ErrDatabase, error.text());
}

} // namespace

Status upgrade(const QSqlDatabase& db)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return failure(query.lastError());
    // A new, empty file reports version 0, so it runs every step from the first.
    int version = query.value(0).toInt();
    query.finish();
    while (version < kCurrentVersion) {
        // A copy that shares the same connection, since transaction(), commit() and rollback()
        // cannot be called through the const reference.
        QSqlDatabase conn = db;
        if (!conn.transaction())
            return failure(conn.lastError());
        for (const QString& statement : kSteps[version]) {
            if (!query.exec(statement)) {
                const Status result = failure(query.lastError());
                conn.rollback();
                return result;
            }
        }
        ++version;
        // The new version is written inside the same transaction, so it rises only when its
        // statements are committed.
        if (!query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)) || !conn.commit()) {
            const Status result = failure(query.lastError().isValid() ? query.lastError() : conn.lastError());
            conn.rollback();
            return result;
        }
    }
    return Status::success();
}

} // namespace shouju::schema
