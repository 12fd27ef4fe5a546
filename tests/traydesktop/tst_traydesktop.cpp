// The tray and the balloons on a real desktop: an X server with a window
// manager, an XEmbed tray (trayer) that starts after the program and is
// killed while a balloon shows, and a private session bus on which the
// desktop's notification service is first a recording stand-in and then
// dunst, and a status-notifier tray comes after the program's icon was made
// for an XEmbed tray. The functions tell a story in order, each from where
// the last one left the desktop; each first sets up what it needs that an
// earlier one would have left (a signed-in user, the tray, dunst), so that
// it also runs alone.

#include <QtTest/QtTest>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusInterface>
#include <QDBusReply>
#include <QImage>
#include <QProcess>
#include <QQuickView>
#include <QStyleHints>
#include <QUrl>

#include <csignal>

#include "../shell/shellfixture.h"
#include "audiocuesmanager.h"
#include "chatopener.h"
#include "fakemediaservice.h"
#include "localuser.h"
#include "logcapture.h"
#include "privatesessionbus.h"
#include "signedinuser.h"
#include "standinstatusnotifierwatcher.h"
#include "storagemanager.h"
#include "stylemanager.h"
#include "systemtrayicon.h"
#include "virtualkeycapturewindow.h"

namespace {

// The program as it runs on a desktop: the tray is the desktop's own.
class TrayDesktopApplication : public TavriApplication
{
public:
    using TavriApplication::onLinkShortened;
    using TavriApplication::TavriApplication;
};

TrayDesktopApplication *app()
{
    return static_cast<TrayDesktopApplication *>(shelltest::application());
}

SystemTrayIcon *tray()
{
    return app()->findChild<SystemTrayIcon *>();
}

// Whether `uri` names a file that shows the program's own icon.
bool showsProgramIcon(const QString &uri)
{
    const QUrl url(uri);
    const QImage shown(url.toLocalFile());
    return url.isLocalFile() && !shown.isNull()
           && shown.convertToFormat(QImage::Format_ARGB32)
                  == QImage(QStringLiteral(":/textures/app_icon_256.png")).convertToFormat(QImage::Format_ARGB32);
}

QString &busAddress()
{
    static QString address;
    return address;
}

} // namespace

// Stands in for the desktop's notification service and records what the
// program asks of it.
class RecordingNotifications : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call {
        QString appName;
        QString icon;
        // The notice's own picture.
        QString image;
        QString summary;
        QString body;
        QStringList actions;
        int urgency = -1;
        int timeout = 0;
    };
    QList<Call> calls;
    // Refuses, as an error, every notice that names an icon.
    bool refuseIcons = false;

signals:
    void notified();
    void ActionInvoked(uint id, const QString &action);
    void NotificationClosed(uint id, uint reason);

public slots:
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body-markup")}; }
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(replacesId)
        if (refuseIcons && !icon.isEmpty()) {
            sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("icons are not taken here"));
            return 0;
        }
        calls.append(Call{appName, icon, hints.value(QStringLiteral("image-path")).toString(), summary, body, actions,
                          hints.value(QStringLiteral("urgency"), -1).toInt(), timeout});
        emit notified();
        return uint(calls.size());
    }
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }
};

// The recording stand-in on a connection of its own to the test's bus, as
// the desktop's notification service from start() until leave().
class StandInNotifications
{
public:
    RecordingNotifications service;

    ~StandInNotifications()
    {
        leave();
        m_bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(kConnection);
    }

    bool start()
    {
        return m_bus.isConnected()
               && m_bus.registerObject(kPath, &service,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals)
               && m_bus.registerService(kService);
    }
    void leave() { m_bus.unregisterService(kService); }

private:
    const QString kConnection = QStringLiteral("standin");
    const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
    const QString kService = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection m_bus = QDBusConnection::connectToBus(busAddress(), kConnection);
};

class TestTrayDesktop : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Opens the process's first window: first.
    void skinNoticeWaitsForTheDesktop();
    void balloonsWithoutATrayGoToTheNotificationService();
    void trayStartedLaterGetsTheIcon();
    void iconClicksShowAndHideTheMainFrame();
    void balloonsGoToTheNotificationService();
    void notificationServiceGoneLeavesBalloonsToTheTray();
    void serviceRefusingIconsLeavesBalloonsToTheTray();
    void dunstShowsTheBalloons();
    void trayDyingWhileABalloonShows();
    void statusNotifierTrayAfterTheIconIsNoTray();
    void trayComingBackTakesTheIconAgain();

private:
    QProcess *startProgram(const QString &program, const QStringList &arguments = {});
    void startTray();
    void startTrayForTheIcon();
    bool ensureSignedIn();
    bool ensureTray();
    bool ensureDunst();
    void clickIcon();

    FakeWebService *m_web = nullptr;
    QProcess *m_windowManager = nullptr;
    QProcess *m_tray = nullptr;
    QProcess *m_dunst = nullptr;
    // The side of the icon's middle that the last click landed on.
    bool m_clickLeft = false;
};

QProcess *TestTrayDesktop::startProgram(const QString &program, const QStringList &arguments)
{
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program, arguments);
    if (!process->waitForStarted(30000))
        qWarning() << program << "did not start:" << process->errorString();
    return process;
}

void TestTrayDesktop::startTray()
{
    m_tray = startProgram(QStringLiteral("trayer"), {"--edge", "bottom", "--align", "right", "--widthtype", "pixel",
                                                     "--width", "120", "--height", "24"});
}

// The user signed in, unless already so.
bool TestTrayDesktop::ensureSignedIn()
{
    return LocalUser::getLocalUser()->getLoginState() == LocalUser::LoggedIn || signedin::signIn(*m_web);
}

// A running tray that shows the icon in its place, started unless one runs.
bool TestTrayDesktop::ensureTray()
{
    if (!m_tray || m_tray->state() == QProcess::NotRunning)
        startTray();
    return QTest::qWaitFor([] { return app()->property("trayIconShown").toBool() && tray()->geometry().isValid(); },
                           30000);
}

// dunst as the notification service, started unless it runs, and the icon
// has found it.
bool TestTrayDesktop::ensureDunst()
{
    if (!m_dunst || m_dunst->state() == QProcess::NotRunning)
        m_dunst = startProgram(QStringLiteral("dunst"));
    return QTest::qWaitFor([] { return tray()->notificationServiceAvailable(); }, 30000);
}

// Starts a tray and waits until it shows the icon the program already had.
void TestTrayDesktop::startTrayForTheIcon()
{
    QPointer<SystemTrayIcon> icon = tray();
    QSignalSpy shown(app(), SIGNAL(trayIconShownChanged()));
    startTray();
    QVERIFY(shown.wait(30000));
    QVERIFY(app()->property("trayIconShown").toBool());
    QCOMPARE(tray(), icon.data());
}

void TestTrayDesktop::clickIcon()
{
    // The tray maps the icon a moment after the icon knows its place: a click
    // before that lands on the tray's own window and is lost. Clicked until
    // the icon hears one, each time waiting for the icon's answer.
    // Two clicks close in time and place are a double-click to the icon:
    // each click lands on the other side of the icon's middle from the last,
    // further from it than a double-click may stray, as two clicks do.
    QSignalSpy activated(tray(), &QSystemTrayIcon::activated);
    m_clickLeft = !m_clickLeft;
    const int side = QGuiApplication::styleHints()->mouseDoubleClickDistance() / 2 + 1;
    for (int attempt = 0; attempt < 10 && activated.isEmpty(); ++attempt) {
        const QRect icon = tray()->geometry();
        const int x = qBound(icon.left(), icon.center().x() + (m_clickLeft ? -side : side), icon.right());
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"),
                      {"mousemove", QString::number(x), QString::number(icon.center().y()), "click", "1"});
        QVERIFY(xdotool.waitForFinished(30000));
        QCOMPARE(xdotool.exitCode(), 0);
        activated.wait(5000);
    }
    QVERIFY2(activated.size() == 1, qPrintable(QStringLiteral("the icon heard %1 clicks").arg(activated.size())));
}

void TestTrayDesktop::initTestCase()
{
    QVERIFY2(tavritest::TestEnvironment::hasX11Display(), "the tray needs an X server");
    QVERIFY2(!busAddress().isEmpty(), "no private session bus");
    m_windowManager = startProgram(QStringLiteral("openbox"));
    AudioCuesManager::setMediaPlayerFactory(&FakeMediaService::newPlayer);
    m_web = shelltest::start();
    // No tray yet: the icon is not shown, and the main frame may not hide
    // to it.
    QVERIFY(tray());
    QVERIFY(!tray()->isVisible());
    QVERIFY(!app()->property("trayIconShown").toBool());
}

void TestTrayDesktop::cleanupTestCase()
{
    for (QProcess *process : {m_dunst, m_tray, m_windowManager}) {
        if (process && process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(30000);
        }
    }
    delete m_web;
    m_web = nullptr;
}

void TestTrayDesktop::skinNoticeWaitsForTheDesktop()
{
    // The person's stored skin can no longer be loaded. The first window
    // reads it while neither a notification service nor a tray has come:
    // the notice waits, and counts as told only once shown.
    const QString toldKey = QStringLiteral("skinNotLoadedNotice");
    StorageManager *storage = StorageManager::getInstance();
    storage->setSettingsValueForMachine(StorageManager::SettingsKeySkinSelected, QStringLiteral("Gone"));
    storage->setSettingsValueForMachine(toldKey, QString());
    QVERIFY(!tray()->notificationServiceAvailable());
    QVERIFY(!app()->property("trayIconShown").toBool());
    LogCapture capture;
    app()->showGeneralSettings(0);
    QPointer<VirtualKeyCaptureWindow> settings = app()->settingsWindow();
    QVERIFY(settings);
    QVERIFY(QTest::qWaitForWindowExposed(settings, 30000));
    QVERIFY2(capture.matching(QStringLiteral("Failed to load selected skin: \"Gone\"")).size() == 1,
             "the stored skin is read at the process's first window; no window may open before this function");
    QVERIFY2(storage->getSettingsValueForMachine(toldKey).toString().isEmpty(),
             "the notice counted as told while nothing could show it");

    // The desktop's notification service comes: the notice reaches it, once.
    StandInNotifications standIn;
    QVERIFY(standIn.start());
    QTRY_COMPARE_WITH_TIMEOUT(standIn.service.calls.size(), 1, 30000);
    const RecordingNotifications::Call &notice = standIn.service.calls.first();
    QCOMPARE(notice.summary, QStringLiteral("Skin not loaded"));
    // Escaped, as the service reads markup.
    QVERIFY2(notice.body.contains(QStringLiteral("&quot;Gone&quot;")), qPrintable(notice.body));
    QVERIFY2(showsProgramIcon(notice.icon), qPrintable(notice.icon));
    QCOMPARE(notice.image, QStringLiteral("dialog-warning"));
    QCOMPARE(storage->getSettingsValueForMachine(toldKey).toString(), QStringLiteral("Gone"));

    settings->close();
    storage->setSettingsValueForMachine(StorageManager::SettingsKeySkinSelected, StyleManager::defaultStyleName());
    storage->setSettingsValueForMachine(toldKey, QString());
    standIn.leave();
    QTRY_VERIFY_WITH_TIMEOUT(!tray()->notificationServiceAvailable(), 30000);
}

void TestTrayDesktop::balloonsWithoutATrayGoToTheNotificationService()
{
    QVERIFY(ensureSignedIn());
    app()->hideAllFrames();
    StandInNotifications standIn;
    QVERIFY(standIn.start());
    QTRY_VERIFY_WITH_TIMEOUT(tray()->notificationServiceAvailable(), 30000);

    // A channel invitation arrives while no window is up.
    const QString channel = QStringLiteral("sip:confctl-31@voice.test");
    LogCapture capture;
    emit LocalUser::getLocalUser()->notificationReceived(QStringLiteral("Bo has invited you to Lobby."), channel);
    QTRY_COMPARE_WITH_TIMEOUT(standIn.service.calls.size(), 1, 30000);
    const RecordingNotifications::Call &invite = standIn.service.calls.first();
    QVERIFY(invite.summary.startsWith(QStringLiteral("Notification for ")));
    QCOMPARE(invite.body, QStringLiteral("Bo has invited you to Lobby."));
    QVERIFY(invite.actions.contains(QStringLiteral("default")));
    QVERIFY(!tray()->messageShowing());

    // A click on it brings the main frame up and joins the channel.
    emit standIn.service.ActionInvoked(1, QStringLiteral("default"));
    QTRY_VERIFY_WITH_TIMEOUT(app()->mainFrame() && app()->mainFrame()->isVisible(), 30000);
    QCOMPARE(shelltest::events(capture, QStringLiteral("Application.JoinChannelFromSystray")).size(), 1);
    QCOMPARE(capture.matching(QStringLiteral("onSystemTrayInviteMessageClicked: \"") + channel).size(), 1);
    app()->hideAllFrames();
}

void TestTrayDesktop::trayStartedLaterGetsTheIcon()
{
    // The icon that carried the balloons is the one the tray shows.
    startTrayForTheIcon();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(tray()->contextMenu());
    QCOMPARE(tray()->toolTip(), QStringLiteral("Tavri Application"));
    // Qt has put the icon into the tray.
    QTRY_VERIFY_WITH_TIMEOUT(tray()->geometry().isValid(), 30000);
}

void TestTrayDesktop::iconClicksShowAndHideTheMainFrame()
{
    QVERIFY(ensureSignedIn());
    QCOMPARE(LocalUser::getLocalUser()->getLoginState(), LocalUser::LoggedIn);
    QVERIFY(ensureTray());
    app()->hideAllFrames();
    clickIcon();
    QTRY_VERIFY_WITH_TIMEOUT(app()->mainFrame() && app()->mainFrame()->isVisible(), 30000);
    QVERIFY(QTest::qWaitForWindowExposed(app()->mainFrame(), 30000));
    clickIcon();
    QTRY_VERIFY_WITH_TIMEOUT(!app()->mainFrame()->isVisible(), 30000);
}

void TestTrayDesktop::balloonsGoToTheNotificationService()
{
    QVERIFY(ensureTray());
    StandInNotifications standIn;
    QVERIFY(standIn.start());
    RecordingNotifications &service = standIn.service;
    QTRY_VERIFY_WITH_TIMEOUT(tray()->notificationServiceAvailable(), 30000);

    QSignalSpy notified(&service, &RecordingNotifications::notified);
    ChatOpener opener;
    app()->onLinkShortened(QUrl(QStringLiteral("https://l.tavri.test/s/1")));
    tray()->showMessageWithCallback(QStringLiteral("Chat message from: Ann"), QStringLiteral("<b>hi</b> & bye"),
                                    &opener, "openChat", QSystemTrayIcon::NoIcon, 5000, QStringLiteral("chat-ann"));
    tray()->showMessageWithCallback(QStringLiteral("Chat message from: Bo"), QStringLiteral("yo"), &opener, "openChat",
                                    QSystemTrayIcon::Critical, 5000, QStringLiteral("chat-bo"));
    QTRY_COMPARE_WITH_TIMEOUT(service.calls.size(), 3, 30000);
    // Nothing went to the tray.
    QVERIFY(!tray()->messageShowing());

    const RecordingNotifications::Call &link = service.calls.at(0);
    QCOMPARE(link.appName, QStringLiteral("Tavri"));
    QCOMPARE(link.summary, QStringLiteral("Tavri Channel Hyperlink Copied to Clipboard"));
    QCOMPARE(link.body, QStringLiteral("Paste this into an e-mail or game chat to invite your friends."));
    // Each notice shows the program's icon; only warnings and errors a
    // picture of their kind.
    QVERIFY2(showsProgramIcon(link.icon), qPrintable(link.icon));
    QCOMPARE(link.image, QString());
    QCOMPARE(link.urgency, 1);
    QCOMPARE(link.timeout, 10000);
    QVERIFY(link.actions.contains(QStringLiteral("default")));
    // The service reads markup in the body: the text arrives escaped.
    QCOMPARE(service.calls.at(1).body, QStringLiteral("&lt;b&gt;hi&lt;/b&gt; &amp; bye"));
    QCOMPARE(service.calls.at(1).timeout, 5000);
    QCOMPARE(service.calls.at(1).icon, link.icon);
    QCOMPARE(service.calls.at(1).image, QString());
    QCOMPARE(service.calls.at(2).urgency, 2);
    QCOMPARE(service.calls.at(2).icon, link.icon);
    QCOMPARE(service.calls.at(2).image, QStringLiteral("dialog-error"));

    // Each notification opens its own chat, the older one too; a marker
    // click on the newest one, answered last, shows that nothing more came.
    emit service.ActionInvoked(2, QStringLiteral("default"));
    emit service.ActionInvoked(2, QStringLiteral("other action"));
    emit service.ActionInvoked(3, QStringLiteral("default"));
    QTRY_COMPARE_WITH_TIMEOUT(opener.opened.size(), 2, 30000);
    QCOMPARE(opener.opened, (QStringList{"chat-ann", "chat-bo"}));
    // A closed notification opens nothing any more.
    emit service.NotificationClosed(2, 2);
    emit service.ActionInvoked(2, QStringLiteral("default"));
    emit service.ActionInvoked(3, QStringLiteral("default"));
    QTRY_COMPARE_WITH_TIMEOUT(opener.opened.size(), 3, 30000);
    QCOMPARE(opener.opened.last(), QStringLiteral("chat-bo"));

    // The stand-in leaves the bus: its going is logged once.
    LogCapture capture;
    standIn.leave();
    QTRY_VERIFY_WITH_TIMEOUT(!tray()->notificationServiceAvailable(), 30000);
    QCOMPARE(capture.matching(QStringLiteral("notification service went away")).size(), 1);
}

void TestTrayDesktop::notificationServiceGoneLeavesBalloonsToTheTray()
{
    QVERIFY(ensureTray());
    QVERIFY(!tray()->notificationServiceAvailable());
    ChatOpener opener;
    tray()->showMessageWithCallback(QStringLiteral("Chat message from: Ann"), QStringLiteral("hi"), &opener, "openChat",
                                    QSystemTrayIcon::Information, 5000, QStringLiteral("chat-ann"));
    QVERIFY(tray()->messageShowing());
    QCOMPARE(tray()->callbackArgument(), QStringLiteral("chat-ann"));
    tray()->onNotificationFadeout();
}

void TestTrayDesktop::serviceRefusingIconsLeavesBalloonsToTheTray()
{
    // A service that refuses the program's icon: the balloons show on the
    // tray with their callbacks, and the refusal is logged once.
    QVERIFY(ensureTray());
    StandInNotifications standIn;
    standIn.service.refuseIcons = true;
    QVERIFY(standIn.start());
    QTRY_VERIFY_WITH_TIMEOUT(tray()->notificationServiceAvailable(), 30000);
    LogCapture capture;
    ChatOpener opener;
    for (const QString &chat : {QStringLiteral("chat-ann"), QStringLiteral("chat-bo")})
        tray()->showMessageWithCallback(QStringLiteral("Chat message from: Ann"), QStringLiteral("hi"), &opener,
                                        "openChat", QSystemTrayIcon::Warning, 5000, chat);
    // Both reach the tray, in order: the last one's callback stands.
    QTRY_COMPARE_WITH_TIMEOUT(tray()->callbackArgument(), QStringLiteral("chat-bo"), 30000);
    QVERIFY(tray()->messageShowing());
    QVERIFY(!tray()->notificationServiceAvailable());
    QCOMPARE(capture.matching(QStringLiteral("did not show a notice")).size(), 1);
    tray()->onNotificationFadeout();
}

void TestTrayDesktop::dunstShowsTheBalloons()
{
    QVERIFY(ensureTray());
    QVERIFY(!tray()->notificationServiceAvailable());
    QVERIFY(ensureDunst());
    QDBusInterface server(QStringLiteral("org.freedesktop.Notifications"),
                          QStringLiteral("/org/freedesktop/Notifications"),
                          QStringLiteral("org.freedesktop.Notifications"), QDBusConnection::sessionBus());
    const QDBusMessage information = server.call(QStringLiteral("GetServerInformation"));
    QCOMPARE(information.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(information.arguments().value(0).toString(), QStringLiteral("dunst"));

    LogCapture capture;
    ChatOpener opener;
    tray()->showMessageWithCallback(QStringLiteral("Chat message from: Ann"), QStringLiteral("hi"), &opener, "openChat",
                                    QSystemTrayIcon::Information, 60000, QStringLiteral("chat-ann"));
    // dunst took it: the balloon is not on the tray, and no failure was
    // logged once dunst has answered a later call.
    QVERIFY(!tray()->messageShowing());
    QCOMPARE(server.call(QStringLiteral("GetCapabilities")).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(tray()->notificationServiceAvailable(), 30000);
    QVERIFY(capture.matching(QStringLiteral("did not show a notice")).isEmpty());
}

void TestTrayDesktop::trayDyingWhileABalloonShows()
{
    QVERIFY(ensureSignedIn());
    QVERIFY(ensureTray());
    QVERIFY(ensureDunst());

    // The main frame is closed to the tray, as a person leaves it there.
    if (QQuickView *shown = app()->mainFrame(); shown && shown->isVisible()) {
        shown->close();
        QTRY_VERIFY_WITH_TIMEOUT(!shown->isVisible(), 30000);
    }

    // dunst dies first: the balloons go to the tray again.
    LogCapture capture;
    m_dunst->kill();
    QVERIFY(m_dunst->waitForFinished(30000));
    QTRY_VERIFY_WITH_TIMEOUT(!tray()->notificationServiceAvailable(), 30000);
    tray()->showMessage(QStringLiteral("Error"), QStringLiteral("Connection lost"), QSystemTrayIcon::Critical, 60000);
    QVERIFY(tray()->messageShowing());

    // Then the tray crashes while its balloon shows.
    QSignalSpy shown(app(), SIGNAL(trayIconShownChanged()));
    ::kill(pid_t(m_tray->processId()), SIGKILL);
    QVERIFY(m_tray->waitForFinished(30000));
    QVERIFY(shown.wait(30000));
    QVERIFY(!app()->property("trayIconShown").toBool());
    // The program answers at once and has said what went away, once each.
    bool answered = false;
    QMetaObject::invokeMethod(
        app(), [&answered] { answered = true; }, Qt::QueuedConnection);
    QTRY_VERIFY_WITH_TIMEOUT(answered, 1000);
    QCOMPARE(capture.matching(QStringLiteral("system tray went away")).size(), 1);
    QCOMPARE(capture.matching(QStringLiteral("notification service went away")).size(), 1);
    // The frame that was in the tray is on the taskbar now, minimised: mapped
    // so from the start. Shown as a window first and minimised after, it
    // left the window manager to minimise it later, after a restore that
    // came at once, which then did not show it.
    QTRY_VERIFY_WITH_TIMEOUT(app()->mainFrame() && app()->mainFrame()->visibility() == QWindow::Minimized, 30000);
    QVERIFY(capture.matching(QStringLiteral("m_mainFrame visibility changed QWindow::Windowed")).isEmpty());

    // With no tray to come back from, closing the main frame minimises it.
    app()->showMainFrame(true);
    QQuickView *frame = app()->mainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame, 30000));
    QVERIFY(!frame->close());
    QTRY_COMPARE_WITH_TIMEOUT(frame->windowState(), Qt::WindowMinimized, 30000);
    QVERIFY(frame->isVisible());
}

void TestTrayDesktop::statusNotifierTrayAfterTheIconIsNoTray()
{
    // The icon was made while no status-notifier watcher ran, so Qt put it
    // up for an XEmbed tray, and keeps it there: a status-notifier tray that
    // comes now never shows it, and the main frame may not hide to it.
    if (m_tray && m_tray->state() != QProcess::NotRunning) {
        m_tray->kill();
        QVERIFY(m_tray->waitForFinished(30000));
        QTRY_VERIFY_WITH_TIMEOUT(!app()->property("trayIconShown").toBool(), 30000);
    }
    QVERIFY(!app()->property("trayIconShown").toBool());
    LogCapture capture;
    StandInStatusNotifierWatcher watcher(busAddress());
    QVERIFY(watcher.start());
    // The program has the watcher's answer: had it counted, the icon would
    // count as shown from this answer on.
    QTRY_COMPARE_WITH_TIMEOUT(capture.matching(QStringLiteral("a status-notifier tray came after")).size(), 1, 30000);
    QVERIFY(!app()->property("trayIconShown").toBool());
    QVERIFY(watcher.items().isEmpty());
}

void TestTrayDesktop::trayComingBackTakesTheIconAgain()
{
    // The same icon, in the new tray.
    startTrayForTheIcon();
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(tray()->geometry().isValid(), 30000);
    QCOMPARE(app()->findChildren<SystemTrayIcon *>().size(), 1);
}

// A private session bus for the program and the services of the test, made
// before anything in the process reaches for the session bus.
int main(int argc, char *argv[])
{
    return runOnPrivateBus<TrayDesktopApplication, TestTrayDesktop>(
        argc, argv, QStringLiteral("tavri-traydesktop-test"), busAddress());
}

#include "tst_traydesktop.moc"
