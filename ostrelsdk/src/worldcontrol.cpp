// World: the control actions that play the network: network loss, token
// outcomes, simulated users and members, their text, app data and subscriptions.

#include "world.h"

#include "recordtable.h"
#include "sdkcore.h"
#include "worldinternal.h"

#include <cstdio>

namespace ostrelsdk {

// ---------------------------------------------------------------- control

void World::setNetwork(bool up, Outbox &out)
{
    if (m_networkUp == up)
        return;
    m_networkUp = up;
    if (up)
        return;
    std::vector<std::string> order = m_loginOrder;
    for (const std::string &h : order)
        endLogin(h, 10007, kNetworkLost, false, out); // every login ends: nobody is left to tell
}

void World::rejectToken(const std::string &token, int status, const std::string &t)
{
    if (status == 0)
        m_rejectedTokens.erase(token);
    else
        m_rejectedTokens[token] = {status, t};
}

void World::mapToken(const std::string &token, const std::string &uri, const std::string &displayName)
{
    m_mappedTokens[token] = {uri, displayName};
}

void World::userSet(const std::string &uri, const std::string &name, int presence, const std::string &message,
                    Outbox &out)
{
    std::string key = lower(uri);
    m_users[key] = SimUser{key, name.empty() ? userPart(uri) : name, presence, message};
    notifyWatchers(key, presence, message, out);
}

void World::channelConfigure(const std::string &uri, const char *name, const char *password, int aclEnforced,
                             int exists, int max)
{
    Channel &c = channel(lower(uri));
    c.name = text(name);
    c.password = text(password);
    c.aclEnforced = aclEnforced != 0;
    c.exists = exists != 0;
    c.max = max > 0 ? max : 100;
}

void World::channelSetOwner(const std::string &ch, const std::string &owner)
{
    channel(lower(ch)).owner = lower(owner);
}

void World::channelJoin(const std::string &ch, const std::string &uri, const std::string &name, bool audio, Outbox &out)
{
    std::string key = lower(ch);
    Channel &c = channel(key);
    Member m;
    m.uri = lower(uri);
    m.display = name.empty() ? displayOf(uri) : name;
    m.audio = audio;
    for (const Member &p : c.present)
        if (p.uri == m.uri)
            return;
    std::vector<Session *> here = sessionsOn(key);
    c.present.push_back(m);
    for (Session *s : here) {
        evParticipantAdded(*s, m, out);
        evParticipantUpdated(*s, m, out);
    }
}

void World::channelLeave(const std::string &ch, const std::string &uri, int reason, Outbox &out)
{
    std::string key = lower(ch);
    std::string who = lower(uri);
    Channel &c = channel(key);
    for (const Member &m : c.present) {
        if (m.uri != who)
            continue;
        if (m.simulated) {
            Member copy = m;
            memberLeft(key, copy, reason, out);
        } else {
            for (Session *s : sessionsOn(key))
                if (s->account == m.account) {
                    endSession(s->handle, reason, 0, "", out);
                    break;
                }
        }
        return;
    }
}

void World::participantUpdate(const std::string &where, const std::string &uri, int speaking, int muted, double energy,
                              Outbox &out)
{
    std::string key = lower(where);
    std::string who = lower(uri);
    if (isChannelUri(key)) {
        Channel &c = channel(key);
        if (muted)
            c.mutedAudio.insert(who);
        else
            c.mutedAudio.erase(who);
        for (Member &m : c.present)
            if (m.uri == who) {
                m.speaking = speaking;
                m.energy = energy;
                Member copy = m;
                for (Session *s : sessionsOn(key))
                    evParticipantUpdated(*s, copy, out);
            }
        return;
    }
    for (auto &entry : m_sessions) {
        Session &s = entry.second;
        if (s.channel || s.key != key)
            continue;
        for (Member &m : s.peers)
            if (m.uri == who) {
                m.speaking = speaking;
                m.energy = energy;
                evParticipantUpdated(s, m, out);
            }
    }
}

void World::say(const std::string &uri, const std::string &from, const std::string &t, Outbox &out)
{
    std::string key = lower(uri);
    if (isChannelUri(key)) {
        for (Session *s : sessionsOn(key))
            evMessage(*s, lower(from), t, out);
        return;
    }
    Account *a = accountByUri(key);
    if (!a)
        return;
    Session *s = p2pSession(a->handle, lower(from));
    if (!s)
        s = &incomingFrom(*a, from, out);
    evMessage(*s, lower(from), t, out);
}

World::Session &World::incomingFrom(Account &callee, const std::string &from, Outbox &out)
{
    Account caller;
    caller.uri = lower(from);
    caller.display = displayOf(from);
    if (Account *real = accountByUri(from))
        caller = *real;
    Session &s = incomingP2P(callee, caller, out);
    if (!accountByUri(from)) {
        // A simulated caller is a simulated member, not an account.
        s.peers.clear();
        Member m;
        m.uri = lower(from);
        m.display = caller.display;
        m.remote = remoteUser(m.uri);
        s.peers.push_back(m);
    }
    return s;
}

void World::typing(const std::string &uri, const std::string &from, int type, Outbox &out)
{
    std::string key = lower(uri);
    std::vector<Session *> targets;
    if (isChannelUri(key)) {
        targets = sessionsOn(key);
    } else if (Account *a = accountByUri(key)) {
        if (Session *s = p2pSession(a->handle, lower(from)))
            targets.push_back(s);
    }
    for (Session *s : targets) {
        auto *e = event<ox_evt_session_notification_t>(OX_EVT_SESSION_NOTIFICATION);
        e->session_handle = RecordTable::dup(s->handle);
        e->participant_uri = RecordTable::dup(lower(from));
        e->notification_type = type;
        out.add(e);
    }
}

bool World::sendAppData(const std::string &to, const std::string &from, const std::string &content, Outbox &out)
{
    Account *a = accountByUri(to);
    if (!a)
        return false;
    auto *e = event<ox_evt_user_app_data_t>(OX_EVT_USER_APP_DATA);
    e->account_handle = RecordTable::dup(a->handle);
    e->from_uri = RecordTable::dup(from);
    e->content_type = RecordTable::dup("text/plain");
    e->content = RecordTable::dup(content);
    out.add(e);
    return true;
}

static std::string jsonString(const std::string &s)
{
    std::string result = "\"";
    for (char ch : s) {
        switch (ch) {
        case '"':
            result += "\\\"";
            break;
        case '\\':
            result += "\\\\";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\t':
            result += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                char buf[8];
                snprintf(buf, sizeof buf, "\\u%04x", ch);
                result += buf;
            } else {
                result += ch;
            }
        }
    }
    return result + "\"";
}

bool World::sendServerAppData(const std::string &to, const std::string &ctype, const std::string &content, Outbox &out)
{
    Account *a = accountByUri(to);
    if (!a)
        return false;
    auto *e = event<ox_evt_server_app_data_t>(OX_EVT_SERVER_APP_DATA);
    e->account_handle = RecordTable::dup(a->handle);
    e->content_type = RecordTable::dup("application/json");
    e->content = RecordTable::dup("{\"ctype\":" + jsonString(ctype) + ",\"content\":" + jsonString(content) + "}");
    out.add(e);
    return true;
}

bool World::subscription(const std::string &to, const std::string &from, const std::string &name, Outbox &out)
{
    Account *a = accountByUri(to);
    if (!a)
        return false;
    auto *e = event<ox_evt_subscription_t>(OX_EVT_SUBSCRIPTION);
    e->account_handle = RecordTable::dup(a->handle);
    e->buddy_uri = RecordTable::dup(from);
    e->display_name = RecordTable::dup(name);
    e->subscription_handle = RecordTable::dup(newHandle("subscription"));
    out.add(e);
    return true;
}

void World::setNextStats(const ox_call_stats_t *st)
{
    if (!st) {
        m_hasNextStats = false;
        return;
    }
    m_nextStats = *st;
    m_nextStatsCallId = text(st->call_id);
    m_nextStatsCodec = text(st->codec_name);
    m_nextStats.call_id = m_nextStats.codec_name = nullptr;
    m_hasNextStats = true;
}

} // namespace ostrelsdk
