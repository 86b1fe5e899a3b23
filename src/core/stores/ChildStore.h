#pragma once

#include "core/base/Result.h"
#include "core/records/Child.h"
#include "core/stores/ActivityLog.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace shouju {

// Names and classes of a look-up kept as the file holds them (UTF-8, one
// buffer), made into texts only for the lines shown: listing the whole
// register costs a copy of its bytes, not twenty thousand strings.
class ChildNameClasses
{
public:
    void add(QByteArrayView name, QByteArrayView className, QByteArrayView number = {});
    int size() const { return int(m_ends.size() / 3); }
    bool empty() const { return m_ends.empty(); }
    QString name(int row) const;      // trimmed
    QString className(int row) const; // trimmed
    // The 学号 of a child whose name another child shares; empty for a name of one child.
    QString number(int row) const;
    // Whether another child of the register has this row's name.
    bool nameShared(int row) const { return m_shared[std::size_t(row)]; }
    void markShared(int row) { m_shared[std::size_t(row)] = true; }

private:
    QString piece(std::size_t index) const;
    QByteArray m_bytes;
    std::vector<quint32> m_ends; // where each name, class and number ends in m_bytes
    std::vector<bool> m_shared;
};

// The register of children, on a connection the caller owns.
class ChildStore
{
public:
    explicit ChildStore(QSqlDatabase db);

    // Children whose name or pinyin initials contain the text (literally),
    // names descending; every child in the database's order for empty text.
    // A name two children share comes with each one's 学号.
    ChildNameClasses lookup(const QString& text);

    // True when no child has this student number.
    bool XieHaoFree(const QString& number);
    // The proposed student number for a new child.
    QString nextXieHao();

    std::optional<ChildRecord> load(qint64 id);
    // The key of a child of this name (compared as the register compares names), if there is one.
    std::optional<qint64> findByName(const QString& name);
    // Writes a child as a new row (id 0) or over the row of id, every text as
    // typed, with the initials of its name, in one transaction.
    // With a stamp the activity log records the save (新增幼儿 / 修改幼儿) with it.
    SaveOutcome save(qint64 id, const ChildRecord& record, const ActivityStamp* stamp = nullptr);
    // A new child under the student number the program proposed, or the next
    // free one when another computer took it meanwhile; *number is the one saved.
    SaveOutcome saveNewProposed(const ChildRecord& record, const ActivityStamp* stamp, QString* number);

    ActionErrors& errors() { return m_errors; }

private:
    SaveOutcome write(qint64 id, const ChildRecord& record, const ActivityStamp* stamp, QString* proposed);
    QSqlDatabase m_db;
    ActionErrors m_errors;
};

} // namespace shouju
