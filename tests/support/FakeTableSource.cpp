/*
 * Serves in-memory tables row by row to a visitor and fails, as a damaged file would, at a chosen
 * row counted across every read.
 */
#include "support/FakeTableSource.h"

namespace shouju::test {

legacy::Row FakeTableSource::row(const QStringList& values)
{
    legacy::Row r;
    for (const QString& v : values)
        r.push_back({v.isNull() ? QString() : v, v.isNull()});
    return r;
}

void FakeTableSource::add(const QString& name, const QStringList& columns, const std::vector<legacy::Row>& rows)
{
    m_order << name;
    m_tables.insert(name, Table{columns, rows});
}

bool FakeTableSource::read(const QString& table, const std::function<bool(const legacy::Row&)>& visit)
{
    // An unknown name yields an empty table, so the read succeeds having visited nothing.
    for (const legacy::Row& r : m_tables.value(table).rows) {
        // The counter runs over all tables and reads. The message uses the count after the
        // increment, so failAtRow 4 reports page 5.
        if (m_served++ == failAtRow) {
            m_error = QStringLiteral("page %1 cannot be read").arg(m_served);
            return false;
        }
        // A visitor that stops early still counts as a successful read.
        if (!visit(r))
            return true;
    }
    return true;
}

} // namespace shouju::test
