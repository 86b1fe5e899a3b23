/*
 * Checks the pinyin helpers. PinyinInitials gives a letter per Chinese character, PinyinSyllable
 * gives a syllable for a signed 16-bit GBK code, and PinyinOfText writes whole syllables. The rows
 * cover characters of both GBK levels and characters found only in GBK. They also show what passes
 * through unchanged, what vanishes and what turns into question marks.
 */
#include "core/text/Pinyin.h"

#include <QSet>
#include <QtTest>

using namespace shouju;

class TestPinyin : public QObject
{
    Q_OBJECT

private slots:
    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");
        QTest::newRow("张三") << "张三"
                              << "zs";
        QTest::newRow("王小红") << "王小红"
                                << "wxh";
        // ASCII digits and letters pass through with their case, and a blank inside the name is
        // kept.
        QTest::newRow("digit kept") << "陈2班"
                                    << "c2b";
        QTest::newRow("inner blank and case kept") << "Tom 张"
                                                   << "Tom z";
        QTest::newRow("lv") << "吕"
                            << "l";
        QTest::newRow("first boundary") << "啊"
                                        << "a";
        QTest::newRow("last admitted code") << "座"
                                            << "z";
        QTest::newRow("level-2 character from the Unihan readings") << "亍"
                                                                    << "c";
        // A full-width letter, and a character with no reading, gives nothing.
        QTest::newRow("full-width letter vanishes") << "Ａ"
                                                    << "";
        // The emoji, which lies outside GBK, comes out as two question marks.
        QTest::newRow("emoji passes as question marks") << "小😀"
                                                        << "x??";
        // Blanks at either end are dropped, so a name of blanks alone gives empty text.
        QTest::newRow("outer blanks dropped") << "  李四  "
                                              << "ls";
        QTest::newRow("blanks only") << "   "
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("level-2 inside a name") << "王亍红"
                                               << "wch";
        // B140 lies among the level-1 rows but is GBK's own: its reading, not the row's.
        QTest::newRow("GBK-only character in range") << QString(QChar(0x76C4)) << "z";
        // Common in children's names, none of them level 1.
        QTest::newRow("李思琪") << "李思琪"
                             << "lsq";
        QTest::newRow("杨梓萱") << "杨梓萱"
                             << "yzx";
        QTest::newRow("徐梓轩") << "徐梓轩"
                             << "xzx";
        QTest::newRow("吴欣怡") << "吴欣怡"
                             << "wxy";
        QTest::newRow("a character of no reading vanishes") << QString(QChar(0x3006)) << ""; // 〆, GBK A995
    }
    void initials()
    {
        QFETCH(QString, name);
        QFETCH(QString, initials);
        QCOMPARE(PinyinInitials(name), initials);
    }

    void syllables_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("syllable");
        // Row names give the GBK code in hex, while the column holds it as a signed 16-bit value:
        // B0A1 is 45217, and 45217 - 65536 = -20319.
        QTest::newRow("B0A1") << -20319 << "a";
        QTest::newRow("B0A2") << -20318 << "a";
        QTest::newRow("B0A3") << -20317 << "ai";
        // One below the first admitted code and one above the last both give empty text.
        QTest::newRow("below the first") << -20320 << "";
        // Pairs of neighbouring codes pin the exact boundary where one syllable hands over to the
        // next.
        QTest::newRow("lu before lv") << -15682 << "lu";
        QTest::newRow("lv") << -15681 << "lv";
        QTest::newRow("lv before luan") << -15668 << "lv";
        QTest::newRow("luan") << -15667 << "luan";
        QTest::newRow("nv") << -14930 << "nv";
        QTest::newRow("zun before zuo") << -10255 << "zun";
        QTest::newRow("zuo") << -10254 << "zuo";
        QTest::newRow("D7F9") << -10247 << "zuo";
        QTest::newRow("above the last") << -10246 << "";
        // Code 0 gives empty text, while ASCII codes give their own character back.
        QTest::newRow("code 0") << 0 << "";
        QTest::newRow("ASCII letter") << 65 << "A";
        QTest::newRow("blank") << 32 << " ";
    }
    void syllables()
    {
        QFETCH(int, code);
        QFETCH(QString, syllable);
        QCOMPARE(PinyinSyllable(static_cast<std::int16_t>(code)), syllable);
    }

    // Walking every admitted code finds 396 syllables, each starting at its
    // boundary, never starting with i, u or v.
    void everyBoundaryStartsANewSyllable()
    {
        QSet<QString> seen;
        QString previous;
        int changes = 0;
        // Every code from B0A1 to D7F9 must have a syllable, and a syllable once left must never
        // come back. The table is therefore ordered by code, with one unbroken range per syllable.
        for (int code = -20319; code <= -10247; ++code) {
            const QString syllable = PinyinSyllable(static_cast<std::int16_t>(code));
            QVERIFY2(!syllable.isEmpty(), qPrintable(QString::number(code)));
            if (syllable != previous) {
                QVERIFY2(!seen.contains(syllable), qPrintable(syllable));
                seen.insert(syllable);
                ++changes;
                previous = syllable;
            }
        }
        QCOMPARE(changes, 396);
        for (const QString& syllable : seen)
            QVERIFY(!QStringLiteral("iuv").contains(syllable.front()));
    }

    void wholeSyllablesOfAText()
    {
        QCOMPARE(PinyinOfText(QStringLiteral("张三a")), QStringLiteral("zhangsana"));
        // Tones dropped, ü written v as in the level-1 table.
        QCOMPARE(PinyinOfText(QStringLiteral("梓萱")), QStringLiteral("zixuan"));
        // Characters outside the level-1 table are also read, and ü is written v here as well.
        QCOMPARE(PinyinOfText(QString(QChar(0x6B5F))), QStringLiteral("yu"));
        QCOMPARE(PinyinOfText(QString(QChar(0x7DA0))), QStringLiteral("lv")); // 綠, GBK only
    }
};

QTEST_GUILESS_MAIN(TestPinyin)
#include "test_pinyin.moc"
