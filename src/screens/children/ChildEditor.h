#pragma once

#include "core/base/Result.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace shouju {

struct AppContext;
struct ChildRecord;
class Database;

// One child of the register: entered, changed, with a photo.
class ChildEditor : public QDialog
{
    Q_OBJECT
public:
    explicit ChildEditor(AppContext& ctx, QWidget* parent = nullptr);
    ~ChildEditor() override;

    // Fills the screen for the current child id: a new child for 0, else that child.
    void load();
    // False when nothing was saved (the screen stays editable).
    bool save();
    void choosePhoto();
    // Moves the child to another class from a day (asked for).
    bool changeClass();
    bool isEditMode() const { return m_isEditMode; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showPhoto(const QString& storedName);
    ChildRecord recordFromControls() const;
    void logPending();

    AppContext& m_ctx;
    std::unique_ptr<Database> m_db;
    ActionErrors m_errors;
    bool m_isEditMode = false;
    qint64 m_childId = 0; // the stored child the screen shows; 0 before the first save
    QString m_proposedNumber; // the student number the program proposed for a new child

    std::array<QLineEdit*, 9> m_text{};
    QComboBox* m_class = nullptr;
    QRadioButton* m_male = nullptr;
    QRadioButton* m_female = nullptr;
    QLineEdit* m_imgUrl = nullptr;
    QLineEdit* m_leave = nullptr;
    QLabel* m_image = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_history = nullptr;
    QPushButton* m_leaveButton = nullptr;
    QPushButton* m_classButton = nullptr;
};

} // namespace shouju
