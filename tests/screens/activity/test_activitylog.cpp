// The activity log over a scripted session: one line per action, with the
// logged-in user and the changed fields, and none for a save that failed.
#include "core/data/Database.h"
#include "core/stores/AccountStore.h"
#include "screens/access/LoginScreen.h"
#include "screens/activity/ActivityLogScreen.h"
#include "screens/receipts/ReceiptEditor.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "support/ReceiptFixture.h"
#include "ui/ListScreen.h"
#include "ui/RecycleBin.h"

#include <QListView>
#include <QListWidget>
#include <QTableWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

using namespace shouju;
using shouju::test::execSql;
using shouju::test::ReceiptFixture;

namespace {


// Reads every activity-log row in ID order as one "user|action|key|summary" string. It opens its
// own connection, so it sees only what the screens committed. A database that will not open yields
// an empty list, which then fails the comparison with the expected lines.
QStringList logLines(const QString& path)
{
    Database db(path);
    if (!db.open(nullptr))
        return {};
    QSqlQuery query(db.connection());
    query.exec(QStringLiteral("select UserName, Action, RecordKey, Summary from ActivityLog order by ID"));
    QStringList lines;
    while (query.next())
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                          query.value(3).toString());
    return lines;
}

} // namespace

// The office's own password, set before the login. Every log line is later searched for it to show
// that no password text is written.
const QString kPassword = QStringLiteral("园长Pw123");

class TestActivityLog : public QObject
{
    Q_OBJECT

private slots:
    // Drives one session through the real frame and its screens. It then compares the whole log
    // with the expected lines and checks the log screen's order, its search box and its CSV
    // export.
    void aScriptedSession()
    {
        ReceiptFixture f;
        // Both the database flag and the context's showLogin are set before the frame is built, so
        // that the frame's start shows the login screen that is looked up below.
        execSql(f.data.ctx.databasePath, QStringLiteral("update dataAbout set showloginYES='1'"));
        {
            // An office past its first login: the published password has been replaced.
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            // The password change must be Saved, or the later login with kPassword fails and every
            // expected "admin" line is missing.
            QCOMPARE(AccountStore(db.connection())
                         .changePassword(QStringLiteral("admin"), kPublishedPassword, kPassword, f.data.clock.now())
                         .kind,
                     SaveOutcome::Saved);
        }
        f.data.ctx.showLogin.clear();
        f.frame = std::make_unique<FrameWindow>(f.data.ctx);
        f.frame->start();
        auto* login = qobject_cast<LoginScreen*>(f.frame->screens().find(QStringLiteral("frmLogin")));
        QVERIFY(login);
        auto* user = login->findChild<QLineEdit*>(QStringLiteral("txtUserName"));
        auto* password = login->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
        // A wrong password comes first. It produces the first expected line, whose user field is
        // empty because nobody is logged in yet.
        password->setText(QStringLiteral("wrong"));
        QVERIFY(!login->tryLogin());
        // Typed in capitals, yet the expected lines record the user as "admin".
        user->setText(QStringLiteral("ADMIN"));
        password->setText(kPassword);
        QVERIFY(login->tryLogin());

        // A new receipt, printed, corrected.
        f.newReceipt();
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
        f.type(QStringLiteral("fei1_0"), QStringLiteral("100"));
        f.click(QStringLiteral("Save_0"));
        // The key the first save assigned. Every receipt line below is keyed by it, while the
        // child line is keyed 1.
        const qint64 id = f.data.ctx.currentReceiptId;
        f.click(QStringLiteral("print_0"));
        f.click(QStringLiteral("backEdit"));
        // Changing the first fee from 100 to 200 produces the 修改收据 line. That line lists the fee
        // title, the total and the amount in words, each as before → after.
        f.type(QStringLiteral("fei1_0"), QStringLiteral("200"));
        f.click(QStringLiteral("Save_0"));

        // A save that fails leaves no line.
        execSql(f.data.ctx.databasePath, QStringLiteral("create trigger refuse before insert on DanBiao "
                                                     "begin select raise(abort, 'refused'); end"));
        // Reset so the next editor starts as a new receipt, not as the one saved above.
        f.data.ctx.currentReceiptId = 0;
        f.newReceipt();
        f.type(QStringLiteral("XinName_0"), QStringLiteral("李四"));
        f.click(QStringLiteral("Save_0"));
        // The failure reaches the clerk only through the prompter's recorded message.
        QVERIFY(f.data.prompter.messages.last().startsWith(QStringLiteral("收据没有保存：")));
        f.editor()->close();
        execSql(f.data.ctx.databasePath, QStringLiteral("drop trigger refuse"));

        // Deleted from the list, brought back from the recycle bin.
        f.click(QStringLiteral("Comm1_1"));
        auto* list = qobject_cast<ListScreen*>(f.frame->screens().find(QStringLiteral("danList")));
        QVERIFY(list);
        QTRY_VERIFY(!list->isSearching());
        // One row, because the refused save added nothing.
        QCOMPARE(list->model()->rowCount(), 1);
        list->findChild<QListView*>(QStringLiteral("ShowSoList"))
            ->selectionModel()
            ->select(list->model()->index(0, 0), QItemSelectionModel::Select);
        // The queued yes answers the delete confirmation. Without it deleteSelected would find no
        // answer.
        f.data.prompter.answers.enqueue(true);
        list->deleteSelected();
        RecycleBin* bin = list->openRecycleBin();
        bin->list()->item(0)->setSelected(true);
        QVERIFY(bin->restoreSelected());
        bin->close();

        const QString key = QString::number(id);
        // Eight lines in the order the actions happened. A failed login has an empty user, and the
        // login lines carry key 0.
        const QStringList expected = {
            QStringLiteral("|登录失败|0|用户名 admin"),
            QStringLiteral("admin|登录成功|0|用户名 admin"),
            // The child is registered in the receipt's own save, before the receipt's line is written.
            QStringLiteral("admin|新增幼儿|1|姓名 张三（开收据时自动登记）"),
            QStringLiteral("admin|新建收据|%1|单号 00001，姓名 张三，合计 100").arg(key),
            QStringLiteral("admin|打印收据|%1|单号 00001，姓名 张三，合计 100").arg(key),
            // Named as the clerk knows them: the office's fee title, the receipt's own words.
            QStringLiteral("admin|修改收据|%1|单号 00001，姓名 张三，合计 200；保教费: 100 → 200；合计: 100 → 200；"
                           "大写金额: 壹佰零拾零元 → 贰佰零拾零元")
                .arg(key),
            QStringLiteral("admin|删除收据|%1|单号 00001，姓名 张三，合计 200").arg(key),
            QStringLiteral("admin|恢复收据|%1|单号 00001，姓名 张三，合计 200").arg(key),
        };
        const QStringList lines = logLines(f.data.ctx.databasePath);
        QCOMPARE(lines, expected);
        // No secret ever reaches the log.
        for (const QString& line : lines)
            QVERIFY(!line.contains(kPassword) && !line.contains(QStringLiteral("wrong")));

        // The view from the settings form: newest first, narrowed by its search box, saved as CSV.
        QTest::mouseClick(f.frame->findChild<QPushButton*>(QStringLiteral("Comm1_4")), Qt::LeftButton);
        // Comm1_4 opens the settings form, and its activityLogButton opens the log screen.
        QWidget* form = f.frame->screens().find(QStringLiteral("SetupForm"));
        QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("activityLogButton")), Qt::LeftButton);
        auto* view = qobject_cast<ActivityLogScreen*>(f.frame->screens().find(QStringLiteral("activityLog")));
        QVERIFY(view && view->isVisible());
        QCOMPARE(view->table()->rowCount(), int(expected.size()));
        // The view lists newest first, so row 0 is the restore, the last action. Column 2 holds
        // the action.
        QCOMPARE(view->table()->item(0, 2)->text(), QStringLiteral("恢复收据"));
        // The search narrows the eight rows to the two whose action contains 登录.
        view->findChild<QLineEdit*>(QStringLiteral("logSearch"))->setText(QStringLiteral("登录"));
        QCOMPARE(view->table()->rowCount(), 2);
        const QString csv = f.data.path(QStringLiteral("log.csv"));
        // The queued path answers the file dialog that exportCsv opens.
        f.data.prompter.files.enqueue(csv);
        QVERIFY(view->exportCsv());
        const QByteArray bytes = f.data.readFile(QStringLiteral("log.csv"));
        // The file must begin with the UTF-8 byte order mark, followed by the quoted header cell
        // 时间.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"时间\""));
        QVERIFY(QString::fromUtf8(bytes).contains(QStringLiteral("\"登录失败\"")));
    }
};

QTEST_MAIN(TestActivityLog)
#include "test_activitylog.moc"
