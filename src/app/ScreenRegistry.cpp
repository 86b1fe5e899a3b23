#include "app/ScreenRegistry.h"

namespace shouju {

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
