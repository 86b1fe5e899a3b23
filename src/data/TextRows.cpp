/*
 * Reads query results as text and integers through two paths. On a connection that yields an
 * SQLite handle, it drives sqlite3 directly, preparing, binding and stepping a statement; on any
 * other connection, it uses a forward-only QSqlQuery. Any error is kept in m_error, and next()
 * stops giving rows once it is set. After each true next(), text, utf8 and integer read the
 * current row.
 */
#include "data/TextRows.h"

#include "data/Dialect.h"

#include <QSqlError>

#include <sqlite3.h>

namespace shouju {

namespace {

// Integer types are bound as 64-bit integers and nulls as NULL. Everything else is bound as UTF-16
// text, so a QString holding 42 goes in as text. SQLITE_TRANSIENT makes SQLite copy the bytes
// before the temporary string is gone, and size*2 is the string's length in bytes.
bool bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    default: {
        if (value.isNull())
            return sqlite3_bind_null(statement, index) == SQLITE_OK;
        const QString text = value.toString();
        return sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    }
}

} // namespace

TextRows::TextRows(const QSqlDatabase& db, const QString& sql, const QVariantList& values)
{
    // On this path nothing runs yet: the statement is only prepared and bound, and the first row
    // arrives on the first next(). The QSqlQuery path below runs the statement at once.
    if (sqlite3* handle = dialect::sqliteHandle(db)) {
        if (sqlite3_prepare16_v2(handle, sql.utf16(), int(sql.size() * 2), &m_statement, nullptr) !=
            SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(handle));
            return;
        }
        for (int i = 0; i < values.size(); ++i) {
            if (!bind(m_statement, i + 1, values[i])) {
                m_error = QString::fromUtf8(sqlite3_errmsg(handle));
                return;
            }
        }
        return;
    }
    m_query.emplace(db);
    m_query->setForwardOnly(true);
    m_query->prepare(sql);
    for (const QVariant& value : values)
        m_query->addBindValue(value);
    if (!m_query->exec())
        m_error = m_query->lastError().text();
}

TextRows::~TextRows()
{
    // SQLite treats finalizing a null statement as a no-op, which covers the QSqlQuery path and a
    // failed prepare.
    sqlite3_finalize(m_statement);
}

bool TextRows::next()
{
    if (!ok())
        return false;
    if (m_statement) {
        const int step = sqlite3_step(m_statement);
        if (step == SQLITE_ROW)
            return true;
        // SQLITE_DONE is the normal end of the rows; any other result is kept as an error.
        if (step != SQLITE_DONE)
            m_error = QString::fromUtf8(sqlite3_errmsg(sqlite3_db_handle(m_statement)));
        return false;
    }
    if (m_query && m_query->next())
        return true;
    if (m_query && m_query->lastError().isValid())
        m_error = m_query->lastError().text();
    return false;
}

QString TextRows::text(int column) const
{
    if (m_statement) {
        // The file holds UTF-8: decoding it here saves SQLite a converted copy of every value.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)) : QString();
    }
    return m_query ? m_query->value(column).toString() : QString();
}

QByteArrayView TextRows::utf8(int column)
{
    if (m_statement) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        return text ? QByteArrayView(text, sqlite3_column_bytes(m_statement, column)) : QByteArrayView();
    }
    // The converted bytes are kept in m_converted, so the returned view stays valid until the next
    // utf8 call. On the SQLite path, the view is valid only until the next step.
    m_converted = m_query ? m_query->value(column).toString().toUtf8() : QByteArray();
    return m_converted;
}

qint64 TextRows::integer(int column) const
{
    if (m_statement)
        return sqlite3_column_int64(m_statement, column);
    return m_query ? m_query->value(column).toLongLong() : 0;
}

} // namespace shouju
