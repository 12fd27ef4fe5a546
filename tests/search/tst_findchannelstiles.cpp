// Find Channels: every channel found can be marked and opened from its tile,
// whether the searcher knows its owner or not (a new user's channel, a
// protected or invitation-only one whose owner the service keeps to itself).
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
#include "websettle.h"

namespace {

const QString kSearch = QStringLiteral("GetChannelsMatching");

QJsonObject channelRecord(int number, const QString &protection, const QString &ownerUID)
{
    return QJsonObject{{"ChannelLiveURI", QStringLiteral("sip:confctl-%1@voice.test").arg(number)},
                       {"ChannelSocialUID", QString::number(number)},
                       {"ChannelDisplayName", QStringLiteral("Found %1").arg(number)},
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

QString tileName(QQuickItem *tile)
{
    QList<QQuickItem *> found;
    collect(tile, QStringLiteral("channelName"), &found);
    return found.isEmpty() ? QString() : found.first()->property("text").toString();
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

private:
    FindChannels *find() const { return FindChannels::getInstance(); }
    QSocialManager *web() const { return QSocialManager::getInstance(); }

    FakeWebService *m_web = nullptr;
};

void TestFindChannelsTiles::initTestCase()
{
    m_web = searchtest::startSignedIn();
    QVERIFY(m_web);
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
                                        << "" << false;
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
    QVERIFY(webtest::settle(*m_web, *web()));
    m_web->clear();
    m_web->setSignInDefaults(QJsonObject());
    m_web->setLookupDefaults();
    m_web->setDefault(QStringLiteral("getUserBySocialUID"), QJsonObject{{"UserLiveURI", "sip:u-77@voice.test"},
                                                                        {"UserSocialUID", "77"},
                                                                        {"UserDisplayName", "Olga"},
                                                                        {"user_uname", "Olga"}});
    m_web->setDefault(QStringLiteral("changeChannelFavorite"), QJsonObject{{"status", "OK"}});

    find()->showChannelSearch();
    QQuickView *view = find()->window();
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(view));
    QQuickItem *root = view->rootObject();
    m_web->reply(kSearch,
                 QJsonObject{{"results", QJsonArray{channelRecord(number, protection, ownerUID)}}, {"more", false}});
    root->findChild<QObject *>(QStringLiteral("searchField"))
        ->setProperty("text", QStringLiteral("found %1").arg(number));
    QSignalSpy searching(find(), &FindChannels::isSearchingChanged);
    QVERIFY(QMetaObject::invokeMethod(root, "search"));
    QTRY_COMPARE(searching.count(), 2);
    QTRY_COMPARE(tiles(root).size(), 1);
    QQuickItem *tile = tiles(root).first();
    QVERIFY2(tileName(tile).contains(QString::number(number)), qPrintable(tileName(tile)));

    // A known owner shows on the tile once the owner's record is in.
    if (ownerEntries) {
        QVERIFY(m_web->waitForRequest(QStringLiteral("getUserBySocialUID")));
        QVERIFY(webtest::settle(*m_web, *web()));
        QTRY_VERIFY([tile] {
            QList<QQuickItem *> owner;
            collect(tile, QStringLiteral("channelOwner"), &owner);
            return !owner.isEmpty() && owner.first()->property("text").toString().contains(QLatin1String("Olga"));
        }());
    }

    // Right-clicking the tile, away from any owner line, opens the menu.
    QObject *menu = root->findChild<QObject *>(QStringLiteral("ownerMenu"));
    QVERIFY(menu);
    const QPoint point = tile->mapToScene(QPointF(tile->width() - 10, tile->height() / 2)).toPoint();
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, point);
    QTRY_VERIFY_WITH_TIMEOUT(menu->property("__popupVisible").toBool(), 20000);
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

TAVRI_SHELL_TEST_MAIN(TestFindChannelsTiles, "Ostrel:tavri-findchannelstiles")
#include "tst_findchannelstiles.moc"
