#include "children/ChildStore.h"

#include "common/TextUtil.h"
#include "data/Database.h"
#include "data/Dialect.h"

#include <QSqlQuery>
#include <QVariant>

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

} // namespace shouju
