// World: the shared world: the link to the gateway's world service, the requests
// it decides, and the messages it pushes about other processes' accounts.

#include "world.h"

#include "recordtable.h"
#include "sdkcore.h"
#include "worldinternal.h"

#include <algorithm>
#include <cstdlib>

namespace ostrelsdk {

namespace {

// How long a request waits for the shared world's answer.
// A generous limit: a gateway on a loaded machine can take several seconds to
// answer (the time a request waits for its answer is kWorldReplyMs, which
// tests can shorten).
constexpr int kWorldConnectMs = 10000;

} // namespace

// ---------------------------------------------------------------- shared world

bool World::ensureLink()
{
    if (!shared())
        return true;
    if (m_link && m_link->isOpen())
        return true;
    if (!m_link)
        m_link.reset(new WorldLink(
            [](const WireObject &m) {
                SdkCore::instance().postIfRunning([m](World &w, Outbox &out) { w.applyRemote(m, out); });
            },
            [] { SdkCore::instance().postIfRunning([](World &w, Outbox &out) { w.worldLost(out); }); },
            [] { return SdkCore::instance().worldWaitsCancelled(); }));
    std::string error;
    if (!m_link->open(m_worldAddress, kWorldConnectMs, &error)) {
        OXLOG(LogWarning, "ox.world", "Cannot reach the world at " + m_worldAddress + ": " + error);
        return false;
    }
    // The world tells a connection nothing before it signs in: who is
    // signed in comes with the answer to a sign-in, who is in a channel
    // with the answer to joining it.
    WireObject reply;
    if (!m_link->request(WireObject().set("op", "hello"), &reply, m_worldReplyMs)) {
        OXLOG(LogWarning, "ox.world", "The world at " + m_worldAddress + " does not answer");
        m_link->close();
        return false;
    }
    OXLOG(LogInfo, "ox.world", "Joined the world at " + m_worldAddress);
    return true;
}

void World::tell(const WireObject &message)
{
    if (m_link && m_link->isOpen())
        m_link->send(message);
}

bool World::ask(ox_req_base_t *r, const WireObject &message, WireObject *reply, Outbox &out)
{
    if (ensureLink()) {
        if (m_link->request(message, reply, m_worldReplyMs))
            return true;
        // The world may still carry out a request it did not answer in time
        // (a sign-in it then holds while this process reports it failed, so
        // that every later sign-in is refused as a second one). Dropping the
        // link makes the world forget this process, and this process forgets
        // the world as on any loss; the next request joins it again afresh.
        if (m_link->isOpen()) {
            OXLOG(LogWarning, "ox.world",
                  "The world at " + m_worldAddress + " did not answer a " + message.text("op") + " in time");
            worldLost(out);
        }
    }
    respond(r, out, 10007);
    return false;
}

std::vector<std::string> World::splitList(const std::string &commaSeparated)
{
    std::vector<std::string> items;
    size_t from = 0;
    while (from <= commaSeparated.size()) {
        size_t comma = commaSeparated.find(',', from);
        if (comma == std::string::npos)
            comma = commaSeparated.size();
        if (comma > from)
            addOnce(items, lower(commaSeparated.substr(from, comma - from)));
        from = comma + 1;
    }
    return items;
}

bool World::remoteUser(const std::string &uri) const
{
    auto u = m_users.find(lower(uri));
    return m_remoteUsers.count(lower(uri)) && u != m_users.end() && u->second.presence != 0;
}

bool World::adminAllowed(ox_req_base_t *r, const std::string &kind, const std::string &ch, const std::string &from,
                         const std::string &who, long long value, Outbox &out)
{
    if (!shared())
        return true;
    WireObject reply;
    if (!ask(r,
             WireObject()
                 .set("op", "admin")
                 .set("kind", kind)
                 .set("channel", ch)
                 .set("from", from)
                 .set("who", who)
                 .set("value", value),
             &reply, out))
        return false;
    if (int status = int(reply.number("status"))) {
        respond(r, out, status, reply.text("text").empty() ? nullptr : reply.text("text").c_str());
        return false;
    }
    return true;
}

void World::applyRemote(const WireObject &m, Outbox &out)
{
    const std::string op = m.text("op");
    if (op == "user") {
        std::string uri = lower(m.text("uri"));
        if (accountByUri(uri))
            return; // our own account, seen from the world
        m_remoteUsers.insert(uri);
        auto known = m_users.find(uri);
        if (known != m_users.end() && known->second.presence == int(m.number("presence"))
            && known->second.message == m.text("message"))
            return; // nothing new to tell
        userSet(uri, m.text("name"), int(m.number("presence")), m.text("message"), out);
    } else if (op == "joined") {
        std::string key = lower(m.text("channel"));
        std::string uri = lower(m.text("uri"));
        if (accountByUri(uri))
            return;
        if (!m.text("owner").empty())
            channel(key).owner = lower(m.text("owner"));
        m_remoteUsers.insert(uri);
        channelJoin(key, uri, m.text("name"), m.number("audio") != 0, out);
        for (Member &p : channel(key).present)
            if (p.uri == uri)
                p.remote = true;
    } else if (op == "left") {
        int reason = int(m.number("reason"));
        std::string key = lower(m.text("channel"));
        std::string who = lower(m.text("uri"));
        if (Account *a = accountByUri(who)) {
            // Our account was removed by someone else: kicked or banned.
            for (Session *s : sessionsOn(key))
                if (s->account == a->handle) {
                    endSession(s->handle, reason, 0, reason >= 2 ? "Kicked" : "", out);
                    break;
                }
            return;
        }
        channelLeave(key, who, reason, out);
    } else if (op == "owner") {
        channel(lower(m.text("channel"))).owner = lower(m.text("owner"));
    } else if (op == "say") {
        if (!accountByUri(m.text("from")))
            say(m.text("to"), m.text("from"), m.text("text"), out);
    } else if (op == "typing") {
        typing(m.text("to"), m.text("from"), int(m.number("type")), out);
    } else if (op == "call") {
        Account *callee = accountByUri(m.text("to"));
        if (callee && !p2pSession(callee->handle, lower(m.text("from"))))
            incomingFrom(*callee, m.text("from"), out);
    } else if (op == "appdata") {
        if (Account *a = accountByUri(m.text("to"))) {
            auto *e = event<ox_evt_user_app_data_t>(OX_EVT_USER_APP_DATA);
            e->account_handle = RecordTable::dup(a->handle);
            e->from_uri = RecordTable::dup(lower(m.text("from")));
            e->content_type = RecordTable::dup(m.text("ctype"));
            e->content = RecordTable::dup(m.text("content"));
            out.add(e);
        }
    } else if (op == "speak" || op == "muted") {
        std::string key = lower(m.text("channel"));
        std::string who = lower(m.text("uri"));
        Channel &c = channel(key);
        if (op == "muted") {
            std::set<std::string> &set = m.text("scope") == "text" ? c.mutedText : c.mutedAudio;
            if (m.number("mute"))
                set.insert(who);
            else
                set.erase(who);
        }
        for (Member &p : c.present)
            if (p.uri == who) {
                if (op == "speak") {
                    p.speaking = int(m.number("speaking"));
                    p.energy = p.speaking ? 0.6 : 0;
                }
                Member copy = p;
                for (Session *s : sessionsOn(key))
                    evParticipantUpdated(*s, copy, out);
            }
    } else if (op == "audio") {
        // A member in another process turned its voice on or off.
        std::string to = lower(m.text("to"));
        std::string who = lower(m.text("from"));
        if (accountByUri(who))
            return;
        bool audio = m.number("audio") != 0;
        if (isChannelUri(to)) {
            for (Member &p : channel(to).present)
                if (p.uri == who && p.audio != audio) {
                    p.audio = audio;
                    Member copy = p;
                    for (Session *s : sessionsOn(to))
                        evParticipantUpdated(*s, copy, out);
                }
        } else if (Account *a = accountByUri(to)) {
            if (Session *ps = p2pSession(a->handle, who))
                for (Member &p : ps->peers)
                    if (p.uri == who && p.audio != audio) {
                        p.audio = audio;
                        Member copy = p;
                        evParticipantUpdated(*ps, copy, out);
                    }
        }
    } else if (op == "buddy") {
        // A friend edge written through the web service.
        Account *a = accountByUri(m.text("owner"));
        if (!a)
            return;
        std::string buddy = lower(m.text("buddy"));
        Profile &profile = m_profiles[a->uri];
        auto it = std::find_if(profile.buddies.begin(), profile.buddies.end(),
                               [&](const std::pair<std::string, int> &b) { return b.first == buddy; });
        bool add = m.number("add") != 0;
        if (add == (it != profile.buddies.end()))
            return;
        if (add)
            profile.buddies.emplace_back(buddy, ++m_buddyIds);
        else
            profile.buddies.erase(it);
        evBuddyList(a->handle, profile.buddies, out);
        if (add)
            evPresence(a->handle, buddy, presenceOf(buddy), messageOf(buddy), out);
    } else if (op == "hangup") {
        // A peer in another process ended its private chat with one of ours.
        Account *callee = accountByUri(m.text("to"));
        Session *ps = callee ? p2pSession(callee->handle, lower(m.text("from"))) : nullptr;
        if (!ps)
            return;
        Member peer;
        peer.uri = lower(m.text("from"));
        peer.display = displayOf(peer.uri);
        peer.simulated = false;
        peer.remote = true;
        evParticipantRemoved(*ps, peer, int(m.number("reason")), out);
        ps->peers.clear();
    } else if (op == "serverdata") {
        sendServerAppData(m.text("to"), m.text("ctype"), m.text("content"), out);
    } else if (op == "notice") {
        Account *a = accountByUri(m.text("to"));
        if (!a)
            return;
        auto *e = event<ox_evt_network_message_t>(OX_EVT_NETWORK_MESSAGE);
        e->account_handle = RecordTable::dup(a->handle);
        e->message_type = int(m.number("type"));
        e->sender_uri = RecordTable::dup(lower(m.text("from")));
        e->content_type = RecordTable::dup(m.text("ctype"));
        e->content = RecordTable::dup(m.text("content"));
        out.add(e);
    } else {
        OXLOG(LogWarning, "ox.world", "World message refused: unknown operation \"" + op + "\"");
    }
}

void World::presenceOfUnheard(const std::string &account, const std::vector<std::string> &buddies, Outbox &out)
{
    if (!m_accounts.count(account))
        return;
    for (const std::string &b : buddies)
        if (!m_users.count(b) && !accountByUri(b))
            evPresence(account, b, 0, "", out);
}

void World::worldLost(Outbox &out)
{
    if (!m_link)
        return;
    OXLOG(LogWarning, "ox.world", "Lost the world at " + m_worldAddress);
    m_link->close();
    std::vector<std::string> order = m_loginOrder;
    for (const std::string &h : order)
        endLogin(h, 10007, kNetworkLost, false, out);
    for (auto &c : m_channels) {
        auto &present = c.second.present;
        present.erase(std::remove_if(present.begin(), present.end(), [](const Member &p) { return p.remote; }),
                      present.end());
    }
    for (const std::string &u : m_remoteUsers)
        m_users.erase(u);
    m_remoteUsers.clear();
}

} // namespace ostrelsdk
