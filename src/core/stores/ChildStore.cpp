/*
 * Keeps the register of children in the you table: look-ups that hold names, classes and numbers
 * as UTF-8 bytes in a ChildNameClasses buffer, student-number checks and proposals through
 * Numbering, loading a row by key, and saving. save and saveNewProposed both go through write,
 * which binds the edited columns plus the derived initials and hands them to writeRow, optionally
 * with an activity note and a hook that takes the proposed number. Failures of look-ups, loads and
 * numbering are gathered in m_errors rather than returned.
 */
#include "core/stores/ChildStore.h"

#include "core/records/Child.h"

#include "core/data/Database.h"
#include "core/data/Dialect.h"
#include "core/data/TextRows.h"
#include "core/stores/Numbering.h"
#include "core/stores/RowWriter.h"
#include "core/text/Pinyin.h"
#include "core/text/TextUtil.h"

#include "core/data/Statement.h"
#include <QVariant>

#include <array>

namespace shouju {

ChildStore::ChildStore(QSqlDatabase db) : m_db(std::move(db)) {}

// Each row appends three pieces in order (name, class, number) and records where each ends, so row
// r's pieces are indexes 3r, 3r+1 and 3r+2, and m_ends always holds three entries per row.
// m_shared gets one flag per row, false until markShared.
void ChildNameClasses::add(QByteArrayView name, QByteArrayView className, QByteArrayView number)
{
    m_bytes.append(name);
    m_ends.push_back(quint32(m_bytes.size()));
    m_bytes.append(className);
    m_ends.push_back(quint32(m_bytes.size()));
    m_bytes.append(number);
    m_ends.push_back(quint32(m_bytes.size()));
    m_shared.push_back(false);
}

// A piece begins where the one before it ended, or at 0 for the first. For example, ends {4,7,7}
// make the third piece run from 7 to 7, which gives an empty number. The bytes are decoded as
// UTF-8 and then trimmed, so blank padding in stored columns is never shown.
QString ChildNameClasses::piece(std::size_t index) const
{
    const quint32 begin = index == 0 ? 0 : m_ends[index - 1];
    return trimBlanks(QString::fromUtf8(m_bytes.constData() + begin, qsizetype(m_ends[index] - begin)));
}

QString ChildNameClasses::name(int row) const
{
    return piece(std::size_t(row) * 3);
}

QString ChildNameClasses::className(int row) const
{
    return piece(std::size_t(row) * 3 + 1);
}

QString ChildNameClasses::number(int row) const
{
    return piece(std::size_t(row) * 3 + 2);
}

// A closed database gives an empty result and records no error. The fourth selected column is 1
// when another row has the same XinName under a different YouID.
ChildNameClasses ChildStore::lookup(const QString& typed)
{
    const QString text = withoutNul(typed);
    ChildNameClasses rows;
    if (!m_db.isOpen())
        return rows;
    // The 学号 only where another child has the name: the look-up then tells them apart.
    QString sql = QStringLiteral("select XinName, BanJi, XieHao, case when exists (select 1 from you o where "
                                 "o.XinName = you.XinName and o.YouID <> you.YouID) then 1 else 0 end from you");
    QVariantList values;
    // Empty text adds neither a where clause nor an order. Otherwise the name and the initials are
    // matched with the same contains pattern, and the dialect's escape clause makes wildcard
    // characters in the typed text match literally.
    if (!text.isEmpty()) {
        const QString like = QStringLiteral(" like ?") + dialect::likeEscape();
        sql += QStringLiteral(" where XinName") + like + QStringLiteral(" or XinNamePY") + like +
               QStringLiteral(" order by XinName desc");
        const QString pattern = dialect::containsPattern(text);
        values << pattern << pattern;
    }
    TextRows found(m_db, sql, values);
    while (found.next()) {
        // The number is kept only for a shared name. Other rows store an empty view, so number()
        // returns empty for them.
        const bool shared = found.utf8(3) == QByteArrayView("1");
        rows.add(found.utf8(0), found.utf8(1), shared ? found.utf8(2) : QByteArrayView());
        if (shared)
            rows.markShared(rows.size() - 1);
    }
    // Rows read before a failure are still returned, with the failure recorded in m_errors.
    if (!found.ok())
        m_errors.fail(ErrDatabase, found.error());
    return rows;
}

namespace {

// The columns a save writes: those typed on the child screen, then the initials the store derives.
const QStringList& writtenColumns()
{
    // write binds the Edited values followed by the initials, so this list must end with XinNamePY
    // for the columns and values to line up.
    static const QStringList columns = childRecord().names(Edited) + QStringList{QStringLiteral("XinNamePY")};
    return columns;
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

// Every field of the record is read, not only the edited ones. A read failure is recorded; a row
// that simply isn't there returns nullopt without an error.
std::optional<ChildRecord> ChildStore::load(qint64 id)
{
    Failure failure;
    const QStringList columns = childRecord().fieldNames();
    const auto values = readRow(m_db, childRecord().table, childRecord().key().name, columns, id, &failure);
    if (failure.number != ErrNone)
        m_errors.fail(failure);
    if (!values)
        return std::nullopt;
    return childRecord().fromValues(columns, *values);
}

SaveOutcome ChildStore::save(qint64 id, const ChildRecord& record, const ActivityStamp* stamp)
{
    return write(id, record, stamp, nullptr);
}

SaveOutcome ChildStore::saveNewProposed(const ChildRecord& record, const ActivityStamp* stamp, QString* number)
{
    return write(0, record, stamp, number);
}

SaveOutcome ChildStore::write(qint64 id, const ChildRecord& record, const ActivityStamp* stamp, QString* proposed)
{
    ActivityNote note;
    if (stamp) {
        note.stamp = *stamp;
        note.newAction = QStringLiteral("新增幼儿");
        note.changeAction = QStringLiteral("修改幼儿");
        note.describe = [](const QStringList& v) {
            const ChildRecord child = childRecord().fromValues(writtenColumns(), v);
            return QStringLiteral("学号 %1，姓名 %2").arg(child.XieHao, child.XinName);
        };
        // The empty label stands for the initials column, so the labels stay aligned with
        // writtenColumns.
        note.labels = childRecord().labels(Edited, true) + QStringList{QString()};
    }
    QVariantList bound = childRecord().values(record, Edited);
    // The initials always come from the name being saved, never from the screen.
    bound << storedInitials(record.XinName);
    const Numbering numbering(m_db, QStringLiteral("you"), QStringLiteral("XieHao"));
    // takeProposed gets the index of XieHao among the Edited columns, which is also its index in
    // bound, because the initials come last. Without proposed, an empty BeforeWrite is passed.
    return writeRow(m_db, childRecord().table, childRecord().key().name, writtenColumns(), bound, id,
                    stamp ? &note : nullptr,
                    proposed ? numbering.takeProposed(childRecord().indexOf(QStringLiteral("XieHao"), Edited),
                                                      proposed, m_errors)
                             : BeforeWrite());
}

// The name is trimmed before it is compared. When several children match, the lowest YouID wins. A
// failed query and a missing name both give nullopt, and neither is recorded in m_errors.
std::optional<qint64> ChildStore::findByName(const QString& name)
{
    Statement query(m_db);
    query.prepare(QStringLiteral("select YouID from you where XinName=? order by YouID") + dialect::limit(1));
    query.addBindValue(trimBlanks(name));
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toLongLong();
}

} // namespace shouju
