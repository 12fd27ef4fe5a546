// The log of the calls the recording doubles receive.

#include "calllog.h"

#include <QObject>

namespace tavritest {

void CallLog::record(const QString &name, const QVariantList &arguments)
{
    QStringList call{name};
    for (const QVariant &argument : arguments)
        call.append(text(argument));
    add(call);
}

void CallLog::add(const QStringList &call)
{
    m_calls.append(call.join(QLatin1Char('|')));
    if (m_shared)
        m_shared->m_calls.append(m_prefix + m_calls.last());
}

QStringList CallLog::matching(const QString &prefix) const
{
    QStringList found;
    for (const QString &call : m_calls) {
        if (call.startsWith(prefix))
            found.append(call);
    }
    return found;
}

void CallLog::shareWith(CallLog *shared, const QString &prefix)
{
    m_shared = shared;
    m_prefix = prefix;
}

QString CallLog::text(const QVariant &value)
{
    if (!value.isValid())
        return QStringLiteral("undefined");
    if (value.userType() == QMetaType::QVariantMap) {
        QStringList parts;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            parts.append(it.key() + QLatin1Char('=') + text(it.value()));
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    if (value.userType() != QMetaType::QString && value.canConvert<QVariantList>()) {
        QStringList items;
        for (const QVariant &item : value.value<QVariantList>())
            items.append(text(item));
        return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
    }
    if (value.canConvert<QObject *>()) {
        const QObject *object = value.value<QObject *>();
        if (!object)
            return QStringLiteral("null");
        if (!object->objectName().isEmpty())
            return object->objectName();
    }
    return value.toString();
}

} // namespace tavritest
