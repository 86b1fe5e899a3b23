/*
 * Drives the receipt screens of a real frame window started on a temporary data folder, with the
 * fake printer hooked into the context. Helpers find widgets by object name through the frame's
 * screen registry, and send them mouse clicks and key events as a user would. The database helpers
 * open their own connection to the same store file, to seed children or read one number back.
 * openList and lines read the receipt list once its search has ended.
 */
#include "support/ReceiptFixture.h"

#include "ui/ListScreen.h"
#include "ui/ScreenRegistry.h"

#include "core/data/Database.h"
#include "screens/receipts/ReceiptEditor.h"
#include "screens/receipts/ReceiptPrintForm.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <QSqlQuery>
#include <QtTest>

namespace shouju::test {

ReceiptFixture::ReceiptFixture()
{
    // The printer goes into the context before the frame is built from it.
    data.ctx.printer = &printer;
    frame = std::make_unique<FrameWindow>(data.ctx);
    frame->start();
}

ReceiptFixture::~ReceiptFixture() = default;

ReceiptEditor* ReceiptFixture::newReceipt()
{
    // Clicks the main menu button and returns whatever the registry now holds as "edit".
    auto* button = frame->findChild<QPushButton*>(QStringLiteral("Comm1_0"));
    QTest::mouseClick(button, Qt::LeftButton);
    return editor();
}

ReceiptEditor* ReceiptFixture::editor() const
{
    // qobject_cast gives null when no screen has that name or it is of another type.
    return qobject_cast<ReceiptEditor*>(frame->screens().find(QStringLiteral("edit")));
}

ReceiptPrintForm* ReceiptFixture::printForm() const
{
    return qobject_cast<ReceiptPrintForm*>(frame->screens().find(QStringLiteral("showform")));
}

void ReceiptFixture::type(const QString& objectName, const QString& text)
{
    QWidget* screen = editor();
    auto* edit = screen->findChild<QLineEdit*>(objectName);
    // Falls back to the line edit of an editable combo box with that name.
    if (!edit) {
        if (auto* combo = screen->findChild<QComboBox*>(objectName))
            edit = combo->lineEdit();
    }
    QVERIFY2(edit, qPrintable(objectName));
    // The old text is cleared through a key event, so the editor's handlers see the change as they
    // would from a user.
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    typeInto(edit, text);
}

void typeInto(QWidget* widget, const QString& text)
{
    // Key events carrying the text, as an input method delivers Chinese.
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character beyond the basic plane comes as its surrogate pair.
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString c = text.sliced(i, width);
        i += width - 1;
        // Key_unknown carrying text makes the widget insert the text instead of acting on a key
        // code.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, c);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, c);
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

QString ReceiptFixture::text(const QString& objectName) const
{
    if (auto* edit = editor()->findChild<QLineEdit*>(objectName))
        return edit->text();
    if (auto* combo = editor()->findChild<QComboBox*>(objectName))
        return combo->currentText();
    // Returns a placeholder naming the widget instead of an empty string, so a failed comparison
    // shows which name was missing.
    return QStringLiteral("<no %1>").arg(objectName);
}

void ReceiptFixture::click(const QString& objectName)
{
    // Editor and print form both have a backEdit: the one on a visible screen is meant.
    QPushButton* button = nullptr;
    // Screens are tried in this order and hidden ones are skipped, so a same-named button on a
    // hidden screen is never clicked; the first match wins.
    for (QWidget* screen : {static_cast<QWidget*>(editor()), static_cast<QWidget*>(printForm()),
                            static_cast<QWidget*>(frame.get())}) {
        if (screen && screen->isVisible() && !button)
            button = screen->findChild<QPushButton*>(objectName);
    }
    QVERIFY2(button, qPrintable(objectName));
    QTest::mouseClick(button, Qt::LeftButton);
}

void ReceiptFixture::addChild(const QString& name, const QString& initials, const QString& className)
{
    Database db(data.ctx.databasePath);
    QVERIFY(db.open(nullptr));
    QSqlQuery query(db.connection());
    // Writes the child directly with SQL, bypassing the screens.
    query.prepare(QStringLiteral("insert into you (XinName, XinNamePY, BanJi) values (?, ?, ?)"));
    query.addBindValue(name);
    query.addBindValue(initials);
    query.addBindValue(className);
    QVERIFY(query.exec());
}

int ReceiptFixture::count(const QString& sql) const
{
    Database db(data.ctx.databasePath);
    if (!db.open(nullptr))
        return -1;
    QSqlQuery query(db.connection());
    // Gives the first column of the first row, or -1 when the store does not open, the query fails
    // or it returns no row.
    return query.exec(sql) && query.next() ? query.value(0).toInt() : -1;
}

ListScreen* openList(ReceiptFixture& f)
{
    f.click(QStringLiteral("Comm1_1"));
    auto* list = qobject_cast<ListScreen*>(f.frame->screens().find(QStringLiteral("danList")));
    // qWaitFor gives up after its default timeout; a search still running then gives null.
    if (list && !QTest::qWaitFor([list] { return !list->isSearching(); }))
        return nullptr;
    return list;
}

QStringList lines(const ListScreen* list)
{
    QStringList found;
    // Takes the display text of column 0 of each row.
    for (int row = 0; row < list->model()->rowCount(); ++row)
        found << list->model()->index(row, 0).data().toString();
    return found;
}

} // namespace shouju::test
