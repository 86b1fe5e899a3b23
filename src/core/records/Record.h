#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <initializer_list>
#include <vector>

namespace shouju {

// What a column holds. Every column of the old database's tables is stored as
// the text typed; the kind says how reports, exports and sums read it. A flag
// is a number, 0 or 1 (0 for rows from before the column).
enum class ColumnKind { Key, Text, Money, Date, Flag };

// Where a column takes part, as flags.
enum ColumnUse : unsigned {
    Searched = 1u << 0, // a list's search box looks in it
    Exported = 1u << 1, // a column of the record's exports
    Logged = 1u << 2,   // a change to it is a part of the activity log's line
    Edited = 1u << 3,   // written from the record's screen (the key and derived columns are not)
    Stored = 1u << 4,   // every column of the table has it
    BlankIsZero = 1u << 5, // an amount left blank is written as 0
    Exact = 1u << 6,       // compared with letter case (a digest, a hash), not as the clerk's texts are
};

struct ColumnShape
{
    QString name;  // the stored name
    ColumnKind kind = ColumnKind::Text;
    QString label; // the clerk's word for it: screens, log lines
    unsigned uses = Stored;
    QString heading; // an export's header where it is not the label
    bool has(ColumnUse use) const { return (uses & use) != 0; }
    // The name as SQL text (quoted where it is a keyword: "add").
    QString sql() const;
    QString header() const { return heading.isEmpty() ? label : heading; }
};

// One description of a record's table: its columns, the key first, in the
// order the clerk meets them on the record's screen. The tables, the recycle
// tables, the stores' reads and writes, the log's change lines, the exports
// and the import's mapping are all made from it.
struct RecordShape
{
    QString table;
    QString noun; // the clerk's word for the rows (收据, 名册, 账户) …
    QString unit; // … and their counting word (张, 人, 个)
    bool recycled = true; // deleted rows wait in recycleTable()
    std::vector<ColumnShape> columns;

    const ColumnShape& key() const { return columns.front(); }
    const ColumnShape* column(const QString& name) const;
    int indexOf(const QString& name, unsigned use = Stored) const;
    // The names (as SQL text, or as stored) of the columns with this use, in order.
    QStringList names(unsigned use = Stored, bool asSql = true) const;
    // The labels of the columns with this use; for the log's change lines
    // (forLog) a column that is not Logged gets an empty label.
    QStringList labels(unsigned use, bool forLog = false) const;
    // Where deleted rows wait to be brought back.
    QString recycleTable() const { return table + QStringLiteral("_deleted"); }
    // The table, and its recycle table when it has one.
    QStringList tables() const { return recycled ? QStringList{table, recycleTable()} : QStringList{table}; }
};

// The record's shape with where each column sits in the record's struct
// (nothing for the key and for columns the store derives).
template <typename Record>
struct Field
{
    ColumnShape column;
    QString& (*of)(Record&) = nullptr;
};

template <typename Record>
class RecordTable : public RecordShape
{
public:
    RecordTable(QString tableName, QString rowsNoun, QString rowsUnit, std::initializer_list<Field<Record>> fields,
                bool hasRecycleTable = true)
    {
        recycled = hasRecycleTable;
        table = std::move(tableName);
        noun = std::move(rowsNoun);
        unit = std::move(rowsUnit);
        for (const Field<Record>& field : fields) {
            columns.push_back(field.column);
            columns.back().uses |= Stored;
            m_fields.push_back(field.of);
        }
    }

    // The values of the record's columns with this use, in order.
    QVariantList values(const Record& record, unsigned use) const
    {
        QVariantList found;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (columns[c].uses & use)
                found << (m_fields[c] ? m_fields[c](const_cast<Record&>(record)) : QString());
        return found;
    }
    // A record from the values of these columns (by name, as names() gives them).
    Record fromValues(const QStringList& names, const QStringList& values) const
    {
        Record record;
        for (int i = 0; i < names.size() && i < values.size(); ++i)
            if (const int c = indexOf(names[i]); c >= 0 && m_fields[std::size_t(c)])
                m_fields[std::size_t(c)](record) = values[i];
        return record;
    }
    // The columns the record's struct holds, in order (as SQL text).
    QStringList fieldNames() const
    {
        QStringList found;
        for (std::size_t c = 0; c < columns.size(); ++c)
            if (m_fields[c])
                found << columns[c].sql();
        return found;
    }
    QString& field(Record& record, const QString& name) const
    {
        return m_fields[std::size_t(indexOf(name))](record);
    }
    QString value(const Record& record, const QString& name) const
    {
        return field(const_cast<Record&>(record), name);
    }

private:
    std::vector<QString& (*)(Record&)> m_fields;
};

// The description of a table of records by its name; nothing for another table.
const RecordShape* recordShape(const QString& table);

} // namespace shouju
