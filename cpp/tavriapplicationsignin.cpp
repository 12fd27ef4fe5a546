// TavriApplication: sign-in, sign-out and accounts - what the application
// does at each login state (see SignInFlow for telling them apart and for the
// login watchdog), the login window's requests and answers, and the
// reconnect. A group of methods of TavriApplication, kept apart from its
// other files.

#include "tavriapplication.h"

#include <QQuickView>

#include "audiocuesmanager.h"
#include "ostrelsdk.h"
#include "signinflow.h"
#include "socialmanager.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "trayballoons.h"

namespace {

// Selects the stored preferred device (when one is stored) and stores its
// name again; returns the name.
template <typename Model>
QString applyPreferredDevice(Model *devices, StorageManager::NamedSettings key)
{
    StorageManager *storage = StorageManager::getInstance();
    const QString name = storage->getSettingsValue(key).toString();
    if (name.isEmpty())
        return name;
    storage->setSettingsValue(key, name);
    if (devices)
        devices->setCurrentDeviceById(name);
    return name;
}

} // namespace

void TavriApplication::onLoggedIn()
{
    ox_set_application_crash_data("app_logged_in");
    const QString renderDevice =
        applyPreferredDevice(getRenderDevices(), StorageManager::SettingsKeyPreferredRenderDevice);
    const QString captureDevice =
        applyPreferredDevice(getCaptureDevices(), StorageManager::SettingsKeyPreferredCaptureDevice);
    qDebug().noquote().nospace() << "TavriApplication::onLoggedIn"
                                 << ": preferredCaptureDevice: " << captureDevice
                                 << ", preferredRenderDevice: " << renderDevice;

    // The main frame replaces the login window; while that is not shown (a
    // headless start, a second login of the run) no window opens here.
    if (loginPrompt() && loginPrompt()->isVisible()) {
        loginPrompt()->hide();
        showMainFrame(false);
        if (StorageManager::getInstance()->getShowHint(QStringLiteral("Tutorial")))
            showTutorial();
    }
    m_tray->setShowAsAwayVisible(true);
    if (m_audioCuesManager)
        m_audioCuesManager->init(m_style);

    if (m_postCallSurveyStartNum == 0) {
        m_postCallSurveyStartNum = StorageManager::getInstance()
                                       ->getDefaultSettings(StorageManager::SettingsKeyPostCallSurveyStartNum)
                                       .toUInt();
        TavriIdentityRealm::getInstance()->setPostCallSurveyCountdown(m_postCallSurveyStartNum);
    }
}

void TavriApplication::onLoggedOut(const QString &reason)
{
    qDebug() << "TavriApplication::onLoggedOut" << reason;
    if (m_audioCuesManager)
        m_audioCuesManager->deinit();
    stopCaptureTest();
    stopRenderTest();
    if (m_audioCuesManager)
        m_audioCuesManager->stopSpeaking();
    // A reconnect that gave up has shown the reduced login window already:
    // it stays, so that the user is not left without any window.
    const bool keepLoginWindow = m_signIn->isReconnecting() && loginPrompt() && loginPrompt()->isVisible();
    hideAllFrames();
    if (keepLoginWindow)
        loginPrompt()->show();
    if (!reason.isEmpty())
        qDebug() << "Logged out due to" << reason;
    m_tray->setShowAsOnlineVisible(false);
    m_tray->setShowAsAwayVisible(false);
    if (!m_signIn->isReconnecting())
        showLoginPrompt(true, true);
}

void TavriApplication::onNewInstall()
{
    qDebug() << "TavriApplication::onNewInstall";
}

void TavriApplication::onCreateAccountFailed(const QString &message)
{
    emit accountCreateFailed(message, false);
}

void TavriApplication::onCreateAccountSucceeded()
{
    emit accountCreated();
}

void TavriApplication::onCheckUsernameResponse(const QString &response)
{
    emit usernameAvailabilityChecked(response);
}

void TavriApplication::onLoginStateChanged(LocalUser::LoginState loginState, const QString &reason)
{
    qDebug() << "TavriApplication::onLoginStateChanged" << loginState << reason;
    m_signIn->loginStateChanged(loginState, reason);
}

void TavriApplication::onVoiceLoggedIn()
{
    qDebug() << "TavriApplication::onVoiceLoggedIn";
    // One queued link per login. Posted: the local user turns LoggedIn in
    // its own slot of the same signal, which runs after this one.
    QMetaObject::invokeMethod(this, &TavriApplication::handleTavriLinkRequest, Qt::QueuedConnection);
    m_signIn->voiceLoggedIn();
    // The voice the person chose; with none chosen, the one in use stays, and
    // where none is in use, a voice of the program's language speaks.
    const QString voice =
        StorageManager::getInstance()->getSettingsValue(StorageManager::SettingsKeyTtsVoice).toString();
    if (m_audioCuesManager && (!voice.isEmpty() || m_audioCuesManager->getTTSVoice().isEmpty()))
        m_audioCuesManager->setTTSVoice(voice);
}

int TavriApplication::loginWatchdogTimer() const
{
    return m_signIn->watchdogTimer();
}

bool TavriApplication::isLoggedIn()
{
    return LocalUser::getLocalUser(this)->getLoginState() == LocalUser::LoggedIn;
}

void TavriApplication::onConnectorCreateFailed(const QString &reason)
{
    qWarning() << "TavriApplication: Connector create failed handler" << reason;
    m_connectorErrorMessage = reason;
    emit connectorErrorMessageChanged(reason);
    trackEvent(QStringLiteral("Error"), QStringLiteral("SDKConnectorCreate"),
               QStringList{QStringLiteral("m:") + reason});
}

void TavriApplication::onConnectorCreated()
{
    trackEvent(QStringLiteral("Application"), QStringLiteral("SDKConnectorCreated"), QStringList());
}

void TavriApplication::onVoiceLoggedOut(const QString &reason)
{
    qDebug() << "TavriApplication::onVoiceLoggedOut" << reason;
    QStringList params;
    if (!reason.isEmpty())
        params.append(QStringLiteral("r:") + reason);
    trackEvent(QStringLiteral("Application"), QStringLiteral("Logout"), params);
}

void TavriApplication::onCouldNotConnectToServer()
{
    trackEvent(QStringLiteral("Application"), QStringLiteral("VoiceServerConnectionFailure"), QStringList());
    const QString text = tr("Lost connection to voice server");
    // A voice login under way is ended by the voice service's own answer to
    // it; ending it here too would count one failed attempt twice in the
    // reconnect series, skipping a step of its back-off and ending the series
    // early.
    LocalUser *user = LocalUser::getLocalUser(this);
    if (user->getLoginState() != LocalUser::LoggingInVoice)
        user->onVoiceLoggedOut(text);
    m_connectorErrorMessage = text;
    emit connectorErrorMessageChanged(text);
    // The flag follows the signal, so that the check below reports the
    // network again when it is still there.
    m_networkIsAvailable = false;
    emit networkStateChanged(false);
    checkNetworkStatus();
}

void TavriApplication::onExternalAppRelease(const QString &realmName)
{
    qDebug() << "TavriApplication::onExternalAppRelease" << realmName;
    onLocalUserNotificationReceived(tr("Logged out of %1").arg(realmName), QString());
}

void TavriApplication::createAccount(const QString &username, const QString &email, const QString &password)
{
    if (m_socialManager)
        m_socialManager->requestCreateAccount(
            username, email, password, nullptr, this,
            [this](QNetworkReply::NetworkError error) { onCreateAccountNetworkError(error); });
}

void TavriApplication::checkUsernameAvailability(const QString &username)
{
    if (m_socialManager)
        m_socialManager->requestUserUuidExists(username);
}

void TavriApplication::requestLogin(const QString &username, const QString &password)
{
    m_signIn->requestLogin(username, password);
}

void TavriApplication::requestLogout(LocalUser *localUser)
{
    (localUser ? localUser : LocalUser::getLocalUser(this))->onLogoutRequested();
}

void TavriApplication::onReconnecting(const QString &reason)
{
    if (m_audioCuesManager)
        m_audioCuesManager->deinit();
    if (!reason.isEmpty())
        qDebug() << "Reconnecting due to" << reason;
    hideAllFrames();
    // The login window without its options, while the user waits.
    showLoginPrompt(false, false);
}

void TavriApplication::onCreateAccountNetworkError(QNetworkReply::NetworkError error)
{
    if (auto *reply = qobject_cast<QNetworkReply *>(sender()))
        emit accountCreateFailed(reply->errorString(), true);
    else
        emit accountCreateFailed(QString::number(int(error)), true);
}
