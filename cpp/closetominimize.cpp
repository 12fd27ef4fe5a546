// CloseToMinimize: a close from the window manager minimises the window while it may not hide.

#include "closetominimize.h"

#include <QDebug>
#include <QEvent>
#include <QWindow>

CloseToMinimize::CloseToMinimize(QWindow *window, std::function<bool()> mayHide)
    : QObject(window)
    , m_window(window)
    , m_mayHide(std::move(mayHide))
{
    window->installEventFilter(this);
}

bool CloseToMinimize::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window || event->type() != QEvent::Close || !m_mayHide || m_mayHide())
        return false;
    qDebug() << "CloseToMinimize: no way back to a hidden" << m_window->title() << "- minimised instead of closed";
    event->ignore();
    m_window->showMinimized();
    return true;
}
