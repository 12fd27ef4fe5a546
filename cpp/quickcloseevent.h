#pragma once

// The close event of a Qt Quick window, whose class is private to Qt. The
// program's windows only pass it along and never look into it; this lets
// their closing signal be connected to slots.

#include <QMetaType>

class QQuickCloseEvent;
Q_DECLARE_OPAQUE_POINTER(QQuickCloseEvent *)
