#pragma once

// SignInFlow: the course of a sign-in - the local user's login states told
// apart into what the application does at each (signed in, signed out, a
// reconnect under way, signing out), and the login watchdog.
//
// The watchdog guards every attempt, the user's own and those of the
// reconnect series, for 30 s: an attempt still under way then is ended as
// timed out, and so is any state but signed in or out while a connector
// error is pending. The voice login that completes an attempt stops it.

#include <QObject>
#include <QString>

#include <functional>

#include "localuser.h"

class SignInFlow : public QObject
{
    Q_OBJECT

public:
    struct Hooks {
        std::function<LocalUser *()> localUser;
        // True while the voice connector could not be made.
        std::function<bool()> connectorErrorPending;
    };

    explicit SignInFlow(Hooks hooks, QObject *parent = nullptr);

    // The watchdog's timer id; 0 while it is not running.
    int watchdogTimer() const { return m_watchdogTimer; }
    // True from a reconnect state until the next state has been told, so
    // that the handlers of that next state still see it.
    bool isReconnecting() const { return m_reconnecting; }

    // Asks the local user to log in and (re)starts the watchdog.
    void requestLogin(const QString &username, const QString &password);
    // Tells the new state through the signals below.
    void loginStateChanged(LocalUser::LoginState loginState, const QString &reason);
    // The voice login completed the attempt: the watchdog stops.
    void voiceLoggedIn();
    // Stops the watchdog, for the program's exit.
    void stop();

signals:
    void loggedIn();
    // isReconnecting() still tells whether a reconnect gave up.
    void loggedOut(const QString &reason);
    void loggingOut();
    void reconnecting(const QString &reason);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void startWatchdog();

    Hooks m_hooks;
    int m_watchdogTimer = 0;
    bool m_reconnecting = false;
};
