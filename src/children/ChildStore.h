#pragma once

#include "common/Result.h"

#include <QSqlDatabase>
#include <QString>

#include <vector>

namespace shouju {

struct ChildNameClass
{
    QString name;      // trimmed
    QString className; // trimmed
};

// The register of children, on a connection the caller owns.
class ChildStore
{
public:
    explicit ChildStore(QSqlDatabase db);

    // Children whose name or pinyin initials contain the text (literally),
    // names descending; every child in the database's order for empty text.
    std::vector<ChildNameClass> lookup(const QString& text);

    ActionErrors& errors() { return m_errors; }

private:
    QSqlDatabase m_db;
    ActionErrors m_errors;
};

} // namespace shouju
