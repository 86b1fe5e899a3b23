/*
 * A dialog that adds a child to the register or edits one, with a photo, and from there opens the
 * child's leaving, class change and payment history. The constructor only builds the controls;
 * load() must run before use, since it opens the database and chooses the mode from
 * m_ctx.currentChildId. An id of 1 or more shows that child; otherwise the form gets a proposed
 * student number and today's date. save() writes the controls back through ChildStore, then locks
 * the form and enables the per-child buttons. Each action gathers its errors in m_errors, and
 * logPending() writes them to the log under kTag.
 */
#include "screens/children/ChildEditor.h"

#include "screens/children/LeaveDialog.h"
#include "screens/children/PaymentHistoryScreen.h"
#include "ui/Permission.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/stores/ChildStay.h"
#include "core/stores/ClassMoves.h"
#include "core/stores/ChildStore.h"
#include "core/stores/PhotoStore.h"
#include "core/text/DateText.h"
#include "core/text/TextUtil.h"
#include "ui/LockInputControls.h"
#include "ui/ScreenHelpers.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace shouju {

namespace {

// Serves both as the dialog's object name and as the tag its errors are logged under.
const QString kTag = QStringLiteral("youEdit");
// The photo label, the placeholder and the bound a loaded photo is scaled into all use this one
// size.
const QSize kPhotoSize(150, 190);

// Shown until a photo is loaded: a plain silhouette.
QPixmap placeholderPicture()
{
    // The head is centred at x 75, the middle of the 150-wide picture. The body runs from y 118 to
    // 208, past the 190 height, so its rounded bottom is cut off by the edge and only the
    // shoulders show.
    QPixmap picture(kPhotoSize);
    picture.fill(QColor(236, 240, 244));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(180, 190, 200));
    p.drawEllipse(QPointF(75, 70), 32, 36);
    p.drawRoundedRect(QRectF(25, 118, 100, 90), 45, 45);
    return picture;
}

} // namespace

// Every per-child button starts disabled, and load() or save() enables them once a stored child
// exists.
ChildEditor::ChildEditor(AppContext& ctx, QWidget* parent) : QDialog(parent), m_ctx(ctx)
{
    setObjectName(kTag);
    auto* outer = new QHBoxLayout(this);
    auto* form = new QGridLayout;
    outer->addLayout(form, 1);

    const QStringList captions = {QStringLiteral("姓    名："),
                                  QStringLiteral("学    号："),
                                  QStringLiteral("户    籍："),
                                  QStringLiteral("家    长："),
                                  QStringLiteral("电    话："),
                                  QStringLiteral("身 份 证："),
                                  QStringLiteral("入学时间(格式2000-01-01)"),
                                  QStringLiteral("家庭地址："),
                                  QStringLiteral("备    注：")};
    // Labels are numbered in the order they are created, not by caption. The first two captions
    // get Label1_0 and Label1_1, then the class and sex labels get Label1_2 and Label1_3, so the
    // third caption gets Label1_4.
    int labelIndex = 0;
    auto label = [&](const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QStringLiteral("Label1_%1").arg(labelIndex++));
        return l;
    };
    // The row is counted apart from i because two rows are slipped in after the student number.
    // The third text box (i = 2) therefore lands on grid row 4.
    int row = 0;
    // The nine boxes follow the captions in order, and load() and recordFromControls() index
    // m_text in that same order.
    for (int i = 0; i < 9; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Text1_%1").arg(i));
        edit->setMinimumWidth(260);
        m_text[static_cast<std::size_t>(i)] = edit;
        form->addWidget(label(captions[i]), row, 0);
        form->addWidget(edit, row++, 1);
        if (i == 1) { // class and sex follow the student number
            m_class = new QComboBox(this);
            m_class->setObjectName(QStringLiteral("banji"));
            // The class can be typed freely. NoInsert keeps a typed name out of the list, and with
            // no completer, typing is not finished off to an existing class.
            m_class->setEditable(true);
            m_class->setInsertPolicy(QComboBox::NoInsert);
            m_class->setCompleter(nullptr);
            form->addWidget(label(QStringLiteral("班    级：")), row, 0);
            form->addWidget(m_class, row++, 1);
            m_male = new QRadioButton(QStringLiteral("男"), this);
            m_male->setObjectName(QStringLiteral("Option1_0"));
            m_female = new QRadioButton(QStringLiteral("女"), this);
            m_female->setObjectName(QStringLiteral("Option1_1"));
            // The group makes the two buttons exclusive. Neither starts checked, so the sex can
            // stay empty.
            auto* group = new QButtonGroup(this);
            group->addButton(m_male);
            group->addButton(m_female);
            auto* sex = new QHBoxLayout;
            sex->addWidget(m_male);
            sex->addWidget(m_female);
            sex->addStretch();
            form->addWidget(label(QStringLiteral("性    别：")), row, 0);
            form->addLayout(sex, row++, 1);
        }
    }

    // Under the register's own boxes: the day the child left, if it did.
    m_leave = new QLineEdit(this);
    m_leave->setObjectName(QStringLiteral("leaveDate"));
    m_leave->setPlaceholderText(QStringLiteral("在园时不填"));
    m_leave->setToolTip(QStringLiteral("离园的日期（格式2000-01-01）：这一天以后开始的期间不再生成应收"));
    form->addWidget(label(QStringLiteral("离园日期：")), row, 0);
    form->addWidget(m_leave, row++, 1);

    auto* side = new QVBoxLayout;
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image1"));
    m_image->setFixedSize(kPhotoSize);
    m_image->setFrameShape(QFrame::Box);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setPixmap(placeholderPicture());
    side->addWidget(m_image, 0, Qt::AlignHCenter);
    side->addWidget(label(QStringLiteral("选择头象文件：")));
    auto* browse = new QPushButton(QStringLiteral("浏览"), this);
    browse->setObjectName(QStringLiteral("Command1"));
    m_imgUrl = new QLineEdit(this);
    m_imgUrl->setObjectName(QStringLiteral("imgUrl"));
    auto* photoRow = new QHBoxLayout;
    photoRow->addWidget(m_imgUrl);
    photoRow->addWidget(browse);
    side->addLayout(photoRow);
    side->addStretch();
    // Beside the editor's own controls: what this child has paid.
    m_history = new QPushButton(QStringLiteral("缴费记录"), this);
    m_history->setObjectName(QStringLiteral("paymentHistoryButton"));
    m_history->setEnabled(false);
    side->addWidget(m_history);
    m_leaveButton = new QPushButton(QStringLiteral("离园…"), this);
    m_leaveButton->setObjectName(QStringLiteral("leaveChildButton"));
    m_leaveButton->setToolTip(QStringLiteral("离园：作废以后的应收，按本园规则退保育费和伙食费，开退费收据"));
    m_leaveButton->setEnabled(false);
    side->addWidget(m_leaveButton);
    m_classButton = new QPushButton(QStringLiteral("调班…"), this);
    m_classButton->setObjectName(QStringLiteral("changeClassButton"));
    m_classButton->setToolTip(QStringLiteral("从某一天起转到另一个班：以后开始的期间的应收按新班的收费标准"));
    m_classButton->setEnabled(false);
    side->addWidget(m_classButton);
    m_save = new QPushButton(QStringLiteral("保         存"), this);
    m_save->setObjectName(QStringLiteral("Save"));
    m_save->setMinimumHeight(40);
    side->addWidget(m_save);
    outer->addLayout(side);

    for (QPushButton* button : findChildren<QPushButton*>())
        button->setAutoDefault(false); // Enter in a box does not save
    connect(browse, &QPushButton::clicked, this, &ChildEditor::choosePhoto);
    connect(m_save, &QPushButton::clicked, this, &ChildEditor::save);
    // The dialog only runs if its own load succeeds. load() reruns either way, so the screen shows
    // whatever the leaving changed.
    connect(m_leaveButton, &QPushButton::clicked, this, [this] {
        LeaveDialog dialog(m_ctx, m_childId, this);
        if (dialog.load())
            dialog.exec();
        load();
    });
    connect(m_classButton, &QPushButton::clicked, this, &ChildEditor::changeClass);
    // The history screen is created here and deleted when it cannot load this child.
    connect(m_history, &QPushButton::clicked, this, [this] {
        auto* history = new PaymentHistoryScreen(m_ctx);
        if (history->load(m_childId))
            showScreen(history, Qt::ApplicationModal);
        else
            history->deleteLater();
    });
}

ChildEditor::~ChildEditor() = default;

// The per-child buttons are switched off first, so if the child cannot be found they stay off.
// Each call opens a fresh Database in place of the earlier one.
void ChildEditor::load()
{
    setWindowTitle(m_ctx.objectName + QStringLiteral("管理（新增）"));
    const QStringList classes = splitClassList(
        ReadSetting(setting::kMain, setting::kClasses, m_ctx.settingsPath));
    writeClassEntries(m_class, classes);

    m_db = std::make_unique<Database>(m_ctx.databasePath);
    // The outcome of opening is not checked here; save() opens the database again when it is not
    // open.
    m_db->open(m_ctx.prompter);
    m_isEditMode = m_ctx.currentChildId >= 1;
    m_childId = 0;
    m_history->setEnabled(false);
    m_leaveButton->setEnabled(false);
    m_classButton->setEnabled(false);
    ChildStore store(m_db->connection());
    if (m_isEditMode) {
        const auto child = store.load(m_ctx.currentChildId);
        if (!child) {
            m_ctx.prompter->inform(QStringLiteral("没找到此ID"));
            if (store.errors().pending())
                m_errors.fail(store.errors().last());
            logPending();
            return;
        }
        // This pointer order must match the captions and m_text, one field per box.
        const QString* values[] = {&child->XinName,      &child->XieHao, &child->HuJi,
                                   &child->JiaZhangName, &child->tel,    &child->ShengDate,
                                   &child->StartDate,    &child->add,    &child->BeiZhu};
        for (std::size_t i = 0; i < m_text.size(); ++i)
            m_text[i]->setText(*values[i]);
        m_class->setEditText(child->BanJi);
        m_imgUrl->setText(child->imgUrl);
        m_leave->setText(child->LeaveDate);
        if (!child->imgUrl.isEmpty())
            showPhoto(child->imgUrl);
        m_childId = m_ctx.currentChildId;
        m_history->setEnabled(true);
    m_leaveButton->setEnabled(true);
    m_classButton->setEnabled(true);
        m_leaveButton->setEnabled(true);
        m_classButton->setEnabled(true);
        if (child->sex == QStringLiteral("男"))
            m_male->setChecked(true);
        else if (child->sex == QStringLiteral("女"))
            m_female->setChecked(true);
    } else {
        // The proposed number is remembered so that save() can tell whether the clerk kept it or
        // typed another.
        m_proposedNumber = store.nextXieHao();
        m_text[1]->setText(m_proposedNumber);
        // The start-date box defaults to the clock's current date.
        m_text[6]->setText(FormatDateTimeText(m_ctx.clock->now(), 2));
        // Indices 1 and 6 are left alone, because they were just filled with the proposed number
        // and the date.
        for (int i : {0, 2, 3, 4, 5, 7, 8})
            m_text[static_cast<std::size_t>(i)]->clear();
        m_imgUrl->clear();
        m_leave->clear();
    }
    if (store.errors().pending())
        m_errors.fail(store.errors().last());
    logPending();
}

// The stored name is resolved in the photo folder. An empty path or an unreadable image only logs
// an error, leaving the placeholder or earlier photo in place. KeepAspectRatio fits the image
// inside 150×190: for example, a 300×300 image becomes 150×150.
void ChildEditor::showPhoto(const QString& storedName)
{
    const QString path = photos::pathInFolder(m_ctx.photoFolder(), storedName);
    QImageReader reader(path);
    const QImage image = path.isEmpty() ? QImage() : reader.read();
    if (image.isNull()) {
        m_errors.fail(ErrFileNotFound, QStringLiteral("照片不能显示：") + storedName);
        return; // the picture shown stays
    }
    m_image->setPixmap(
        QPixmap::fromImage(image.scaled(kPhotoSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// A cancelled choice returns an empty path and changes nothing. After an import, the box holds the
// stored name from importPhoto, not the chosen path, and that stored name is what save() records.
void ChildEditor::choosePhoto()
{
    const QString path = m_ctx.prompter->chooseFile(
        QString(), QStringLiteral("图片文件 (*.jpg *.jpeg *.png *.bmp *.gif);;所有文件 (*)"));
    if (!path.isEmpty()) {
        QString stored;
        if (const Status imported = photos::importPhoto(path, m_ctx.photoFolder(), &stored); !imported) {
            m_ctx.prompter->inform(QStringLiteral("照片没有载入：") + imported.message);
            m_errors.fail(imported);
        } else {
            m_imgUrl->setText(stored);
            showPhoto(stored);
        }
    }
    logPending();
}

// Only the leaving date is trimmed; the other boxes are taken as typed. When neither sex button is
// checked, the sex is saved as empty.
ChildRecord ChildEditor::recordFromControls() const
{
    ChildRecord r;
    QString* fields[] = {&r.XinName,   &r.XieHao,    &r.HuJi, &r.JiaZhangName, &r.tel,
                         &r.ShengDate, &r.StartDate, &r.add,  &r.BeiZhu};
    for (std::size_t i = 0; i < m_text.size(); ++i)
        *fields[i] = m_text[i]->text();
    r.BanJi = m_class->currentText();
    r.sex = m_male->isChecked()     ? QStringLiteral("男")
            : m_female->isChecked() ? QStringLiteral("女")
                                    : QString();
    r.imgUrl = m_imgUrl->text();
    r.LeaveDate = m_leave->text().trimmed();
    return r;
}

// The checks run in order before anything is written: the right to edit, a parseable leaving date,
// an open database, and the same-name question for a new child. Each refusal returns false with
// the form left editable.
bool ChildEditor::save()
{
    if (!permitted(m_ctx, Right::EditRegister, QStringLiteral("保存幼儿")))
        return false;
    // A leaving day that reads as no day would bill the child on.
    if (const QString leave = m_leave->text().trimmed(); !leave.isEmpty() && !parseDayText(leave)) {
        m_ctx.prompter->inform(QStringLiteral("没有保存：离园日期“%1”不是一个日期（格式2000-01-01）。").arg(leave));
        m_leave->setFocus();
        return false;
    }
    // The database is opened again when load() failed to open it, or when an earlier failed save
    // dropped it.
    if (!m_db || !m_db->isOpen()) {
        m_db = std::make_unique<Database>(m_ctx.databasePath);
        if (!m_db->open(m_ctx.prompter)) {
            m_ctx.prompter->inform(QStringLiteral("没有保存：") + plainReason(m_db->openFailure().description));
            return false;
        }
    }
    ChildStore store(m_db->connection());
    // A name already in the register (a receipt's save registers its child):
    // a second child of that name only when the clerk means it.
    if (!m_isEditMode && !trimBlanks(m_text[0]->text()).isEmpty()) {
        // Choosing "否" turns the editor onto the existing record: its id becomes the current child
        // and load() shows it, and nothing is saved.
        if (const auto existing = store.findByName(m_text[0]->text())) {
            const bool addAnyway = m_ctx.prompter->askYesNo(
                QStringLiteral("名册中已有这个名字"),
                QStringLiteral("名册中已经有一位“%1”。\n\n仍要再新增一位同名的%2吗？\n\n选“否”：打开已有的记录。")
                    .arg(trimBlanks(m_text[0]->text()), m_ctx.objectName.isEmpty() ? QStringLiteral("幼儿")
                                                                                     : m_ctx.objectName));
            if (!addAnyway) {
                m_ctx.currentChildId = *existing;
                load();
                return false;
            }
        }
    }
    // One stamp, taken before the save, carries the time and user for this save.
    const ActivityStamp stamp = activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser);
    // The student number the program proposed (not one typed) may have been
    // taken by another computer since: the save then takes the next free one.
    const QString number = trimBlanks(m_text[1]->text());
    // Suppose 0123 was proposed and left as is, but another computer saved 0123 first.
    // saveNewProposed then stores the next free number and reports it in taken, say 0124. A number
    // the clerk typed goes through the plain save instead.
    const bool proposed = !m_isEditMode && !number.isEmpty() && number == m_proposedNumber;
    QString taken;
    const SaveOutcome outcome = proposed ? store.saveNewProposed(recordFromControls(), &stamp, &taken)
                                         : store.save(m_isEditMode ? m_ctx.currentChildId : 0, recordFromControls(),
                                                      &stamp);
    if (outcome.kind == SaveOutcome::NotFound) {
        m_ctx.prompter->inform(QStringLiteral("没找到此ID"));
        return false;
    }
    if (outcome.kind == SaveOutcome::Failed) {
        m_ctx.prompter->inform(QStringLiteral("没有保存：") + plainReason(outcome.message));
        m_errors.fail(ErrDatabase, outcome.message);
        logPending();
        m_db->dropIfServer(); // the next save connects anew
        return false;
    }
    if (proposed && taken != number) {
        m_text[1]->setText(taken);
        m_ctx.prompter->inform(QStringLiteral("学号 %1 刚刚被另一台电脑用了，保存为学号 %2。").arg(number, taken));
    }
    // The id is put into the context so a later load() shows this child. Locking the inputs and
    // disabling Save keep a second click from saving again.
    m_ctx.currentChildId = outcome.id;
    m_childId = outcome.id;
    LockInputControls(this);
    m_history->setEnabled(true);
    m_leaveButton->setEnabled(true);
    m_classButton->setEnabled(true);
    setWindowTitle(QStringLiteral("已经保存成功"));
    m_save->setText(QStringLiteral("保存成功"));
    m_save->setEnabled(false);
    logPending();
    return true;
}

// Writes every error gathered since the last call, then clears them, so each error is logged only
// once. Every action ends with this call.
void ChildEditor::logPending()
{
    ErrLog(m_ctx.logPath, kTag, m_errors, m_ctx.clock->now());
    m_errors.clear();
}

void ChildEditor::keyPressEvent(QKeyEvent* event)
{
    // Escape never throws the typed record away: the editor closes by its
    // close box, through its close steps.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Closing logs what is still pending and releases the database connection before the dialog goes.
void ChildEditor::closeEvent(QCloseEvent* event)
{
    logPending();
    m_db.reset();
    event->accept();
}

// This needs a stored child, because m_childId stays 0 until a load or save provides one, and it
// uses the connection opened by load(). The day defaults to today. After the move, load() shows
// the class as it now stands.
bool ChildEditor::changeClass()
{
    if (m_childId == 0 || !permitted(m_ctx, Right::EditRegister, QStringLiteral("调班")))
        return false;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("changeClass"));
    dialog.setWindowTitle(QStringLiteral("调班"));
    auto* form = new QFormLayout(&dialog);
    QComboBox* to = newClassBox(&dialog, m_ctx.settingsPath, QStringLiteral("newClass"));
    form->addRow(QStringLiteral("转到"), to);
    QDateEdit* day = newDayBox(&dialog, QStringLiteral("changeDay"), m_ctx.clock->now().date());
    form->addRow(QStringLiteral("从这一天起"), day);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const Status changed = stay::changeClass(m_db->connection(), m_childId, to->currentText(), day->date(),
                                             activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser));
    if (!changed) {
        m_ctx.prompter->inform(QStringLiteral("没有调班：") + plainReason(changed.message));
        return false;
    }
    load();
    return true;
}

} // namespace shouju
