// Where new chat windows open on a person's desktop, as the window manager
// places them: beside the main frame when its screen has room for them,
// else cascaded from it, and each further one cascaded from the one before.
// Each function runs in a desktop session with a screen of its own size
// (TAVRI_DESKTOP_SCREEN, tests/e2e/CMakeLists.txt); its panel takes the top
// 24 pixels. The main frame of a first start is centred on the screen.

#include "e2eclient.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using e2e::Client;
using e2e::Domain;

namespace {

// The folder of the gateway's and the program's folders, kept (and named)
// when a test fails. In /tmp: the program's local sockets are below it.
struct ClientsFolder : QTemporaryDir {
    ClientsFolder()
        : QTemporaryDir(QStringLiteral("/tmp/tavri-windowplaces-XXXXXX"))
    {
        setAutoRemove(qEnvironmentVariableIsEmpty("TAVRI_KEEP_E2E"));
    }
    ~ClientsFolder()
    {
        if (QTest::currentTestFailed()) {
            setAutoRemove(false);
            qInfo("The clients' folders are kept in %s", qPrintable(path()));
        }
    }
};

// The places the window manager gave, as the "placed" command spells them.
struct Places {
    QString screen;
    QString mainFrame;
    QString firstChat;
    QString secondChat;
};

// A line the program writes when a screen is too small for a new window.
const QString TooSmall = QStringLiteral("is smaller than a new 640 x 260 window");

} // namespace

class WindowPlacesTest : public QObject
{
    Q_OBJECT
private slots:
    void squareScreen();
    void wideScreen();
    void screenNarrowerThanTheMainFrame();

private:
    // Signs in with a fresh profile, opens two group chats and reads where
    // the main frame and the chat windows are; the lines of the program's
    // log that say the screen is too small, counted once the program ended.
    void openTwoChats(Places *places, int *tooSmallLines);
};

void WindowPlacesTest::openTwoChats(Places *places, int *tooSmallLines)
{
    ClientsFolder root;
    e2e::Gateway gateway(root.filePath("gateway.sqlite"));
    QVERIFY(gateway.start(0, 0, {"--seed"}));
    auto me = std::make_unique<Client>(QStringLiteral("alice"), root.path(), gateway);
    QVERIFY(me->ready());
    QVERIFY(me->act({{"cmd", "login"}, {"email", "alice@example.test"}, {"password", "tavri-dev"}}));
    QCOMPARE(me->await({{"cmd", "state"}}, "LoggedIn", 120000), QStringLiteral("LoggedIn"));
    QCOMPARE(me->await({{"cmd", "shown"}, {"path", "mainFrame"}}, true, 60000), QStringLiteral("true"));
    const QJsonObject mainFrame = me->call({{"cmd", "placed"}, {"path", "mainFrame"}});
    QVERIFY2(mainFrame.value("ok").toBool(), qPrintable(mainFrame.value("error").toString()));
    places->screen = mainFrame.value("screen").toString();
    places->mainFrame = mainFrame.value("value").toString();

    QString *chats[] = {&places->firstChat, &places->secondChat};
    for (int i = 0; i < 2; ++i) {
        const QString channel = QStringLiteral("sip:confctl-g-places%1@").arg(i) + Domain;
        QVERIFY(me->act({{"cmd", "join"}, {"uri", channel}}));
        QCOMPARE(me->await({{"cmd", "shown"}, {"uri", channel}, {"path", "conversationPane"}}, true),
                 QStringLiteral("true"));
        const QJsonObject chat = me->call({{"cmd", "placed"}, {"uri", channel}, {"path", "conversationPane"}});
        QVERIFY2(chat.value("ok").toBool(), qPrintable(chat.value("error").toString()));
        *chats[i] = chat.value("value").toString();
    }

    // The log holds every line once the program has ended.
    const QString log = me->logPath();
    QVERIFY(!log.isEmpty());
    me.reset();
    *tooSmallLines = 0;
    for (const e2e::LogLine &line : e2e::readLog(log))
        if (line.message.contains(TooSmall))
            ++*tooSmallLines;
}

void WindowPlacesTest::squareScreen()
{
    Places places;
    int tooSmall = -1;
    openTwoChats(&places, &tooSmall);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(places.screen == QLatin1String("0,0 1280x1024"),
             qPrintable("the session's screen is " + places.screen + ", not TAVRI_DESKTOP_SCREEN=1280x1024"));
    // Centred: (1280 - 325) / 2, (1024 - 600) / 2.
    QCOMPARE(places.mainFrame, QStringLiteral("477,212 325x600"));
    // 477 pixels on the main frame's left and 478 on its right: a 640-pixel
    // window fits on neither side, and cascades a 40-pixel title bar down
    // and right of the main frame's corner; the next one from it.
    QCOMPARE(places.firstChat, QStringLiteral("517,252 640x260"));
    QCOMPARE(places.secondChat, QStringLiteral("557,292 640x260"));
    QCOMPARE(tooSmall, 0);
}

void WindowPlacesTest::wideScreen()
{
    Places places;
    int tooSmall = -1;
    openTwoChats(&places, &tooSmall);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(places.screen == QLatin1String("0,0 2560x1440"),
             qPrintable("the session's screen is " + places.screen + ", not TAVRI_DESKTOP_SCREEN=2560x1440"));
    // Centred: (2560 - 325) / 2, (1440 - 600) / 2.
    QCOMPARE(places.mainFrame, QStringLiteral("1117,420 325x600"));
    // Right of the main frame, 6 pixels from its edge (1117 + 325 + 6), at
    // its top; the next one cascaded from the first.
    QCOMPARE(places.firstChat, QStringLiteral("1448,420 640x260"));
    QCOMPARE(places.secondChat, QStringLiteral("1488,460 640x260"));
    QCOMPARE(tooSmall, 0);
}

void WindowPlacesTest::screenNarrowerThanTheMainFrame()
{
    Places places;
    int tooSmall = -1;
    openTwoChats(&places, &tooSmall);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(places.screen == QLatin1String("0,0 320x480"),
             qPrintable("the session's screen is " + places.screen + ", not TAVRI_DESKTOP_SCREEN=320x480"));
    // Centring would put the main frame above and left of the screen: the
    // program keeps it at the screen's corner, and the window manager, as
    // the frame is taller than the area beside the panel, at that area's top.
    QCOMPARE(places.mainFrame, QStringLiteral("0,24 325x600"));
    // Wider than the screen: at its left edge, a title bar below the main
    // frame's top; the next one a title bar lower. Said once in the log.
    QCOMPARE(places.firstChat, QStringLiteral("0,64 640x260"));
    QCOMPARE(places.secondChat, QStringLiteral("0,104 640x260"));
    QCOMPARE(tooSmall, 1);
}

QTEST_GUILESS_MAIN(WindowPlacesTest)
#include "tst_windowplaces.moc"
