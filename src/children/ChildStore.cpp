/*
 * Reads and writes the children's register in the you table, over a connection the caller owns.
 * Most failures are collected in m_errors rather than returned, so callers check errors() after a
 * call; lookup and load still return whatever they got. A search packs the names and classes it
 * finds into ChildNameClasses. A save goes through writeRow with the twelve record fields in
 * kColumns' order plus the name's stored initials, optionally logged with a stamp and optionally
 * taking the proposed student number.
 */
#include "children/ChildStore.h"

#include "common/TextUtil.h"
#include "data/Database.h"
#include "data/Dialect.h"
#include "data/Numbering.h"
#include "data/RowWriter.h"
#include "data/TextRows.h"
#include "receipts/Pinyin.h"

#include "data/Statement.h"
#include <QVariant>

#include <array>

namespace shouju {

ChildStore::ChildStore(QSqlDatabase db) : m_db(std::move(db)) {}

// Each row adds two pieces to one byte buffer, the name then the class, and records where each
// piece ends. For example, add("Li","A") then add("Wang","B") give the bytes "LiAWangB" and the
// ends 2, 3, 7, 8.
void ChildNameClasses::add(QByteArrayView name, QByteArrayView className)
{
    m_bytes.append(name);
    m_ends.push_back(quint32(m_bytes.size()));
    m_bytes.append(className);
    m_ends.push_back(quint32(m_bytes.size()));
}

QString ChildNameClasses::piece(std::size_t index) const
{
    // A piece starts where the previous one ended, or at 0 for the first. With the ends 2, 3, 7,
    // 8, piece 2 runs from 3 to 7 and is "Wang". Blanks are trimmed when a piece is read, not when
    // it is stored.
    const quint32 begin = index == 0 ? 0 : m_ends[index - 1];
    return trimBlanks(QString::fromUtf8(m_bytes.constData() + begin, qsizetype(m_ends[index] - begin)));
}

QString ChildNameClasses::name(int row) const
{
    // Row r's name is piece 2r and its class is piece 2r+1.
    return piece(std::size_t(row) * 2);
}

QString ChildNameClasses::className(int row) const
{
    return piece(std::size_t(row) * 2 + 1);
}

ChildNameClasses ChildStore::lookup(const QString& typed)
{
    // NUL characters are removed from the typed text first.
    const QString text = withoutNul(typed);
    ChildNameClasses rows;
    // A closed connection gives no rows and records no error.
    if (!m_db.isOpen())
        return rows;
    QString sql = QStringLiteral("select XinName, BanJi from you");
    QVariantList values;
    // Empty text skips both the where clause and the ordering, so every child comes back in the
    // database's order.
    if (!text.isEmpty()) {
        const QString like = QStringLiteral(" like ?") + dialect::likeEscape();
        sql += QStringLiteral(" where XinName") + like + QStringLiteral(" or XinNamePY") + like +
               QStringLiteral(" order by XinName desc");
        // The same contains-pattern is bound twice, once for the name and once for the initials
        // column; the dialect's escape clause lets wildcard characters in the text match
        // themselves.
        const QString pattern = dialect::containsPattern(text);
        values << pattern << pattern;
    }
    TextRows found(m_db, sql, values);
    while (found.next())
        rows.add(found.utf8(0), found.utf8(1));
    // A read error is recorded, but the rows read before it are still returned.
    if (!found.ok())
        m_errors.fail(ErrDatabase, found.error());
    return rows;
}

namespace {

// Columns in the order of ChildRecord's fields.
const QStringList kColumns = {
    QStringLiteral("XinName"),      QStringLiteral("XieHao"),  QStringLiteral("HuJi"),
    QStringLiteral("JiaZhangName"), QStringLiteral("tel"),     QStringLiteral("ShengDate"),
    QStringLiteral("StartDate"),    QStringLiteral("\"add\""), QStringLiteral("BeiZhu"),
    QStringLiteral("BanJi"),        QStringLiteral("sex"),     QStringLiteral("imgUrl")};

// Must keep the same order and count as kColumns, because load and write pair the two by position.
std::array<QString*, 12> fieldsOf(ChildRecord& r)
{
    return {&r.XinName,   &r.XieHao, &r.HuJi,   &r.JiaZhangName, &r.tel, &r.ShengDate,
            &r.StartDate, &r.add,    &r.BeiZhu, &r.BanJi,        &r.sex, &r.imgUrl};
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
    Failure failure;
    // failure receives any database error; a missing row gives no value.
    const auto values = readRow(m_db, QStringLiteral("you"), QStringLiteral("YouID"), kColumns, id, &failure);
    if (failure.number != ErrNone)
        m_errors.fail(failure);
    if (!values)
        return std::nullopt;
    ChildRecord record;
    int column = 0;
    // column walks the values in kColumns' order, matching the field order.
    for (QString* field : fieldsOf(record))
        *field = values->at(column++);
    return record;
}

SaveOutcome ChildStore::save(qint64 id, const ChildRecord& record, const ActivityStamp* stamp)
{
    return write(id, record, stamp, nullptr);
}

SaveOutcome ChildStore::saveNewProposed(const ChildRecord& record, const ActivityStamp* stamp, QString* number)
{
    // Id 0 makes write insert a new row; number is passed on as the target for the proposed
    // student number.
    return write(0, record, stamp, number);
}

SaveOutcome ChildStore::write(qint64 id, const ChildRecord& record, const ActivityStamp* stamp, QString* proposed)
{
    ActivityNote note;
    if (stamp) {
        note.stamp = *stamp;
        note.newAction = QStringLiteral("新增幼儿");
        note.changeAction = QStringLiteral("修改幼儿");
        // describe reads the bound values by position: v[1] is XieHao and v[0] is XinName.
        note.describe = [](const QStringList& v) { return QStringLiteral("学号 %1，姓名 %2").arg(v[1], v[0]); };
        // In the child screen's words, in kColumns' order.
        note.labels = {QStringLiteral("姓名"), QStringLiteral("学号"),     QStringLiteral("户籍"),
                       QStringLiteral("家长"), QStringLiteral("电话"),     QStringLiteral("身份证"),
                       QStringLiteral("入学时间"), QStringLiteral("家庭地址"), QStringLiteral("备注"),
                       QStringLiteral("班级"), QStringLiteral("性别"),     QStringLiteral("照片")};
    }
    // A copy is taken because fieldsOf needs a non-const record.
    ChildRecord values = record;
    QVariantList bound;
    for (QString* field : fieldsOf(values))
        bound << *field;
    // The initials go last, matching XinNamePY appended to the column list, so 13 values meet 13
    // columns.
    bound << storedInitials(record.XinName);
    const Numbering numbering(m_db, QStringLiteral("you"), QStringLiteral("XieHao"));
    return writeRow(m_db, QStringLiteral("you"), QStringLiteral("YouID"),
                    kColumns + QStringList{QStringLiteral("XinNamePY")}, bound, id, stamp ? &note : nullptr,
                    proposed ? numbering.takeProposed(1, proposed, m_errors) : BeforeWrite());
}

std::optional<qint64> ChildStore::findByName(const QString& name)
{
    Statement query(m_db);
    // When names repeat, the lowest YouID is returned.
    query.prepare(QStringLiteral("select YouID from you where XinName=? order by YouID") + dialect::limit(1));
    query.addBindValue(trimBlanks(name));
    // A failed query returns nullopt, just like a missing name, and records nothing in m_errors.
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

} // namespace shouju
