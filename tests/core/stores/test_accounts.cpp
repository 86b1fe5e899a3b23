#include "core/data/Database.h"
#include "core/stores/AccountStore.h"
#include "core/text/PasswordDigest.h"
#include "core/text/PasswordHash.h"
#include "support/TempDataDir.h"

#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::TempDataDir;

namespace {

const QDateTime kStart(QDate(2026, 9, 1), QTime(8, 0));

QString stored(const Database& db, const char* column, const QString& user)
{
    QSqlQuery query(db.connection());
    query.prepare(QStringLiteral("select %1 from Admin where UserName=?").arg(QString::fromLatin1(column)));
    query.addBindValue(user);
    return query.exec() && query.next() ? query.value(0).toString() : QStringLiteral("(none)");
}

} // namespace

class TestAccounts : public QObject
{
    Q_OBJECT

private slots:
    void weakPasswordsAreRefused_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("taken");
        QTest::newRow("five characters") << QStringLiteral("abc12") << false;
        QTest::newRow("six of one") << QStringLiteral("aaaaaa") << false;
        QTest::newRow("six of one emoji") << QStringLiteral("😀😀😀😀😀😀") << false;
        QTest::newRow("five Chinese") << QStringLiteral("我的新密码") << false;
        QTest::newRow("six characters") << QStringLiteral("abc123") << true;
        QTest::newRow("six Chinese") << QStringLiteral("我的新的密码") << true;
    }
    // A new password, a new account's and a reset one alike: at least six
    // characters (emoji count once), not one character repeated.
    void weakPasswordsAreRefused()
    {
        QFETCH(QString, password);
        QFETCH(bool, taken);
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        AccountStore accounts(db.connection());
        const SaveOutcome added = accounts.addAccount(QStringLiteral("李老师"), password, role::kCashier);
        QCOMPARE(added.kind == SaveOutcome::Saved, taken);
        const SaveOutcome changed =
            accounts.changePassword(QStringLiteral("admin"), kPublishedPassword, password, kStart);
        QCOMPARE(changed.kind == SaveOutcome::Saved, taken);
        if (!taken)
            QVERIFY2(changed.message.startsWith(QStringLiteral("密码")), qPrintable(changed.message));
        const qint64 admin = accounts.accounts()->front().id;
        QCOMPARE(accounts.resetPassword(admin, password).ok, taken);
    }

    // The template's account (an old digest, as every office's file has) logs in
    // once, is hashed, must change its password; the published password then opens nothing.
    void theOldDigestIsHashedAndThePublishedPasswordMustGo()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        AccountStore accounts(db.connection());
        QCOMPARE(stored(db, "Pwd", "admin"), PasswordDigest(kPublishedPassword));
        QVERIFY(accounts.publishedPasswordValid());

        const LoginOutcome first = accounts.login(QStringLiteral("ADMIN"), kPublishedPassword, kStart);
        QCOMPARE(first.kind, LoginOutcome::Accepted);
        QCOMPARE(first.account.userName, QStringLiteral("admin"));
        QCOMPARE(first.account.role, role::kAdministrator); // an account from before roles
        QVERIFY(first.account.mustChange);
        // The published password is no secret: kept as its digest, which shows where it still opens.
        QCOMPARE(stored(db, "Pwd", "admin"), PasswordDigest(kPublishedPassword));
        QVERIFY(accounts.publishedPasswordValid());

        QCOMPARE(accounts.changePassword(QStringLiteral("admin"), kPublishedPassword, kPublishedPassword, kStart).kind,
                 SaveOutcome::Failed);
        QCOMPARE(accounts.changePassword(QStringLiteral("admin"), kPublishedPassword, QStringLiteral("密码Ab12"), kStart)
                     .kind,
                 SaveOutcome::Saved);
        QVERIFY(!accounts.publishedPasswordValid());
        QCOMPARE(stored(db, "Pwd", "admin"), QString());
        QVERIFY(stored(db, "PwdHash", "admin").startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$")));
        // A character after a Chinese one is no longer lost: only the password itself opens.
        for (const QString& wrong : {QStringLiteral("密码ab12"), QStringLiteral("密码AB12"), kPublishedPassword})
            QCOMPARE(accounts.login(QStringLiteral("admin"), wrong, kStart).kind, LoginOutcome::Refused);
        const LoginOutcome changed = accounts.login(QStringLiteral("admin"), QStringLiteral("密码Ab12"), kStart);
        QCOMPARE(changed.kind, LoginOutcome::Accepted);
        QVERIFY(!changed.account.mustChange);
        // Any character at all, emoji included.
        QCOMPARE(accounts.changePassword(QStringLiteral("admin"), QStringLiteral("密码Ab12"), QStringLiteral("pw😀-123"), kStart)
                     .kind,
                 SaveOutcome::Saved);
        QCOMPARE(accounts.login(QStringLiteral("admin"), QStringLiteral("pw😁-123"), kStart).kind, LoginOutcome::Refused);
        QCOMPARE(accounts.login(QStringLiteral("admin"), QStringLiteral("pw😀-123"), kStart).kind, LoginOutcome::Accepted);
    }

    // Five failures in a row make a name wait 30 s, then twice as long with each
    // further failure up to 15 min; a name that exists and one that does not go
    // through exactly the same steps.
    void failedLoginsMakeTheNameWait_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("an account") << QStringLiteral("admin");
        QTest::newRow("no such account") << QStringLiteral("nobody");
    }
    void failedLoginsMakeTheNameWait()
    {
        QFETCH(QString, name);
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        AccountStore accounts(db.connection());
        QDateTime now = kStart;
        for (int i = 0; i < 4; ++i) {
            const LoginOutcome refused = accounts.login(name, QStringLiteral("wrong"), now);
            QCOMPARE(refused.kind, LoginOutcome::Refused);
            QCOMPARE(refused.waitSeconds, qint64(0));
        }
        QCOMPARE(accounts.login(name, QStringLiteral("wrong"), now).waitSeconds, qint64(30));
        // While it waits even the right password is not looked at.
        now = now.addSecs(29);
        const LoginOutcome early = accounts.login(name, kPublishedPassword, now);
        QCOMPARE(early.kind, LoginOutcome::Waiting);
        QCOMPARE(early.waitSeconds, qint64(1));
        qint64 expected = 30;
        for (int i = 0; i < 7; ++i) {
            now = now.addSecs(expected);
            expected = std::min<qint64>(expected * 2, 900);
            QCOMPARE(accounts.login(name, QStringLiteral("wrong"), now).waitSeconds, expected);
        }
        QCOMPARE(expected, qint64(900));
        // Another name is not held up by it.
        QCOMPARE(accounts.login(QStringLiteral("someone"), QStringLiteral("wrong"), now).waitSeconds, qint64(0));
        now = now.addSecs(900);
        const LoginOutcome after = accounts.login(name, kPublishedPassword, now);
        QCOMPARE(after.kind, name == QStringLiteral("admin") ? LoginOutcome::Accepted : LoginOutcome::Refused);
        if (after.kind == LoginOutcome::Accepted) // the count starts again
            QCOMPARE(accounts.login(name, QStringLiteral("wrong"), now).waitSeconds, qint64(0));
    }

    // What a desk sends a server instead of the password: the hash the typed
    // password makes under the stored hash's settings equals the stored hash
    // only for that password; settings that are not Argon2id's, or whose
    // limits would stall a desk, make nothing.
    void aHashRemadeUnderItsSettingsIsTheStoredOne()
    {
        const QString stored = passwordhash::hash(QStringLiteral("密码Ab12"));
        const QString settings = passwordhash::settingsOf(stored);
        QVERIFY(settings.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$")));
        QCOMPARE(passwordhash::hashWithSettings(settings, QStringLiteral("密码Ab12")), stored);
        QVERIFY(passwordhash::hashWithSettings(settings, QStringLiteral("密码ab12")) != stored);
        for (const QString& bad : {QStringLiteral("$argon2i$v=19$m=65536,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA"),
                                   QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$c2hvcnQ"),
                                   QStringLiteral("$argon2id$v=19$m=67108864,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA"),
                                   QStringLiteral("$argon2id$v=19$m=65536,t=2,p=4$c2FsdHNhbHRzYWx0c2FsdA"),
                                   QString()})
            QVERIFY2(passwordhash::hashWithSettings(bad, QStringLiteral("x")).isEmpty(), qPrintable(bad));
    }

    // Accounts an administrator manages: a first password must be changed, a
    // disabled account opens nothing, and the last active 管理员 stays one.
    void accountsKeepAnActiveAdministrator()
    {
        TempDataDir data;
        data.createDatabase();
        Database db(data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        AccountStore accounts(db.connection());
        const qint64 admin = accounts.accounts()->front().id;
        QVERIFY(!accounts.setRole(admin, role::kCashier).ok);
        QVERIFY(!accounts.setDisabled(admin, true).ok);

        const SaveOutcome added = accounts.addAccount(QStringLiteral(" 李老师 "), QStringLiteral("first-1"), role::kCashier);
        QVERIFY2(added.kind == SaveOutcome::Saved, qPrintable(added.message));
        QCOMPARE(accounts.addAccount(QStringLiteral("李老师"), QStringLiteral("second-1"), role::kViewer).kind,
                 SaveOutcome::Failed);
        LoginOutcome login = accounts.login(QStringLiteral("李老师"), QStringLiteral("first-1"), kStart);
        QCOMPARE(login.kind, LoginOutcome::Accepted);
        QCOMPARE(login.account.role, role::kCashier);
        QVERIFY(login.account.mustChange);
        QCOMPARE(accounts.changePassword(QStringLiteral("李老师"), QStringLiteral("first-1"), QStringLiteral("mine-12"), kStart)
                     .kind,
                 SaveOutcome::Saved);
        QVERIFY(!accounts.login(QStringLiteral("李老师"), QStringLiteral("mine-12"), kStart).account.mustChange);
        QVERIFY(accounts.resetPassword(added.id, QStringLiteral("again-1")).ok);
        QVERIFY(accounts.login(QStringLiteral("李老师"), QStringLiteral("again-1"), kStart).account.mustChange);

        QVERIFY(accounts.setRole(added.id, role::kAdministrator).ok);
        QVERIFY(accounts.setDisabled(admin, true).ok);
        QCOMPARE(accounts.login(QStringLiteral("admin"), kPublishedPassword, kStart).kind, LoginOutcome::Refused);
        QVERIFY(!accounts.setDisabled(added.id, true).ok);
        QVERIFY(accounts.setDisabled(admin, false).ok);
        QVERIFY(accounts.setDisabled(added.id, true).ok);
    }
};

QTEST_GUILESS_MAIN(TestAccounts)
#include "test_accounts.moc"
