#pragma once

#include "app/FrameWindow.h"
#include "support/FakeReceiptPrinter.h"
#include "support/TempDataDir.h"

#include <QLineEdit>

#include <memory>

namespace shouju {
class ListScreen;
class ReceiptEditor;
class ReceiptPrintForm;
} // namespace shouju

namespace shouju::test {

// Types text into a widget as the keyboard (or an input method) would.
void typeInto(QWidget* widget, const QString& text);

// A first-started data folder with its frame window, a fake printer, and
// helpers to reach the receipt screens by their names.
class ReceiptFixture
{
public:
    ReceiptFixture();
    ~ReceiptFixture();

    // Presses "新开收据" and returns the editor it opened.
    ReceiptEditor* newReceipt();
    ReceiptPrintForm* printForm() const;
    ReceiptEditor* editor() const;

    // Types into the editor's line edit of that name, replacing its text.
    void type(const QString& objectName, const QString& text);
    QString text(const QString& objectName) const;
    void click(const QString& objectName);

    // Adds children straight into the register.
    void addChild(const QString& name, const QString& initials, const QString& className);
    int count(const QString& sql) const;

    TempDataDir data;
    FakeReceiptPrinter printer;
    std::unique_ptr<FrameWindow> frame;
};

// Opens the receipt list from the main menu and waits for its first search; null when it does not end.
ListScreen* openList(ReceiptFixture& f);
// The texts of a list screen's lines, as shown.
QStringList lines(const ListScreen* list);

} // namespace shouju::test
