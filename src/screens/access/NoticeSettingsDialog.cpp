/*
 * Lets the user edit the texts and options of the payment notices and the fee publication, each
 * field bound to a settings section and key. addField creates a line edit, loads its stored value
 * and records it in m_fields, and save later walks m_fields to write every box back. The three
 * message boxes are also kept in m_messages, so countCharacters can show the longest message
 * against kMessageLength as the user types.
 */
#include "screens/access/NoticeSettingsDialog.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/Prompter.h"
#include "core/base/Rights.h"
#include "core/base/Settings.h"
#include "core/reports/Notices.h"
#include "core/stores/ActivityLog.h"
#include "ui/Permission.h"
#include "ui/ScreenHelpers.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shouju {

NoticeSettingsDialog::NoticeSettingsDialog(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(QStringLiteral("noticeSettings"));
    setWindowTitle(QStringLiteral("缴费通知与收费公示"));
    auto* outer = new QVBoxLayout(this);
    auto* notices = new QGroupBox(QStringLiteral("缴费通知单"), this);
    auto* form = new QFormLayout(notices);
    const QString fill = QStringLiteral("可用 {学校} {姓名} {班级} {期间} {金额} {期限}，空着用默认的文字");
    // The texts from noticeSettings become the boxes' placeholders; rounds 1 to 3 use indexes 0 to
    // 2 of body and message.
    const NoticeSettings shown = noticeSettings(m_ctx.settingsPath);
    const char16_t* rounds[] = {u"第一次", u"第二次", u"第三次"};
    for (int round = 1; round <= 3; ++round) {
        QLineEdit* box = addField(form, setting::kNotices, setting::noticeText(round),
                                  QString::fromUtf16(rounds[round - 1]) + QStringLiteral("通知文字"),
                                  QStringLiteral("noticeText%1").arg(round), fill);
        box->setPlaceholderText(shown.body[std::size_t(round - 1)]);
    }
    for (int round = 1; round <= 3; ++round) {
        QLineEdit* box = addField(form, setting::kNotices, setting::noticeMessage(round),
                                  QString::fromUtf16(rounds[round - 1]) + QStringLiteral("短信文字"),
                                  QStringLiteral("noticeMessage%1").arg(round), fill);
        box->setPlaceholderText(shown.message[std::size_t(round - 1)]);
        // Only the message boxes go into m_messages and are recounted on each edit; the notice
        // bodies are never counted.
        m_messages.push_back(box);
        connect(box, &QLineEdit::textChanged, this, &NoticeSettingsDialog::countCharacters);
    }
    m_messageNote = new QLabel(this);
    m_messageNote->setObjectName(QStringLiteral("noticeMessageNote"));
    form->addRow(QString(), m_messageNote);
    // The picture's box with a button beside it.
    auto* qr = new QLineEdit(this);
    qr->setObjectName(QStringLiteral("noticeQr"));
    // The picture box is built by hand because it needs a button beside it, but it still goes into
    // m_fields so that save checks and writes it.
    qr->setText(ReadSetting(setting::kNotices, setting::kNoticeQr, m_ctx.settingsPath));
    qr->setToolTip(QStringLiteral("印在每张通知单右上角的收款二维码（PNG 或 JPG），可空着"));
    m_fields.push_back({setting::kNotices, setting::kNoticeQr, qr});
    auto* choose = new QPushButton(QStringLiteral("选择…"), this);
    choose->setObjectName(QStringLiteral("chooseNoticeQr"));
    auto* qrRow = new QHBoxLayout;
    qrRow->addWidget(qr, 1);
    qrRow->addWidget(choose);
    form->addRow(QStringLiteral("收款码图片"), qrRow);
    connect(choose, &QPushButton::clicked, this, [this, qr] {
        const QString file =
            m_ctx.prompter->chooseFile(QStringLiteral("收款码图片"), QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp)"));
        // An empty choice leaves the box unchanged.
        if (!file.isEmpty())
            qr->setText(file);
    });
    // addField returns the box, so its width can be limited in the same statement.
    addField(form, setting::kNotices, setting::kNoticeDueDays, QStringLiteral("缴费期限（天）"),
             QStringLiteral("noticeDueDays"), QStringLiteral("通知单上的缴费期限默认是今天之后几天（空着为 7 天）"))
        ->setMaximumWidth(80);
    outer->addWidget(notices);

    auto* publication = new QGroupBox(QStringLiteral("收费公示"), this);
    auto* pform = new QFormLayout(publication);
    addField(pform, setting::kPublication, setting::kPublicationBasis, QStringLiteral("收费依据"),
             QStringLiteral("publicationBasis"), QStringLiteral("物价部门的批准文件，如 ××价费〔2024〕1号"));
    addField(pform, setting::kPublication, setting::kPublicationScope, QStringLiteral("收费范围"),
             QStringLiteral("publicationScope"), QStringLiteral("适用于全部班级的收费对象（空着为“全园幼儿”）"));
    addField(pform, setting::kPublication, setting::kComplaintPhone, QStringLiteral("投诉电话"),
             QStringLiteral("complaintPhone"), QStringLiteral("价格或教育主管部门的投诉电话"));
    addField(pform, setting::kPublication, setting::kPublicationNote, QStringLiteral("公示说明"),
             QStringLiteral("publicationNote"), QStringLiteral("印在公示末尾的一段说明，可空着"));
    outer->addWidget(publication);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Save)->setObjectName(QStringLiteral("saveNoticeSettings"));
    buttons->button(QDialogButtonBox::Save)->setText(QStringLiteral("保存"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Called once so the note is filled before any edit.
    countCharacters();
    resize(720, sizeHint().height());
}

QLineEdit* NoticeSettingsDialog::addField(QFormLayout* form, const QString& section, const QString& key,
                                          const QString& caption, const QString& objectName, const QString& tip)
{
    auto* box = new QLineEdit(this);
    box->setObjectName(objectName);
    box->setToolTip(tip);
    // The box starts with the stored value, and its entry in m_fields is what save uses to write
    // it back.
    box->setText(ReadSetting(section, key, m_ctx.settingsPath));
    form->addRow(caption, box);
    m_fields.push_back({section, key, box});
    return box;
}

// Fills each message with fixed sample values and the unit setting, using the placeholder when a
// box is empty, and reports the longest result against kMessageLength.
void NoticeSettingsDialog::countCharacters()
{
    // The longest a message gets with a name of three characters and a four-figure amount.
    const NoticeFields sample{ReadSetting(setting::kMain, setting::kUnit1, m_ctx.settingsPath).trimmed(),
                              QStringLiteral("张小明"),
                              QStringLiteral("大一班"),
                              QStringLiteral("2026年10月"),
                              QStringLiteral("1500.00"),
                              QStringLiteral("2026年10月15日")};
    int longest = 0;
    for (const QLineEdit* box : m_messages)
        longest = std::max(
            longest, int(fillNoticeText(box->text().isEmpty() ? box->placeholderText() : box->text(), sample).size()));
    // A length of exactly kMessageLength still counts as within the limit.
    m_messageNote->setText(longest <= kMessageLength
                               ? QStringLiteral("短信最长约 %1 字（不超过 %2 字）").arg(longest).arg(kMessageLength)
                               : QStringLiteral("短信最长约 %1 字，超过 %2 字：发出时先去掉园名，仍超过就截短")
                                     .arg(longest)
                                     .arg(kMessageLength));
}

// Checks the permission, then the picture, and only then writes. It returns false when refused,
// when the picture can't be read or when any write fails, and in each case the dialog stays open.
bool NoticeSettingsDialog::save()
{
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("保存设置")))
        return false;
    // A non-empty picture path must load as an image before anything is written, so a bad path
    // saves no field at all.
    for (const Field& field : m_fields)
        if (field.key == setting::kNoticeQr && !field.box->text().trimmed().isEmpty() &&
            QImage(field.box->text().trimmed()).isNull()) {
            m_ctx.prompter->inform(QStringLiteral("收款码图片读不出来：") + field.box->text().trimmed());
            return false;
        }
    QStringList changed;
    QStringList failed;
    for (const Field& field : m_fields) {
        // Each box is written trimmed even when unchanged; only keys whose stored text differs are
        // logged, as old → new.
        const QString before = ReadSetting(field.section, field.key, m_ctx.settingsPath);
        const QString value = field.box->text().trimmed();
        if (!WriteSetting(field.section, field.key, value, m_ctx.settingsPath))
            failed << field.key;
        else if (before != value)
            changed << QStringLiteral("%1: %2 → %3").arg(field.key, before, value);
    }
    // Changes that were written are logged even when other keys failed.
    if (!changed.isEmpty())
        logActivity(m_ctx.databasePath, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser),
                    {QStringLiteral("修改设置"), 0, changed.join(QStringLiteral("；"))});
    if (!failed.isEmpty()) {
        m_ctx.prompter->inform(QStringLiteral("设置没有全部保存，这些值没有写入：") + failed.join(QStringLiteral("、")));
        return false;
    }
    return true;
}

} // namespace shouju
