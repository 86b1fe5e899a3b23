#pragma once

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>

#include <QSqlQuery>

struct pg_result;

#include <vector>

namespace shouju {

namespace statement {
// The rows or the reason of a statement sent ahead, once its round trip is made.
struct Answer
{
    pg_result* result = nullptr;
    QString error;
    bool sent = false;
    Answer() = default;
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer();
};
} // namespace statement

// One SQL statement with bound values, on either store, with QSqlQuery's ways.
// On a PostgreSQL server a statement costs one round trip: it is sent with
// its values in one message and no prepared statement is kept (Qt's driver
// prepares, executes and deallocates: three). A statement whose answer
// nobody waits for can go with the next one (execLater), so that the last
// writes of a transaction travel with its COMMIT.
class Statement
{
public:
    explicit Statement(QSqlDatabase db);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepare(const QString& sql);
    void addBindValue(const QVariant& value);
    bool exec();
    bool exec(const QString& sql);
    // Runs the prepared statement now on a file; on a server it waits in the
    // connection's queue for the next statement, a commit or a TextRows (which
    // report its failure). Use it inside a Transaction only.
    bool execLater();
    // On a server the statement waits in the queue as execLater's do, but its
    // rows are kept: next() reads them, sending the queue first if no other
    // statement has. A read whose answer is needed only later travels with the
    // statements after it. Runs at once on a file.
    void execAhead();
    bool next();
    QVariant value(int column) const;
    qint64 numRowsAffected() const;
    void finish();
    QSqlError lastError() const;

private:
    void settle() const;

    QSqlDatabase m_db;
    std::optional<QSqlQuery> m_query; // the file's, through Qt's driver
    QString m_sql;
    QVariantList m_values;
    mutable pg_result* m_result = nullptr;
    int m_row = -1;
    mutable QString m_error;
    mutable std::shared_ptr<statement::Answer> m_ahead;
};

namespace statement {

// The statement with libpq's numbered parameters ($1, $2 …) for its question
// marks; a mark inside a quoted literal or name stays as it is.
QByteArray numberedParameters(const QString& sql);
// Sends what waits in the server connection's queue; false (with the
// server's reason) when a queued statement failed. True at once on a file.
bool sendQueued(const QSqlDatabase& db, QString* error);
// Puts a BEGIN first in the server connection's queue: the transaction
// starts with its first statement, in the same round trip.
void queueBegin(const QSqlDatabase& db);
// True when nothing waits in the server connection's queue (always on a file).
bool nothingQueued(const QSqlDatabase& db);
// Forgets what waits in the queue (the transaction is rolled back); true when
// its BEGIN was among it, so that the server never saw the transaction.
bool dropQueued(const QSqlDatabase& db);
// Ends the transaction with what waits in the queue, in one round trip.
bool commit(const QSqlDatabase& db, QString* error);

} // namespace statement

// Keys for an "in (…)" list, as SQL text: whole numbers the program holds, never typed text.
QString keyList(const std::vector<qint64>& keys);

} // namespace shouju
