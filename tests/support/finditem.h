#pragma once

// Finding an item of a QML window by its object name, for tests that press
// a window's controls.

#include <QQuickItem>
#include <QString>

namespace tavritest {

// The item of that name below parent, made by a Repeater or not.
inline QQuickItem *findItem(QQuickItem *parent, const QString &objectName)
{
    if (!parent)
        return nullptr;
    if (QQuickItem *found = parent->findChild<QQuickItem *>(objectName))
        return found;
    for (QQuickItem *child : parent->childItems()) {
        if (child->objectName() == objectName)
            return child;
        if (QQuickItem *found = findItem(child, objectName))
            return found;
    }
    return nullptr;
}

} // namespace tavritest
