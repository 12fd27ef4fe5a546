// The dev gateway's people driven over HTTP: friend requests and channel
// invitations with their notifications, contact groups, moderators and
// e-mail invitations, profiles, user searches and the external-application
// realm.

#include "devgatewayfixture.h"
#include "testenvironment.h"

#include <QJsonArray>

class DevGatewayContactsTest : public DevGatewayTestBase
{
    Q_OBJECT
private slots:
    void friendRequestAndInvitationNotify();
    void deletedRequestStaysDeleted();
    void contactGroupEchoesMemberIdAsSent();
    void moderatorsAndEmailInvitations();
    void profileUpdates();
    void userSearchPages();
    void realmVerifyLoginAndContacts();
};

void DevGatewayContactsTest::friendRequestAndInvitationNotify()
{
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QString bob = signIn("bob@example.test", "tavri-dev");

    // The client may name a user by SIP URI before it has the web id.
    const QJsonObject added = callObject(
        "changeFriend", {{"friendUID", "sip:u-1002@dev.tavri.test"}, {"setIsFriend", "1"}, {"inviteUID", ""}}, alice);
    QCOMPARE(added.value("result").toString(), QString("1"));
    QVERIFY(!added.value("NotificationUID").toString().isEmpty());
    QCOMPARE(callObject("changeFriend", {{"friendUID", "1002"}, {"setIsFriend", "1"}}, alice)
                 .value("NotificationUID")
                 .toString(),
             QString());
    QCOMPARE(
        callObject("changeFriend", {{"friendUID", "1001"}, {"setIsFriend", "1"}}, alice).value("reason").toString(),
        QString("bad_request"));

    const QJsonObject invited = callObject(
        "inviteUserToChannel", {{"userUID", "1002"}, {"channelUID", "5001"}, {"customMessage", "Join us"}}, alice);
    QCOMPARE(invited.value("result").toString(), QString("1"));

    const QJsonArray inbox =
        callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, bob).value("v").toArray();
    QCOMPARE(inbox.size(), 2);
    const QJsonObject friended = inbox.at(0).toObject();
    const QJsonObject invitation = inbox.at(1).toObject();
    verifyAllText(friended);
    verifyAllText(invitation);
    QCOMPARE(friended.value("Type").toString(), QString("2"));
    QCOMPARE(friended.value("State").toString(), QString("1"));
    QCOMPARE(friended.value("FromUserSocialUID").toString(), QString("1001"));
    QCOMPARE(friended.value("UserDisplayName").toString(), QString("Alice"));
    QVERIFY(friended.value("SentAtMSecsFromEpoch").toString().toLongLong() > 0);
    QCOMPARE(invitation.value("Type").toString(), QString("5"));
    QCOMPARE(invitation.value("NotificationUID"), invited.value("NotificationUID"));
    QCOMPARE(invitation.value("ChannelSocialUID").toString(), QString("5001"));
    QCOMPARE(invitation.value("ChannelDisplayName").toString(), QString("Lobby"));
    QCOMPARE(invitation.value("CustomMessage").toString(), QString("Join us"));
    QVERIFY(invitation.value("NotificationUID").toString().toLongLong()
            > friended.value("NotificationUID").toString().toLongLong());

    // Paging by the highest id seen.
    const QJsonArray later = callObject("GetNotificationsSince",
                                        {{"SinceNotificationUID", friended.value("NotificationUID").toString()}}, bob)
                                 .value("v")
                                 .toArray();
    QCOMPARE(later.size(), 1);
    QCOMPARE(later.at(0).toObject().value("Type").toString(), QString("5"));
    // The inviter has the type 4 copy, naming the invitee.
    const QJsonArray sent =
        callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, alice).value("v").toArray();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).toObject().value("Type").toString(), QString("4"));
    QCOMPARE(sent.at(0).toObject().value("FromUserSocialUID").toString(), QString("1002"));

    // Accepting the invitation makes the channel a favourite and tells the inviter.
    QCOMPARE(callObject("AcceptInvitation", {{"NotificationUID", invitation.value("NotificationUID").toString()}}, bob)
                 .value("result")
                 .toString(),
             QString("1"));
    QCOMPARE(callObject("getChannelFavoritesList", {}, bob).value("data").toArray().size(), 1);
    const QJsonArray accepted =
        callObject("GetNotificationsSince",
                   {{"SinceNotificationUID", sent.at(0).toObject().value("NotificationUID").toString()}}, alice)
            .value("v")
            .toArray();
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(accepted.at(0).toObject().value("Type").toString(), QString("6"));
    // Someone else's notification cannot be accepted.
    QCOMPARE(
        callObject("AcceptInvitation", {{"NotificationUID", invitation.value("NotificationUID").toString()}}, alice)
            .value("reason")
            .toString(),
        QString("not_found"));

    // Accepting a friend request marks it done; deleting hides it from the inbox but not from a reload.
    QCOMPARE(callObject("AcceptInvitation", {{"NotificationUID", friended.value("NotificationUID").toString()}}, bob)
                 .value("result")
                 .toString(),
             QString("1"));
    const QString ids =
        friended.value("NotificationUID").toString() + "," + invitation.value("NotificationUID").toString();
    QCOMPARE(
        callObject("UpdateNotifications", {{"NotificationUIDs", ids}, {"State", "3"}}, bob).value("count").toString(),
        QString("2"));
    QCOMPARE(
        callObject("UpdateNotifications", {{"NotificationUIDs", ids}, {"State", "7"}}, bob).value("reason").toString(),
        QString("bad_request"));
    QVERIFY(callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, bob).value("v").toArray().isEmpty());
    const QJsonArray reloaded = callObject("GetNotifications", {{"NotificationUIDs", ids}}, bob).value("v").toArray();
    QCOMPARE(reloaded.size(), 2);
    QCOMPARE(reloaded.at(0).toObject().value("State").toString(), QString("3"));
    QCOMPARE(callObject("GetNotifications", {{"NotificationUIDs", ids}}, alice).value("v").toArray().size(), 0);

    // Removing a friend tells the former friend.
    const QJsonObject removed = callObject("changeFriend", {{"friendUID", "1002"}, {"setIsFriend", "0"}}, alice);
    QVERIFY(!removed.value("NotificationUID").toString().isEmpty());
    const QJsonArray last = callObject("GetNotificationsSince",
                                       {{"SinceNotificationUID", invitation.value("NotificationUID").toString()}}, bob)
                                .value("v")
                                .toArray();
    QCOMPARE(last.size(), 1);
    QCOMPARE(last.at(0).toObject().value("Type").toString(), QString("3"));
}

void DevGatewayContactsTest::deletedRequestStaysDeleted()
{
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QString bob = signIn("bob@example.test", "tavri-dev");
    const QString request = callObject("changeFriend", {{"friendUID", "1002"}, {"setIsFriend", "1"}}, alice)
                                .value("NotificationUID")
                                .toString();
    QVERIFY(!request.isEmpty());
    // A person who deletes a request from its menu sends both, in this order:
    // the acceptance that follows marks nothing read that is deleted.
    QCOMPARE(callObject("UpdateNotifications", {{"NotificationUIDs", request}, {"State", "3"}}, bob)
                 .value("count")
                 .toString(),
             QString("1"));
    QCOMPARE(callObject("AcceptInvitation", {{"NotificationUID", request}}, bob).value("result").toString(),
             QString("1"));
    QVERIFY(callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, bob).value("v").toArray().isEmpty());
    const QJsonArray reloaded =
        callObject("GetNotifications", {{"NotificationUIDs", request}}, bob).value("v").toArray();
    QCOMPARE(reloaded.size(), 1);
    QCOMPARE(reloaded.at(0).toObject().value("State").toString(), QString("3"));
}

void DevGatewayContactsTest::contactGroupEchoesMemberIdAsSent()
{
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QJsonObject group = callObject("addContactGroup", {{"name", "Work"}}, alice);
    const QString gid = group.value("groupID").toString();
    QVERIFY(!gid.isEmpty());
    QCOMPARE(group.value("groupName").toString(), QString("Work"));
    const QString sentId = QStringLiteral("sip:U-1002@Dev.Tavri.Test");
    QCOMPARE(callObject("addContactGroupMember", {{"gid", gid}, {"mid", sentId}}, alice),
             QJsonObject({{"groupID", gid}, {"memberID", sentId}}));
    const QJsonArray groups = callObject("getContactGroups", {}, alice).value("data").toArray();
    QCOMPARE(groups.size(), 1);
    const QJsonObject stored = groups.at(0).toObject();
    QCOMPARE(stored.value("id").toString(), gid);
    QCOMPARE(stored.value("members").toArray().at(0).toObject(),
             QJsonObject({{"user_uid", "1002"}, {"user_uri", "sip:u-1002@dev.tavri.test"}}));
    // Another account cannot touch the group.
    const QString bob = signIn("bob@example.test", "tavri-dev");
    QCOMPARE(callObject("removeContactGroupMember", {{"gid", gid}, {"mid", "1002"}}, bob).value("reason").toString(),
             QString("not_found"));
    QCOMPARE(
        callObject("removeContactGroupMember", {{"gid", gid}, {"mid", "1002"}}, alice).value("memberID").toString(),
        QString("1002"));
    QVERIFY(callObject("getContactGroups", {}, alice)
                .value("data")
                .toArray()
                .at(0)
                .toObject()
                .value("members")
                .toArray()
                .isEmpty());
    QCOMPARE(callObject("deleteContactGroup", {{"gid", gid}}, alice), QJsonObject({{"groupID", gid}}));
    QVERIFY(callObject("getContactGroups", {}, alice).value("data").toArray().isEmpty());
}

void DevGatewayContactsTest::moderatorsAndEmailInvitations()
{
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QString bob = signIn("bob@example.test", "tavri-dev");
    QCOMPARE(
        callObject("changeChannelModerator", {{"channelUID", "5001"}, {"memberUID", "1001"}, {"isModerator", "1"}}, bob)
            .value("reason")
            .toString(),
        QString("forbidden"));
    for (const char *flag : {"1", "1", "0"})
        QCOMPARE(callObject("changeChannelModerator",
                            {{"channelUID", "5001"}, {"memberUID", "sip:u-1002@dev.tavri.test"}, {"isModerator", flag}},
                            alice)
                     .value("result")
                     .toString(),
                 QString("1"));
    QStringList types;
    for (const QJsonValue &n :
         callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, bob).value("v").toArray())
        types << n.toObject().value("Type").toString();
    QCOMPARE(types, QStringList({"8", "9"})); // only real changes notify

    const QJsonObject answer = callObject("InviteUsersViaEmail",
                                          {{"to", "bob@example.test,not-an-address,new@else.test"},
                                           {"customMessage", "Come"},
                                           {"channelURI", "sip:confctl-5002@dev.tavri.test"}},
                                          alice);
    QCOMPARE(answer.value("results").toArray(), QJsonArray({QJsonObject{{"t", "bob@example.test"}, {"s", "invited"}},
                                                            QJsonObject{{"t", "not-an-address"}, {"s", "invalid"}},
                                                            QJsonObject{{"t", "new@else.test"}, {"s", "sent"}}}));
    QCOMPARE(callObject("InviteUsersViaEmail", {{"to", "bob@example.test"}}, alice)
                 .value("results")
                 .toArray()
                 .at(0)
                 .toObject()
                 .value("s")
                 .toString(),
             QString("registered"));
    const QJsonArray mine =
        callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, alice).value("v").toArray();
    QCOMPARE(mine.size(), 2);
    QCOMPARE(mine.at(0).toObject().value("Type").toString(), QString("4"));
    QCOMPARE(mine.at(1).toObject().value("Type").toString(), QString("13"));
    QCOMPARE(mine.at(1).toObject().value("UserEmail").toString(), QString("new@else.test"));
    QCOMPARE(mine.at(1).toObject().value("FromUserSocialUID").toString(), QString());
    // Accepting the same invitation twice tells the inviter once.
    const QJsonArray bobs =
        callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, bob).value("v").toArray();
    const QString invitation = bobs.last().toObject().value("NotificationUID").toString();
    QCOMPARE(bobs.last().toObject().value("Type").toString(), QString("5"));
    for (int i = 0; i < 2; ++i)
        callObject("AcceptInvitation", {{"NotificationUID", invitation}}, bob);
    QCOMPARE(callObject("GetNotificationsSince",
                        {{"SinceNotificationUID", mine.at(1).toObject().value("NotificationUID").toString()}}, alice)
                 .value("v")
                 .toArray()
                 .size(),
             1);
}

void DevGatewayContactsTest::profileUpdates()
{
    const QString sid = signIn("bob@example.test", "tavri-dev");
    QCOMPARE(callObject("SetUserCustomInfo",
                        {{"UserDisplayName", "Robert"},
                         {"UserStatusText", "Out fishing"},
                         {"UserDescription", "About me"},
                         {"UserLocation", "Coast"},
                         {"RenameImage", "0"}},
                        sid)
                 .value("ostrel_update_status")
                 .toString(),
             QString("OK"));
    const QJsonObject me = callObject("getUserByUserLiveURI", {{"UserLiveURI", "sip:u-1002@dev.tavri.test"}}, sid);
    QCOMPARE(me.value("UserDisplayName").toString(), QString("Robert"));
    QCOMPARE(me.value("UserStatusText").toString(), QString("Out fishing"));
    QCOMPARE(me.value("UserDescription").toString(), QString("About me"));
    QCOMPARE(me.value("UserEmail").toString(), QString("bob@example.test")); // one's own record only
    const QJsonObject refused = callObject("SetUserCustomInfo", {{"UserDisplayName", "  "}}, sid);
    QCOMPARE(refused.value("ostrel_update_status").toString(), QString("FAIL"));
    QVERIFY(!refused.value("msg").toString().isEmpty());
    QCOMPARE(callObject("SetUserPrivacy", {{"UserPublicFields", "UserLocation"}}, sid).value("result").toString(),
             QString("1"));
}

void DevGatewayContactsTest::userSearchPages()
{
    for (const char *name : {"dana", "dave", "david"})
        QVERIFY(!createAndSignIn(QString::fromLatin1(name)).isEmpty());
    const QString dana = signIn("dana@example.test", "secret1");
    QJsonObject page =
        callObject("GetUserInfoPublicByName",
                   {{"name", "DA"}, {"showInactive", "0"}, {"offset", "0"}, {"limit", "1"}, {"v", "2"}}, dana);
    QCOMPARE(page.value("results").toArray().size(), 1);
    QCOMPARE(page.value("results").toArray().at(0).toObject().value("user_uname").toString(),
             QString("dave")); // never oneself
    QCOMPARE(page.value("more"), QJsonValue(true));
    page = callObject("GetUserInfoPublicByName", {{"name", "da"}, {"offset", "1"}, {"limit", "5"}}, dana);
    QCOMPARE(page.value("results").toArray().size(), 1);
    QCOMPARE(page.value("more"), QJsonValue(false));
    // An exact e-mail address finds its owner; wildcards are literal.
    QCOMPARE(
        callObject("GetUserInfoPublicByName", {{"name", "bob@example.test"}}, dana).value("results").toArray().size(),
        1);
    QCOMPARE(callObject("GetUserInfoPublicByName", {{"name", "%"}}, dana).value("results").toArray().size(), 0);
}

void DevGatewayContactsTest::realmVerifyLoginAndContacts()
{
    QCOMPARE(callObject("RealmVerify", {{"rid", "devapp"}, {"token", "wrong"}}).value("status").toString(),
             QString("ERR"));
    const QJsonObject verified =
        callObject("RealmVerify", {{"rid", "devapp"}, {"token", "devapp-secret"}, {"clientlib_version", "1"}});
    const QString rsid = verified.value("rsid").toString();
    QVERIFY(!rsid.isEmpty());
    QCOMPARE(verified.value("realm_display_name").toString(), QString("Dev App"));
    QCOMPARE(callObject("RealmLogin", {{"rsid", "nope"}, {"uname", "zed"}, {"utok", "t"}}).value("status").toString(),
             QString("ERR"));

    const QJsonObject login = callObject("RealmLogin", {{"rsid", rsid}, {"uname", "zed"}, {"utok", "anything"}});
    QCOMPARE(login.value("rsid").toString(), rsid);
    QCOMPARE(login.value("realm_user_uri").toString(), QString("sip:u-9001@dev.tavri.test"));
    QVERIFY(login.value("auth_token").toString().startsWith("dv1."));

    // A second realm user to befriend and block.
    const QString other =
        callObject("RealmVerify", {{"rid", "devapp"}, {"token", "devapp-secret"}}).value("rsid").toString();
    callObject("RealmLogin", {{"rsid", other}, {"uname", "yan"}, {"utok", "x"}});

    QCOMPARE(callObject("RealmChangeContact", {{"rsid", rsid}, {"t", "ghost"}, {"l", "contact"}, {"a", "add"}})
                 .value("status"),
             QJsonValue(404));
    QJsonObject change = callObject("RealmChangeContact", {{"rsid", rsid}, {"t", "yan"}, {"l", "block"}, {"a", "add"}});
    QCOMPARE(change.value("status"), QJsonValue(200));
    QCOMPARE(change.value("uri").toString(), QString("sip:u-9002@dev.tavri.test"));
    QCOMPARE(callObject("RealmChangeContact",
                        {{"rsid", rsid}, {"t", "sip:u-9002@dev.tavri.test"}, {"l", "contact"}, {"a", "add"}})
                 .value("status"),
             QJsonValue(403));
    callObject("RealmChangeContact", {{"rsid", rsid}, {"t", "yan"}, {"l", "block"}, {"a", "del"}});
    change = callObject("RealmChangeContact", {{"rsid", rsid}, {"t", "YAN"}, {"l", "contact"}, {"a", "add"}});
    QCOMPARE(change.value("status"), QJsonValue(200));
    QCOMPARE(change.value("action").toString(), QString("add"));
    QCOMPARE(change.value("name").toString(), QString("yan"));
    const QJsonObject contacts = callObject("RealmContactList", {{"rsid", rsid}});
    QCOMPARE(contacts.value("contacts").toArray(),
             QJsonArray({QJsonObject{{"username", "yan"}, {"sip_uri", "sip:u-9002@dev.tavri.test"}}}));
    QVERIFY(contacts.value("blocked").toArray().isEmpty());

    const QJsonObject auth = callObject("RealmGetChannelAuth", {{"rsid", rsid}, {"n", "room"}});
    QCOMPARE(auth.value("status"), QJsonValue(200));
    QVERIFY(auth.value("sip_uri").toString().startsWith("sip:confctl-x"));
    QVERIFY(!auth.value("vat").toString().isEmpty());
    QCOMPARE(callObject("RealmGetChannelAuth", {{"rsid", other}, {"n", "room"}}).value("sip_uri"),
             auth.value("sip_uri"));
    QCOMPARE(callObject("RealmSendMessage", {{"rsid", rsid}, {"t", "yan"}, {"m", "hi"}}),
             QJsonObject({{"rsid", rsid}, {"status", 200}}));
}

TAVRI_TEST_GUILESS_MAIN(DevGatewayContactsTest)
#include "moc_devgatewayfixture.cpp"
#include "tst_devgatewaycontacts.moc"
