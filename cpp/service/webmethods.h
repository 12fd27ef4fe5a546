#pragma once

// WebMethod: the names of the web service's methods, each written here once.
// A request carries its name in its "method" field and its reply is matched
// back to the request by that name, so the request builders, the reply
// dispatch, the analytics queue, the external applications' realm, the web
// test fake and the dev gateway all take the names from here; a new method is
// named in one place.

#include <QLatin1String>

#include <cstddef>

namespace WebMethod {

// A name as a Latin-1 view of its literal, sized at compile time: it compares
// with a QString as it is, and makes a QString or a QJsonValue where one is
// wanted.
template <std::size_t N>
constexpr QLatin1String name(const char (&text)[N])
{
    return QLatin1String(text, int(N - 1));
}

// Account and session.
inline constexpr QLatin1String LoginUser = name("LoginUser");
inline constexpr QLatin1String CreateAccount = name("CreateAccount");
inline constexpr QLatin1String userUuidExists = name("userUuidExists");
inline constexpr QLatin1String CheckForUpdate = name("CheckForUpdate");
inline constexpr QLatin1String LogEvent = name("LogEvent");
inline constexpr QLatin1String RequestIssue = name("RequestIssue");
inline constexpr QLatin1String GetDialinNumbers = name("GetDialinNumbers");

// Users and the signed-in user's profile.
inline constexpr QLatin1String getUserByUserLiveURI = name("getUserByUserLiveURI");
inline constexpr QLatin1String getUserBySocialUID = name("getUserBySocialUID");
inline constexpr QLatin1String GetUserInfoPublicByName = name("GetUserInfoPublicByName");
inline constexpr QLatin1String SetUserCustomInfo = name("SetUserCustomInfo");
inline constexpr QLatin1String SetUserImage = name("SetUserImage");
inline constexpr QLatin1String SetUserPrivacy = name("SetUserPrivacy");

// Channels.
inline constexpr QLatin1String AddChannel = name("AddChannel");
inline constexpr QLatin1String EditChannel = name("EditChannel");
inline constexpr QLatin1String DeleteChannel = name("DeleteChannel");
inline constexpr QLatin1String SetChannelImage = name("SetChannelImage");
inline constexpr QLatin1String GetChannelInfo = name("GetChannelInfo");
inline constexpr QLatin1String GetChannelInfoWithOwnerInfo = name("GetChannelInfoWithOwnerInfo");
inline constexpr QLatin1String GetChannelInfoWithOwnerInfoFromLiveUID = name("GetChannelInfoWithOwnerInfoFromLiveUID");
inline constexpr QLatin1String GetChannelsInHierarchy = name("GetChannelsInHierarchy");
inline constexpr QLatin1String GetChannelsMatching = name("GetChannelsMatching");
inline constexpr QLatin1String GetChannelsOwned = name("GetChannelsOwned");
inline constexpr QLatin1String GetChannelsOwnedBy = name("GetChannelsOwnedBy");
inline constexpr QLatin1String GetDefaultChannelsForUser = name("GetDefaultChannelsForUser");
inline constexpr QLatin1String GetThirdPartyChannelForUser = name("GetThirdPartyChannelForUser");
inline constexpr QLatin1String getChannelFavoritesList = name("getChannelFavoritesList");
inline constexpr QLatin1String changeChannelFavorite = name("changeChannelFavorite");
inline constexpr QLatin1String changeChannelModerator = name("changeChannelModerator");
inline constexpr QLatin1String AddUserStats = name("AddUserStats");
inline constexpr QLatin1String inviteUserToChannel = name("inviteUserToChannel");
inline constexpr QLatin1String requestShareLink = name("requestShareLink");
inline constexpr QLatin1String requestParticipantCount = name("requestParticipantCount");

// Friends, contact groups, mail and notifications.
inline constexpr QLatin1String changeFriend = name("changeFriend");
inline constexpr QLatin1String getFriendsList = name("getFriendsList");
inline constexpr QLatin1String getContactGroups = name("getContactGroups");
inline constexpr QLatin1String addContactGroup = name("addContactGroup");
inline constexpr QLatin1String renameContactGroup = name("renameContactGroup");
inline constexpr QLatin1String deleteContactGroup = name("deleteContactGroup");
inline constexpr QLatin1String addContactGroupMember = name("addContactGroupMember");
inline constexpr QLatin1String removeContactGroupMember = name("removeContactGroupMember");
inline constexpr QLatin1String InviteUsersViaEmail = name("InviteUsersViaEmail");
inline constexpr QLatin1String SendEmail = name("SendEmail");
inline constexpr QLatin1String GetNotifications = name("GetNotifications");
inline constexpr QLatin1String GetNotificationsSince = name("GetNotificationsSince");
inline constexpr QLatin1String UpdateNotifications = name("UpdateNotifications");
inline constexpr QLatin1String AcceptInvitation = name("AcceptInvitation");

// The realms of external applications.
inline constexpr QLatin1String RealmVerify = name("RealmVerify");
inline constexpr QLatin1String RealmLogin = name("RealmLogin");
inline constexpr QLatin1String RealmContactList = name("RealmContactList");
inline constexpr QLatin1String RealmChangeContact = name("RealmChangeContact");
inline constexpr QLatin1String RealmGetChannelAuth = name("RealmGetChannelAuth");
inline constexpr QLatin1String RealmUserInfo = name("RealmUserInfo");
inline constexpr QLatin1String RealmSendInvite = name("RealmSendInvite");
inline constexpr QLatin1String RealmSendMessage = name("RealmSendMessage");

} // namespace WebMethod
