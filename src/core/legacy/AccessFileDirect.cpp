// The Access reader, on mdbtools' libmdb. Nothing outside this file knows libmdb.
#include "core/legacy/AccessFileDirect.h"

#include <QDateTime>
#include <QFile>
#include <QtEndian>
#include <QFileInfo>
#include <QLocale>

#include <glib.h> // before mdbtools.h, which uses it without including it

#include <mdbtools.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

namespace shouju::legacy {

using namespace Qt::StringLiterals;

namespace {

// A number at its shortest decimal form: "100.5" stays "100.5".
QString shortestNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Currency is a count of ten-thousandths; written exactly, without trailing zeros.
QString currencyText(qint64 units)
{
    const bool negative = units < 0;
    const quint64 magnitude = negative ? 0 - quint64(units) : quint64(units);
    QString text = QString::number(magnitude / 10000);
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += QLatin1Char('.') + fraction;
    return negative ? QLatin1Char('-') + text : text;
}

// Access keeps a moment as days since 30 December 1899, the fraction the time
// of day (negative days count back, the fraction still forward).
QString dateText(double days)
{
    if (!std::isfinite(days))
        return {};
    const double whole = std::trunc(days);
    const double fraction = std::fabs(days - whole);
    const QDate date = QDate(1899, 12, 30).addDays(qint64(whole));
    const qint64 seconds = std::llround(fraction * 86400.0);
    if (seconds == 0 || seconds >= 86400)
        return date.addDays(seconds >= 86400 ? 1 : 0).toString(QStringLiteral("yyyy-MM-dd"));
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') +
           QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss"));
}

class AccessFile final : public TableSource
{
public:
    explicit AccessFile(MdbHandle* mdb) : m_mdb(mdb) {}
    ~AccessFile() override { mdb_close(m_mdb); }

    QStringList tables() override
    {
        QStringList names;
        for (unsigned i = 0; i < m_mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
            if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
                names << QString::fromUtf8(entry->object_name);
        }
        return names;
    }

    QStringList columns(const QString& table) override
    {
        QStringList names;
        if (MdbTableDef* def = open(table)) {
            for (unsigned i = 0; i < def->num_cols; ++i)
                names << QString::fromUtf8(static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i))->name);
            mdb_free_tabledef(def);
        }
        return names;
    }

    qint64 rowCount(const QString& table) override
    {
        qint64 rows = -1;
        if (MdbTableDef* def = open(table)) {
            rows = def->num_rows;
            mdb_free_tabledef(def);
        }
        return rows;
    }

    bool read(const QString& table, const std::function<bool(const Row&)>& visit) override
    {
        MdbTableDef* def = open(table);
        if (!def) {
            m_error = QStringLiteral("no table %1").arg(table);
            return false;
        }
        const unsigned count = def->num_cols;
        const size_t size = m_mdb->bind_size;
        std::vector<std::vector<char>> buffers(count, std::vector<char>(size + 1, '\0'));
        std::vector<int> lengths(count, 0);
        for (unsigned i = 0; i < count; ++i) {
            // A memo is left unbound: libmdb would cut it to the bind size; it is read whole below.
            if (static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i))->col_type != MDB_MEMO)
                mdb_bind_column(def, int(i + 1), buffers[i].data(), &lengths[i]);
        }
        mdb_rewind_table(def);
        Row row(count);
        bool going = true;
        qint64 number = 0;
        while (going && mdb_fetch_row(def)) {
            ++number;
            for (unsigned i = 0; i < count; ++i) {
                auto* column = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, i));
                Cell& cell = row[i];
                cell.null = false;
                cell.damaged = false;
                if (column->col_type == MDB_MEMO) {
                    cell.text = memoText(column, table, number, &cell.damaged);
                    continue;
                }
                // libmdb tells NULL from empty text in no version we can rely on: both
                // read as empty text, as the old program's field & "" read them.
                const bool absent = lengths[i] == 0 && column->cur_value_len == 0;
                cell.text = absent ? QString(u""_s) : converted(column, buffers[i].data(), lengths[i]);
            }
            going = visit(row);
        }
        mdb_free_tabledef(def);
        return true;
    }

    QString error() const override { return m_error; }

private:
    MdbTableDef* open(const QString& table)
    {
        const QByteArray name = table.toUtf8();
        for (unsigned i = 0; i < m_mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
            if (entry->object_type != MDB_TABLE || std::strcmp(entry->object_name, name.constData()) != 0)
                continue;
            MdbTableDef* def = mdb_read_table(entry);
            if (def && mdb_read_columns(def))
                return def;
            if (def)
                mdb_free_tabledef(def);
            return nullptr;
        }
        return nullptr;
    }

    // The text the old program read: libmdb's for text, ours for numbers and
    // dates (libmdb's date texts break outside 1900-2099).
    QString converted(const MdbColumn* column, const char* bound, int length) const
    {
        const int at = column->cur_value_start;
        switch (column->col_type) {
        case MDB_DATETIME:
            return dateText(mdb_pg_get_double(m_mdb, at));
        case MDB_DOUBLE:
            return shortestNumber(mdb_pg_get_double(m_mdb, at));
        case MDB_FLOAT:
            return shortestNumber(double(mdb_pg_get_single(m_mdb, at)));
        case MDB_MONEY: {
            qint64 units = 0;
            std::memcpy(&units, m_mdb->pg_buf + at, sizeof units); // little-endian on every Access file
            return currencyText(qFromLittleEndian(units));
        }
        default:
            return QString::fromUtf8(bound, length);
        }
    }

    // A memo's whole text: its bytes come inline, from one long-value row, or
    // from a chain of them, and are converted as libmdb converts text. A chain
    // that loops, breaks off or runs past the memo's length is reported, as is
    // any memo whose bytes are not as many as its header says: a zeroed page
    // or a flipped flag would otherwise read as an empty remark.
    QString memoText(const MdbColumn* column, const QString& table, qint64 row, bool* damaged)
    {
        const int start = column->cur_value_start;
        const int size = column->cur_value_len;
        if (size == 0)
            return u""_s;
        if (size < MDB_MEMO_OVERHEAD) {
            *damaged = true;
            std::fprintf(stderr, "warning: table %s row %lld: memo %s is shorter than its header\n",
                         table.toUtf8().constData(), static_cast<long long>(row), column->name);
            return u""_s;
        }
        const guint32 header = mdb_get_int32(m_mdb->pg_buf, start);
        const guint32 length = header & 0x3fffffff;
        QByteArray bytes;
        bool whole = true;
        if (header & 0x80000000) {
            bytes = QByteArray(reinterpret_cast<const char*>(m_mdb->pg_buf) + start + MDB_MEMO_OVERHEAD,
                               size - MDB_MEMO_OVERHEAD);
            whole = bytes.size() == qsizetype(length);
        } else if (header & 0x40000000) {
            void* page = nullptr;
            int at = 0;
            size_t len = 0;
            if (mdb_find_pg_row(m_mdb, mdb_get_int32(m_mdb->pg_buf, start + 4), &page, &at, &len) == 0)
                bytes = QByteArray(static_cast<const char*>(page) + at, qsizetype(len));
            whole = bytes.size() == qsizetype(length);
        } else if ((header & 0xff000000) == 0) {
            std::set<guint32> seen;
            guint32 next = guint32(mdb_get_int32(m_mdb->pg_buf, start + 4));
            while (next != 0 && whole) {
                void* page = nullptr;
                int at = 0;
                size_t len = 0;
                if (!seen.insert(next).second || mdb_find_pg_row(m_mdb, int(next), &page, &at, &len) != 0 ||
                    len < 4 || bytes.size() + qsizetype(len) - 4 > qsizetype(length)) {
                    whole = false;
                    break;
                }
                const char* data = static_cast<const char*>(page) + at;
                bytes.append(data + 4, qsizetype(len) - 4);
                next = guint32(mdb_get_int32(const_cast<char*>(data), 0));
            }
            whole = whole && bytes.size() == qsizetype(length);
        } else {
            whole = false;
        }
        if (!whole) {
            *damaged = true;
            std::fprintf(stderr, "warning: table %s row %lld: memo %s could not be read whole\n",
                         table.toUtf8().constData(), static_cast<long long>(row), column->name);
        }
        if (bytes.isEmpty())
            return u""_s;
        // Compressed Jet 4 text widens one byte to one character (at most two in
        // UTF-8); other text never more than doubles.
        QByteArray text(bytes.size() * 3 + 16, '\0');
        const int written = mdb_unicode2ascii(m_mdb, bytes.constData(), size_t(bytes.size()), text.data(),
                                              size_t(text.size()));
        return QString::fromUtf8(text.constData(), qBound(0, written, int(text.size())));
    }

    MdbHandle* m_mdb;
    QString m_error;
};

} // namespace

std::unique_ptr<TableSource> openAccessFileDirect(const QString& path, QString* why, QString* kind,
                                                  int jet3CodePage)
{
    if (!QFileInfo(path).isFile()) {
        *kind = QStringLiteral("missing");
        *why = QStringLiteral("找不到文件 %1").arg(path);
        return nullptr;
    }
    MdbHandle* mdb = mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS);
    if (!mdb) {
        *kind = QStringLiteral("unreadable");
        *why = QStringLiteral("%1 不是可以读取的 Access 数据文件").arg(path);
        return nullptr;
    }
    if (IS_JET3(mdb)) {
        // The code page is chosen here, never by the environment's MDB_JET3_CHARSET.
        const QByteArray codePage = "CP" + QByteArray::number(jet3CodePage);
        iconv_close(mdb->iconv_in);
        iconv_close(mdb->iconv_out);
        mdb->iconv_in = iconv_open("UTF-8", codePage.constData());
        mdb->iconv_out = iconv_open(codePage.constData(), "UTF-8");
    }
    mdb_set_bind_size(mdb, 65536); // memos of any length the old program wrote
    if (!mdb_read_catalog(mdb, MDB_ANY) || mdb->num_catalog == 0) {
        const bool encrypted = mdb->f->db_key != 0 || mdb->f->jet_version >= MDB_VER_ACCDB_2010;
        *kind = encrypted ? QStringLiteral("encrypted") : QStringLiteral("damaged");
        *why = encrypted ? QStringLiteral("%1 的数据页是加密的，本程序无法读取（请在 Access 中取消加密后再导入）").arg(path)
                         : QStringLiteral("%1 已损坏，读不出其中的表").arg(path);
        mdb_close(mdb);
        return nullptr;
    }
    return std::make_unique<AccessFile>(mdb);
}

} // namespace shouju::legacy
