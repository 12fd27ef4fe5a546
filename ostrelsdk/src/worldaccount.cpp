// World: connectors, sign-in with a token, and the account requests: presence,
// buddies, app data, session groups, channel lists, kick, ban and mute.

#include "world.h"

#include "recordtable.h"
#include "sdkcore.h"
#include "worldinternal.h"

#include <algorithm>
#include <cstdlib>

namespace ostrelsdk {

namespace {

// The gateway's voice token: "dv1." + base64url(URI) + "." + base64url(name)
// + "." + hex. Gives the URI and display name it carries.
bool base64UrlDecode(const std::string &in, std::string *out)
{
    out->clear();
    unsigned value = 0;
    int bits = 0;
    for (char c : in) {
        int d = (c >= 'A' && c <= 'Z')   ? c - 'A'
                : (c >= 'a' && c <= 'z') ? c - 'a' + 26
                : (c >= '0' && c <= '9') ? c - '0' + 52
                : c == '-'               ? 62
                : c == '_'               ? 63
                : c == '='               ? -2
                                         : -1;
        if (d == -2)
            break;
        if (d < 0)
            return false;
        value = (value << 6) | unsigned(d);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            *out += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return true;
}

bool decodeVoiceToken(const std::string &token, std::string *uri, std::string *display)
{
    if (!startsWith(token, "dv1."))
        return false;
    size_t a = token.find('.', 4);
    size_t b = a == std::string::npos ? a : token.find('.', a + 1);
    if (b == std::string::npos || token.find('.', b + 1) != std::string::npos || b + 1 >= token.size())
        return false;
    std::string u, n;
    if (!base64UrlDecode(token.substr(4, a - 4), &u) || !base64UrlDecode(token.substr(a + 1, b - a - 1), &n)
        || !startsWith(lower(u), "sip:") || u.find('@') == std::string::npos)
        return false;
    *uri = u;
    *display = n;
    return true;
}

} // namespace

void World::connectorCreate(ox_req_base_t *r, Outbox &out)
{
    const char *world = std::getenv("OSTRELSDK_WORLD");
    m_worldAddress = world ? world : "";
    if (!m_networkUp || !ensureLink()) {
        respond(r, out, 10007);
        return;
    }
    std::string url = text(req<ox_req_connector_create_t>(r)->server_url);
    size_t scheme = url.find("://");
    if (scheme != std::string::npos)
        url = url.substr(scheme + 3);
    url = url.substr(0, url.find('/'));
    if (startsWith(lower(url), "www."))
        url = url.substr(4);
    m_domain = url.empty() ? "standin.invalid" : lower(url);
    if (m_echoUri.empty()) {
        m_echoUri = "sip:u-echo@" + m_domain;
        m_users[m_echoUri] = SimUser{m_echoUri, "Echo", 2, ""};
    }
    std::string handle = newHandle("connector");
    m_connectors.insert(handle);
    auto *resp = reinterpret_cast<ox_resp_connector_create_t *>(respond(r, out));
    RecordTable::setText(resp->connector_handle, handle);
}

void World::login(ox_req_base_t *r, Outbox &out)
{
    auto *q = req<ox_req_account_authtoken_login_t>(r);
    std::string token = text(q->auth_token);
    if (!m_connectors.count(text(q->connector_handle))) {
        respond(r, out, 1001);
        return;
    }
    auto rejected = m_rejectedTokens.find(token);
    if (token.empty() || startsWith(token, "reject") || rejected != m_rejectedTokens.end()) {
        if (rejected != m_rejectedTokens.end())
            respond(r, out, rejected->second.first,
                    rejected->second.second.empty() ? nullptr : rejected->second.second.c_str());
        else
            respond(r, out, 20200);
        return;
    }
    if (!m_networkUp) {
        respond(r, out, 10007);
        return;
    }
    std::string uri, display;
    std::vector<std::string> worldBuddies;
    auto mapped = m_mappedTokens.find(token);
    if (shared()) {
        WireObject reply;
        if (!ask(r, WireObject().set("op", "login").set("token", token), &reply, out))
            return;
        if (reply.number("status")) {
            int status = int(reply.number("status"));
            respond(r, out, status, reply.text("text").empty() ? nullptr : reply.text("text").c_str());
            return;
        }
        uri = lower(reply.text("uri"));
        display = reply.text("name").empty() ? userPart(uri) : reply.text("name");
        std::string list = reply.text("buddies");
        for (size_t start = 0; start < list.size();) {
            size_t comma = list.find(',', start);
            std::string b = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!b.empty())
                worldBuddies.push_back(lower(b));
            start = comma == std::string::npos ? list.size() : comma + 1;
        }
    } else if (mapped != m_mappedTokens.end()) {
        uri = lower(mapped->second.first);
        display = mapped->second.second.empty() ? userPart(uri) : mapped->second.second;
    } else if (decodeVoiceToken(token, &uri, &display)) {
        uri = lower(uri);
        if (display.empty())
            display = userPart(uri);
    } else if (startsWith(lower(token), "sip:")) {
        uri = lower(token);
        display = userPart(token);
    } else {
        uri = "sip:u-" + lower(token) + "@" + (m_domain.empty() ? "standin.invalid" : m_domain);
        display = token;
    }
    if (accountByUri(uri)) {
        respond(r, out, 1074);
        return;
    }
    Account a;
    a.handle = newHandle("account");
    a.uri = uri;
    a.display = display;
    a.connector = text(q->connector_handle);
    m_accounts[a.handle] = a;
    m_loginOrder.push_back(a.handle);
    Profile &profile = m_profiles[uri];
    profile.presence = 2;
    if (shared()) {
        // The gateway's friend edges are the buddy list.
        std::vector<std::pair<std::string, int>> buddies;
        for (const std::string &b : worldBuddies) {
            int id = 0;
            for (const auto &old : profile.buddies)
                if (old.first == b)
                    id = old.second;
            buddies.emplace_back(b, id ? id : ++m_buddyIds);
        }
        profile.buddies = buddies;
    }
    evLoginState(a.handle, 2, 0, "", out);
    auto *resp = reinterpret_cast<ox_resp_account_authtoken_login_t *>(respond(r, out));
    RecordTable::setText(resp->account_handle, a.handle);
    RecordTable::setText(resp->account_uri, uri);
    RecordTable::setText(resp->display_name, display);
    evLoginState(a.handle, 1, 0, "OK", out);
    // As the voice network does after every sign-in: the whole buddy list,
    // so that the client has its contacts without asking.
    evBuddyList(a.handle, profile.buddies, out);
    // The world tells who is signed in just before it answers a sign-in;
    // those messages are applied after this request and raise the presence
    // of the buddies they name. The others are offline, said after them.
    std::vector<std::string> unheard;
    for (const auto &b : profile.buddies) {
        if (shared() && !accountByUri(b.first) && !m_users.count(b.first))
            unheard.push_back(b.first);
        else
            evPresence(a.handle, b.first, presenceOf(b.first), messageOf(b.first), out);
    }
    if (!unheard.empty()) {
        const std::string handle = a.handle;
        SdkCore::instance().postIfRunning(
            [handle, unheard](World &w, Outbox &o) { w.presenceOfUnheard(handle, unheard, o); });
    }
    notifyWatchers(uri, 2, profile.message, out);
}

bool World::handleAccountRequest(ox_req_base_t *r, Outbox &out)
{
    // Every account request names its account first.
    auto accountField = [&]() -> Account * {
        return account(*reinterpret_cast<char **>(reinterpret_cast<char *>(r) + sizeof(ox_req_base_t)));
    };
    switch (r->type) {
    case OX_REQ_ACCOUNT_LOGOUT: {
        Account *a = accountField();
        if (!a) {
            respond(r, out, 1001);
            return true;
        }
        endLogin(a->handle, 0, "OK", true, out);
        respond(r, out);
        return true;
    }
    case OX_REQ_ACCOUNT_SET_PRESENCE:
    case OX_REQ_ACCOUNT_BUDDY_SET:
    case OX_REQ_ACCOUNT_BUDDY_DELETE:
    case OX_REQ_ACCOUNT_LIST_BUDDIES_AND_GROUPS:
    case OX_REQ_ACCOUNT_SEND_USER_APP_DATA:
    case OX_REQ_SESSIONGROUP_CREATE:
    case OX_REQ_ACCOUNT_CHANNEL_ADD_ACL:
    case OX_REQ_ACCOUNT_CHANNEL_REMOVE_ACL:
    case OX_REQ_ACCOUNT_CHANNEL_GET_ACL:
    case OX_REQ_ACCOUNT_CHANNEL_ADD_MODERATOR:
    case OX_REQ_ACCOUNT_CHANNEL_REMOVE_MODERATOR:
    case OX_REQ_ACCOUNT_CHANNEL_GET_MODERATORS:
    case OX_REQ_ACCOUNT_CHANNEL_GET_PARTICIPANTS:
    case OX_REQ_CHANNEL_BAN_USER:
    case OX_REQ_CHANNEL_GET_BANNED_USERS:
    case OX_REQ_CHANNEL_KICK_USER:
    case OX_REQ_CHANNEL_MUTE_USER:
    case OX_REQ_ACCOUNT_CHANNEL_FAVORITES_LIST:
    case OX_REQ_ACCOUNT_CHANNEL_FAVORITE_SET:
    case OX_REQ_ACCOUNT_CHANNEL_GET_INFO:
    case OX_REQ_ACCOUNT_BLOCKED_USERS_LIST:
        break;
    default:
        return false;
    }
    Account *a = accountField();
    if (!a) {
        respond(r, out, 1008);
        return true;
    }
    Profile &profile = m_profiles[a->uri];
    switch (r->type) {
    case OX_REQ_ACCOUNT_SET_PRESENCE: {
        auto *q = req<ox_req_account_set_presence_t>(r);
        profile.presence = q->presence;
        profile.message = text(q->custom_message);
        respond(r, out);
        if (shared())
            tell(WireObject()
                     .set("op", "presence")
                     .set("uri", a->uri)
                     .set("presence", profile.presence)
                     .set("message", profile.message));
        notifyWatchers(a->uri, profile.presence, profile.message, out);
        return true;
    }
    case OX_REQ_ACCOUNT_BUDDY_SET: {
        std::string buddy = lower(text(req<ox_req_account_buddy_set_t>(r)->buddy_uri));
        if (buddy.empty()) {
            respond(r, out, 1001);
            return true;
        }
        int id = 0;
        for (const auto &b : profile.buddies)
            if (b.first == buddy)
                id = b.second;
        if (!id) {
            id = ++m_buddyIds;
            profile.buddies.emplace_back(buddy, id);
        }
        reinterpret_cast<ox_resp_account_buddy_set_t *>(respond(r, out))->buddy_id = id;
        if (shared())
            tell(WireObject().set("op", "buddy").set("from", a->uri).set("to", buddy).set("add", 1));
        auto *changed = event<ox_evt_buddy_changed_t>(OX_EVT_BUDDY_CHANGED);
        changed->account_handle = RecordTable::dup(a->handle);
        changed->buddy_uri = RecordTable::dup(buddy);
        changed->change = 1;
        out.add(changed);
        evPresence(a->handle, buddy, presenceOf(buddy), messageOf(buddy), out);
        return true;
    }
    case OX_REQ_ACCOUNT_BUDDY_DELETE: {
        std::string buddy = lower(text(req<ox_req_account_buddy_delete_t>(r)->buddy_uri));
        auto it = std::find_if(profile.buddies.begin(), profile.buddies.end(),
                               [&](const std::pair<std::string, int> &b) { return b.first == buddy; });
        if (it == profile.buddies.end()) {
            respond(r, out, 20414);
            return true;
        }
        profile.buddies.erase(it);
        respond(r, out);
        if (shared())
            tell(WireObject().set("op", "buddy").set("from", a->uri).set("to", buddy).set("add", 0));
        auto *changed = event<ox_evt_buddy_changed_t>(OX_EVT_BUDDY_CHANGED);
        changed->account_handle = RecordTable::dup(a->handle);
        changed->buddy_uri = RecordTable::dup(buddy);
        changed->change = 2;
        out.add(changed);
        return true;
    }
    case OX_REQ_ACCOUNT_LIST_BUDDIES_AND_GROUPS: {
        auto *resp = reinterpret_cast<ox_resp_account_list_buddies_and_groups_t *>(respond(r, out));
        resp->buddy_count = int(profile.buddies.size());
        resp->buddies = static_cast<ox_buddy_record_t **>(calloc(profile.buddies.size() + 1, sizeof(void *)));
        for (size_t i = 0; i < profile.buddies.size(); ++i)
            resp->buddies[i] = RecordTable::buddy(profile.buddies[i].first, displayOf(profile.buddies[i].first), "",
                                                  profile.buddies[i].second);
        return true;
    }
    case OX_REQ_ACCOUNT_SEND_USER_APP_DATA: {
        auto *q = req<ox_req_account_send_user_app_data_t>(r);
        std::string to = lower(text(q->to_uri));
        Account *receiver = accountByUri(to);
        auto user = m_users.find(to);
        if (!receiver && (user == m_users.end() || user->second.presence == 0)) {
            respond(r, out, 480);
            return true;
        }
        respond(r, out);
        if (!receiver && remoteUser(to))
            tell(WireObject()
                     .set("op", "appdata")
                     .set("to", to)
                     .set("from", a->uri)
                     .set("ctype", text(q->content_type))
                     .set("content", text(q->content)));
        if (receiver) {
            auto *e = event<ox_evt_user_app_data_t>(OX_EVT_USER_APP_DATA);
            e->account_handle = RecordTable::dup(receiver->handle);
            e->from_uri = RecordTable::dup(a->uri);
            e->content_type = RecordTable::dup(text(q->content_type));
            e->content = RecordTable::dup(text(q->content));
            out.add(e);
        }
        return true;
    }
    case OX_REQ_SESSIONGROUP_CREATE: {
        Group g;
        g.handle = newHandle("sessiongroup");
        g.account = a->handle;
        m_groups[g.handle] = g;
        a->groups.push_back(g.handle);
        evGroup(OX_EVT_SESSIONGROUP_ADDED, a->handle, g.handle, out);
        auto *resp = reinterpret_cast<ox_resp_sessiongroup_create_t *>(respond(r, out));
        RecordTable::setText(resp->session_group_handle, g.handle);
        return true;
    }
    case OX_REQ_ACCOUNT_CHANNEL_ADD_ACL:
    case OX_REQ_ACCOUNT_CHANNEL_REMOVE_ACL: {
        auto *q = req<ox_req_account_channel_add_acl_t>(r);
        changeChannelList(r, "acl", &Channel::acl, a->uri, q->channel_uri, q->user_uri,
                          r->type == OX_REQ_ACCOUNT_CHANNEL_ADD_ACL, out);
        return true;
    }
    case OX_REQ_ACCOUNT_CHANNEL_ADD_MODERATOR:
    case OX_REQ_ACCOUNT_CHANNEL_REMOVE_MODERATOR: {
        auto *q = req<ox_req_account_channel_add_moderator_t>(r);
        changeChannelList(r, "moderator", &Channel::moderators, a->uri, q->channel_uri, q->moderator_uri,
                          r->type == OX_REQ_ACCOUNT_CHANNEL_ADD_MODERATOR, out);
        return true;
    }
    case OX_REQ_ACCOUNT_CHANNEL_GET_ACL:
    case OX_REQ_ACCOUNT_CHANNEL_GET_MODERATORS:
    case OX_REQ_CHANNEL_GET_BANNED_USERS:
    case OX_REQ_ACCOUNT_CHANNEL_GET_PARTICIPANTS:
        participantList(r, out);
        return true;
    case OX_REQ_CHANNEL_BAN_USER:
    case OX_REQ_CHANNEL_KICK_USER:
        kickOrBan(r, out);
        return true;
    case OX_REQ_CHANNEL_MUTE_USER: {
        auto *q = req<ox_req_channel_mute_user_t>(r);
        std::string key = lower(text(q->channel_uri));
        std::string who = lower(text(q->participant_uri));
        if (!adminAllowed(r, q->scope == 2 ? "mutetext" : "mute", key, a->uri, who, q->mute ? 1 : 0, out))
            return true;
        Channel &c = channel(key);
        std::set<std::string> &set = q->scope == 2 ? c.mutedText : c.mutedAudio;
        if (q->mute)
            set.insert(who);
        else
            set.erase(who);
        respond(r, out);
        for (const Member &m : c.present)
            if (m.uri == who)
                for (Session *s : sessionsOn(key))
                    evParticipantUpdated(*s, m, out);
        return true;
    }
    case OX_REQ_ACCOUNT_CHANNEL_FAVORITE_SET:
        reinterpret_cast<ox_resp_account_channel_favorite_set_t *>(respond(r, out))->favorite_id = 0;
        return true;
    case OX_REQ_ACCOUNT_CHANNEL_GET_INFO: {
        auto *q = req<ox_req_account_channel_get_info_t>(r);
        auto *resp = reinterpret_cast<ox_resp_account_channel_get_info_t *>(respond(r, out));
        auto *rec = static_cast<ox_channel_record_t *>(calloc(1, sizeof(ox_channel_record_t)));
        rec->uri = RecordTable::dup(text(q->channel_uri));
        rec->display_name = RecordTable::dup("");
        resp->channel = rec;
        return true;
    }
    default: // favourites and blocked users: empty lists
        respond(r, out);
        return true;
    }
}

void World::participantList(ox_req_base_t *r, Outbox &out)
{
    // The four list requests share account and channel as their first fields.
    auto *q = req<ox_req_account_channel_get_acl_t>(r);
    std::string key = lower(text(q->channel_uri));
    // In the shared world the access, moderator and ban lists are the
    // world's: other processes change them.
    if (shared() && r->type != OX_REQ_ACCOUNT_CHANNEL_GET_PARTICIPANTS) {
        auto account = m_accounts.find(text(q->account_handle));
        if (account == m_accounts.end()) {
            respond(r, out, 1001);
            return;
        }
        WireObject reply;
        if (!ask(r, WireObject().set("op", "lists").set("channel", key).set("from", account->second.uri), &reply, out))
            return;
        // A channel that is not open shows its lists only to its members.
        if (int status = int(reply.number("status"))) {
            respond(r, out, status, reply.text("text").empty() ? nullptr : reply.text("text").c_str());
            return;
        }
        Channel &c = channel(key);
        c.acl = splitList(reply.text("acl"));
        c.bans = splitList(reply.text("bans"));
        c.moderators = splitList(reply.text("moderators"));
        if (!reply.text("owner").empty())
            c.owner = lower(reply.text("owner"));
    }
    auto it = m_channels.find(key);
    std::vector<ox_participant_record_t *> records;
    int total = 0;
    if (it != m_channels.end()) {
        const Channel &c = it->second;
        switch (r->type) {
        case OX_REQ_ACCOUNT_CHANNEL_GET_ACL:
            for (const std::string &u : c.acl)
                records.push_back(RecordTable::participant(u, displayOf(u), 0, 0));
            break;
        case OX_REQ_CHANNEL_GET_BANNED_USERS:
            for (const std::string &u : c.bans)
                records.push_back(RecordTable::participant(u, displayOf(u), 0, 0));
            break;
        case OX_REQ_ACCOUNT_CHANNEL_GET_MODERATORS:
            if (!c.owner.empty())
                records.push_back(RecordTable::participant(c.owner, displayOf(c.owner), 1, 1));
            for (const std::string &u : c.moderators)
                if (u != c.owner)
                    records.push_back(RecordTable::participant(u, displayOf(u), 1, 0));
            break;
        default: {
            auto *p = req<ox_req_account_channel_get_participants_t>(r);
            total = int(c.present.size());
            int page = p->page < 1 ? 1 : p->page;
            size_t first = 0, count = c.present.size();
            if (p->page_size > 0) {
                first = size_t(page - 1) * size_t(p->page_size);
                count = size_t(p->page_size);
            }
            for (size_t i = first; i < c.present.size() && i < first + count; ++i) {
                const Member &m = c.present[i];
                int type = participantType(&c, m.uri);
                records.push_back(RecordTable::participant(m.uri, m.display, type >= 1, type == 2));
            }
        }
        }
    }
    ox_resp_base_t *resp = respond(r, out);
    auto **array = static_cast<ox_participant_record_t **>(calloc(records.size() + 1, sizeof(void *)));
    std::copy(records.begin(), records.end(), array);
    if (r->type == OX_REQ_ACCOUNT_CHANNEL_GET_PARTICIPANTS) {
        auto *p = reinterpret_cast<ox_resp_account_channel_get_participants_t *>(resp);
        p->total_participant_count = total;
        p->participant_count = int(records.size());
        p->participants = array;
    } else {
        // get_acl, get_moderators and get_banned_users share this layout.
        auto *l = reinterpret_cast<ox_resp_account_channel_get_acl_t *>(resp);
        l->participant_count = int(records.size());
        l->participants = array;
    }
}

void World::memberLeft(const std::string &key, const Member &m, int reason, Outbox &out)
{
    Channel &c = channel(key);
    auto &present = c.present;
    present.erase(std::remove_if(present.begin(), present.end(), [&](const Member &p) { return p.uri == m.uri; }),
                  present.end());
    for (Session *s : sessionsOn(key))
        evParticipantRemoved(*s, m, reason, out);
}

void World::kickOrBan(ox_req_base_t *r, Outbox &out)
{
    // Kick and ban share account, channel and participant as their first fields.
    auto *q = req<ox_req_channel_kick_user_t>(r);
    std::string key = lower(text(q->channel_uri));
    std::string who = lower(text(q->participant_uri));
    if (shared()) {
        Account *a = account(q->account_handle);
        bool ban = r->type == OX_REQ_CHANNEL_BAN_USER;
        if (!adminAllowed(r, ban ? "ban" : "kick", key, a ? a->uri : std::string(), who,
                          ban ? req<ox_req_channel_ban_user_t>(r)->ban : 1, out))
            return;
    }
    Channel &c = channel(key);
    int reason = 2;
    if (r->type == OX_REQ_CHANNEL_BAN_USER) {
        if (!req<ox_req_channel_ban_user_t>(r)->ban) {
            removeAll(c.bans, who);
            respond(r, out);
            return;
        }
        addOnce(c.bans, who);
        reason = 3;
    }
    auto it = std::find_if(c.present.begin(), c.present.end(), [&](const Member &m) { return m.uri == who; });
    if (it != c.present.end()) {
        Member m = *it;
        if (m.simulated) {
            memberLeft(key, m, reason, out);
        } else {
            for (Session *s : sessionsOn(key))
                if (s->account == m.account) {
                    endSession(s->handle, reason, 0, "Kicked", out);
                    break;
                }
        }
    }
    respond(r, out);
}

void World::changeChannelList(ox_req_base_t *r, const char *kind, std::vector<std::string> Channel::*list,
                              const std::string &from, const char *channelUri, const char *userUri, bool add,
                              Outbox &out)
{
    // An access-list or moderator change: allowed for the channel's owner and
    // moderators (adminAllowed answers a refusal itself), then applied and
    // answered.
    const std::string channelKey = lower(text(channelUri));
    const std::string user = lower(text(userUri));
    if (!adminAllowed(r, kind, channelKey, from, user, add, out))
        return;
    std::vector<std::string> &members = channel(channelKey).*list;
    if (add)
        addOnce(members, user);
    else
        removeAll(members, user);
    respond(r, out);
}

} // namespace ostrelsdk
