// SignInFlow: the login states told apart, and the login watchdog. The texts
// keep the application's translation context, under which they are
// translated, and the log lines the words people search the logs for.

#include "signinflow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QTimerEvent>

namespace {

const int kLoginWatchdogMs = 30000;

} // namespace

SignInFlow::SignInFlow(Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_hooks(std::move(hooks))
{
}

void SignInFlow::startWatchdog()
{
    if (!m_watchdogTimer)
        m_watchdogTimer = startTimer(kLoginWatchdogMs, Qt::CoarseTimer);
}

void SignInFlow::stop()
{
    if (m_watchdogTimer)
        killTimer(m_watchdogTimer);
    m_watchdogTimer = 0;
}

void SignInFlow::requestLogin(const QString &username, const QString &password)
{
    stop();
    m_hooks.localUser()->requestLogin(username, password);
    // The state change to LoggingIn may have started it already.
    startWatchdog();
}

void SignInFlow::voiceLoggedIn()
{
    // The login completed: the watchdog has nothing more to guard.
    stop();
}

void SignInFlow::loginStateChanged(LocalUser::LoginState loginState, const QString &reason)
{
    switch (loginState) {
    case LocalUser::LoggedOut:
        // The signed-out handling still sees whether the state before was a
        // reconnect.
        emit loggedOut(reason);
        break;
    case LocalUser::LoggingIn:
        // Attempts of the reconnect series are guarded like the user's own.
        startWatchdog();
        break;
    case LocalUser::LoggingInVoice:
        break;
    case LocalUser::LoggedIn:
        emit loggedIn();
        break;
    case LocalUser::LoggingOut:
        emit loggingOut();
        break;
    case LocalUser::DisconnectedReconnecting:
        m_reconnecting = true;
        emit reconnecting(reason);
        return;
    default:
        qDebug().noquote().nospace() << "unknown login state change " << int(loginState) << " reason: " << reason;
        break;
    }
    m_reconnecting = false;
}

void SignInFlow::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_watchdogTimer || !m_watchdogTimer) {
        QObject::timerEvent(event);
        return;
    }
    stop();
    LocalUser *user = m_hooks.localUser();
    const LocalUser::LoginState state = user->getLoginState();
    // An attempt still under way has had its time; in the other states
    // only a pending connector error ends it.
    const bool attempting = state == LocalUser::LoggingIn || state == LocalUser::LoggingInVoice;
    if (state != LocalUser::LoggedIn && state != LocalUser::LoggedOut
        && (attempting || m_hooks.connectorErrorPending()))
        user->onVoiceLoggedOut(QCoreApplication::translate(
            "TavriApplication", "Login timed out - check your network settings and try again later"));
}
