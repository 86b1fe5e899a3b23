/*
 * A fixed-layout settings window whose controls are placed in twips, converted to pixels from the
 * screen's logical DPI. load() fills the controls from the settings file, opens the database into
 * m_db and records the shown values in m_readValues as the baseline that lets Escape close the
 * window. save() writes each value back, logs the ones that changed and locks the form. The login
 * switch is not part of save(): setLoginRequired writes it to the database at once, after a
 * permission check, a check for accounts still on the published password and, on a server, an
 * administrator login. Errors gather in m_errors and logPending() flushes them to the log file.
 */
#include "screens/access/SettingsForm.h"

#include <algorithm>

#include "core/data/ConnInfo.h"
#include "ui/Permission.h"

#include "core/base/AppContext.h"
#include "core/base/Clock.h"
#include "core/base/ErrLog.h"
#include "core/base/Prompter.h"
#include "core/base/Settings.h"
#include "core/data/Database.h"
#include "core/data/PlainReason.h"
#include "core/stores/AccountStore.h"
#include "core/stores/ActivityLog.h"
#include "core/text/NumberText.h"
#include "core/text/TextUtil.h"
#include "screens/access/NoticeSettingsDialog.h"
#include "screens/access/PasswordChange.h"
#include "screens/access/PrintCalibrationScreen.h"
#include "ui/LockInputControls.h"
#include "ui/ScreenHelpers.h"
#include "ui/ScreenRegistry.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>

#include <cmath>
#include <functional>
#include <tuple>

namespace shouju {

namespace {

// Classes typed one per line become the list's own form, each followed by "※".
// The class list as stored: each name followed by "※", typed on one line
// or on lines of their own; tabs, blanks around a name and empty names dropped.
QString classListText(const QString& typed)
{
    // Splits into lines, then on ※, dropping tabs and carriage returns and trimming each name;
    // e.g. "大一班\n 大二班※※" gives "大一班※大二班※".
    QString list;
    for (const QString& line : typed.split(QLatin1Char('\n')))
        for (QString name : line.split(QStringLiteral("※"))) {
            name.remove(QLatin1Char('\t')).remove(QLatin1Char('\r'));
            name = name.trimmed();
            if (!name.isEmpty())
                list += name + QStringLiteral("※");
        }
    return list;
}

// Used both as the window's object name and as the source tag of its error-log entries.
const QString kTag = QStringLiteral("SetupForm");
// Stored in the same ※-separated form as the class list and split by splitClassList() for the font
// combo.
const QString kFontList =
    QStringLiteral("宋体※黑体※微软雅黑※仿宋※楷体※隶书※幼圆※楷体※粗宋※Arial※Tahoma※Verdana※"
                   "Times New Roman※Helvetica※Comic Sans MS※Lucida Grande※Georgia※");

// Where a value of the settings file lives.
struct SettingPlace
{
    // The section is held by reference, so a place may only be made from a section string that
    // outlives it.
    const QString& section;
    QString key;
};

} // namespace

const QStringList& SettingsForm::fontNames()
{
    // Built on the first call and shared afterwards.
    static const QStringList names = splitClassList(kFontList);
    return names;
}

SettingsForm::SettingsForm(AppContext& ctx, ScreenRegistry& screens, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_screens(screens)
{
    setObjectName(kTag);
    setWindowTitle(QStringLiteral("软件设置"));
    // Converts twips (1440 per inch) to pixels; at 96 dpi k is 1/15, so the 8220 × 7965 twip
    // window becomes 548 × 531 px.
    const double k = logicalDpiX() / 1440.0;
    auto px = [k](double twips) { return qRound(twips * k); };
    auto place = [&](QWidget* w, double x, double y, double width, double height) {
        w->setGeometry(px(x), px(y), px(width), px(height));
    };
    // Every control is placed absolutely, so the size is fixed to keep them where the design puts
    // them.
    setFixedSize(px(8220), px(7965));
    // Escape closes the form unless something typed is not saved yet.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    // Escape closes only when the shown values equal those read at load or at the last save; with
    // unsaved edits it does nothing. The login switch is not compared because it is written at
    // once.
    connect(escape, &QShortcut::activated, this, [this] {
        if (shownValues() == m_readValues)
            close();
    });

    // Sizes the label to its text before moving it, so only its top-left corner comes from the
    // design.
    auto label = [&](int index, const QString& text, double x, double y) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QStringLiteral("Label1_%1").arg(index));
        l->adjustSize();
        l->move(px(x), px(y));
        return l;
    };
    // Boxes are kept in m_text under their design index, which load() and save() rely on; no box
    // is made for index 9, and shownValues() tolerates the empty slot.
    auto textBox = [&](int index, double x, double y, double width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("Text1_%1").arg(index));
        place(e, x, y, width, 270);
        m_text[static_cast<std::size_t>(index)] = e;
        return e;
    };
    QFont small = font();
    small.setPointSizeF(9);
    // Set on the window before the children are made, so every later control inherits 9 pt unless
    // it sets its own font.
    setFont(small); // the design's boxes are 270 twips high

    label(1, QStringLiteral("单据标题"), 600, 480);
    textBox(2, 1440, 480, 2055);
    // The blanks of these two captions leave room for the box. They are as wide
    // as the office's Song face makes them (half a character) only in a
    // fixed-pitch CJK face; in a proportional one "mm" would hide under the box.
    QFont halfWidthBlanks(QStringLiteral("Noto Sans Mono CJK SC"));
    halfWidthBlanks.setPointSizeF(9);
    for (const auto& [index, caption, y] : {std::tuple{0, QStringLiteral("打印上边距        mm"), 360},
                                            std::tuple{9, QStringLiteral("打印左边距        mm"), 780}}) {
        QLabel* l = label(index, caption, 3960, y);
        l->setFont(halfWidthBlanks);
        l->adjustSize();
    }
    textBox(0, 4920, 360, 615);
    textBox(1, 4920, 720, 615);
    // Captions and boxes stack 480 twips apart: for i = 2 the row sits at y = 2160.
    const char16_t* unitCaptions[] = {u"单位文字1", u"单位文字2", u"电话文字", u"地址文字"};
    for (int i = 0; i < 4; ++i) {
        label(2 + i, QString::fromUtf16(unitCaptions[i]), 600, 1200 + 480 * i);
        textBox(3 + i, 1440, 1200 + 480 * i, 4335);
    }
    label(6, QStringLiteral("会计人员"), 600, 3240);
    textBox(7, 1440, 3240, 1455);
    label(7, QStringLiteral("收款人员"), 3480, 3240);
    textBox(8, 4320, 3240, 1455);
    label(17, QStringLiteral("对象名称"), 6120, 3240);
    m_objectName = new QLineEdit(this);
    m_objectName->setObjectName(QStringLiteral("DuiXian"));
    place(m_objectName, 6960, 3240, 855, 270);

    const double titleX[] = {600, 1680, 2760, 3840, 4920, 6120};
    // Box 15 is skipped here because m_text[15] is the font-size box; load() and save() use the
    // same six indices.
    const int titleBoxes[] = {10, 11, 12, 13, 14, 16};
    const int titleLabels[] = {10, 11, 12, 13, 14, 16};
    for (int i = 0; i < 6; ++i) {
        label(titleLabels[i], QStringLiteral("格标题%1").arg(i + 1), titleX[i], 3840);
        textBox(titleBoxes[i], titleX[i], 4080, 1020);
    }
    label(8, QStringLiteral("班级设置(每一个班级名字用“※”隔开，如 班级名1※班级名2※)"), 600, 4680);
    m_classes = new QPlainTextEdit(this);
    m_classes->setObjectName(QStringLiteral("Text1_9"));
    m_classes->setTabChangesFocus(true); // a tab is no part of a class name, and the keyboard must get past the box
    place(m_classes, 600, 4920, 5175, 855);

    label(15, QStringLiteral("单据字体（常用：微软雅黑、黑体、宋体、隶书、楷体、新宋体）"), 600, 6120);
    m_font = new QComboBox(this);
    m_font->setObjectName(QStringLiteral("fontText"));
    m_font->setEditable(true);
    // The combo is editable so any installed font name can be typed. NoInsert keeps typed names
    // out of the list, and with no completer the text is not completed to a listed name.
    m_font->setInsertPolicy(QComboBox::NoInsert);
    m_font->setCompleter(nullptr);
    QFont song(QStringLiteral("宋体"));
    song.setPointSizeF(10.5);
    m_font->setFont(song);
    place(m_font, 600, 6360, 1215, 330);
    label(19, QStringLiteral("字号大小（ 如 12 ）"), 2160, 6480);
    textBox(15, 3960, 6390, 495);
    label(18, QStringLiteral("边框线宽度（ 数字 如 1 ）"), 600, 6840);
    textBox(17, 600, 7080, 495);
    m_dotted = new QCheckBox(QStringLiteral("使用虚线"), this);
    m_dotted->setObjectName(QStringLiteral("XuXianCheck1"));
    place(m_dotted, 1680, 7080, 1095, 255);
    // In the free space between the line width and 保存.
    auto* methodsCaption = new QLabel(QStringLiteral("收款方式（用“|”隔开）"), this);
    methodsCaption->setObjectName(QStringLiteral("payMethodsTitle"));
    place(methodsCaption, 2880, 6840, 2160, 240);
    m_payMethods = new QLineEdit(this);
    m_payMethods->setObjectName(QStringLiteral("payMethods"));
    m_payMethods->setToolTip(QStringLiteral("开收据时可选的收款方式，第一个是默认的，如 现金|微信|支付宝|银行转账|其他"));
    place(m_payMethods, 2880, 7080, 2160, 270);
    m_login = new QCheckBox(QStringLiteral("启用登录验证"), this);
    m_login->setObjectName(QStringLiteral("showlogin"));
    place(m_login, 6360, 4920, 1455, 255);

    QFont buttonFont(QStringLiteral("微软雅黑"));
    m_save = new QPushButton(QStringLiteral("保         存"), this);
    m_save->setObjectName(QStringLiteral("Save"));
    m_save->setFont(buttonFont);
    place(m_save, 5160, 6720, 2655, 540);
    auto* password = new QPushButton(QStringLiteral("修改密码"), this);
    password->setObjectName(QStringLiteral("dcButton1"));
    password->setFont(buttonFont);
    place(password, 6600, 5280, 1215, 300);
    // Beside the form's own controls, in the free space under 修改密码.
    auto* importOld = new QPushButton(QStringLiteral("导入旧数据…"), this);
    importOld->setObjectName(QStringLiteral("importLegacy"));
    importOld->setFont(buttonFont);
    importOld->setToolTip(QStringLiteral("把以前的收费程序的数据文件 ysu.dat（Access 格式）转换过来"));
    place(importOld, 6360, 5760, 1455, 300);
    connect(importOld, &QPushButton::clicked, this, &SettingsForm::importRequested);
    auto* backups = new QPushButton(QStringLiteral("备份与恢复…"), this);
    backups->setObjectName(QStringLiteral("backupRestore"));
    backups->setFont(buttonFont);
    place(backups, 6360, 6180, 1455, 300);
    connect(backups, &QPushButton::clicked, this, &SettingsForm::backupRequested);
    auto* activity = new QPushButton(QStringLiteral("操作记录…"), this);
    activity->setObjectName(QStringLiteral("activityLogButton"));
    activity->setFont(buttonFont);
    place(activity, 6360, 4500, 1455, 300);
    connect(activity, &QPushButton::clicked, this, &SettingsForm::activityLogRequested);
    auto* calibration = new QPushButton(QStringLiteral("打印校准…"), this);
    calibration->setObjectName(QStringLiteral("printCalibrationButton"));
    calibration->setFont(buttonFont);
    calibration->setToolTip(QStringLiteral("每台打印机把收据印在套打纸上的位置：偏移、缩放、连续纸，和打印测试页"));
    place(calibration, 6360, 2220, 1455, 300);
    connect(calibration, &QPushButton::clicked, this, [this] {
        // A new screen is made on each click and deleted when it closes.
        auto* screen = new PrintCalibrationScreen(m_ctx, this);
        screen->setAttribute(Qt::WA_DeleteOnClose);
        // This form is modal: the calibration must be too, or it could not be used.
        showScreen(screen, Qt::ApplicationModal);
    });
    auto* notices = new QPushButton(QStringLiteral("通知与公示…"), this);
    notices->setObjectName(QStringLiteral("noticeSettingsButton"));
    notices->setFont(buttonFont);
    notices->setToolTip(QStringLiteral("缴费通知单和短信的文字、收款码图片，收费公示的依据和投诉电话"));
    place(notices, 6360, 1800, 1455, 300);
    connect(notices, &QPushButton::clicked, this, [this] {
        // Runs modally on the stack and blocks until the dialog is closed.
        NoticeSettingsDialog dialog(m_ctx, this);
        dialog.exec();
    });
    auto* users = new QPushButton(QStringLiteral("用户管理…"), this);
    users->setObjectName(QStringLiteral("usersButton"));
    users->setFont(buttonFont);
    place(users, 6360, 2640, 1455, 300);
    connect(users, &QPushButton::clicked, this, &SettingsForm::usersRequested);
    // Beside the switch: what the program is without it.
    m_login->setToolTip(QStringLiteral("不启用时不用登录，每个人都按管理员使用程序（可以做所有操作）。"));

    // In the free line above the warning: which store the program works on (set in 设置.ini, [数据库] 服务器).
    m_store = new QLabel(this);
    m_store->setObjectName(QStringLiteral("storeInUse"));
    QFont storeFont(QStringLiteral("宋体"));
    storeFont.setPointSize(9);
    m_store->setFont(storeFont);
    place(m_store, 480, 7395, 4600, 240);

    QLabel* warning =
        label(20, QStringLiteral("注意:建议按默认值设置最佳,字体与字号改变可能导致显示不全"), 480, 7680);
    QFont warningFont(QStringLiteral("宋体"));
    warningFont.setPointSize(9);
    warningFont.setBold(true);
    warning->setFont(warningFont);
    warning->setStyleSheet(QStringLiteral("color: red;"));
    warning->adjustSize();

    m_save->setToolTip(QStringLiteral("保存后立即生效：收据、列表等窗口下次打开时就用新的设置；"
                                      "“对象名称”在下次启动程序时用于主菜单。"));
    connect(m_save, &QPushButton::clicked, this, &SettingsForm::save);
    connect(m_login, &QCheckBox::clicked, this, &SettingsForm::setLoginRequired);
    connect(password, &QPushButton::clicked, this, [this] {
        // The password screen comes from the registry and can be absent, in which case the click
        // does nothing; load() refreshes it before it is shown.
        auto* change = m_screens.get<PasswordChange>(QStringLiteral("PwdEdit"));
        if (!change)
            return;
        change->load();
        // This form is modal: the password change must be too, or it could not be typed in.
        showScreen(change, Qt::ApplicationModal);
    });
}

SettingsForm::~SettingsForm() = default;

void SettingsForm::load()
{
    if (m_ctx.usesServer()) {
        QString why;
        // For a server, shows host:port/dbname, with localhost and 5432 when these are missing; a
        // connection string that cannot be parsed is shown as is.
        const auto info = parseConnInfo(m_ctx.serverConnInfo, &why);
        const QString where = info ? QStringLiteral("%1:%2/%3")
                                         .arg(connInfoValue(*info, QStringLiteral("host"), QStringLiteral("localhost")),
                                              connInfoValue(*info, QStringLiteral("port"), QStringLiteral("5432")),
                                              connInfoValue(*info, QStringLiteral("dbname")))
                                   : m_ctx.serverConnInfo;
        m_store->setText(QStringLiteral("数据：数据库服务器 ") + where);
    } else {
        m_store->setText(QStringLiteral("数据：本机文件 ") + QDir::toNativeSeparators(m_ctx.databasePath));
    }
    // A deep data folder would push the file's name out of the line: keep both ends.
    m_store->setToolTip(m_store->text());
    // The full text goes to the tooltip first; the label then keeps both ends within the width
    // that place() gave it.
    m_store->setText(m_store->fontMetrics().elidedText(m_store->text(), Qt::ElideMiddle, m_store->width()));
    // Cleared first so that calling load() again does not repeat the font list.
    m_font->clear();
    m_font->addItems(fontNames());
    const QString path = m_ctx.settingsPath;
    auto read = [&](const QString& section, const QString& key) {
        return ReadSetting(section, key, path);
    };
    using namespace setting;
    m_text[2]->setText(read(kMain, kTitle));
    m_text[3]->setText(read(kMain, kUnit1));
    m_text[4]->setText(read(kMain, kUnit2));
    m_text[5]->setText(read(kMain, kPhone));
    m_text[6]->setText(read(kMain, kAddress));
    m_text[7]->setText(read(kMain, kAccountant));
    m_text[8]->setText(read(kMain, kPayee));
    const int titleBoxes[] = {10, 11, 12, 13, 14, 16};
    for (int i = 0; i < 6; ++i)
        m_text[static_cast<std::size_t>(titleBoxes[i])]->setText(read(kTable, columnTitle(i + 1)));
    m_text[15]->setText(read(kMain, kFontSize));
    m_font->setEditText(read(kMain, kFontName));
    m_text[17]->setText(read(kMain, kLineWidth));
    // A missing or non-numeric value reads as 0, so the box starts unchecked.
    const double dotted = numberValue(read(kMain, kDotted)).value_or(0);
    // The same reading the print form uses: dotted only for the number 1.
    m_dotted->setChecked(dotted == 1);
    m_text[0]->setText(read(kMain, kTopMargin));
    m_text[1]->setText(read(kMain, kLeftMargin));
    m_classes->setPlainText(read(kMain, kClasses));
    m_objectName->setText(read(kMain, kObjectName));
    // Filled from payMethods() instead of the raw setting, and shown joined by "|".
    m_payMethods->setText(payMethods(m_ctx.settingsPath).join(u'|'));

    // The database is opened here and kept for setLoginRequired; a failure is recorded for the
    // log, and loading goes on.
    m_db = std::make_unique<Database>(m_ctx.databasePath);
    if (!m_db->open(m_ctx.prompter))
        m_errors.fail(m_db->openFailure());
    const auto login = numberValue(m_ctx.showLogin);
    // Read from the context, not the file: checked only when the value is a number that rounds to
    // 1, e.g. "1.2" checks it and "2" does not.
    m_login->setChecked(login && std::lround(*login) == 1);
    // The baseline that the Escape shortcut compares against.
    m_readValues = shownValues();
    logPending();
}

QStringList SettingsForm::shownValues() const
{
    QStringList values;
    // Order is fixed: all m_text slots (empty for a missing box), then classes, object name, pay
    // methods, font and dotted. The list only serves to test equality.
    for (const QLineEdit* box : m_text)
        values << (box ? box->text() : QString());
    values << m_classes->toPlainText() << m_objectName->text() << m_payMethods->text() << m_font->currentText()
           << (m_dotted->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
    return values;
}

void SettingsForm::setLoginRequired(bool required)
{
    // Runs from clicked, so the box has already toggled; each refusal puts it back with signals
    // blocked.
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("登录验证设置"))) {
        const QSignalBlocker quiet(m_login);
        m_login->setChecked(!required);
        return;
    }
    // A login that the published password opens protects nothing: a new one first.
    if (required && m_db && m_db->reopen(nullptr) && AccountStore(m_db->connection()).publishedPasswordValid()) {
        {
            const QSignalBlocker quiet(m_login);
            m_login->setChecked(false);
        }
        m_ctx.prompter->inform(QStringLiteral("还有账户在用初始密码 580317。请先为它设置新密码，再启用登录验证。"));
        if (auto* change = m_screens.get<PasswordChange>(QStringLiteral("PwdEdit"))) {
            change->load();
            showScreen(change, Qt::ApplicationModal);
        }
        return;
    }
    const QString value = required ? QStringLiteral("1") : QStringLiteral("0");
    // On a server only an administrator's login switches it: without one in this run, the administrator
    // logs in here for this change.
    AccountProof proof = m_ctx.loginProof;
    // Only an empty proof on a server connection that reopens asks for a login; a local file is
    // written with whatever proof the run holds.
    if (proof.empty() && m_db && m_db->isServer() && m_db->reopen(nullptr)) {
        const QString name = trimBlanks(m_ctx.prompter->askText(QStringLiteral("登录验证设置"),
                                                                QStringLiteral("在服务器上，这要由管理员来做。管理员的用户名：")));
        const QString password =
            name.isEmpty() ? QString() : m_ctx.prompter->askPassword(QStringLiteral("登录验证设置"), QStringLiteral("密码："));
        // An empty name skips the check and uses a default outcome.
        const LoginOutcome checked = name.isEmpty() ? LoginOutcome{}
                                                    : AccountStore(m_db->connection()).login(name, password, m_ctx.clock->now());
        // Accepted only for an administrator whose password need not be changed first; anything
        // else restores the box and stops.
        if (checked.kind != LoginOutcome::Accepted || checked.account.mustChange ||
            checked.account.role != role::kAdministrator) {
            const QSignalBlocker quiet(m_login);
            m_login->setChecked(!required);
            m_ctx.prompter->inform(QStringLiteral("登录验证设置没有保存：需要管理员的用户名和密码。"));
            return;
        }
        proof = checked.proof;
    }
    // The write runs under the proof's account, so the store can check who switched it.
    const auto write = [&] {
        AccountStore accounts(m_db->connection());
        accounts.actAs(proof);
        return accounts.setShowLogin(value);
    };
    // When the database cannot be reopened, the failure carries the server's open error or the
    // missing-file message instead.
    const Status written =
        m_db && m_db->reopen(nullptr)
            ? write()
            : Status::failure(ErrFileNotFound, m_db && m_db->isServer()
                                                   ? m_db->openFailure().description
                                                   : Database::missingFileMessage(m_ctx.databasePath));
    // On failure the box goes back, the reason is shown and the error is logged at once.
    if (!written) {
        if (m_db)
            m_db->dropIfServer();
        // The box shows what the database holds, not what was wished for.
        m_login->setChecked(!required);
        m_ctx.prompter->inform(QStringLiteral("登录验证设置没有保存：") + plainReason(written.message));
        m_errors.fail(written);
        logPending();
        return;
    }
    // The context changes only after the database accepted the value, and the change is entered in
    // the activity log.
    m_ctx.showLogin = value;
    logActivity(m_ctx.databasePath, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser),
                {required ? QStringLiteral("启用登录验证") : QStringLiteral("关闭登录验证"), 0, QString()});
}

bool SettingsForm::save()
{
    if (!permitted(m_ctx, Right::Settings, QStringLiteral("保存设置")))
        return false;
    using namespace setting;
    // Each value is written to its section and key in this order. Pay methods drop empty entries,
    // e.g. "现金||微信|" becomes "现金|微信".
    const std::vector<std::pair<SettingPlace, QString>> values = {
        {{kMain, kTitle}, m_text[2]->text()},
        {{kMain, kUnit1}, m_text[3]->text()},
        {{kMain, kUnit2}, m_text[4]->text()},
        {{kMain, kPhone}, m_text[5]->text()},
        {{kMain, kAddress}, m_text[6]->text()},
        {{kMain, kAccountant}, m_text[7]->text()},
        {{kMain, kPayee}, m_text[8]->text()},
        {{kMain, kObjectName}, m_objectName->text()},
        {{kTable, columnTitle(1)}, m_text[10]->text()},
        {{kTable, columnTitle(2)}, m_text[11]->text()},
        {{kTable, columnTitle(3)}, m_text[12]->text()},
        {{kTable, columnTitle(4)}, m_text[13]->text()},
        {{kTable, columnTitle(5)}, m_text[14]->text()},
        {{kTable, columnTitle(6)}, m_text[16]->text()},
        {{kMain, kFontSize}, m_text[15]->text()},
        {{kMain, kFontName}, m_font->currentText()},
        {{kMain, kLineWidth}, m_text[17]->text()},
        {{kMain, kDotted}, m_dotted->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
        {{kMain, kTopMargin}, m_text[0]->text()},
        {{kMain, kLeftMargin}, m_text[1]->text()},
        {{kMain, kClasses}, classListText(m_classes->toPlainText())},
        {{kMain, kPayMethods}, m_payMethods->text().split(u'|', Qt::SkipEmptyParts).join(u'|')},
    };
    QStringList failed;
    QStringList changed;
    // Each old value is read before writing. A failed write does not stop the rest; a change is
    // logged only when the old value differs from the new one with its outer blanks trimmed.
    for (const auto& [field, value] : values) {
        const QString before = ReadSetting(field.section, field.key, m_ctx.settingsPath);
        if (!WriteSetting(field.section, field.key, value, m_ctx.settingsPath))
            failed << field.key;
        else if (before != value.trimmed())
            changed << QStringLiteral("%1: %2 → %3").arg(field.key, before, value);
    }
    // Successful changes are logged even when other values failed to write.
    if (!changed.isEmpty())
        logActivity(m_ctx.databasePath, activityStamp(m_ctx.clock->now(), m_ctx.loggedInUser),
                    {QStringLiteral("修改设置"), 0, changed.join(QStringLiteral("；"))});
    // After a partial failure the form stays editable and m_readValues keeps its old baseline, so
    // Escape still refuses to close.
    if (!failed.isEmpty()) {
        const QString message =
            QStringLiteral("设置没有全部保存，这些值没有写入：") + failed.join(QStringLiteral("、"));
        m_ctx.prompter->inform(message);
        m_errors.fail(ErrFileAccess, message + QStringLiteral(" (") + m_ctx.settingsPath + u')');
        logPending();
        return false;
    }
    // Inputs are locked and Save disabled, so the form saves once per opening.
    LockInputControls(this);
    setWindowTitle(QStringLiteral("已经保存成功，重开软件生效。"));
    m_save->setText(QStringLiteral("保存成功"));
    m_save->setEnabled(false);
    // The menu's captions are made at the start; everything else is read when a window opens.
    if (std::any_of(changed.cbegin(), changed.cend(),
                    [](const QString& line) { return line.startsWith(setting::kObjectName + QStringLiteral(": ")); }))
        m_ctx.prompter->inform(QStringLiteral("已保存。新的“对象名称”在下次启动程序时用于主菜单；其余设置在下次打开收据、列表等窗口时生效。"));
    // New baseline, so Escape closes the saved form.
    m_readValues = shownValues();
    logPending();
    return true;
}

void SettingsForm::logPending()
{
    // Written and then cleared, so an entry is not logged twice.
    ErrLog(m_ctx.logPath, kTag, m_errors, m_ctx.clock->now());
    m_errors.clear();
}

void SettingsForm::closeEvent(QCloseEvent* event)
{
    // Pending errors are flushed and the database held since load() is released before the window
    // closes.
    logPending();
    m_db.reset();
    event->accept();
}

} // namespace shouju
