// The tray of a desktop whose panel hosts only status-notifier items: an X
// server with a window manager and no XEmbed tray, and a private session bus
// on which a stand-in status-notifier watcher runs from before the program's
// start. The program's icon goes to the watcher, and the main frame closes
// into that tray while the watcher has a host. Each function first sets up
// what it needs, so that it also runs alone.

#include <QtTest/QtTest>

#include <QProcess>
#include <QQuickView>

#include "../shell/shellfixture.h"
#include "audiocuesmanager.h"
#include "fakemediaservice.h"
#include "localuser.h"
#include "logcapture.h"
#include "privatesessionbus.h"
#include "signedinuser.h"
#include "standinstatusnotifierwatcher.h"
#include "systemtrayicon.h"

namespace {

TavriApplication *app()
{
    return shelltest::application();
}

bool trayIconShown()
{
    return app()->property("trayIconShown").toBool();
}

QString &busAddress()
{
    static QString address;
    return address;
}

} // namespace

class TestTrayStatusNotifier : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void iconGoesToTheStatusNotifierTray();
    void trayFollowsTheWatcher_data();
    void trayFollowsTheWatcher();

private:
    bool ensureSignedIn();
    void closeMainFrameToTheTray();

    FakeWebService *m_web = nullptr;
    QProcess *m_windowManager = nullptr;
    StandInStatusNotifierWatcher *m_watcher = nullptr;
};

bool TestTrayStatusNotifier::ensureSignedIn()
{
    return LocalUser::getLocalUser()->getLoginState() == LocalUser::LoggedIn || signedin::signIn(*m_web);
}

// Shows the main frame and closes it: it hides, as into a tray, rather than
// minimising (a minimised window stays visible).
void TestTrayStatusNotifier::closeMainFrameToTheTray()
{
    app()->showMainFrame(true);
    QQuickView *frame = app()->mainFrame();
    QVERIFY(frame);
    QVERIFY(QTest::qWaitForWindowExposed(frame, 30000));
    frame->close();
    QTRY_VERIFY_WITH_TIMEOUT(!frame->isVisible(), 30000);
}

void TestTrayStatusNotifier::initTestCase()
{
    QVERIFY2(tavritest::TestEnvironment::hasX11Display(), "the tray needs an X server");
    QVERIFY2(!busAddress().isEmpty(), "no private session bus");
    m_windowManager = new QProcess(this);
    m_windowManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_windowManager->setStandardOutputFile(QProcess::nullDevice());
    m_windowManager->start(QStringLiteral("openbox"), QStringList());
    QVERIFY2(m_windowManager->waitForStarted(30000), qPrintable(m_windowManager->errorString()));
    // The panel runs before the program, as a desktop's session starts it.
    m_watcher = new StandInStatusNotifierWatcher(busAddress());
    QVERIFY(m_watcher->start());
    AudioCuesManager::setMediaPlayerFactory(&FakeMediaService::newPlayer);
    m_web = shelltest::start();
}

void TestTrayStatusNotifier::cleanupTestCase()
{
    if (m_windowManager && m_windowManager->state() != QProcess::NotRunning) {
        m_windowManager->kill();
        m_windowManager->waitForFinished(30000);
    }
    delete m_web;
    m_web = nullptr;
    delete m_watcher;
    m_watcher = nullptr;
}

void TestTrayStatusNotifier::iconGoesToTheStatusNotifierTray()
{
    QTRY_VERIFY_WITH_TIMEOUT(trayIconShown(), 30000);
    SystemTrayIcon *icon = app()->findChild<SystemTrayIcon *>();
    QVERIFY(icon);
    QVERIFY(icon->contextMenu());
    // Qt put the icon up with the watcher.
    QTRY_VERIFY_WITH_TIMEOUT(!m_watcher->items().isEmpty(), 30000);
    QVERIFY(ensureSignedIn());
    closeMainFrameToTheTray();
}

void TestTrayStatusNotifier::trayFollowsTheWatcher_data()
{
    QTest::addColumn<bool>("watcherLeaves");
    // The panel's tray goes while the watcher stays on the bus.
    QTest::newRow("host goes and comes back") << false;
    // The panel ends and starts again.
    QTest::newRow("watcher leaves and comes back") << true;
}

void TestTrayStatusNotifier::trayFollowsTheWatcher()
{
    QFETCH(bool, watcherLeaves);
    QVERIFY(ensureSignedIn());
    QTRY_VERIFY_WITH_TIMEOUT(trayIconShown(), 30000);
    closeMainFrameToTheTray();
    if (QTest::currentTestFailed())
        return;
    const int registered = m_watcher->items().size();

    // No tray: the main frame hidden to it comes back to the taskbar,
    // minimised, and closing it minimises it again.
    LogCapture capture;
    if (watcherLeaves)
        m_watcher->leave();
    else
        m_watcher->setHostRegistered(false);
    QTRY_VERIFY_WITH_TIMEOUT(!trayIconShown(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(app()->mainFrame()->visibility() == QWindow::Minimized, 30000);
    QCOMPARE(capture.matching(QStringLiteral("system tray went away")).size(), 1);
    app()->showMainFrame(true);
    QQuickView *frame = app()->mainFrame();
    QVERIFY(QTest::qWaitForWindowExposed(frame, 30000));
    QVERIFY(!frame->close());
    QTRY_COMPARE_WITH_TIMEOUT(frame->windowState(), Qt::WindowMinimized, 30000);
    QVERIFY(frame->isVisible());

    // The tray is back: the icon is in it again, and the main frame closes
    // into it.
    if (watcherLeaves)
        QVERIFY(m_watcher->start());
    else
        m_watcher->setHostRegistered(true);
    QTRY_VERIFY_WITH_TIMEOUT(trayIconShown(), 30000);
    if (watcherLeaves)
        QTRY_COMPARE_WITH_TIMEOUT(m_watcher->items().size(), registered + 1, 30000);
    closeMainFrameToTheTray();
}

int main(int argc, char *argv[])
{
    return runOnPrivateBus<TavriApplication, TestTrayStatusNotifier>(
        argc, argv, QStringLiteral("tavri-traystatusnotifier-test"), busAddress());
}

#include "tst_traydesktop_statusnotifier.moc"
