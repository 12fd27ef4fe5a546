// World: seed state and reset, the lookups every part shares, the events it
// raises, how logins, session groups and sessions end, request dispatch, and
// the lookups the control interface inspects.

#include "world.h"

#include "recordtable.h"
#include "sdkcore.h"
#include "worldinternal.h"

#include <algorithm>
#include <cstdlib>

namespace ostrelsdk {

World::World()
{
    reset();
}

World::~World()
{
    dropRuntime();
}

void World::reset()
{
    dropRuntime();
    m_worldAddress.clear();
    m_counters.clear();
    m_connectors.clear();
    m_domain.clear();
    m_echoUri.clear();
    m_profiles.clear();
    m_users.clear();
    m_channels.clear();
    m_volumes.clear();
    m_localMutes.clear();
    m_rejectedTokens.clear();
    m_mappedTokens.clear();
    m_bindings.clear();
    m_capture = DeviceList{{{kSystemDevice, kSystemDevice, 0},
                            {"standin-capture-1", "Microphone (Stand-in Audio)", 0},
                            {"standin-capture-2", "Headset Microphone (Stand-in USB)", 0}},
                           kSystemDevice,
                           "standin-capture-1"};
    m_render = DeviceList{{{kSystemDevice, kSystemDevice, 0},
                           {"standin-render-1", "Speakers (Stand-in Audio)", 0},
                           {"standin-render-2", "Headphones (Stand-in USB)", 0}},
                          kSystemDevice,
                          "standin-render-1"};
    m_buddyIds = 0;
    m_micLevel = m_speakerLevel = 50;
    m_vadHangover = 2000;
    m_vadSensitivity = 43;
    m_vadNoiseFloor = 576;
    m_micMuted = false;
    m_networkUp = true;
    m_captureFailure = 0;
    m_meterInterval = 200;
    m_tick = 0;
    m_hasNextStats = false;
}

void World::dropRuntime()
{
    m_link.reset();
    for (const std::string &u : m_remoteUsers)
        m_users.erase(u);
    m_remoteUsers.clear();
    m_heldBindings.clear();
    m_speaking = m_simulatedVoice = false;
    m_accounts.clear();
    m_loginOrder.clear();
    m_groups.clear();
    m_sessions.clear();
    for (auto &c : m_channels) {
        auto &present = c.second.present;
        present.erase(
            std::remove_if(present.begin(), present.end(), [](const Member &m) { return !m.simulated || m.remote; }),
            present.end());
    }
    m_captureRunning = m_captureLoop = m_renderRunning = false;
}

// ---------------------------------------------------------------- helpers

std::string World::newHandle(const char *kind)
{
    return std::string(kind) + "-" + std::to_string(++m_counters[kind]);
}

World::Account *World::account(const char *handle)
{
    auto it = m_accounts.find(text(handle));
    return it == m_accounts.end() ? nullptr : &it->second;
}

World::Account *World::accountByUri(const std::string &uri)
{
    std::string key = lower(uri);
    for (auto &a : m_accounts)
        if (a.second.uri == key)
            return &a.second;
    return nullptr;
}

World::Session *World::session(const char *handle)
{
    auto it = m_sessions.find(text(handle));
    return it == m_sessions.end() ? nullptr : &it->second;
}

World::Channel &World::channel(const std::string &key)
{
    return m_channels[key];
}

World::Member World::selfMember(const Account &a) const
{
    Member m;
    m.uri = a.uri;
    m.display = a.display;
    m.simulated = false;
    m.account = a.handle;
    return m;
}

std::vector<World::Member> World::members(const Session &s) const
{
    if (s.channel) {
        auto it = m_channels.find(s.key);
        return it == m_channels.end() ? std::vector<Member>{} : it->second.present;
    }
    std::vector<Member> result;
    auto a = m_accounts.find(s.account);
    if (a != m_accounts.end())
        result.push_back(selfMember(a->second));
    result.insert(result.end(), s.peers.begin(), s.peers.end());
    return result;
}

std::vector<World::Session *> World::sessionsOn(const std::string &channelKey)
{
    std::vector<Session *> result;
    auto it = m_channels.find(channelKey);
    if (it == m_channels.end())
        return result;
    for (const Member &m : it->second.present) {
        if (m.simulated)
            continue;
        for (auto &s : m_sessions)
            if (s.second.account == m.account && s.second.key == channelKey)
                result.push_back(&s.second);
    }
    return result;
}

World::Session *World::p2pSession(const std::string &accountHandle, const std::string &peerKey)
{
    for (auto &s : m_sessions)
        if (!s.second.channel && s.second.account == accountHandle && s.second.key == peerKey)
            return &s.second;
    return nullptr;
}

int World::presenceOf(const std::string &uri) const
{
    std::string key = lower(uri);
    for (const auto &a : m_accounts)
        if (a.second.uri == key) {
            auto p = m_profiles.find(key);
            return p == m_profiles.end() ? 2 : p->second.presence;
        }
    auto u = m_users.find(key);
    return u == m_users.end() ? 0 : u->second.presence;
}

std::string World::messageOf(const std::string &uri) const
{
    std::string key = lower(uri);
    for (const auto &a : m_accounts)
        if (a.second.uri == key) {
            auto p = m_profiles.find(key);
            return p == m_profiles.end() ? std::string() : p->second.message;
        }
    auto u = m_users.find(key);
    return u == m_users.end() ? std::string() : u->second.message;
}

std::string World::displayOf(const std::string &uri) const
{
    std::string key = lower(uri);
    for (const auto &a : m_accounts)
        if (a.second.uri == key)
            return a.second.display;
    auto u = m_users.find(key);
    return u == m_users.end() ? userPart(uri) : u->second.display;
}

std::vector<std::string> World::watchers(const std::string &uri)
{
    std::string key = lower(uri);
    std::vector<std::string> result;
    for (const std::string &handle : m_loginOrder) {
        const Account &a = m_accounts[handle];
        const Profile &p = m_profiles[a.uri];
        for (const auto &b : p.buddies)
            if (b.first == key) {
                result.push_back(handle);
                break;
            }
    }
    return result;
}

void World::notifyWatchers(const std::string &uri, int presence, const std::string &message, Outbox &out)
{
    for (const std::string &w : watchers(uri))
        evPresence(w, uri, presence, message, out);
}

int World::participantType(const Channel *c, const std::string &uri) const
{
    if (!c)
        return 0;
    if (c->owner == uri)
        return 2;
    return contains(c->moderators, uri) ? 1 : 0;
}

// ---------------------------------------------------------------- events

void World::evLoginState(const std::string &account, int state, int code, const std::string &t, Outbox &out)
{
    auto *e = event<ox_evt_account_login_state_change_t>(OX_EVT_ACCOUNT_LOGIN_STATE_CHANGE);
    e->account_handle = RecordTable::dup(account);
    e->state = state;
    e->status_code = code;
    e->status_string = RecordTable::dup(t);
    out.add(e);
}

void World::evPresence(const std::string &account, const std::string &uri, int presence, const std::string &message,
                       Outbox &out)
{
    auto *e = event<ox_evt_buddy_presence_t>(OX_EVT_BUDDY_PRESENCE);
    e->account_handle = RecordTable::dup(account);
    e->buddy_uri = RecordTable::dup(lower(uri));
    e->presence = presence;
    e->custom_message =
        RecordTable::dup(message.empty() ? message : "<properties><notes />" + message + "</properties>");
    out.add(e);
}

void World::evBuddyList(const std::string &account, const std::vector<std::pair<std::string, int>> &buddies,
                        Outbox &out)
{
    auto *e = event<ox_evt_buddy_and_group_list_changed_t>(OX_EVT_BUDDY_AND_GROUP_LIST_CHANGED);
    e->account_handle = RecordTable::dup(account);
    e->buddy_count = int(buddies.size());
    e->buddies = static_cast<ox_buddy_record_t **>(calloc(buddies.size() + 1, sizeof(void *)));
    for (size_t i = 0; i < buddies.size(); ++i)
        e->buddies[i] = RecordTable::buddy(buddies[i].first, displayOf(buddies[i].first), "", buddies[i].second);
    out.add(e);
}

void World::evGroup(int type, const std::string &account, const std::string &group, Outbox &out)
{
    auto *e = event<ox_evt_sessiongroup_added_t>(type); // added and removed share the layout
    e->account_handle = RecordTable::dup(account);
    e->session_group_handle = RecordTable::dup(group);
    out.add(e);
}

void World::evSessionAdded(const Session &s, int incoming, const std::string &display, Outbox &out)
{
    auto *e = event<ox_evt_session_added_t>(OX_EVT_SESSION_ADDED);
    e->session_group_handle = RecordTable::dup(s.group);
    e->session_handle = RecordTable::dup(s.handle);
    e->uri = RecordTable::dup(s.uri);
    e->is_incoming = incoming;
    e->display_name = RecordTable::dup(display);
    out.add(e);
}

void World::evSessionRemoved(const Session &s, Outbox &out)
{
    auto *e = event<ox_evt_session_removed_t>(OX_EVT_SESSION_REMOVED);
    e->session_group_handle = RecordTable::dup(s.group);
    e->session_handle = RecordTable::dup(s.handle);
    e->uri = RecordTable::dup(s.uri);
    out.add(e);
}

void World::evStream(int type, const Session &s, int state, int code, const std::string &t, int incoming, Outbox &out)
{
    auto *e = event<ox_evt_media_stream_updated_t>(type); // media and text share the layout
    e->session_group_handle = RecordTable::dup(s.group);
    e->session_handle = RecordTable::dup(s.handle);
    e->status_code = code;
    e->status_string = RecordTable::dup(t);
    e->state = state;
    e->incoming = incoming;
    out.add(e);
}

void World::evParticipantAdded(const Session &s, const Member &m, Outbox &out)
{
    auto *e = event<ox_evt_participant_added_t>(OX_EVT_PARTICIPANT_ADDED);
    e->session_group_handle = RecordTable::dup(s.group);
    e->session_handle = RecordTable::dup(s.handle);
    e->participant_uri = RecordTable::dup(m.uri);
    e->display_name = RecordTable::dup(m.display);
    e->participant_tag = RecordTable::dup("");
    e->is_current_user = (!m.simulated && m.account == s.account) ? 1 : 0;
    out.add(e);
}

void World::evParticipantRemoved(const Session &s, const Member &m, int reason, Outbox &out)
{
    auto *e = event<ox_evt_participant_removed_t>(OX_EVT_PARTICIPANT_REMOVED);
    e->session_group_handle = RecordTable::dup(s.group);
    e->session_handle = RecordTable::dup(s.handle);
    e->participant_uri = RecordTable::dup(m.uri);
    e->display_name = RecordTable::dup(m.display);
    e->participant_tag = RecordTable::dup("");
    e->is_current_user = (!m.simulated && m.account == s.account) ? 1 : 0;
    e->reason = reason;
    out.add(e);
}

void World::evParticipantUpdated(const Session &s, const Member &m, Outbox &out)
{
    const Channel *c = nullptr;
    if (s.channel) {
        auto it = m_channels.find(s.key);
        if (it != m_channels.end())
            c = &it->second;
    }
    bool audio = m.audio;
    if (!m.simulated) {
        // An account's audio is that of its own session on this conversation:
        // the same channel, or for a person-to-person session the one keyed by
        // the other side's URI.
        audio = false;
        std::string key = s.key;
        if (!s.channel && m.account != s.account) {
            auto owner = m_accounts.find(s.account);
            key = owner == m_accounts.end() ? std::string() : owner->second.uri;
        }
        for (const auto &other : m_sessions)
            if (other.second.account == m.account && other.second.key == key && other.second.audio)
                audio = true;
    }
    auto *e = event<ox_evt_participant_updated_t>(OX_EVT_PARTICIPANT_UPDATED);
    e->session_handle = RecordTable::dup(s.handle);
    e->participant_uri = RecordTable::dup(m.uri);
    e->is_muted_globally = c && c->mutedAudio.count(m.uri) ? 1 : 0;
    e->is_text_muted_globally = c && c->mutedText.count(m.uri) ? 1 : 0;
    e->is_speaking = m.speaking;
    e->energy = m.energy;
    auto v = m_volumes.find({s.account, m.uri});
    e->volume_adjustment = v == m_volumes.end() ? 50 : v->second;
    e->active_media = (audio ? 1 : 0) | 2;
    e->is_muted_locally = m_localMutes.count({s.account, m.uri}) ? 1 : 0;
    e->participant_type = participantType(c, m.uri);
    e->participant_tag = RecordTable::dup("");
    out.add(e);
}

void World::evMessage(const Session &s, const std::string &sender, const std::string &body, Outbox &out)
{
    auto *e = event<ox_evt_message_t>(OX_EVT_MESSAGE);
    e->session_handle = RecordTable::dup(s.handle);
    e->sender_uri = RecordTable::dup(sender);
    e->message_body = RecordTable::dup(body);
    out.add(e);
}

void World::evAudio(double mic, double speaker, Outbox &out)
{
    auto *e = event<ox_evt_aux_audio_properties_t>(OX_EVT_AUX_AUDIO_PROPERTIES);
    e->mic_energy = mic;
    e->speaker_energy = speaker;
    e->mic_is_active = mic > 0.3;
    e->speaker_is_active = speaker > 0.3;
    e->mic_volume = m_micLevel;
    e->speaker_volume = m_speakerLevel;
    e->noise_floor = 0.1;
    e->speech_threshold = 0.3;
    out.add(e);
}

// ---------------------------------------------------------------- endings

void World::removeSessionSilently(const std::string &handle)
{
    auto it = m_sessions.find(handle);
    if (it == m_sessions.end())
        return;
    Session &s = it->second;
    if (s.channel) {
        auto c = m_channels.find(s.key);
        if (c != m_channels.end()) {
            auto &present = c->second.present;
            present.erase(std::remove_if(present.begin(), present.end(),
                                         [&](const Member &m) { return !m.simulated && m.account == s.account; }),
                          present.end());
            // The world tells a channel's comings and goings to its members
            // only: with none of ours left there, what is known of the
            // others goes stale, and the next join brings the roster afresh.
            bool ours = false;
            for (const auto &o : m_sessions)
                ours = ours || (o.first != handle && o.second.channel && o.second.key == s.key);
            if (!ours)
                present.erase(std::remove_if(present.begin(), present.end(), [](const Member &m) { return m.remote; }),
                              present.end());
        }
    }
    auto g = m_groups.find(s.group);
    if (g != m_groups.end())
        removeAll(g->second.sessions, handle);
    m_sessions.erase(it);
}

void World::endSession(const std::string &handleRef, int reason, int code, const std::string &t, Outbox &out)
{
    // Callers often pass the session's own handle, which dies with the session.
    const std::string handle = handleRef;
    auto it = m_sessions.find(handle);
    if (it == m_sessions.end())
        return;
    Session s = it->second;
    Account &a = m_accounts[s.account];
    Member self = selfMember(a);
    if (s.channel && shared())
        tell(WireObject().set("op", "leave").set("channel", s.key).set("uri", a.uri).set("reason", reason));
    std::vector<Session *> others;
    if (s.channel)
        for (Session *o : sessionsOn(s.key))
            if (o->handle != handle)
                others.push_back(o);
    evParticipantRemoved(s, self, reason, out);
    if (s.audio)
        evStream(OX_EVT_MEDIA_STREAM_UPDATED, s, 1, code, t, 0, out);
    if (s.text)
        evStream(OX_EVT_TEXT_STREAM_UPDATED, s, 1, code, t, 0, out);
    evSessionRemoved(s, out);
    removeSessionSilently(handle);
    for (Session *o : others)
        evParticipantRemoved(*o, self, reason, out);
    // A person-to-person peer sees the caller leave its own session; a
    // peer in another process hears of it through the world.
    if (!s.channel) {
        if (Account *peer = accountByUri(s.key)) {
            if (Session *ps = p2pSession(peer->handle, a.uri)) {
                evParticipantRemoved(*ps, self, reason, out);
                ps->peers.clear();
            }
        } else if (shared() && m_remoteUsers.count(s.key)) {
            tell(WireObject().set("op", "hangup").set("to", s.key).set("from", a.uri).set("reason", reason));
        }
    }
}

void World::endGroup(const std::string &handleRef, Outbox &out)
{
    const std::string handle = handleRef; // may belong to the object that ends here
    auto it = m_groups.find(handle);
    if (it == m_groups.end())
        return;
    std::vector<std::string> sessions = it->second.sessions;
    for (const std::string &s : sessions)
        endSession(s, 0, 0, "", out);
    std::string accountHandle = it->second.account;
    evGroup(OX_EVT_SESSIONGROUP_REMOVED, accountHandle, handle, out);
    m_groups.erase(handle);
    auto a = m_accounts.find(accountHandle);
    if (a != m_accounts.end())
        removeAll(a->second.groups, handle);
}

void World::endLogin(const std::string &handleRef, int code, const std::string &t, bool tellWatchers, Outbox &out)
{
    const std::string handle = handleRef; // may belong to the object that ends here
    auto it = m_accounts.find(handle);
    if (it == m_accounts.end())
        return;
    std::string uri = it->second.uri;
    std::vector<std::string> groups = it->second.groups;
    for (const std::string &g : groups) {
        std::vector<std::string> sessions = m_groups[g].sessions;
        for (const std::string &s : sessions)
            endSession(s, 0, code, t, out);
    }
    for (const std::string &g : groups)
        endGroup(g, out);
    if (shared())
        tell(WireObject().set("op", "logout").set("uri", uri));
    m_accounts.erase(handle);
    removeAll(m_loginOrder, handle);
    // Signed out everywhere, this process hears no more of who is online.
    if (shared() && m_accounts.empty()) {
        for (const std::string &u : m_remoteUsers)
            m_users.erase(u);
        m_remoteUsers.clear();
    }
    if (tellWatchers)
        notifyWatchers(uri, 0, "", out);
    evLoginState(handle, 0, code, t, out);
}

// ---------------------------------------------------------------- dispatch

ox_resp_base_t *World::respond(ox_req_base_t *r, Outbox &out, int status, const char *t)
{
    ox_resp_base_t *resp = RecordTable::allocResponse(r->type, r);
    bool failed = status != 0 && status != 200 && status != 202;
    resp->return_code = failed ? 1 : 0;
    resp->status_code = status;
    resp->status_string = RecordTable::dup(t ? t : (status ? ox_get_error_string(status) : ""));
    if (failed) {
        const RequestInfo *info = RecordTable::request(r->type);
        OXLOG(LogWarning, "ox.core",
              std::string("Request failed: ") + (info ? info->name : "req_unknown") + " " + std::to_string(status) + " "
                  + resp->status_string);
    }
    RecordTable::fillEmptyTexts(resp); // handlers may set their own texts; free first
    out.add(resp);
    return resp;
}

void World::handle(ox_req_base_t *r, Outbox &out)
{
    switch (r->type) {
    case OX_REQ_CONNECTOR_CREATE:
        connectorCreate(r, out);
        return;
    case OX_REQ_CONNECTOR_INITIATE_SHUTDOWN:
        dropRuntime();
        respond(r, out);
        return;
    case OX_REQ_ACCOUNT_AUTHTOKEN_LOGIN:
        login(r, out);
        return;
    case OX_REQ_ACCOUNT_LOGIN:
    case OX_REQ_SESSION_SET_LOCAL_SPEAKER_VOLUME:
        respond(r, out, 1001);
        return;
    case OX_REQ_CONNECTOR_MUTE_LOCAL_MIC:
        m_micMuted = req<ox_req_connector_mute_local_mic_t>(r)->mute != 0;
        respond(r, out);
        updateSpeaking(out);
        return;
    default:
        break;
    }
    if (handleAuxRequest(r, out))
        return;
    if (!m_networkUp) {
        respond(r, out, 10007);
        return;
    }
    if (handleAccountRequest(r, out) || handleSessionRequest(r, out))
        return;
    respond(r, out, 1001);
}

std::string World::accountHandle(const std::string &uri) const
{
    std::string key = lower(uri);
    for (const auto &a : m_accounts)
        if (a.second.uri == key)
            return a.first;
    return {};
}

std::string World::sessionHandle(const std::string &accountUri, const std::string &uri) const
{
    std::string handle = accountHandle(accountUri);
    std::string key = lower(uri);
    for (const auto &s : m_sessions)
        if (s.second.account == handle && s.second.key == key)
            return s.first;
    return {};
}

} // namespace ostrelsdk
