/*
 * Makes the text boxes and drop-downs under a screen read-only and frameless while keeping their
 * text. Drop-downs get an event filter that swallows input and are marked by a locked property, so
 * repeat calls skip them.
 */
#include "ui/LockInputControls.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace shouju {

namespace {

// A locked drop-down keeps its text but opens no list and takes no change.
class ComboLock : public QObject
{
public:
    using QObject::QObject;

protected:
    // Presses, double clicks, keys and wheel turns are eaten; focus, paint and every other event
    // pass on.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }
};

} // namespace

void LockInputControls(QWidget* screen)
{
    if (!screen)
        return;
    for (QWidget* child : screen->findChildren<QWidget*>()) {
        if (auto* combo = qobject_cast<QComboBox*>(child)) {
            // The locked property keeps a second call from stacking another filter.
            if (combo->property("locked").toBool())
                continue;
            combo->setProperty("locked", true);
            if (combo->lineEdit())
                combo->lineEdit()->setReadOnly(true);
            auto* lock = new ComboLock(combo);
            combo->installEventFilter(lock);
            // An editable drop-down's clicks and keys go to its editor, so the filter watches it
            // too.
            if (combo->lineEdit())
                combo->lineEdit()->installEventFilter(lock);
        } else if (auto* line = qobject_cast<QLineEdit*>(child)) {
            // Skipped whatever order findChildren returns, since the drop-down branch already made
            // it read-only.
            if (qobject_cast<QComboBox*>(line->parentWidget()))
                continue; // the drop-down's own editor, handled above
            line->setFrame(false);
            line->setReadOnly(true);
        } else if (auto* text = qobject_cast<QTextEdit*>(child)) {
            text->setFrameShape(QFrame::NoFrame);
            text->setReadOnly(true);
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(child)) {
            plain->setFrameShape(QFrame::NoFrame);
            plain->setReadOnly(true);
        }
    }
}

} // namespace shouju
