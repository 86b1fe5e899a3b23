// The Access reader seen from the program: a process of its own per catalog and
// per table read, its frames checked, its crashes, limits and time-outs turned
// into "the file is damaged".
#include "core/legacy/ReaderFrames.h"
#include "core/legacy/TableSource.h"

#include "core/base/Platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <algorithm>

namespace shouju::legacy {

namespace {

// A sound file's catalog is read in well under a second, and rows follow each
// other in milliseconds: a reader silent for longer is stuck in a damaged file.
constexpr int kCatalogTimeoutMs = 10000;
// Also the wait between rows and, in finish(), how long a reader may take to end after its last
// frame, for the catalog run as well.
constexpr int kRowTimeoutMs = 15000;
// The reader's standard error is limited to this by the reader itself.
constexpr qint64 kErrorOutputLimit = 1 << 20;
// readWarnings keeps at most this many distinct lines; later new lines are only counted into "(N
// more lines)".
constexpr int kWarningsKept = 20;

// Tries beside the executable, then ../libexec/shouju/, then the build path when one is compiled
// in; the first executable wins, and an empty result makes start() fail with "not found".
QString readerProgram()
{
#if defined(Q_OS_WIN)
    const QString name = QStringLiteral("shouju-access-reader.exe");
#else
    const QString name = QStringLiteral("shouju-access-reader");
#endif
    const QString here = QCoreApplication::applicationDirPath();
    QStringList candidates{here + u'/' + name, here + QStringLiteral("/../libexec/shouju/") + name};
#ifdef SHOUJU_READER_BUILT
    candidates << QStringLiteral(SHOUJU_READER_BUILT);
#endif
    for (const QString& candidate : candidates)
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    return {};
}

// One run of the reader: started, its frames taken one by one, its end told.
class ReaderRun
{
public:
    // Order matters: the temporary file is opened to create its unique name before stderr is
    // pointed at it; stdin is the null device and only stdout is read. Each failure leaves its
    // reason in m_detail and returns false.
    bool start(const QStringList& arguments)
    {
        const QString program = readerProgram();
        if (program.isEmpty()) {
            m_detail = QStringLiteral("shouju-access-reader not found beside %1")
                           .arg(QCoreApplication::applicationDirPath());
            return false;
        }
        if (!m_errors.open()) {
            m_detail =
                QStringLiteral("no temporary file for the reader's messages: ") + m_errors.errorString();
            return false;
        }
        m_errors.close(); // the name stays reserved until the run ends
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // libmdb reads these; the program decides code page and output itself.
        for (const QString& key : environment.keys())
            if (key.startsWith(QStringLiteral("MDB")))
                environment.remove(key);
        m_process.setProcessEnvironment(environment);
        m_process.setStandardErrorFile(m_errors.fileName());
        m_process.setStandardInputFile(QProcess::nullDevice());
        m_process.start(program, arguments, QIODevice::ReadOnly);
        if (!m_process.waitForStarted()) {
            m_detail = program + QStringLiteral(": ") + m_process.errorString();
            return false;
        }
        return true;
    }

    enum Got { Frame, Broke };
    // The next frame, waiting at most timeoutMs for it.
    Got next(frames::Kind* kind, Row* cells, int timeoutMs)
    {
        // Set once per call, so the time-out covers the whole wait for one frame, not each single
        // wait for data.
        const QDeadlineTimer deadline(timeoutMs);
        for (;;) {
            // Parsing before waiting lets several frames that came in one chunk be returned one
            // per call without waiting again.
            m_frames.feed(m_process.readAllStandardOutput());
            switch (m_frames.next(kind, cells)) {
            case frames::Reader::Frame:
                return Frame;
            case frames::Reader::Malformed:
                return broke(QStringLiteral("the reader wrote output that is no frame"));
            case frames::Reader::NeedMore:
                break;
            }
            // An ended process may still have unread output; the loop goes back to feed it, and
            // only when nothing is left and no frame is whole does the run break.
            if (m_process.state() == QProcess::NotRunning) {
                if (m_process.bytesAvailable() > 0)
                    continue;
                return broke(QStringLiteral("the reader ended before it finished (%1)").arg(endText()));
            }
            // A false wait alone is no time-out: only a reader still running past the deadline is.
            // If it ended meanwhile, the next turn reads what is left and reports the end; at
            // least 1 ms keeps the wait from being zero or negative. With kRowTimeoutMs the
            // message reads "gave nothing for 15 s".
            if (!m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))) &&
                m_process.state() != QProcess::NotRunning && deadline.hasExpired())
                return broke(QStringLiteral("the reader gave nothing for %1 s").arg(timeoutMs / 1000));
        }
    }

    // After its last frame: the reader's end and what it wrote to standard error.
    bool finish()
    {
        // Even after an End frame a non-zero exit fails the run, e.g. when the reader could not
        // write all its output. Warnings are read only after the end so the message file is
        // complete.
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(kRowTimeoutMs)) {
            stop();
            m_detail = QStringLiteral("the reader did not end after its last frame");
            return false;
        }
        readWarnings();
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
            m_detail = QStringLiteral("the reader ended with %1").arg(endText());
            return false;
        }
        return true;
    }

    // Does nothing on an ended process; otherwise kills it and waits at most 5 s.
    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString detail() const { return m_detail; }
    const QStringList& warnings() const { return m_warnings; }

private:
    // Stopping first keeps the message file from growing while it is read; the warnings are joined
    // into the detail with " | ".
    Got broke(const QString& why)
    {
        stop();
        readWarnings();
        m_detail = why;
        if (!m_warnings.isEmpty())
            m_detail += QStringLiteral("; it said: ") + m_warnings.join(QStringLiteral(" | "));
        return Broke;
    }

    QString endText() const
    {
        if (m_process.state() != QProcess::NotRunning)
            return QStringLiteral("still running");
        // The exit code is printed in both cases, labelled as a signal for a crash exit.
        QString text = m_process.exitStatus() == QProcess::CrashExit
                           ? QStringLiteral("signal %1").arg(m_process.exitCode())
                           : QStringLiteral("exit code %1").arg(m_process.exitCode());
        // A message file at the limit means the reader reached its own file-size limit, which may
        // be why it ended.
        if (QFileInfo(m_errors.fileName()).size() >= kErrorOutputLimit)
            text += QStringLiteral(", after %1 bytes of messages").arg(kErrorOutputLimit);
        return text;
    }

    // The distinct lines the library wrote (the first of them), each with how often it came.
    void readWarnings()
    {
        // Cleared first, so each call reflects the whole file; an unreadable file gives no
        // warnings. Example: lines "a", "a", "b" give "a (2 times)" and "b"; repeats of kept lines
        // are still counted after the limit is reached.
        m_warnings.clear();
        QFile file(m_errors.fileName());
        if (!file.open(QIODevice::ReadOnly))
            return;
        QList<QPair<QByteArray, qint64>> distinct;
        qint64 others = 0;
        while (!file.atEnd()) {
            // Each read is bounded in length, so a longer line comes as several pieces, each
            // counted as a line.
            const QByteArray line = file.readLine(4096).trimmed();
            if (line.isEmpty())
                continue;
            // A linear search over at most kWarningsKept entries per line.
            auto seen = std::find_if(distinct.begin(), distinct.end(),
                                     [&](const auto& d) { return d.first == line; });
            if (seen != distinct.end())
                ++seen->second;
            else if (distinct.size() < kWarningsKept)
                distinct.append({line, 1});
            else
                ++others;
        }
        for (const auto& [line, times] : distinct)
            m_warnings << (times > 1 ? QStringLiteral("%1 (%2 times)").arg(QString::fromUtf8(line)).arg(times)
                                     : QString::fromUtf8(line));
        if (others > 0)
            m_warnings << QStringLiteral("(%1 more lines)").arg(others);
    }

    QProcess m_process;
    // The process id in the name tells a later start whether this run still goes on.
    QTemporaryFile m_errors{QDir::tempPath() +
                            QStringLiteral("/shouju-reader-%1-XXXXXX").arg(QCoreApplication::applicationPid())};
    // Holds partial frames between next() calls, so all of one run's output must pass through this
    // one reader.
    frames::Reader m_frames;
    QString m_detail;
    QStringList m_warnings;
};

// One Table frame of the catalog; rows stays -1 unless the count parsed, and that is what rowCount
// hands on.
struct CatalogTable
{
    QString name;
    qint64 rows = -1;
    QStringList columns;
};

// Holds only the catalog read when the file was opened; tables, columns and rowCount answer from
// it, and each read() starts a new reader process for one table.
class ProcessTableSource final : public TableSource
{
public:
    ProcessTableSource(QString path, int codePage, QList<CatalogTable> tables, QStringList warnings)
        : m_path(std::move(path)), m_codePage(codePage), m_tables(std::move(tables)),
          m_catalogWarnings(std::move(warnings))
    {
    }

    QStringList tables() override
    {
        QStringList names;
        for (const CatalogTable& table : m_tables)
            names << table.name;
        return names;
    }
    // Names are matched exactly through find(); an unknown table gives an empty list here and -1
    // from rowCount.
    QStringList columns(const QString& table) override
    {
        const CatalogTable* found = find(table);
        return found ? found->columns : QStringList();
    }
    qint64 rowCount(const QString& table) override
    {
        const CatalogTable* found = find(table);
        return found ? found->rows : -1;
    }

    // Each read starts its warnings from the catalog's, then adds those of its own run; error()
    // and warnings() describe only the last read.
    bool read(const QString& table, const std::function<bool(const Row&)>& visit) override
    {
        m_error.clear();
        m_warnings = m_catalogWarnings;
        const CatalogTable* found = find(table);
        if (!found) {
            m_error = QStringLiteral("no table %1").arg(table);
            return false;
        }
        ReaderRun run;
        // Code page, file, table: the order the reader's command line takes.
        if (!run.start({QString::number(m_codePage), m_path, found->name})) {
            m_error = run.detail();
            return false;
        }
        frames::Kind kind{};
        Row row;
        for (;;) {
            if (run.next(&kind, &row, kRowTimeoutMs) == ReaderRun::Broke) {
                m_error = run.detail();
                m_warnings += run.warnings();
                return false;
            }
            if (kind == frames::Rows) {
                // Checked before visit, so the import never sees a row whose cells disagree with
                // the catalog's columns; e.g. 3 cells for 5 columns fails as "a row of 3 cells for
                // 5 columns".
                if (row.size() != std::size_t(found->columns.size())) {
                    run.stop();
                    m_error = QStringLiteral("a row of %1 cells for %2 columns")
                                  .arg(row.size())
                                  .arg(found->columns.size());
                    return false;
                }
                // A visitor that stops is a success: the rest of the rows is not wanted, so the
                // reader is killed and its warnings are not collected.
                if (!visit(row)) {
                    run.stop();
                    return true;
                }
            } else if (kind == frames::End) {
                const bool ended = run.finish();
                m_warnings += run.warnings();
                if (!ended)
                    m_error = run.detail();
                return ended;
            } else {
                run.finish();
                m_warnings += run.warnings();
                m_error = row.size() > 1 ? row[1].text : QStringLiteral("the reader failed");
                return false;
            }
        }
    }

    QString error() const override { return m_error; }
    QStringList warnings() const override { return m_warnings; }

private:
    // A linear search; the first table with exactly this name.
    const CatalogTable* find(const QString& table) const
    {
        for (const CatalogTable& t : m_tables)
            if (t.name == table)
                return &t;
        return nullptr;
    }

    QString m_path;
    int m_codePage;
    QList<CatalogTable> m_tables;
    QStringList m_catalogWarnings;
    QStringList m_warnings;
    QString m_error;
};

} // namespace

// Two kinds of names in the temporary folder are removed: shouju-reader-PID-XXXXXX whose process
// id no running process holds, and shouju.XXXXXX when empty and last changed over an hour ago.
// Files of runs still going, this program's own included, are left.
void removeAbandonedReaderFiles()
{
    const QDir folder(QDir::tempPath());
    static const QRegularExpression ours(QStringLiteral("^shouju-reader-(\\d+)-\\w{6}$"));
    static const QRegularExpression earlier(QStringLiteral("^shouju\\.\\w{6}$"));
    const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
    for (const QFileInfo& file : folder.entryInfoList({QStringLiteral("shouju*")}, QDir::Files)) {
        const QRegularExpressionMatch match = ours.match(file.fileName());
        if ((match.hasMatch() && !platform::processRunning(match.captured(1).toLongLong())) ||
            (earlier.match(file.fileName()).hasMatch() && file.size() == 0 && file.lastModified() < hourAgo))
            QFile::remove(file.filePath());
    }
}

// Runs the reader with code page and file only, collecting Table frames until End; the run must
// also end cleanly before the catalog is handed to a ProcessTableSource. why must not be null;
// detail may be.
std::unique_ptr<TableSource> openAccessFile(const QString& path, QString* why, int jet3CodePage,
                                            QString* detail)
{
    // detail gets the technical words, or the clerk's reason when there are none.
    const auto fail = [&](const QString& reason, const QString& technical) -> std::unique_ptr<TableSource> {
        *why = reason;
        if (detail)
            *detail = technical.isEmpty() ? reason : technical;
        return nullptr;
    };
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("找不到文件 %1").arg(path), {});
    const QString damaged = QStringLiteral("%1 已损坏，读不出其中的表").arg(path);
    ReaderRun run;
    if (!run.start({QString::number(jet3CodePage), path}))
        return fail(QStringLiteral("读取旧数据文件的程序 shouju-access-reader 没有启动，请重新安装本程序。"),
                    run.detail());
    QList<CatalogTable> tables;
    frames::Kind kind{};
    Row cells;
    for (;;) {
        if (run.next(&kind, &cells, kCatalogTimeoutMs) == ReaderRun::Broke)
            return fail(damaged, path + QStringLiteral(": ") + run.detail());
        // A Table frame needs a name and a row count that parses as a number; every cell after
        // these two is a column name, and a table without columns is accepted.
        if (kind == frames::Table) {
            bool counted = false;
            CatalogTable table;
            if (cells.size() >= 2) {
                table.name = cells[0].text;
                table.rows = cells[1].text.toLongLong(&counted);
            }
            if (!counted) {
                run.stop();
                return fail(damaged, path + QStringLiteral(": a catalog frame without a table"));
            }
            for (std::size_t i = 2; i < cells.size(); ++i)
                table.columns << cells[i].text;
            tables << table;
        } else if (kind == frames::End) {
            if (!run.finish())
                return fail(damaged, path + QStringLiteral(": ") + run.detail());
            return std::make_unique<ProcessTableSource>(path, jet3CodePage, tables, run.warnings());
        } else if (kind == frames::Failure) {
            run.finish();
            const QString reason = cells.size() > 1 ? cells[1].text : damaged;
            return fail(reason, path + QStringLiteral(": ") + (cells.empty() ? QString() : cells[0].text) +
                                    QStringLiteral(": ") + reason);
        } else {
            run.stop();
            return fail(damaged, path + QStringLiteral(": rows where the catalog was expected"));
        }
    }
}

} // namespace shouju::legacy
