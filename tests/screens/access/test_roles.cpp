/*
 * Checks that each role may run only its permitted actions, and that refusals leave the data
 * unchanged. A static table maps an action name to two functions. The run function drives the
 * screen's own action. The state function renders the data that action changes as a string.
 * actionsByRole crosses every table entry with every role and expects administrators to be allowed
 * everything and cashiers only four named actions. For each refusal it expects a false result, an
 * unchanged state, one 拒绝操作 log row for the user and a message naming the role. Further tests
 * cover a viewer saving the printer calibration, the default role of a new user, the no-login case
 * and the forced replacement of the published password.
 */
#include "core/base/Rights.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/stores/AccountStore.h"
#include "core/stores/DayCloses.h"
#include "core/stores/FeePlans.h"
#include "core/stores/ReceiptStore.h"
#include "screens/access/LoginScreen.h"
#include "screens/access/PasswordChange.h"
#include "screens/access/SettingsForm.h"
#include "screens/access/PrintCalibrationScreen.h"
#include "screens/access/UsersScreen.h"
#include "screens/backup/BackupScreen.h"
#include "screens/children/ChildEditor.h"
#include "screens/children/ArrearsScreen.h"
#include "screens/children/AttendanceScreen.h"
#include "screens/children/FeePlansScreen.h"
#include "screens/receipts/ReceiptActions.h"
#include "screens/receipts/DayCloseScreen.h"
#include "screens/receipts/ReceiptBooksScreen.h"
#include "screens/receipts/ReceiptEditor.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "support/ReceiptFixture.h"
#include "ui/ListScreen.h"
#include "ui/RecycleBin.h"

#include <QDir>
#include <QListView>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableWidget>
#include <QComboBox>
#include <QtTest>

#include <functional>

using namespace shouju;
using namespace shouju::test;

namespace {

// A state of the data that an action changes when it is allowed to run.
struct Action
{
    // Performs the action through its screen and returns whether the screen reported success.
    std::function<bool(ReceiptFixture&)> run;
    // Is called before and after run; the action changed something exactly when the two strings
    // differ.
    std::function<QString(ReceiptFixture&)> state;
};

// Returns the count as text so that it fits the Action::state signature.
QString countOf(ReceiptFixture& f, const QString& sql)
{
    return QString::number(f.count(sql));
}

// Writes a receipt straight through ReceiptStore on its own connection, bypassing the screens and
// their role checks. The setup is therefore the same under every role, and only the action under
// test can be refused.
qint64 savedReceipt(ReceiptFixture& f)
{
    Database db(f.data.ctx.databasePath);
    db.open(nullptr);
    ReceiptRecord r;
    r.DanHao = QStringLiteral("00009");
    r.DanDate = QStringLiteral("2026-03-05"); // the fake clock's month, which the list opens on
    r.XinName = QStringLiteral("王五");
    r.zongE = QStringLiteral("100");
    return ReceiptStore(db.connection()).writeReceipt(0, r).id;
}

const QHash<QString, Action>& actions()
{
    // The static table is built once and shared by every row; each lambda takes the fixture as its
    // argument, so the table holds no per-test state.
    static const QHash<QString, Action> table = {
        {QStringLiteral("保存收据"),
         {[](ReceiptFixture& f) {
              ReceiptEditor* editor = f.newReceipt();
              f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
              f.type(QStringLiteral("fei1_0"), QStringLiteral("100"));
              return editor->SaveReceipt();
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from DanBiao")); }}},
        {QStringLiteral("打印收据"),
         {[](ReceiptFixture& f) {
              // The print form prints the receipt named in the context, so the id is set before
              // load.
              f.data.ctx.currentReceiptId = savedReceipt(f);
              auto* form = f.frame->screens().get<ReceiptPrintForm>(QStringLiteral("showform"));
              form->load();
              return form->printAction(0);
          },
          [](ReceiptFixture& f) { return QString::number(f.printer.printed.size()); }}},
        {QStringLiteral("作废收据"),
         {[](ReceiptFixture& f) {
              const qint64 id = savedReceipt(f);
              // The queued text answers the void screen's prompt for a reason.
              f.data.prompter.texts.enqueue(QStringLiteral("写错了"));
              return voidReceiptsAsked(f.data.ctx, {id});
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from ReceiptState")); }}},
        {QStringLiteral("删除记录"),
         {[](ReceiptFixture& f) {
              savedReceipt(f);
              ListScreen* list = openList(f);
              // The list may fill after it opens, so the lambda waits for the one saved receipt
              // before selecting it; it gives false if the receipt never appears.
              if (!list || !QTest::qWaitFor([list] { return list->model()->rowCount() == 1; }))
                  return false;
              list->findChild<QListView*>(QStringLiteral("ShowSoList"))
                  ->selectionModel()
                  ->select(list->model()->index(0, 0), QItemSelectionModel::Select);
              // Answers yes to the delete confirmation.
              f.data.prompter.answers.enqueue(true);
              list->deleteSelected();
              // Success means the receipt reached the deleted table, not only that deleteSelected
              // returned.
              return f.count(QStringLiteral("select count(*) from DanBiao_deleted")) == 1;
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from DanBiao_deleted")); }}},
        {QStringLiteral("保存幼儿"),
         {[](ReceiptFixture& f) {
              auto* editor = f.frame->screens().get<ChildEditor>(QStringLiteral("youEdit"));
              editor->load();
              editor->findChild<QLineEdit*>(QStringLiteral("Text1_0"))->setText(QStringLiteral("李四"));
              return editor->save();
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from you")); }}},
        {QStringLiteral("保存设置"),
         {[](ReceiptFixture& f) {
              auto* form = f.frame->screens().get<SettingsForm>(QStringLiteral("SetupForm"));
              form->load();
              form->findChild<QLineEdit*>(QStringLiteral("Text1_0"))->setText(QStringLiteral("新单位"));
              return form->save();
          },
          [](ReceiptFixture& f) { return QString::fromLatin1(f.data.readFile(QStringLiteral("设置.ini")).toHex()); }}},
        {QStringLiteral("立即备份"),
         {[](ReceiptFixture& f) {
              auto* screen = f.frame->screens().get<BackupScreen>(QStringLiteral("BackupRestore"));
              return screen->backupNow();
          },
          [](ReceiptFixture& f) {
              // Lists the backup folder's file names, so a new backup file changes the state.
              return QDir(f.data.ctx.backupFolder()).entryList(QDir::Files).join(u',');
          }}},
        {QStringLiteral("登记票据本"),
         {[](ReceiptFixture& f) {
              auto* screen = new ReceiptBooksScreen(f.data.ctx);
              // close() deletes the screen because of this attribute.
              screen->setAttribute(Qt::WA_DeleteOnClose);
              screen->findChild<QLineEdit*>(QStringLiteral("bookFirst"))->setText(QStringLiteral("00001"));
              screen->findChild<QLineEdit*>(QStringLiteral("bookLast"))->setText(QStringLiteral("00050"));
              const bool added = screen->addBook();
              screen->close();
              return added;
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from ReceiptBooks")); }}},
        {QStringLiteral("添加用户"),
         {[](ReceiptFixture& f) {
              auto* screen = f.frame->screens().get<UsersScreen>(QStringLiteral("users"));
              screen->findChild<QLineEdit*>(QStringLiteral("userName"))->setText(QStringLiteral("赵六"));
              screen->findChild<QLineEdit*>(QStringLiteral("userPassword"))->setText(QStringLiteral("first-1"));
              return screen->addUser();
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from Admin")); }}},
        {QStringLiteral("日结"),
         {[](ReceiptFixture& f) {
              auto* screen = new DayCloseScreen(f.data.ctx);
              screen->findChild<QLineEdit*>(QStringLiteral("cashCounted"))->setText(QStringLiteral("0"));
              // Answers yes to the day-close confirmation.
              f.data.prompter.answers.enqueue(true);
              // load must succeed before closeDay; the short circuit skips closeDay when it does
              // not.
              const bool closed = screen->load() && screen->closeDay();
              screen->close();
              return closed;
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from DayCloses")); }}},
        {QStringLiteral("保存收费标准"),
         {[](ReceiptFixture& f) {
              auto* screen = new FeePlansScreen(f.data.ctx);
              screen->findChild<QLineEdit*>(QStringLiteral("planFee1"))->setText(QStringLiteral("1200"));
              const bool saved = screen->load() && screen->savePlan();
              screen->close();
              return saved;
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from FeePlans")); }}},
        {QStringLiteral("生成应收"),
         {[](ReceiptFixture& f) {
              // The plan and the child are written directly so that bill generation has something
              // to bill under every role; the connection is closed before the screen opens.
              Database db(f.data.ctx.databasePath);
              db.open(nullptr);
              FeePlanRecord plan;
              plan.BanJi = kAllClasses;
              plan.PeriodKind = periodkind::kMonthly;
              plan.ValidFrom = QStringLiteral("2026-03-01");
              plan.fei[0] = QStringLiteral("1200");
              feeplans::save(db.connection(), plan, ActivityStamp{});
              QSqlQuery(db.connection()).exec(QStringLiteral("insert into you (XinName) values ('李四')"));
              db.close();
              auto* screen = new FeePlansScreen(f.data.ctx);
              // Cleared so that value(0) is the screen's own report; value gives an empty string
              // when no message came.
              f.data.prompter.messages.clear();
              const bool made = screen->generateBills(); // the period proposed: this month, 2026-03
              screen->close();
              return made && f.data.prompter.messages.value(0).contains(QStringLiteral("新生成应收 1 张"));
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from Bills")); }}},
        {QStringLiteral("减免"),
         {[](ReceiptFixture& f) {
              Database db(f.data.ctx.databasePath);
              db.open(nullptr);
              QSqlQuery insert(db.connection());
              insert.exec(QStringLiteral("insert into you (XinName) values ('李四') returning YouID"));
              // Becomes 0 when the insert returned no row.
              const qint64 child = insert.next() ? insert.value(0).toLongLong() : 0;
              // finish releases the query's result before the connection is closed.
              insert.finish();
              db.close();
              ReductionsDialog dialog(f.data.ctx, child);
              dialog.findChild<QLineEdit*>(QStringLiteral("reductionAmount"))->setText(QStringLiteral("50%"));
              dialog.findChild<QLineEdit*>(QStringLiteral("reductionReason"))->setText(QStringLiteral("员工子女"));
              return dialog.load() && dialog.addReduction();
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from StandingReductions")); }}},
        {QStringLiteral("考勤"),
         {[](ReceiptFixture& f) {
              Database db(f.data.ctx.databasePath);
              db.open(nullptr);
              QSqlQuery(db.connection()).exec(QStringLiteral("insert into you (XinName, BanJi) values ('李四', '大班')"));
              db.close();
              // The class is written to the settings so the attendance grid lists the child just
              // added.
              WriteSetting(setting::kMain, setting::kClasses, QStringLiteral("大班"), f.data.ctx.settingsPath);
              AttendanceScreen screen(f.data.ctx);
              if (!screen.load())
                  return false;
              // Selects the only child's first cell, which markCurrent applies to.
              screen.findChild<QTableWidget*>(QStringLiteral("attendanceGrid"))->setCurrentCell(0, 0);
              return screen.markCurrent(attendance::kSick);
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from Attendance")); }}},
        {QStringLiteral("伙食支出"),
         {[](ReceiptFixture& f) {
              MealSettleScreen screen(f.data.ctx, QDate(2026, 3, 1), QString());
              screen.findChild<QLineEdit*>(QStringLiteral("spendAmount"))->setText(QStringLiteral("120"));
              return screen.addSpending();
          },
          [](ReceiptFixture& f) { return countOf(f, QStringLiteral("select count(*) from MealSpending")); }}},
        {QStringLiteral("撤销日结"),
         {[](ReceiptFixture& f) {
              Database db(f.data.ctx.databasePath);
              db.open(nullptr);
              // Closes a day directly, as a clerk, so that the screen has a close to reopen.
              dayclose::closeDay(db.connection(), QDate(2026, 3, 5), QStringLiteral("clerk"), {}, Money{},
                                 ActivityStamp{QStringLiteral("2026-03-05 17:00:00"), QStringLiteral("clerk")});
              auto* screen = new DayCloseScreen(f.data.ctx);
              // Answers the prompt for the reason to reopen.
              f.data.prompter.texts.enqueue(QStringLiteral("点错了"));
              const bool reopened = screen->load() && screen->reopenDay();
              screen->close();
              return reopened;
          },
          [](ReceiptFixture& f) {
              return countOf(f, QStringLiteral("select count(*) from DayCloses where ReopenedAt is not null"));
          }}},
    };
    return table;
}

} // namespace

class TestRoles : public QObject
{
    Q_OBJECT

private slots:
    // Every action tried through the screen's own action under each role:
    // allowed ones do their work; refused ones change nothing, say so and are logged.
    void actionsByRole_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("allowed");
        const QStringList cashierMay = {QStringLiteral("保存收据"), QStringLiteral("打印收据"),
                                        QStringLiteral("作废收据"), QStringLiteral("日结")};
        // QHash keys come in no fixed order, so they are sorted to keep the row names and their
        // order stable.
        QStringList names = actions().keys();
        names.sort();
        for (const QString& action : names)
            for (const QString& role : role::all()) {
                // Administrators may do everything; cashiers only the four listed actions; every
                // other role may do none of them.
                const bool allowed =
                    role == role::kAdministrator || (role == role::kCashier && cashierMay.contains(action));
                QTest::newRow(qPrintable(action + u' ' + role)) << action << role << allowed;
            }
    }
    void actionsByRole()
    {
        QFETCH(QString, action);
        QFETCH(QString, role);
        QFETCH(bool, allowed);
        ReceiptFixture f;
        // Fakes a logged-in clerk with the row's role instead of going through the login screen.
        f.data.ctx.loginState = QStringLiteral("yes");
        f.data.ctx.loggedInUser = QStringLiteral("clerk");
        f.data.ctx.loggedInRole = role;
        const Action& tried = actions()[action];
        // The state is taken before run, because run itself creates the records it needs.
        const QString before = tried.state(f);
        const bool done = tried.run(f);
        QCOMPARE(done, allowed);
        QCOMPARE(tried.state(f) != before, allowed);
        // An allowed action must log no refusal; a refused one exactly one, for this user.
        QCOMPARE(f.count(QStringLiteral("select count(*) from ActivityLog where Action='拒绝操作' and "
                                        "UserName='clerk'")),
                 allowed ? 0 : 1);
        if (!allowed)
            QVERIFY(f.data.prompter.messages.last().contains(role));
    }


    // The printer calibration is a setting: a viewer's save is refused, logged,
    // and leaves 设置.ini as it was; closing asks nothing of a viewer.
    void aViewerCannotSaveTheCalibration()
    {
        ReceiptFixture f;
        f.data.ctx.loginState = QStringLiteral("yes");
        f.data.ctx.loggedInUser = QStringLiteral("guest");
        f.data.ctx.loggedInRole = role::kViewer;
        // The file's bytes are kept to show that the refused save leaves it unchanged.
        const QByteArray settings = f.data.readFile(QStringLiteral("设置.ini"));
        PrintCalibrationScreen screen(f.data.ctx);
        QVERIFY(!screen.save());
        QCOMPARE(f.data.readFile(QStringLiteral("设置.ini")), settings);
        QCOMPARE(f.count(QStringLiteral("select count(*) from ActivityLog where Action='拒绝操作' and UserName='guest'")), 1);
        QVERIFY(f.data.prompter.messages.last().contains(role::kViewer));
        // Counts the prompter's questions so the check after close shows that closing asked the
        // viewer nothing.
        const int questions = f.data.prompter.questions.size();
        screen.close();
        QCOMPARE(f.data.prompter.questions.size(), questions);
    }

    // Adding a user proposes 收费员; choosing a row shows its role.
    void aNewUserIsACashierUnlessChosen()
    {
        ReceiptFixture f;
        auto* screen = f.frame->screens().get<UsersScreen>(QStringLiteral("users"));
        auto* role = screen->findChild<QComboBox*>(QStringLiteral("userRole"));
        // The default is checked before load, when no row is selected yet.
        QCOMPARE(role->currentText(), role::kCashier);
        screen->load();
        // At least one account, the initial admin, is expected in the table.
        QVERIFY(screen->table()->rowCount() >= 1);
        screen->table()->selectRow(0);
        // Column 1 holds the role, and the combo box follows the selected row.
        QCOMPARE(role->currentText(), screen->table()->item(0, 1)->text());
    }

    // With the login off nobody logs in and everyone may do everything, as always.
    void withoutALoginEveryoneIsAnAdministrator()
    {
        ReceiptFixture f;
        // With no login state in the context, currentRole reports the administrator.
        QCOMPARE(currentRole(f.data.ctx), role::kAdministrator);
        QVERIFY(actions()[QStringLiteral("添加用户")].run(f));
    }

    // The first login with the published password asks for a new one before the
    // main menu shows; the caption names the published password only while it opens an account.
    void thePublishedPasswordMustBeReplacedFirst()
    {
        ReceiptFixture f;
        auto* login = f.frame->screens().get<LoginScreen>(QStringLiteral("frmLogin"));
        QCOMPARE(login->windowTitle(), QStringLiteral("登录 ( 初始用户名admin 密码580317 )"));
        // Counts loggedIn emissions to show that the login completes only after the new password
        // is set.
        QSignalSpy loggedIn(login, &LoginScreen::loggedIn);
        login->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(kPublishedPassword);
        // The published password is accepted as correct but does not log in yet: tryLogin returns
        // false and opens a PasswordChange as a child of the login.
        QVERIFY(!login->tryLogin());
        QCOMPARE(loggedIn.count(), 0);
        QVERIFY(f.data.ctx.loginState.isEmpty());
        auto* change = login->findChild<PasswordChange*>();
        QVERIFY(change && change->isVisible());
        change->findChild<QLineEdit*>(QStringLiteral("newPwd"))->setText(QStringLiteral("园长2026"));
        change->findChild<QLineEdit*>(QStringLiteral("newPwd2"))->setText(QStringLiteral("园长2026"));
        // Completing the change also completes the login: one loggedIn signal and admin with the
        // administrator role.
        QVERIFY(change->change());
        QCOMPARE(loggedIn.count(), 1);
        QCOMPARE(f.data.ctx.loggedInUser, QStringLiteral("admin"));
        QCOMPARE(currentRole(f.data.ctx), role::kAdministrator);

        // Unloading only schedules deletion; sending the deferred-delete events destroys the old
        // screen, so get builds a new one that rereads the account.
        f.frame->screens().unload({QStringLiteral("frmLogin")});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* again = f.frame->screens().get<LoginScreen>(QStringLiteral("frmLogin"));
        // Once no account opens with the published password, the caption names neither it nor the
        // initial account.
        QCOMPARE(again->windowTitle(), QStringLiteral("登录"));
        again->findChild<QLineEdit*>(QStringLiteral("txtPassword"))->setText(kPublishedPassword);
        QVERIFY(!again->tryLogin());
        QCOMPARE(f.data.prompter.messages.last(), QStringLiteral("用户名或密码错误！"));
    }
};

QTEST_MAIN(TestRoles)
#include "test_roles.moc"
