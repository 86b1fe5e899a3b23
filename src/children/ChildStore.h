#pragma once

#include "common/Result.h"
#include "data/ActivityLog.h"

#include <QSqlDatabase>
#include <QString>

#include <optional>
#include <vector>

namespace shouju {

struct ChildNameClass
{
    QString name;      // trimmed
    QString className; // trimmed
};

// A row of you, every column as text.
struct ChildRecord
{
    QString XinName, XieHao, HuJi, JiaZhangName, tel, ShengDate, StartDate, add, BeiZhu;
    QString BanJi, sex, imgUrl;
};

// The register of children, on a connection the caller owns.
class ChildStore
{
public:
    explicit ChildStore(QSqlDatabase db);

    // Children whose name or pinyin initials contain the text (literally),
    // names descending; every child in the database's order for empty text.
    std::vector<ChildNameClass> lookup(const QString& text);

    // True when no child has this student number.
    bool XieHaoFree(const QString& number);
    // The proposed student number for a new child.
    QString nextXieHao();

    std::optional<ChildRecord> load(qint64 id);
    // Writes a child as a new row (id 0) or over the row of id, every text as
    // typed, with the initials of its name, in one transaction.
    // With a stamp the activity log records the save (新增幼儿 / 修改幼儿) with it.
    SaveOutcome save(qint64 id, const ChildRecord& record, const ActivityStamp* stamp = nullptr);

    ActionErrors& errors() { return m_errors; }

private:
    QSqlDatabase m_db;
    ActionErrors m_errors;
};

} // namespace shouju
