// World: the session requests: joining a channel or calling a user, private
// chats, text and typing, media connect, per-listener mute and volume, stats.

#include "world.h"

#include "recordtable.h"
#include "sdkcore.h"
#include "worldinternal.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

namespace ostrelsdk {

namespace {

double nowSince1601()
{
    using namespace std::chrono;
    double unixSeconds = duration_cast<duration<double>>(system_clock::now().time_since_epoch()).count();
    return unixSeconds + 11644473600.0;
}

} // namespace

bool World::handleSessionRequest(ox_req_base_t *r, Outbox &out)
{
    switch (r->type) {
    case OX_REQ_SESSIONGROUP_TERMINATE: {
        std::string g = text(req<ox_req_sessiongroup_terminate_t>(r)->session_group_handle);
        if (!m_groups.count(g)) {
            respond(r, out, 1001);
            return true;
        }
        endGroup(g, out);
        respond(r, out);
        return true;
    }
    case OX_REQ_SESSIONGROUP_ADD_SESSION:
        addSession(r, out);
        return true;
    case OX_REQ_SESSIONGROUP_SET_TX_SESSION: {
        auto *q = req<ox_req_sessiongroup_set_tx_session_t>(r);
        auto g = m_groups.find(text(q->session_group_handle));
        if (g == m_groups.end() || !session(q->session_handle)) {
            respond(r, out, 1001);
            return true;
        }
        g->second.tx = text(q->session_handle);
        respond(r, out);
        return true;
    }
    case OX_REQ_SESSIONGROUP_GET_STATS:
        stats(r, out);
        return true;
    case OX_REQ_SESSION_TERMINATE: {
        std::string h = text(req<ox_req_session_terminate_t>(r)->session_handle);
        if (!m_sessions.count(h)) {
            respond(r, out, 1001);
            return true;
        }
        endSession(h, 0, 0, "", out);
        respond(r, out);
        return true;
    }
    case OX_REQ_SESSION_MEDIA_CONNECT:
    case OX_REQ_SESSION_MEDIA_DISCONNECT: {
        bool connect = r->type == OX_REQ_SESSION_MEDIA_CONNECT;
        Session *s = session(connect ? req<ox_req_session_media_connect_t>(r)->session_handle
                                     : req<ox_req_session_media_disconnect_t>(r)->session_handle);
        if (!s) {
            respond(r, out, 1001);
            return true;
        }
        respond(r, out);
        if (connect && m_captureFailure) {
            evStream(OX_EVT_MEDIA_STREAM_UPDATED, *s, 1, m_captureFailure, ox_get_error_string(m_captureFailure), 0,
                     out);
            return true;
        }
        s->audio = connect;
        Group &g = m_groups[s->group];
        if (connect && g.audioStart < 0)
            g.audioStart = nowSince1601();
        evStream(OX_EVT_MEDIA_STREAM_UPDATED, *s, connect ? 2 : 1, 0, "", 0, out);
        Member self = selfMember(m_accounts[s->account]);
        Session copy = *s;
        if (copy.channel) {
            for (Session *o : sessionsOn(copy.key))
                evParticipantUpdated(*o, self, out);
        } else {
            evParticipantUpdated(copy, self, out);
            if (Account *peer = accountByUri(copy.key))
                if (Session *ps = p2pSession(peer->handle, self.uri))
                    evParticipantUpdated(*ps, self, out);
        }
        // The members in other processes see the change as those here do.
        if (copy.channel ? shared() : remoteUser(copy.key))
            tell(WireObject()
                     .set("op", "audio")
                     .set("to", copy.key)
                     .set("from", self.uri)
                     .set("audio", connect ? 1 : 0));
        return true;
    }
    case OX_REQ_SESSION_SEND_MESSAGE:
        sendMessage(r, out);
        return true;
    case OX_REQ_SESSION_SEND_NOTIFICATION:
        sendNotification(r, out);
        return true;
    case OX_REQ_SESSION_MUTE_LOCAL_SPEAKER:
        respond(r, out, session(req<ox_req_session_mute_local_speaker_t>(r)->session_handle) ? 0 : 1001);
        return true;
    case OX_REQ_SESSION_SET_PARTICIPANT_MUTE_FOR_ME:
    case OX_REQ_SESSION_SET_PARTICIPANT_VOLUME_FOR_ME: {
        bool mute = r->type == OX_REQ_SESSION_SET_PARTICIPANT_MUTE_FOR_ME;
        auto *qm = req<ox_req_session_set_participant_mute_for_me_t>(r);
        auto *qv = req<ox_req_session_set_participant_volume_for_me_t>(r);
        Session *s = session(mute ? qm->session_handle : qv->session_handle);
        std::string who = lower(text(mute ? qm->participant_uri : qv->participant_uri));
        if (!s || who.empty()) {
            respond(r, out, 1001);
            return true;
        }
        if (mute && qm->scope == 1) {
            if (qm->mute)
                m_localMutes.insert({s->account, who});
            else
                m_localMutes.erase({s->account, who});
        } else if (!mute) {
            m_volumes[{s->account, who}] = std::max(0, std::min(100, qv->volume));
        }
        respond(r, out);
        if (mute && qm->scope != 1)
            return true;
        for (const Member &m : members(*s))
            if (m.uri == who)
                evParticipantUpdated(*s, m, out);
        return true;
    }
    default:
        return false;
    }
}

void World::addSession(ox_req_base_t *r, Outbox &out)
{
    auto *q = req<ox_req_sessiongroup_add_session_t>(r);
    auto g = m_groups.find(text(q->session_group_handle));
    std::string uri = text(q->uri);
    std::string key = lower(uri);
    if (g == m_groups.end() || key.empty() || !m_accounts.count(g->second.account)) {
        respond(r, out, 1001);
        return;
    }
    for (const std::string &h : g->second.sessions)
        if (m_sessions[h].key == key) {
            respond(r, out, 1004, "Object already exists.");
            return;
        }
    Account &a = m_accounts[g->second.account];
    Session s;
    s.handle = newHandle("session");
    s.group = g->second.handle;
    s.account = a.handle;
    s.uri = uri;
    s.key = key;
    s.channel = isChannelUri(key);
    bool wantAudio = q->connect_audio != 0;
    bool wantText = q->connect_text != 0;

    std::string display;
    Channel *c = nullptr;
    if (s.channel) {
        c = &channel(key);
        display = c->name.empty() ? userPart(uri) : c->name;
    } else {
        display = displayOf(key);
    }
    // In the shared world the world decides on a channel join before the
    // session is announced: a world that does not answer fails the request
    // (its one answer) and no session is left behind.
    WireObject reply;
    if (c && shared()
        && !ask(r,
                WireObject()
                    .set("op", "join")
                    .set("channel", key)
                    .set("uri", a.uri)
                    .set("name", a.display)
                    .set("password", text(q->password))
                    .set("audio", wantAudio ? 1 : 0),
                &reply, out))
        return;
    evSessionAdded(s, 0, display, out);
    auto *resp = reinterpret_cast<ox_resp_sessiongroup_add_session_t *>(respond(r, out));
    RecordTable::setText(resp->session_handle, s.handle);

    if (c && shared()) {
        if (reply.number("status")) {
            std::string why = reply.text("text");
            evStream(wantAudio ? OX_EVT_MEDIA_STREAM_UPDATED : OX_EVT_TEXT_STREAM_UPDATED, s, 1,
                     int(reply.number("status")), why, 0, out);
            evSessionRemoved(s, out);
            return;
        }
        c->owner = lower(reply.text("owner"));
    } else if (c) {
        int code = 0;
        const char *why = nullptr;
        bool privileged = c->owner == a.uri || contains(c->moderators, a.uri);
        if (!c->exists) {
            code = 404;
            why = "Not Found";
        } else if (contains(c->bans, a.uri)) {
            code = 403;
            why = "Forbidden (494)";
        } else if (c->aclEnforced && !contains(c->acl, a.uri) && !privileged) {
            code = 403;
            why = "Forbidden (494)";
        } else if (!c->password.empty() && c->password != text(q->password)) {
            code = 401;
            why = "Password required";
        } else if (int(c->present.size()) >= c->max) {
            code = 403;
            why = "Channel full (494)";
        }
        if (code) {
            evStream(wantAudio ? OX_EVT_MEDIA_STREAM_UPDATED : OX_EVT_TEXT_STREAM_UPDATED, s, 1, code, why, 0, out);
            evSessionRemoved(s, out);
            return;
        }
        if (c->owner.empty())
            c->owner = a.uri;
    }

    g->second.sessions.push_back(s.handle);
    s.text = wantText;
    if (wantAudio && !m_captureFailure)
        s.audio = true;
    if (s.audio && g->second.audioStart < 0)
        g->second.audioStart = nowSince1601();

    // Who is there before we arrive.
    Account *peerAccount = nullptr;
    if (!s.channel) {
        peerAccount = accountByUri(key);
        if (peerAccount && peerAccount->handle != a.handle) {
            s.peers.push_back(selfMember(*peerAccount));
        } else if (!peerAccount) {
            auto u = m_users.find(key);
            if (u != m_users.end() && u->second.presence != 0) {
                Member m;
                m.uri = key;
                m.display = u->second.display;
                s.peers.push_back(m);
            }
        }
    }
    m_sessions[s.handle] = s;
    joinedSequence(m_sessions[s.handle], wantAudio, out);
    if (peerAccount && peerAccount->handle != a.handle && !p2pSession(peerAccount->handle, a.uri))
        incomingP2P(*peerAccount, a, out);
    if (!s.channel && !peerAccount && remoteUser(key))
        tell(WireObject().set("op", "call").set("to", key).set("from", a.uri).set("name", a.display));
}

void World::joinedSequence(Session &s, bool audioRequested, Outbox &out)
{
    Member self = selfMember(m_accounts[s.account]);
    if (s.text)
        evStream(OX_EVT_TEXT_STREAM_UPDATED, s, 2, 0, "", 0, out);
    if (s.audio)
        evStream(OX_EVT_MEDIA_STREAM_UPDATED, s, 2, 0, "", 0, out);
    else if (audioRequested && m_captureFailure)
        // The microphone cannot be opened: the session stays text-only.
        evStream(OX_EVT_MEDIA_STREAM_UPDATED, s, 1, m_captureFailure, ox_get_error_string(m_captureFailure), 0, out);
    std::vector<Member> before;
    if (s.channel) {
        const Channel &c = channel(s.key);
        for (const Member &m : c.present)
            if (m.simulated)
                before.push_back(m);
        for (const Member &m : c.present)
            if (!m.simulated)
                before.push_back(m);
    } else {
        before = s.peers;
    }
    evParticipantAdded(s, self, out);
    for (const Member &m : before)
        evParticipantAdded(s, m, out);
    evParticipantUpdated(s, self, out);
    for (const Member &m : before)
        evParticipantUpdated(s, m, out);
    if (s.channel) {
        std::vector<Session *> others = sessionsOn(s.key);
        channel(s.key).present.push_back(self);
        for (Session *o : others) {
            evParticipantAdded(*o, self, out);
            evParticipantUpdated(*o, self, out);
        }
    }
}

World::Session &World::incomingP2P(Account &callee, Account &caller, Outbox &out)
{
    Group g;
    g.handle = newHandle("sessiongroup");
    g.account = callee.handle;
    Session s;
    s.handle = newHandle("session");
    s.group = g.handle;
    s.account = callee.handle;
    s.uri = caller.uri;
    s.key = caller.uri;
    s.text = true;
    s.peers.push_back(selfMember(caller));
    g.sessions.push_back(s.handle);
    m_groups[g.handle] = g;
    callee.groups.push_back(g.handle);
    m_sessions[s.handle] = s;
    evGroup(OX_EVT_SESSIONGROUP_ADDED, callee.handle, g.handle, out);
    evSessionAdded(s, 1, caller.display, out);
    evStream(OX_EVT_TEXT_STREAM_UPDATED, s, 2, 0, "", 1, out);
    evParticipantAdded(s, selfMember(callee), out);
    evParticipantAdded(s, selfMember(caller), out);
    return m_sessions[s.handle];
}

void World::deliverMessage(Session &target, const std::string &sender, const std::string &body, Outbox &out)
{
    evMessage(target, sender, body, out);
}

void World::sendMessage(ox_req_base_t *r, Outbox &out)
{
    auto *q = req<ox_req_session_send_message_t>(r);
    Session *s = session(q->session_handle);
    if (!s) {
        respond(r, out, 1001);
        return;
    }
    Account &a = m_accounts[s->account];
    std::string body = text(q->message_body);
    if (s->channel) {
        respond(r, out, 200, "OK");
        if (shared())
            tell(WireObject().set("op", "say").set("to", s->key).set("from", a.uri).set("text", body));
        std::vector<Session *> all = sessionsOn(s->key);
        for (Session *o : all)
            if (o->account != a.handle)
                evMessage(*o, a.uri, body, out);
        const Channel &c = channel(s->key);
        bool echo =
            std::any_of(c.present.begin(), c.present.end(), [&](const Member &m) { return m.uri == m_echoUri; });
        if (echo && !m_echoUri.empty())
            for (Session *o : all)
                evMessage(*o, m_echoUri, body, out);
        return;
    }
    if (Account *peer = accountByUri(s->key)) {
        respond(r, out, 200, "OK");
        Session *ps = p2pSession(peer->handle, a.uri);
        if (!ps)
            ps = &incomingP2P(*peer, a, out);
        evMessage(*ps, a.uri, body, out);
        return;
    }
    auto u = m_users.find(s->key);
    if (u != m_users.end() && u->second.presence != 0) {
        respond(r, out, 200, "OK");
        if (remoteUser(s->key))
            tell(WireObject().set("op", "say").set("to", s->key).set("from", a.uri).set("text", body));
        if (s->key == m_echoUri)
            evMessage(*s, m_echoUri, body, out);
        return;
    }
    respond(r, out, 202, "Accepted");
    if (shared()) // the world keeps it for the peer's next sign-in
        tell(WireObject().set("op", "say").set("to", s->key).set("from", a.uri).set("text", body));
}

void World::sendNotification(ox_req_base_t *r, Outbox &out)
{
    auto *q = req<ox_req_session_send_notification_t>(r);
    Session *s = session(q->session_handle);
    if (!s) {
        respond(r, out, 1001);
        return;
    }
    Account &a = m_accounts[s->account];
    respond(r, out);
    if (s->channel ? shared() : remoteUser(s->key))
        tell(WireObject().set("op", "typing").set("to", s->key).set("from", a.uri).set("type", q->notification_type));
    std::vector<Session *> targets;
    if (s->channel) {
        for (Session *o : sessionsOn(s->key))
            if (o->account != a.handle)
                targets.push_back(o);
    } else if (Account *peer = accountByUri(s->key)) {
        if (Session *ps = p2pSession(peer->handle, a.uri))
            targets.push_back(ps);
    }
    for (Session *t : targets) {
        auto *e = event<ox_evt_session_notification_t>(OX_EVT_SESSION_NOTIFICATION);
        e->session_handle = RecordTable::dup(t->handle);
        e->participant_uri = RecordTable::dup(a.uri);
        e->notification_type = q->notification_type;
        out.add(e);
    }
}

void World::stats(ox_req_base_t *r, Outbox &out)
{
    auto g = m_groups.find(text(req<ox_req_sessiongroup_get_stats_t>(r)->session_group_handle));
    if (g == m_groups.end()) {
        respond(r, out, 1001);
        return;
    }
    auto *resp = reinterpret_cast<ox_resp_sessiongroup_get_stats_t *>(respond(r, out));
    ox_call_stats_t &st = resp->stats;
    std::free(st.call_id);
    std::free(st.codec_name);
    st.call_id = st.codec_name = nullptr;
    if (m_hasNextStats) {
        st = m_nextStats;
        st.call_id = RecordTable::dup(m_nextStatsCallId);
        st.codec_name = RecordTable::dup(m_nextStatsCodec);
        m_hasNextStats = false;
        return;
    }
    int n = ++g->second.statsCount;
    bool audio = false;
    for (const std::string &h : g->second.sessions)
        audio = audio || m_sessions[h].audio;
    if (audio) {
        st.current_bars = 5;
        st.packets_sent = st.packets_received = 50 * n;
        st.min_latency = 20.0;
        st.max_latency = 40.0;
        st.last_latency_measured = 30.0;
        st.latency_count = n;
        st.latency_sum = 30.0 * n;
        st.r_factor = 90.0;
        st.call_start_time = g->second.audioStart;
    } else {
        st.min_latency = st.max_latency = st.last_latency_measured = -1;
        st.call_start_time = g->second.audioStart < 0 ? nowSince1601() : g->second.audioStart;
    }
    st.call_end_time = nowSince1601();
    st.call_id = RecordTable::dup("call-" + g->second.handle);
    st.codec_name = RecordTable::dup("standin-pcm16");
}

} // namespace ostrelsdk
