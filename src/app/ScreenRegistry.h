#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace shouju {

// One instance per screen: created on first use, kept, and unloaded by the exit action.
class ScreenRegistry
{
public:
    template <typename Screen> Screen* screen(const QString& name, const std::function<Screen*()>& create)
    {
        if (auto* existing = qobject_cast<Screen*>(m_screens.value(name).data()))
            return existing;
        Screen* created = create();
        created->setObjectName(name);
        m_screens.insert(name, created);
        return created;
    }
    QWidget* find(const QString& name) const { return m_screens.value(name).data(); }
    void adopt(QWidget* screen) { m_screens.insert(screen->objectName(), screen); }

    // Closes and deletes the open screens in this order; names not open are skipped.
    void unload(const QStringList& order);

private:
    QHash<QString, QPointer<QWidget>> m_screens;
};

} // namespace shouju
