/*
 * Implements the prompter with Qt dialogs, each parented to the window dialogParent finds so it
 * stays over the right screen. Cancelled text prompts and file dialogs give an empty string. The
 * folder and save choosers remember the last folder between calls, and progress keeps one dialog
 * open from its first call until done reaches total.
 */
#include "ui/MessageBoxPrompter.h"

#include <algorithm>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>

namespace shouju {

namespace {

// The window a box belongs to: the screen in front, or when the user is in
// another program, the screen that is still shown.
QWidget* dialogParent()
{
    // A modal window in front wins, then the active window, then the first visible top-level
    // window that is not a menu; with none, the box has no parent.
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

QString MessageBoxPrompter::askText(const QString& title, const QString& label)
{
    bool ok = false;
    const QString text = QInputDialog::getText(dialogParent(), title, label, QLineEdit::Normal, QString(), &ok);
    // Cancel gives an empty string, the same as an accepted empty entry.
    return ok ? text : QString();
}

QString MessageBoxPrompter::askPassword(const QString& title, const QString& label)
{
    bool ok = false;
    const QString text = QInputDialog::getText(dialogParent(), title, label, QLineEdit::Password, QString(), &ok);
    return ok ? text : QString();
}

QString MessageBoxPrompter::chooseFile(const QString& title, const QString& filter)
{
    return QFileDialog::getOpenFileName(dialogParent(), title, QString(), filter);
}

QString MessageBoxPrompter::chooseFolder(const QString& title)
{
    QString folder = m_lastFolder;
    // The remembered folder is used only if it still exists as a directory; Documents and then the
    // home folder are the fallbacks.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    const QString chosen = QFileDialog::getExistingDirectory(dialogParent(), title, folder);
    if (!chosen.isEmpty())
        m_lastFolder = chosen;
    return chosen;
}

QString MessageBoxPrompter::chooseSaveFile(const QString& title, const QString& proposedName,
                                           const QString& filter)
{
    // The last folder used, else Documents, else home: never the folder the program happened to start in.
    QString folder = m_lastFolder;
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QDir::homePath();
    QString chosenFilter;
    const QString path = QFileDialog::getSaveFileName(dialogParent(), title, QDir(folder).filePath(proposedName),
                                                      filter, &chosenFilter);
    if (path.isEmpty())
        return path;
    // The folder is remembered as soon as a path is chosen.
    m_lastFolder = QFileInfo(path).absolutePath();
    // With no filter reported, the first entry of the filter list decides the extension.
    return withChosenExtension(path, chosenFilter.isEmpty() ? filter.section(QStringLiteral(";;"), 0, 0)
                                                            : chosenFilter);
}

QString withChosenExtension(const QString& path, const QString& chosenFilter)
{
    // A path that already has a suffix is kept as typed.
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch match = pattern.match(chosenFilter);
    // The first *.ext pattern in the filter is appended: "report" with "CSV 文件 (*.csv)" becomes
    // "report.csv"; a filter with no such pattern leaves the path alone.
    return match.hasMatch() ? path + u'.' + match.captured(1) : path;
}

bool MessageBoxPrompter::progress(const QString& label, qint64 done, qint64 total)
{
    // Reaching the total closes the dialog; total 0 closes it on the first call, and a negative
    // total never does.
    if (total >= 0 && done >= total) {
        delete m_progress.data();
        return true;
    }
    if (!m_progress) {
        m_progress = new QProgressDialog(label, QStringLiteral("取消"), 0, 0, dialogParent());
        m_progress->setWindowTitle(kMessageTitle);
        m_progress->setWindowModality(Qt::ApplicationModal);
        m_progress->setMinimumDuration(0);
    }
    // The bar counts in thousandths of the whole, so that any number of rows
    // fits its int range and the bar stands where the count does.
    m_progress->setMaximum(total > 0 ? 1000 : 0);
    m_progress->setValue(total > 0 ? int(std::clamp<qint64>(done, 0, total) * 1000 / total) : 0);
    m_progress->setLabelText(total > 0 ? QStringLiteral("%1\n%2 / %3").arg(label).arg(done).arg(total) : label);
    // Events are processed here so the dialog paints and a Cancel click registers during the
    // caller's loop.
    QApplication::processEvents();
    // False tells the caller the user cancelled.
    return !m_progress->wasCanceled();
}

} // namespace shouju
