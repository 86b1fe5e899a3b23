/*
 * Shows the payment notices for a period and class, then sends them out in one of four forms. The
 * due date and the chosen-children box go into a NoticeRequest, and load() turns that into m_run:
 * a heading with counts and a total, and one table row per notice. Printing, the PDF, the images
 * and the text export all pass through ready(), which loads on demand, refuses an empty run and
 * checks the print right. Each then writes the same m_run and calls given(). given() records the
 * run on the bills once. After that, m_counted freezes the due date and the filter, so every later
 * output gives out exactly what was counted.
 */
#include "screens/children/NoticesDialog.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/base/Rights.h"
#include "core/base/DataFolder.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/print/ReceiptRenderer.h"
#include "core/stores/Bills.h"
#include "ui/Permission.h"
#include "ui/ReportOutput.h"
#include "ui/ScreenHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace shouju {

namespace {

// Here this name serves only to test the folder chosen in saveImages, as if a CSV with this name
// were to be written there.
const QString kMessagesFile = QStringLiteral("缴费通知短信.csv");

// Round 1 and round 2 get their own words; any other value, 0 or 4 included, falls through to the
// third-time text.
QString roundText(int round)
{
    return round == 1 ? QStringLiteral("第一次") : round == 2 ? QStringLiteral("第二次") : QStringLiteral("第三次");
}

} // namespace

// Only builds the controls. No data is read until load() runs, either called by the caller or by
// an output through ready().
NoticesDialog::NoticesDialog(AppContext& ctx, const QString& period, const QString& className,
                             const std::vector<qint64>& chosen, QWidget* parent)
    : QDialog(parent), m_ctx(ctx), m_period(period), m_className(className), m_chosen(chosen)
{
    setObjectName(QStringLiteral("notices"));
    setWindowTitle(QStringLiteral("缴费通知单"));
    auto* outer = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(new QLabel(QStringLiteral("缴费期限："), this));
    const QDate today = m_ctx.clock->now().date();
    // The due date starts at today plus dueDays from the notice settings; with dueDays 7 the box
    // opens a week after today.
    m_due = newDayBox(this, QStringLiteral("noticeDue"), today.addDays(noticeSettings(m_ctx.settingsPath).dueDays));
    bar->addWidget(m_due);
    m_perPage = new QComboBox(this);
    m_perPage->setObjectName(QStringLiteral("noticePerPage"));
    // Each item stores its count as item data. The first item, 4 per page, is the default, and
    // perPage() reads this data rather than the label.
    for (const int n : {4, 3, 2})
        m_perPage->addItem(QStringLiteral("每页 %1 份").arg(n), n);
    bar->addWidget(m_perPage);
    m_chosenOnly = new QCheckBox(QStringLiteral("只给名单中选中的 %1 个幼儿").arg(chosen.size()), this);
    m_chosenOnly->setObjectName(QStringLiteral("noticeChosenOnly"));
    // The box is hidden when nothing was chosen. While it is unchecked, load() passes an empty
    // list, so the notices cover the whole period and class.
    m_chosenOnly->setVisible(!chosen.empty());
    bar->addWidget(m_chosenOnly);
    bar->addStretch();
    outer->addLayout(bar);
    m_head = new QLabel(this);
    m_head->setObjectName(QStringLiteral("noticeFigures"));
    m_head->setWordWrap(true);
    outer->addWidget(m_head);
    m_lines = newReadOnlyTable(this, QStringLiteral("noticeLines"));
    outer->addWidget(m_lines, 1);

    auto* buttons = new QHBoxLayout;
    QPushButton* print = addButton(this, buttons, QStringLiteral("打印"), QStringLiteral("printNotices"),
                                   QStringLiteral("在默认打印机上打印，A4 纸每页几份，中间有剪开线"));
    QPushButton* pdf = addButton(this, buttons, QStringLiteral("存为PDF"), QStringLiteral("saveNoticesPdf"),
                                 QStringLiteral("全部通知单存为一个 PDF 文件"));
    QPushButton* images = addButton(this, buttons, QStringLiteral("存为图片"), QStringLiteral("saveNoticeImages"),
                                    QStringLiteral("每个幼儿一张 PNG 图片，存到选定的文件夹，可发到班级群"));
    QPushButton* texts = addButton(this, buttons, QStringLiteral("导出短信"), QStringLiteral("exportNoticeMessages"),
                                   QStringLiteral("手机号、姓名和不超过 70 字的短信内容（CSV），供短信平台导入"));
    buttons->addStretch();
    QPushButton* close = addButton(this, buttons, QStringLiteral("关闭"), QStringLiteral("closeNotices"), QString());
    outer->addLayout(buttons);
    resize(820, 520);

    connect(print, &QPushButton::clicked, this, &NoticesDialog::printNotices);
    connect(pdf, &QPushButton::clicked, this, &NoticesDialog::savePdf);
    connect(images, &QPushButton::clicked, this, &NoticesDialog::saveImages);
    connect(texts, &QPushButton::clicked, this, &NoticesDialog::exportMessages);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Until a notice went out, the due date and the choice of children may change what they say.
    connect(m_due, &QDateEdit::dateChanged, this, [this] {
        if (!m_counted)
            load();
    });
    connect(m_chosenOnly, &QCheckBox::toggled, this, [this] {
        if (!m_counted)
            load();
    });
}

// Returns the number stored with the current item (4, 3 or 2), not its label text.
int NoticesDialog::perPage() const
{
    return m_perPage->currentData().toInt();
}

bool NoticesDialog::load()
{
    // m_loaded is cleared before any check. If this load fails, ready() calls load() again instead
    // of sending out the previous run.
    m_loaded = false;
    if (!permitted(m_ctx, Right::ReadLists, windowTitle()))
        return false;
    Database db(m_ctx.databasePath);
    if (!db.open(m_ctx.prompter))
        return false;
    // An empty children list stands for no filter. Today's date and the due date from the box both
    // go into the request.
    NoticeRequest request{m_period, m_className, m_chosenOnly->isChecked() ? m_chosen : std::vector<qint64>{},
                          m_ctx.clock->now().date(), m_due->date()};
    QString error;
    const QString school = ReadSetting(setting::kMain, setting::kUnit1, m_ctx.settingsPath).trimmed();
    auto run = noticeRun(db.connection(), request, feeTitles(m_ctx.settingsPath), school,
                         noticeSettings(m_ctx.settingsPath), &error);
    if (!run) {
        m_head->setText(QStringLiteral("读不出来：") + plainReason(error));
        return false;
    }
    // m_run is replaced only on success. On failure, only the heading changes to the reason and
    // the table keeps its old rows.
    m_run = std::move(*run);
    m_loaded = true;
    Money total;
    std::vector<QStringList> rows;
    // Sums every notice's total for the heading and builds one row per notice. The total sits in
    // column 4, which fillTable is told to treat as an amount.
    for (const Notice& n : m_run.notices) {
        total += n.total;
        rows.push_back({n.className, n.name, n.number, n.phone, n.total.toFixedText(), roundText(n.round), n.message});
    }
    QStringList rounds;
    // Rounds with no notices are left out. For example, 5 first-time notices and 2 second-time
    // ones read "第一次 5 份，第二次 2 份".
    for (int round = 1; round <= 3; ++round)
        if (const qint64 n = m_run.count(round))
            rounds << QStringLiteral("%1 %2 份").arg(roundText(round)).arg(n);
    m_head->setText(m_run.notices.empty()
                        ? QStringLiteral("%1：没有欠费的幼儿，不用发通知。").arg(m_run.periodText())
                        : QStringLiteral("%1 %2：%3 份通知（%4），合计应缴 %5 元。付清的幼儿不发通知。")
                              .arg(m_run.periodText(),
                                   m_className.isEmpty() ? QStringLiteral("全部班级") : m_className)
                              .arg(m_run.notices.size())
                              .arg(rounds.join(QStringLiteral("，")), total.toFixedText()));
    fillTable(m_lines,
              {QStringLiteral("班级"), QStringLiteral("姓名"), QStringLiteral("学号"), QStringLiteral("手机号"),
               QStringLiteral("应缴"), QStringLiteral("通知"), QStringLiteral("短信内容")},
              rows, {4});
    return true;
}

// Every output calls this first. It loads if needed, says so when the run is empty, and only then
// checks the print right, so an empty run never reaches that check.
bool NoticesDialog::ready()
{
    if (!m_loaded && !load())
        return false;
    if (m_run.notices.empty()) {
        m_ctx.prompter->inform(QStringLiteral("没有欠费的幼儿，没有通知单可发。"));
        return false;
    }
    return permitted(m_ctx, Right::PrintReceipts, windowTitle());
}

// Opens its own connection and records the run along with a text saying where the notices went. If
// opening or recording fails, m_counted stays false: the next output tries again, and the due date
// stays editable.
void NoticesDialog::given(const QString& output)
{
    if (m_counted)
        return;
    Database db(m_ctx.databasePath);
    Status counted = db.open(m_ctx.prompter) ? Status::success() : Status::failure(db.openFailure());
    if (counted)
        counted = recordNotices(db.connection(), m_run, output,
                                activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    if (!counted) {
        m_ctx.prompter->inform(QStringLiteral("通知单已经发出，但没有记到账单上（下次仍算同一次通知）：") +
                               plainReason(counted.message));
        return;
    }
    m_counted = true;
    // From here on the due date and the filter are locked. The two reload lambdas also check
    // m_counted, so the counted run is never rebuilt.
    m_due->setEnabled(false);
    m_chosenOnly->setEnabled(false);
}

QString NoticesDialog::fileStem() const
{
    // An empty period becomes "全部" and an empty class adds no suffix, so with both empty the stem
    // is "缴费通知单_全部".
    return QStringLiteral("缴费通知单_%1%2")
        .arg(m_period.isEmpty() ? QStringLiteral("全部") : m_period,
             m_className.isEmpty() ? QString() : u'_' + m_className);
}

bool NoticesDialog::printNotices()
{
    // Returns false without a message when the context has no printer.
    if (!ready() || !m_ctx.printer)
        return false;
    // The per-page count is read once, before printing, and captured by value into the page
    // lambda.
    const int n = perPage();
    const Status printed = m_ctx.printer->printDocument(windowTitle(), [this, n](QPagedPaintDevice& device) {
        setNoticePage(device);
        return renderNoticePages(device, m_run, n);
    });
    if (!printed) {
        m_ctx.prompter->inform(QStringLiteral("没有打印：") + plainReason(printed.message));
        return false;
    }
    given(QStringLiteral("打印"));
    return true;
}

bool NoticesDialog::savePdf()
{
    if (!ready())
        return false;
    const QString path = chooseOutputFile(m_ctx, QStringLiteral("存为PDF"), fileStem() + QStringLiteral(".pdf"),
                                          QStringLiteral("PDF 文件 (*.pdf)"));
    // An empty path means the choice was cancelled; nothing is written and nothing is counted.
    if (path.isEmpty())
        return false;
    if (const Status saved = saveNoticesPdf(m_run, perPage(), path); !saved) {
        m_ctx.prompter->inform(QStringLiteral("没有存好：") + plainReason(saved.message));
        return false;
    }
    given(QDir::toNativeSeparators(path));
    tellSaved(*m_ctx.prompter, path);
    return true;
}

bool NoticesDialog::saveImages()
{
    if (!ready())
        return false;
    const QString folder = m_ctx.prompter->chooseFolder(QStringLiteral("通知单图片存到哪个文件夹"));
    if (folder.isEmpty())
        return false;
    // The folder is checked as a file in it would be: never the data folder's backups or photos.
    if (const Status fine = checkOutputPath(QDir(folder).filePath(kMessagesFile), {QStringLiteral(".csv")},
                                            m_ctx.programFolder);
        !fine) {
        m_ctx.prompter->inform(QStringLiteral("没有存：") + fine.message);
        return false;
    }
    // Collects the files written. Its size goes both into the record of where the notices went and
    // into the message shown.
    QStringList written;
    if (const Status saved = saveNoticeImages(m_run, folder, &written); !saved) {
        m_ctx.prompter->inform(QStringLiteral("没有存好：") + plainReason(saved.message));
        return false;
    }
    given(QStringLiteral("%1 张图片 → %2").arg(written.size()).arg(QDir::toNativeSeparators(folder)));
    m_ctx.prompter->inform(QStringLiteral("已存 %1 张图片到 %2").arg(written.size()).arg(QDir::toNativeSeparators(folder)));
    return true;
}

bool NoticesDialog::exportMessages()
{
    if (!ready())
        return false;
    const QString path = chooseOutputFile(m_ctx, QStringLiteral("导出短信"), fileStem() + QStringLiteral(".csv"),
                                          QStringLiteral("CSV 文件 (*.csv)"));
    if (path.isEmpty())
        return false;
    if (const Status saved = writeNoticeMessages(m_run, path); !saved) {
        m_ctx.prompter->inform(QStringLiteral("没有导出：") + plainReason(saved.message));
        return false;
    }
    given(QDir::toNativeSeparators(path));
    QString said = QStringLiteral("已导出 %1 条短信。").arg(m_run.notices.size());
    // Reports how many texts writeNoticeMessages shortened, so the user can check the message
    // settings.
    if (m_run.messagesShortened > 0)
        said += QStringLiteral("其中 %1 条超过 70 字，已去掉园名或截短，请检查设置中的短信文字。").arg(m_run.messagesShortened);
    m_ctx.prompter->inform(said);
    return true;
}

} // namespace shouju
