/*
 * Tests ReadSetting, WriteSetting, splitClassList and IniFile against settings files written byte
 * for byte into a TempDataDir. Reading trims blanks, ignores letter case in section and key names
 * and accepts GBK or UTF-8 with or without a byte-order mark, while a file mixing the two is
 * refused and every key in it reads empty. Writing must change only the target line, add missing
 * keys and sections, keep the file's encoding and leave a refused file untouched. A seeded random
 * damage loop then checks these rules together on many broken files.
 */
#include "app/StartupSequence.h"
#include "core/base/IniFile.h"
#include "core/base/Settings.h"
#include "core/text/Gbk.h"
#include "support/TempDataDir.h"

#include <QElapsedTimer>
#include <QFile>

#include <random>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

class TestSettings : public QObject
{
    Q_OBJECT

private:
    static QByteArray gbk(const QString& text) { return toGbk(text); }

private slots:
    void readsWhatIsStored_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        // One GBK file with CRLF line ends serves the first seven rows.
        const QByteArray file = gbk(QStringLiteral("[主设置]\r\n单据标题=  收 款 收 据  \r\n会计人员=\r\n"
                                                   "对象名称 = 幼儿\r\n[表格设置]\r\n格标题1=保教费\r\n"));
        QTest::newRow("blanks around the value dropped") << file << "主设置"
                                                         << "单据标题"
                                                         << "收 款 收 据";
        QTest::newRow("blanks around the key and the equals sign") << file << "主设置"
                                                                   << "对象名称"
                                                                   << "幼儿";
        QTest::newRow("empty value") << file << "主设置"
                                     << "会计人员"
                                     << "";
        QTest::newRow("absent key") << file << "主设置"
                                    << "收款人员"
                                    << "";
        QTest::newRow("absent section") << file << "其他"
                                        << "单据标题"
                                        << "";
        QTest::newRow("key of another section") << file << "表格设置"
                                                << "单据标题"
                                                << "";
        QTest::newRow("second section") << file << "表格设置"
                                        << "格标题1"
                                        << "保教费";
        QTest::newRow("names ignore letter case") << gbk(QStringLiteral("[Main]\nTitle=x\n")) << "MAIN"
                                                  << "title"
                                                  << "x";
        QTest::newRow("LF line ends") << gbk(QStringLiteral("[a]\nk=v\n")) << "a"
                                      << "k"
                                      << "v";
        // Plain ASCII, so the same bytes are valid in either encoding.
        QTest::newRow("first equals sign splits") << QByteArray("[a]\r\nk=v=w\r\n") << "a"
                                                  << "k"
                                                  << "v=w";
        QTest::newRow("UTF-8 without byte-order mark (an editor's save)")
            << QStringLiteral("[数据库]\r\n服务器=host=db user=会计\r\n").toUtf8() << "数据库"
            << "服务器"
            << "host=db user=会计";
        // GBK lines followed by UTF-8 lines make a mixed file. Even the GBK key in its first
        // section reads empty, because a refused file yields nothing.
        QTest::newRow("a UTF-8 line appended to a GBK file is never read as GBK")
            << gbk(QStringLiteral("[主设置]\r\n单据标题=收据\r\n")) + QStringLiteral("[数据库]\n服务器=主机\n").toUtf8()
            << "主设置"
            << "单据标题"
            << "";
        // The byte-order mark selects UTF-8 and must not become part of the first section name.
        QTest::newRow("UTF-8 with byte-order mark")
            << QByteArray("\xEF\xBB\xBF") + QStringLiteral("[主设置]\r\n单据标题=收据\r\n").toUtf8()
            << "主设置"
            << "单据标题"
            << "收据";
    }
    void readsWhatIsStored()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        TempDataDir data;
        data.writeFile(QStringLiteral("设置.ini"), file);
        QCOMPARE(ReadSetting(section, key, data.ctx.settingsPath), expected);
    }

    void absentFileAndEmptyPathReadEmpty()
    {
        TempDataDir data;
        QCOMPARE(ReadSetting(setting::kMain, setting::kTitle, data.ctx.settingsPath), QString());
        // An empty path reads as empty, the same as an absent file.
        QCOMPARE(ReadSetting(setting::kMain, setting::kTitle, QString()), QString());
    }

    // ASCII is one byte per character, so that value keeps exactly its first 499 characters. A GBK
    // Chinese character takes two bytes, so the cut must back off to the last whole character.
    void longValuesAreCutAt499BytesOnACharacterBoundary()
    {
        TempDataDir data;
        const QString ascii(600, QLatin1Char('x'));
        // 2×300 bytes: byte 499 falls inside the 250th Chinese character.
        const QString chinese(300, QChar(u'张'));
        data.writeFile(QStringLiteral("设置.ini"), gbk(QStringLiteral("[s]\r\nascii=") + ascii +
                                                       QStringLiteral("\r\nchinese=") + chinese));
        QCOMPARE(ReadSetting("s", "ascii", data.ctx.settingsPath), ascii.left(499));
        const QString cut = ReadSetting("s", "chinese", data.ctx.settingsPath);
        // 249 whole characters give 498 bytes; the half character at byte 499 is dropped.
        QCOMPARE(cut, chinese.left(249));
        QCOMPARE(toGbk(cut).size(), 498);
    }

    // The ※ mark ends each class name. Empty pieces from a doubled mark are dropped, and a last
    // name without the mark still counts.
    void classList_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QStringList>("classes");
        QTest::newRow("each followed by the mark") << "大班※中班※" << QStringList{"大班", "中班"};
        QTest::newRow("doubled mark") << "大班※※中班※" << QStringList{"大班", "中班"};
        QTest::newRow("no trailing mark") << "大班※中班" << QStringList{"大班", "中班"};
        // An empty value gives an empty list, not a list with one empty name.
        QTest::newRow("empty") << "" << QStringList{};
    }
    void classList()
    {
        QFETCH(QString, value);
        QFETCH(QStringList, classes);
        QCOMPARE(splitClassList(value), classes);
    }

    // The expected bytes are the original with only the title line swapped. Any rewrite of the
    // comment, the invalid bytes, the spacing or the missing final line break therefore shows as a
    // difference.
    void writeReplacesInPlaceAndKeepsEveryOtherByte()
    {
        TempDataDir data;
        // A comment, a line with bytes that are no valid text, odd spacing and a
        // missing final line break must all survive untouched.
        const QByteArray before = QByteArray("; office settings\r\n") + gbk(QStringLiteral("[主设置]\r\n")) +
                                  gbk(QStringLiteral("单据标题=旧标题\r\n")) +
                                  QByteArray("odd \xff\xfe line\r\n") +
                                  gbk(QStringLiteral("  会计人员 =  张三 \r\n[表格设置]\r\n格标题1=保教费"));
        data.writeFile(QStringLiteral("设置.ini"), before);
        QVERIFY(
            WriteSetting(setting::kMain, setting::kTitle, QStringLiteral("新 标 题"), data.ctx.settingsPath));
        QByteArray expected = before;
        expected.replace(gbk(QStringLiteral("单据标题=旧标题")), gbk(QStringLiteral("单据标题=新 标 题")));
        QCOMPARE(data.readFile(QStringLiteral("设置.ini")), expected);
        QCOMPARE(ReadSetting(setting::kMain, setting::kTitle, data.ctx.settingsPath),
                 QStringLiteral("新 标 题"));
    }

    // Starting without a file, the first write creates the main section, and every line written
    // ends in CRLF. A key written with an empty value is stored as an empty assignment and reads
    // back empty.
    void writeAddsKeysAndSections()
    {
        TempDataDir data;
        const QString path = data.ctx.settingsPath;
        QVERIFY(WriteSetting(setting::kMain, setting::kTopMargin, QString(), path));
        QVERIFY(WriteSetting(setting::kMain, setting::kLeftMargin, QStringLiteral("5"), path));
        QVERIFY(WriteSetting(setting::kTable, setting::columnTitle(1), QStringLiteral("保教费"), path));
        // Written after the table section exists, yet the key must land after the last key of the
        // main section.
        QVERIFY(WriteSetting(setting::kMain, setting::kFontSize, QStringLiteral("12"), path));
        QCOMPARE(data.readFile(QStringLiteral("设置.ini")),
                 gbk(QStringLiteral(
                     "[主设置]\r\n上边距=\r\n左边距=5\r\n字号大小=12\r\n[表格设置]\r\n格标题1=保教费\r\n")));
        QCOMPARE(ReadSetting(setting::kMain, setting::kTopMargin, path), QString());
    }

    // Both the byte-order mark and the UTF-8 encoding must survive a write.
    void writeKeepsAUtf8FileUtf8()
    {
        TempDataDir data;
        const QByteArray bom("\xEF\xBB\xBF");
        data.writeFile(QStringLiteral("设置.ini"),
                       bom + QStringLiteral("[主设置]\r\n单据标题=旧\r\n").toUtf8());
        QVERIFY(WriteSetting(setting::kMain, setting::kTitle, QStringLiteral("新"), data.ctx.settingsPath));
        QCOMPARE(data.readFile(QStringLiteral("设置.ini")),
                 bom + QStringLiteral("[主设置]\r\n单据标题=新\r\n").toUtf8());
    }

    // A file written in one encoding is read and written in it; a file of both is refused, naming the line.
    void encodingsOfTheFile()
    {
        TempDataDir data;
        const QByteArray utf8 = QStringLiteral("[主设置]\r\n单据标题=旧\r\n").toUtf8();
        data.writeFile(QStringLiteral("设置.ini"), utf8);
        // UTF-8 without a byte-order mark reports no problem and is written back as UTF-8.
        QVERIFY(IniFile(data.ctx.settingsPath).problem().isEmpty());
        QVERIFY(WriteSetting(setting::kMain, setting::kTitle, QStringLiteral("新"), data.ctx.settingsPath));
        QCOMPARE(data.readFile(QStringLiteral("设置.ini")), QStringLiteral("[主设置]\r\n单据标题=新\r\n").toUtf8());

        const QByteArray mixed =
            gbk(QStringLiteral("[主设置]\r\n单据标题=收据\r\n")) + QStringLiteral("[数据库]\r\n服务器=主机\r\n").toUtf8();
        data.writeFile(QStringLiteral("设置.ini"), mixed);
        const QString problem = IniFile(data.ctx.settingsPath).problem();
        QVERIFY2(problem.contains(QStringLiteral("第 3 行")) && problem.contains(QStringLiteral("设置.ini")),
                 qPrintable(problem));
        // A refused file is not written, and its bytes stay as they were.
        QVERIFY(!WriteSetting(setting::kMain, setting::kTitle, QStringLiteral("新"), data.ctx.settingsPath));
        QCOMPARE(data.readFile(QStringLiteral("设置.ini")), mixed);

        // The start stops on it with the message, before anything is chosen by it.
        data.prompter.messages.clear();
        QVERIFY(runStartupSequence(data.ctx).stop);
        QCOMPARE(data.prompter.messages, QStringList{problem});
        // No database file exists afterwards, so the first-start copy never ran.
        QVERIFY(!QFile::exists(data.ctx.databasePath));

        // A GBK file stays GBK when a value beyond ASCII is written.
        data.writeFile(QStringLiteral("设置.ini"), QByteArray("[a]\r\nk=v\r\n"));
        QVERIFY(WriteSetting(QStringLiteral("a"), QStringLiteral("k"), QStringLiteral("大班"), data.ctx.settingsPath));
        // A pure ASCII file counts as GBK, so a Chinese value is written as GBK bytes, not UTF-8.
        QCOMPARE(data.readFile(QStringLiteral("设置.ini")), QByteArray("[a]\r\nk=") + gbk(QStringLiteral("大班")) + "\r\n");
    }

    // Seeded damage of a real settings file (bytes flipped, cut, lines in the
    // other encoding, stray marks and brackets): reading never fails, and a
    // file that can be written reads back what was written, every other key as before.
    void damagedFilesReadAndWriteSoundly()
    {
        // The base is a valid GBK file with both sections and the two keys read below.
        const QByteArray base = gbk(QStringLiteral("[主设置]\r\n单据标题=收 款 收 据\r\n对象名称=幼儿\r\n"
                                                   "[表格设置]\r\n格标题1=保教费\r\n班级=大班|中班\r\n"));
        // A fixed seed makes every run produce the same damaged files, so a failure can be
        // reproduced.
        std::mt19937 random(20261213);
        // Gives 0 to n-1. max(1, n) avoids a modulo by zero, and pick(6) above gives one to six
        // changes per file.
        const auto pick = [&](int n) { return int(random() % unsigned(std::max(1, n))); };
        // Each piece can break a section header, a key line, the line ends or encoding detection.
        const QByteArray pieces[] = {QByteArray("\xEF\xBB\xBF"), QByteArray("["), QByteArray("]"),
                                     QByteArray("="), QByteArray("\r"), QByteArray("\n"),
                                     QStringLiteral("服务器=主机\n").toUtf8(), QByteArray("\xFF\xFE"),
                                     QByteArray(1, '\0')};
        TempDataDir data;
        QElapsedTimer budget;
        budget.start();
        int files = 0;
        // Stops after 3000 files or 5 seconds, whichever comes first. The check after the loop
        // still requires at least 200 files on a slow machine.
        for (; files < 3000 && budget.elapsed() < 5000; ++files) {
            QByteArray file = base;
            for (int changes = 1 + pick(6); changes > 0; --changes) {
                const int at = pick(int(file.size()) + 1);
                switch (pick(4)) {
                case 0:
                    // at may equal the size, which has no byte to flip.
                    if (at < file.size())
                        file[at] = char(file[at] ^ char(1 << pick(8)));
                    break;
                case 1:
                    file.insert(at, pieces[pick(int(std::size(pieces)))]);
                    break;
                case 2:
                    file.truncate(at);
                    break;
                default:
                    // Removes up to seven bytes from position at.
                    file.remove(at, pick(8));
                }
            }
            data.writeFile(QStringLiteral("设置.ini"), file);
            const QString path = data.ctx.settingsPath;
            const QString title = ReadSetting(setting::kMain, setting::kTitle, path);
            const QString object = ReadSetting(setting::kMain, setting::kObjectName, path);
            const bool refused = !IniFile(path).problem().isEmpty();
            // A refused file must read empty for every key.
            if (refused)
                QVERIFY(title.isEmpty() && object.isEmpty());
            const bool written = WriteSetting(setting::kMain, setting::kTitle, QStringLiteral("新标题"), path);
            // Writing succeeds exactly when the file is not refused.
            QCOMPARE(written, !refused);
            if (!written) {
                QCOMPARE(data.readFile(QStringLiteral("设置.ini")), file);
                continue;
            }
            QCOMPARE(ReadSetting(setting::kMain, setting::kTitle, path), QStringLiteral("新标题"));
            // The write must leave the other key as it read before. On failure, the damaged file
            // is printed in hex so it can be recreated.
            QVERIFY2(ReadSetting(setting::kMain, setting::kObjectName, path) == object,
                     file.toHex().constData());
        }
        QVERIFY(files >= 200);
    }

    void failedWritesAreReported()
    {
        TempDataDir data;
        // An empty path and a path into missing folders must both return false.
        QVERIFY(!WriteSetting(setting::kMain, setting::kTitle, QStringLiteral("x"), QString()));
        const QString missingFolder = data.path(QStringLiteral("no/such/folder/设置.ini"));
        QVERIFY(!WriteSetting(setting::kMain, setting::kTitle, QStringLiteral("x"), missingFolder));
    }
};

QTEST_GUILESS_MAIN(TestSettings)
#include "test_settings.moc"
