#pragma once

// TavriSharedIdentityRealmPendingRequests: the requests of an external
// application waiting for their response, one queue per request type.
//
// A request stays queued until the event that answers it takes it out; its
// response is then written and the request released. Requests that are never
// answered (a leave of a channel not joined, a failed web call) must not pile
// up without end, so a full queue drops its oldest request for the new one.

#include "tavrisharedidentityrealmrequest.h"

#include <deque>
#include <map>

class TavriSharedIdentityRealmPendingRequests
{
public:
    using RequestPtr = TavriSharedIdentityRealmRequestPtr;

    // Requests of one type waiting for their response; the oldest goes first.
    static constexpr int kMaxPerType = 64;

    // Requests of a type waiting.
    int count(int type) const;
    // Releases every waiting request unanswered.
    void clear() { m_queues.clear(); }
    // Queues a request behind the others of its type.
    void add(RequestPtr request);
    // The oldest waiting request of a type, taken out; null when none.
    RequestPtr take(int type);
    // The oldest waiting request of a type that matches, taken out; null
    // when none does.
    template <typename Predicate>
    RequestPtr takeIf(int type, Predicate matches);

private:
    std::map<int, std::deque<RequestPtr>> m_queues;
};

template <typename Predicate>
TavriSharedIdentityRealmPendingRequests::RequestPtr TavriSharedIdentityRealmPendingRequests::takeIf(int type,
                                                                                                    Predicate matches)
{
    const auto found = m_queues.find(type);
    if (found == m_queues.end())
        return nullptr;
    std::deque<RequestPtr> &queue = found->second;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (matches(**it)) {
            RequestPtr request = std::move(*it);
            queue.erase(it);
            return request;
        }
    }
    return nullptr;
}
