// The chat window on a desktop with a window manager: a chat that someone
// else starts shows and asks for attention without taking the keyboard from
// the program the person types in; once the person clicks it, the keys go
// into its input. Runs on the X display it is given; without a window
// manager there it starts openbox.
#include <QtTest/QtTest>

#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QStandardPaths>

#include "../shell/shellfixture.h"
#include "conversation.h"
#include "desktoptools.h"
#include "ostrelsdk_control.h"
#include "signedinuser.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "voicemanager.h"
#include "voicetestsupport.h"

namespace {

using desktoptools::kDesktopWaitMs;
using desktoptools::run;
using desktoptools::windowManagerRunning;

// The window that the window manager holds active, as a number.
qulonglong activeWindow()
{
    return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).toULongLong();
}

QString netWmState(WId window)
{
    return run(QStringLiteral("xprop"),
               {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_STATE")});
}

QQuickView *shownChatWindow()
{
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        auto *view = qobject_cast<QQuickView *>(window);
        if (view && view->isVisible() && view->rootObject()
            && view->rootObject()->objectName() == QLatin1String("conversationPane"))
            return view;
    }
    return nullptr;
}

} // namespace

class TestChatAttention : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void chatSomeoneElseStartsLeavesTheKeyboard();

private:
    TavriApplication *app() const { return shelltest::application(); }

    QProcess m_windowManager;
    QProcess m_otherProgram;
    FakeWebService *m_web = nullptr;
};

void TestChatAttention::initTestCase()
{
    QVERIFY2(tavritest::TestEnvironment::hasX11Display(), "needs an X display");
    for (const char *tool : {"xdotool", "xprop", "xmessage"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(), tool);
    if (!windowManagerRunning()) {
        m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        QVERIFY2(m_windowManager.waitForStarted(), "openbox did not start");
        QTRY_VERIFY_WITH_TIMEOUT(windowManagerRunning(), kDesktopWaitMs);
    }
    m_web = shelltest::start();
    m_web->setDefault(QStringLiteral("getUserByUserLiveURI"), QJsonObject{{"status", "OK"}});
    m_web->setDefault(QStringLiteral("getUserByUID"), QJsonObject{{"status", "OK"}});
    m_web->setLookupDefaults();
    // Signed in as the voice account, so that the chat's session counts the
    // person in.
    QVERIFY(voicetest::logIn(*app()->voiceManager(), QStringLiteral("attention")));
    QVERIFY(signedin::ownIdentity(app()->voiceManager()->localUserUri()));
    app()->showMainFrame();
}

void TestChatAttention::cleanupTestCase()
{
    for (QProcess *process : {&m_otherProgram, &m_windowManager}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            process->waitForFinished(kDesktopWaitMs);
        }
    }
    delete m_web;
    m_web = nullptr;
}

void TestChatAttention::chatSomeoneElseStartsLeavesTheKeyboard()
{
    // The person works in another program.
    m_otherProgram.start(QStringLiteral("xmessage"),
                         {QStringLiteral("-title"), QStringLiteral("tavri-other-program"), QStringLiteral("typing")});
    QVERIFY(m_otherProgram.waitForStarted());
    const QString other =
        run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                                        QStringLiteral("^tavri-other-program$")})
            .section(QLatin1Char('\n'), 0, 0);
    QVERIFY(!other.isEmpty());
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), other});
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), other.toULongLong(), kDesktopWaitMs);

    // Someone writes to the person.
    const QByteArray account = app()->voiceManager()->localUserUri().toUtf8();
    QVERIFY(!account.isEmpty());
    QCOMPARE(oxc_say(account.constData(), "sip:u-caller@attention.example", "hello"), 0);
    QTRY_VERIFY_WITH_TIMEOUT(shownChatWindow(), kDesktopWaitMs);
    QQuickView *chat = shownChatWindow();

    // The chat window asks for attention; the window manager has seen it
    // once the state shows, and the keyboard stayed where it was.
    QTRY_VERIFY_WITH_TIMEOUT(netWmState(chat->winId()).contains(QLatin1String("_NET_WM_STATE_DEMANDS_ATTENTION")),
                             kDesktopWaitMs);
    QCOMPARE(activeWindow(), other.toULongLong());
    QVERIFY(!chat->isActive());

    // The person clicks the chat window and types: the keys go into its
    // input.
    auto *input = chat->rootObject()->findChild<QQuickItem *>(QStringLiteral("messageInput"));
    QVERIFY(input);
    const QPointF middle = input->mapToScene(QPointF(input->width() / 2, input->height() / 2));
    const QString chatId = QString::number(chat->winId());
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QStringLiteral("--window"), chatId, QString::number(int(middle.x())),
         QString::number(int(middle.y())), QStringLiteral("click"), QStringLiteral("1")});
    QTRY_COMPARE_WITH_TIMEOUT(activeWindow(), qulonglong(chat->winId()), kDesktopWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(input->hasActiveFocus(), kDesktopWaitMs);
    run(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("hi")});
    QTRY_COMPARE_WITH_TIMEOUT(input->property("text").toString(), QStringLiteral("hi"), kDesktopWaitMs);
}

TAVRI_SHELL_TEST_MAIN_WITH_DISPLAY(TavriApplication, TestChatAttention, "Ostrel:tavri-chatattention",
                                   tavritest::TestEnvironment::Display::X11)

#include "desktop_chatattention.moc"
