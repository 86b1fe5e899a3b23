#pragma once

#include "core/base/Result.h"
#include "core/stores/ActivityLog.h"

#include <QDate>
#include <QSqlDatabase>
#include <QStringList>

#include <optional>
#include <vector>

namespace shouju {

// A class's next one on moving up; an empty next class: its children leave.
struct ClassStep
{
    QString from;
    QString to;
};

// A child a promotion or a change of class moves.
struct ClassMove
{
    qint64 childId = 0;
    QString name;
    QString number;
    QString from;
    QString to; // empty: leaves
};

namespace stay {

// The usual next class of each: 小班 → 中班, 中班 → 大班 (the rest of the
// name kept: 小一班 → 中一班), 大班 → leaving; any other class stays.
std::vector<ClassStep> usualSteps(const QStringList& classes);

// The children the steps move on that day (those who have not left before
// it), class by class: nothing written.
std::optional<std::vector<ClassMove>> previewMoves(const QSqlDatabase& db, const std::vector<ClassStep>& steps,
                                                   QDate day, QString* error);

// Moves them in one transaction, logged with the counts (升班): each child
// to its next class, or leaving the day before (离园) for an empty one. The
// bills of periods that begin on or after the day take the new class's plan
// (a leaver's go to nothing); earlier ones stay as they are. *batch names the
// promotion for undoing it.
Status promoteClasses(const QSqlDatabase& db, const std::vector<ClassStep>& steps, QDate day,
                      const ActivityStamp& stamp, qint64* batch);

// One child to another class from that day, with the same rule for its bills (调班).
Status changeClass(const QSqlDatabase& db, qint64 childId, const QString& toClass, QDate day,
                   const ActivityStamp& stamp);

// The latest promotion not undone: its batch and when it was made; nothing when none.
struct Promotion
{
    qint64 batch = 0;
    QString day;
    QString madeAt;
    int children = 0;
};
std::optional<Promotion> latestPromotion(const QSqlDatabase& db, QString* error);

// Undoes a promotion as a whole, in one transaction, logged (撤销升班): every
// child back to its class and leaving day, its bills back to the amounts they
// had. Only on the day it was made.
Status undoPromotion(const QSqlDatabase& db, qint64 batch, const ActivityStamp& stamp);

} // namespace stay

} // namespace shouju
