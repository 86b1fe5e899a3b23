#pragma once

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace shouju {

// One instance per screen: created by its factory on first use, kept, and
// unloaded by the exit action (or when the user closes it).
class ScreenRegistry : public QObject
{
    Q_OBJECT
public:
    void setFactory(const QString& name, std::function<QWidget*()> create)
    {
        m_factories.insert(name, std::move(create));
    }

    template <typename Screen> Screen* get(const QString& name) { return qobject_cast<Screen*>(open(name)); }
    QWidget* open(const QString& name);
    QWidget* find(const QString& name) const { return m_screens.value(name).data(); }
    void adopt(QWidget* screen) { m_screens.insert(screen->objectName(), screen); }

    // Closes and deletes the open screens in this order; names not open are skipped.
    void unload(const QStringList& order);

protected:
    // A screen the user closes is gone at once, though deleted later: the next use creates it afresh.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QHash<QString, std::function<QWidget*()>> m_factories;
    QHash<QString, QPointer<QWidget>> m_screens;
};

} // namespace shouju
