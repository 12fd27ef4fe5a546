// TavriSharedIdentityRealmPendingRequests: the requests of an external
// application waiting for their response, one queue per request type.

#include "tavrisharedidentityrealmpendingrequests.h"

#include <QDebug>

int TavriSharedIdentityRealmPendingRequests::count(int type) const
{
    const auto it = m_queues.find(type);
    return it == m_queues.end() ? 0 : int(it->second.size());
}

void TavriSharedIdentityRealmPendingRequests::add(RequestPtr request)
{
    std::deque<RequestPtr> &queue = m_queues[request->type];
    if (int(queue.size()) >= kMaxPerType) {
        qWarning() << "TavriSharedIdentityRealm::queueRequest"
                   << "too many waiting requests of type" << request->type << "- dropping the oldest";
        queue.pop_front();
    }
    queue.push_back(std::move(request));
}

TavriSharedIdentityRealmPendingRequests::RequestPtr TavriSharedIdentityRealmPendingRequests::take(int type)
{
    return takeIf(type, [](const TavriSharedIdentityRealmRequest &) { return true; });
}
