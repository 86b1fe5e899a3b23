#pragma once

#include "core/base/Prompter.h"
#include "core/data/Templates.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace shouju::bench {

// Benchmarks answer no question and show no message.
class NullPrompter final : public Prompter
{
public:
    void inform(const QString&) override {}
    bool askYesNo(const QString&, const QString&) override { return false; }
    QString chooseFile(const QString&, const QString&) override { return {}; }
    QString chooseSaveFile(const QString&, const QString&, const QString&) override { return {}; }
};

// Given names and surnames the generated registers draw on.
inline const QString kSurnames = QStringLiteral(
    "王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈");
inline const QString kGiven = QStringLiteral(
    "子涵欣怡梓轩浩宇一诺雨桐可馨思远俊杰紫萱明轩嘉怡佳琪晨曦宇航博文天佑语嫣若曦雅静梦琪诗涵皓然");
inline const QStringList kClasses = {QStringLiteral("大一班"), QStringLiteral("大二班"),
                                     QStringLiteral("中一班"), QStringLiteral("中二班"),
                                     QStringLiteral("小一班"), QStringLiteral("小二班")};

inline double medianMs(int runs, const std::function<void()>& work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The sqlite3 shell's .backup of the file, median of runs; -1 without the
// shell. Over last week's copy, as the weekday backup replaces it (the shell
// then keeps a journal of the pages it overwrites), or into a new file.
inline double shellBackupMs(const QString& path, int runs, bool overExisting)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/sqlite3")))
        return -1;
    const QString target = QDir::tempPath() + QStringLiteral("/shouju-bench-shell-backup.dat");
    const auto backup = [&] {
        QProcess::execute(QStringLiteral("/usr/bin/sqlite3"), {path, QStringLiteral(".backup '%1'").arg(target)});
    };
    QFile::remove(target);
    if (overExisting)
        backup();
    const double ms = medianMs(runs, [&] {
        if (!overExisting)
            QFile::remove(target);
        backup();
    });
    QFile::remove(target);
    return ms;
}

// Ten years of receipts, oldest first, straight through the library for speed.
inline void generateReceipts(const QString& path, int receipts)
{
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db,
        "insert into DanBiao (DanHao, DanDate, XinName, BanJi, XieHao, fei1, zongE, DXzongE, HuiJi, "
        "ShouKuanRen) values (?, ?, ?, ?, ?, ?, ?, '', '李会计', '王老师')",
        -1, &insert, nullptr);
    auto* random = QRandomGenerator::global();
    const QDate first(2016, 1, 1);
    const int days = int(first.daysTo(QDate(2025, 12, 31)));
    for (int i = 0; i < receipts; ++i) {
        const QDate date = first.addDays(qint64(i) * days / receipts);
        QString name = kSurnames[random->bounded(kSurnames.size())];
        for (int g = 0; g < 1 + random->bounded(2); ++g)
            name += kGiven[random->bounded(kGiven.size())];
        const QString amount = random->bounded(4) == 0
                                   ? QStringLiteral("%1.5").arg(100 + random->bounded(3000))
                                   : QString::number(100 + random->bounded(3000));
        const QList<QByteArray> values = {
            QStringLiteral("%1").arg(i + 1, 7, 10, QLatin1Char('0')).toUtf8(),
            date.toString(QStringLiteral("yyyy-MM-dd")).toUtf8(),
            name.toUtf8(),
            kClasses[random->bounded(kClasses.size())].toUtf8(),
            QStringLiteral("%1").arg(random->bounded(5000), 5, 10, QLatin1Char('0')).toUtf8(),
            amount.toUtf8(),
            amount.toUtf8()};
        for (int v = 0; v < values.size(); ++v)
            sqlite3_bind_text(insert, v + 1, values[v].constData(), int(values[v].size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The generated register of folder/ysu.dat, made once (the template, then the receipts); its path.
inline QString ensureReceipts(const QString& folder, int receipts)
{
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/ysu.dat");
    if (!QFile::exists(path)) {
        std::printf("generating %d receipts in %s ...\n", receipts, qPrintable(path));
        std::fflush(stdout);
        templates::writeDatabaseTemplate(path);
        generateReceipts(path, receipts);
    }
    return path;
}

// The register the large benchmarks share: [receipts] [folder] from the
// command line (1,000,000 in /tmp/shouju-bench-list by default), generated
// once; its folder.
inline QString benchRegister(int argc, char* argv[])
{
    const int receipts = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const QString folder =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::tempPath() + QStringLiteral("/shouju-bench-list");
    ensureReceipts(folder, receipts);
    return folder;
}

} // namespace shouju::bench
