#pragma once

#include "core/base/Result.h"
#include "core/print/ReceiptLayout.h"

#include <QWidget>

class QFrame;
class QPushButton;

namespace shouju {

struct AppContext;
class ReceiptView;
class ScreenRegistry;

// Shows a stored receipt as it will be printed, and prints it.
class ReceiptPrintForm : public QWidget
{
    Q_OBJECT
public:
    ReceiptPrintForm(AppContext& ctx, ScreenRegistry& screens, QWidget* parent = nullptr);

    // Lays out the receipt of the current receipt id with the settings of now.
    void load();
    // Prints on the default printer (index 0, the print button; others do nothing).
    // False, after telling the user, when it did not go out.
    bool printAction(int index);
    void exportPdf();
    // Hands the receipt back to the editor for a correction.
    void editAction();

    const ReceiptLayout& layoutModel() const { return m_layout; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString documentName() const;
    QString summaryLine() const; // number, name and total, as the activity log shows them

    AppContext& m_ctx;
    ScreenRegistry& m_screens;
    ActionErrors m_errors;
    ReceiptTexts m_texts;
    ReceiptStatus m_status;
    LayoutSettings m_settings; // as read when the receipt was laid out
    ReceiptLayout m_layout;
    ReceiptView* m_view = nullptr;
    QFrame* m_buttons = nullptr;
    QPushButton* m_print = nullptr;
};

} // namespace shouju
