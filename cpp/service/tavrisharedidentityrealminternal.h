#pragma once

// What TavriSharedIdentityRealm's source files share: short names for a
// request and an output, the mask for secrets in the log, and the search
// among the requests waiting for their response.

#include "tavrisharedidentityrealm.h"

#include <QString>

namespace {

using Request = TavriSharedIdentityRealmRequest;
using Output = TavriSharedIdentityRealmOutput;

const QString kHidden = QStringLiteral("<hidden>");

inline QString hidden(const QString &secret)
{
    return secret.isEmpty() ? QString() : kHidden;
}

} // namespace

template <typename Predicate>
TavriSharedIdentityRealmRequestPtr TavriSharedIdentityRealm::takeRequestIf(int type, Predicate matches)
{
    const auto found = m_pendingRequests.find(type);
    if (found == m_pendingRequests.end())
        return nullptr;
    std::deque<TavriSharedIdentityRealmRequestPtr> &queue = found->second;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (matches(**it)) {
            TavriSharedIdentityRealmRequestPtr request = std::move(*it);
            queue.erase(it);
            return request;
        }
    }
    return nullptr;
}
