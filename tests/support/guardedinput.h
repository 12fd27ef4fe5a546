#pragma once

// Test input for a window that the input itself may close and delete: a key
// or a button goes down and comes up as two events, and the second is sent
// only while the window still lives. Escape that closes a pop-up or a
// settings window, Return that accepts a dialog and a click that closes a
// menu all delete the window they went to before their key or button comes
// up, and Qt Test's own clicks would then hand the freed window to Qt.

#include <QPoint>
#include <QPointer>
#include <QTest>
#include <QWindow>

namespace tavritest {

// Presses and lets go of `key` (a Qt::Key, or a typed character) in
// `window`; false when the press deleted the window (the release then goes
// nowhere, as a person's key coming up over a window that is gone does
// nothing to it).
template <typename Key>
bool keyClick(QWindow *window, Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // Qt Test sends a key to the focus window when given none: never
    // here, where no window means the target is gone.
    QPointer<QWindow> target(window);
    if (!target)
        return false;
    QTest::keyPress(target.data(), key, modifiers);
    if (!target)
        return false;
    QTest::keyRelease(target.data(), key, modifiers);
    return true;
}

// Presses and lets go of `button` at `pos` in `window`; false when the
// press deleted the window. The button is then up again for Qt Test's next
// input, as it is for a person whose window vanished under the pointer.
inline bool mouseClick(QWindow *window, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint &pos)
{
    QPointer<QWindow> target(window);
    if (!target)
        return false;
    QTest::mousePress(target.data(), button, modifiers, pos);
    if (!target) {
        QTestPrivate::qtestMouseButtons.setFlag(button, false);
        return false;
    }
    QTest::mouseRelease(target.data(), button, modifiers, pos);
    return true;
}

// Double-clicks `button` at `pos` in `window`: two clicks, the second at
// once after the first (Qt Test spaces its own clicks apart by more than the
// double-click time, so that two are never taken for one double-click).
// False when a press or release deleted the window before the double-click
// was whole.
inline bool mouseDoubleClick(QWindow *window, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                             const QPoint &pos)
{
    QPointer<QWindow> target(window);
    if (!mouseClick(target.data(), button, modifiers, pos))
        return false;
    QTest::lastMouseTimestamp -= QTest::mouseDoubleClickInterval;
    return target && mouseClick(target.data(), button, modifiers, pos);
}

} // namespace tavritest
