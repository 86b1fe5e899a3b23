#include "common/ScreenHelpers.h"

#include <QComboBox>
#include <QWidget>

namespace shouju {

void showScreen(QWidget* screen, Qt::WindowModality modality)
{
    if (!screen)
        return;
    if (screen->windowModality() != modality) {
        screen->hide();
        screen->setWindowModality(modality);
    }
    screen->show();
    screen->raise();
    screen->activateWindow();
}

void writeClassEntries(QComboBox* box, const QStringList& classes)
{
    const QString typed = box->currentText();
    for (int i = 0; i < classes.size(); ++i) {
        if (i < box->count())
            box->setItemText(i, classes[i]);
        else
            box->addItem(classes[i]);
    }
    box->setEditText(typed);
}

} // namespace shouju
