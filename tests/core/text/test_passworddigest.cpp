/*
 * Checks PasswordDigest, which gives sixteen hex characters. For ASCII input those characters are
 * the middle of the standard MD5 hex of the Latin-1 bytes. Chinese input, per the comment in the
 * rows, is hashed from negative 16-bit values and not from its GBK bytes.
 */
#include "core/text/Gbk.h"
#include "core/text/PasswordDigest.h"

#include <QCryptographicHash>
#include <QtTest>

using namespace shouju;

class TestPasswordDigest : public QObject
{
    Q_OBJECT

private slots:
    void digests_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("digest");
        QTest::newRow("abc") << "abc"
                             << "3cd24fb0d6963f7d";
        QTest::newRow("empty") << ""
                               << "8f00b204e9800998";
        // MD5 padding adds at least nine bytes to each 64-byte block, so 55 characters still fit
        // one block and 56 need two.
        QTest::newRow("55 characters, one block") << QString(55, QLatin1Char('a')) << "dff9a12235855295";
        QTest::newRow("56 characters, two blocks") << QString(56, QLatin1Char('a')) << "03f828b04c6c1970";
        QTest::newRow("case kept") << "Admin"
                                   << "47b08059d0fada10";
        // Double-byte characters enter as negative 16-bit values, not as their bytes.
        QTest::newRow("Chinese") << "张三"
                                 << "2d05b8c88187b88f";
        QTest::newRow("mixed") << "密码580317"
                               << "2662dfb26db5e881";
    }
    void digests()
    {
        QFETCH(QString, password);
        QFETCH(QString, digest);
        QCOMPARE(PasswordDigest(password), digest);
    }

    void asciiIsTheMiddleOfStandardMd5()
    {
        for (const QString& password :
             {QStringLiteral("580317"), QStringLiteral("Pass word 1!"), QString(120, u'z')}) {
            const QByteArray md5 =
                QCryptographicHash::hash(password.toLatin1(), QCryptographicHash::Md5).toHex();
            // mid(8, 16) keeps hex characters 8 to 23, the digest's bytes 4 to 11.
            QCOMPARE(PasswordDigest(password), QString::fromLatin1(md5.mid(8, 16)));
        }
    }

    void chineseDiffersFromTheMd5OfItsBytes()
    {
        const QString password = QStringLiteral("张三");
        const QByteArray md5 = QCryptographicHash::hash(toGbk(password), QCryptographicHash::Md5).toHex();
        // The Chinese digest must differ from the MD5 of its GBK bytes, and letter case must
        // change the digest.
        QVERIFY(PasswordDigest(password) != QString::fromLatin1(md5.mid(8, 16)));
        QVERIFY(PasswordDigest(QStringLiteral("abc")) != PasswordDigest(QStringLiteral("ABC")));
    }
};

QTEST_GUILESS_MAIN(TestPasswordDigest)
#include "test_passworddigest.moc"
