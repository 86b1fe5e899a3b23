/*
 * Keeps at most one live widget per screen name, built by the registered factory on first open and
 * forgotten when it closes. Entries are guarded pointers, so a deleted screen reads as absent.
 */
#include "ui/ScreenRegistry.h"

#include <QEvent>

namespace shouju {

QWidget* ScreenRegistry::open(const QString& name)
{
    // A live screen is returned as it is; a name with no factory gives null.
    if (QWidget* existing = m_screens.value(name).data())
        return existing;
    const auto factory = m_factories.find(name);
    if (factory == m_factories.end())
        return nullptr;
    QWidget* created = (*factory)();
    created->setObjectName(name);
    created->setAttribute(Qt::WA_DeleteOnClose);
    created->installEventFilter(this);
    m_screens.insert(name, created);
    return created;
}

bool ScreenRegistry::eventFilter(QObject* watched, QEvent* event)
{
    // On Close the entry is dropped at once while WA_DeleteOnClose deletes the widget later; the
    // event still goes on to the base filter.
    if (event->type() == QEvent::Close) {
        for (auto it = m_screens.begin(); it != m_screens.end(); ++it) {
            if (it.value() == watched) {
                m_screens.erase(it);
                break;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void ScreenRegistry::unload(const QStringList& order)
{
    for (const QString& name : order) {
        QPointer<QWidget> screen = m_screens.take(name);
        if (!screen)
            continue;
        screen->hide();
        delete screen.data();
    }
}

} // namespace shouju
