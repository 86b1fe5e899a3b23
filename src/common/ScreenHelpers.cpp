/*
 * Gives screens shared widget chores: showing a window in front, reporting a saved file, closing
 * on Escape, and building and filling tables and drop-downs. Each function works only on the
 * widgets it is given and keeps no state between calls.
 */
#include "common/ScreenHelpers.h"

#include "common/Prompter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QUrl>
#include <QShortcut>
#include <QTableWidget>

#include <QComboBox>
#include <QWidget>

namespace shouju {

void showScreen(QWidget* screen, Qt::WindowModality modality)
{
    if (!screen)
        return;
    // A shown window is hidden only when its modality has to change. Otherwise show, raise and
    // activateWindow just bring it forward.
    if (screen->windowModality() != modality) {
        screen->hide();
        screen->setWindowModality(modality);
    }
    screen->show();
    screen->raise();
    screen->activateWindow();
}

void tellSaved(Prompter& prompter, const QString& path)
{
    const QFileInfo file(path);
    // Only a yes from the prompter opens anything, and what opens is the containing folder
    // (absolutePath), not the file itself.
    if (prompter.askYesNo(QStringLiteral("已经保存"),
                          QStringLiteral("已经保存到 %1\n\n现在打开它所在的文件夹吗？")
                              .arg(QDir::toNativeSeparators(file.absoluteFilePath()))))
        QDesktopServices::openUrl(QUrl::fromLocalFile(file.absolutePath()));
}

void closeOnEscape(QWidget* window)
{
    // The shortcut is a child of window, so it lives as long as the window. WindowShortcut makes
    // Escape act only while that window is active.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, window, &QWidget::close);
}

void writeClassEntries(QComboBox* box, const QStringList& classes)
{
    // Changing or adding items can change the edit text, so the typed text is saved here and put
    // back at the end. Entries beyond classes.size() are left as they were.
    const QString typed = box->currentText();
    for (int i = 0; i < classes.size(); ++i) {
        if (i < box->count())
            box->setItemText(i, classes[i]);
        else
            box->addItem(classes[i]);
    }
    box->setEditText(typed);
}

QTableWidget* newReadOnlyTable(QWidget* parent, const QString& objectName)
{
    auto* table = new QTableWidget(parent);
    table->setObjectName(objectName);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->hide();
    return table;
}

void fillTable(QTableWidget* table, const QStringList& headers, const std::vector<QStringList>& rows,
               const QList<int>& numberColumns)
{
    // clear() drops the old items and header labels before the new sizes are set. A row with fewer
    // cells than headers leaves its remaining cells empty.
    table->clear();
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < rows[std::size_t(r)].size(); ++c) {
            auto* item = new QTableWidgetItem(rows[std::size_t(r)][c]);
            // numberColumns holds column indexes. For example, {2} right-aligns the third cell of
            // every row.
            if (numberColumns.contains(c))
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    table->resizeColumnsToContents();
}

} // namespace shouju
