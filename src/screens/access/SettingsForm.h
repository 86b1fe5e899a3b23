#pragma once

#include "core/base/Result.h"

#include <QWidget>

#include <array>
#include <memory>

class QCheckBox;
class QLabel;
class QComboBox;
class QLineEdit;
class QPushButton;
class QPlainTextEdit;

namespace shouju {

struct AppContext;
class Database;
class ScreenRegistry;

// Edits the settings file and switches the login on or off.
class SettingsForm : public QWidget
{
    Q_OBJECT
public:
    SettingsForm(AppContext& ctx, ScreenRegistry& screens, QWidget* parent = nullptr);
    ~SettingsForm() override;

    void load();
    // Writes every value; false, after saying which could not be written, when one failed.
    bool save();
    void setLoginRequired(bool required);

    static const QStringList& fontNames();

signals:
    // "导入旧数据…": the frame converts an office's old database (it closes
    // every screen first, this one included).
    void importRequested();
    // "备份与恢复…": the frame opens the backup screen.
    void backupRequested();
    // "操作记录…": the frame opens the activity log.
    void activityLogRequested();
    // "用户管理…": the frame opens the accounts.
    void usersRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void logPending();
    // Every value the form shows, to tell whether anything was changed since it was read or saved.
    QStringList shownValues() const;
    QStringList m_readValues;

    AppContext& m_ctx;
    ScreenRegistry& m_screens;
    std::unique_ptr<Database> m_db;
    ActionErrors m_errors;

    std::array<QLineEdit*, 18> m_text{}; // Text1 by index; index 9 is the class list
    QPlainTextEdit* m_classes = nullptr;
    QLineEdit* m_objectName = nullptr;
    QLineEdit* m_payMethods = nullptr;
    QComboBox* m_font = nullptr;
    QCheckBox* m_dotted = nullptr;
    QCheckBox* m_login = nullptr;
    QPushButton* m_save = nullptr;
    QLabel* m_store = nullptr;
};

} // namespace shouju
