// The dev gateway against a hostile neighbour on the same machine: calls
// that name too many items or would store too much, bursts of sign-ins and
// new accounts while others are served, guesses at passwords that must lock
// no one else out, and notifications sent without end.

#include "devgatewayfixture.h"
#include "rawgatewaycall.h"
#include "testenvironment.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <algorithm>
#include <vector>

namespace {

using RawCalls = std::vector<std::unique_ptr<RawGatewayCall>>;

int countDone(const RawCalls &calls)
{
    return int(std::count_if(calls.cbegin(), calls.cend(), [](const auto &call) { return call->done(); }));
}

// Waits until count of the calls are answered; false if they never are.
bool awaitDone(const RawCalls &calls, int count)
{
    return QTest::qWaitFor([&] { return countDone(calls) >= count; }, 120000);
}

const QString Busy = QStringLiteral("The server is busy. Please try again in a moment.");
const QString TooMany = QStringLiteral("Too many failed sign-ins.");
const QString Invalid = QStringLiteral("Invalid e-mail address or password.");
const QString BeingChecked =
    QStringLiteral("Other sign-ins to this account are being checked. Please try again in a moment.");

QByteArray login(const QString &email, const QString &password)
{
    return RawGatewayCall::form(QStringLiteral("LoginUser"), {{"email", email}, {"password", password}});
}

} // namespace

class DevGatewayHostileTest : public DevGatewayTestBase
{
    Q_OBJECT
private slots:
    void callsNamingTooManyItemsAreRefused_data();
    void callsNamingTooManyItemsAreRefused();
    void hugeListsAreRefusedWhileOthersAreServed();
    void aMessageToManyIsStoredOnce();
    void storedBytesPerAccountAreBounded();
    void signInsBeingHashedHoldUpNoOtherCall();
    void accountsBeingCreatedLeaveRoomForSignIns();
    void aNeighbourGuessingLocksOutNoOneElse();
    void parallelGuessesCountAsTheyAreChecked();
    void aCallThatSignsInAndSetsAPasswordHashesBoth();
    void notificationsAreRateLimitedPerSender();

private:
    QString raw(const RawGatewayCall &call, const QString &key) const { return call.answer().value(key).toString(); }
};

void DevGatewayHostileTest::callsNamingTooManyItemsAreRefused_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("bound");
    QTest::addColumn<Fields>("extra");
    QTest::newRow("invitation addresses")
        << "InviteUsersViaEmail"
        << "to"
        << "guest%1@example.test" << 100 << Fields{{"channelUID", "5001"}, {"customMessage", "Come"}};
    QTest::newRow("notifications read") << "GetNotifications"
                                        << "NotificationUIDs"
                                        << "%1" << 20000 << Fields{};
    QTest::newRow("notifications changed") << "UpdateNotifications"
                                           << "NotificationUIDs"
                                           << "%1" << 20000 << Fields{{"State", "2"}};
    QTest::newRow("search tags") << "GetChannelsMatching"
                                 << "tags"
                                 << "tag%1" << 50 << Fields{};
}

void DevGatewayHostileTest::callsNamingTooManyItemsAreRefused()
{
    QFETCH(QString, method);
    QFETCH(QString, field);
    QFETCH(QString, item);
    QFETCH(int, bound);
    QFETCH(Fields, extra);
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const auto withItems = [&](int count) {
        QStringList items;
        for (int i = 1; i <= count; ++i)
            items << item.arg(i);
        Fields fields = extra;
        fields.insert(field, items.join(QLatin1Char(',')));
        return callObject(method, fields, alice);
    };
    const QJsonObject atBound = withItems(bound);
    QVERIFY2(atBound.value("status").toString() != QLatin1String("ERR"),
             QJsonDocument(atBound).toJson(QJsonDocument::Compact).left(300).constData());
    const QJsonObject past = withItems(bound + 1);
    QCOMPARE(past.value("status").toString(), QString("ERR"));
    QCOMPARE(past.value("reason").toString(), QString("bad_request"));
    QVERIFY2(past.value("msg").toString().contains(QString::number(bound)), qPrintable(past.value("msg").toString()));
}

void DevGatewayHostileTest::hugeListsAreRefusedWhileOthersAreServed()
{
    // 300,000 addresses and a million notification ids, each list a few
    // megabytes: refused by their count before they are split or looked up.
    const QString alice = signIn("alice@example.test", "tavri-dev");
    QStringList addresses;
    for (int i = 0; i < 300000; ++i)
        addresses << QStringLiteral("a@b.cd");
    const QByteArray ids = QByteArray("1,").repeated(1000000);
    RawCalls calls;
    calls.push_back(std::make_unique<RawGatewayCall>(
        m_gateway->port(),
        RawGatewayCall::form("InviteUsersViaEmail", {{"to", addresses.join(',')}, {"customMessage", "x"}}, alice)));
    calls.push_back(std::make_unique<RawGatewayCall>(
        m_gateway->port(),
        RawGatewayCall::form("UpdateNotifications", {{"NotificationUIDs", QString::fromLatin1(ids)}, {"State", "2"}},
                             alice)));
    // Someone else is served meanwhile.
    QVERIFY(!signIn("bob@example.test", "tavri-dev").isEmpty());
    QVERIFY(awaitDone(calls, 2));
    for (const auto &call : calls)
        QCOMPARE(raw(*call, "reason"), QString("bad_request"));
    // Nothing of either was stored.
    QCOMPARE(callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, alice).value("v").toArray().size(),
             0);
}

void DevGatewayHostileTest::aMessageToManyIsStoredOnce()
{
    QVERIFY(restartSeededInMemory(
        [this](DevGatewayOptions &options) { options.databasePath = m_dir.filePath(QStringLiteral("once.sqlite")); }));
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QString bob = signIn("bob@example.test", "tavri-dev");
    const QString message = QString(64 * 1024, QLatin1Char('m'));
    QStringList to{QStringLiteral("bob@example.test")};
    for (int i = 1; i < 100; ++i)
        to << QStringLiteral("guest%1@example.test").arg(i);
    const QJsonArray results =
        callObject("InviteUsersViaEmail", {{"to", to.join(',')}, {"customMessage", message}, {"channelUID", "5001"}},
                   alice)
            .value("results")
            .toArray();
    QCOMPARE(results.size(), 100);
    QCOMPARE(results.at(0).toObject().value("s").toString(), QString("invited"));
    QCOMPARE(results.at(99).toObject().value("s").toString(), QString("sent"));

    // Every recipient reads the message...
    const QJsonArray bobs =
        callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, bob).value("v").toArray();
    QCOMPARE(bobs.size(), 1);
    QCOMPARE(bobs.at(0).toObject().value("CustomMessage").toString(), message);
    const QJsonArray alices =
        callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, alice).value("v").toArray();
    QCOMPARE(alices.size(), 100); // "invite sent" to bob, and 99 e-mail invitations
    for (const QJsonValue &n : alices)
        QCOMPARE(n.toObject().value("CustomMessage").toString(), message);

    // ...which the file holds once.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("once-check"));
        db.setDatabaseName(m_dir.filePath(QStringLiteral("once.sqlite")));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("SELECT COUNT(*), SUM(length(body)) FROM messages")) && query.next());
        QCOMPARE(query.value(0).toInt(), 1);
        QCOMPARE(query.value(1).toLongLong(), qint64(message.size()));
        QVERIFY(
            query.exec(QStringLiteral("SELECT COUNT(*), SUM(length(custom_message)) FROM notifications")
                       + QStringLiteral(" UNION ALL SELECT COUNT(*), SUM(length(custom_message)) FROM email_invites"))
            && query.next());
        QCOMPARE(query.value(0).toInt(), 101);
        QCOMPARE(query.value(1).toLongLong(), qint64(0));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 99);
        QCOMPARE(query.value(1).toLongLong(), qint64(0));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("once-check"));
}

void DevGatewayHostileTest::storedBytesPerAccountAreBounded()
{
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) { options.maxStoredBytesPerAccount = 200000; }));
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QString bob = signIn("bob@example.test", "tavri-dev");
    const auto picture = [](char fill) {
        return QString::fromLatin1((QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(150000, fill)).toBase64());
    };
    const QJsonObject first = callObject(
        "SetUserImage", {{"UserPictureFileName", "a.png"}, {"UserPictureRawDataBase64", picture('a')}}, alice);
    QVERIFY2(first.value("result").toString().contains("/img/u/"), QJsonDocument(first).toJson().constData());
    // A picture in place of another adds nothing.
    const QJsonObject second = callObject(
        "SetUserImage", {{"UserPictureFileName", "b.png"}, {"UserPictureRawDataBase64", picture('b')}}, alice);
    QVERIFY2(second.value("result").toString().contains("/img/u/"), QJsonDocument(second).toJson().constData());
    // What would go past the bound is refused whole.
    const QString report = QString(60000, QLatin1Char('r'));
    const QJsonObject issue = callObject("RequestIssue", {{"text", report}}, alice);
    QCOMPARE(issue.value("reason").toString(), QString("storage_full"));
    QVERIFY2(issue.value("msg").toString().contains("limit"), qPrintable(issue.value("msg").toString()));
    const QJsonObject invite =
        callObject("InviteUsersViaEmail", {{"to", "guest@example.test"}, {"customMessage", report}}, alice);
    QCOMPARE(invite.value("reason").toString(), QString("storage_full"));
    QCOMPARE(callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, alice).value("v").toArray().size(),
             0);
    // Each account has a bound of its own.
    QCOMPARE(callObject("RequestIssue", {{"text", report}}, bob).value("result").toString(), QString("1"));
}

void DevGatewayHostileTest::signInsBeingHashedHoldUpNoOtherCall()
{
    // One account signed in to again and again: no bound on guesses at it
    // at once, so that only the hashers' bounds count.
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.hashThreads = 2;
        options.signInsWaiting = 8;
        options.signInFailuresPerAccount = 0;
    }));
    const QString bob = signIn("bob@example.test", "tavri-dev");
    // The hashers take no work until let go: every sign-in past those that
    // may wait is told at once that the gateway is busy.
    m_gateway->holdPasswordHashing(true);
    RawCalls signIns;
    for (int i = 0; i < 200; ++i)
        signIns.push_back(
            std::make_unique<RawGatewayCall>(m_gateway->port(), login("alice@example.test", "tavri-dev")));
    QVERIFY(awaitDone(signIns, 192));
    for (const auto &call : signIns)
        if (call->done())
            QCOMPARE(raw(*call, "msg"), Busy);
    // Other calls are answered while the sign-ins wait for their hashes.
    QVERIFY(callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, bob).value("v").isArray());
    QCOMPARE(countDone(signIns), 192);
    // Those that waited sign in.
    m_gateway->holdPasswordHashing(false);
    QVERIFY(awaitDone(signIns, 200));
    const int signedIn = int(std::count_if(signIns.cbegin(), signIns.cend(),
                                           [this](const auto &call) { return !raw(*call, "sid").isEmpty(); }));
    QCOMPARE(signedIn, 8);
}

void DevGatewayHostileTest::accountsBeingCreatedLeaveRoomForSignIns()
{
    // Hashes that take a good part of a second each, so that the order in
    // which the answers come shows the order of the work: one thread makes
    // the new passwords one after the other, the other checks the sign-in.
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.hashThreads = 2;
        options.newPasswordsWaiting = 16;
        options.passwordRounds = 1000000;
    }));
    m_gateway->holdPasswordHashing(true);
    RawCalls creations;
    for (int i = 0; i < 150; ++i) {
        const QString name = QStringLiteral("user%1").arg(i);
        creations.push_back(std::make_unique<RawGatewayCall>(
            m_gateway->port(),
            RawGatewayCall::form(
                "CreateAccount",
                {{"email", name + "@example.test"}, {"password", "secret1"}, {"displayname", name}, {"uuid", name}})));
    }
    QVERIFY(awaitDone(creations, 134));
    for (const auto &call : creations) {
        if (call->done()) {
            QCOMPARE(raw(*call, "status"), QString("FAIL"));
            QCOMPARE(raw(*call, "msg"), Busy);
        }
    }
    // A sign-in comes after the 16 accounts waiting to be made, and is
    // answered before they all are: new passwords take at most half the
    // hashers, and sign-ins go first.
    RawGatewayCall signIn(m_gateway->port(), login("alice@example.test", "tavri-dev"));
    m_gateway->holdPasswordHashing(false);
    QVERIFY(QTest::qWaitFor([&] { return signIn.done(); }, 120000));
    QVERIFY(!raw(signIn, "sid").isEmpty());
    QVERIFY(countDone(creations) < 150);
    // Every account that waited is made.
    QVERIFY(awaitDone(creations, 150));
    QStringList made;
    for (int i = 0; i < 150; ++i)
        if (raw(*creations.at(size_t(i)), "status") == QLatin1String("OK"))
            made << QStringLiteral("user%1").arg(i);
    QCOMPARE(made.size(), 16);
    for (const QString &name : qAsConst(made))
        QVERIFY(callObject("userUuidExists", {{"uuid", name}}).value("result").toBool());
}

void DevGatewayHostileTest::aNeighbourGuessingLocksOutNoOneElse()
{
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.signInFailuresPerAccount = 3;
        options.signInFailuresPerAddress = 5;
        options.signInLockSeconds = 3600;
    }));
    const auto from = [this](const char *address, const QString &email, const QString &password) {
        RawGatewayCall call(m_gateway->port(), login(email, password), QHostAddress(QString::fromLatin1(address)));
        return QTest::qWaitFor([&] { return call.done(); }, 120000) ? call.answer() : QJsonObject();
    };
    const auto msgFrom = [&](const char *address, const QString &email, const QString &password) {
        return from(address, email, password).value("msg").toString();
    };
    // A neighbour guesses at Alice's password until her account must wait,
    // even for the right one.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(msgFrom("127.0.0.1", "alice@example.test", "guess"), Invalid);
    QVERIFY(msgFrom("127.0.0.1", "alice@example.test", "tavri-dev").startsWith(TooMany));
    // Then at accounts that do not exist, past the address's own count.
    for (const char *email : {"nobody1@example.test", "nobody2@example.test", "nobody3@example.test"})
        QCOMPARE(msgFrom("127.0.0.1", QString::fromLatin1(email), "guess"), Invalid);
    // Bob, on the same machine, still signs in.
    QVERIFY(!from("127.0.0.1", "bob@example.test", "tavri-dev").value("sid").toString().isEmpty());
    // The address may guess no more at accounts it has failed at, nor may
    // any other loopback address; Alice's account waits wherever the
    // guess comes from.
    QVERIFY(msgFrom("127.0.0.1", "nobody1@example.test", "guess").startsWith(TooMany));
    QVERIFY(msgFrom("127.0.0.2", "nobody2@example.test", "guess").startsWith(TooMany));
    QVERIFY(msgFrom("127.0.0.3", "alice@example.test", "tavri-dev").startsWith(TooMany));
    QVERIFY(!from("127.0.0.2", "bob@example.test", "tavri-dev").value("sid").toString().isEmpty());
}

void DevGatewayHostileTest::parallelGuessesCountAsTheyAreChecked()
{
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.signInFailuresPerAccount = 3;
        options.signInFailuresPerAddress = 1000;
        options.signInLockSeconds = 3600;
    }));
    // Twenty guesses at once: three are checked, the rest told to wait while
    // those are, and counted as nothing.
    m_gateway->holdPasswordHashing(true);
    RawCalls guesses;
    for (int i = 0; i < 20; ++i)
        guesses.push_back(std::make_unique<RawGatewayCall>(m_gateway->port(), login("alice@example.test", "guess")));
    QVERIFY(awaitDone(guesses, 17));
    for (const auto &call : guesses)
        if (call->done())
            QCOMPARE(raw(*call, "msg"), BeingChecked);
    m_gateway->holdPasswordHashing(false);
    QVERIFY(awaitDone(guesses, 20));
    QCOMPARE(int(std::count_if(guesses.cbegin(), guesses.cend(),
                               [this](const auto &call) { return raw(*call, "msg") == Invalid; })),
             3);
    // The three failures lock the account.
    RawGatewayCall after(m_gateway->port(), login("alice@example.test", "tavri-dev"));
    QVERIFY(QTest::qWaitFor([&] { return after.done(); }, 120000));
    QVERIFY(raw(after, "msg").startsWith(TooMany));
}

void DevGatewayHostileTest::aCallThatSignsInAndSetsAPasswordHashesBoth()
{
    // A call signing in with its own e-mail and password that also sets a
    // channel password waits for two hashes, one after the other; the
    // sign-in counts once, and leaves nothing behind that makes the next
    // one wait.
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) { options.signInFailuresPerAccount = 1; }));
    const QJsonObject added = callObject("AddChannel", {{"email", "alice@example.test"},
                                                        {"password", "tavri-dev"},
                                                        {"ChannelDisplayName", "Den"},
                                                        {"ChannelProtectionType", "1"},
                                                        {"ChannelPassword", "open sesame"}});
    QCOMPARE(added.value("ChannelDisplayName").toString(), QString("Den"));
    QCOMPARE(added.value("ChannelIsPasswordProtected").toString(), QString("1"));
    QVERIFY(!signIn("alice@example.test", "tavri-dev").isEmpty());
    QVERIFY(!signIn("alice@example.test", "tavri-dev").isEmpty());
}

void DevGatewayHostileTest::notificationsAreRateLimitedPerSender()
{
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.notificationBurst = 4;
        options.notificationsPerMinute = 0;
    }));
    const QString alice = signIn("alice@example.test", "tavri-dev");
    const QString bob = signIn("bob@example.test", "tavri-dev");
    for (const char *set : {"1", "0", "1", "0"})
        QCOMPARE(
            callObject("changeFriend", {{"friendUID", "1002"}, {"setIsFriend", set}}, alice).value("result").toString(),
            QString("1"));
    for (const QString &method : {QStringLiteral("changeFriend"), QStringLiteral("inviteUserToChannel")}) {
        const QJsonObject refused = callObject(
            method, {{"friendUID", "1002"}, {"setIsFriend", "1"}, {"userUID", "1002"}, {"channelUID", "5001"}}, alice);
        QCOMPARE(refused.value("reason").toString(), QString("rate_limited"));
    }
    // Bob has every notification sent before the limit, and nothing after.
    const QJsonArray inbox =
        callObject("GetNotificationsSince", {{"SinceNotificationUID", "0"}}, bob).value("v").toArray();
    QStringList types;
    for (const QJsonValue &n : inbox)
        types << n.toObject().value("Type").toString();
    QCOMPARE(types, QStringList({"2", "3", "2", "3"}));
    // Another sender has an allowance of its own.
    QCOMPARE(callObject("changeFriend", {{"friendUID", "1001"}, {"setIsFriend", "1"}}, bob).value("result").toString(),
             QString("1"));
}

TAVRI_TEST_GUILESS_MAIN(DevGatewayHostileTest)
#include "moc_devgatewayfixture.cpp"
#include "tst_devgatewayhostile.moc"
