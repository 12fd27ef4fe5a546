// The dev gateway against a hostile neighbour on the same machine: calls
// that name too many items or would store too much, bursts of sign-ins and
// new accounts while others are served, a stranger's flood of sign-ins that
// must refuse no one else's, guesses at passwords that must lock no one else
// out, notifications sent without end, and external-application sessions
// opened without end.

#include "devgatewayfixture.h"
#include "logcapture.h"
#include "peersource.h"
#include "rawgatewaycall.h"
#include "testenvironment.h"

#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <QTcpServer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

int countSignedIn(const RawCalls &calls)
{
    return int(std::count_if(calls.cbegin(), calls.cend(),
                             [](const auto &call) { return !call->answer().value("sid").toString().isEmpty(); }));
}

// In a child process: becomes the unprivileged user "nobody" (uid 65534)
// and connects to port on 127.0.0.1; the socket, or the child ends.
int connectAsNobody(quint16 port)
{
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        ::_exit(2);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0)
        ::_exit(3);
    return fd;
}

int countAnswered(const RawCalls &calls, const QString &msg)
{
    return int(std::count_if(calls.cbegin(), calls.cend(), [&msg](const auto &call) {
        return call->done() && call->answer().value("msg").toString() == msg;
    }));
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
    void madeUpAddressesTakeNoPlaceAmongTheHashers();
    void aStrangersFloodRefusesNoOneElsesSignIn();
    void theHashersAreSharedBetweenSources();
    void theHashersAreSharedByUserThenAddress();
    void aLoopbackPeerIsItsLocalUser();
    void aNeighboursFailuresCountAgainstNoOtherUser();
    void realmSessionsAreBounded();
    void realmUsersAndChannelsAreBounded();
    void aCallThatSignsInAndSetsAPasswordHashesBoth();
    void notificationsAreRateLimitedPerSender();

private:
    QString raw(const RawGatewayCall &call, const QString &key) const { return call.answer().value(key).toString(); }
    // A gateway whose sign-ins only the hashers' places bound: two threads
    // and eight places, no count of failures per account or address.
    bool restartBoundOnlyByHashers()
    {
        return restartSeededInMemory([](DevGatewayOptions &options) {
            options.hashThreads = 2;
            options.signInsWaiting = 8;
            options.signInFailuresPerAccount = 0;
            options.signInFailuresPerAddress = 0;
        });
    }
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
    QCOMPARE(countSignedIn(signIns), 8);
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

void DevGatewayHostileTest::madeUpAddressesTakeNoPlaceAmongTheHashers()
{
    // The address's own count of failures is aNeighboursFailuresCountAgainstNoOtherUser's.
    QVERIFY(restartBoundOnlyByHashers());
    // The hashers take no work: 150 sign-ins to addresses no account has,
    // all at once from one address, are each refused as a wrong password
    // would be, none told that the gateway is busy.
    m_gateway->holdPasswordHashing(true);
    RawCalls flood;
    for (int i = 0; i < 150; ++i)
        flood.push_back(std::make_unique<RawGatewayCall>(
            m_gateway->port(), login(QStringLiteral("stranger%1@example.test").arg(i), "guess"),
            QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(awaitDone(flood, 150));
    QCOMPARE(countAnswered(flood, Invalid), 150);
    // Every place among the hashers is still free: of nine sign-ins from
    // one address, eight wait for them and one finds them taken.
    RawCalls honest;
    for (int i = 0; i < 9; ++i)
        honest.push_back(std::make_unique<RawGatewayCall>(m_gateway->port(), login("alice@example.test", "tavri-dev")));
    QVERIFY(awaitDone(honest, 1));
    for (const auto &call : honest)
        if (call->done())
            QCOMPARE(raw(*call, "msg"), Busy);
    m_gateway->holdPasswordHashing(false);
    QVERIFY(awaitDone(honest, 9));
    QCOMPARE(countSignedIn(honest), 8);
}

void DevGatewayHostileTest::aStrangersFloodRefusesNoOneElsesSignIn()
{
    // The probe of the report, at a password cost that takes the hashers a
    // noticeable time: 150 sign-ins with made-up addresses at once from one
    // address, each sent again as soon as it is answered, while a person at
    // another signs in 20 times in a row. Before, 16 of the 20 were told
    // that the gateway was busy.
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.hashThreads = 2;
        options.passwordRounds = 100000;
    }));
    const QHostAddress stranger(QStringLiteral("127.0.0.2"));
    int sent = 0;
    const auto strangerCall = [&] {
        return std::make_unique<RawGatewayCall>(
            m_gateway->port(), login(QStringLiteral("made-up%1@example.test").arg(sent++), "guess"), stranger);
    };
    RawCalls flood;
    for (int i = 0; i < 150; ++i)
        flood.push_back(strangerCall());
    int strangersAnswered = 0;
    int strangersBusy = 0;
    const auto keepFlooding = [&] {
        for (auto &call : flood) {
            if (!call->done())
                continue;
            ++strangersAnswered;
            strangersBusy += raw(*call, "msg") == Busy ? 1 : 0;
            call = strangerCall();
        }
    };
    QStringList refusals;
    for (int attempt = 0; attempt < 20; ++attempt) {
        RawGatewayCall person(m_gateway->port(), login("alice@example.test", "tavri-dev"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                keepFlooding();
                return person.done();
            },
            120000));
        if (raw(person, "sid").isEmpty())
            refusals << raw(person, "msg");
    }
    QVERIFY2(refusals.isEmpty(), qPrintable(refusals.join(QLatin1Char('|'))));
    // The flood went on the whole time, and was refused only as wrong.
    QVERIFY2(strangersAnswered >= 150, qPrintable(QString::number(strangersAnswered)));
    QCOMPARE(strangersBusy, 0);
    QVERIFY(awaitDone(flood, 150));
}

void DevGatewayHostileTest::theHashersAreSharedBetweenSources()
{
    // Wrong passwords at an existing account from one address, with no
    // bound on guesses: only the hashers' places bound them.
    QVERIFY(restartBoundOnlyByHashers());
    m_gateway->holdPasswordHashing(true);
    RawCalls flood;
    for (int i = 0; i < 200; ++i)
        flood.push_back(std::make_unique<RawGatewayCall>(m_gateway->port(), login("bob@example.test", "guess"),
                                                         QHostAddress(QStringLiteral("127.0.0.2"))));
    QVERIFY(awaitDone(flood, 192));
    QCOMPARE(countAnswered(flood, Busy), 192);
    // A person at another address takes the place of the flood's newest
    // waiting guess, which is told that the gateway is busy; so does a
    // second, until the two addresses hold as many places as each other.
    RawCalls people;
    for (int i = 0; i < 4; ++i)
        people.push_back(std::make_unique<RawGatewayCall>(m_gateway->port(), login("alice@example.test", "tavri-dev"),
                                                          QHostAddress(QStringLiteral("127.0.0.1"))));
    QVERIFY(awaitDone(flood, 196));
    QCOMPARE(countAnswered(flood, Busy), 196);
    // The flood's next guess finds the places shared and is refused at once.
    RawGatewayCall more(m_gateway->port(), login("bob@example.test", "guess"),
                        QHostAddress(QStringLiteral("127.0.0.2")));
    QVERIFY(QTest::qWaitFor([&] { return more.done(); }, 120000));
    QCOMPARE(raw(more, "msg"), Busy);
    QCOMPARE(countDone(people), 0);
    // Once the hashers go on, every person signs in.
    m_gateway->holdPasswordHashing(false);
    QVERIFY(awaitDone(people, 4));
    for (const auto &call : people)
        QVERIFY2(!raw(*call, "sid").isEmpty(), qPrintable(raw(*call, "msg")));
    QVERIFY(awaitDone(flood, 200));
    QCOMPARE(countAnswered(flood, Invalid), 4);
}

void DevGatewayHostileTest::theHashersAreSharedByUserThenAddress()
{
    PasswordHasher hasher(1, 6, 1);
    hasher.setHeld(true);
    QStringList done, refused;
    const auto submit = [&](const QString &group, const QString &address) {
        const QString name = group + QLatin1Char('/') + address;
        return hasher.submit(
            PasswordHasher::Lane::SignIn, PasswordHasher::Source{group, address}, [] { return QVariantMap(); },
            [&done, name](const QVariantMap &) { done << name; }, [&refused, name] { refused << name; });
    };
    // One local user sends from six loopback addresses, then a seventh:
    // within its own share, an address without a place takes one.
    for (int i = 1; i <= 6; ++i)
        QVERIFY(submit("user 1001", QStringLiteral("127.0.0.%1").arg(i)));
    QVERIFY(submit("user 1001", "127.0.0.7"));
    QVERIFY(QTest::qWaitFor([&] { return refused.size() == 1; }, 10000));
    QCOMPARE(refused, QStringList{"user 1001/127.0.0.6"});
    // Another user from one address takes places from the first until
    // they hold as many, each time that of the first's newest work.
    for (int i = 0; i < 3; ++i)
        QVERIFY(submit("user 1000", "127.0.0.1"));
    QVERIFY(QTest::qWaitFor([&] { return refused.size() == 4; }, 10000));
    QCOMPARE(refused,
             QStringList({"user 1001/127.0.0.6", "user 1001/127.0.0.7", "user 1001/127.0.0.5", "user 1001/127.0.0.4"}));
    // Then neither takes the other's, from whichever address; another
    // address of the same user shares that user's places.
    QVERIFY(!submit("user 1000", "127.0.0.1"));
    QVERIFY(!submit("user 1001", "127.0.0.8"));
    QVERIFY(submit("user 1000", "127.0.0.9"));
    QVERIFY(QTest::qWaitFor([&] { return refused.size() == 5; }, 10000));
    QCOMPARE(refused.last(), QString("user 1000/127.0.0.1"));
    QVERIFY(!submit("user 1001", "127.0.0.8"));
    hasher.setHeld(false);
    QVERIFY(QTest::qWaitFor([&] { return done.size() == 6; }, 10000));
    done.sort();
    QCOMPARE(done, QStringList({"user 1000/127.0.0.1", "user 1000/127.0.0.1", "user 1000/127.0.0.9",
                                "user 1001/127.0.0.1", "user 1001/127.0.0.2", "user 1001/127.0.0.3"}));
    QCOMPARE(refused.size(), 5);
}

void DevGatewayHostileTest::aLoopbackPeerIsItsLocalUser()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const auto sourceOfNext = [&server] {
        if (!server.waitForNewConnection(10000))
            return QStringLiteral("no connection");
        QTcpSocket *socket = server.nextPendingConnection();
        const QString source = peersource::ofSocket(int(socket->socketDescriptor()));
        delete socket;
        return source;
    };
    // Whichever loopback address it comes from, this process is its user.
    for (const char *from : {"127.0.0.1", "127.0.0.2"}) {
        QTcpSocket socket;
        QVERIFY(socket.bind(QHostAddress(QString::fromLatin1(from)), 0));
        socket.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(socket.waitForConnected(10000));
        QCOMPARE(sourceOfNext(), QStringLiteral("user %1").arg(::getuid()));
    }
    if (::getuid() != 0)
        QFAIL("another user's connection needs root to make: run the tests as root (as CI does)");
    // Another user's process, from the same address, is another source.
    const quint16 port = server.serverPort();
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = connectAsNobody(port);
        char byte = 0;
        // Until the test has looked and closes its end.
        (void)!::read(fd, &byte, 1);
        ::_exit(0);
    }
    QVERIFY(child > 0);
    QCOMPARE(sourceOfNext(), QStringLiteral("user 65534"));
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QCOMPARE(status, 0);
}

void DevGatewayHostileTest::aNeighboursFailuresCountAgainstNoOtherUser()
{
    if (::getuid() != 0)
        QFAIL("another user's sign-ins need root to make: run the tests as root (as CI does)");
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.signInFailuresPerAccount = 3;
        options.signInFailuresPerAddress = 5;
        options.signInLockSeconds = 3600;
    }));
    // Another user of the machine fails at 20 made-up addresses, one after
    // the other, from the loopback address everyone uses.
    const quint16 port = m_gateway->port();
    const pid_t child = ::fork();
    if (child == 0) {
        for (int i = 0; i < 20; ++i) {
            const int fd = connectAsNobody(port);
            char body[80];
            const int bodyLength =
                std::snprintf(body, sizeof body, "method=LoginUser&email=x%d%%40example.test&password=g", i);
            char request[256];
            const int length = std::snprintf(request, sizeof request,
                                             "POST /gateway.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                                             "application/x-www-form-urlencoded\r\nContent-Length: %d\r\n\r\n%s",
                                             bodyLength, body);
            if (::write(fd, request, size_t(length)) != length)
                ::_exit(4);
            char answer[4096];
            while (::read(fd, answer, sizeof answer) > 0) {
            }
            ::close(fd);
        }
        ::_exit(0);
    }
    QVERIFY(child > 0);
    int status = -1;
    QVERIFY(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 120000));
    QCOMPARE(status, 0);
    // This user mistypes a password once, then signs in: the neighbour's
    // failures are its own address's, not this user's.
    QCOMPARE(callObject("LoginUser", {{"email", "alice@example.test"}, {"password", "typo"}}).value("msg").toString(),
             Invalid);
    QVERIFY(!signIn("alice@example.test", "tavri-dev").isEmpty());
}

void DevGatewayHostileTest::realmSessionsAreBounded()
{
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.realmSessionsUnclaimed = 5;
        options.realmSessionsPerUser = 3;
        options.realmSessions = 12;
    }));
    LogCapture log(LogCapture::KeepAll);
    const auto verify = [this] {
        return callObject("RealmVerify", {{"rid", "devapp"}, {"token", "devapp-secret"}}).value("rsid").toString();
    };
    const auto signInOn = [this](const QString &rsid, const QString &user) {
        return callObject("RealmLogin", {{"rsid", rsid}, {"uname", user}, {"utok", "t"}});
    };
    const auto alive = [this](const QString &rsid) {
        return callObject("RealmContactList", {{"rsid", rsid}}).contains(QStringLiteral("contacts"));
    };
    const QString unknown = QStringLiteral("Unknown realm session.");
    // An application verifying again and again ends its own oldest
    // sessions that no one signed in to.
    QStringList opened;
    for (int i = 0; i < 8; ++i)
        opened << verify();
    for (int i = 0; i < 3; ++i)
        QCOMPARE(signInOn(opened.at(i), "zed").value("msg").toString(), unknown);
    QVERIFY(!log.matching(QStringLiteral("realm sessions of devapp not signed in to")).isEmpty());
    // A user signed in on one session after another keeps the newest three.
    for (int i = 3; i < 8; ++i)
        QCOMPARE(signInOn(opened.at(i), "zed").value("rsid").toString(), opened.at(i));
    QVERIFY(!alive(opened.at(3)));
    QVERIFY(!alive(opened.at(4)));
    for (int i = 5; i < 8; ++i)
        QVERIFY(alive(opened.at(i)));
    // Sessions that no one signed in to yet do not end those of users.
    for (int i = 0; i < 10; ++i)
        verify();
    for (int i = 5; i < 8; ++i)
        QVERIFY(alive(opened.at(i)));
    // Past the bound of all sessions, the oldest of all ends: Zed's first.
    for (const char *user : {"yan", "xia"}) {
        for (int i = 0; i < 3; ++i)
            QVERIFY(!signInOn(verify(), QString::fromLatin1(user)).value("rsid").toString().isEmpty());
    }
    QVERIFY(!alive(opened.at(5)));
    QVERIFY(alive(opened.at(6)));
    QVERIFY(alive(opened.at(7)));
}

void DevGatewayHostileTest::realmUsersAndChannelsAreBounded()
{
    QVERIFY(restartSeededInMemory([](DevGatewayOptions &options) {
        options.realmUsers = 3;
        options.realmChannels = 2;
    }));
    LogCapture log(LogCapture::KeepAll);
    const QString rsid =
        callObject("RealmVerify", {{"rid", "devapp"}, {"token", "devapp-secret"}}).value("rsid").toString();
    QVERIFY(!rsid.isEmpty());
    const auto signInAs = [&](const QString &user) {
        return callObject("RealmLogin", {{"rsid", rsid}, {"uname", user}, {"utok", "t"}});
    };
    const auto channel = [&](const QString &name) {
        return callObject("RealmGetChannelAuth", {{"rsid", rsid}, {"n", name}});
    };
    // Names as long as a channel's are taken, longer ones refused before
    // anything is stored.
    const QString longest(256, QLatin1Char('n'));
    const QString tooLong = longest + QLatin1Char('n');
    QCOMPARE(signInAs(tooLong).value("reason").toString(), QStringLiteral("bad_request"));
    QCOMPARE(signInAs(longest).value("realm_user_uname").toString(), longest);
    QCOMPARE(channel(tooLong).value("reason").toString(), QStringLiteral("bad_request"));
    // The realm's three users are kept, and sign in again; a fourth is refused.
    for (const char *user : {"ann", "ben"})
        QCOMPARE(signInAs(QString::fromLatin1(user)).value("realm_user_uname").toString(), QString::fromLatin1(user));
    const QJsonObject fourth = signInAs(QStringLiteral("cy"));
    QCOMPARE(fourth.value("reason").toString(), QStringLiteral("realm_full"));
    QCOMPARE(fourth.value("msg").toString(), QStringLiteral("The realm has as many users as it may keep (3)."));
    QCOMPARE(log.matching(QStringLiteral("realm devapp has 3 users, as many as it may keep")).size(), 1);
    QCOMPARE(signInAs(QStringLiteral("ANN")).value("realm_user_uname").toString(), QStringLiteral("ANN"));
    // Two channels, each asked for again as often as wanted; a third is refused.
    const QString uri = channel(QStringLiteral("hall")).value("sip_uri").toString();
    QVERIFY(!uri.isEmpty());
    QVERIFY(!channel(QStringLiteral("den")).value("sip_uri").toString().isEmpty());
    QCOMPARE(channel(QStringLiteral("yard")).value("reason").toString(), QStringLiteral("realm_full"));
    QCOMPARE(log.matching(QStringLiteral("realm devapp has 2 channels, as many as it may keep")).size(), 1);
    QCOMPARE(channel(QStringLiteral("hall")).value("sip_uri").toString(), uri);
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
