// The dev gateway's channels driven over HTTP: their lifecycle, favourites,
// searches and listings, what each method that names a channel allows by the
// caller's relation to it, pictures, short links and shared-link pages, and
// what one account or address may store.

#include "devgatewayfixture.h"
#include "testenvironment.h"

#include <QJsonArray>

namespace {

// What each method that names a channel needs of its caller: "find" it by its
// link or mark it a favourite (a password-protected channel shows anyone what
// it is and who owns it, to ask for the password), "read" its whole record or "change" what hangs below it (an open
// channel only, unless the caller belongs to it), "invite" others in (into a
// password-protected channel those who belong to it, into an invitation-only
// one only its owner and moderators), "own" it.
const QMap<QString, QString> &channelNeeds()
{
    static const QMap<QString, QString> needs = {
        {"GetChannelInfo", "read"},
        {"GetChannelInfoWithOwnerInfo", "read"},
        {"GetChannelInfoWithOwnerInfoFromLiveUID", "find"},
        {"GetChannelsInHierarchy", "read"},
        {"changeChannelFavorite", "find"},
        {"AddUserStats", "read"},
        {"AddChannel", "change"},
        {"inviteUserToChannel", "invite"},
        {"InviteUsersViaEmail", "invite"},
        {"EditChannel", "own"},
        {"DeleteChannel", "own"},
        {"SetChannelImage", "own"},
        {"changeChannelModerator", "own"},
    };
    return needs;
}

bool allowedTo(const QString &need, int protection, const QString &relation)
{
    const bool belongs = relation != QLatin1String("outsider");
    const bool leads = relation == QLatin1String("owner") || relation == QLatin1String("moderator");
    if (need == QLatin1String("find"))
        return protection != 2 || belongs;
    if (need == QLatin1String("read") || need == QLatin1String("change"))
        return protection == 0 || belongs;
    if (need == QLatin1String("invite"))
        return protection == 0 || (protection == 1 && belongs) || leads;
    return relation == QLatin1String("owner");
}

} // namespace

class DevGatewayChannelsTest : public DevGatewayTestBase
{
    Q_OBJECT
private slots:
    void channelsLifecycle();
    void favouritesAreIdempotent();
    void channelSearchPagesAndHidesInvitationOnly();
    void channelMethodsCheckTheCallersRelation();
    void hiddenChannelsStayOutOfListings();
    void picturesAndShortLinks();
    void storageIsCappedPerAccountAndAddress();
    void sharedLinksAndPasswordPageOpen();
    void channelNamesAndMessagesAreBounded_data();
    void channelNamesAndMessagesAreBounded();
};

void DevGatewayChannelsTest::sharedLinksAndPasswordPageOpen()
{
    // The client takes a server without a scheme for https: the runtime
    // settings name the plain-http gateway's scheme for both servers.
    DevGatewayOptions options;
    options.domain = QStringLiteral("dev.tavri.test");
    const QString settings = DevGateway::runtimeSettings(options, 8088);
    QVERIFY2(settings.contains(QStringLiteral("downloadServer: \"http://127.0.0.1:8088\"")), qPrintable(settings));
    QVERIFY2(settings.contains(QStringLiteral("applicationServer: \"http://127.0.0.1:8088\"")), qPrintable(settings));

    const QString sid = signIn("alice@example.test", "tavri-dev");
    const QString uri =
        callObject("AddChannel", {{"ChannelDisplayName", "Q <b>Room</b>"}, {"ParentSocialUID", ""}}, sid)
            .value("ChannelLiveURI")
            .toString();
    QVERIFY(!uri.isEmpty());
    const auto get = [this](const QString &path) {
        QNetworkReply *reply =
            m_network->get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_gateway->port()) + path)));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        const bool done = finished.wait(30000);
        const QPair<int, QString> answer{done ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0,
                                         QString::fromUtf8(reply->readAll())};
        reply->deleteLater();
        return answer;
    };
    // A shared channel link opens a page that joins the channel; its name
    // is shown as text.
    const auto link = get(QStringLiteral("clink/?s=1001&u=1&p=") + QUrl::toPercentEncoding(uri));
    QCOMPARE(link.first, 200);
    QVERIFY2(link.second.contains(QStringLiteral("href=\"tavri:1_") + uri + QLatin1Char('"')), qPrintable(link.second));
    QVERIFY2(link.second.contains(QStringLiteral("Q &lt;b&gt;Room&lt;/b&gt;")), qPrintable(link.second));
    const auto unknown = get(QStringLiteral("clink/?p=") + QUrl::toPercentEncoding("javascript:alert(1)"));
    QCOMPARE(unknown.first, 200);
    QVERIFY(!unknown.second.contains(QStringLiteral("href")));
    // The forgotten-password link answers.
    const auto forgot = get(QStringLiteral("forgot-password/"));
    QCOMPARE(forgot.first, 200);
    QVERIFY(forgot.second.contains(QStringLiteral("tavri-dev")));
}

void DevGatewayChannelsTest::channelsLifecycle()
{
    const QString sid = signIn("alice@example.test", "tavri-dev");
    const QJsonObject root = callObject("AddChannel",
                                        {{"ChannelDisplayName", "Music"},
                                         {"ChannelDescription", "Tunes"},
                                         {"ChannelMessageOfTheDay", "Hi"},
                                         {"ChannelSupportsCallIn", "True"},
                                         {"ChannelProtectionType", "0"},
                                         {"ParentSocialUID", ""},
                                         {"ChannelChildrenLocked", "1"},
                                         {"ChannelTags", "jazz,rock"}},
                                        sid);
    verifyAllText(root);
    const QString rootId = root.value("ChannelSocialUID").toString();
    QCOMPARE(root.value("ChannelLiveURI").toString(), QString("sip:confctl-%1@dev.tavri.test").arg(rootId));
    QCOMPARE(root.value("ChannelHierarchy").toString(), rootId);
    QCOMPARE(root.value("ChannelCallInNumber").toString(), QString("4%1").arg(rootId.toInt(), 6, 10, QLatin1Char('0')));
    QCOMPARE(root.value("ChannelOwnerSocialUID").toString(), QString("1001"));
    QCOMPARE(root.value("ChannelIsPasswordProtected").toString(), QString("0"));

    const QString sameName =
        QStringLiteral("Cannot add root channel with same name as another root channel of the same user");
    QCOMPARE(callObject("AddChannel", {{"ChannelDisplayName", "MUSIC"}, {"ParentSocialUID", ""}}, sid)
                 .value("reason")
                 .toString(),
             sameName);
    QCOMPARE(
        callObject("AddChannel", {{"ChannelDisplayName", ""}, {"ParentSocialUID", ""}}, sid).value("reason").toString(),
        QString("bad_request"));
    QCOMPARE(callObject("AddChannel", {{"ChannelDisplayName", "x"}, {"ParentSocialUID", "4999"}}, sid)
                 .value("reason")
                 .toString(),
             QString("not_found"));

    const QString b = callObject("AddChannel", {{"ChannelDisplayName", "b-room"}, {"ParentSocialUID", rootId}}, sid)
                          .value("ChannelSocialUID")
                          .toString();
    const QJsonObject a = callObject("AddChannel",
                                     {{"ChannelDisplayName", "A-room"},
                                      {"ParentSocialUID", rootId},
                                      {"ChannelProtectionType", "1"},
                                      {"ChannelPassword", "pw"}},
                                     sid);
    const QString aId = a.value("ChannelSocialUID").toString();
    QCOMPARE(a.value("ChannelHierarchy").toString(), rootId + "." + aId);
    QCOMPARE(a.value("ChannelIsPasswordProtected").toString(), QString("1"));
    const QString aChild = callObject("AddChannel", {{"ChannelDisplayName", "deep"}, {"ParentSocialUID", aId}}, sid)
                               .value("ChannelSocialUID")
                               .toString();
    // Children-locked: only the owner adds below it.
    const QString bobSid = signIn("bob@example.test", "tavri-dev");
    QCOMPARE(callObject("AddChannel", {{"ChannelDisplayName", "intruder"}, {"ParentSocialUID", rootId}}, bobSid)
                 .value("reason")
                 .toString(),
             QString("forbidden"));

    // Depth-first, parents first, siblings by name.
    const QJsonArray tree = call("GetChannelsInHierarchy", {{"root", rootId}}, sid).array();
    QStringList order;
    for (const QJsonValue &ch : tree)
        order << ch.toObject().value("ChannelSocialUID").toString();
    QCOMPARE(order, QStringList({rootId, aId, aChild, b}));
    QCOMPARE(tree.at(0).toObject().value("ChannelHasHierarchy").toString(), QString("1"));

    // Edit: owner only, the same-name rule among roots, and protection.
    QCOMPARE(callObject("EditChannel", {{"ChannelSocialUID", rootId}, {"ChannelDisplayName", "Mine"}}, bobSid)
                 .value("reason")
                 .toString(),
             QString("forbidden"));
    QCOMPARE(callObject("EditChannel", {{"ChannelSocialUID", rootId}, {"ChannelDisplayName", "lobby"}}, sid)
                 .value("reason")
                 .toString(),
             sameName);
    const QJsonObject edited = callObject("EditChannel",
                                          {{"ChannelSocialUID", rootId},
                                           {"ChannelDisplayName", "music"},
                                           {"ChannelMessageOfTheDay", "New"},
                                           {"ChannelSupportsCallIn", ""},
                                           {"ChannelProtectionType", "2"},
                                           {"UpdatePassword", "0"}},
                                          sid);
    QCOMPARE(edited.value("ChannelDisplayName").toString(), QString("music")); // its own name in another case is fine
    QCOMPARE(edited.value("ChannelMessageOfTheDay").toString(), QString("New"));
    QCOMPARE(edited.value("ChannelDescription").toString(), QString("Tunes"));
    QCOMPARE(edited.value("ChannelCallInNumber").toString(), QString());
    QCOMPARE(edited.value("ChannelIsPasswordProtected").toString(), QString("2"));

    // Delete: never a channel with children, nor someone else's.
    QCOMPARE(callObject("DeleteChannel", {{"ChannelSocialUID", aId}}, sid).value("reason").toString(),
             QString("has_children"));
    QCOMPARE(callObject("DeleteChannel", {{"ChannelSocialUID", aChild}}, bobSid).value("reason").toString(),
             QString("forbidden"));
    QCOMPARE(callObject("DeleteChannel", {{"ChannelSocialUID", aChild}}, sid),
             QJsonObject({{"ostrel", "Deleted"}, {"removed", aChild}}));
    QVERIFY(callObject("GetChannelInfo", {{"ChannelSocialUID", aChild}}, sid).value("ChannelLiveURI").isNull());
    QCOMPARE(callObject("GetChannelInfoWithOwnerInfoFromLiveUID", {{"ChannelLiveUID", aId}}, sid)
                 .value("ChannelDisplayName")
                 .toString(),
             QString("A-room"));
    QCOMPARE(call("GetChannelsOwned", {}, bobSid).array().size(), 0);
    QCOMPARE(call("GetChannelsOwned", {}, sid).array().size(),
             5); // Lobby and Games from the seed, Music, A-room, b-room
}

void DevGatewayChannelsTest::favouritesAreIdempotent()
{
    const QString sid = signIn("bob@example.test", "tavri-dev");
    auto favourites = [&] { return callObject("getChannelFavoritesList", {}, sid).value("data").toArray(); };
    for (int i = 0; i < 2; ++i)
        QCOMPARE(callObject("changeChannelFavorite", {{"channelUID", "5001"}, {"isFav", "1"}, {"inviteUID", ""}}, sid)
                     .value("result")
                     .toString(),
                 QString("1"));
    QCOMPARE(favourites().size(), 1);
    QCOMPARE(favourites().first().toObject().value("ChannelDisplayName").toString(), QString("Lobby"));
    for (int i = 0; i < 2; ++i)
        QCOMPARE(callObject("changeChannelFavorite", {{"channelUID", "5001"}, {"isFav", "0"}}, sid)
                     .value("result")
                     .toString(),
                 QString("1"));
    QVERIFY(favourites().isEmpty());
    QCOMPARE(
        callObject("changeChannelFavorite", {{"channelUID", "4999"}, {"isFav", "1"}}, sid).value("reason").toString(),
        QString("not_found"));
}

void DevGatewayChannelsTest::channelSearchPagesAndHidesInvitationOnly()
{
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QString bob = signIn("bob@example.test", "tavri-dev");
    for (const char *name : {"Chess club", "Chess corner", "Chess den"})
        callObject("AddChannel", {{"ChannelDisplayName", name}, {"ChannelTags", "games,board"}}, alice);
    callObject("AddChannel", {{"ChannelDisplayName", "Chess secret"}, {"ChannelProtectionType", "2"}}, alice);
    callObject("AddChannel", {{"ChannelDisplayName", "Quiet"}, {"ChannelMessageOfTheDay", "chess only"}}, alice);

    auto search = [&](const QString &sid, const Fields &fields) {
        return callObject("GetChannelsMatching", fields, sid);
    };
    QJsonObject page =
        search(bob, {{"name", "CHESS"}, {"offset", "0"}, {"limit", "2"}, {"showInactive", "0"}, {"v", "2"}});
    QCOMPARE(page.value("results").toArray().size(), 2);
    QCOMPARE(page.value("more"), QJsonValue(true));
    page = search(bob, {{"name", "chess"}, {"offset", "2"}, {"limit", "2"}});
    QStringList names;
    for (const QJsonValue &ch : page.value("results").toArray())
        names << ch.toObject().value("ChannelDisplayName").toString();
    QCOMPARE(names, QStringList({"Chess den", "Quiet"})); // MOTD matches too; the invitation-only one stays hidden
    QCOMPARE(page.value("more"), QJsonValue(false));
    QCOMPARE(search(alice, {{"name", "secret"}}).value("results").toArray().size(), 1); // its owner sees it
    QCOMPARE(search(bob, {{"name", "chess"}, {"tags", "board,GAMES"}}).value("results").toArray().size(), 3);
    QCOMPARE(search(bob, {{"name", ""}, {"tags", "board,cards"}}).value("results").toArray().size(), 0);
}

void DevGatewayChannelsTest::channelMethodsCheckTheCallersRelation()
{
    // Every method of the gateway that names a channel has its rows.
    QStringList methods = m_gateway->channelMethods().keys();
    methods.sort();
    QCOMPARE(methods, channelNeeds().keys());
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QString bob = signIn("bob@example.test", "tavri-dev");
    const QString png = QString::fromLatin1((QByteArray("\x89PNG\r\n\x1a\n", 8) + "data").toBase64());
    // Driven without sockets, as the table is long: the same form bodies.
    const auto call = [this](const QString &method, Fields fields, const QString &sid) {
        fields.insert(QStringLiteral("method"), method);
        fields.insert(QStringLiteral("sid"), sid);
        GatewayHttpRequest request;
        request.verb = "POST";
        request.path = QStringLiteral("gateway.php");
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            request.body += '&' + it.key().toUtf8() + '=' + QUrl::toPercentEncoding(it.value());
        return QJsonDocument::fromJson(m_gateway->handleHttp(request).body);
    };
    const auto callObject = [&call](const QString &method, const Fields &fields, const QString &sid) {
        return call(method, fields, sid).object();
    };
    int room = 0;
    for (const QString &method : qAsConst(methods))
        for (int protection : {0, 1, 2})
            for (const QString relation : {"owner", "moderator", "member", "outsider"}) {
                const QByteArray where = (method + ' ' + QString::number(protection) + ' ' + relation).toUtf8();
                const bool allowed = allowedTo(channelNeeds().value(method), protection, relation);
                // A channel of Alice's; Bob is its moderator, its member or nothing to it.
                const QString id = callObject("AddChannel",
                                              {{"ChannelDisplayName", QStringLiteral("Room %1").arg(++room)},
                                               {"ChannelDescription", "Plans"},
                                               {"ChannelProtectionType", QString::number(protection)},
                                               {"ChannelPassword", "sesame"}},
                                              alice)
                                       .value("ChannelSocialUID")
                                       .toString();
                QVERIFY2(!id.isEmpty(), where.constData());
                if (relation == QLatin1String("moderator"))
                    QCOMPARE(callObject("changeChannelModerator",
                                        {{"channelUID", id}, {"memberUID", "1002"}, {"isModerator", "1"}}, alice)
                                 .value("result")
                                 .toString(),
                             QString("1"));
                if (relation == QLatin1String("member"))
                    QCOMPARE(callObject("inviteUserToChannel", {{"channelUID", id}, {"userUID", "1002"}}, alice)
                                 .value("result")
                                 .toString(),
                             QString("1"));
                const bool owner = relation == QLatin1String("owner");
                const QString other = owner ? QStringLiteral("1002") : QStringLiteral("1001");
                Fields fields;
                const QString key = m_gateway->channelMethods().value(method).value(0);
                fields.insert(key, key.contains(QLatin1String("URI"), Qt::CaseInsensitive)
                                       ? QStringLiteral("sip:confctl-%1@dev.tavri.test").arg(id)
                                       : id);
                const Fields extra =
                    QMap<QString, Fields>{
                        {"AddChannel", {{"ChannelDisplayName", "Below"}}},
                        {"EditChannel", {{"ChannelDisplayName", QStringLiteral("Renamed %1").arg(room)}}},
                        {"SetChannelImage",
                         {{"ChannelPictureFileName", "c.png"}, {"ChannelPictureRawDataBase64", png}}},
                        {"changeChannelFavorite", {{"isFav", "1"}}},
                        {"changeChannelModerator", {{"memberUID", other}, {"isModerator", "1"}}},
                        {"inviteUserToChannel", {{"userUID", other}}},
                        {"InviteUsersViaEmail", {{"to", owner ? "bob@example.test" : "alice@example.test"}}},
                    }
                        .value(method);
                for (auto it = extra.cbegin(); it != extra.cend(); ++it)
                    fields.insert(it.key(), it.value());
                const QJsonDocument answer = call(method, fields, owner ? alice : bob);

                // Refusals come as the client reads them: a record that does
                // not exist, an empty tree, or an error it shows.
                const QJsonObject object = answer.object();
                const bool refused = (answer.isArray() && answer.array().isEmpty())
                                     || (object.contains("ChannelLiveURI") && object.value("ChannelLiveURI").isNull())
                                     || object.value("reason").toString() == QLatin1String("forbidden");
                const QByteArray text = where + ": " + answer.toJson(QJsonDocument::Compact);
                QVERIFY2(refused != allowed, text.constData());
                if (allowed)
                    QVERIFY2(object.value("status").toString() != QLatin1String("ERR"), text.constData());
                // Found by one who does not belong to it, a password-protected
                // channel shows what it is and who owns it, not its call-in
                // code or where it hangs.
                if (allowed && protection == 1 && relation == QLatin1String("outsider")
                    && method.startsWith(QLatin1String("GetChannelInfo"))) {
                    QCOMPARE(object.value("ChannelDisplayName").toString(), QStringLiteral("Room %1").arg(room));
                    QCOMPARE(object.value("ChannelIsPasswordProtected").toString(), QString("1"));
                    QCOMPARE(object.value("ChannelDescription").toString(), QStringLiteral("Plans"));
                    QCOMPARE(object.value("ChannelOwnerSocialUID").toString(), QStringLiteral("1001"));
                    QVERIFY2(object.value("ChannelCallInNumber").toString().isEmpty(), text.constData());
                    QCOMPARE(object.value("ChannelHierarchy").toString(), id);
                }
                // A refused invitation made no one a member: Bob still cannot open it.
                if (!allowed && relation == QLatin1String("outsider") && method.contains(QLatin1String("nvite")))
                    QVERIFY2(
                        callObject("GetChannelInfo", {{"ChannelSocialUID", id}}, bob).value("ChannelLiveURI").isNull(),
                        where.constData());
            }
}

void DevGatewayChannelsTest::hiddenChannelsStayOutOfListings()
{
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QString bob = signIn("bob@example.test", "tavri-dev");
    const QString open =
        callObject("AddChannel", {{"ChannelDisplayName", "Open"}}, alice).value("ChannelSocialUID").toString();
    const QString hidden =
        callObject("AddChannel",
                   {{"ChannelDisplayName", "Hidden"}, {"ChannelProtectionType", "2"}, {"ParentSocialUID", open}}, alice)
            .value("ChannelSocialUID")
            .toString();
    callObject("AddChannel", {{"ChannelDisplayName", "Below hidden"}, {"ParentSocialUID", hidden}}, alice);
    callObject("AddChannel", {{"ChannelDisplayName", "Beside"}, {"ParentSocialUID", open}}, alice);
    callObject("AddChannel",
               {{"ChannelDisplayName", "Locked"},
                {"ChannelDescription", "Secret plans"},
                {"ChannelTags", "plotting"},
                {"ChannelProtectionType", "1"},
                {"ChannelPassword", "sesame"},
                {"ParentSocialUID", open}},
               alice);
    auto names = [&](const QString &sid) {
        QStringList list;
        for (const QJsonValue &ch : call("GetChannelsInHierarchy", {{"root", open}}, sid).array())
            list << ch.toObject().value("ChannelDisplayName").toString();
        return list;
    };
    QCOMPARE(names(alice), QStringList({"Open", "Beside", "Hidden", "Below hidden", "Locked"}));
    // Bob sees the open tree without the hidden branches.
    QCOMPARE(names(bob), QStringList({"Open", "Beside"}));
    // He finds the password-protected channel by its name, its description
    // or its tags, and learns what it is and who owns it, to decide whether
    // to join it with the password; where it hangs is for those who belong.
    auto found = [&](const QString &sid, const Fields &fields) {
        return callObject("GetChannelsMatching", fields, sid).value("results").toArray();
    };
    const QJsonArray locked = found(bob, {{"name", "locked"}});
    QCOMPARE(locked.size(), 1);
    const QJsonObject lockedRecord = locked[0].toObject();
    QCOMPARE(lockedRecord.value("ChannelIsPasswordProtected").toString(), QString("1"));
    QCOMPARE(lockedRecord.value("ChannelDescription").toString(), QString("Secret plans"));
    QCOMPARE(lockedRecord.value("ChannelOwnerSocialUID").toString(), QString("1001"));
    QCOMPARE(lockedRecord.value("ChannelHierarchy").toString(), lockedRecord.value("ChannelSocialUID").toString());
    QCOMPARE(found(bob, {{"name", "plans"}}).size(), 1);
    QCOMPARE(found(bob, {{"name", ""}, {"tags", "plotting"}}).size(), 1);
    QCOMPARE(found(alice, {{"name", "locked"}})[0].toObject().value("ChannelHierarchy").toString(),
             open + QLatin1Char('.') + lockedRecord.value("ChannelSocialUID").toString());
    // He may mark it before he has the password, and it stays listed.
    QCOMPARE(callObject("changeChannelFavorite",
                        {{"channelUID", lockedRecord.value("ChannelSocialUID").toString()}, {"isFav", "1"}}, bob)
                 .value("result")
                 .toString(),
             QString("1"));
    const QJsonArray marked = callObject("getChannelFavoritesList", {}, bob).value("data").toArray();
    QCOMPARE(marked.size(), 1);
    QCOMPARE(marked[0].toObject().value("ChannelDisplayName").toString(), QString("Locked"));
    QCOMPARE(callObject("changeChannelFavorite",
                        {{"channelUID", lockedRecord.value("ChannelSocialUID").toString()}, {"isFav", "0"}}, bob)
                 .value("result")
                 .toString(),
             QString("1"));
    // A favourite Bob kept from before the channel was closed is not listed,
    // and he may still let go of it.
    const QString later =
        callObject("AddChannel", {{"ChannelDisplayName", "Later"}}, alice).value("ChannelSocialUID").toString();
    QCOMPARE(
        callObject("changeChannelFavorite", {{"channelUID", later}, {"isFav", "1"}}, bob).value("result").toString(),
        QString("1"));
    QCOMPARE(callObject("getChannelFavoritesList", {}, bob).value("data").toArray().size(), 1);
    QCOMPARE(callObject("EditChannel", {{"ChannelSocialUID", later}, {"ChannelProtectionType", "2"}}, alice)
                 .value("ChannelIsPasswordProtected")
                 .toString(),
             QString("2"));
    QVERIFY(callObject("getChannelFavoritesList", {}, bob).value("data").toArray().isEmpty());
    QCOMPARE(
        callObject("changeChannelFavorite", {{"channelUID", later}, {"isFav", "0"}}, bob).value("result").toString(),
        QString("1"));
}

void DevGatewayChannelsTest::picturesAndShortLinks()
{
    const QString sid = signIn("alice@example.test", "tavri-dev");
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(20000, 'p'); // larger than one small form
    const QString url =
        callObject(
            "SetUserImage",
            {{"UserPictureFileName", "me.png"}, {"UserPictureRawDataBase64", QString::fromLatin1(png.toBase64())}}, sid)
            .value("result")
            .toString();
    QVERIFY2(url.startsWith(QStringLiteral("http://127.0.0.1:%1/img/u/").arg(m_gateway->port())), qPrintable(url));
    QCOMPARE(callObject("getUserBySocialUID", {{"uid", "1001"}}, sid).value("UserPictureUrl").toString(), url);
    QCOMPARE(callObject("SetUserImage",
                        {{"UserPictureRawDataBase64", QString::fromLatin1(QByteArray("<svg/>").toBase64())}}, sid)
                 .value("reason")
                 .toString(),
             QString("bad_request"));

    QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(url)));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait());
    QCOMPARE(reply->readAll(), png);
    QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QString("image/png"));
    reply->deleteLater();

    const QJsonObject shortened =
        QJsonDocument::fromJson(post("u=" + QUrl::toPercentEncoding("https://example.test/a?b=c"), "shorturl_ajax.php"))
            .object();
    const QString shortUrl = shortened.value("output_url").toString();
    QVERIFY2(shortUrl.contains("/s/"), qPrintable(shortUrl));
    QNetworkRequest follow{QUrl(shortUrl)};
    follow.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    reply = m_network->get(follow);
    QSignalSpy redirected(reply, &QNetworkReply::finished);
    QVERIFY(redirected.wait());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 302);
    QCOMPARE(reply->rawHeader("Location"), QByteArray("https://example.test/a?b=c"));
    reply->deleteLater();
    // Only web addresses are shortened.
    QVERIFY(
        !QJsonDocument::fromJson(post("u=javascript%3Aalert(1)", "shorturl_ajax.php")).object().contains("output_url"));
    // Nor addresses holding control characters, a NUL above all.
    for (const QByteArray &target :
         {QByteArray("https%3A%2F%2Fexample.test%2Fa%00b"), QByteArray("https%3A%2F%2Fexample.test%2F%0D%0AX%3A1")})
        QVERIFY(!QJsonDocument::fromJson(post("u=" + target, "shorturl_ajax.php")).object().contains("output_url"));
}

void DevGatewayChannelsTest::storageIsCappedPerAccountAndAddress()
{
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QString bob = signIn("bob@example.test", "tavri-dev");
    auto refusedWith = [](const QJsonObject &answer, const char *words) {
        return answer.value("status").toString() == QLatin1String("ERR")
               && answer.value("msg").toString().contains(QLatin1String(words));
    };

    // Contact groups: a bounded name and count; the listing keeps each
    // group's members with it.
    QVERIFY(refusedWith(callObject("addContactGroup", {{"name", QString(101, 'g')}}, alice), "at most 100 characters"));
    QString first;
    for (int i = 0; i < 100; ++i) {
        const QString id = callObject("addContactGroup", {{"name", QStringLiteral("group %1").arg(i)}}, alice)
                               .value("groupID")
                               .toString();
        QVERIFY2(!id.isEmpty(), qPrintable(QString::number(i)));
        if (first.isEmpty())
            first = id;
    }
    QVERIFY(refusedWith(callObject("addContactGroup", {{"name", "one more"}}, alice), "at most 100 contact groups"));
    QVERIFY(!callObject("addContactGroup", {{"name", "bob's own"}}, bob).value("groupID").toString().isEmpty());
    for (const char *member : {"1002", "sip:u-1001@dev.tavri.test"})
        callObject("addContactGroupMember", {{"gid", first}, {"mid", member}}, alice);
    const QJsonArray groups = callObject("getContactGroups", {}, alice).value("data").toArray();
    QCOMPARE(groups.size(), 100);
    QCOMPARE(groups.at(0).toObject().value("members").toArray().size(), 2);
    QCOMPARE(groups.at(0).toObject().value("members").toArray().at(1).toObject().value("user_uid").toString(),
             QString("1002"));
    QVERIFY(groups.at(1).toObject().value("members").toArray().isEmpty());

    // Issue reports: a bounded size and count.
    QVERIFY(refusedWith(callObject("RequestIssue", {{"text", QString(70 * 1024, 'x')}}, alice), "longer than"));
    for (int i = 0; i < 100; ++i)
        QCOMPARE(callObject("RequestIssue", {{"text", "it broke"}}, alice).value("result").toString(), QString("1"));
    QVERIFY(refusedWith(callObject("RequestIssue", {{"text", "again"}}, alice), "too many reports"));
    QCOMPARE(callObject("RequestIssue", {{"text", "mine"}}, bob).value("result").toString(), QString("1"));

    // Pictures: a bounded size; a new picture replaces the old one.
    const QByteArray png = QByteArray("\x89PNG\r\n\x1a\n", 8);
    auto setPicture = [&](const QByteArray &data) {
        return callObject("SetUserImage",
                          {{"UserPictureFileName", "me.png"}, {"UserPictureRawDataBase64", data.toBase64()}}, alice);
    };
    QVERIFY(refusedWith(setPicture(png + QByteArray(2 * 1024 * 1024, 'p')), "larger than"));
    const QString before = setPicture(png + "one").value("result").toString();
    const QString after = setPicture(png + "two").value("result").toString();
    QVERIFY(!before.isEmpty() && !after.isEmpty() && before != after);
    int status = 0;
    post(QByteArray(), QUrl(before).path().mid(1), &status);
    QCOMPARE(status, 404);
    QNetworkReply *reply = m_network->get(QNetworkRequest(QUrl(after)));
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || done.wait(10000));
    QCOMPARE(reply->readAll(), png + "two");
    reply->deleteLater();

    // Short links: one address keeps a bounded number; the same link again is the same code.
    auto shorten = [&](const QString &address, const QString &url) {
        GatewayHttpRequest request;
        request.verb = "POST";
        request.path = QStringLiteral("shorturl_ajax.php");
        request.host = QStringLiteral("gw");
        request.remoteAddress = address;
        request.body = "u=" + QUrl::toPercentEncoding(url);
        return QJsonDocument::fromJson(m_gateway->handleHttp(request).body).object().value("output_url").toString();
    };
    const QString again = shorten("10.0.0.1", "http://example.test/same");
    QCOMPARE(shorten("10.0.0.1", "http://example.test/same"), again);
    for (int i = 1; i < 1000; ++i)
        QVERIFY(!shorten("10.0.0.1", QStringLiteral("http://example.test/%1").arg(i)).isEmpty());
    QVERIFY(shorten("10.0.0.1", "http://example.test/over").isEmpty());
    QVERIFY(shorten("::ffff:10.0.0.1", "http://example.test/over").isEmpty()); // the same address
    QVERIFY(!shorten("10.0.0.2", "http://example.test/over").isEmpty());
}

void DevGatewayChannelsTest::channelNamesAndMessagesAreBounded_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("bound");
    for (const char *method : {"AddChannel", "EditChannel"}) {
        QTest::addRow("%s name", method) << method << "ChannelDisplayName" << 256;
        QTest::addRow("%s message of the day", method) << method << "ChannelMessageOfTheDay" << 4096;
    }
}

// A channel's name and message of the day are shown to everyone it is shared
// with: one longer than any real channel's is refused and never stored; one
// of the bound is kept whole.
void DevGatewayChannelsTest::channelNamesAndMessagesAreBounded()
{
    QFETCH(QString, method);
    QFETCH(QString, field);
    QFETCH(int, bound);
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QString id =
        callObject("AddChannel", {{"ChannelDisplayName", "Bounded"}}, alice).value("ChannelSocialUID").toString();
    QVERIFY(!id.isEmpty());
    auto send = [&](const QString &value) {
        Fields fields{{field, value}};
        if (method == QLatin1String("EditChannel"))
            fields.insert(QStringLiteral("ChannelSocialUID"), id);
        else if (field != QLatin1String("ChannelDisplayName"))
            fields.insert(QStringLiteral("ChannelDisplayName"), QStringLiteral("Bounded too"));
        return callObject(method, fields, alice);
    };
    const QJsonObject refused = send(QString(bound + 1, QLatin1Char('n')));
    QCOMPARE(refused.value("status").toString(), QStringLiteral("ERR"));
    QVERIFY2(refused.value("msg").toString().contains(QStringLiteral("longer than %1 characters").arg(bound)),
             qPrintable(refused.value("msg").toString()));
    const QJsonArray owned = call("GetChannelsOwned", {}, alice).array();
    for (const QJsonValue &channel : owned) {
        const QJsonObject record = channel.toObject();
        QVERIFY(record.value(field).toString().size() <= bound);
    }

    const QJsonObject kept = send(QString(bound, QLatin1Char('k')));
    QCOMPARE(kept.value(field).toString(), QString(bound, QLatin1Char('k')));
}

TAVRI_TEST_GUILESS_MAIN(DevGatewayChannelsTest)
#include "moc_devgatewayfixture.cpp"
#include "tst_devgatewaychannels.moc"
