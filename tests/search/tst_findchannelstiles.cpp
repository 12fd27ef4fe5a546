// Find Channels: every channel found can be marked and opened from its tile,
// whether the searcher knows its owner or not (a new user's channel); a
// password-protected channel shows its owner and description, a double-click
// joins it with the password asked for, and a refused favourite is told.
#include <QtTest/QtTest>

#include <QJsonArray>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>

#include "channelsearchfixture.h"
#include "conversation.h"
#include "conversationlist.h"
#include "findchannels.h"
#include "localuser.h"
#include "shellfixture.h"
#include "signedinuser.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "voicetestsupport.h"
#include "websettle.h"

namespace {

const QString kSearch = QStringLiteral("GetChannelsMatching");

QString channelUri(int number, const QString &domain = QStringLiteral("voice.test"))
{
    return QStringLiteral("sip:confctl-%1@%2").arg(number).arg(domain);
}

QJsonObject channelRecord(int number, const QString &protection, const QString &ownerUID,
                          const QString &domain = QStringLiteral("voice.test"))
{
    return QJsonObject{{"ChannelLiveURI", channelUri(number, domain)},
                       {"ChannelSocialUID", QString::number(number)},
                       {"ChannelDisplayName", QStringLiteral("Found %1").arg(number)},
                       {"ChannelDescription", QStringLiteral("Plans of %1").arg(number)},
                       {"ChannelIsPasswordProtected", protection},
                       {"ChannelOwnerSocialUID", ownerUID}};
}

// The items of that objectName in the visual tree under `item`: a list's
// rows hang there, not among the QObject children.
void collect(QQuickItem *item, const QString &name, QList<QQuickItem *> *found)
{
    if (item->objectName() == name && item->isVisible())
        found->append(item);
    for (QQuickItem *child : item->childItems())
        collect(child, name, found);
}

QList<QQuickItem *> tiles(QQuickItem *root)
{
    QList<QQuickItem *> found;
    collect(root, QStringLiteral("channelTile"), &found);
    return found;
}

// The text of the tile's visible label of that objectName; empty when hidden.
QString tileText(QQuickItem *tile, const QString &name)
{
    QList<QQuickItem *> found;
    collect(tile, name, &found);
    return found.isEmpty() ? QString() : found.first()->property("text").toString();
}

QString tileName(QQuickItem *tile)
{
    return tileText(tile, QStringLiteral("channelName"));
}

} // namespace

class TestFindChannelsTiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyTileHasTheChannelMenu_data();
    void everyTileHasTheChannelMenu();
    void markingAFoundProtectedChannel_data();
    void markingAFoundProtectedChannel();
    void doubleClickJoinsWithTheAskedPassword();

private:
    FindChannels *find() const { return FindChannels::getInstance(); }
    QSocialManager *web() const { return QSocialManager::getInstance(); }
    // Opens the window, searches and answers with the one record; the
    // channel's tile, or null when it did not show.
    QQuickItem *showFound(const QJsonObject &record);
    // Opens the tile's menu with a right click; the menu, or null.
    QObject *openMenu(QQuickItem *tile);

    FakeWebService *m_web = nullptr;
};

void TestFindChannelsTiles::initTestCase()
{
    m_web = searchtest::startSignedIn();
    QVERIFY(m_web);
    // Joining a channel goes to the voice service's stand-in.
    QVERIFY(voicetest::logIn(*shelltest::application()->voiceManager(), QStringLiteral("finder")));
}

QQuickItem *TestFindChannelsTiles::showFound(const QJsonObject &record)
{
    if (!webtest::settle(*m_web, *web()))
        return nullptr;
    m_web->clear();
    m_web->setSignInDefaults(QJsonObject());
    m_web->setLookupDefaults();
    m_web->setDefault(QStringLiteral("getUserBySocialUID"), QJsonObject{{"UserLiveURI", "sip:u-77@voice.test"},
                                                                        {"UserSocialUID", "77"},
                                                                        {"UserDisplayName", "Olga"},
                                                                        {"user_uname", "Olga"}});
    find()->showChannelSearch();
    QQuickView *view = find()->window();
    if (!view || !QTest::qWaitForWindowExposed(view))
        return nullptr;
    QQuickItem *root = view->rootObject();
    m_web->reply(kSearch, QJsonObject{{"results", QJsonArray{record}}, {"more", false}});
    root->findChild<QObject *>(QStringLiteral("searchField"))
        ->setProperty("text", record.value("ChannelDisplayName").toString().toLower());
    QSignalSpy searching(find(), &FindChannels::isSearchingChanged);
    if (!QMetaObject::invokeMethod(root, "search")
        || !QTest::qWaitFor([&searching, root] { return searching.count() == 2 && tiles(root).size() == 1; }))
        return nullptr;
    return tiles(root).first();
}

QObject *TestFindChannelsTiles::openMenu(QQuickItem *tile)
{
    QQuickView *view = find()->window();
    QObject *menu = view->rootObject()->findChild<QObject *>(QStringLiteral("ownerMenu"));
    if (!menu)
        return nullptr;
    // Right-clicking the tile, away from any owner line, opens the menu.
    const QPoint point = tile->mapToScene(QPointF(tile->width() - 10, tile->height() / 2)).toPoint();
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, point);
    if (!QTest::qWaitFor([menu] { return menu->property("__popupVisible").toBool(); }, 20000))
        return nullptr;
    return menu;
}

void TestFindChannelsTiles::cleanupTestCase()
{
    searchtest::stop(m_web);
}

void TestFindChannelsTiles::everyTileHasTheChannelMenu_data()
{
    QTest::addColumn<QString>("protection");
    QTest::addColumn<QString>("ownerUID");
    QTest::addColumn<bool>("ownerEntries");
    QTest::newRow("public, owner known") << "0"
                                         << "77" << true;
    QTest::newRow("a new user's, owner not known yet") << "0"
                                                       << "" << false;
    QTest::newRow("password-protected") << "1"
                                        << "77" << true;
    QTest::newRow("invitation-only") << "2"
                                     << "" << false;
}

void TestFindChannelsTiles::everyTileHasTheChannelMenu()
{
    QFETCH(QString, protection);
    QFETCH(QString, ownerUID);
    QFETCH(bool, ownerEntries);
    static int number = 700;
    ++number;
    QQuickItem *tile = showFound(channelRecord(number, protection, ownerUID));
    QVERIFY(tile);
    m_web->setDefault(QStringLiteral("changeChannelFavorite"), QJsonObject{{"status", "OK"}});
    QVERIFY2(tileName(tile).contains(QString::number(number)), qPrintable(tileName(tile)));
    QVERIFY2(tileText(tile, QStringLiteral("channelDescription")).contains(QStringLiteral("Plans of %1").arg(number)),
             qPrintable(tileText(tile, QStringLiteral("channelDescription"))));

    // A known owner shows on the tile once the owner's record is in.
    if (ownerEntries)
        QTRY_VERIFY_WITH_TIMEOUT(tileText(tile, QStringLiteral("channelOwner")).contains(QLatin1String("Olga")), 20000);

    QObject *menu = openMenu(tile);
    QVERIFY(menu);
    QObject *favorite = menu->findChild<QObject *>(QStringLiteral("favoriteItem"));
    QObject *details = menu->findChild<QObject *>(QStringLiteral("detailsItem"));
    QObject *profile = menu->findChild<QObject *>(QStringLiteral("profileItem"));
    QVERIFY(favorite && details && profile);
    QCOMPARE(favorite->property("text").toString(), QStringLiteral("Add To Favorites"));
    QVERIFY(details->property("visible").toBool());
    QCOMPARE(profile->property("visible").toBool(), ownerEntries);
    QMetaObject::invokeMethod(menu, "__dismissMenu");
    QTRY_VERIFY_WITH_TIMEOUT(!menu->property("__popupVisible").toBool(), 20000);

    // Marking it asks for that channel.
    QVERIFY(QMetaObject::invokeMethod(favorite, "trigger"));
    QVERIFY(m_web->waitForRequest(QStringLiteral("changeChannelFavorite")));
    const FakeWebService::Request request = m_web->requestsFor(QStringLiteral("changeChannelFavorite")).last();
    QCOMPARE(request.value("channelUID"), QString::number(number));
    QCOMPARE(request.value("isFav"), QStringLiteral("1"));
    find()->hideChannelSearch();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// "Add To Favorites" on a found password-protected channel: an accepted
// change marks it (the menu then offers to remove it); a refused one leaves
// it unmarked and the tile says so, with the service's reason.
void TestFindChannelsTiles::markingAFoundProtectedChannel_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::addColumn<bool>("marked");
    QTest::addColumn<QString>("told");
    QTest::newRow("accepted") << QJsonObject{{"result", "1"}} << true << QString();
    QTest::newRow("refused")
        << QJsonObject{{"status", "ERR"}, {"msg", "You may not do this in that channel."}, {"reason", "forbidden"}}
        << false << "This channel could not be added to your favorites. You may not do this in that channel.";
}

void TestFindChannelsTiles::markingAFoundProtectedChannel()
{
    QFETCH(QJsonObject, answer);
    QFETCH(bool, marked);
    QFETCH(QString, told);
    static int number = 800;
    ++number;
    QQuickItem *tile = showFound(channelRecord(number, QStringLiteral("1"), QStringLiteral("77")));
    QVERIFY(tile);
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    QPointer<Conversation> channel = realm->getConversationByUID(QString::number(number));
    QVERIFY(channel);
    QVERIFY(!channel->getIsFavorite());
    m_web->reply(QStringLiteral("changeChannelFavorite"), answer);

    QObject *menu = openMenu(tile);
    QVERIFY(menu);
    QObject *favorite = menu->findChild<QObject *>(QStringLiteral("favoriteItem"));
    QVERIFY(favorite);
    QCOMPARE(favorite->property("text").toString(), QStringLiteral("Add To Favorites"));
    QMetaObject::invokeMethod(menu, "__dismissMenu");
    QTRY_VERIFY_WITH_TIMEOUT(!menu->property("__popupVisible").toBool(), 20000);
    QSignalSpy refused(channel.data(), &Conversation::favoriteChangeRefused);
    QVERIFY(QMetaObject::invokeMethod(favorite, "trigger"));
    QVERIFY(m_web->waitForRequest(QStringLiteral("changeChannelFavorite")));
    QVERIFY(webtest::settle(*m_web, *web()));

    QVERIFY(channel);
    QTRY_COMPARE(channel->getIsFavorite(), marked);
    QCOMPARE(refused.count(), marked ? 0 : 1);
    QCOMPARE(tileText(tile, QStringLiteral("favoriteRefusal")), told);
    menu = openMenu(tile);
    QVERIFY(menu);
    QCOMPARE(favorite->property("text").toString(),
             marked ? QStringLiteral("Remove From Favorites") : QStringLiteral("Add To Favorites"));
    QMetaObject::invokeMethod(menu, "__dismissMenu");
    QTRY_VERIFY_WITH_TIMEOUT(!menu->property("__popupVisible").toBool(), 20000);
    find()->hideChannelSearch();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A double-click on a found password-protected channel's tile joins it: the
// voice service asks for the password, the password window takes it, and
// the join with it gets in.
void TestFindChannelsTiles::doubleClickJoinsWithTheAskedPassword()
{
    const int number = 901;
    const QString domain = shelltest::application()->voiceManager()->domain();
    const QString uri = channelUri(number, domain);
    QVERIFY(oxc_channel_configure(uri.toUtf8().constData(), "Found 901", "secret", 0, 1, 10) == 0);
    QQuickItem *tile = showFound(channelRecord(number, QStringLiteral("1"), QStringLiteral("77"), domain));
    QVERIFY(tile);
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    QPointer<Conversation> channel = realm->getConversationByUID(QString::number(number));
    QVERIFY(channel);
    QCOMPARE(channel->getSipURI(), uri);
    QCOMPARE(channel->getAccessType(), Conversation::PasswordProtected);
    StorageManager::getInstance()->removeSettingsValue(channel->settingsKey() + QLatin1String("_password"));

    QQuickView *view = find()->window();
    const QPoint point = tile->mapToScene(QPointF(tile->width() / 2, tile->height() / 2)).toPoint();
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, point);
    QVERIFY(QTest::qWaitFor([&channel] { return channel && channel->windows()->passwordWindow(); },
                            voicetest::kVoiceWaitMs));
    QPointer<QQuickView> question = channel->windows()->passwordWindow();
    QVERIFY(QTest::qWaitForWindowExposed(question));

    const auto joinedHere = [&uri](const QSignalSpy &spy) {
        for (const QList<QVariant> &report : spy)
            if (report.at(0).toString() == uri)
                return true;
        return false;
    };
    QSignalSpy in(realm, &TavriIdentityRealm::conversationJoined);
    auto *field = question->rootObject()->findChild<QObject *>(QStringLiteral("passwordField"));
    auto *join = question->rootObject()->findChild<QQuickItem *>(QStringLiteral("joinButton"));
    QVERIFY(field && join);
    field->setProperty("text", QStringLiteral("secret"));
    QTRY_VERIFY(join->isEnabled());
    QTest::mouseClick(question, Qt::LeftButton, Qt::NoModifier,
                      join->mapToScene(QPointF(join->width() / 2, join->height() / 2)).toPoint());
    QVERIFY(QTest::qWaitFor([&] { return joinedHere(in); }, voicetest::kVoiceWaitMs));
    QVERIFY(channel);
    QVERIFY(!channel->windows()->passwordWindow());
    QVERIFY(!channel->getPasswordRefused());

    // Left as a person leaves: the test's signed-in user is not the voice
    // account, so the realm never marks it in by itself.
    QSignalSpy ended(realm, &TavriIdentityRealm::conversationDisconnected);
    channel->setJoinState(Conversation::Joined);
    channel->requestLeaveConversation();
    QVERIFY(QTest::qWaitFor([&] { return joinedHere(ended); }, voicetest::kVoiceWaitMs));
    find()->hideChannelSearch();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TAVRI_SHELL_TEST_MAIN(TestFindChannelsTiles, "Ostrel:tavri-findchannelstiles")
#include "tst_findchannelstiles.moc"
