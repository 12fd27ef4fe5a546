#pragma once

// connectNamed: a connection made by signature, for the signals that only a
// name can reach - those an interface declares for its implementing classes
// (a realm's, a realm user's) and those of a window's QML root. The compiler
// checks neither end of such a connection, so both are looked up first: an
// end that does not exist goes to the assertion handler with the sender's
// class and both signatures, where a plain connect would only log a warning
// and carry on. GUI thread, or the thread of both objects.

#include <QMetaObject>
#include <Qt>

class QObject;

// signal and method as SIGNAL() and SLOT() (or SIGNAL()) spell them. Returns
// the connection, or an invalid one when an end is missing or, with
// Qt::UniqueConnection, when the two are connected already.
QMetaObject::Connection connectNamed(const QObject *sender, const char *signal, const QObject *receiver,
                                     const char *method, Qt::ConnectionType type = Qt::AutoConnection);
