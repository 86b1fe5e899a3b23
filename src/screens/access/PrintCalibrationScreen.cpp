/*
 * Lets a clerk set, for each printer, how far receipts are shifted and scaled and what
 * continuous-paper page size is used, with a preview on a sample receipt and a test sheet to
 * print. The five spin boxes hold the live values. calibration() reads them into a bounded
 * PrintCalibration, and setCalibration() writes one back with signals blocked and then redraws
 * once. loadPrinter() records the printer and combo index on screen and that printer's saved
 * values in m_saved; unsaved changes are found by comparing calibration() with m_saved. Switching
 * printers and closing both go through settleChanges(), which may write through keep() and, when
 * the write fails, keeps the dialog where it is.
 */
#include "screens/access/PrintCalibrationScreen.h"

#include "ui/Permission.h"
#include "core/base/Rights.h"
#include "core/base/AppContext.h"
#include "core/base/Prompter.h"
#include "core/base/Settings.h"
#include "core/text/CapitalAmount.h"
#include "core/print/CalibrationSheet.h"
#include "core/print/ReceiptRenderer.h"
#include "ui/ScreenHelpers.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace shouju {

namespace {

constexpr int kPreviewDpi = 110;

// Keyboard tracking is off, so valueChanged, which redraws the preview, fires when typing ends
// (Enter or focus loss) and not on every keystroke.
QDoubleSpinBox* millimetreBox(QWidget* parent, const QString& name, double min, double max, const QString& suffix)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setRange(min, max);
    box->setDecimals(1);
    box->setSingleStep(0.1);
    box->setSuffix(suffix);
    box->setKeyboardTracking(false);
    return box;
}

// A receipt with texts in every field, to see where they land.
ReceiptLayout sampleReceipt(const QString& settingsPath)
{
    // Fixed texts fill the fields so their position on the form can be judged; only the first two
    // of the six fee slots are filled.
    ReceiptTexts t;
    t.BanJi = QStringLiteral("大一班");
    t.XinName = QStringLiteral("张小明");
    t.date = QStringLiteral("2026年09月01日");
    t.DanHao = QStringLiteral("0000123");
    t.fei = {QStringLiteral("1200"), QStringLiteral("300"), QString(), QString(), QString(), QString()};
    // The capital-letter total follows the capital style in the settings file, so the preview
    // matches real receipts; 150000 fen is the 1500 shown as the total below.
    t.DXzongE = CapitalAmount(Money::fromFen(150000), capitalStyle(settingsPath));
    t.zongE = QStringLiteral("1500 元");
    t.BeiZhu = QStringLiteral("2026年9月");
    t.HuiJi = QStringLiteral("李会计");
    t.ShouKuanRen = QStringLiteral("王老师");
    // The layout settings are read again on each call, so layout changes made elsewhere appear in
    // the next redraw.
    return buildReceiptLayout(LayoutSettings::read(settingsPath), t);
}

} // namespace

PrintCalibrationScreen::PrintCalibrationScreen(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("printCalibration"));
    setWindowTitle(QStringLiteral("打印校准"));
    auto* outer = new QVBoxLayout(this);

    auto* form = new QFormLayout;
    m_printer = new QComboBox(this);
    m_printer->setObjectName(QStringLiteral("calibrationPrinter"));
    // The default entry carries empty data, so choosing it means "whatever the system default is";
    // printerName() resolves that empty value to a name.
    const QString systemDefault = QPrinterInfo::defaultPrinterName();
    if (!systemDefault.isEmpty())
        m_printer->addItem(QStringLiteral("默认打印机（%1）").arg(systemDefault), QString());
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        m_printer->addItem(name, name);
    // With no printers at all, a placeholder with empty data keeps the combo non-empty;
    // printerName() then yields an empty name and loadPrinter() treats the screen as having no
    // printer.
    if (m_printer->count() == 0)
        m_printer->addItem(QStringLiteral("（这台电脑没有打印机）"), QString());
    // The saved choice is matched against item data, so an empty saved choice selects the default
    // entry. A printer that is no longer installed gives -1, falls back to index 0, and is
    // reported once loading is done.
    const QString savedChoice = receiptPrinterName(m_ctx.settingsPath);
    const int chosen = m_printer->findData(savedChoice);
    m_printer->setCurrentIndex(chosen >= 0 ? chosen : 0);
    m_printer->setToolTip(QStringLiteral("收据打印到这台打印机；每台打印机有自己的校准"));
    form->addRow(QStringLiteral("收据打印机："), m_printer);

    auto* offsets = new QHBoxLayout;
    m_offsetX = millimetreBox(this, QStringLiteral("offsetX"), -PrintCalibration::kMaxOffset,
                              PrintCalibration::kMaxOffset, QStringLiteral(" mm"));
    m_offsetX->setToolTip(QStringLiteral("正数往右，负数往左"));
    m_offsetY = millimetreBox(this, QStringLiteral("offsetY"), -PrintCalibration::kMaxOffset,
                              PrintCalibration::kMaxOffset, QStringLiteral(" mm"));
    m_offsetY->setToolTip(QStringLiteral("正数往下，负数往上"));
    m_scale = millimetreBox(this, QStringLiteral("scale"), PrintCalibration::kMinScale, PrintCalibration::kMaxScale,
                            QStringLiteral(" %"));
    m_scale->setToolTip(QStringLiteral("以收据左上角为准放大或缩小"));
    offsets->addWidget(new QLabel(QStringLiteral("左右"), this));
    offsets->addWidget(m_offsetX);
    offsets->addWidget(new QLabel(QStringLiteral("上下"), this));
    offsets->addWidget(m_offsetY);
    offsets->addWidget(new QLabel(QStringLiteral("缩放"), this));
    offsets->addWidget(m_scale);
    offsets->addStretch(1);
    form->addRow(QStringLiteral("偏移："), offsets);

    auto* arrows = new QHBoxLayout;
    // Each button moves the form by a fixed step through moveForm(); autoDefault is off so Enter
    // pressed in a spin box does not also press a move button.
    const auto arrow = [&](const QString& caption, const QString& name, const QString& tip, double right,
                           double down) {
        QPushButton* b = addButton(this, arrows, caption, name, tip);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, right, down] { moveForm(right, down); });
    };
    const double step = PrintCalibration::kStep;
    arrow(QStringLiteral("← 左移"), QStringLiteral("moveLeft"), QStringLiteral("整张收据往左 0.5 mm（键盘 ←）"), -step, 0);
    arrow(QStringLiteral("→ 右移"), QStringLiteral("moveRight"), QStringLiteral("整张收据往右 0.5 mm（键盘 →）"), step, 0);
    arrow(QStringLiteral("↑ 上移"), QStringLiteral("moveUp"), QStringLiteral("整张收据往上 0.5 mm（键盘 ↑）"), 0, -step);
    arrow(QStringLiteral("↓ 下移"), QStringLiteral("moveDown"), QStringLiteral("整张收据往下 0.5 mm（键盘 ↓）"), 0, step);
    arrows->addStretch(1);
    form->addRow(QStringLiteral("移动："), arrows);

    auto* paper = new QHBoxLayout;
    // At the minimum of 0 the box shows its special text instead of "0 mm", so a stored 0 appears
    // as that text; for the height below, 0 reads as no continuous paper.
    m_paperWidth = millimetreBox(this, QStringLiteral("paperWidth"), 0, 500, QStringLiteral(" mm"));
    m_paperWidth->setSpecialValueText(QStringLiteral("241 mm"));
    m_paperHeight = millimetreBox(this, QStringLiteral("paperHeight"), 0, 500, QStringLiteral(" mm"));
    m_paperHeight->setSpecialValueText(QStringLiteral("不用连续纸"));
    m_paperHeight->setToolTip(QStringLiteral("针式打印机的连续纸（如 241 × 93.1 mm）：每张收据正好一页这么高，连打不会越打越偏"));
    paper->addWidget(new QLabel(QStringLiteral("宽"), this));
    paper->addWidget(m_paperWidth);
    paper->addWidget(new QLabel(QStringLiteral("高"), this));
    paper->addWidget(m_paperHeight);
    paper->addStretch(1);
    form->addRow(QStringLiteral("连续纸："), paper);
    outer->addLayout(form);

    m_preview = new QLabel(this);
    m_preview->setObjectName(QStringLiteral("calibrationPreview"));
    // StrongFocus lets the preview hold the focus. It does not consume arrow keys, so they reach
    // keyPressEvent instead of stepping a spin box. The style sheet outlines it while it has
    // focus.
    m_preview->setFocusPolicy(Qt::StrongFocus);
    m_preview->setToolTip(QStringLiteral("浅蓝框：套打纸上的格子；黑字：打印机会印在哪里。方向键移动 0.5 mm"));
    m_preview->setStyleSheet(QStringLiteral("QLabel { border: 1px solid #c0c0c0; } QLabel:focus { border: 1px solid #3070d0; }"));
    outer->addWidget(m_preview, 1);

    auto* hint = new QLabel(QStringLiteral("先打一张测试页，叠在套打收据上对着光看：格子往哪边偏了，就把收据往反方向移动，"
                                           "再打一张，直到对齐后保存。导出的 PDF 不受校准影响。"),
                            this);
    hint->setWordWrap(true);
    outer->addWidget(hint);

    auto* buttons = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("calibrationStatus"));
    buttons->addWidget(m_status, 1);
    QPushButton* sheet = addButton(this, buttons, QStringLiteral("打印测试页"), QStringLiteral("printTestSheet"),
                                   QStringLiteral("在白纸上打印收据的全部格子、毫米刻度和十字标记，按现在的校准"));
    sheet->setAutoDefault(false);
    QPushButton* keep = addButton(this, buttons, QStringLiteral("保存"), QStringLiteral("saveCalibration"),
                                  QStringLiteral("记住这台打印机的校准，以后打印收据都用它"));
    keep->setAutoDefault(false);
    outer->addLayout(buttons);

    connect(sheet, &QPushButton::clicked, this, &PrintCalibrationScreen::printTestSheet);
    connect(keep, &QPushButton::clicked, this, &PrintCalibrationScreen::save);
    // Every value box redraws the preview. Because setCalibration() blocks these signals, the
    // redraw here happens only on the clerk's own edits.
    for (QDoubleSpinBox* box : {m_offsetX, m_offsetY, m_scale, m_paperWidth, m_paperHeight})
        connect(box, &QDoubleSpinBox::valueChanged, this, &PrintCalibrationScreen::showPreview);
    // currentIndexChanged fires after the combo has already moved. On refusal the previous index
    // m_shownIndex is put back with signals blocked so this handler does not run again;
    // settleChanges() still sees the old printer's values, because the boxes have not been
    // reloaded.
    connect(m_printer, &QComboBox::currentIndexChanged, this, [this] {
        if (!settleChanges()) {
            // Back to the printer whose changes are still on screen.
            const QSignalBlocker still(m_printer);
            m_printer->setCurrentIndex(m_shownIndex);
            return;
        }
        loadPrinter();
    });
    loadPrinter();
    // This message replaces the status text that loadPrinter() just set.
    if (chosen < 0 && !savedChoice.isEmpty())
        m_status->setText(QStringLiteral("收据打印机 %1 已经没有了：请重新选择并保存").arg(savedChoice));
    // Focus starts on the preview so the arrow keys move the form at once.
    m_preview->setFocus();
}

QString PrintCalibrationScreen::printerName() const
{
    // Empty data means the default entry or the no-printer placeholder; both resolve to the system
    // default name, which is empty when no printer exists.
    const QString chosen = m_printer->currentData().toString();
    return chosen.isEmpty() ? QPrinterInfo::defaultPrinterName() : chosen;
}

PrintCalibration PrintCalibrationScreen::calibration() const
{
    PrintCalibration c;
    c.offsetX = m_offsetX->value();
    c.offsetY = m_offsetY->value();
    c.scale = m_scale->value();
    c.paperWidth = m_paperWidth->value();
    c.paperHeight = m_paperHeight->value();
    // Passed through bounded(), so comparisons with m_saved and everything written or printed use
    // the clamped values.
    return c.bounded();
}

void PrintCalibrationScreen::setCalibration(const PrintCalibration& calibration)
{
    // Bounded before display, and the blockers stop each of the five setValue calls from
    // redrawing; the single showPreview() after the scope draws once with all values in place.
    const PrintCalibration c = calibration.bounded();
    {
        const QSignalBlocker x(m_offsetX), y(m_offsetY), s(m_scale), w(m_paperWidth), h(m_paperHeight);
        m_offsetX->setValue(c.offsetX);
        m_offsetY->setValue(c.offsetY);
        m_scale->setValue(c.scale);
        m_paperWidth->setValue(c.paperWidth);
        m_paperHeight->setValue(c.paperHeight);
    }
    showPreview();
}

void PrintCalibrationScreen::moveForm(double right, double down)
{
    // The step is added to the current values and goes back through setCalibration(), so the
    // result is bounded and also capped by the spin boxes' ±kMaxOffset range.
    PrintCalibration c = calibration();
    c.offsetX += right;
    c.offsetY += down;
    setCalibration(c);
}

void PrintCalibrationScreen::loadPrinter()
{
    // The printer name and combo index are recorded before reading, because keep() writes under
    // m_shownPrinter and the printer-switch handler rolls back to m_shownIndex.
    m_shownPrinter = printerName();
    m_shownIndex = m_printer->currentIndex();
    // With no printer nothing is read and default values are shown; m_saved becomes the baseline
    // for the unsaved-changes checks.
    m_saved = m_shownPrinter.isEmpty() ? PrintCalibration() : PrintCalibration::read(m_ctx.settingsPath, m_shownPrinter);
    setCalibration(m_saved);
    m_status->setText(m_shownPrinter.isEmpty()
                          ? QStringLiteral("没有打印机：先在系统里添加打印机")
                          : m_saved.movesForm() || m_saved.continuous() ? QStringLiteral("已校准")
                                                                         : QStringLiteral("还没有校准"));
}

void PrintCalibrationScreen::showPreview()
{
    // The sample receipt is rebuilt from the settings file on every change of value.
    m_preview->setPixmap(QPixmap::fromImage(calibrationPreview(sampleReceipt(m_ctx.settingsPath), calibration(), kPreviewDpi)));
    // The "unsaved" text appears only while the values differ from m_saved; when they match again
    // the status keeps its last text.
    if (!m_shownPrinter.isEmpty() && calibration() != m_saved)
        m_status->setText(QStringLiteral("改动还没保存：%1").arg(calibration().describe()));
}

bool PrintCalibrationScreen::keep(bool choosePrinter)
{
    const PrintCalibration c = calibration();
    // Short-circuits, so when the calibration cannot be written the receipt printer is not
    // touched. With choosePrinter, the combo's data is stored, which is empty for the default
    // entry.
    if (!c.write(m_ctx.settingsPath, m_shownPrinter) ||
        (choosePrinter && !setReceiptPrinterName(m_ctx.settingsPath, m_printer->currentData().toString()))) {
        m_ctx.prompter->inform(QStringLiteral("没有保存：设置文件 %1 写不进去。").arg(m_ctx.settingsPath));
        return false;
    }
    // m_saved changes only after a successful write, so a failed save still counts as unsaved
    // changes.
    m_saved = c;
    return true;
}

bool PrintCalibrationScreen::save()
{
    // The calibration is a setting: only who may change the settings keeps it (refused and logged otherwise).
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("保存打印校准")))
        return false;
    // An empty shown printer means the system has none, so there is no name to file a calibration
    // under.
    if (m_shownPrinter.isEmpty()) {
        m_ctx.prompter->inform(QStringLiteral("这台电脑没有打印机，没有可以保存的校准。"));
        return false;
    }
    // Saving here also makes the shown printer the receipt printer, while settleChanges() only
    // writes the calibration.
    if (!keep(true))
        return false;
    m_status->setText(QStringLiteral("已保存：%1  %2").arg(m_shownPrinter, m_saved.describe()));
    return true;
}

void PrintCalibrationScreen::printTestSheet()
{
    // Without a print service in the context the button does nothing.
    if (!m_ctx.printer)
        return;
    const QString printer = printerName();
    // Prints with the values on screen, saved or not, so a trial can come before saving.
    const Status printed = m_ctx.printer->printTestSheet(printer, calibration());
    if (!printed) {
        m_ctx.prompter->inform(QStringLiteral("测试页没有打印：") + printed.message);
        return;
    }
    m_status->setText(QStringLiteral("测试页已送到 %1").arg(printer));
}

bool PrintCalibrationScreen::settleChanges()
{
    // Returns true, letting the switch or close go ahead without asking, when there is no printer,
    // nothing has changed, or the current role lacks the Settings right; in that last case the
    // changes are dropped.
    if (m_shownPrinter.isEmpty() || calibration() == m_saved || !roleMay(currentRole(m_ctx), Right::Settings))
        return true;
    // Answering "no" also returns true and drops the changes; only a failed write returns false.
    if (!m_ctx.prompter->askYesNo(QStringLiteral("打印校准"),
                                  QStringLiteral("打印机 %1 的校准改了还没保存。\n\n保存吗？（选“否”不保存）")
                                      .arg(m_shownPrinter)))
        return true;
    return keep(false);
}

void PrintCalibrationScreen::keyPressEvent(QKeyEvent* event)
{
    const double step = PrintCalibration::kStep;
    // Arrow keys arrive here when the focused child does not consume them; every other key goes to
    // QDialog so Enter and Escape keep their usual handling.
    switch (event->key()) {
    case Qt::Key_Left: moveForm(-step, 0); return;
    case Qt::Key_Right: moveForm(step, 0); return;
    case Qt::Key_Up: moveForm(0, -step); return;
    case Qt::Key_Down: moveForm(0, step); return;
    default: QDialog::keyPressEvent(event);
    }
}

void PrintCalibrationScreen::done(int result)
{
    // Closing by the title bar or Escape: changes not saved are the clerk's to keep or drop.
    if (settleChanges())
        QDialog::done(result);
}

} // namespace shouju
