#include "common/MessageBoxPrompter.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace shouju {

namespace {

// The window a box belongs to: the screen in front, or when the user is in
// another program, the screen that is still shown.
QWidget* dialogParent()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->isWindow() && !top->inherits("QMenu"))
            return top;
    return nullptr;
}

// Message boxes carry the program's name, as the office's old program's did.
const QString kMessageTitle = QStringLiteral("收费收据管理");

} // namespace

void MessageBoxPrompter::inform(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, kMessageTitle, text, QMessageBox::Ok, dialogParent());
    box.exec();
}

bool MessageBoxPrompter::askYesNo(const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Yes | QMessageBox::No, dialogParent());
    return box.exec() == QMessageBox::Yes;
}

QString MessageBoxPrompter::chooseFile(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(dialogParent(), title, QString(), filter);
}

QString MessageBoxPrompter::chooseSaveFile(const QString& title, const QString& proposedName,
                                           const QString& filter)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getSaveFileName(dialogParent(), title,
                                        QDir(folder).filePath(proposedName), filter);
}

} // namespace shouju
