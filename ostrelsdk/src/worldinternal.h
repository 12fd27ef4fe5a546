#pragma once

// Small helpers the World's source files share: constants, casts of requests
// and events to their record types, and URI and string-list utilities.

#include "ostrelsdk.h"
#include "recordtable.h"
#include "sdkcore.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ostrelsdk {

namespace {

const char *const kSystemDevice = "Default System Device";
const char *const kNetworkLost = "Network connection lost";

template <typename T>
T *event(int type)
{
    return reinterpret_cast<T *>(RecordTable::allocEvent(type));
}

template <typename T>
T *req(ox_req_base_t *r)
{
    return reinterpret_cast<T *>(r);
}

inline std::string text(const char *t)
{
    return t ? std::string(t) : std::string();
}

inline bool startsWith(const std::string &s, const std::string &prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

inline bool isChannelUri(const std::string &key)
{
    return startsWith(key, "sip:confctl-");
}

// "sip:name@host" gives "name".
inline std::string userPart(const std::string &uri)
{
    std::string s = startsWith(lower(uri), "sip:") ? uri.substr(4) : uri;
    return s.substr(0, s.find('@'));
}

inline bool contains(const std::vector<std::string> &list, const std::string &value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

inline void addOnce(std::vector<std::string> &list, const std::string &value)
{
    if (!contains(list, value))
        list.push_back(value);
}

inline void removeAll(std::vector<std::string> &list, const std::string &value)
{
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

} // namespace

} // namespace ostrelsdk
