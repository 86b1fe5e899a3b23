#include "children/ChildStore.h"

#include "common/TextUtil.h"
#include "data/Database.h"
#include "data/Dialect.h"
#include "data/Numbering.h"
#include "receipts/Pinyin.h"

#include <QSqlQuery>
#include <QVariant>

#include <array>

namespace shouju {

ChildStore::ChildStore(QSqlDatabase db) : m_db(std::move(db)) {}

std::vector<ChildNameClass> ChildStore::lookup(const QString& text)
{
    std::vector<ChildNameClass> rows;
    if (!m_db.isOpen())
        return rows;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    if (text.isEmpty()) {
        query.prepare(QStringLiteral("select XinName, BanJi from you"));
    } else {
        const QString like = QStringLiteral(" like ?") + dialect::likeEscape();
        query.prepare(QStringLiteral("select XinName, BanJi from you where XinName") + like +
                      QStringLiteral(" or XinNamePY") + like + QStringLiteral(" order by XinName desc"));
        const QString pattern = dialect::containsPattern(text);
        query.addBindValue(pattern);
        query.addBindValue(pattern);
    }
    if (!query.exec()) {
        m_errors.fail(Database::failureOf(query.lastError()));
        return rows;
    }
    while (query.next())
        rows.push_back({trimBlanks(query.value(0).toString()), trimBlanks(query.value(1).toString())});
    return rows;
}

namespace {

constexpr int kPinyinColumnWidth = 50;

// Columns in the order of ChildRecord's fields.
const QStringList kColumns = {
    QStringLiteral("XinName"),      QStringLiteral("XieHao"),  QStringLiteral("HuJi"),
    QStringLiteral("JiaZhangName"), QStringLiteral("tel"),     QStringLiteral("ShengDate"),
    QStringLiteral("StartDate"),    QStringLiteral("\"add\""), QStringLiteral("BeiZhu"),
    QStringLiteral("BanJi"),        QStringLiteral("sex"),     QStringLiteral("imgUrl")};

std::array<QString*, 12> fieldsOf(ChildRecord& r)
{
    return {&r.XinName,   &r.XieHao, &r.HuJi,   &r.JiaZhangName, &r.tel, &r.ShengDate,
            &r.StartDate, &r.add,    &r.BeiZhu, &r.BanJi,        &r.sex, &r.imgUrl};
}

SaveOutcome failed(const QSqlError& error)
{
    return SaveOutcome{SaveOutcome::Failed, 0, error.text()};
}

} // namespace

bool ChildStore::XieHaoFree(const QString& number)
{
    return Numbering(m_db, QStringLiteral("you"), QStringLiteral("XieHao")).isFree(number, m_errors);
}

QString ChildStore::nextXieHao()
{
    return Numbering(m_db, QStringLiteral("you"), QStringLiteral("XieHao")).next(m_errors);
}

std::optional<ChildRecord> ChildStore::load(qint64 id)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("select ") + kColumns.join(QStringLiteral(", ")) +
                  QStringLiteral(" from you where YouID=?"));
    query.addBindValue(id);
    if (!query.exec()) {
        m_errors.fail(Database::failureOf(query.lastError()));
        return std::nullopt;
    }
    if (!query.next())
        return std::nullopt;
    ChildRecord record;
    int column = 0;
    for (QString* field : fieldsOf(record))
        *field = query.value(column++).toString();
    return record;
}

SaveOutcome ChildStore::save(qint64 id, const ChildRecord& record)
{
    if (!m_db.isOpen())
        return SaveOutcome{SaveOutcome::Failed, 0, QStringLiteral("数据库没有打开")};
    Transaction transaction(m_db);
    if (!transaction.started())
        return failed(m_db.lastError());
    ChildRecord values = record;
    QVariantList bound;
    for (QString* field : fieldsOf(values))
        bound << *field;
    bound << PinyinInitials(record.XinName).left(kPinyinColumnWidth);
    const QStringList columns = kColumns + QStringList{QStringLiteral("XinNamePY")};

    QSqlQuery query(m_db);
    if (id != 0) {
        query.prepare(QStringLiteral("select YouID from you where YouID=?"));
        query.addBindValue(id);
        if (!query.exec())
            return failed(query.lastError());
        if (!query.next())
            return SaveOutcome{SaveOutcome::NotFound, id, QStringLiteral("没找到此ID")};
        query.prepare(QStringLiteral("update you set ") + columns.join(QStringLiteral("=?, ")) +
                      QStringLiteral("=? where YouID=?"));
        bound << id;
    } else {
        query.prepare(QStringLiteral("insert into you (") + columns.join(QStringLiteral(", ")) +
                      QStringLiteral(") values (") +
                      QStringList(columns.size(), QStringLiteral("?")).join(u',') + u')');
    }
    for (const QVariant& value : bound)
        query.addBindValue(value);
    if (!query.exec())
        return failed(query.lastError());
    if (id == 0)
        id = query.lastInsertId().toLongLong();
    if (!transaction.commit())
        return failed(m_db.lastError());
    return SaveOutcome{SaveOutcome::Saved, id, {}};
}

} // namespace shouju
