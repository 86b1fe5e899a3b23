#include "screens/receipts/ReceiptEditor.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/stores/SaveKeys.h"
#include "core/stores/BillAccounts.h"
#include "core/stores/ChildStore.h"
#include "core/stores/DayCloses.h"
#include "core/stores/ReceiptBooks.h"
#include "core/text/CapitalAmount.h"
#include "core/text/DateText.h"
#include "core/text/Money.h"
#include "core/text/NumberText.h"
#include "core/text/ReceiptTotal.h"
#include "core/text/TextUtil.h"
#include "screens/receipts/ChildLookupModel.h"
#include "screens/receipts/ReceiptActions.h"
#include "screens/receipts/ReceiptPrintForm.h"
#include "ui/Permission.h"
#include "ui/ScreenHelpers.h"
#include "ui/ScreenRegistry.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>

namespace shouju {

namespace {

// Whether a total holds an amount other than nothing or zero.
bool nonZeroAmount(const QString& total)
{
    const QString text = trimBlanks(total);
    if (text.isEmpty())
        return false;
    const auto amount = Money::fromDecimalText(text);
    return !amount || amount->fen() != 0;
}

// A registered number's state as the refusal says it.
QString stateText(const QString& state)
{
    return state == u"作废" ? QStringLiteral("已作废") : state == u"有效" ? QStringLiteral("收据有效") : state;
}

// The editor is laid out in twips like the paper receipt, a little larger than life.
constexpr double kScale = 1.3 / 15;
int px(double twips)
{
    return qRound(twips * kScale);
}
QRect box(double x, double y, double w, double h)
{
    return QRect(px(x), px(y), px(w), px(h));
}

// The fee grid: origin, width, row bounds and the columns of the six fees.
constexpr double kGridX = 240, kGridY = 2160, kGridW = 8895;
constexpr double kRows[] = {0, 480, 960, 1680, 2295};
constexpr double kColumns[] = {1200, 2400, 3600, 4800, 6000, 7440, 8895};
constexpr double kTotalSplit = 6500;

const QString kTag = QStringLiteral("edit");

} // namespace

ReceiptEditor::ReceiptEditor(AppContext& ctx, ScreenRegistry& screens, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_screens(screens)
{
    setObjectName(QStringLiteral("edit"));
    setWindowTitle(QStringLiteral("收款收据（新建）"));
    buildScreen();
}

ReceiptEditor::~ReceiptEditor() = default;

void ReceiptEditor::buildScreen()
{
    // The form's own height, and a line below it for what a child owes.
    // The form's own area, and a line under it for the payment's transaction number.
    setFixedSize(px(9800), px(6900));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    QFont base(QStringLiteral("宋体"));
    base.setPointSizeF(11);
    setFont(base);

    auto label = [this](const QString& name, const QString& text, QRect rect,
                        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setGeometry(rect);
        l->setAlignment(align);
        return l;
    };
    auto edit = [this](const QString& name, QRect rect) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setGeometry(rect);
        return e;
    };

    m_title = label(QStringLiteral("Title1"), QString(), box(2400, 80, 5200, 640), Qt::AlignCenter);
    QFont titleFont = base;
    titleFont.setPointSizeF(22);
    titleFont.setBold(true);
    m_title->setFont(titleFont);

    m_unitLines[0] = label(QStringLiteral("title2_0"), QString(), box(240, 760, 3500, 330));
    m_unitLines[1] = label(QStringLiteral("title2_1"), QString(), box(240, 1090, 3500, 300));
    m_unitLines[2] = label(QStringLiteral("title2_2"), QString(), box(3800, 760, 3300, 330));
    m_unitLines[3] = label(QStringLiteral("title2_3"), QString(), box(3800, 1090, 3300, 300));
    QFont unitFont = base;
    unitFont.setPointSizeF(13);
    m_unitLines[0]->setFont(unitFont);

    QLabel* no = label(QStringLiteral("NOtitle"), QStringLiteral("NO:"), box(7160, 740, 600, 440));
    QFont noFont = base;
    noFont.setPointSizeF(15);
    noFont.setBold(true);
    no->setFont(noFont);
    m_number = edit(QStringLiteral("DanHao"), box(7760, 740, 1900, 440));
    m_number->setFont(noFont);

    label(QStringLiteral("bantitle_0"), QStringLiteral("班级："), box(240, 1560, 700, 440));
    m_class = new QComboBox(this);
    m_class->setObjectName(QStringLiteral("banji"));
    m_class->setEditable(true);
    m_class->setInsertPolicy(QComboBox::NoInsert);
    m_class->setGeometry(box(900, 1560, 1600, 440));
    label(QStringLiteral("bantitle_1"), QStringLiteral("姓名："), box(2640, 1560, 700, 440));
    m_name = edit(QStringLiteral("XinName_0"), box(3300, 1560, 1700, 440));
    m_showAll = new QPushButton(QStringLiteral("▲"), this);
    m_showAll->setObjectName(QStringLiteral("showAllselect_0"));
    m_showAll->setGeometry(box(5020, 1560, 420, 440));
    m_showAll->setToolTip(QStringLiteral("列出全部"));
    label(QStringLiteral("dateText"), QStringLiteral("日期："), box(6900, 1560, 700, 440));
    m_date = edit(QStringLiteral("songHuaDate"), box(7560, 1560, 1700, 440));
    m_date->setToolTip(QStringLiteral("注意日期录入时格式为:2000-01-01 打印页时自动为：2000年01月01日"));

    // The grid: titles, amounts, totals, remark.
    auto cell = [](double left, double right, int row, double inset = 60) {
        return box(kGridX + left + inset, kGridY + kRows[row] + inset, right - left - 2 * inset,
                   kRows[row + 1] - kRows[row] - 2 * inset);
    };
    const int titleIndexes[] = {0, 1, 2, 3, 4, 9};
    for (int i = 0; i < 6; ++i) {
        m_columnTitles[static_cast<std::size_t>(i)] =
            label(QStringLiteral("biaoTitle_%1").arg(titleIndexes[i]), QString(),
                  cell(kColumns[i], kColumns[i + 1], 0, 20), Qt::AlignCenter);
        m_fees[static_cast<std::size_t>(i)] =
            edit(QStringLiteral("fei1_%1").arg(i), cell(kColumns[i], kColumns[i + 1], 1));
        m_fees[static_cast<std::size_t>(i)]->setAlignment(Qt::AlignCenter);
    }
    label(QStringLiteral("biaoTitle_5"), QStringLiteral("小写金额"), cell(0, kColumns[0], 1, 20),
          Qt::AlignCenter);
    QLabel* capitalCaption = label(QStringLiteral("biaoTitle_6"), QStringLiteral("大写金额  (合计)"),
                                   cell(0, kColumns[0], 2, 40), Qt::AlignCenter);
    capitalCaption->setWordWrap(true);
    m_capital = edit(QStringLiteral("DXzongE"), cell(kColumns[0], kColumns[4], 2, 120));
    label(QStringLiteral("biaoTitle_8"), QStringLiteral("￥："), cell(kColumns[4], kTotalSplit, 2, 20),
          Qt::AlignRight | Qt::AlignVCenter);
    m_total = edit(QStringLiteral("zongE"), cell(kTotalSplit, kGridW, 2, 120));
    label(QStringLiteral("biaoTitle_7"), QStringLiteral("备    注"), cell(0, kColumns[0], 3, 20),
          Qt::AlignCenter);
    m_remark = edit(QStringLiteral("BeiZhu"), cell(kColumns[0], kGridW, 3));

    m_rightText = label(QStringLiteral("rightText"), QString(), box(9250, kGridY, 400, kRows[4]),
                        Qt::AlignHCenter | Qt::AlignTop);
    m_rightText->setWordWrap(true);

    label(QStringLiteral("bantitle_3"), QStringLiteral("会计："), box(2300, 4600, 800, 440));
    m_accountant = edit(QStringLiteral("HuiJi"), box(3100, 4600, 1800, 440));
    label(QStringLiteral("bantitle_2"), QStringLiteral("收款人："), box(5300, 4600, 1000, 440));
    m_payee = edit(QStringLiteral("ShouKuanRen"), box(6300, 4600, 1800, 440));
    // In the free space left of 会计, on the screen only: the paper form has no place for it.
    label(QStringLiteral("payMethodTitle"), QStringLiteral("收款方式："), box(240, 4600, 1000, 440));
    m_payMethod = new QComboBox(this);
    m_payMethod->setObjectName(QStringLiteral("payMethod"));
    m_payMethod->setGeometry(box(1200, 4600, 1050, 440));

    m_buttons = new QFrame(this);
    m_buttons->setObjectName(QStringLiteral("noprintFrame2"));
    m_buttons->setGeometry(box(240, 5200, 9300, 700));
    m_owedLine = label(QStringLiteral("owedLine"), QString(), box(240, 5960, 9300, 400));
    // Under the form, on the screen only: the paper form has no place for it.
    label(QStringLiteral("txnNoTitle"), QStringLiteral("交易单号："), box(240, 6400, 1000, 400));
    m_txnNo = edit(QStringLiteral("txnNo"), box(1200, 6400, 4200, 400));
    m_txnNo->setToolTip(QStringLiteral("微信、支付宝或银行转账的交易单号（在付款记录里），同一笔付款只能开一张收据；现金不用填"));
    m_txnNo->setMaxLength(64);
    QPalette owedColour = m_owedLine->palette();
    owedColour.setColor(QPalette::WindowText, QColor(0x99, 0x22, 0x00));
    m_owedLine->setPalette(owedColour);
    auto* save = new QPushButton(QStringLiteral("保  存"), m_buttons);
    save->setObjectName(QStringLiteral("Save_0"));
    save->setGeometry(box(300, 100, 1600, 500));
    auto* saveAndPrint = new QPushButton(QStringLiteral("保存并打印"), m_buttons);
    saveAndPrint->setObjectName(QStringLiteral("backEdit"));
    saveAndPrint->setGeometry(box(7300, 100, 1700, 500));
    m_save = save;
    m_saveAndPrint = saveAndPrint;
    // Between the two: a saved receipt is voided or reversed, never torn out.
    m_void = new QPushButton(QStringLiteral("作废"), m_buttons);
    m_void->setObjectName(QStringLiteral("voidReceipt"));
    m_void->setToolTip(QStringLiteral("作废这张收据：收据和单号保留，金额不再计入合计"));
    m_void->setGeometry(box(2700, 100, 1500, 500));
    m_reverse = new QPushButton(QStringLiteral("红冲"), m_buttons);
    m_reverse->setObjectName(QStringLiteral("reverseReceipt"));
    m_reverse->setToolTip(QStringLiteral("开一张金额相反的红冲收据，两张合计相互抵消"));
    m_reverse->setGeometry(box(4800, 100, 1500, 500));

    // The look-up panel floats over the header and the grid.
    m_lookupFrame = new QFrame(this);
    m_lookupFrame->setObjectName(QStringLiteral("ShowSoPinFrame"));
    m_lookupFrame->setFrameShape(QFrame::Box);
    m_lookupFrame->setGeometry(box(3300, 2000, 3200, 2500));
    m_lookupFrame->setAutoFillBackground(true);
    m_lookupList = new QListView(m_lookupFrame);
    m_lookupList->setObjectName(QStringLiteral("ShowSoPinList"));
    m_lookupList->setGeometry(0, px(260), m_lookupFrame->width(), m_lookupFrame->height() - px(260));
    m_lookupList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lookupList->setUniformItemSizes(true); // keeps a long register quick to fill
    m_lookupModel = new ChildLookupModel(this);
    m_lookupList->setModel(m_lookupModel);
    auto* close = new QPushButton(QStringLiteral("×"), m_lookupFrame);
    close->setObjectName(QStringLiteral("CloseSoPin"));
    close->setFlat(true);
    close->setGeometry(m_lookupFrame->width() - px(300), 0, px(300), px(260));
    m_lookupFrame->hide();

    // Enter in a box must not save half a receipt; Enter on a focused button of the row presses it.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        if (m_buttons->isAncestorOf(button))
            button->installEventFilter(this);
    }

    setTabOrder(m_name, m_showAll);
    setTabOrder(m_showAll, m_lookupList);
    setTabOrder(m_lookupList, m_class);
    setTabOrder(m_class, m_fees[0]);
    for (std::size_t i = 0; i + 1 < m_fees.size(); ++i)
        setTabOrder(m_fees[i], m_fees[i + 1]);
    setTabOrder(m_fees[5], m_capital);
    setTabOrder(m_capital, m_total);
    setTabOrder(m_total, m_remark);
    setTabOrder(m_remark, m_accountant);
    setTabOrder(m_accountant, m_payee);
    // The method stays right before 保存: a cash receipt passes no box it does not need.
    setTabOrder(m_payee, m_txnNo);
    setTabOrder(m_txnNo, m_payMethod);
    setTabOrder(m_payMethod, save);
    setTabOrder(save, saveAndPrint);
    setTabOrder(saveAndPrint, m_void);
    setTabOrder(m_void, m_reverse);
    setTabOrder(m_reverse, m_number);
    setTabOrder(m_number, m_date);

    connect(m_name, &QLineEdit::textChanged, this, &ReceiptEditor::runLookup);
    // A name typed anew is no longer the child picked.
    connect(m_name, &QLineEdit::textEdited, this, [this] { m_childNumber.clear(); });
    connect(m_showAll, &QPushButton::clicked, this, [this] { runLookup(QString()); });
    connect(m_lookupList, &QListView::doubleClicked, this, &ReceiptEditor::chooseChild);
    connect(m_name, &QLineEdit::returnPressed, this, &ReceiptEditor::chooseFirstChild);
    // A partial payment by keyboard: Enter in a fee box goes to the next one, from the last to 保存.
    for (std::size_t i = 0; i < m_fees.size(); ++i)
        connect(m_fees[i], &QLineEdit::returnPressed, this, [this, i] {
            if (i + 1 < m_fees.size())
                m_fees[i + 1]->setFocus();
            else
                m_save->setFocus();
        });
    // Down and Up in 姓名 move the highlighted match; Enter takes the highlighted one.
    m_name->installEventFilter(this);
    connect(close, &QPushButton::clicked, m_lookupFrame, &QWidget::hide);
    for (QLineEdit* fee : m_fees)
        connect(fee, &QLineEdit::textChanged, this, &ReceiptEditor::recomputeTotal);
    connect(m_total, &QLineEdit::textChanged, this, &ReceiptEditor::updateCapital);
    connect(save, &QPushButton::clicked, this, &ReceiptEditor::SaveReceipt);
    connect(saveAndPrint, &QPushButton::clicked, this, &ReceiptEditor::saveAndPrint);
    connect(m_void, &QPushButton::clicked, this, &ReceiptEditor::voidThis);
    connect(m_reverse, &QPushButton::clicked, this, &ReceiptEditor::reverseThis);
}

void ReceiptEditor::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(QPen(Qt::black, 1));
    auto h = [&](double y, double x1, double x2) {
        p.drawLine(px(kGridX + x1), px(kGridY + y), px(kGridX + x2), px(kGridY + y));
    };
    auto v = [&](double x, double y1, double y2) {
        p.drawLine(px(kGridX + x), px(kGridY + y1), px(kGridX + x), px(kGridY + y2));
    };
    p.drawRect(QRect(px(kGridX), px(kGridY), px(kGridW), px(kRows[4])));
    for (int row = 1; row < 4; ++row)
        h(kRows[row], 0, kGridW);
    v(kColumns[0], 0, kRows[4]);
    for (int i = 1; i < 6; ++i)
        v(kColumns[i], 0, kRows[2]);
    v(kColumns[4], kRows[2], kRows[3]);
    p.drawLine(px(2900), px(740), px(7100), px(740)); // under the title
}

void ReceiptEditor::load()
{
    m_errors.clear();
    m_buttons->show();

    const QString path = m_ctx.settingsPath;
    auto main = [&](const QString& key) {
        return ReadSetting(setting::kMain, key, path);
    };
    auto table = [&](const QString& key) {
        return ReadSetting(setting::kTable, key, path);
    };
    m_capitalStyle = capitalStyle(path);
    m_title->setText(main(setting::kTitle));
    m_unitLines[0]->setText(main(setting::kUnit1));
    m_unitLines[1]->setText(main(setting::kUnit2));
    m_unitLines[2]->setText(main(setting::kPhone));
    m_unitLines[3]->setText(main(setting::kAddress));
    for (int i = 0; i < 6; ++i)
        m_columnTitles[static_cast<std::size_t>(i)]->setText(table(setting::columnTitle(i + 1)));
    const QString rightText = table(setting::kRightText);
    m_rightText->setText(QStringList(rightText.begin(), rightText.end()).join(u'\n'));
    m_accountant->setText(main(setting::kAccountant));
    // Without an office-wide payee, the one who takes the money is the logged-in user.
    const QString payee = main(setting::kPayee).trimmed();
    m_payee->setText(payee.isEmpty() ? m_ctx.loggedInUser : main(setting::kPayee));

    // A later load writes the classes over the list from its start.
    const QStringList classes = splitClassList(main(setting::kClasses));
    writeClassEntries(m_class, classes);

    // The office's methods; every new receipt proposes the office's default (or
    // the first), never the last one used: a 微信 payment must not make the
    // next cash receipt 微信.
    const QStringList methods = payMethods(path);
    m_payMethod->clear();
    m_payMethod->addItems(methods);
    const QString usual = main(setting::kDefaultPayMethod).trimmed();
    m_payMethod->setCurrentIndex(std::max(0, int(methods.indexOf(usual))));

    m_db = std::make_unique<Database>(m_ctx.databasePath);
    m_db->open(m_ctx.prompter);
    m_isEditMode = m_ctx.currentReceiptId >= 1;
    m_lastSaveFailed = false;
    m_saveKey.clear();
    // A new receipt is titled so even after the window last showed a correction.
    if (!m_isEditMode)
        setWindowTitle(QStringLiteral("收款收据（新建）"));

    ReceiptStore store(m_db->connection());
    setClosed(QString());
    m_void->setVisible(m_isEditMode);
    m_reverse->setVisible(m_isEditMode);
    if (m_isEditMode) {
        const auto record = store.load(m_ctx.currentReceiptId);
        if (!record) {
            m_ctx.prompter->inform(QStringLiteral("没找到此ID"));
            m_errors = store.errors();
            logPending();
            return;
        }
        m_class->setEditText(record->BanJi);
        m_name->setText(record->XinName);
        m_childNumber = record->XieHao;
        m_date->setText(record->DanDate);
        m_number->setText(record->DanHao);
        for (std::size_t i = 0; i < m_fees.size(); ++i)
            m_fees[i]->setText(record->fei[i]);
        m_capital->setText(record->DXzongE);
        m_total->setText(record->zongE);
        m_remark->setText(record->BeiZhu);
        m_accountant->setText(record->HuiJi);
        m_payee->setText(record->ShouKuanRen);
        // A method no longer in the list, or none recorded, shows as it is.
        const QString method = record->PayMethod.trimmed().isEmpty() ? kNoPayMethod : record->PayMethod.trimmed();
        if (m_payMethod->findText(method) < 0)
            m_payMethod->insertItem(0, method);
        m_payMethod->setCurrentIndex(m_payMethod->findText(method));
        m_txnNo->setText(record->TxnNo);
        m_lookupFrame->hide();
        const ReceiptStatus status = store.status(m_ctx.currentReceiptId).value_or(ReceiptStatus{});
        if (status.voided())
            setClosed(QStringLiteral("已作废：%1（%2 %3）").arg(status.voidReason, status.voidedAt, status.voidedBy).trimmed());
        else if (status.reversedBy != 0)
            setClosed(QStringLiteral("已红冲"));
        else if (status.reversalOf != 0)
            setClosed(QStringLiteral("红冲收据"));
        QString closeError;
        const auto dayClosed =
            m_db->isOpen() ? dayclose::closedFor(m_db->connection(), record->DanDate, record->SavedBy, &closeError)
                           : std::nullopt;
        if (dayClosed)
            setClosed(QStringLiteral("%1 已日结：%2 于 %3 结账")
                          .arg(dayClosed->day, dayClosed->closedBy.isEmpty() ? QStringLiteral("（未登录）")
                                                                             : dayClosed->closedBy,
                               dayClosed->closedAt));
        if (!closeError.isEmpty())
            m_errors.fail(ErrDatabase, closeError);
        m_void->setEnabled(!status.voided() && status.reversedBy == 0 && !dayClosed);
        m_reverse->setEnabled(!status.voided() && status.reversedBy == 0 && status.reversalOf == 0);
    } else {
        m_proposedNumber = store.NextDanHao();
        m_number->setText(m_proposedNumber);
        // A receipt book used up is said once the proposal moves on.
        ActionErrors bookErrors;
        if (const QString note = ReceiptBooks(m_db->connection()).proposalNote(m_proposedNumber, bookErrors);
            !note.isEmpty())
            m_ctx.prompter->inform(note);
        m_date->setText(FormatDateTimeText(m_ctx.clock->now(), 2));
        m_name->clear();
        m_childNumber.clear();
        for (QLineEdit* fee : m_fees)
            fee->clear();
        m_capital->clear();
        m_total->clear();
        m_remark->clear();
        m_txnNo->clear();
        // Every new receipt starts as the first one did: no list dropped down, the cursor in 姓名.
        hideLookup();
        m_name->setFocus();
    }
    m_owedLine->clear();
    m_owedLine->setToolTip(QString());
    if (store.errors().pending())
        m_errors.fail(store.errors().last());
    m_loadDone = true;
    logPending();
}

void ReceiptEditor::runLookup(const QString& text)
{
    ChildStore children(m_db ? m_db->connection() : QSqlDatabase());
    ChildNameClasses rows = children.lookup(text);
    if (children.errors().pending())
        m_errors.fail(children.errors().last());
    // A name typed in full that the register does not know is said before the
    // save registers it, so that a typo is seen (initials are no name).
    const QString typed = trimBlanks(text);
    bool known = false;
    for (int row = 0; row < rows.size() && !known; ++row)
        known = rows.name(row) == typed;
    const bool newName = !m_isEditMode && !known && !typed.isEmpty() &&
                         std::any_of(typed.begin(), typed.end(), [](QChar c) { return c.unicode() > 0x7f; });
    // Initials that match nobody are said too: the clerk retypes, not waits.
    const bool initialsFindNobody = rows.empty() && !typed.isEmpty() && std::all_of(typed.begin(), typed.end(), [](QChar c) {
        return c.unicode() < 0x80 && c.isLetterOrNumber();
    });
    if (newName) {
        const QString className = trimBlanks(m_class->currentText());
        m_owedLine->setText(QStringLiteral("新幼儿：保存时登记到 %1").arg(className.isEmpty() ? QStringLiteral("（未选班级）")
                                                                                         : className));
        m_owedLine->setToolTip(m_owedLine->text());
    } else if (initialsFindNobody) {
        m_owedLine->setText(QStringLiteral("没有找到“%1”").arg(typed));
        m_owedLine->setToolTip(m_owedLine->text());
    } else if (m_owedLine->text().startsWith(QStringLiteral("新幼儿：")) ||
               m_owedLine->text().startsWith(QStringLiteral("没有找到"))) {
        m_owedLine->clear();
        m_owedLine->setToolTip(QString());
    }
    if (rows.empty()) {
        m_lookupModel->setRows({});
        hideLookup();
        return;
    }
    m_lookupModel->setRows(std::move(rows));
    m_lookupFrame->show();
    m_lookupFrame->raise();
    m_lookupList->show();
    logPending();
}

void ReceiptEditor::chooseChild(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QString name = index.data(ChildLookupModel::NameRole).toString();
    const QString className = index.data(ChildLookupModel::ClassRole).toString();
    m_name->setText(name); // runs the look-up again
    m_class->setEditText(className);
    // Of two children of one name, the one picked: its 学号 goes with the receipt.
    m_childNumber = index.data(ChildLookupModel::NumberRole).toString();
    hideLookup();
    proposeOwed();
}

void ReceiptEditor::chooseFirstChild()
{
    if (!m_lookupFrame->isVisible() || m_lookupModel->rowCount() == 0)
        return;
    const QModelIndex current = m_lookupList->currentIndex();
    chooseChild(current.isValid() ? current : m_lookupModel->index(0, 0));
    // With the fees proposed the next Enter saves; else the first fee is typed.
    if (trimBlanks(m_total->text()).isEmpty())
        m_fees[0]->setFocus();
    else
        m_save->setFocus();
}

void ReceiptEditor::proposeOwed()
{
    m_owedLine->clear();
    m_owedLine->setToolTip(QString());
    if (m_isEditMode || !m_db || !m_db->isOpen())
        return;
    QString error;
    const qint64 childId = bills::childPaying(m_db->connection(), recordFromControls(), &error);
    const auto account = childId ? bills::accountOf(m_db->connection(), childId, &error) : std::nullopt;
    if (!error.isEmpty())
        m_errors.fail(ErrDatabase, error);
    if (!account || !account->usesBills) {
        logPending();
        return;
    }
    QStringList titles;
    for (const QLabel* title : m_columnTitles)
        titles << title->text();
    const Fees owed = account->owed();
    QStringList parts;
    // Of two children of one name, whose bills these are.
    const QString whose =
        m_childNumber.isEmpty() ? QString()
                                : QStringLiteral("%1（学号 %2）").arg(trimBlanks(m_name->text()), m_childNumber);
    if (sumOf(owed) > Money{}) {
        for (std::size_t i = 0; i < m_fees.size(); ++i)
            m_fees[i]->setText(owed[i] > Money{} ? owed[i].toText() : QString());
        parts << QStringLiteral("本次应收：") + bills::describeOwed(*account, titles);
    } else {
        parts << QStringLiteral("本次应收：无欠费");
    }
    if (const QString credit = bills::describeFees(account->credit, titles); !credit.isEmpty())
        parts << QStringLiteral("预收：") + credit;
    const QString line = (whose.isEmpty() ? QString() : whose + QStringLiteral("：")) + parts.join(QStringLiteral("；"));
    m_owedLine->setToolTip(line);
    m_owedLine->setText(m_owedLine->fontMetrics().elidedText(line, Qt::ElideRight, m_owedLine->width()));
}

void ReceiptEditor::hideLookup()
{
    m_lookupFrame->hide();
}

void ReceiptEditor::recomputeTotal()
{
    if (!m_loadDone)
        return;
    QStringList fees;
    for (const QLineEdit* fee : m_fees)
        fees << fee->text();
    m_total->setText(receiptTotalText(fees));
}

void ReceiptEditor::updateCapital(const QString& total)
{
    if (total.isEmpty())
        return;
    // A total that is no number has no capital text; one too large for any
    // amount (past the fen an int64 holds) is still more than 12 digits.
    const auto amount = Money::fromDecimalText(total);
    if (amount)
        m_capital->setText(CapitalAmount(*amount, m_capitalStyle));
    else
        m_capital->setText(numberValue(total) ? kCapitalRefusal : QString());
}

ReceiptRecord ReceiptEditor::recordFromControls() const
{
    ReceiptRecord r;
    r.XinName = m_name->text();
    r.BanJi = m_class->currentText();
    r.XieHao = m_childNumber;
    r.DanDate = m_date->text();
    r.DanHao = m_number->text();
    for (std::size_t i = 0; i < m_fees.size(); ++i)
        r.fei[i] = m_fees[i]->text();
    r.zongE = m_total->text();
    r.DXzongE = m_capital->text();
    r.BeiZhu = m_remark->text();
    r.HuiJi = m_accountant->text();
    r.ShouKuanRen = m_payee->text();
    r.PayMethod = m_payMethod->currentText() == kNoPayMethod ? QString() : m_payMethod->currentText();
    r.TxnNo = m_txnNo->text().trimmed();
    return r;
}

bool ReceiptEditor::SaveReceipt()
{
    if (!permitted(m_ctx, Right::IssueReceipts, QStringLiteral("保存收据")))
        return false;
    if (!m_db || !m_db->isOpen()) {
        m_db = std::make_unique<Database>(m_ctx.databasePath);
        if (!m_db->open(m_ctx.prompter)) {
            m_ctx.prompter->inform(QStringLiteral("收据没有保存：") + plainReason(m_db->openFailure().description));
            m_errors.fail(m_db->openFailure());
            logPending();
            return false;
        }
    }
    // A receipt of nobody for nothing is no receipt (a click too early).
    if (trimBlanks(m_name->text()).isEmpty() && !nonZeroAmount(m_total->text())) {
        m_ctx.prompter->inform(QStringLiteral("收据没有保存：请先填写姓名和收费金额。"));
        m_name->setFocus();
        return false;
    }
    // A fee the total would misread ("1,200" as 1, "三百" as 0) is never saved unawares.
    for (std::size_t i = 0; i < m_fees.size(); ++i) {
        if (feeReadsAsAmount(m_fees[i]->text()))
            continue;
        const QString title = trimBlanks(m_columnTitles[i]->text());
        m_ctx.prompter->inform(
            QStringLiteral("收据没有保存：%1的金额“%2”不是一个金额。\n\n请只写数字和小数点，例如 1200 或 1200.50"
                           "（不要写逗号或文字）。")
                .arg(title.isEmpty() ? QStringLiteral("第 %1 项收费").arg(i + 1) : QStringLiteral("“%1”").arg(title),
                     trimBlanks(m_fees[i]->text())));
        m_fees[i]->setFocus();
        m_fees[i]->selectAll();
        return false;
    }
    // A receipt takes money in: a negative fee would count in the day's sums
    // and pay nothing. Money goes back by the meal settlement's refund receipt
    // or by a reversal.
    for (std::size_t i = 0; i < m_fees.size(); ++i) {
        const auto fee = Money::fromDecimalText(trimBlanks(m_fees[i]->text()));
        if (!fee || *fee >= Money{})
            continue;
        const QString title = trimBlanks(m_columnTitles[i]->text());
        m_ctx.prompter->inform(
            QStringLiteral("收据没有保存：%1的金额“%2”是负数。\n\n收据只记收款：退伙食费请在“伙食费结算”中开退费收据，"
                           "更正已保存的收据请用“红冲”。")
                .arg(title.isEmpty() ? QStringLiteral("第 %1 项收费").arg(i + 1) : QStringLiteral("“%1”").arg(title),
                     trimBlanks(m_fees[i]->text())));
        m_fees[i]->setFocus();
        m_fees[i]->selectAll();
        return false;
    }
    // A name several children of the class share pays for no one until the clerk says which.
    {
        QString error;
        const ReceiptRecord record = recordFromControls();
        if (const int matching = bills::childrenMatching(m_db->connection(), record, &error); matching > 1) {
            m_ctx.prompter->inform(
                QStringLiteral("收据没有保存：名册中有 %1 个孩子叫“%2”%3。\n\n请在查找列表中选是哪一个（列表中写着各自的学号），"
                               "收据就记在那个孩子的账上。")
                    .arg(matching)
                    .arg(trimBlanks(record.XinName),
                         trimBlanks(record.BanJi).isEmpty() ? QString()
                                                            : QStringLiteral("（都在%1）").arg(trimBlanks(record.BanJi))));
            runLookup(m_name->text());
            return false;
        }
        if (!error.isEmpty())
            m_errors.fail(ErrDatabase, error);
    }
    ReceiptStore store(m_db->connection());
    store.setRegistersNewChildren(true); // a new name is registered by the receipt's own save
    QStringList feeTitles;
    for (const QLabel* title : m_columnTitles)
        feeTitles << title->text();
    store.setFeeTitles(feeTitles);
    const QString number = trimBlanks(m_number->text());
    // Every number ever issued stays with its paper receipt: a typed number
    // that was registered, whatever became of its receipt, is refused. A save
    // reported as failed may still be on disk (the failure can come after the
    // row was written): its number is then registered too.
    const bool firstSaveOfProposed = !m_isEditMode && !m_lastSaveFailed && number == m_proposedNumber;
    // A retry of a save whose outcome is still unknown is settled by its key, not by the register.
    const bool retryOfUnknown = !m_isEditMode && !m_saveKey.isEmpty();
    if (!number.isEmpty() && !firstSaveOfProposed && !retryOfUnknown) {
        const std::optional<RegisteredNumber> taken = store.registered(number);
        if (taken && !(m_isEditMode && taken->receiptId == m_ctx.currentReceiptId && taken->state == u"有效")) {
            QString text = QStringLiteral("单号 %1 已于 %2 使用（%3），不能再用于另一张收据。")
                               .arg(taken->number, taken->firstSavedAt, stateText(taken->state));
            if (m_lastSaveFailed && taken->state == u"有效")
                text += QStringLiteral("\n\n上一次保存虽然报告失败，收据可能已经保存了（也可能是另一台电脑刚用了这个"
                                       "单号）：请在收据列表中查看单号 %1。")
                            .arg(taken->number);
            m_ctx.prompter->inform(text);
            return false;
        }
    }
    const ActivityStamp stamp = activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser);
    // The number the program proposed (not one the clerk typed) may have been
    // taken by another computer since: the save then takes the next free one,
    // under the numbering lock, on a retry too.
    const bool proposed = !m_isEditMode && !number.isEmpty() && number == m_proposedNumber;
    QString taken;
    if (!m_isEditMode && m_saveKey.isEmpty())
        m_saveKey = savekeys::make();
    store.setSaveKey(m_isEditMode ? QString() : m_saveKey);
    const SaveOutcome outcome =
        proposed ? store.writeNewProposed(recordFromControls(), &stamp, &taken)
                 : store.writeReceipt(m_isEditMode ? m_ctx.currentReceiptId : 0, recordFromControls(), &stamp);
    if (outcome.kind == SaveOutcome::NotFound) {
        m_ctx.prompter->inform(QStringLiteral("没找到此ID"));
        return false;
    }
    if (outcome.kind == SaveOutcome::Failed && outcome.unknown) {
        // The key stays: the next 保存 finds the receipt if it was saved, and never saves it twice.
        m_ctx.prompter->inform(QStringLiteral("与数据库服务器的联系在保存时断了，还不能确定收据是否已经保存。"
                                              "请检查网络后再按“保存”：已经保存的不会再保存一次。\n\n") +
                               plainReason(outcome.message));
        m_errors.fail(ErrDatabase, outcome.message);
        m_lastSaveFailed = true;
        m_db->dropIfServer();
        logPending();
        return false;
    }
    if (outcome.kind == SaveOutcome::Failed) {
        m_saveKey.clear(); // certainly not saved, or saved under another key: the next save is a new one
        QString text = QStringLiteral("收据没有保存：") + plainReason(outcome.message);
        // Only a write that failed may still be on disk; a refusal before it certainly is not.
        if (!m_isEditMode && !outcome.nothingWritten)
            text += QStringLiteral("\n\n如果错误发生在写入磁盘时，收据也可能已经保存了：请在收据列表中查看单号 %1，"
                                   "不要重复开票。")
                        .arg(number);
        m_ctx.prompter->inform(text);
        m_errors.fail(ErrDatabase, outcome.message);
        m_lastSaveFailed = true;
        m_db->dropIfServer(); // the next save connects anew
        logPending();
        return false;
    }
    m_lastSaveFailed = false;
    m_saveKey.clear();
    m_ctx.currentReceiptId = outcome.id;
    if (!outcome.message.isEmpty()) {
        // Found by its key after the server's answer was lost: the number it really has.
        if (!taken.isEmpty())
            m_number->setText(taken);
        m_ctx.prompter->inform(QStringLiteral("服务器的回答在保存时丢了，但收据已经保存：") + outcome.message + u'。');
    } else if (proposed && taken != number) {
        m_number->setText(taken);
        m_ctx.prompter->inform(QStringLiteral("单号 %1 刚刚被另一台电脑用了，这张收据保存为单号 %2。").arg(number, taken));
    }
    showInPrintForm();
    logPending();
    return true;
}

void ReceiptEditor::setClosed(const QString& why)
{
    const bool closed = !why.isEmpty();
    for (QLineEdit* box : findChildren<QLineEdit*>())
        box->setReadOnly(closed);
    m_class->setEnabled(!closed);
    m_payMethod->setEnabled(!closed);
    m_showAll->setEnabled(!closed);
    m_save->setEnabled(!closed);
    m_saveAndPrint->setEnabled(!closed);
    if (closed)
        setWindowTitle(QStringLiteral("查看收据（%1）").arg(why));
}

void ReceiptEditor::showInPrintForm()
{
    hide();
    if (auto* form = m_screens.get<ReceiptPrintForm>(QStringLiteral("showform"))) {
        form->show();
        form->setWindowTitle(QStringLiteral("查看收据"));
        form->load();
        form->raise();
        form->activateWindow();
    }
}

void ReceiptEditor::voidThis()
{
    if (!m_isEditMode)
        return;
    if (voidReceiptsAsked(m_ctx, {m_ctx.currentReceiptId}))
        showInPrintForm();
}

void ReceiptEditor::reverseThis()
{
    if (!m_isEditMode)
        return;
    if (const qint64 made = reverseReceiptAsked(m_ctx, m_ctx.currentReceiptId)) {
        m_ctx.currentReceiptId = made; // the new receipt, ready to print
        showInPrintForm();
    }
}

void ReceiptEditor::saveAndPrint()
{
    if (!SaveReceipt())
        return;
    if (auto* form = m_screens.get<ReceiptPrintForm>(QStringLiteral("showform")))
        form->printAction(0);
}

void ReceiptEditor::logPending()
{
    ErrLog(m_ctx.logPath, kTag, m_errors, m_ctx.clock->now());
    m_errors.clear();
}

void ReceiptEditor::keyPressEvent(QKeyEvent* event)
{
    // Escape closes the look-up panel; it never throws the typed receipt away
    // (the editor closes by its close box, through its close steps).
    if (event->key() == Qt::Key_Escape) {
        m_lookupFrame->hide();
        event->accept();
        return;
    }

    QDialog::keyPressEvent(event);
}

bool ReceiptEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_name && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up) &&
            m_lookupFrame->isVisible() && m_lookupModel->rowCount() > 0) {
            const int rows = m_lookupModel->rowCount();
            // Nothing highlighted is the first match, the one Enter would take.
            const QModelIndex current = m_lookupList->currentIndex();
            const int row = std::clamp((current.isValid() ? current.row() : 0) + (key->key() == Qt::Key_Down ? 1 : -1),
                                       0, rows - 1);
            m_lookupList->setCurrentIndex(m_lookupModel->index(row, 0));
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier)
            if (auto* button = qobject_cast<QPushButton*>(watched)) {
                if (button->isEnabled())
                    button->click();
                return true;
            }
    }
    return QDialog::eventFilter(watched, event);
}

void ReceiptEditor::closeEvent(QCloseEvent* event)
{
    logPending();
    m_db.reset();
    event->accept();
    QDialog::closeEvent(event);
}

} // namespace shouju
