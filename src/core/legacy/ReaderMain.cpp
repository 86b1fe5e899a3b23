// shouju-access-reader: reads an old Access file for the program, in a process
// of its own. `shouju-access-reader CODEPAGE FILE` writes the catalog,
// `shouju-access-reader CODEPAGE FILE TABLE` the table's rows, as frames on
// standard output; what libmdb says goes to standard error.
#include "core/base/Platform.h"
#include "core/legacy/AccessFileDirect.h"
#include "core/legacy/ReaderFrames.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

using namespace shouju;
using namespace shouju::legacy;

namespace {

constexpr qsizetype kFlushAt = 256 * 1024;

bool flush(QByteArray& out)
{
    const bool written = std::fwrite(out.constData(), 1, size_t(out.size()), stdout) == size_t(out.size());
    out.clear();
    return written;
}

int writeCatalog(TableSource& source)
{
    QByteArray out;
    const QStringList tables = source.tables();
    for (const QString& table : tables) {
        QStringList texts{table, QString::number(source.rowCount(table))};
        texts += source.columns(table);
        frames::append(out, frames::Table, texts);
    }
    frames::append(out, frames::End, QStringList{QString::number(tables.size())});
    return flush(out) && std::fflush(stdout) == 0 ? 0 : 1;
}

int writeRows(TableSource& source, const QString& table)
{
    QByteArray out;
    out.reserve(kFlushAt * 2);
    qint64 rows = 0;
    bool written = true;
    const bool read = source.read(table, [&](const Row& row) {
        frames::append(out, frames::Rows, row);
        ++rows;
        if (out.size() >= kFlushAt)
            written = flush(out);
        return written;
    });
    if (!read)
        frames::append(out, frames::Failure, QStringList{QStringLiteral("damaged"), source.error()});
    else
        frames::append(out, frames::End, QStringList{QString::number(rows)});
    return flush(out) && written && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    // Before anything of the file is read.
    platform::ProcessLimits limits;
    limits.addressSpaceBytes = quint64(512) << 20; // a 16 MiB memo three times over, and room
    limits.cpuSeconds = 600;
    limits.fileSizeBytes = 1 << 20; // standard error, a file of the caller's
    platform::limitThisProcess(limits);

    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3 && args.size() != 4) {
        std::fputs("usage: shouju-access-reader CODEPAGE FILE [TABLE]\n", stderr);
        return 2;
    }
    QString why;
    QString kind;
    const auto source = openAccessFileDirect(args[2], &why, &kind, args[1].toInt());
    if (!source) {
        QByteArray out;
        frames::append(out, frames::Failure, QStringList{kind, why});
        flush(out);
        return 0;
    }
    return args.size() == 3 ? writeCatalog(*source) : writeRows(*source, args[3]);
}
