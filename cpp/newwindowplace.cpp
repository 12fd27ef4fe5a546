// Where a newly opened window goes: beside the main frame, else cascaded.

#include "newwindowplace.h"

#include <QtGlobal>

namespace {

// The space between the main frame and a window beside it.
const int kBesideGap = 6;
// A cascade step: the height of a chat window's title bar, so that each
// window's title shows above the one opened over it (the main frame's is
// lower still).
const int kCascadeStep = 40;

// The start of an extent `length` long at `at` on an axis whose available
// span starts at `from` and is `span` long, moved just enough to lie inside
// it; the span's start when it is too short.
int keepInside(int at, int length, int from, int span)
{
    if (length >= span)
        return from;
    return qBound(from, at, from + span - length);
}

// As keepInside, but an extent that passes the span's far edge (or lies
// before its start) starts again at the span's start.
int wrapInside(int at, int length, int from, int span)
{
    if (at < from || qint64(at) + length > qint64(from) + span)
        return from;
    return at;
}

} // namespace

QRect newWindowPlace(const QRect &mainFrame, const QRect &available, const QSize &size)
{
    const int y = keepInside(mainFrame.top(), size.height(), available.top(), available.height());
    const auto fits = [&](int x) {
        return x >= available.left() && qint64(x) + size.width() <= qint64(available.left()) + available.width();
    };
    const int right = mainFrame.left() + mainFrame.width() + kBesideGap;
    if (fits(right))
        return QRect(QPoint(right, y), size);
    const int left = mainFrame.left() - kBesideGap - size.width();
    if (fits(left))
        return QRect(QPoint(left, y), size);
    return cascadedPlace(mainFrame, available, size);
}

QRect cascadedPlace(const QRect &previous, const QRect &available, const QSize &size)
{
    const int x = wrapInside(previous.left() + kCascadeStep, size.width(), available.left(), available.width());
    const int y = wrapInside(previous.top() + kCascadeStep, size.height(), available.top(), available.height());
    return QRect(QPoint(x, y), size);
}
