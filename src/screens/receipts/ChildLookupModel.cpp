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
    return parent.isValid() ? 0 : m_rows.size();
}

QVariant ChildLookupModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        return m_rows.name(row) + QStringLiteral(" -- ") + m_rows.className(row);
    case NameRole:
        return m_rows.name(row);
    case ClassRole:
        return m_rows.className(row);
    default:
        return {};
    }
}

} // namespace shouju
