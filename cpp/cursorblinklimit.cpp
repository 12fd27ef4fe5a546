// CursorBlinkLimit: the text cursor blinks only while the person is at the keyboard or the mouse.

#include "cursorblinklimit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTimerEvent>

CursorBlinkLimit::CursorBlinkLimit(QObject *parent, int blinkForMs)
    : QObject(parent)
    , m_blinkForMs(blinkForMs)
    , m_flashTime(QGuiApplication::styleHints()->cursorFlashTime())
{
    QCoreApplication::instance()->installEventFilter(this);
    m_timer.start(m_blinkForMs, Qt::CoarseTimer, this);
}

CursorBlinkLimit::~CursorBlinkLimit()
{
    restore();
}

bool CursorBlinkLimit::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::InputMethod:
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
        restore();
        m_timer.start(m_blinkForMs, Qt::CoarseTimer, this);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CursorBlinkLimit::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_timer.stop();
    QStyleHints *hints = QGuiApplication::styleHints();
    if (hints->cursorFlashTime() <= 0)
        return; // the desktop asks for a steady cursor already
    m_flashTime = hints->cursorFlashTime();
    m_steady = true;
    hints->setCursorFlashTime(0);
}

void CursorBlinkLimit::restore()
{
    if (!m_steady)
        return;
    m_steady = false;
    QGuiApplication::styleHints()->setCursorFlashTime(m_flashTime);
}
