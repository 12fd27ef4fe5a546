#pragma once

// Walking a window's Tab chain as a person does: real Tab presses, the
// control that holds the keyboard after each, and whether that control
// shows it. A control shows the keyboard with its focus mark: a frame named
// "keyFocusFrame" that is on show only while the control has the keyboard,
// or, for the controls whose style draws the mark into their own border, a
// rectangle named "focusBorder" whose border colour changes.

#include "guardedinput.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>
#include <QVariant>

namespace tavritest {

// The control that holds the keyboard: the focused item, or the nearest
// item above it with an object name (a text field's editor has none).
inline QQuickItem *focusedControl(QQuickWindow *window)
{
    QQuickItem *item = window ? window->activeFocusItem() : nullptr;
    while (item && item->objectName().isEmpty())
        item = item->parentItem();
    return item;
}

// What the control's focus mark shows now: whether its frame is on show, or
// its border's colour. Invalid when the control has no mark. The search goes
// down level by level, so a control finds its own mark before any of a row
// or control inside it.
inline QVariant focusMarkLook(QQuickItem *control)
{
    QList<QQuickItem *> level{control};
    while (!level.isEmpty()) {
        QList<QQuickItem *> next;
        for (QQuickItem *item : qAsConst(level)) {
            if (item->objectName() == QLatin1String("keyFocusFrame"))
                return item->isVisible();
            if (item->objectName() == QLatin1String("focusBorder")) {
                const QObject *border = item->property("border").value<QObject *>();
                return border ? border->property("color").value<QColor>().name() : QVariant();
            }
            next.append(item->childItems());
        }
        level = next;
    }
    return QVariant();
}

struct TabWalk {
    // The controls in the order the keyboard reached them, from the one it
    // started on; the walk ends when it comes back there.
    QStringList stops;
    // The controls that showed no mark while they held the keyboard, or
    // kept it after the keyboard left.
    QStringList unmarked;
    // False when the keyboard never came back to where it started.
    bool closed = false;
};

// Presses Tab in `window` from the control that holds the keyboard, at most
// `limit` times, until the keyboard is back on that control. Controls are
// named by their object names.
inline TabWalk walkTabChain(QQuickWindow *window, int limit = 40)
{
    auto nameOf = [](QQuickItem *control) { return control ? control->objectName() : QStringLiteral("<nothing>"); };
    TabWalk walk;
    QPointer<QQuickWindow> target(window);
    QPointer<QQuickItem> start = focusedControl(window);
    if (!start)
        return walk;
    QPointer<QQuickItem> current = start;
    QSet<QQuickItem *> visited{start};
    QVariant currentLook = focusMarkLook(current);
    walk.stops.append(nameOf(current));
    for (int press = 0; press < limit; ++press) {
        if (!keyClick(target.data(), Qt::Key_Tab)) {
            walk.stops.append(QStringLiteral("<window gone>"));
            return walk;
        }
        QQuickItem *next = focusedControl(target);
        // A mark shows the keyboard: on while the control has it, and gone
        // (or changed) once it has left.
        const bool marked = currentLook.isValid() && (currentLook.type() != QVariant::Bool || currentLook.toBool());
        if (current && (!marked || (next != current && focusMarkLook(current) == currentLook)))
            walk.unmarked.append(walk.stops.last());
        if (next == start) {
            walk.closed = true;
            return walk;
        }
        // The keyboard stuck, or went round a loop that leaves the start
        // out: the walk cannot close.
        if (!next || visited.contains(next)) {
            walk.stops.append(nameOf(next));
            return walk;
        }
        visited.insert(next);
        current = next;
        currentLook = focusMarkLook(current);
        walk.stops.append(nameOf(current));
    }
    return walk;
}

// What is wrong with the Tab chain of `window` against `expected`, the
// controls a person meets from the one that holds the keyboard: the order
// walked, a chain that does not come back, controls that showed no mark.
// Empty when it is right.
inline QString tabChainFault(QQuickWindow *window, const QStringList &expected)
{
    const TabWalk walk = walkTabChain(window);
    QStringList faults;
    if (walk.stops != expected)
        faults << QStringLiteral("Tab reached %1 where %2 was expected")
                      .arg(walk.stops.join(QStringLiteral(", ")), expected.join(QStringLiteral(", ")));
    if (!walk.closed)
        faults << QStringLiteral("the keyboard never came back to where it started");
    if (!walk.unmarked.isEmpty())
        faults << QStringLiteral("no focus mark on %1").arg(walk.unmarked.join(QStringLiteral(", ")));
    return faults.join(QStringLiteral("; "));
}

} // namespace tavritest
