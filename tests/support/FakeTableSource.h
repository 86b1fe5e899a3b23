#pragma once

#include "core/legacy/TableSource.h"

#include <QMap>

namespace shouju::test {

// An old database held in memory; it can fail at a given row, as a damaged
// file would.
class FakeTableSource final : public legacy::TableSource
{
public:
    struct Table
    {
        QStringList columns;
        std::vector<legacy::Row> rows;
    };

    // A row of texts; a null QString stands for NULL.
    static legacy::Row row(const QStringList& values);

    QStringList tables() override { return m_order; }
    QStringList columns(const QString& table) override { return m_tables.value(table).columns; }
    qint64 rowCount(const QString& table) override { return qint64(m_tables.value(table).rows.size()); }
    bool read(const QString& table, const std::function<bool(const legacy::Row&)>& visit) override;
    QString error() const override { return m_error; }

    void add(const QString& name, const QStringList& columns, const std::vector<legacy::Row>& rows);
    qint64 failAtRow = -1; // counted over every table read, from 0

private:
    QStringList m_order;
    QMap<QString, Table> m_tables;
    QString m_error;
    qint64 m_served = 0;
};

} // namespace shouju::test
