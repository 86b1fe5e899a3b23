/*
 * Feeds a flat list of children to a name look-up. setRows swaps the whole list inside a model
 * reset. data gives each row a display line, and gives its name, class and number under their own
 * roles.
 */
#include "screens/receipts/ChildLookupModel.h"

namespace shouju {

void ChildLookupModel::setRows(ChildNameClasses rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ChildLookupModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: only the invisible root has rows.
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant ChildLookupModel::data(const QModelIndex& index, int role) const
{
    // An index past the end yields an empty value instead of reaching outside m_rows.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        // Two children of one name are told apart by their 学号.
        return m_rows.name(row) + QStringLiteral(" -- ") + m_rows.className(row) +
               (m_rows.nameShared(row)
                    ? QStringLiteral(" -- 学号 ") +
                          (m_rows.number(row).isEmpty() ? QStringLiteral("未填") : m_rows.number(row))
                    : QString());
    case NameRole:
        return m_rows.name(row);
    case ClassRole:
        return m_rows.className(row);
    case NumberRole:
        return m_rows.number(row);
    default:
        return {};
    }
}

} // namespace shouju
