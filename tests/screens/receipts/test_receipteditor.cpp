/*
 * Tests the receipt editor and its print form through a ReceiptFixture that supplies the main
 * frame, a settings file, a database, a settable clock, a prompter that records messages and
 * questions, and a printer that records pages. Each test drives widgets by object name (typing,
 * clicking, key presses) and then checks widget texts, the prompter's records, the printed pages
 * and SQL counts on the DanBiao and you tables. The helpers in the anonymous namespace read the
 * look-up list, report whether its panel is shown and fill the name, class and fee boxes. Every
 * test builds its own fixture, so settings written with WriteSetting and children added with
 * addChild reach only that test.
 */
#include "app/Fonts.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/text/CapitalAmount.h"
#include "core/stores/Bills.h"
#include "core/stores/FeePlans.h"
#include "core/text/Gbk.h"
#include "core/text/Pinyin.h"
#include "screens/receipts/ChildLookupModel.h"
#include "screens/receipts/ReceiptEditor.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "support/PlanFixture.h"
#include "support/ReceiptFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QSqlQuery>
#include <QPushButton>
#include <QFrame>
#include <QtTest>

using namespace shouju;
using shouju::test::ReceiptFixture;

namespace {

// Collects the display text of column 0 for every row of the look-up list's model, so a test
// compares exactly the lines the clerk sees and in the model's order. The editor must hold a
// QListView named ShowSoPinList, because the pointer is used without a check.
QStringList lookupLines(const ReceiptFixture& f)
{
    auto* list = f.editor()->findChild<QListView*>(QStringLiteral("ShowSoPinList"));
    QStringList lines;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        lines << list->model()->index(row, 0).data().toString();
    return lines;
}

// The panel counts as shown when its ShowSoPinFrame is visible, not the list inside it.
bool lookupShown(const ReceiptFixture& f)
{
    return f.editor()->findChild<QWidget*>(QStringLiteral("ShowSoPinFrame"))->isVisible();
}

// Types the name, then the class, then each fee into fei1_0, fei1_1 and so on in list order; two
// fees fill fei1_0 and fei1_1 and leave the other fee boxes as they were.
void fillReceipt(ReceiptFixture& f, const QString& name, const QString& className, const QStringList& fees)
{
    f.type(QStringLiteral("XinName_0"), name);
    f.type(QStringLiteral("banji"), className);
    for (int i = 0; i < fees.size(); ++i)
        f.type(QStringLiteral("fei1_%1").arg(i), fees[i]);
}

} // namespace

// Each private slot is one test case, and a slot ending in _data supplies rows to the slot of the
// same name without that suffix.
class TestReceiptEditor : public QObject
{
    Q_OBJECT

private slots:
    void newReceiptAfterAnEarlierOne()
    {
        ReceiptFixture f;
        // The accountant and payee settings are written before the editor loads, so the first
        // receipt already proposes them.
        WriteSetting(setting::kMain, setting::kAccountant, QStringLiteral("李会计"), f.data.ctx.settingsPath);
        WriteSetting(setting::kMain, setting::kPayee, QStringLiteral("王老师"), f.data.ctx.settingsPath);
        ReceiptEditor* editor = f.newReceipt();
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->windowTitle(), QStringLiteral("收款收据（新建）"));
        // On an empty DanBiao table the first number is 00001, zero-padded to five digits, and the
        // next save yields 00002.
        QCOMPARE(f.text("DanHao"), QStringLiteral("00001"));
        QCOMPARE(f.text("songHuaDate"), QStringLiteral("2026-03-05"));
        QCOMPARE(f.text("HuiJi"), QStringLiteral("李会计"));
        fillReceipt(f, QStringLiteral("张三"), QStringLiteral("大班"), {"100", "200"});
        f.type(QStringLiteral("BeiZhu"), QStringLiteral("三月"));
        // The accountant is changed on this receipt only; the next receipt shows the setting
        // again.
        f.type(QStringLiteral("HuiJi"), QStringLiteral("别人"));
        f.click(QStringLiteral("Save_0"));
        QVERIFY(!editor->isVisible());

        // Moving the fixture's clock one day ahead shows that the date box is read from the clock
        // at every load and not kept from the last receipt.
        f.data.clock.set(QDateTime(QDate(2026, 3, 6), QTime(8, 0)));
        // Asking for a new receipt hands back the same editor object, reloaded.
        QCOMPARE(f.newReceipt(), editor); // the same screen, loaded again
        QCOMPARE(f.text("DanHao"), QStringLiteral("00002"));
        QCOMPARE(f.text("songHuaDate"), QStringLiteral("2026-03-06"));
        // Each box name doubles as the failure text, so a box left filled is named in the test
        // log.
        for (const char* empty : {"XinName_0", "fei1_0", "fei1_1", "fei1_5", "zongE", "DXzongE", "BeiZhu"})
            QVERIFY2(f.text(empty).isEmpty(), empty);
        // The class is carried over from the previous receipt while the name and fees are cleared.
        QCOMPARE(f.text("banji"), QStringLiteral("大班"));
        QCOMPARE(f.text("HuiJi"), QStringLiteral("李会计"));
        QCOMPARE(f.text("ShouKuanRen"), QStringLiteral("王老师"));
        QVERIFY(!editor->isEditMode());
        // No list dropped down; the cursor in 姓名, where the next receipt's initials go.
        QVERIFY(!editor->findChild<QFrame*>(QStringLiteral("ShowSoPinFrame"))->isVisible());
        QCOMPARE(editor->focusWidget(), editor->findChild<QLineEdit*>(QStringLiteral("XinName_0")));
    }

    // Enter in a fee box goes to the next one, from the last to 保存: a partial payment by keyboard.
    void enterWalksTheFeeBoxes()
    {
        ReceiptFixture f;
        ReceiptEditor* editor = f.newReceipt();
        auto* first = editor->findChild<QLineEdit*>(QStringLiteral("fei1_0"));
        first->setFocus();
        // Five Return presses move focus from fei1_0 through fei1_5, so there are six fee boxes in
        // all.
        for (int i = 1; i < 6; ++i) {
            QTest::keyClick(editor->focusWidget(), Qt::Key_Return);
            QCOMPARE(editor->focusWidget()->objectName(), QStringLiteral("fei1_%1").arg(i));
        }
        QTest::keyClick(editor->focusWidget(), Qt::Key_Return);
        QCOMPARE(editor->focusWidget()->objectName(), QStringLiteral("Save_0"));
        // Return in the last fee box only moves focus to Save_0; it never saves.
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 0); // nothing saved on the way
    }

    void totalsAndCapitalFollowTheFees()
    {
        ReceiptFixture f;
        f.newReceipt();
        f.type(QStringLiteral("fei1_0"), QStringLiteral("100.5"));
        f.type(QStringLiteral("fei1_3"), QStringLiteral("200.5"));
        // 100.5 plus 200.5 is 301, shown without a decimal part when there are no cents.
        QCOMPARE(f.text("zongE"), QStringLiteral("301"));
        QCOMPARE(f.text("DXzongE"), QStringLiteral("叁佰零拾壹元"));
        f.type(QStringLiteral("fei1_1"), QStringLiteral("abc"));
        f.type(QStringLiteral("fei1_2"), QStringLiteral("12元"));
        // The live total skips "abc" and reads "12元" as 12: 301 + 12 = 313, even though the save
        // refuses that fee.
        QCOMPARE(f.text("zongE"), QStringLiteral("313"));
        f.type(QStringLiteral("fei1_5"), QStringLiteral("0.25"));
        QCOMPARE(f.text("zongE"), QStringLiteral("313.25"));
        // 313.25 gives jiao and fen after a space in the capital text.
        QCOMPARE(f.text("DXzongE"), QStringLiteral("叁佰壹拾叁元 贰角伍分"));

        // A total typed by hand has its own capital text until a fee changes.
        f.type(QStringLiteral("zongE"), QStringLiteral("1234.5"));
        QCOMPARE(f.text("DXzongE"), QStringLiteral("壹仟贰佰叁拾肆元 伍角零分"));
        f.type(QStringLiteral("zongE"), QStringLiteral("几百"));
        // A total that is not a number leaves the capital box empty.
        QCOMPARE(f.text("DXzongE"), QString());
        // Past what any amount holds, a total is still refused as too long.
        for (const char* huge : {"1234567890123", "99999999999999999999", "1e30"}) {
            f.type(QStringLiteral("zongE"), QString::fromLatin1(huge));
            // Thirteen digits, twenty digits and exponent form all show kCapitalRefusal instead of
            // capitals.
            QCOMPARE(f.text("DXzongE"), kCapitalRefusal);
        }
        f.type(QStringLiteral("fei1_0"), QStringLiteral("20000"));
        f.type(QStringLiteral("fei1_3"), QStringLiteral("20000"));
        // A fee change recomputes over the hand-typed total: 20000 + 12 + 20000 + 0.25 = 40012.25,
        // with "abc" still counted as nothing.
        QCOMPARE(f.text("zongE"), QStringLiteral("40012.25"));
    }

    // 收款人: the office's setting when there is one, else the logged-in user.
    void thePayeeIsTheSettingOrTheLoggedInUser()
    {
        ReceiptFixture f;
        // With no payee setting the payee box takes the logged-in user from the context.
        f.data.ctx.loggedInUser = QStringLiteral("王老师");
        f.newReceipt();
        QCOMPARE(f.text("ShouKuanRen"), QStringLiteral("王老师"));
        // Once the payee setting exists, the next load prefers it to the logged-in user.
        WriteSetting(setting::kMain, setting::kPayee, QStringLiteral("李出纳"), f.data.ctx.settingsPath);
        f.newReceipt();
        QCOMPARE(f.text("ShouKuanRen"), QStringLiteral("李出纳"));
    }

    // With [主设置] 大写格式=规范 the editor writes the capitals finance staff expect, saved and printed as shown.
    void theStandardCapitalsFollowTheSetting()
    {
        ReceiptFixture f;
        // The standard style switches the capital text from the default form to the one with 整 and
        // without filler 零 between the units.
        WriteSetting(setting::kMain, setting::kCapitalStyle, setting::kStandardCapitals, f.data.ctx.settingsPath);
        f.newReceipt();
        fillReceipt(f, QStringLiteral("张三"), QStringLiteral("大班"), {"1200", "400"});
        // 1200 + 400 = 1600 gives the 整 ending when there are no jiao or fen.
        QCOMPARE(f.text("DXzongE"), QStringLiteral("壹仟陆佰元整"));
        f.type(QStringLiteral("fei1_2"), QStringLiteral("8405.06"));
        // 1200 + 400 + 8405.06 = 10005.06, where the empty thousands, hundreds and tens collapse
        // to a single 零 and the empty jiao becomes 零 before the fen.
        QCOMPARE(f.text("DXzongE"), QStringLiteral("壹万零伍元零陆分"));
        f.click(QStringLiteral("backEdit")); // 保存并打印
        QCOMPARE(f.printer.printed.size(), std::size_t(1));
        // The printed page's biaoTitle_14 carries the same capital text the editor showed.
        QCOMPARE(f.printer.printed[0].find("biaoTitle_14")->text, QStringLiteral("壹万零伍元零陆分"));
    }

    void nameLookup()
    {
        ReceiptFixture f;
        // Two children share the initials zs and one has no class, which shows up as an empty part
        // after the separator.
        f.addChild(QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("大班"));
        f.addChild(QStringLiteral("李四"), QStringLiteral("ls"), QStringLiteral("中班"));
        f.addChild(QStringLiteral("张思"), QStringLiteral("zs"), QString());
        f.addChild(QStringLiteral("zsa"), QStringLiteral("zsa"), QStringLiteral("小班"));
        f.addChild(QStringLiteral("a_b"), QStringLiteral("a_b"), QStringLiteral("小班"));
        f.newReceipt();
        f.type(QStringLiteral("XinName_0"), QStringLiteral("zs"));
        QVERIFY(lookupShown(f));
        // Only the three children whose stored initials begin with zs are listed, each as name, "
        // -- " and class, in the model's order rather than the register's.
        QCOMPARE(lookupLines(f), (QStringList{"张思 -- ", "张三 -- 大班", "zsa -- 小班"}));

        f.type(QStringLiteral("XinName_0"), QStringLiteral("_"));
        // The underscore is matched as itself, so only the one entry holding it is listed.
        QCOMPARE(lookupLines(f), QStringList{"a_b -- 小班"});
        f.type(QStringLiteral("XinName_0"), QStringLiteral("' or '1'='1"));
        QVERIFY(!lookupShown(f));
        // Input full of quotes finds nobody, hides the panel and leaves all five register rows in
        // place.
        QCOMPARE(f.count(QStringLiteral("select count(*) from you")), 5);

        f.click(QStringLiteral("showAllselect_0"));
        QVERIFY(lookupShown(f));
        // showAllselect_0 lists every child, all five, without any typed initials.
        QCOMPARE(lookupLines(f).size(), 5);
        QCOMPARE(lookupLines(f).first(), QStringLiteral("张三 -- 大班")); // the register's own order
        f.click(QStringLiteral("CloseSoPin"));
        QVERIFY(!lookupShown(f));
    }

    // The office's captions fit their boxes: the whole right-hand text, "NO:"
    // beside the number, the capital caption on its two lines.
    void captionsFitTheirBoxes()
    {
        // Font substitutions are installed before the fixture so that the editor lays out its
        // labels with them.
        installFontSubstitutions();
        ReceiptFixture f;
        ReceiptEditor* editor = f.newReceipt();
        auto* right = editor->findChild<QLabel*>(QStringLiteral("rightText"));
        QVERIFY(right->text().contains(QStringLiteral("红")));
        // heightForWidth at the label's present width not exceeding its height means the wrapped
        // text fits; on failure both heights are printed.
        QVERIFY2(right->heightForWidth(right->width()) <= right->height(),
                 qPrintable(QStringLiteral("%1 > %2").arg(right->heightForWidth(right->width())).arg(right->height())));
        auto* no = editor->findChild<QLabel*>(QStringLiteral("NOtitle"));
        // The caption's advance from its left edge must end at or before the left edge of the
        // number box, so the two never overlap.
        QVERIFY(no->geometry().left() + no->fontMetrics().horizontalAdvance(no->text()) <=
                editor->findChild<QLineEdit*>(QStringLiteral("DanHao"))->geometry().left());
        auto* capital = editor->findChild<QLabel*>(QStringLiteral("biaoTitle_6"));
        QVERIFY(capital->heightForWidth(capital->width()) <= capital->height());
        // The capital caption may take at most two lines, with two pixels of slack.
        QVERIFY(capital->heightForWidth(capital->width()) <= 2 * capital->fontMetrics().lineSpacing() + 2);
    }

    // Escape closes the look-up panel and nothing else: the typed receipt stays.
    void escapeNeverThrowsTheReceiptAway()
    {
        ReceiptFixture f;
        f.addChild(QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("大班"));
        ReceiptEditor* editor = f.newReceipt();
        f.type(QStringLiteral("fei1_0"), QStringLiteral("300"));
        f.type(QStringLiteral("XinName_0"), QStringLiteral("zs"));
        QVERIFY(lookupShown(f));
        auto* name = editor->findChild<QLineEdit*>(QStringLiteral("XinName_0"));
        // The first Escape in the name box only hides the look-up panel.
        QTest::keyClick(name, Qt::Key_Escape);
        QVERIFY(!lookupShown(f));
        QVERIFY(editor->isVisible());
        // A second Escape, with no panel left to close, still leaves the editor and its input in
        // place.
        QTest::keyClick(name, Qt::Key_Escape);
        QVERIFY(editor->isVisible());
        QCOMPARE(f.text("XinName_0"), QStringLiteral("zs"));
        QCOMPARE(f.text("fei1_0"), QStringLiteral("300"));
        // Neither Escape writes to the error log.
        QVERIFY(!QFile::exists(f.data.ctx.logPath));
    }

    void doubleClickChoosesAChild()
    {
        ReceiptFixture f;
        f.addChild(QStringLiteral("张三"), QStringLiteral("zs"), QStringLiteral("大班"));
        // This name holds the separator itself, so its line in the list shows the separator twice.
        f.addChild(QStringLiteral("张 -- 四"), QStringLiteral("zs"), QStringLiteral("中班"));
        f.newReceipt();
        f.type(QStringLiteral("XinName_0"), QStringLiteral("zs"));
        auto* list = f.editor()->findChild<QListView*>(QStringLiteral("ShowSoPinList"));
        QCOMPARE(lookupLines(f), (QStringList{"张三 -- 大班", "张 -- 四 -- 中班"}));
        // Emitting doubleClicked on row 0 stands for the clerk's double click; the name and class
        // boxes both take that child's values and the panel closes.
        emit list->doubleClicked(list->model()->index(0, 0));
        QCOMPARE(f.text("XinName_0"), QStringLiteral("张三"));
        QCOMPARE(f.text("banji"), QStringLiteral("大班"));
        QVERIFY(!lookupShown(f));
        // A name holding the separator is taken whole.
        f.type(QStringLiteral("XinName_0"), QStringLiteral("zs"));
        emit list->doubleClicked(list->model()->index(1, 0));
        QCOMPARE(f.text("XinName_0"), QStringLiteral("张 -- 四"));
        QCOMPARE(f.text("banji"), QStringLiteral("中班"));
    }

    void classListFromTheSettings()
    {
        ReceiptFixture f;
        // The setting separates classes with ※; the empty pieces from the doubled ※ and the
        // trailing ※ are dropped, leaving two classes.
        WriteSetting(setting::kMain, setting::kClasses, QStringLiteral("大班※※中班※"),
                     f.data.ctx.settingsPath);
        f.newReceipt();
        auto* classes = f.editor()->findChild<QComboBox*>(QStringLiteral("banji"));
        QCOMPARE(classes->count(), 2);
        QCOMPARE(classes->itemText(0), QStringLiteral("大班"));
        QCOMPARE(classes->itemText(1), QStringLiteral("中班"));
    }

    void editModeWithAMissingKey()
    {
        ReceiptFixture f;
        // No receipt with this id exists in the fixture's database.
        f.data.ctx.currentReceiptId = 99;
        // The editor is fetched from the frame's screen registry under "edit" and loaded directly,
        // as edit mode does.
        auto* editor = f.frame->screens().get<ReceiptEditor>(QStringLiteral("edit"));
        editor->load();
        QCOMPARE(f.data.prompter.messages, QStringList{QStringLiteral("没找到此ID")});
        // After the not-found message the load reports itself unfinished and writes nothing to the
        // error log.
        QVERIFY(!editor->loadDone());
        QVERIFY(!QFile::exists(f.data.ctx.logPath));
    }

    void saveShowsThePrintFormAndCorrectionsWriteTheSameRow()
    {
        ReceiptFixture f;
        f.newReceipt();
        fillReceipt(f, QStringLiteral("王小红"), QStringLiteral("中班"), {"350.5"});
        f.click(QStringLiteral("Save_0"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 1);
        // A successful save stores the new row's key in the context, where the print form and
        // later corrections read it.
        const qint64 id = f.data.ctx.currentReceiptId;
        QVERIFY(id > 0);
        // With one row, the count helper returns that row's DanBiaoID, which must equal the key in
        // the context.
        QCOMPARE(f.count(QStringLiteral("select DanBiaoID from DanBiao")), int(id));
        ReceiptPrintForm* form = f.printForm();
        QVERIFY(form && form->isVisible());
        QCOMPARE(form->windowTitle(), QStringLiteral("查看收据"));
        QCOMPARE(form->layoutModel().find("bantitle_5")->text, QStringLiteral("王小红"));
        // The print form shows the fee with two decimals and the unit, though 350.5 was typed.
        QCOMPARE(form->layoutModel().find("biaoTitle_15")->text, QStringLiteral("350.50 元"));
        // The new child joined the register with its initials.
        QCOMPARE(
            f.count(QStringLiteral("select count(*) from you where XinName='王小红' and XinNamePY='wxh'")),
            1);

        f.click(QStringLiteral("backEdit")); // 进入修改 on the print form
        QVERIFY(!form->isVisible());
        ReceiptEditor* editor = f.editor();
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->windowTitle(), QStringLiteral("修改收据"));
        QVERIFY(editor->isEditMode());
        // Edit mode shows the stored fee as typed, without padding to two decimals.
        QCOMPARE(f.text("fei1_0"), QStringLiteral("350.5"));
        f.type(QStringLiteral("fei1_0"), QStringLiteral("400"));
        f.click(QStringLiteral("Save_0"));
        // The correction rewrites the same row: still one receipt, its total now 400 and the
        // context key unchanged.
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 1);
        QCOMPARE(f.count(QStringLiteral("select zongE from DanBiao")), 400);
        QCOMPARE(f.data.ctx.currentReceiptId, id);
        // Saving the correction does not register the child a second time.
        QCOMPARE(f.count(QStringLiteral("select count(*) from you")), 1);

        // "新开收据" afterwards is titled as new, not as the correction before it.
        f.newReceipt();
        QCOMPARE(f.editor()->windowTitle(), QStringLiteral("收款收据（新建）"));
    }

    // A fee the total would misread is refused, the box named and in focus; a fee with a number first is saved.
    void feesTheTotalWouldMisreadAreRefused_data()
    {
        // Each row gives the text typed as the second fee and whether the receipt must then be
        // saved.
        QTest::addColumn<QString>("fee");
        QTest::addColumn<bool>("saved");
        QTest::newRow("thousands separator") << "1,200" << false;
        QTest::newRow("full-width separator") << "1，200" << false;
        QTest::newRow("words only") << "三百" << false;
        // Read whole, as every report reads it: neither 12 here and 0 in a report, nor 4 here and 400 there.
        QTest::newRow("a unit after the number") << "12元" << false;
        // 4e2 is refused although a number parser could read it as 400.
        QTest::newRow("an exponent") << "4e2" << false;
        QTest::newRow("fen") << "1200.50" << true;
        // A fee of only blanks counts as empty, so the receipt saves on its first fee of 100.
        QTest::newRow("blanks") << "  " << true;
    }
    void feesTheTotalWouldMisreadAreRefused()
    {
        QFETCH(QString, fee);
        QFETCH(bool, saved);
        ReceiptFixture f;
        ReceiptEditor* editor = f.newReceipt();
        fillReceipt(f, QStringLiteral("张三"), QStringLiteral("大班"), {"100", fee});
        f.click(QStringLiteral("Save_0"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), saved ? 1 : 0);
        if (!saved) {
            // The refusal quotes the fee trimmed of surrounding blanks.
            QVERIFY2(f.data.prompter.messages.last().contains(QStringLiteral("“%1”不是一个金额").arg(fee.trimmed())),
                     qPrintable(f.data.prompter.messages.last()));
            // Focus lands on fei1_1, the box that took the refused second fee.
            QCOMPARE(editor->focusWidget()->objectName(), QStringLiteral("fei1_1"));
        }
    }


    // Every new receipt proposes the office's default method (the first, or
    // [主设置] 默认收款方式), never the last receipt's: after a 微信 payment the
    // next receipt is cash again.
    void aNewReceiptProposesTheOfficesPaymentMethod()
    {
        ReceiptFixture f;
        ReceiptEditor* editor = f.newReceipt();
        auto* method = editor->findChild<QComboBox*>(QStringLiteral("payMethod"));
        // With no setting, the first proposal is cash.
        QCOMPARE(method->currentText(), QStringLiteral("现金"));
        fillReceipt(f, QStringLiteral("张三"), QStringLiteral("大班"), {"100"});
        method->setCurrentText(QStringLiteral("微信"));
        f.click(QStringLiteral("Save_0"));
        // The method chosen on this receipt is stored in PayMethod.
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao where PayMethod='微信'")), 1);
        editor = f.newReceipt();
        // The next receipt goes back to cash, not to the last method used.
        QCOMPARE(editor->findChild<QComboBox*>(QStringLiteral("payMethod"))->currentText(), QStringLiteral("现金"));
        // Once the default setting names another method, every new receipt proposes it.
        QVERIFY(WriteSetting(setting::kMain, setting::kDefaultPayMethod, QStringLiteral("支付宝"), f.data.ctx.settingsPath));
        editor = f.newReceipt();
        QCOMPARE(editor->findChild<QComboBox*>(QStringLiteral("payMethod"))->currentText(), QStringLiteral("支付宝"));
    }


    // A name the register does not know is said before the save registers it;
    // a known one, or initials, say nothing of the kind; initials that match
    // nobody say so.
    void aNewNameIsSaidBeforeItIsRegistered()
    {
        ReceiptFixture f;
        f.addChild(QStringLiteral("张小明"), QStringLiteral("zxm"), QStringLiteral("大班"));
        ReceiptEditor* editor = f.newReceipt();
        // The owedLine label carries both the not-found notice and the new-child notice.
        auto* line = editor->findChild<QLabel*>(QStringLiteral("owedLine"));
        f.type(QStringLiteral("XinName_0"), QStringLiteral("zxm"));
        QVERIFY(!line->text().startsWith(QStringLiteral("新幼儿")));
        // Initials of a known child leave the line empty.
        QVERIFY(line->text().isEmpty());
        f.type(QStringLiteral("XinName_0"), QStringLiteral("lsq"));
        // Initials that match nobody are named in the line.
        QCOMPARE(line->text(), QStringLiteral("没有找到“lsq”"));
        f.type(QStringLiteral("XinName_0"), QStringLiteral("zx"));
        // A prefix of known initials still matches someone, so the line stays empty.
        QVERIFY(line->text().isEmpty());
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张晓明"));
        // A name in characters that no child has announces that saving will register it.
        QVERIFY2(line->text().startsWith(QStringLiteral("新幼儿：保存时登记到")), qPrintable(line->text()));
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张小明"));
        // The exact name of a known child announces nothing.
        QVERIFY(!line->text().startsWith(QStringLiteral("新幼儿")));
    }

    // Ten receipts in a row by keyboard alone, as at the counter: Enter on the
    // menu's 新开收据, then from the empty editor at most six keys a receipt
    // (the initials, Enter to take the child and what it owes, Enter to save,
    // Enter to print), and Escape back to the menu. Two children of one name
    // are told apart by Down.
    void tenReceiptsInARowByKeyboardAlone()
    {
        ReceiptFixture f;
        const QStringList names = {QStringLiteral("李思琪"), QStringLiteral("杨梓萱"), QStringLiteral("徐梓轩"),
                                   QStringLiteral("吴欣怡"), QStringLiteral("张小明"), QStringLiteral("陈一鸣"),
                                   QStringLiteral("刘子涵"), QStringLiteral("赵雨萌")};
        struct Turn
        {
            QString name;
            QString className;
            bool down;
        };
        std::vector<Turn> turns;
        for (const QString& name : names) {
            // Each child is stored with the initials storedInitials derives from its name, the
            // same keys the loop below types.
            f.addChild(name, storedInitials(name), QStringLiteral("大一班"));
            turns.push_back({name, QStringLiteral("大一班"), false});
        }
        f.addChild(QStringLiteral("王芳"), QStringLiteral("wf"), QStringLiteral("大一班"));
        // Two children with the same name and initials but different classes make the list show
        // two rows.
        f.addChild(QStringLiteral("王芳"), QStringLiteral("wf"), QStringLiteral("大二班"));
        // The class each takes is the one its line in the list shows: the second line by Down, the first without.
        turns.push_back({QStringLiteral("王芳"), QString(), true});
        turns.push_back({QStringLiteral("王芳"), QString(), false});
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            const ActivityStamp stamp{QStringLiteral("2026-09-01 08:00:00"), QString()};
            // A fee plan for all classes with the two fees 1200 and 300 is saved, then bills are
            // generated for 2026-09.
            QCOMPARE(feeplans::save(db.connection(), test::planFromSeptember(kAllClasses, QStringLiteral("1200"),
                                                                             QStringLiteral("300")),
                                    stamp)
                         .kind,
                     SaveOutcome::Saved);
            GenerateOutcome made;
            QVERIFY(bills::generate(db.connection(), *bills::periodOf(QStringLiteral("2026-09")), stamp, &made));
            // Ten bills are made, one for each of the ten children, so every child has something
            // owed for Enter to take.
            QCOMPARE(made.created, qint64(10));
        }
        f.frame->activateWindow();
        // The test waits for the frame to be active before focusing the menu button, or the key
        // presses would go nowhere.
        QVERIFY(QTest::qWaitForWindowActive(f.frame.get()));
        f.frame->findChild<QPushButton*>(QStringLiteral("Comm1_0"))->setFocus();
        // The key goes where the keyboard is, once a window that was just shown has it.
        const auto press = [](int key) {
            QCoreApplication::processEvents();
            if (!QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }, 2000))
                return false;
            QWidget* focused = QApplication::focusWidget();
            QTest::keyClick(focused, Qt::Key(key));
            return true;
        };
        // Yields "(none)" when nothing has focus, so a failure message still reads clearly.
        const auto focusName = [] {
            QWidget* w = QApplication::focusWidget();
            return w ? w->objectName() : QStringLiteral("(none)");
        };
        for (std::size_t i = 0; i < turns.size(); ++i) {
            Turn& turn = turns[i];
            QVERIFY2(press(Qt::Key_Return), "no focus on the menu");
            // QTRY_COMPARE polls until the editor's name box holds focus after Return on the menu.
            QTRY_COMPARE(focusName(), QStringLiteral("XinName_0"));
            int keys = 0;
            for (const QChar c : storedInitials(turn.name)) {
                // Letters map onto key codes by offset from Key_A, so 'c' becomes Key_A + 2, which
                // is Key_C; this holds only for lowercase a to z.
                QVERIFY(press(Qt::Key_A + (c.unicode() - u'a')));
                ++keys;
            }
            if (turn.className.isEmpty()) {
                const QAbstractItemModel* shown = f.editor()->findChild<QListView*>(QStringLiteral("ShowSoPinList"))->model();
                QCOMPARE(shown->rowCount(), 2);
                // The class is read from ClassRole on row 1 when Down will be pressed and row 0
                // otherwise.
                turn.className = shown->index(turn.down ? 1 : 0, 0).data(ChildLookupModel::ClassRole).toString();
            }
            if (turn.down) {
                QVERIFY(press(Qt::Key_Down));
                ++keys;
            }
            // Three Returns in turn take the child and its bill, save with the print form showing
            // after the second, and print.
            for (int enter = 0; enter < 3; ++enter) {
                QVERIFY2(press(Qt::Key_Return), qPrintable(focusName()));
                ++keys;
                if (enter == 1)
                    QVERIFY(f.printForm() && f.printForm()->isVisible());
            }
            // Three-letter initials plus three Returns make six keys; two initials, Down and three
            // Returns also make six.
            QVERIFY2(keys <= 6, qPrintable(turn.name));
            // Each turn adds exactly one printed page.
            QCOMPARE(int(f.printer.printed.size()), int(i + 1));
            QVERIFY(press(Qt::Key_Escape));
            QTRY_VERIFY(!f.editor()->isVisible());
            // What a window manager does when a window closes (Xvfb runs none): the menu has the keyboard again.
            f.frame->activateWindow();
            QTRY_COMPARE(focusName(), QStringLiteral("Comm1_0"));
        }
        Database db(f.data.ctx.databasePath);
        QVERIFY(db.open(nullptr));
        QSqlQuery saved(db.connection());
        // Ordering by DanBiaoID makes the rows follow the turns in the order they were saved.
        QVERIFY(saved.exec(QStringLiteral("select XinName, BanJi, zongE from DanBiao order by DanBiaoID")));
        for (const Turn& turn : turns) {
            QVERIFY(saved.next());
            QCOMPARE(saved.value(0).toString() + u' ' + saved.value(1).toString(), turn.name + u' ' + turn.className);
            // Each total is 1500, the plan's 1200 + 300 taken from the child's bill.
            QCOMPARE(saved.value(2).toString(), QStringLiteral("1500"));
        }
        QVERIFY(!saved.next());
        // The two same-named children were saved with different classes, so Down chose the other
        // row.
        QVERIFY(turns[8].className != turns[9].className);
    }

    // The print form closes with Escape and with its 关闭 button.
    void thePrintFormClosesByKeyAndButton()
    {
        ReceiptFixture f;
        f.newReceipt();
        fillReceipt(f, QStringLiteral("张三"), QStringLiteral("大班"), {"100"});
        f.click(QStringLiteral("Save_0"));
        ReceiptPrintForm* form = f.printForm();
        QVERIFY(form->isVisible());
        form->activateWindow();
        // The form must be the active window for the Escape key to reach it.
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        // The form is shown again so the close button can be tried on its own.
        form->show();
        form->findChild<QPushButton*>(QStringLiteral("closePrintForm"))->click();
        QVERIFY(!form->isVisible());
    }

    // A negative fee would count in the day's sums and pay nothing: refused with the way to give money back.
    void aNegativeFeeIsRefused()
    {
        ReceiptFixture f;
        ReceiptEditor* editor = f.newReceipt();
        // The negative amount is the second fee, typed into fei1_1.
        fillReceipt(f, QStringLiteral("张三"), QStringLiteral("大班"), {"1200", "-60"});
        f.click(QStringLiteral("Save_0"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 0);
        // The message names the negative amount and points to 红冲.
        QVERIFY2(f.data.prompter.messages.last().contains(QStringLiteral("“-60”是负数")) &&
                     f.data.prompter.messages.last().contains(QStringLiteral("红冲")),
                 qPrintable(f.data.prompter.messages.last()));
        QCOMPARE(editor->focusWidget()->objectName(), QStringLiteral("fei1_1"));
    }

    // Nothing typed but the proposals: refused, and the name box is where to start.
    void aReceiptOfNobodyForNothingIsRefused()
    {
        ReceiptFixture f;
        ReceiptEditor* editor = f.newReceipt();
        f.click(QStringLiteral("Save_0"));
        // With neither name nor fee filled in, the save is refused with exactly this message and
        // nothing is written.
        QCOMPARE(f.data.prompter.messages.last(), QStringLiteral("收据没有保存：请先填写姓名和收费金额。"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 0);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->focusWidget()->objectName(), QStringLiteral("XinName_0"));
        // A name alone (a receipt for a fee waived) is saved.
        f.type(QStringLiteral("XinName_0"), QStringLiteral("张三"));
        f.click(QStringLiteral("Save_0"));
        QCOMPARE(f.count(QStringLiteral("select count(*) from DanBiao")), 1);
    }

    void saveAndPrint()
    {
        ReceiptFixture f;
        f.newReceipt();
        fillReceipt(f, QStringLiteral("张三"), QStringLiteral("大班"), {"100"});
        f.click(QStringLiteral("backEdit")); // 保存并打印 on the editor
        QCOMPARE(f.printer.printed.size(), std::size_t(1));
        QCOMPARE(f.printer.printed[0].find("bantitle_5")->text, QStringLiteral("张三"));
        // The print job is named from the receipt number and the child's name.
        QCOMPARE(f.printer.documents, QStringList{QStringLiteral("收据 00001 张三")});
        // The noprintFrame2 part of the print form stays visible after printing.
        QVERIFY(f.printForm()->findChild<QWidget*>(QStringLiteral("noprintFrame2"))->isVisible());

        // From here the fixture's printer fails with this reason on the next print.
        f.printer.failWith = QStringLiteral("没有默认打印机");
        f.click(QStringLiteral("print_0"));
        // The only prompt is the print failure, made of a fixed prefix and the printer's reason.
        QCOMPARE(f.data.prompter.messages, QStringList{QStringLiteral("收据没有打印：没有默认打印机")});
        // The error log is stored in GBK, so it is decoded before the search; the entry carries
        // the screen name showform.
        QVERIFY(fromGbk(f.data.readFile(QStringLiteral("eErrLog.log")))
                    .contains(QStringLiteral("：showform 错误号：")));
    }

    void aFailedSaveKeepsTheEditorAndItsInput()
    {
        ReceiptFixture f;
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            // The trigger aborts every insert into DanBiao with a fixed error text, so the save
            // fails inside the database.
            QVERIFY(QSqlQuery(db.connection())
                        .exec(QStringLiteral("create trigger refuse before insert on DanBiao "
                                             "begin select raise(abort, 'disk is full'); end")));
        }
        ReceiptEditor* editor = f.newReceipt();
        fillReceipt(f, QStringLiteral("张三"), QStringLiteral("大班"), {"100"});
        f.click(QStringLiteral("Save_0"));
        // The failure produces exactly one prompt.
        QCOMPARE(f.data.prompter.messages.size(), 1);
        QVERIFY(f.data.prompter.messages[0].startsWith(QStringLiteral("收据没有保存：")));
        // The clerk reads the cause in plain words; the save's key, asked after the failure, says the receipt
        // is certainly not there (no "may have been saved"); the technical text goes to the log.
        QVERIFY(f.data.prompter.messages[0].contains(QStringLiteral("磁盘已满")));
        QVERIFY(!f.data.prompter.messages[0].contains(QStringLiteral("可能已经保存")));
        QVERIFY(fromGbk(f.data.readFile(QStringLiteral("eErrLog.log"))).contains(QStringLiteral("disk is full")));
        QVERIFY(editor->isVisible());
        // No print form opens after a failed save.
        QVERIFY(!f.printForm());
        QCOMPARE(f.text("XinName_0"), QStringLiteral("张三"));
        QCOMPARE(f.text("fei1_0"), QStringLiteral("100"));
        // The context key stays 0, so no later step takes the failed receipt as saved.
        QCOMPARE(f.data.ctx.currentReceiptId, qint64(0));
        // The new child is not registered when the receipt itself was not saved.
        QCOMPARE(f.count(QStringLiteral("select count(*) from you")), 0);

        // The failed save did reach the disk after all (a commit whose sync failed):
        // saving again never makes a second receipt of that number, and says where the first is.
        const QString number = f.text("DanHao");
        {
            Database db(f.data.ctx.databasePath);
            QVERIFY(db.open(nullptr));
            QSqlQuery query(db.connection());
            QVERIFY(query.exec(QStringLiteral("drop trigger refuse")));
            // A row with the same number is inserted directly, as if the failed save had reached
            // the disk.
            query.prepare(QStringLiteral("insert into DanBiao (DanHao, XinName) values (?, '张三')"));
            query.addBindValue(number);
            QVERIFY(query.exec());
        }
        const QString sameNumber = QStringLiteral("select count(*) from DanBiao where DanHao='%1'").arg(number);
        f.click(QStringLiteral("Save_0"));
        // The second save asks no question; it only tells.
        QCOMPARE(f.data.prompter.questions.size(), 0);
        QVERIFY2(f.data.prompter.messages.last().contains(QStringLiteral("单号 %1 已于").arg(number)) &&
                     f.data.prompter.messages.last().contains(QStringLiteral("可能已经保存")),
                 qPrintable(f.data.prompter.messages.last()));
        // The number still has exactly one row after the second attempt.
        QCOMPARE(f.count(sameNumber), 1);
        QVERIFY(editor->isVisible());
    }

    void aMissingDatabaseIsToldAndNothingIsSaved()
    {
        ReceiptFixture f;
        // The database file is removed before the editor loads.
        QVERIFY(QFile::remove(f.data.ctx.databasePath));
        ReceiptEditor* editor = f.newReceipt();
        const QString missing = QStringLiteral("找不到数据文件或路径错误.") + f.data.ctx.databasePath;
        QCOMPARE(f.data.prompter.messages, QStringList{missing});
        // Without a database the number still starts at 00001.
        QCOMPARE(f.text("DanHao"), QStringLiteral("00001"));
        fillReceipt(f, QStringLiteral("张三"), QStringLiteral("大班"), {"100"});
        f.click(QStringLiteral("Save_0"));
        // The save is refused with the same missing-file text behind the save-failure prefix, and
        // the input stays.
        QCOMPARE(f.data.prompter.messages.last(), QStringLiteral("收据没有保存：") + missing);
        QVERIFY(editor->isVisible());
        QCOMPARE(f.text("XinName_0"), QStringLiteral("张三"));
    }

    void printFormLookups()
    {
        ReceiptFixture f;
        // Key 0 makes the print form load quietly with empty fields.
        f.data.ctx.currentReceiptId = 0;
        auto* form = f.frame->screens().get<ReceiptPrintForm>(QStringLiteral("showform"));
        form->load();
        QVERIFY(f.data.prompter.messages.isEmpty());
        QCOMPARE(form->layoutModel().find("bantitle_5")->text, QString());
        // A key with no row in DanBiao gives the not-found message.
        f.data.ctx.currentReceiptId = 4711;
        form->load();
        QCOMPARE(f.data.prompter.messages, QStringList{QStringLiteral("没找到此ID")});
    }

    void exportPdfProposesASafeName()
    {
        ReceiptFixture f;
        f.newReceipt();
        // A slash in the name must not reach the proposed file name.
        fillReceipt(f, QStringLiteral("张/三"), QStringLiteral("大班"), {"100"});
        f.click(QStringLiteral("Save_0"));
        const QString path = f.data.path(QStringLiteral("receipt.pdf"));
        // The queued path is the prompter's answer to the save-file dialog.
        f.data.prompter.files.enqueue(path);
        f.click(QStringLiteral("exportPdf"));
        const QStringList asked = f.data.prompter.questions;
        QVERIFY(asked.size() >= 2 &&
                asked[asked.size() - 2].contains(QStringLiteral("收据_00001_张_三.pdf")));
        // The written file begins with the PDF signature.
        QVERIFY(f.data.readFile(QStringLiteral("receipt.pdf")).startsWith("%PDF"));
        // Where it went is said (and its folder opened on request).
        QVERIFY2(asked.last().contains(QStringLiteral("已经保存到 ")) &&
                     asked.last().contains(QStringLiteral("receipt.pdf")),
                 qPrintable(asked.last()));
    }
};

// QTEST_MAIN creates the application object these widget tests need and runs every private slot.
QTEST_MAIN(TestReceiptEditor)
#include "test_receipteditor.moc"
