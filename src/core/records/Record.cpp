/*
 * Implements the lookups over a RecordShape's column list. It also finds a table's shape by its
 * stored name among the receipts, children and accounts tables.
 */
#include "core/records/Record.h"

#include "core/records/Account.h"
#include "core/records/Child.h"
#include "core/records/Receipt.h"

namespace shouju {

QString ColumnShape::sql() const
{
    // The one column name of the old database that SQL reserves.
    return name == QStringLiteral("add") ? QStringLiteral("\"add\"") : name;
}

// Uses indexOf's default Stored filter. Every RecordTable column carries Stored, so the index is
// the plain position in columns.
const ColumnShape* RecordShape::column(const QString& name) const
{
    const int c = indexOf(name);
    return c < 0 ? nullptr : &columns[std::size_t(c)];
}

// The index counts only columns with this use. It is therefore a position within names(use), not
// within columns. Either the stored name or its SQL form matches, so both add and "add" find the
// same column.
int RecordShape::indexOf(const QString& name, unsigned use) const
{
    int index = 0;
    for (const ColumnShape& column : columns) {
        if (!(column.uses & use))
            continue;
        if (column.name == name || column.sql() == name)
            return index;
        ++index;
    }
    return -1;
}

QStringList RecordShape::names(unsigned use, bool asSql) const
{
    QStringList found;
    for (const ColumnShape& column : columns)
        if (column.uses & use)
            found << (asSql ? column.sql() : column.name);
    return found;
}

// With forLog, a column that is not Logged keeps its slot with an empty label, so the list stays
// as long as names(use).
QStringList RecordShape::labels(unsigned use, bool forLog) const
{
    QStringList found;
    for (const ColumnShape& column : columns)
        if (column.uses & use)
            found << (forLog && !column.has(Logged) ? QString() : column.label);
    return found;
}

// Only these three tables are searched. Any other name, FeePlans included, gives nullptr.
const RecordShape* recordShape(const QString& table)
{
    for (const RecordShape* shape :
         std::initializer_list<const RecordShape*>{&receiptRecord(), &childRecord(), &accountRecord()})
        if (shape->table == table)
            return shape;
    return nullptr;
}

} // namespace shouju
