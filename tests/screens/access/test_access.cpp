/*
 * Drives the access screens through Qt Test: the settings form, the start-up login gate, the login
 * screen and the password change. The helpers open their own Database connection on the context's
 * path to write or read a single value. They also look up widgets by object name and type into
 * them. LoginFixture starts a frame once so the database exists, turns the login on, adds a second
 * account with the old digest, then starts a fresh frame that stops at the login. Each test checks
 * the widgets and what they stored: the settings file read back from GBK, dataAbout and Admin
 * rows, ActivityLog entries and the messages the fixture's prompter captured.
 */
#include "app/Fonts.h"
#include "app/FrameWindow.h"
#include "app/MainMenu.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/print/ReceiptLayout.h"
#include "core/stores/AccountStore.h"
#include "core/text/Gbk.h"
#include "core/text/PasswordDigest.h"
#include "screens/access/LoginScreen.h"
#include "screens/access/PasswordChange.h"
#include "screens/access/SettingsForm.h"
#include "support/ReceiptFixture.h"
#include "ui/MessageBoxPrompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace shouju;
using shouju::test::ReceiptFixture;
using shouju::test::TempDataDir;

namespace {

// Opens a separate connection for each call and binds the values positionally, in list order. A
// failed open, prepare or exec records a test failure and returns from this helper only, so the
// calling test carries on.
void execute(const TempDataDir& data, const QString& sql, const QVariantList& values = {})
{
    Database db(data.ctx.databasePath);
    QVERIFY(db.open(nullptr));
    QSqlQuery query(db.connection());
    QVERIFY(query.prepare(sql));
    for (const QVariant& v : values)
        query.addBindValue(v);
    QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
}

// Gives the first column of the first row as text. It gives a marker string when the database or
// the row is missing, so a comparison fails visibly instead of reading an invalid query. A NULL
// column comes back as an empty QString, which the Pwd checks rely on.
QString queryText(const TempDataDir& data, const QString& sql)
{
    Database db(data.ctx.databasePath);
    if (!db.open(nullptr))
        return QStringLiteral("<no database>");
    QSqlQuery query(db.connection());
    return query.exec(sql) && query.next() ? query.value(0).toString() : QStringLiteral("<no row>");
}

// Opens the settings the way a user does, by clicking the main window's Comm1_4 button, then looks
// up the SetupForm screen. qobject_cast turns anything that is not a SettingsForm into null.
SettingsForm* openSettings(ReceiptFixture& f)
{
    QTest::mouseClick(f.frame->findChild<QPushButton*>(QStringLiteral("Comm1_4")), Qt::LeftButton);
    return qobject_cast<SettingsForm*>(f.frame->screens().find(QStringLiteral("SetupForm")));
}

// The box is cleared first so the typed text replaces what it held instead of being appended.
void setText(QWidget* screen, const QString& name, const QString& text)
{
    auto* edit = screen->findChild<QLineEdit*>(name);
    QVERIFY2(edit, qPrintable(name));
    edit->clear();
    shouju::test::typeInto(edit, text);
}

// Looks up QAbstractButton rather than QPushButton so that check boxes such as showlogin can be
// clicked with the same helper.
void click(QWidget* screen, const QString& name)
{
    auto* button = screen->findChild<QAbstractButton*>(name);
    QVERIFY2(button, qPrintable(name));
    QTest::mouseClick(button, Qt::LeftButton);
}

// A data folder whose start-up asks for a login, with a second account.
struct LoginFixture
{
    // The order matters: the database must exist before the SQL edits, and the login switch must
    // be set before the second start reads it.
    LoginFixture()
    {
        {
            // The inner scope destroys the first frame before the database is edited, so the
            // second frame starts from what is stored.
            FrameWindow first(data.ctx); // the first start creates the database
            first.start();
            first.exitAction();
        }
        execute(data, QStringLiteral("update dataAbout set showloginYES='1'"));
        // The second account gets only the old PasswordDigest in Pwd; loginChecksTheAccount shows
        // it being upgraded on the first correct login.
        execute(data, QStringLiteral("insert into Admin (UserName, Pwd) values (?, ?)"),
                {QStringLiteral("teacher"), PasswordDigest(QStringLiteral("Secret1"))});
        // Clearing the context's copy makes the second start take the switch from dataAbout
        // instead of keeping what the first start left.
        data.ctx.showLogin.clear();
        frame = std::make_unique<FrameWindow>(data.ctx);
        frame->start();
        // Stays null if no login screen was created; the tests check it before use.
        login = qobject_cast<LoginScreen*>(frame->screens().find(QStringLiteral("frmLogin")));
    }
    // A login counts as successful when it adds no message to the prompter; any message, such as
    // the wrong-password notice, counts as a refusal.
    bool tryLogin(const QString& user, const QString& password)
    {
        setText(login, QStringLiteral("txtUserName"), user);
        setText(login, QStringLiteral("txtPassword"), password);
        const int before = int(data.prompter.messages.size());
        click(login, QStringLiteral("cmdOK"));
        return data.prompter.messages.size() == before;
    }
    // data is declared before frame, so members are destroyed in reverse order and the frame,
    // which holds data.ctx, goes first.
    TempDataDir data;
    std::unique_ptr<FrameWindow> frame;
    LoginScreen* login = nullptr;
};

} // namespace

class TestAccess : public QObject
{
    Q_OBJECT

private slots:
    // Checks that the form loads every kind of stored value from the fixture's settings file: line
    // edits, the class list, the font list, the check boxes and the store label.
    void settingsFormShowsWhatIsStored()
    {
        ReceiptFixture f;
        SettingsForm* form = openSettings(f);
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("软件设置"));
        QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("Text1_2"))->text(),
                 QStringLiteral("收 款 收 据"));
        QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("Text1_16"))->text(),
                 QStringLiteral("暑假补课费"));
        QCOMPARE(form->findChild<QLineEdit*>(QStringLiteral("DuiXian"))->text(), QStringLiteral("幼儿"));
        QCOMPARE(form->findChild<QPlainTextEdit*>(QStringLiteral("Text1_9"))->toPlainText(),
                 QStringLiteral("大班※中班※小班※"));
        auto* fonts = form->findChild<QComboBox*>(QStringLiteral("fontText"));
        // The font list keeps duplicates: entries 4 and 7 carry the same name.
        QCOMPARE(fonts->count(), 17);
        QCOMPARE(fonts->itemText(4), QStringLiteral("楷体"));
        QCOMPARE(fonts->itemText(7), QStringLiteral("楷体"));
        QCOMPARE(fonts->itemText(16), QStringLiteral("Georgia"));
        QCOMPARE(fonts->currentText(), QStringLiteral("宋体"));
        // The size is given in twips and converted with the form's DPI; at 96 dpi, 8220 × 96 /
        // 1440 = 548 px wide and 7965 × 96 / 1440 = 531 px high.
        QCOMPARE(form->size(), QSize(qRound(8220 * form->logicalDpiX() / 1440.0),
                                     qRound(7965 * form->logicalDpiX() / 1440.0)));
        QVERIFY(!form->findChild<QCheckBox*>(QStringLiteral("showlogin"))->isChecked());
        // Which store: the whole of it in the tooltip, and no more shown than the line holds.
        auto* store = form->findChild<QLabel*>(QStringLiteral("storeInUse"));
        QCOMPARE(store->toolTip(), QStringLiteral("数据：本机文件 ") + QDir::toNativeSeparators(f.data.ctx.databasePath));
        // The visible text is shortened to fit, but it keeps the end of the path, so the file name
        // stays readable.
        QVERIFY(store->text().endsWith(QStringLiteral("ysu.dat")));
        QVERIFY(store->fontMetrics().horizontalAdvance(store->text()) <= store->width());
    }

    // Escape closes the settings unless something typed is not saved yet.
    void escapeClosesTheSettingsOnlyWhenNothingIsUnsaved()
    {
        ReceiptFixture f;
        SettingsForm* form = openSettings(f);
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        auto* unit = form->findChild<QLineEdit*>(QStringLiteral("Text1_3"));
        // Unsaved means different from the loaded value, not merely edited: putting the stored
        // text back lets Escape close the form again.
        const QString stored = unit->text();
        unit->setText(stored + QStringLiteral("幼儿园"));
        QTest::keyClick(unit, Qt::Key_Escape);
        QVERIFY(form->isVisible());
        unit->setText(stored);
        QTest::keyClick(unit, Qt::Key_Escape);
        // The form only hides here, which is why openSettings can find and reopen it.
        QVERIFY(!form->isVisible());
    }

    void noSettingsFileShowsEmptyBoxes()
    {
        ReceiptFixture f;
        // With the file removed before the form opens, every text box and the font box load empty
        // and the dotted-line box loads unchecked.
        QVERIFY(QFile::remove(f.data.ctx.settingsPath));
        SettingsForm* form = openSettings(f);
        for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
            if (edit->objectName().startsWith(QStringLiteral("Text1_")) ||
                edit->objectName() == QStringLiteral("DuiXian"))
                QVERIFY2(edit->text().isEmpty(), qPrintable(edit->objectName()));
        }
        QCOMPARE(form->findChild<QComboBox*>(QStringLiteral("fontText"))->currentText(), QString());
        QVERIFY(!form->findChild<QCheckBox*>(QStringLiteral("XuXianCheck1"))->isChecked());

        // Saving them writes every key, the empty ones as key=.
        form->findChild<QComboBox*>(QStringLiteral("fontText"))->setEditText(QStringLiteral("方正舒体"));
        setText(form, QStringLiteral("Text1_15"), QStringLiteral("10.5"));
        auto* classes = form->findChild<QPlainTextEdit*>(QStringLiteral("Text1_9"));
        classes->setPlainText(QStringLiteral("大班※\n中班※"));
        QVERIFY(form->save());
        // Keys are written in a fixed order with CRLF line ends. An unchecked dotted-line box is
        // written as 0, and the two-line class text becomes one ※-joined value.
        const QString expected =
            QStringLiteral("[主设置]\r\n单据标题=\r\n单位文字1=\r\n单位文字2=\r\n电话文字=\r\n地址文字="
                           "\r\n会计人员=\r\n收款人员=\r\n"
                           "对象名称=\r\n字号大小=10.5\r\n收据字体=方正舒体\r\n边框线宽度=\r\n使用虚线="
                           "0\r\n上边距=\r\n左边距=\r\n"
                           // The payment methods as the form showed them: the default list.
                           "班级设置=大班※中班※\r\n收款方式=现金|微信|支付宝|银行转账|其他\r\n"
                           "[表格设置]\r\n格标题1=\r\n格标题2=\r\n格标题3=\r\n格标题4="
                           "\r\n格标题5=\r\n格标题6=\r\n");
        // The file is stored in GBK, so it is decoded before the comparison.
        QCOMPARE(fromGbk(f.data.readFile(QStringLiteral("设置.ini"))), expected);
    }

    void savingLocksTheFormUntilItIsReopened()
    {
        ReceiptFixture f;
        SettingsForm* form = openSettings(f);
        // An emptied box is still written, as an empty value.
        setText(form, QStringLiteral("Text1_0"), QString());
        form->findChild<QCheckBox*>(QStringLiteral("XuXianCheck1"))->setChecked(true);
        setText(form, QStringLiteral("Text1_3"), QStringLiteral("  阳光幼儿园  "));
        // Clicking Save goes through the button, unlike form->save() elsewhere, so the locking
        // that follows a successful save is exercised.
        click(form, QStringLiteral("Save"));
        QCOMPARE(form->windowTitle(), QStringLiteral("已经保存成功，重开软件生效。"));
        auto* save = form->findChild<QPushButton*>(QStringLiteral("Save"));
        QCOMPARE(save->text(), QStringLiteral("保存成功"));
        QVERIFY(!save->isEnabled());
        for (QLineEdit* edit : form->findChildren<QLineEdit*>())
            QVERIFY2(edit->isReadOnly(), qPrintable(edit->objectName()));
        QVERIFY(form->findChild<QPlainTextEdit*>(QStringLiteral("Text1_9"))->isReadOnly());
        const QByteArray file = f.data.readFile(QStringLiteral("设置.ini"));
        QVERIFY(file.contains(toGbk(QStringLiteral("\r\n上边距=\r\n"))));
        QVERIFY(file.contains(toGbk(QStringLiteral("\r\n使用虚线=1\r\n"))));
        // Leading and trailing spaces in the unit text are written as typed, not trimmed.
        QVERIFY(file.contains(toGbk(QStringLiteral("\r\n单位文字1=  阳光幼儿园  \r\n"))));
        QVERIFY(file.contains(toGbk(QStringLiteral("右边竖文字=①存根")))); // never written by the form

        form->close();
        // Reopening the screen after close clears the lock and reloads the saved values, including
        // the checked dotted-line box.
        SettingsForm* again = openSettings(f);
        QVERIFY(again != nullptr);
        QVERIFY(!again->findChild<QLineEdit*>(QStringLiteral("Text1_3"))->isReadOnly());
        QVERIFY(again->findChild<QPushButton*>(QStringLiteral("Save"))->isEnabled());
        QVERIFY(again->findChild<QCheckBox*>(QStringLiteral("XuXianCheck1"))->isChecked());
    }

    // The check box and the printed receipt read 使用虚线 alike.
    void dottedLinesReadOneWay_data()
    {
        QTest::addColumn<QString>("stored");
        // The rows cover a plain 1, a decimal 1, padded text, fractions, other numbers, zero,
        // non-numeric text and the empty value.
        for (const char* value : {"1", "1.0", " 1 ", "0.5", "1.4", "2", "0", "虚线", ""})
            QTest::newRow(value) << QString::fromUtf8(value);
    }
    // The test fixes no expected value; it requires only that the check box and
    // LayoutSettings::read agree for every stored form.
    void dottedLinesReadOneWay()
    {
        QFETCH(QString, stored);
        ReceiptFixture f;
        QVERIFY(WriteSetting(setting::kMain, setting::kDotted, stored, f.data.ctx.settingsPath));
        SettingsForm* form = openSettings(f);
        QCOMPARE(form->findChild<QCheckBox*>(QStringLiteral("XuXianCheck1"))->isChecked(),
                 LayoutSettings::read(f.data.ctx.settingsPath).dotted);
    }

    // Classes typed one per line are saved as the list's own "※" form.
    void classesOnSeparateLines()
    {
        ReceiptFixture f;
        SettingsForm* form = openSettings(f);
        // Mixes a line without ※, a line with it and an empty line; the save gives each name one
        // trailing ※ and drops the empty one.
        form->findChild<QPlainTextEdit*>(QStringLiteral("Text1_9"))->setPlainText(QStringLiteral("大班\n中班※\n\n小班"));
        click(form, QStringLiteral("Save"));
        QCOMPARE(ReadSetting(setting::kMain, setting::kClasses, f.data.ctx.settingsPath),
                 QStringLiteral("大班※中班※小班※"));
    }

    // Tab and Shift+Tab leave the class list by real key presses; what is saved holds no tab and no empty name.
    void theKeyboardGetsPastTheClassList()
    {
        ReceiptFixture f;
        SettingsForm* form = openSettings(f);
        form->activateWindow();
        auto* classes = form->findChild<QPlainTextEdit*>(QStringLiteral("Text1_9"));
        classes->setPlainText(QString());
        classes->setFocus();
        // Focus may change only after the window is activated, so the check retries until it
        // holds.
        QTRY_VERIFY(classes->hasFocus());
        test::typeInto(classes, QStringLiteral("大班※"));
        // Tab must move the focus instead of being inserted into the list; the text is compared
        // afterwards to show that no tab was added.
        QTest::keyClick(classes, Qt::Key_Tab);
        QVERIFY(!classes->hasFocus());
        QCOMPARE(classes->toPlainText(), QStringLiteral("大班※"));
        classes->setFocus();
        QTest::keyClick(classes, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(!classes->hasFocus());
        // Leading tabs, a space-only entry between two ※ and trailing spaces: the saved value
        // holds only the three trimmed names.
        classes->setPlainText(QStringLiteral("\t\t大班※ ※\t中班 \n\n小班"));
        click(form, QStringLiteral("Save"));
        QCOMPARE(ReadSetting(setting::kMain, setting::kClasses, f.data.ctx.settingsPath),
                 QStringLiteral("大班※中班※小班※"));
    }

    void aSettingsFileThatCannotBeWrittenIsTold()
    {
        ReceiptFixture f;
        SettingsForm* form = openSettings(f);
        // With a directory at the file's path, opening the file for writing fails for every key.
        QVERIFY(QFile::remove(f.data.ctx.settingsPath));
        QVERIFY(QDir().mkdir(f.data.ctx.settingsPath)); // in the way of every write
        QVERIFY(!form->save());
        // The failure is reported once, as a single message that names the first key not written,
        // not as one message per key.
        QCOMPARE(f.data.prompter.messages.size(), 1);
        QVERIFY(f.data.prompter.messages[0].startsWith(QStringLiteral("设置没有全部保存")));
        QVERIFY(f.data.prompter.messages[0].contains(QStringLiteral("单据标题")));
        // After a failed save the form is neither captioned as saved nor locked, so the user can
        // retry.
        QVERIFY(form->windowTitle() != QStringLiteral("已经保存成功，重开软件生效。"));
        QVERIFY(form->findChild<QPushButton*>(QStringLiteral("Save"))->isEnabled());
        QVERIFY(!form->findChild<QLineEdit*>(QStringLiteral("Text1_2"))->isReadOnly());
    }

    // The login switch goes to dataAbout and the context when it is clicked, independent of the
    // form's Save.
    void loginSwitchIsWrittenAtOnce()
    {
        ReceiptFixture f;
        SettingsForm* form = openSettings(f);
        // While an account still opens with the published password, a new one comes first.
        click(form, QStringLiteral("showlogin"));
        // The refused click leaves the box unchecked and dataAbout at 0, and opens the PwdEdit
        // screen.
        QVERIFY(f.data.prompter.messages.last().contains(QStringLiteral("请先为它设置新密码")));
        QVERIFY(!form->findChild<QCheckBox*>(QStringLiteral("showlogin"))->isChecked());
        QCOMPARE(queryText(f.data, QStringLiteral("select showloginYES from dataAbout")), QStringLiteral("0"));
        auto* change = qobject_cast<PasswordChange*>(f.frame->screens().find(QStringLiteral("PwdEdit")));
        QVERIFY(change && change->isVisible());
        // The old password typed here is the published one that the account still opens with.
        setText(change, QStringLiteral("txtPassword"), QStringLiteral("580317"));
        setText(change, QStringLiteral("newPwd"), QStringLiteral("Office1"));
        setText(change, QStringLiteral("newPwd2"), QStringLiteral("Office1"));
        click(change, QStringLiteral("cmdOK"));
        QCOMPARE(f.data.prompter.messages.last(), QStringLiteral("已经成功修改为新的密码！"));

        // After the password change the same click succeeds and stores 1 in the database and in
        // ctx.showLogin.
        click(form, QStringLiteral("showlogin"));
        QCOMPARE(queryText(f.data, QStringLiteral("select showloginYES from dataAbout")),
                 QStringLiteral("1"));
        QCOMPARE(f.data.ctx.showLogin, QStringLiteral("1"));
        // Closing without Save must not undo the switch, since it was already written.
        form->close(); // without saving
        QCOMPARE(queryText(f.data, QStringLiteral("select showloginYES from dataAbout")),
                 QStringLiteral("1"));
        form = openSettings(f);
        QVERIFY(form->findChild<QCheckBox*>(QStringLiteral("showlogin"))->isChecked());
        click(form, QStringLiteral("showlogin"));
        QCOMPARE(queryText(f.data, QStringLiteral("select showloginYES from dataAbout")),
                 QStringLiteral("0"));
        // Both switches are in the activity log.
        QCOMPARE(queryText(f.data, QStringLiteral("select group_concat(Action, ',') from (select Action from "
                                                  "ActivityLog where Action like '%登录验证' order by ID)")),
                 QStringLiteral("启用登录验证,关闭登录验证"));
    }

    // The third row deletes the dataAbout row entirely, which must behave like a stored 0.
    void startupGate_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("login");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("no row") << "" << false;
    }
    void startupGate()
    {
        QFETCH(QString, stored);
        QFETCH(bool, login);
        TempDataDir data;
        {
            FrameWindow first(data.ctx);
            first.start();
        }
        if (stored.isEmpty())
            execute(data, QStringLiteral("delete from dataAbout"));
        else
            execute(data, QStringLiteral("update dataAbout set showloginYES=?"), {stored});
        // Cleared so the start below reads the switch from the edited database.
        data.ctx.showLogin.clear();
        FrameWindow frame(data.ctx);
        frame.start();
        QWidget* screen = frame.screens().find(QStringLiteral("frmLogin"));
        // The gate is exclusive: either the login screen shows and the main frame stays hidden, or
        // the frame shows and no login is visible.
        QCOMPARE(screen != nullptr && screen->isVisible(), login);
        QCOMPARE(frame.isVisible(), !login);
        if (login)
            QCOMPARE(screen->windowTitle(), QStringLiteral("登录 ( 初始用户名admin 密码580317 )"));
    }

    void loginChecksTheAccount()
    {
        LoginFixture l;
        QVERIFY(l.login && l.login->isVisible());
        QVERIFY(!l.frame->isVisible());
        // No one has logged in on this computer yet: the template's account is proposed.
        QCOMPARE(l.login->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->text(), QStringLiteral("admin"));

        // The password differs only in the case of its first letter and is refused, so passwords
        // are case-sensitive.
        QVERIFY(!l.tryLogin(QStringLiteral("teacher"), QStringLiteral("secret1"))); // one letter's case
        QCOMPARE(l.data.prompter.messages.last(), QStringLiteral("用户名或密码错误！"));
        auto* password = l.login->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
        // The wrong password is left selected so the next typing replaces it.
        QCOMPARE(password->selectedText(), QStringLiteral("secret1"));
        QVERIFY(!l.tryLogin(QStringLiteral("teacher"), QString()));
        // Text shaped like SQL conditions is refused in the name and in the password alike.
        QVERIFY(!l.tryLogin(QStringLiteral("' or '1'='1"), QStringLiteral("x")));
        QVERIFY(!l.tryLogin(QStringLiteral("teacher"), QStringLiteral("' or '1'='1")));
        QVERIFY(!l.frame->isVisible());
        // No refused attempt may set the login state.
        QVERIFY(l.data.ctx.loginState.isEmpty());

        // The name typed in capitals is accepted, but the context records the name as stored.
        QVERIFY(l.tryLogin(QStringLiteral("TEACHER"), QStringLiteral("Secret1")));
        QCOMPARE(l.data.ctx.loginState, QStringLiteral("yes"));
        QCOMPARE(l.data.ctx.loggedInUser, QStringLiteral("teacher"));
        // The next login on this computer proposes the name as stored.
        LoginScreen next(l.data.ctx);
        QCOMPARE(next.findChild<QLineEdit*>(QStringLiteral("txtUserName"))->text(), QStringLiteral("teacher"));
        QVERIFY(l.frame->isVisible());
        QVERIFY(!l.login->isVisible()); // its 取消 is out of reach, the program runs on
        QVERIFY(!l.frame->isHidden());
        // The login adds no account; there are still two.
        QCOMPARE(queryText(l.data, QStringLiteral("select count(*) from Admin")), QStringLiteral("2"));
        // The old digest is gone, replaced by the slow hash now that the password was given.
        QCOMPARE(queryText(l.data, QStringLiteral("select Pwd from Admin where UserName='teacher'")), QString());
        QVERIFY(queryText(l.data, QStringLiteral("select PwdHash from Admin where UserName='teacher'"))
                    .startsWith(QStringLiteral("$argon2id$")));
    }

    void cancelEndsTheProgram()
    {
        LoginFixture l;
        QPointer<QWidget> menu = l.frame->mainMenu();
        click(l.login, QStringLiteral("cmdCancel"));
        QVERIFY(menu.isNull());
        QVERIFY(!l.frame->isVisible());
    }

    void closingTheLoginBeforeALoginEndsTheProgram()
    {
        LoginFixture l;
        QPointer<QWidget> menu = l.frame->mainMenu();
        l.login->close();
        QTRY_VERIFY(menu.isNull());
    }

    // Logs in with different case, then exercises every refusal of the change before a successful
    // one.
    void passwordChange()
    {
        LoginFixture l;
        QVERIFY(l.tryLogin(QStringLiteral("Teacher"), QStringLiteral("Secret1")));
        // The screen is loaded and shown directly here rather than opened from a menu.
        auto* change = l.frame->screens().get<PasswordChange>(QStringLiteral("PwdEdit"));
        change->load();
        change->show();
        QCOMPARE(change->windowTitle(), QStringLiteral("用 户 密 码 - 修 改"));
        QCOMPARE(change->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->text(),
                 QStringLiteral("teacher"));

        // Fills the three boxes, clicks OK and returns the last prompter message, which is what
        // each case is judged by.
        auto attempt = [&](const QString& old, const QString& fresh, const QString& repeat) {
            setText(change, QStringLiteral("txtPassword"), old);
            setText(change, QStringLiteral("newPwd"), fresh);
            setText(change, QStringLiteral("newPwd2"), repeat);
            click(change, QStringLiteral("cmdOK"));
            return l.data.prompter.messages.last();
        };
        const QString check = QStringLiteral("请检查原来密码是否正确或者新的密码两次不一置");
        // The two new passwords differ only in case, so the repeat is compared case-sensitively.
        QCOMPARE(attempt(QStringLiteral("Secret1"), QStringLiteral("New1"), QStringLiteral("new1")), check);
        // An empty old password gets the same message as a mismatched repeat, not the one for a
        // wrong password.
        QCOMPARE(attempt(QString(), QStringLiteral("New1"), QStringLiteral("New1")), check);
        QCOMPARE(attempt(QStringLiteral("wrong"), QStringLiteral("New1"), QStringLiteral("New1")),
                 QStringLiteral("户名或密码错误！"));
        // Checks credentials through AccountStore on a separate connection, so the result does not
        // depend on the screen.
        const auto opens = [&](const QString& user, const QString& password) {
            Database db(l.data.ctx.databasePath);
            return db.open(nullptr) && AccountStore(db.connection()).find(user, password).has_value();
        };
        QVERIFY(opens(QStringLiteral("teacher"), QStringLiteral("Secret1")));
        // Enter in the last box is 确定.
        setText(change, QStringLiteral("txtPassword"), QStringLiteral("Secret1"));
        setText(change, QStringLiteral("newPwd"), QStringLiteral("新的密码123"));
        setText(change, QStringLiteral("newPwd2"), QStringLiteral("新的密码123"));
        // Return in the repeat box alone must complete the change.
        QTest::keyClick(change->findChild<QLineEdit*>(QStringLiteral("newPwd2")), Qt::Key_Return);
        QCOMPARE(l.data.prompter.messages.last(), QStringLiteral("已经成功修改为新的密码！"));
        QVERIFY(!change->isVisible());
        QVERIFY(opens(QStringLiteral("teacher"), QStringLiteral("新的密码123")));
        QVERIFY(!opens(QStringLiteral("teacher"), QStringLiteral("Secret1")));
        // Only the changed account is touched; admin keeps its old digest.
        QCOMPARE(queryText(l.data, QStringLiteral("select Pwd from Admin where UserName='admin'")),
                 PasswordDigest(QStringLiteral("580317")));

        // The login screen must see the new password at once, with no restart.
        QVERIFY(!l.tryLogin(QStringLiteral("teacher"), QStringLiteral("Secret1")));
        QVERIFY(l.tryLogin(QStringLiteral("teacher"), QStringLiteral("新的密码123")));
    }

    void passwordChangeWithoutALogin()
    {
        ReceiptFixture f;
        SettingsForm* form = openSettings(f);
        // dcButton1 on the settings form opens the change without anyone logged in, and it
        // proposes admin.
        click(form, QStringLiteral("dcButton1"));
        auto* change = qobject_cast<PasswordChange*>(f.frame->screens().find(QStringLiteral("PwdEdit")));
        QVERIFY(change && change->isVisible());
        QCOMPARE(change->findChild<QLineEdit*>(QStringLiteral("txtUserName"))->text(),
                 QStringLiteral("admin"));
        click(change, QStringLiteral("cmdCancel"));
        QVERIFY(!change->isVisible());
    }

    // The login opens ready for the password; a message box raised while no
    // window of the program is active belongs to the login, the one window
    // shown, and closing it leaves the program running; Qt's buttons read 是/否.
    void loginWaitsForThePasswordAndKeepsTheProgramAlive()
    {
        // The test exercises a real MessageBoxPrompter rather than the fixture's captured one, so
        // actual message boxes appear.
        setUpScreens();
        LoginFixture f;
        QVERIFY(f.login && f.login->isVisible());
        QVERIFY(!f.frame->isVisible());
        // The user name is prefilled, so focus starts on the password box.
        QCOMPARE(f.login->focusWidget(), f.login->findChild<QLineEdit*>(QStringLiteral("txtPassword")));
        // Without this the last visible window closing could end the application while only the
        // login is shown.
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());

        MessageBoxPrompter prompter;
        QWidget* parent = nullptr;
        QStringList buttons;
        // A zero-delay timer runs inside the message box's own event loop. It inspects the active
        // modal box, records its parent and button texts, and closes it with No.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            parent = box->parentWidget();
            for (QAbstractButton* b : box->buttons())
                buttons << b->text();
            box->done(QMessageBox::No);
        });
        // This call blocks until the timer closes the box.
        prompter.askYesNo(QStringLiteral("删除"), QStringLiteral("确定要删除吗？"));
        // With no active window, the box takes the login as its parent.
        QCOMPARE(parent, static_cast<QWidget*>(f.login));
        QVERIFY2(buttons.join(u' ').contains(QStringLiteral("是")) && buttons.join(u' ').contains(QStringLiteral("否")),
                 qPrintable(buttons.join(u' ')));
        QVERIFY(f.login->isVisible());
    }
};

QTEST_MAIN(TestAccess)
#include "test_access.moc"
