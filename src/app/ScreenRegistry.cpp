#include "app/ScreenRegistry.h"

namespace shouju {

QWidget* ScreenRegistry::open(const QString& name)
{
    if (QWidget* existing = m_screens.value(name).data())
        return existing;
    const auto factory = m_factories.find(name);
    if (factory == m_factories.end())
        return nullptr;
    QWidget* created = (*factory)();
    created->setObjectName(name);
    // A screen the user closes is gone; the next use creates it afresh.
    created->setAttribute(Qt::WA_DeleteOnClose);
    m_screens.insert(name, created);
    return created;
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
