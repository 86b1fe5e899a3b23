#pragma once

#include "core/base/Result.h"
#include "core/stores/ReceiptStore.h"

#include <QDialog>

#include <array>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

namespace shouju {

struct AppContext;
class ChildLookupModel;
class Database;
class ScreenRegistry;

// The receipt editor, drawn as a copy of the paper receipt.
class ReceiptEditor : public QDialog
{
    Q_OBJECT
public:
    ReceiptEditor(AppContext& ctx, ScreenRegistry& screens, QWidget* parent = nullptr);
    ~ReceiptEditor() override;

    // Fills the screen for the current receipt id: a new receipt for 0, else that receipt.
    void load();
    // Saves through the receipt store, then shows the saved receipt in the print form.
    // False when nothing was saved (the editor stays as it is).
    bool SaveReceipt();

    bool isEditMode() const { return m_isEditMode; }
    bool loadDone() const { return m_loadDone; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildScreen();
    void runLookup(const QString& text);
    void chooseChild(const QModelIndex& index);
    void hideLookup();
    // The name box's Enter: the highlighted (else the first) child of the look-up.
    void chooseFirstChild();
    // For a new receipt of a child the office bills: the fee boxes get what
    // its open bills still ask, and the line under the form says so.
    void proposeOwed();
    void recomputeTotal();
    void updateCapital(const QString& total);
    ReceiptRecord recordFromControls() const;
    void saveAndPrint();
    void voidThis();
    void reverseThis();
    void showInPrintForm();
    // A voided or reversed receipt is shown, not edited.
    void setClosed(const QString& why);
    void logPending();

    AppContext& m_ctx;
    ScreenRegistry& m_screens;
    std::unique_ptr<Database> m_db;
    ActionErrors m_errors;
    bool m_isEditMode = false;
    bool m_lastSaveFailed = false; // a failed save may still have reached the disk
    QString m_saveKey; // this new receipt's, until its save's outcome is known
    QString m_proposedNumber;      // the number the program proposed for a new receipt
    QString m_childNumber;         // the 学号 of the child picked, where its name is shared
    bool m_loadDone = false;

    QLabel* m_title = nullptr;
    std::array<QLabel*, 4> m_unitLines{};
    QLabel* m_rightText = nullptr;
    std::array<QLabel*, 6> m_columnTitles{};
    QLineEdit* m_name = nullptr;
    QPushButton* m_showAll = nullptr;
    QComboBox* m_class = nullptr;
    std::array<QLineEdit*, 6> m_fees{};
    QLineEdit* m_total = nullptr;
    QLineEdit* m_capital = nullptr;
    CapitalStyle m_capitalStyle = CapitalStyle::Classic;
    QLineEdit* m_remark = nullptr;
    QLineEdit* m_accountant = nullptr;
    QLineEdit* m_payee = nullptr;
    QComboBox* m_payMethod = nullptr;
    QLineEdit* m_txnNo = nullptr;
    QLabel* m_owedLine = nullptr;
    QLineEdit* m_number = nullptr;
    QLineEdit* m_date = nullptr;
    QFrame* m_lookupFrame = nullptr;
    QListView* m_lookupList = nullptr;
    ChildLookupModel* m_lookupModel = nullptr;
    QFrame* m_buttons = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_saveAndPrint = nullptr;
    QPushButton* m_void = nullptr;
    QPushButton* m_reverse = nullptr;
};

} // namespace shouju
