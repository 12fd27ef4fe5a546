#pragma once

// The address prefixes and table helpers that TavriIdentityRealm's source
// files share.

#include <QLatin1String>
#include <QObject>
#include <QString>

class Conversation;

namespace {

template <typename Map>
void removeEntriesPointingTo(Map &map, const QObject *object)
{
    for (auto it = map.begin(); it != map.end();) {
        if (static_cast<const QObject *>(it.value()) == object)
            it = map.erase(it);
        else
            ++it;
    }
}

const QLatin1String kChannelPrefix("sip:confctl-");
const QLatin1String kAdHocPrefix("sip:confctl-g-");
const QLatin1String kPrivatePrefix("sip:u-");

template <typename Map>
void removeKeyPointingTo(Map &map, const QString &key, const Conversation *conversation)
{
    auto it = map.find(key);
    if (it != map.end() && it.value() == conversation)
        map.erase(it);
}

} // namespace
