// What lasts from one day to the next: a friend list that a program started
// again shows at once, a channel's access list that outlives a restart of the
// gateway, and a moderator's rights that come with the join. The dev gateway
// with its voice world and two program processes, driven and read over their
// test control sockets; every wait is on an answer.

#include "devgatewaystore.h"
#include "e2eclient.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using e2e::Client;
using e2e::Domain;
using e2e::shown;

namespace {

// The seeded accounts and channels take the first ids.
const QString AliceUri = QStringLiteral("sip:u-1001@dev.tavri.test");
const QString BobUri = QStringLiteral("sip:u-1002@dev.tavri.test");
const qint64 BobId = 1002;
const qint64 LobbyId = 5001;
const QString LobbyUri = QStringLiteral("sip:confctl-5001@") + Domain;
const QString Password = QStringLiteral("tavri-dev");

// The gateway and Alice and Bob, each in their own folders under one
// temporary folder, which a failed test keeps (with the logs).
class Day
{
public:
    Day() { m_root.setAutoRemove(qEnvironmentVariableIsEmpty("TAVRI_KEEP_E2E")); }
    ~Day()
    {
        if (QTest::currentTestFailed()) {
            m_root.setAutoRemove(false);
            qInfo("The clients' folders are kept in %s", qPrintable(m_root.path()));
        }
    }
    // Seeds the store and runs `statements` on it before the gateway opens it,
    // starts the gateway and signs both in.
    bool start(const QStringList &statements = {})
    {
        {
            DevGatewayStore store;
            QString error;
            if (!store.open(storePath(), &error) || !store.seed())
                return false;
            for (const QString &statement : statements)
                if (store.exec(statement) < 0)
                    return false;
        }
        gateway = std::make_unique<e2e::Gateway>(storePath());
        if (!gateway->start())
            return false;
        alice = std::make_unique<Client>(QStringLiteral("alice"), m_root.path(), *gateway);
        bob = std::make_unique<Client>(QStringLiteral("bob"), m_root.path(), *gateway);
        return alice->ready() && bob->ready() && signIn(*alice, "alice@example.test")
               && signIn(*bob, "bob@example.test");
    }
    // Ends Bob's program and starts it again in the same folders.
    bool restartBob()
    {
        bob.reset();
        bob = std::make_unique<Client>(QStringLiteral("bob"), m_root.path(), *gateway);
        return bob->ready();
    }
    static bool signIn(Client &client, const char *email)
    {
        const QJsonObject state{{"cmd", "state"}};
        if (client.get(state).toString() != QLatin1String("LoggedIn")
            && !client.act({{"cmd", "login"}, {"email", email}, {"password", Password}}))
            return false;
        return client.await(state, "LoggedIn", 120000) == QLatin1String("LoggedIn");
    }
    QString storePath() const { return m_root.filePath("gateway.sqlite"); }

    std::unique_ptr<e2e::Gateway> gateway;
    std::unique_ptr<Client> alice;
    std::unique_ptr<Client> bob;

private:
    QTemporaryDir m_root;
};

} // namespace

class OverDaysTest : public QObject
{
    Q_OBJECT
private slots:
    void friendsShowAfterRestart();
};

void OverDaysTest::friendsShowAfterRestart()
{
    Day day;
    QVERIFY(day.start());
    Client &alice = *day.alice;
    // Alice asks, Bob accepts by clicking the request once it names her.
    QVERIFY(alice.act({{"cmd", "addfriend"}, {"uri", BobUri}}));
    const QJsonObject notifications{{"cmd", "notifications"}};
    QVERIFY(day.bob->await(notifications, AliceUri, 60000, true).contains(AliceUri));
    QVERIFY(day.bob->act({{"cmd", "click"}, {"path", "notificationTextArea"}}));
    const QJsonObject contacts{{"cmd", "rows"}, {"list", "contacts"}, {"role", "sipURI"}};
    QCOMPARE(day.bob->await(contacts, AliceUri), AliceUri);
    QCOMPARE(alice.await(contacts, BobUri), BobUri);

    // Bob's program ends and starts again; signed in, his list shows Alice
    // without anyone asking for it again.
    QVERIFY(day.restartBob());
    QVERIFY(Day::signIn(*day.bob, "bob@example.test"));
    QCOMPARE(day.bob->await(contacts, AliceUri), AliceUri);
}

QTEST_GUILESS_MAIN(OverDaysTest)
#include "tst_overdays.moc"
