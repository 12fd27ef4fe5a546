// What lasts from one day to the next: a friend list that a program started
// again shows at once, a friend request told once over restarts, a channel's
// access list that outlives a restart of the gateway, a moderator's rights
// that come with the join, the skin chosen in the settings, and the channels
// a person was in, joined again after an outage of the gateway with what
// they were writing kept, an issue
// report stored whole whichever way it is sent, a channel with a password
// found, marked and joined from Find Channels, a language switch that
// reaches the open windows at once, a group chat of three named on every
// side; and a program
// ended by SIGTERM while its voice world never answers the sign-in, and one
// whose X server goes before its SIGTERM comes. The dev
// gateway with its voice world and two program processes, driven and read
// over their test control sockets; every wait is on an answer.

#include "desktoptools.h"
#include "devgatewaystore.h"
#include "e2eclient.h"
#include "scriptedworld.h"

#include <QDateTime>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

#include <csignal>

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
const QString GamesUri = QStringLiteral("sip:confctl-5002@") + Domain;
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
    // starts the gateway and signs Alice in, and Bob too unless `withBob` is
    // false.
    bool start(const QStringList &statements = {}, bool withBob = true)
    {
        if (!startGateway(statements))
            return false;
        alice = std::make_unique<Client>(QStringLiteral("alice"), m_root.path(), *gateway);
        return alice->ready() && signIn(*alice, "alice@example.test") && (!withBob || startBob());
    }
    // Seeds the store, runs `statements` on it and starts the gateway.
    bool startGateway(const QStringList &statements = {})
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
        return gateway->start();
    }
    // Starts Bob's program (ending the one that runs) in his folders and
    // signs him in.
    bool startBob()
    {
        bob.reset();
        bob = std::make_unique<Client>(QStringLiteral("bob"), m_root.path(), *gateway);
        return bob->ready() && signIn(*bob, "bob@example.test");
    }
    static bool signIn(Client &client, const char *email)
    {
        const QJsonObject state{{"cmd", "state"}};
        if (client.get(state).toString() != QLatin1String("LoggedIn")
            && !client.act({{"cmd", "login"}, {"email", email}, {"password", Password}}))
            return false;
        return client.await(state, "LoggedIn", 120000) == QLatin1String("LoggedIn");
    }
    // Before the gateway starts: seeds the store and runs `insert` with
    // `values`, then a fresh salt and `password` hashed with it by `hash`.
    bool insertWithPassword(const QString &insert, QVariantList values, const QByteArray &password,
                            QByteArray (*hash)(const QByteArray &, const QByteArray &))
    {
        DevGatewayStore store;
        QString error;
        if (!store.open(storePath(), &error) || !store.seed()) {
            qWarning().noquote() << "the gateway's store did not open:" << error;
            return false;
        }
        const QByteArray salt = DevGatewayStore::newSalt();
        values << salt << hash(password, salt);
        return store.exec(insert, values) >= 0;
    }
    QString storePath() const { return m_root.filePath("gateway.sqlite"); }
    QString root() const { return m_root.path(); }

    std::unique_ptr<e2e::Gateway> gateway;
    std::unique_ptr<Client> alice;
    std::unique_ptr<Client> bob;

private:
    QTemporaryDir m_root;
};

// An X server of the test's own (Xvfb): killed as a desktop's display goes,
// while the session's own serves every other program and test.
class XServer
{
public:
    ~XServer() { kill(); }
    // Starts it on the first free display; false when it did not come up.
    bool start()
    {
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("Xvfb")),
                        {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"});
        // It prints its display number once it accepts connections.
        QByteArray number;
        while (!number.contains('\n') && m_process.waitForReadyRead(30000))
            number += m_process.readAllStandardOutput();
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return number.contains('\n');
    }
    QString name() const { return m_name; }
    // Kills it and waits until it has ended.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
    QString m_name;
};

} // namespace

// What the log of a program that has ended lacks of an orderly end: once
// called, signed out, its session and account ended, the voice service shut
// down and the application object gone, in that order. Empty when nothing.
static QString orderlyEndMissing(Client &client)
{
    QStringList messages;
    for (const e2e::LogLine &logged : e2e::readLog(client.logPath()))
        messages << logged.message;
    const QString called = QStringLiteral("OnAppExit() - called");
    const auto calls = std::count_if(messages.cbegin(), messages.cend(),
                                     [&called](const QString &message) { return message.contains(called); });
    if (calls != 1)
        return QStringLiteral("the end was called %1 times").arg(calls);
    int at = 0;
    for (const char *step :
         {"OnAppExit() - called", "LocalUser::LoggedIn -> LocalUser::LoggingOut", "Request: req_session_terminate",
          "Request: req_account_logout", "VoiceManager::shutdown() completed.", "~TavriApplication() - end"}) {
        while (at < messages.size() && !messages.at(at).contains(QLatin1String(step)))
            ++at;
        if (at == messages.size())
            return QStringLiteral("no \"%1\" in order in the log").arg(QLatin1String(step));
    }
    return QString();
}

class OverDaysTest : public QObject
{
    Q_OBJECT
private slots:
    void friendsShowAfterRestart();
    void friendRequestToldOnceOverRestarts();
    void accessListOutlivesGatewayRestart();
    void moderatorMenuWithTheJoin();
    void chosenSkinAfterRestart();
    void sigtermWhileTheWorldNeverAnswersSignIn();
    void displayGoneBeforeSigterm_data();
    void displayGoneBeforeSigterm();
    void sigtermDuringACrowd();
    void channelsJoinedAgainAfterAnOutage();
    void issueReportIsStoredWhole();
    void passwordChannelFromFindChannels();
    void languageSwitchReachesOpenWindows();
    void groupChatNamedOnEverySide();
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
    QVERIFY(day.startBob());
    QCOMPARE(day.bob->await(contacts, AliceUri), AliceUri);
}

void OverDaysTest::friendRequestToldOnceOverRestarts()
{
    Day day;
    QVERIFY(day.start());
    Client &alice = *day.alice;
    const QJsonObject notifications{{"cmd", "notifications"}};
    const QJsonObject alerts{{"cmd", "alerts"}};
    // Alice asks; Bob is told, by her name as his notifications pane shows it
    // (her user name), and leaves the request unread. He befriends her
    // himself.
    QVERIFY(alice.act({{"cmd", "addfriend"}, {"uri", BobUri}}));
    const QString added = QStringLiteral("alice has added you as a friend");
    QCOMPARE(day.bob->await(alerts, added), added);
    QVERIFY(day.bob->act({{"cmd", "addfriend"}, {"uri", AliceUri}}));
    const QJsonObject contacts{{"cmd", "rows"}, {"list", "contacts"}, {"role", "sipURI"}};
    QCOMPARE(day.bob->await(contacts, AliceUri), AliceUri);

    // Three more days: Bob's program starts again, lists the request, still
    // unread, and tells him nothing.
    for (int restart = 1; restart <= 3; ++restart) {
        QVERIFY(day.startBob());
        const QString listed = day.bob->await(notifications, AliceUri, 60000, true);
        QVERIFY2(listed.startsWith(QStringLiteral("2:1:")) && listed.contains(AliceUri), qPrintable(listed));
        QCOMPARE(day.bob->get(alerts).toString(), QString());
    }

    // Alice removes Bob and adds him back: he is told of each, the second
    // time like the first, though she is among his contacts.
    QVERIFY(alice.act({{"cmd", "removefriend"}, {"uri", BobUri}}));
    const QString removed = QStringLiteral("alice has removed you as a friend");
    QCOMPARE(day.bob->await(alerts, removed), removed);
    QVERIFY(alice.act({{"cmd", "addfriend"}, {"uri", BobUri}}));
    const QString both = removed + QLatin1Char('\n') + added;
    QCOMPARE(day.bob->await(alerts, both), both);
}

void OverDaysTest::accessListOutlivesGatewayRestart()
{
    Day day;
    // Alice's Lobby takes only those on its access list.
    QVERIFY(day.start({QStringLiteral("UPDATE channels SET protection = 2 WHERE id = %1").arg(LobbyId)}, false));
    Client &alice = *day.alice;
    // She puts Bob on it in the channel's settings window: she finds him,
    // picks the hit and adds him.
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "mainFrame/channelsTile"}}));
    QCOMPARE(alice.await({{"cmd", "shown"}, {"path", "mainFrame/channelsPane/channelRow"}}, true), shown(true));
    QVERIFY(alice.act({{"cmd", "pick"},
                       {"path", "mainFrame/channelsPane/channelRow"},
                       {"containing", "Lobby"},
                       {"entry", "editChannel"}}));
    QCOMPARE(alice.await({{"cmd", "ready"}, {"path", "channelSettings/searchField"}}, true), shown(true));
    QVERIFY(alice.act({{"cmd", "type"}, {"path", "channelSettings/searchField"}, {"text", "bob"}}));
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "channelSettings/searchButton"}}));
    QCOMPARE(alice.await({{"cmd", "shown"}, {"path", "channelSettings/searchResults/userRow"}}, true), shown(true));
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "channelSettings/searchResults/userRow"}}));
    QCOMPARE(alice.await({{"cmd", "ready"}, {"path", "channelSettings/addButton"}}, true), shown(true));
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "channelSettings/addButton"}}));
    // The channel's list shows him once the gateway has taken him on.
    QCOMPARE(
        alice.await({{"cmd", "property"}, {"path", "channelSettings/currentList/userRow"}, {"name", "uri"}}, BobUri),
        BobUri);
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "channelSettings/saveButton"}}));
    QCOMPARE(alice.await({{"cmd", "shown"}, {"path", "channelSettings"}}, false), shown(false));

    // The gateway ends and starts again on the same store and ports.
    const quint16 httpPort = day.gateway->httpPort;
    const quint16 worldPort = day.gateway->worldPort;
    day.gateway->stop();
    QVERIFY(day.gateway->start(httpPort, worldPort));

    // Bob signs in and joins: he is let in.
    QVERIFY(day.startBob());
    QVERIFY(day.bob->act({{"cmd", "join"}, {"uri", LobbyUri}}));
    const QJsonObject participants{{"cmd", "participants"}, {"uri", LobbyUri}};
    QVERIFY2(day.bob->await(participants, BobUri) == BobUri,
             qPrintable(QStringLiteral("not in; disconnect reason %1")
                            .arg(day.bob->get({{"cmd", "disconnect"}, {"uri", LobbyUri}}).toInt())));
}

void OverDaysTest::moderatorMenuWithTheJoin()
{
    Day day;
    QVERIFY(day.start({QStringLiteral("INSERT INTO channel_moderators (account_id, channel_id) VALUES (%1, %2)")
                           .arg(BobId)
                           .arg(LobbyId)}));
    Client &alice = *day.alice;
    Client &bob = *day.bob;
    const QJsonObject participants{{"cmd", "participants"}, {"uri", LobbyUri}};
    QVERIFY(alice.act({{"cmd", "join"}, {"uri", LobbyUri}}));
    QCOMPARE(alice.await(participants, AliceUri), AliceUri);
    QVERIFY(bob.act({{"cmd", "join"}, {"uri", LobbyUri}}));
    const QString both = AliceUri + QLatin1Char(',') + BobUri;
    QCOMPARE(bob.await(participants, both), both);
    // Bob right-clicks Alice's row in the channel's window: a moderator's
    // entries are there, with nothing else opened first.
    const QJsonObject menu{
        {"cmd", "pick"}, {"path", "conversationPane/participantRow"}, {"containing", "Alice"}, {"entries", true}};
    const QStringList entries = bob.await(menu, "kickUser", 60000, true).split(QLatin1Char(','));
    // What the last look showed, when it was no menu of hers.
    const QString shown =
        entries.contains(QLatin1String("kickUser")) ? QString() : bob.call(menu).value("error").toString();
    for (const char *entry : {"muteUserForEveryone", "kickUser", "banUser"})
        QVERIFY2(entries.contains(QLatin1String(entry)), qPrintable(entries.join(", ") + QLatin1Char(' ') + shown));
}

void OverDaysTest::chosenSkinAfterRestart()
{
    Day day;
    QVERIFY(day.startGateway());
    // The sample light skin, in the skins folder of Alice's program data.
    const QString skins = day.root() + QStringLiteral("/alice/data/Ostrel/Tavri/skins/Light");
    QVERIFY(QDir().mkpath(skins));
    QDirIterator files(tavritest::location(TAVRI_LIGHT_SKIN), QDir::Files);
    while (files.hasNext()) {
        files.next();
        QVERIFY(QFile::copy(files.filePath(), skins + QLatin1Char('/') + files.fileName()));
    }
    const QJsonObject chooser{{"cmd", "property"}, {"path", "settingsWindow/styleChooser"}, {"name", "currentText"}};
    const auto openSettings = [&](Client &client) {
        return client.act({{"cmd", "click"}, {"path", "mainFrame/settingsButton"}})
               && client.await({{"cmd", "shown"}, {"path", "settingsWindow/styleChooser"}}, true) == shown(true);
    };
    {
        // Alice picks Light on the general page with the keys and accepts it.
        Client alice(QStringLiteral("alice"), day.root(), *day.gateway);
        QVERIFY(alice.ready());
        QVERIFY(Day::signIn(alice, "alice@example.test"));
        QVERIFY(openSettings(alice));
        QCOMPARE(alice.get(chooser).toString(), QStringLiteral("Default"));
        QVERIFY(alice.act({{"cmd", "key"}, {"path", "settingsWindow/styleChooser"}, {"key", "Down"}}));
        QCOMPARE(alice.await({{"cmd", "shown"}, {"path", "settingsWindow/keepStyleButton"}}, true), shown(true));
        QVERIFY(alice.act({{"cmd", "click"}, {"path", "settingsWindow/keepStyleButton"}}));
        QCOMPARE(alice.get(chooser).toString(), QStringLiteral("Light"));
        // She ends the program.
        QVERIFY(alice.sendAndAwaitExit({QStringLiteral("-quit")}));
    }
    // The settings file keeps the choice for the machine, where a start
    // finds it before anyone signs in.
    QCOMPARE(QSettings(day.root() + QStringLiteral("/alice/config/Ostrel/Tavri.conf"), QSettings::IniFormat)
                 .value(QStringLiteral("settingsSkin"))
                 .toString(),
             QStringLiteral("Light"));

    // Started again and signed in: the page shows the skin in force.
    Client alice(QStringLiteral("alice"), day.root(), *day.gateway);
    QVERIFY(alice.ready());
    QVERIFY(Day::signIn(alice, "alice@example.test"));
    QVERIFY(openSettings(alice));
    QCOMPARE(alice.get(chooser).toString(), QStringLiteral("Light"));
}

void OverDaysTest::sigtermWhileTheWorldNeverAnswersSignIn()
{
    // Alice signs in at the gateway, and her program on to a voice world of
    // the test's own that answers its greeting but never its sign-in.
    // SIGTERM then ends the program in order, without waiting for the
    // world's answer, however long the program would give it (ten minutes
    // here).
    Day day;
    QVERIFY(day.startGateway());
    ostrelsdk::ScriptedWorld world({"hello"});
    QVERIFY(world.listening());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("OSTRELSDK_WORLD"), QString::fromLatin1(world.address()));
    environment.insert(QStringLiteral("TAVRI_TEST_WORLD_REPLY_MS"), QStringLiteral("600000"));
    Client alice(QStringLiteral("alice"), day.root(), *day.gateway, environment);
    QVERIFY(alice.ready());
    QVERIFY(alice.act({{"cmd", "login"}, {"email", "alice@example.test"}, {"password", Password}}));
    QVERIFY(world.waitFor("login"));
    QCOMPARE(alice.get({{"cmd", "state"}}).toString(), QStringLiteral("LoggingInVoice"));

    QCOMPARE(::kill(pid_t(alice.pid()), SIGTERM), 0);
    // A program that waited for the world would still be running.
    QVERIFY(alice.awaitExit());
}

void OverDaysTest::displayGoneBeforeSigterm_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QString>("renderer");
    // The software scene graph draws on the GUI thread; OpenGL draws on a
    // render thread for each window, through GLX on Qt's display.
    QTest::newRow("software") << QStringLiteral("software") << QStringLiteral("software");
    QTest::newRow("OpenGL") << QString() << QStringLiteral("opengl");
}

void OverDaysTest::displayGoneBeforeSigterm()
{
    // Alice's program runs on an Xfce desktop, where Qt loads its GTK
    // platform theme and GTK opens a display of its own. She is in a voice
    // channel and has written a line in it when her X server is killed; then,
    // as her session ends, the program gets SIGTERM. Whichever of the two it
    // meets first, it signs out in order and ends with exit code 0.
    QFETCH(QString, backend);
    QFETCH(QString, renderer);
    Day day;
    QVERIFY(day.startGateway());
    XServer display;
    QVERIFY2(display.start(), "Xvfb did not start");
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("DISPLAY"), display.name());
    environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("XFCE"));
    environment.insert(QStringLiteral("QT_QUICK_BACKEND"), backend);
    environment.insert(QStringLiteral("TAVRI_RENDERER"), renderer);
    Client alice(QStringLiteral("alice"), day.root(), *day.gateway, environment);
    QVERIFY(alice.ready());
    QVERIFY(Day::signIn(alice, "alice@example.test"));
    QVERIFY(alice.act({{"cmd", "join"}, {"uri", LobbyUri}}));
    QCOMPARE(alice.await({{"cmd", "participants"}, {"uri", LobbyUri}}, AliceUri), AliceUri);
    const QString line = QStringLiteral("still here as the screen goes");
    QVERIFY(alice.act({{"cmd", "send"}, {"uri", LobbyUri}, {"text", line}}));
    QCOMPARE(alice.await({{"cmd", "lines"}, {"uri", LobbyUri}, {"contains", line}}, line), line);

    // What that desktop has the program load.
    const qint64 pid = alice.pid();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray loaded = maps.readAll();
    QVERIFY2(loaded.contains("/libgdk-3.so"), "Qt's GTK platform theme is not loaded (qt5-gtk-platformtheme)");
    if (renderer == QLatin1String("opengl"))
        QVERIFY2(loaded.contains("_dri.so"), "no OpenGL driver is loaded");

    display.kill();
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    if (!alice.awaitExit())
        QFAIL(
            qPrintable(alice.fate() + (alice.running() ? QLatin1Char('\n') + desktoptools::stacksOf(pid) : QString())));

    const QString disorder = orderlyEndMissing(alice);
    QVERIFY2(disorder.isEmpty(), qPrintable(disorder));
    // The chat log holds the line.
    QString chatLogs;
    QDirIterator files(alice.path(QStringLiteral("data/Ostrel/Tavri/logs")), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            chatLogs += QString::fromUtf8(file.readAll());
    }
    QVERIFY2(chatLogs.contains(line), qPrintable(chatLogs));
}

void OverDaysTest::sigtermDuringACrowd()
{
    // Alice is in a channel when its world announces 20,000 members at once;
    // her session ends (SIGTERM) while they still come in. The program ends
    // in order without working through the rest of them. How long the end
    // took is printed. The program has long been running by then: a speech
    // engine still listing its voices is given two seconds of its own to
    // close at the end, which is not what is measured here.
    Day day;
    QVERIFY(day.start({}, false));
    Client &alice = *day.alice;
    QVERIFY(!alice.awaitLogLine(QRegularExpression(QStringLiteral("Text-to-speech voices listed"))).isEmpty());
    QVERIFY(alice.act({{"cmd", "join"}, {"uri", LobbyUri}}));
    QCOMPARE(alice.await({{"cmd", "participants"}, {"uri", LobbyUri}}, AliceUri), AliceUri);
    const QJsonValue before = alice.get({{"cmd", "crowd"}, {"uri", LobbyUri}, {"count", 20000}});
    QCOMPARE(before.toInt(), 1);

    QElapsedTimer ending;
    ending.start();
    const QString sent = QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss.zzz"));
    QCOMPARE(::kill(pid_t(alice.pid()), SIGTERM), 0);
    if (!alice.awaitExit())
        QFAIL(qPrintable(alice.fate()));
    qInfo("SIGTERM during the announcement of 20,000 members, sent at %s: ended in %lld ms", qPrintable(sent),
          ending.elapsed());
    const QString disorder = orderlyEndMissing(alice);
    QVERIFY2(disorder.isEmpty(), qPrintable(disorder));
}

void OverDaysTest::channelsJoinedAgainAfterAnOutage()
{
    // A third channel of Alice's, which she visits and leaves before the
    // outage.
    Day day;
    QVERIFY(
        day.start({QStringLiteral("INSERT INTO channels (owner_id, name, last_on) VALUES (1001, 'Quiet', 0)")}, false));
    Client &alice = *day.alice;
    const QString quietUri = QStringLiteral("sip:confctl-5003@") + Domain;
    const QJsonObject lobby{{"cmd", "participants"}, {"uri", LobbyUri}};
    const QJsonObject games{{"cmd", "participants"}, {"uri", GamesUri}};
    const QJsonObject quiet{{"cmd", "participants"}, {"uri", quietUri}};
    QVERIFY(alice.act({{"cmd", "join"}, {"uri", quietUri}}));
    QCOMPARE(alice.await(quiet, AliceUri), AliceUri);
    QVERIFY(alice.act({{"cmd", "leave"}, {"uri", quietUri}}));
    QCOMPARE(alice.await(quiet, QString()), QString());
    QVERIFY(alice.act({{"cmd", "join"}, {"uri", LobbyUri}}));
    QCOMPARE(alice.await(lobby, AliceUri), AliceUri);
    QVERIFY(alice.act({{"cmd", "join"}, {"uri", GamesUri}}));
    QCOMPARE(alice.await(games, AliceUri), AliceUri);
    // She is writing a line in Games when the connection goes.
    const QString draft = QStringLiteral("where was I");
    // A command on the line to write in, in Games's window.
    const auto gamesInput = [](QJsonObject command) {
        command.insert(QStringLiteral("uri"), GamesUri);
        command.insert(QStringLiteral("path"), QStringLiteral("conversationPane/messageInput"));
        return command;
    };
    QCOMPARE(alice.await(gamesInput({{"cmd", "ready"}}), true), shown(true));
    QVERIFY(alice.act(gamesInput({{"cmd", "type"}, {"text", draft}})));

    // The gateway goes away with its voice world, and stays away while the
    // program tries to sign in again and is not answered: the program meets
    // what a long outage gives it, whatever its length.
    const quint16 httpPort = day.gateway->httpPort;
    const quint16 worldPort = day.gateway->worldPort;
    day.gateway->stop();
    const QString failedRetry = QStringLiteral("LoggingIn,DisconnectedReconnecting,LoggedOut");
    QVERIFY(alice.await({{"cmd", "states"}}, failedRetry, 120000, true).contains(failedRetry));
    QVERIFY(day.gateway->start(httpPort, worldPort));

    // Signed in again by itself, the program is back in both channels, and
    // only in those.
    QCOMPARE(alice.await({{"cmd", "state"}}, "LoggedIn", 120000), QStringLiteral("LoggedIn"));
    QCOMPARE(alice.await(lobby, AliceUri), AliceUri);
    QCOMPARE(alice.await(games, AliceUri), AliceUri);
    QCOMPARE(alice.get(quiet).toString(), QString());
    // Games's window, shown again, holds what she was writing.
    QCOMPARE(alice.await(gamesInput({{"cmd", "property"}, {"name", "text"}}), draft), draft);
}

void OverDaysTest::issueReportIsStoredWhole()
{
    // Alice reports twice from the main frame's Report Issue window, as a
    // person does: a box ticked and a description typed, then Send; first
    // without a follow-up (the default), then with one. Each report is
    // thanked for only once the gateway holds it, with her words whole.
    Day day;
    QVERIFY(day.start({}, false));
    Client &alice = *day.alice;
    const auto report = [&alice](bool followUp, const QString &comment) {
        if (!alice.act({{"cmd", "click"}, {"path", "mainFrame/reportButton"}}))
            return false;
        if (alice.await({{"cmd", "ready"}, {"path", "ReportIssue.qml/commentArea"}}, true, 30000) != shown(true))
            return false;
        if (!alice.act({{"cmd", "click"}, {"path", "ReportIssue.qml/symptom0"}})
            || (followUp && !alice.act({{"cmd", "click"}, {"path", "ReportIssue.qml/followUpBox"}}))
            || !alice.act({{"cmd", "type"}, {"path", "ReportIssue.qml/commentArea"}, {"text", comment}})
            || !alice.act({{"cmd", "click"}, {"path", "ReportIssue.qml/sendButton"}}))
            return false;
        const QJsonObject bottomLine{{"cmd", "property"}, {"path", "ReportIssue.qml/bottomLine"}, {"name", "text"}};
        const QString thanks = QStringLiteral("Thank you for the report!");
        const QString told = alice.await(bottomLine, thanks, 60000, true);
        if (!told.contains(thanks)) {
            qWarning().noquote() << "the report window says:" << told;
            return false;
        }
        return alice.act({{"cmd", "click"}, {"path", "ReportIssue.qml/reportCloseButton"}});
    };
    const QString quiet = QStringLiteral("Bob sounds like a robot since Tuesday");
    const QString followed = QStringLiteral("Still robotic; please write back");
    QVERIFY(report(false, quiet));
    QVERIFY(report(true, followed));

    DevGatewayStore store;
    QString error;
    QVERIFY2(store.open(day.storePath(), &error), qPrintable(error));
    const QList<QVariantMap> rows = store.rows(QStringLiteral("SELECT fields FROM issues ORDER BY id"));
    QCOMPARE(rows.size(), 2);
    const QJsonObject first =
        QJsonDocument::fromJson(rows.at(0).value(QStringLiteral("fields")).toByteArray()).object();
    const QJsonObject second =
        QJsonDocument::fromJson(rows.at(1).value(QStringLiteral("fields")).toByteArray()).object();
    QCOMPARE(first.value(QStringLiteral("cat")).toString(), QStringLiteral("SubmitIssueReport"));
    QCOMPARE(first.value(QStringLiteral("ext[reqResp]")).toString(), QStringLiteral("0"));
    QCOMPARE(second.value(QStringLiteral("comments")).toString(), followed);
    QCOMPARE(second.value(QStringLiteral("ext[reqResp]")).toString(), QStringLiteral("1"));
    for (const auto &[stored, comment] : {std::pair{first, quiet}, std::pair{second, followed}}) {
        QCOMPARE(stored.value(QStringLiteral("ext[comments]")).toString(),
                 QLatin1Char(' ') + comment + QLatin1Char('\n'));
        QCOMPARE(stored.value(QStringLiteral("ext[so]")).toString(),
                 QStringLiteral("I could not hear other users at all,"));
    }
}

void OverDaysTest::passwordChannelFromFindChannels()
{
    // Bob's channel Vault takes a password. Alice finds it in Find Channels:
    // its tile names its owner and says what it is for; she marks it a
    // favourite from the tile's menu; a double-click on the tile asks for
    // the password and, given it, joins her.
    Day day;
    const QString vaultPassword = QStringLiteral("open sesame");
    QVERIFY(day.insertWithPassword(QStringLiteral("INSERT INTO channels (owner_id, name, description, protection,"
                                                  " last_on, pw_salt, pw_hash)"
                                                  " VALUES (?, 'Vault', 'Where the plans are', 1, ?, ?, ?)"),
                                   {BobId, QDateTime::currentMSecsSinceEpoch()}, vaultPassword.toUtf8(),
                                   &DevGatewayStore::hashPassword));
    QVERIFY(day.start({}, false));
    Client &alice = *day.alice;
    const QString vaultUri = QStringLiteral("sip:confctl-5003@") + Domain;

    QVERIFY(alice.act({{"cmd", "click"}, {"path", "mainFrame/channelsTile"}}));
    QCOMPARE(alice.await({{"cmd", "ready"}, {"path", "mainFrame/findChannelsButton"}}, true), shown(true));
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "mainFrame/findChannelsButton"}}));
    QCOMPARE(alice.await({{"cmd", "ready"}, {"path", "FindChannels.qml/searchField"}}, true), shown(true));
    QVERIFY(alice.act({{"cmd", "type"}, {"path", "FindChannels.qml/searchField"}, {"text", "Vault"}}));
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "FindChannels.qml/findButton"}}));
    QCOMPARE(alice.await({{"cmd", "shown"}, {"path", "FindChannels.qml/channelTile/channelOwner"}}, true), shown(true));
    // A label's text as it reads: the search term is marked in rich text.
    const auto tileText = [&alice](const char *label) {
        return alice
            .get({{"cmd", "property"},
                  {"path", QStringLiteral("FindChannels.qml/channelTile/") + QLatin1String(label)},
                  {"name", "text"}})
            .toString()
            .remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    };
    QCOMPARE(tileText("channelName"), QStringLiteral("Vault"));
    // People are named by their user names unless custom display names are
    // chosen in the settings.
    QCOMPARE(tileText("channelOwner"), QStringLiteral("Owner: bob"));
    QCOMPARE(tileText("channelDescription"), QStringLiteral("Where the plans are"));

    // Marked from the tile's menu: the gateway takes it, and the channel
    // shows among hers.
    QVERIFY(alice.act({{"cmd", "pick"},
                       {"path", "FindChannels.qml/channelTile"},
                       {"containing", "Vault"},
                       {"entry", "favoriteItem"}}));
    const QJsonObject names{{"cmd", "rows"}, {"list", "permanentConversations"}, {"role", "displayName"}};
    QVERIFY(alice.await(names, "Vault", 60000, true).split(QLatin1Char(',')).contains(QStringLiteral("Vault")));
    QCOMPARE(tileText("favoriteRefusal"), QString());

    // Opened with a double-click: the password is asked for, and takes her
    // in.
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "FindChannels.qml/channelTile/tileMenuArea"}, {"double", true}}));
    QCOMPARE(alice.await({{"cmd", "ready"}, {"path", "channelPasswordRequested/passwordField"}}, true, 60000),
             shown(true));
    QVERIFY(alice.act({{"cmd", "type"}, {"path", "channelPasswordRequested/passwordField"}, {"text", vaultPassword}}));
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "channelPasswordRequested/joinButton"}}));
    QCOMPARE(alice.await({{"cmd", "participants"}, {"uri", vaultUri}}, AliceUri), AliceUri);
}

void OverDaysTest::languageSwitchReachesOpenWindows()
{
    // Alice has her private chat with Bob open when she switches the program
    // to Spanish and then to Russian in Settings, with the keys on the
    // language list: the chat's window and the settings page read in each
    // language at once, and no switch logs a binding loop. (People are named
    // by their user names unless custom display names are chosen.)
    Day day;
    QVERIFY(day.start({}, false));
    Client &alice = *day.alice;
    QVERIFY(alice.act({{"cmd", "chat"}, {"uri", BobUri}}));
    // The title as the window's title bar shows it.
    const QJsonObject chatTitle{{"cmd", "property"}, {"path", "conversationPane/titleText"}, {"name", "text"}};
    const QJsonObject note{{"cmd", "property"}, {"path", "settingsWindow/languageNote"}, {"name", "text"}};
    // Empty when the title comes to end so; else the title it had last.
    const auto titleEnds = [&](const QString &end) {
        const QString title = alice.await(chatTitle, end, 60000, true);
        return title.endsWith(end) ? QString() : QStringLiteral("title: \"%1\"").arg(title);
    };
    QCOMPARE(titleEnds(QStringLiteral("Private Chat w/ bob")), QString());
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "mainFrame/settingsButton"}}));
    QCOMPARE(alice.await({{"cmd", "ready"}, {"path", "settingsWindow/languageChooser"}}, true), shown(true));
    const qint64 from = QFileInfo(alice.logPath()).size();

    const QList<QPair<QString, QString>> languages{
        {QStringLiteral("Chat privado con bob"), QStringLiteral("Cambio aplicado")},
        {QStringLiteral("Личный чат с bob"), QStringLiteral("Изменение применено")}};
    for (const auto &[title, applied] : languages) {
        QVERIFY(alice.act({{"cmd", "key"}, {"path", "settingsWindow/languageChooser"}, {"key", "Down"}}));
        QCOMPARE(alice.await(note, applied), applied);
        QCOMPARE(titleEnds(title), QString());
    }
    QStringList loops;
    for (const e2e::LogLine &line : e2e::readLog(alice.logPath(), from))
        if (line.message.contains(QLatin1String("Binding loop")))
            loops << line.message;
    QVERIFY2(loops.isEmpty(), qPrintable(loops.join(QLatin1Char('\n'))));
}

void OverDaysTest::groupChatNamedOnEverySide()
{
    // Alice, in a private chat with Bob, invites Carol from the chat's menu:
    // the chat moves to a group chat, and Bob and Carol each follow the link
    // that their chat with Alice shows (the desktop hands a clicked link to
    // the running program as a second start does). Each of the three sees
    // the group named after the other two, in its window and, once they have
    // left it, in Recent. (People are named by their user names.)
    Day day;
    QVERIFY(day.insertWithPassword(QStringLiteral("INSERT INTO accounts (email, uname, display_name, last_on, pw_salt,"
                                                  " pw_hash) VALUES ('carol@example.test', 'carol', 'Carol', ?, ?, ?)"),
                                   {QDateTime::currentMSecsSinceEpoch()}, Password.toUtf8(),
                                   &DevGatewayStore::hashAccountPassword));
    QVERIFY(day.start());
    Client &alice = *day.alice;
    Client &bob = *day.bob;
    Client carol(QStringLiteral("carol"), day.root(), *day.gateway);
    QVERIFY(carol.ready());
    QVERIFY(Day::signIn(carol, "carol@example.test"));

    QVERIFY(alice.act({{"cmd", "chat"}, {"uri", BobUri}}));
    QVERIFY(alice.act({{"cmd", "send"}, {"uri", BobUri}, {"text", "shall we ask carol?"}}));
    QCOMPARE(bob.await({{"cmd", "lines"}, {"uri", AliceUri}, {"contains", "shall we"}}, "shall we ask carol?"),
             QStringLiteral("shall we ask carol?"));
    QVERIFY(alice.act({{"cmd", "choose"},
                       {"uri", BobUri},
                       {"path", "conversationPane/channelMenuButton"},
                       {"only", "inviteJoin"},
                       {"skip", QJsonArray{}}}));
    QCOMPARE(alice.await({{"cmd", "ready"}, {"path", "FindUsers.qml/searchField"}}, true), shown(true));
    QVERIFY(alice.act({{"cmd", "type"}, {"path", "FindUsers.qml/searchField"}, {"text", "carol"}}));
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "FindUsers.qml/findButton"}}));
    QCOMPARE(alice.await({{"cmd", "ready"}, {"path", "FindUsers.qml/userTile/tileButton"}}, true), shown(true));
    QVERIFY(alice.act({{"cmd", "click"}, {"path", "FindUsers.qml/userTile/tileButton"}}));

    // The link each invitee's chat with Alice shows.
    const QString invited = QStringLiteral("has invited you");
    QString group;
    for (Client *invitee : {&bob, &carol}) {
        const QString line =
            invitee->await({{"cmd", "lines"}, {"uri", AliceUri}, {"contains", invited}}, invited, 60000, true);
        const QRegularExpressionMatch link = QRegularExpression(QStringLiteral("(tavri:JT-[^\"]+)")).match(line);
        QVERIFY2(link.hasMatch(), qPrintable(line));
        group = link.captured(1).mid(int(qstrlen("tavri:JT-")));
        QVERIFY(invitee->startAgain({link.captured(1)}));
    }

    // Each names the other two in the group's window.
    const QString titled = QStringLiteral("Open private chat w/ ");
    const QList<QPair<Client *, QStringList>> sides{{&alice, {QStringLiteral("bob"), QStringLiteral("carol")}},
                                                    {&bob, {QStringLiteral("alice"), QStringLiteral("carol")}},
                                                    {&carol, {QStringLiteral("alice"), QStringLiteral("bob")}}};
    // Whether a text names the group after the two others, in either order
    // (the order in which they came).
    const auto namedAfter = [&titled](const QString &text, const QStringList &others) {
        return text.contains(titled + others.at(0) + QLatin1Char(',') + others.at(1))
               || text.contains(titled + others.at(1) + QLatin1Char(',') + others.at(0));
    };
    const QJsonObject title{
        {"cmd", "property"}, {"uri", group}, {"path", "conversationPane/titleText"}, {"name", "text"}};
    for (const auto &[person, others] : sides) {
        const QString shownTitle = person->await(title, titled + others.join(QLatin1Char(',')), 60000, true);
        QVERIFY2(namedAfter(shownTitle, others),
                 qPrintable(others.join(QLatin1Char(' ')) + QStringLiteral("'s friend: ") + shownTitle));
    }
    // Each leaves with the window's close button: Recent names the stay by
    // the others in it.
    const QJsonObject recent{{"cmd", "rows"}, {"list", "recentConversations"}, {"role", "displayName"}};
    for (const auto &[person, others] : sides) {
        QVERIFY(person->act({{"cmd", "click"}, {"uri", group}, {"path", "conversationPane/closeButton"}}));
        const QString rows = person->await(recent, titled + others.join(QLatin1Char(',')), 60000, true);
        QVERIFY2(namedAfter(rows, others),
                 qPrintable(others.join(QLatin1Char(' ')) + QStringLiteral("'s friend: ") + rows));
    }
}

QTEST_GUILESS_MAIN(OverDaysTest)
#include "tst_overdays.moc"
