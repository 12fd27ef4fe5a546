// connectNamed: a connection made by signature, both ends looked up first.

#include "namedconnection.h"

#include <QByteArray>
#include <QMetaObject>
#include <QObject>

#include "reportassertionfailure.h"

namespace {

// Whether the object's class has the member that SIGNAL() or SLOT() spelt
// (a code digit, then the signature).
bool hasMember(const QObject *object, const char *member)
{
    if (!object || !member || !*member)
        return false;
    const QByteArray signature = QMetaObject::normalizedSignature(member + 1);
    const QMetaObject *meta = object->metaObject();
    return member[0] == '2' ? meta->indexOfSignal(signature.constData()) >= 0
                            : meta->indexOfMethod(signature.constData()) >= 0;
}

QByteArray describe(const QObject *object, const char *member)
{
    const QByteArray className = object ? QByteArray(object->metaObject()->className()) : QByteArray("null");
    return className + "::" + (member && *member ? QByteArray(member + 1) : QByteArray("?"));
}

} // namespace

QMetaObject::Connection connectNamed(const QObject *sender, const char *signal, const QObject *receiver,
                                     const char *method, Qt::ConnectionType type)
{
    if (!hasMember(sender, signal) || !hasMember(receiver, method)) {
        const QByteArray what =
            "connectNamed(" + describe(sender, signal) + ", " + describe(receiver, method) + ") has an end missing";
        reportAssertionFailure(what.constData(), __FILE__, __LINE__, Q_FUNC_INFO, true);
        return {};
    }
    return QObject::connect(sender, signal, receiver, method, type);
}
