#pragma once

#include <QStringList>
#include <Qt>

#include <vector>

class QComboBox;
class QDate;
class QDateEdit;
class QHBoxLayout;
class QPushButton;
class QString;
class QTableWidget;
class QWidget;

namespace shouju {

// Moves a window into its screen's available area (and makes it smaller
// where it may be), so that no part opens below the taskbar or off the screen.
void fitOnScreen(QWidget* window);

// Shows a screen in front with the given modality (a shown window cannot change it, so it is hidden first).
void showScreen(QWidget* screen, Qt::WindowModality modality);

// Says where a file was saved, and opens its folder when the clerk asks.
void tellSaved(class Prompter& prompter, const QString& path);

// Escape closes the window, as its title bar's button does (for windows that hold no unsaved input).
void closeOnEscape(QWidget* window);

// Writes the classes over a drop-down's entries from its start, keeping the typed text.
void writeClassEntries(QComboBox* box, const QStringList& classes);

// A drop-down of the office's classes (from the settings file), after a first entry when one is given.
QComboBox* newClassBox(QWidget* owner, const QString& settingsPath, const QString& objectName,
                       const QString& first = {});
// A term typed or chosen (2026-秋, 2027-春): the one asked for, the one after it and the one before.
QComboBox* newTermBox(QWidget* owner, const QString& objectName, const QString& termKey);
// A day typed or picked from a calendar, shown as 2026-09-01.
QDateEdit* newDayBox(QWidget* owner, const QString& objectName, const QDate& day);

// A push button with its name and tooltip, added to a row of buttons.
QPushButton* addButton(QWidget* owner, QHBoxLayout* row, const QString& caption, const QString& name,
                       const QString& tip);
// A table of lines to read: no editing, whole lines selected, no row numbers.
QTableWidget* newReadOnlyTable(QWidget* parent, const QString& objectName);
// Puts headers and rows into a table, the number columns right-aligned, the columns sized to their texts;
// amounts and the date column sort by value when the table sorts.
void fillTable(QTableWidget* table, const QStringList& headers, const std::vector<QStringList>& rows,
               const QList<int>& numberColumns, int dateColumn = -1);

} // namespace shouju
