#pragma once

#include <QStringList>
#include <Qt>

class QComboBox;
class QWidget;

namespace shouju {

// Shows a screen in front with the given modality (a shown window cannot change it, so it is hidden first).
void showScreen(QWidget* screen, Qt::WindowModality modality);

// Writes the classes over a drop-down's entries from its start, keeping the typed text.
void writeClassEntries(QComboBox* box, const QStringList& classes);

} // namespace shouju
