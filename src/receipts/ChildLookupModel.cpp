/*
 * Serves a flat list of child name and class pairs to Qt views. setRows swaps the whole list
 * inside a model reset, and data gives a joined display text or either field by role.
 */
#include "receipts/ChildLookupModel.h"

namespace shouju {

void ChildLookupModel::setRows(std::vector<ChildNameClass> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ChildLookupModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has children, so views see one flat list.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ChildLookupModel::data(const QModelIndex& index, int role) const
{
    // Rows past the end, for example after a reset, give an empty value instead of indexing out of
    // range.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const ChildNameClass& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return row.name + QStringLiteral(" -- ") + row.className;
    case NameRole:
        return row.name;
    case ClassRole:
        return row.className;
    default:
        return {};
    }
}

} // namespace shouju
