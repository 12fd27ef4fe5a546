// VoiceManager, the single owner of the voice SDK: starting and stopping the
// SDK, the server settings, the connector, sign-in, sign-out and the exit, the
// pump that hands the SDK's messages on, and the SDK's log lines.

#include "voicemanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimerEvent>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "callsessionstat.h"
#include "capturedevicemodel.h"
#include "logcategories.h"
#include "logging.h"
#include "renderdevicemodel.h"
#include "reportassertionfailure.h"
#include "runtimesettingsfile.h"
#include "sdkrequestclient.h"
#include "storagemanager.h"
#include "virtualkeyinfo.h"
#include "voicemanagerinternal.h"

namespace {

// Set by the constructor and cleared at the start of shutdown on the main
// thread; read by the SDK's notification thread.
std::atomic<VoiceManager *> s_instance{nullptr};
// A pump call is posted and has not begun yet: further notices of the SDK
// need not post another.
std::atomic<bool> s_pumpPosted{false};

const char kProductionDomain[] = "voice.tavri.net";
const char kDevelopmentDomain[] = "voice-dev.tavri.net";
const char kDevelopmentWebHost[] = "dev.tavri.net";
const char kDownloadHost[] = "www.tavri.net";

constexpr int kConnectorTimerMs = 5000;
// How long the exit waits for the voice logout's answer before it ends the
// event loop anyway; one place, so that tests can shorten it.
int s_exitLogoutTimeoutMs = 30000;
constexpr int kShutdownWaitMs = 3000;
// The time after which a turn of the pump ends before kMessagesPerTurn: a
// turn stays within about half a frame.
constexpr qint64 kTurnBudgetNs = 8 * 1000 * 1000;
constexpr int kShutdownPollMs = 50;
// The program folder in the initialisation record: at most this many
// characters and a terminating zero.
constexpr int kAppFolderChars = 254;

// A server address from RuntimeSettings.qml: a value that names its scheme
// is kept as it is, any other gets "https://" in front.
QString serverAddress(const QString &value)
{
    if (value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return value;
    return QStringLiteral("https://") + value;
}

// How long a RuntimeSettings.qml script may run before it is stopped.
constexpr int kRuntimeSettingsTimeLimitMs = 3000;

// Issues one of the audio queries that go out before any connector, without
// a cookie.
template <typename Record>
void issueWithoutCookie(int (*create)(Record **))
{
    Record *record = nullptr;
    if (create(&record) == 0 && record)
        ox_issue_request(&record->base);
    else
        qWarning() << "Could not create an SDK audio query";
}

} // namespace

VoiceManager::VoiceManager(int sdkLogLevel, const QString &applicationDirPath, bool useDevelopmentServers,
                           QObject *parent)
    : QObject(parent)
{
    qDebug().noquote() << "VoiceManager::VoiceManager" << applicationDirPath << sdkLogLevel;
    VoiceManager *none = nullptr;
    if (!TAVRI_CHECK(s_instance.compare_exchange_strong(none, this)))
        s_instance.store(this);
    // A call posted to an earlier instance died with it.
    s_pumpPosted = false;

    qRegisterMetaType<CallSessionStat *>();
    fillVirtualKeyTable();
    initializeSdk(applicationDirPath);

    m_applicationDirPath = applicationDirPath;
    m_requestClient = new SdkRequestClient;
    m_requestClient->setConnectorLogLevel(sdkLogLevel);
    m_captureDevices = new CaptureDeviceModel(this, this);
    m_renderDevices = new RenderDeviceModel(this, this);

    // The SDK notifies on its own thread; the queued connection moves all
    // message handling onto the main thread.
    connect(this, &VoiceManager::sdkMessageAvailable, this, &VoiceManager::onSdkMessageAvailable, Qt::QueuedConnection);
    ox_register_message_notification_handler(&VoiceManager::sdkMessageCallback, nullptr);
    ox_register_logging_initialization(2, nullptr, nullptr, nullptr, sdkLogLevel, &VoiceManager::onSdkLogMessage);

    loadServerSettings(applicationDirPath, useDevelopmentServers);
    issueDirectAudioQueries();
}

VoiceManager::~VoiceManager()
{
    qDebug() << "VoiceManager destructor";
    shutdown();
    qDebug() << "VoiceManager destructor end";
}

void VoiceManager::initializeSdk(const QString &applicationDirPath)
{
    ox_config_t config;
    std::memset(&config, 0, sizeof config);
    ox_get_default_config(&config);
    config.notification_mode = 1;
    // The SDK takes the folder as plain ASCII; other characters become '?'
    // and the copy is cut to fit, always leaving the terminating zero.
    const int length = qMin(applicationDirPath.size(), kAppFolderChars);
    for (int i = 0; i < length; ++i) {
        const ushort unicode = applicationDirPath.at(i).unicode();
        config.app_folder[i] = (unicode > 0 && unicode < 0x80) ? static_cast<char>(unicode) : '?';
    }
    config.app_folder[length] = '\0';
    config.suppress_crash_guard = 0;
    config.advanced_agc_enabled = StorageManager::getUseAdvancedAgc() ? 1 : 0;

    const int result = ox_initialize3(&config, static_cast<int>(sizeof config));
    if (result != 0) {
        qCritical() << "Error: ox_initialize3() returned" << result << "- ending the program";
        std::_Exit(result);
    }
    ox_set_capture_derumbler_enabled(1);
}

void VoiceManager::issueDirectAudioQueries()
{
    issueWithoutCookie(ox_req_aux_get_vad_properties_create);
    issueWithoutCookie(ox_req_aux_get_mic_level_create);
    issueWithoutCookie(ox_req_aux_get_speaker_level_create);
}

VoiceManager *VoiceManager::getInstance()
{
    return s_instance.load();
}

QString VoiceManager::defaultDomain(bool useDevelopmentServers)
{
    return QString::fromLatin1(useDevelopmentServers ? kDevelopmentDomain : kProductionDomain);
}

int VoiceManager::getVirtualKeyCodeByName(const QString &name)
{
    return VirtualKeyInfo::codeByShortName(name);
}

QString VoiceManager::runtimeSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::DataLocation) + QStringLiteral("/RuntimeSettings.qml");
}

void VoiceManager::readServerSettingsAhead()
{
    RuntimeSettingsFile::readAhead(runtimeSettingsPath(), kRuntimeSettingsTimeLimitMs);
}

void VoiceManager::loadServerSettings(const QString &applicationDirPath, bool useDevelopmentServers)
{
    Q_UNUSED(applicationDirPath)
    const QString path = runtimeSettingsPath();
    qDebug().noquote() << "Checking for local override settings" << path;

    const QString defaultVoiceDomain = defaultDomain(useDevelopmentServers);
    m_domain = defaultVoiceDomain;
    m_applicationServer = QStringLiteral("https://social.") + m_domain;
    m_downloadServer =
        QStringLiteral("https://") + QString::fromLatin1(useDevelopmentServers ? kDevelopmentWebHost : kDownloadHost);

    // A file that does not load cleanly (syntax or script errors, a
    // script that does not end, a need for the network) changes nothing:
    // half-applied server settings would be worse than none. No file at all
    // gives no values and no errors.
    const RuntimeSettingsFile::Result settings = RuntimeSettingsFile::read(path, kRuntimeSettingsTimeLimitMs);
    for (const QString &error : settings.errors)
        qWarning().noquote() << "RuntimeSettings.qml ignored:" << error;
    if (settings.loaded) {
        if (!settings.domain.isEmpty()) {
            m_domain = settings.domain;
            qDebug().noquote() << "Using RuntimeSettings domain" << m_domain;
        }
        if (!settings.applicationServer.isEmpty()) {
            m_applicationServer = serverAddress(settings.applicationServer);
            qDebug().noquote() << "Using RuntimeSettings applicationServer" << m_applicationServer;
        }
        if (!settings.downloadServer.isEmpty()) {
            m_downloadServer = serverAddress(settings.downloadServer);
            qDebug().noquote() << "Using RuntimeSettings downloadServer" << m_downloadServer;
        }
    }

    m_isDefaultDomain = (m_domain == defaultVoiceDomain);
    // The database file names drop the voice domain, so the settings service
    // needs it before any database is opened.
    StorageManager::getInstance()->setVoiceDomain(m_domain);
}

namespace {

// Whether the domain has at least four labels: three dots, each with a
// character before it and after it, on one line (a final line break aside).
bool hasFourLabels(QStringView domain)
{
    if (domain.endsWith(QLatin1Char('\n')))
        domain.chop(1);
    if (domain.contains(QLatin1Char('\n')))
        return false;
    int dots = 0;
    int next = 1; // the first place the next dot may stand
    for (int i = 1; i < domain.size() - 1 && dots < 3; ++i) {
        if (i >= next && domain.at(i) == QLatin1Char('.')) {
            ++dots;
            next = i + 2;
        }
    }
    return dots == 3;
}

} // namespace

QString VoiceManager::connectorUrl() const
{
    QString url = QStringLiteral("https://");
    if (!hasFourLabels(m_domain))
        url += QStringLiteral("www.");
    return url + m_domain + QStringLiteral("/api2");
}

void VoiceManager::createConnector()
{
    if (!m_requestClient)
        return;
    if (m_connectorHandle.isEmpty()) {
        // The SDK appends its file prefix to the folder, so the trailing
        // separator stays.
        const QString folder = sdkLogDirectory();
        if (folder.isEmpty())
            qWarning() << "No log folder for the voice SDK";
        const QString logFolder = folder.isEmpty() ? QString() : folder + QLatin1Char('/');
        const QString address = connectorUrl();
        m_requestClient->connectorCreate(sdkBytes(address), QByteArray(), m_minimumPort, m_maximumPort,
                                         QFile::encodeName(logFolder));
        if (!m_connectorTimer)
            m_connectorTimer = startTimer(kConnectorTimerMs);
        qDebug().noquote().nospace() << "Ostrel connector created with address " << address;
    }

    if (!m_connectorSignalsConnected) {
        m_connectorSignalsConnected = true;
        connect(this, &VoiceManager::connectorCreated, this, &VoiceManager::onConnectorCreated);
        connect(this, &VoiceManager::voiceLoggedIn, this, &VoiceManager::onVoiceLoggedIn);
        connect(this, &VoiceManager::voiceLoggedOut, this, &VoiceManager::onVoiceLoggedOut);
        connect(this, &VoiceManager::stopLoginTimer, this, &VoiceManager::onStopLoginTimer);
        connect(this, &VoiceManager::sessionGroupAdded, this, &VoiceManager::onSessionGroupAdded);
        m_renderDevices->requestDevices();
        m_captureDevices->requestDevices();
    }
}

void VoiceManager::onConnectorCreated()
{
    qDebug().noquote().nospace() << "Connector created " << m_connectorHandle;
    if (m_connectorHandle.isEmpty()) {
        qWarning() << "Connector created without a connector handle";
        return;
    }
    m_attemptCount = 0;
    runPendingLogin();

    StorageManager *storage = StorageManager::getInstance();
    m_storedVadHangoverSeconds = storage->getSettingsValue(StorageManager::SettingsKeyVadHangoverSecs).toDouble();
    m_storedVadSensitivity = storage->getSettingsValue(StorageManager::SettingsKeyVadSensitivity).toInt();
    m_storedVadNoiseFloor = storage->getSettingsValue(StorageManager::SettingsKeyVadNoiseFloor).toInt();
    if (m_requestClient)
        m_requestClient->auxGetVadProperties();
}

void VoiceManager::runPendingLogin()
{
    if (m_loginRequested && m_accountHandle.isEmpty() && !m_pendingLoginToken.isEmpty()) {
        qDebug() << "Executing login request pending from connector create delay";
        requestLogin(m_pendingLoginToken, QString());
    }
    const bool autoLogin =
        StorageManager::getInstance()->getSettingsValueForMachine(StorageManager::SettingsMachineKeyAutoLogin).toBool();
    if (!m_reconnectAttempted && m_accountHandle.isEmpty() && autoLogin) {
        qDebug() << "Attempting to reconnect to Ostrel account";
        m_abortedLoginHandle.clear();
        m_reconnectAttempted = true;
        // A repeat of the token already issued is dropped by requestLogin,
        // so at most one login leaves.
        if (!m_pendingLoginToken.isEmpty())
            requestLogin(m_pendingLoginToken, QString());
    }
}

void VoiceManager::requestLogin(QString token, QString sharedRealmId)
{
    if (!m_requestClient)
        return;
    if (!sharedRealmId.isEmpty()) {
        m_loginRequests.insert(token, sharedRealmId);
        qDebug().noquote() << "VoiceManager::requestLogin"
                           << "shared realm requesting login:" << sharedRealmId;
        m_requestClient->accountAuthtokenLogin(sdkBytes(m_connectorHandle), sdkBytes(token));
        return;
    }
    if (m_loginIssued && token == m_pendingLoginToken)
        return;
    m_loggingOut = false;
    m_pendingLoginToken = token;
    if (!m_connectorHandle.isEmpty() && !m_loginIssued) {
        m_requestClient->accountAuthtokenLogin(sdkBytes(m_connectorHandle), sdkBytes(token));
        if (!m_loginTimer)
            m_loginTimer = startTimer(m_loginTimeoutMs);
        m_loginIssued = true;
    }
    m_loginRequested = true;
}

void VoiceManager::requestLogout(QString accountHandle)
{
    if (!m_requestClient)
        return;
    if (accountHandle.isEmpty() && !m_accountHandle.isEmpty())
        accountHandle = m_accountHandle;
    if (accountHandle == m_accountHandle) {
        m_loggingOut = true;
        m_pendingP2PUris.clear();
    }
    m_requestClient->accountLogout(sdkBytes(accountHandle));
}

void VoiceManager::notifyVoiceLoggedOut(const QString &reason)
{
    if (!m_loginIssued)
        return;
    m_loginIssued = false;
    m_accountHandle.clear();
    emit voiceLoggedOut(reason);
}

void VoiceManager::onVoiceLoggedIn()
{
    setMicLevel(StorageManager::getMicVolumePercent());
}

void VoiceManager::onVoiceLoggedOut()
{
    m_accountHandle.clear();
    m_pendingLoginToken.clear();
}

void VoiceManager::onNetworkStateChanged(bool isOnline)
{
    qDebug() << "VoiceManager::onNetworkStateChanged"
             << "isOnline" << isOnline;
    if (isOnline)
        return;
    notifyVoiceLoggedOut(tr("Lost network connectivity"));
    stopTimer(m_retryTimer, true);
    stopTimer(m_loginTimer, true);
    m_reconnectAttempted = true;
}

void VoiceManager::onStopLoginTimer(int *timerID, bool reset)
{
    if (timerID)
        stopTimer(*timerID, reset);
}

void VoiceManager::stopTimer(int &timerId, bool resetRetryCount)
{
    if (!timerId)
        return;
    killTimer(timerId);
    timerId = 0;
    if (resetRetryCount)
        m_retryCount = 0;
}

void VoiceManager::onAppExit()
{
    qDebug() << "onAppExit";
    m_exiting = true;
    m_attemptCount = 0;
    stopTimer(m_retryTimer, true);

    if (m_accountHandle.isEmpty()) {
        if (!m_abortedLoginHandle.isEmpty()) {
            m_lateLogoutHandle = m_abortedLoginHandle;
            m_abortedLoginHandle.clear();
        }
        QCoreApplication::quit();
        return;
    }

    if (m_requestClient)
        m_requestClient->accountLogout(sdkBytes(m_accountHandle));
    qDebug() << "req_AccountLogout";
    m_reconnectAttempted = true;
    // The application ends the event loop once the logout is answered; the
    // timer ends it when no answer comes.
    stopTimer(m_exitTimer, false);
    m_exitTimer = startTimer(s_exitLogoutTimeoutMs);
}

void VoiceManager::setExitLogoutTimeout(int milliseconds)
{
    s_exitLogoutTimeoutMs = qMax(0, milliseconds);
}

void VoiceManager::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_loginTimer && m_loginTimer) {
        onLoginTimedOut();
        return;
    }
    if (event->timerId() == m_exitTimer && m_exitTimer) {
        stopTimer(m_exitTimer, false);
        qWarning() << "The voice logout at exit was not answered within" << s_exitLogoutTimeoutMs
                   << "ms; ending the event loop";
        QCoreApplication::quit();
        return;
    }
    QObject::timerEvent(event);
}

void VoiceManager::sdkMessageCallback()
{
    VoiceManager *instance = s_instance.load();
    if (instance && !s_pumpPosted.exchange(true))
        emit instance->sdkMessageAvailable();
}

void VoiceManager::onSdkMessageAvailable()
{
    if (s_instance.load() != this)
        return;
    // A burst (a channel announcing thousands of members) is handled a
    // slice at a time, each in its own turn of the event loop, so that the
    // windows stay responsive while it is worked through. A message that
    // comes from here on posts a call of its own.
    s_pumpPosted = false;
    ox_message_base_t *message = nullptr;
    int handled = 0;
    QElapsedTimer turn;
    turn.start();
    bool more = false;
    while (ox_get_message(&message) == 0) {
        if (message)
            processMessage(message);
        message = nullptr;
        if (++handled == kMessagesPerTurn || turn.nsecsElapsed() >= kTurnBudgetNs) {
            more = true;
            break;
        }
    }
    if (more && !s_pumpPosted.exchange(true))
        QMetaObject::invokeMethod(this, &VoiceManager::onSdkMessageAvailable, Qt::QueuedConnection);
}

void VoiceManager::processMessage(ox_message_base_t *message)
{
    switch (message->type) {
    case OX_MSG_RESPONSE: {
        ox_resp_base_t *response = reinterpret_cast<ox_resp_base_t *>(message);
        processResponse(response);
        qDebug() << "Destroying response...";
        ox_destroy_resp(response);
        qDebug() << "Response cleared!";
        break;
    }
    case OX_MSG_EVENT: {
        ox_evt_base_t *event = reinterpret_cast<ox_evt_base_t *>(message);
        processEvent(event);
        ox_destroy_evt(event);
        break;
    }
    default:
        qWarning() << "Ignoring SDK message of type" << message->type;
        ox_destroy_message(message);
        break;
    }
}

void VoiceManager::shutdown()
{
    ox_set_application_crash_data("VoiceManager::shutdown");
    VoiceManager *self = this;
    if (!s_instance.compare_exchange_strong(self, nullptr))
        return;

    qDebug() << "VoiceManager::shutdown()...";
    disconnect(this, &VoiceManager::sdkMessageAvailable, this, &VoiceManager::onSdkMessageAvailable);
    // Does not return while a notification is still running on the SDK's
    // thread, so none can reach this object afterwards.
    ox_unregister_message_notification_handler(&VoiceManager::sdkMessageCallback, nullptr);

    if (!m_connectorHandle.isEmpty()) {
        if (m_requestClient)
            m_requestClient->connectorInitiateShutdown(sdkBytes(m_connectorHandle));
        QElapsedTimer stopwatch;
        stopwatch.start();
        bool answered = false;
        // Whatever else arrives meanwhile is freed without being dispatched.
        while (stopwatch.elapsed() < kShutdownWaitMs) {
            ox_message_base_t *message = nullptr;
            if (ox_get_message(&message) != 0 || !message) {
                QThread::msleep(kShutdownPollMs);
                continue;
            }
            const bool isShutdownAnswer =
                message->type == OX_MSG_RESPONSE
                && reinterpret_cast<ox_resp_base_t *>(message)->type == OX_RESP_CONNECTOR_INITIATE_SHUTDOWN;
            ox_destroy_message(message);
            if (isShutdownAnswer) {
                qDebug().nospace() << "resp_connector_initiate_shutdown in " << stopwatch.elapsed();
                answered = true;
                break;
            }
        }
        if (!answered)
            qCritical() << "Error: VoiceManager::shutdown() failed to receive resp_connector_initiate_shutdown within"
                        << kShutdownWaitMs << "milliseconds.";
        m_connectorHandle.clear();
    }

    stopTimer(m_exitTimer, false);
    stopTimer(m_connectorTimer, false);
    stopTimer(m_retryTimer, true);
    stopTimer(m_loginTimer, true);
    delete m_requestClient;
    m_requestClient = nullptr;

    qDebug() << "Calling ox_uninitialize()...";
    ox_set_application_crash_data("ox_uninitialize()");
    const int result = ox_uninitialize();
    if (result != 0)
        qCritical().nospace() << "Error: ox_uninitialize() returned " << result;
    qDebug() << "VoiceManager::shutdown() completed.";
}

void VoiceManager::onSdkLogMessage(const char *source, const char *level, const char *message)
{
    const char *raw = message ? message : "";
    // Dropped before any other work: the SDK writes these for every audio
    // frame and participant update.
    if (std::strstr(raw, "ParticipantUpdatedEvent") || std::strstr(raw, "AuxAudioPropertiesEvent"))
        return;

    const QString text = QString::fromUtf8(raw);
    const QString sourceText = sdkText(source);
    const QString levelText = sdkText(level);

    const int sourceAt = text.indexOf(sourceText);
    const QString logged = sourceAt >= 0 ? text.mid(sourceAt) : text;

    // "<level> <path> <line> ...": the file name follows the level text, the
    // line number the file name.
    QByteArray file("[none]");
    int line = 0;
    const int levelAt = levelText.isEmpty() ? -1 : text.indexOf(levelText);
    if (levelAt >= 0) {
        const int pathStart = levelAt + levelText.size();
        const int pathEnd = text.indexOf(QLatin1Char(' '), pathStart + 1);
        if (pathEnd >= 0) {
            const QString path = text.mid(pathStart, pathEnd - pathStart).trimmed();
            const int slash = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
            const QString name = path.mid(slash + 1);
            if (!name.isEmpty())
                file = name.toUtf8();
            const int numberEnd = text.indexOf(QLatin1Char(' '), pathEnd + 1);
            const QString number =
                numberEnd >= 0 ? text.mid(pathEnd + 1, numberEnd - pathEnd - 1) : text.mid(pathEnd + 1);
            bool ok = false;
            const int value = number.toInt(&ok);
            if (ok && value > 0)
                line = value;
        }
    }

    const QByteArray function = sourceText.toUtf8();
    const QByteArray body = logged.toUtf8();
    const QMessageLogger logger(file.constData(), line, function.constData());
    if (levelText.startsWith(QLatin1String("Warning")))
        logger.warning(sdkint(), "%s", body.constData());
    else if (levelText.startsWith(QLatin1String("Error")))
        logger.critical(sdkint(), "%s", body.constData());
    else
        logger.debug(sdkint(), "%s", body.constData());
}
