/*
 * Shows one receipt drawn as it prints, with buttons to print, export a PDF, go to the editor or
 * close. load reads the layout settings and, for a positive ctx.currentReceiptId, the receipt's
 * texts and status from the store, builds the layout and hands it to the ReceiptView; printing and
 * export use that stored layout, so load must run before either. After a print of a stored
 * receipt, the print count is recorded, then the layout is marked again with the new count. Errors
 * gather in m_errors and are written to the log under "showform" and cleared.
 */
#include "screens/receipts/ReceiptPrintForm.h"

#include "ui/ReportOutput.h"
#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/data/Database.h"
#include "core/print/ReceiptRenderer.h"
#include "core/stores/ActivityLog.h"
#include "core/stores/ReceiptStore.h"
#include "screens/receipts/ReceiptEditor.h"
#include "screens/receipts/ReceiptView.h"
#include "ui/Permission.h"
#include "ui/ScreenHelpers.h"
#include "ui/ScreenRegistry.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace shouju {

namespace {

const QString kTag = QStringLiteral("showform");

} // namespace

ReceiptPrintForm::ReceiptPrintForm(AppContext& ctx, ScreenRegistry& screens, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_screens(screens)
{
    setObjectName(QStringLiteral("showform"));
    setWindowTitle(QStringLiteral("收款收据（打印）"));
    // Geometry is given in twips, 1440 to the inch, so k is pixels per twip. At 96 dpi k is 1/15:
    // the button frame's x of 360 twips becomes 24 px.
    const double k = logicalDpiX() / 1440.0;
    auto px = [k](double twips) { return qRound(twips * k); };
    setFixedSize(px(ReceiptLayout::kClientWidth), px(ReceiptLayout::kClientHeight));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    m_view = new ReceiptView(this);
    m_view->setObjectName(QStringLiteral("danFrame1"));
    m_view->resize(px(ReceiptLayout::kBlockWidth), px(ReceiptLayout::kBlockHeight));

    m_buttons = new QFrame(this);
    m_buttons->setObjectName(QStringLiteral("noprintFrame2"));
    m_buttons->setGeometry(px(360), px(6480), px(9495), px(1815));
    m_buttons->setAutoFillBackground(true);
    QPalette green = m_buttons->palette();
    green.setColor(QPalette::Window, QColor(192, 255, 192));
    m_buttons->setPalette(green);

    QFont buttonFont(QStringLiteral("微软雅黑"));
    buttonFont.setPointSize(11);
    // Every button shares the font, a y of 480 and a size of 1335 by 540 twips; only x differs. By
    // x, close at 5640 sits between export at 3960 and edit at 7320.
    auto button = [&](const QString& name, const QString& text, double x) {
        auto* b = new QPushButton(text, m_buttons);
        b->setObjectName(name);
        b->setFont(buttonFont);
        b->setGeometry(px(x), px(480), px(1335), px(540));
        return b;
    };
    QPushButton* print = button(QStringLiteral("print_0"), QStringLiteral("打  印"), 600);
    print->setToolTip(QStringLiteral("打印到默认打印机"));
    // Enter prints: the counter's last key after a save.
    print->setDefault(true);
    m_print = print;
    QPushButton* pdf = button(QStringLiteral("exportPdf"), QStringLiteral("导出PDF"), 3960);
    pdf->setToolTip(QStringLiteral("把这张收据存为 PDF 文件（按表单原来的位置，不用打印校准）"));
    QPushButton* edit = button(QStringLiteral("backEdit"), QStringLiteral("进入修改"), 7320);
    QPushButton* close = button(QStringLiteral("closePrintForm"), QStringLiteral("关闭"), 5640);
    close->setToolTip(QStringLiteral("关闭（Esc）"));
    // This system's way, not another's: the printer is chosen in the program's own settings.
    auto* hint = new QLabel(
        QStringLiteral("选择收据打印机、校准打印位置：软件设置》打印校准"), m_buttons);
    hint->setObjectName(QStringLiteral("Label1"));
    hint->setGeometry(px(1440), px(1320), px(6855), px(495));
    hint->setWordWrap(true);

    // The button passes index 0; printAction returns false for any other index.
    connect(print, &QPushButton::clicked, this, [this] { printAction(0); });
    connect(pdf, &QPushButton::clicked, this, &ReceiptPrintForm::exportPdf);
    connect(edit, &QPushButton::clicked, this, &ReceiptPrintForm::editAction);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    closeOnEscape(this);
}

void ReceiptPrintForm::load()
{
    m_buttons->show();
    m_settings = LayoutSettings::read(m_ctx.settingsPath);
    const LayoutSettings& settings = m_settings;
    // For an id of 0 or less nothing is read: the layout is built from the texts and status the
    // form already holds.
    if (m_ctx.currentReceiptId > 0) {
        Database db(m_ctx.databasePath);
        db.open(m_ctx.prompter);
        ReceiptStore store(db.connection());
        const auto record = store.load(m_ctx.currentReceiptId);
        // A missing receipt is reported, the store's last error is added only if one is pending,
        // the log is written and cleared, and the view keeps its previous layout.
        if (!record) {
            m_ctx.prompter->inform(QStringLiteral("没找到此ID"));
            if (store.errors().pending())
                m_errors.fail(store.errors().last());
            ErrLog(m_ctx.logPath, kTag, m_errors, m_ctx.clock->now());
            m_errors.clear();
            return;
        }
        m_texts = ReceiptTexts::from(*record);
        // A receipt with no status row gets a default ReceiptStatus.
        m_status = store.status(m_ctx.currentReceiptId).value_or(ReceiptStatus{});
    }
    m_layout = buildReceiptLayout(settings, m_texts);
    // Only a stored receipt is marked with its id and status.
    if (m_ctx.currentReceiptId > 0)
        markReceiptLayout(m_layout, m_ctx.currentReceiptId, m_status, settings);
    const double k = logicalDpiX() / 1440.0;
    // The view is moved to the layout's block origin, converted with the same twips factor as the
    // constructor.
    m_view->move(qRound(m_layout.blockOrigin.x() * k), qRound(m_layout.blockOrigin.y() * k));
    m_view->setLayoutModel(m_layout);
    // Focus on the print button lets the default-button Enter print straight away.
    m_print->setFocus();
    ErrLog(m_ctx.logPath, kTag, m_errors, m_ctx.clock->now());
    m_errors.clear();
}

QString ReceiptPrintForm::summaryLine() const
{
    return QStringLiteral("单号 %1，姓名 %2，合计 %3").arg(m_texts.DanHao, m_texts.XinName, m_texts.zongE);
}

QString ReceiptPrintForm::documentName() const
{
    // Trimmed so an empty name leaves no trailing space.
    return QStringLiteral("收据 %1 %2").arg(m_texts.DanHao, m_texts.XinName).trimmed();
}

bool ReceiptPrintForm::printAction(int index)
{
    if (!permitted(m_ctx, Right::PrintReceipts, QStringLiteral("打印收据")))
        return false;
    if (index != 0 || !m_ctx.printer)
        return false;
    // The button frame is hidden for the span of the print call and shown again whatever it
    // returns.
    m_buttons->hide();
    const Status printed = m_ctx.printer->print(m_layout, documentName());
    m_buttons->show();
    if (!printed) {
        m_ctx.prompter->inform(QStringLiteral("收据没有打印：") + printed.message);
        m_errors.fail(printed);
        ErrLog(m_ctx.logPath, kTag, m_errors, m_ctx.clock->now());
        m_errors.clear();
        return false;
    }
    const ActivityStamp stamp = activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser);
    // For a stored receipt a default QSqlDatabase stands in when the open fails; the local count
    // is raised whatever the store did, so the mark on screen follows the paper.
    if (m_ctx.currentReceiptId > 0) {
        // The paper is out whatever the count says: a count that failed is only logged.
        Database db(m_ctx.databasePath);
        ReceiptStore store(db.open(nullptr) ? db.connection() : QSqlDatabase());
        if (!store.recordPrints({m_ctx.currentReceiptId}, stamp, true)) {
            m_errors.fail(store.errors().last());
            ErrLog(m_ctx.logPath, kTag, m_errors, m_ctx.clock->now());
            m_errors.clear();
        }
        ++m_status.printCount;
        markReceiptLayout(m_layout, m_ctx.currentReceiptId, m_status, m_settings);
        m_view->setLayoutModel(m_layout);
    } else {
        // A receipt with no id gets only an activity line carrying the summary.
        logActivity(m_ctx.databasePath, stamp, {QStringLiteral("打印收据"), m_ctx.currentReceiptId, summaryLine()});
    }
    return true;
}

void ReceiptPrintForm::exportPdf()
{
    // Number and name may hold characters no file name can.
    QString proposed = QStringLiteral("收据_%1_%2.pdf").arg(m_texts.DanHao, m_texts.XinName);
    // Path separators, characters Windows refuses and control characters become underscores.
    // Example: number "A/12" and name "李:" give "收据_A_12_李_.pdf".
    proposed.replace(QRegularExpression(QStringLiteral(R"([/\\:*?"<>|\x00-\x1f])")), QStringLiteral("_"));
    const QString path = chooseOutputFile(m_ctx, QStringLiteral("导出PDF"), proposed,
                                                        QStringLiteral("PDF 文件 (*.pdf)"));
    if (path.isEmpty())
        return;
    if (const Status saved = exportReceiptPdf(m_layout, path); !saved) {
        m_ctx.prompter->inform(QStringLiteral("PDF 没有保存：") + saved.message);
    } else {
        logActivity(m_ctx.databasePath, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser),
                    {QStringLiteral("导出PDF"), m_ctx.currentReceiptId, summaryLine()});
        tellSaved(*m_ctx.prompter, path);
    }
}

void ReceiptPrintForm::editAction()
{
    // The form hides before the editor is fetched, so it stays hidden if no "edit" screen exists;
    // ctx.currentReceiptId is unchanged, so the editor loads the same receipt.
    hide();
    auto* editor = m_screens.get<ReceiptEditor>(QStringLiteral("edit"));
    if (!editor)
        return;
    showScreen(editor, Qt::NonModal);
    editor->setWindowTitle(QStringLiteral("修改收据"));
    editor->load();
}

void ReceiptPrintForm::closeEvent(QCloseEvent* event)
{
    // Closing writes any errors still gathered to the log.
    ErrLog(m_ctx.logPath, kTag, m_errors, m_ctx.clock->now());
    event->accept();
}

} // namespace shouju
