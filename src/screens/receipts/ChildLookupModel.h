#pragma once

#include "core/stores/ChildStore.h"

#include <QAbstractListModel>

namespace shouju {

// The lines of the name look-up, "name -- class", each keeping its name and class apart.
class ChildLookupModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, ClassRole, NumberRole };
    using QAbstractListModel::QAbstractListModel;

    void setRows(ChildNameClasses rows);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    ChildNameClasses m_rows;
};

} // namespace shouju
