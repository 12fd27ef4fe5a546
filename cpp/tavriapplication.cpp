// TavriApplication: start-up and shutdown - the services built and wired in
// order, the command line, the network check, power events and the exit.

#include "tavriapplication.h"

#include <QNetworkInterface>
#include <QQmlEngine>
#include <QQuickView>
#include <QUrl>

#include "applicationwindows.h"
#include "audiocuesmanager.h"
#include "callsessionstat.h"
#include "callsessionstats.h"
#include "cfindusers.h"
#include "cfindusersforfriendsdialog.h"
#include "conversation.h"
#include "conversationparticipant.h"
#include "findchannels.h"
#include "identityrealmmanager.h"
#include "imagebudgetnetworkfactory.h"
#include "linkrouter.h"
#include "logging.h"
#include "nativemessage.h"
#include "ostrelsdk.h"
#include "participantnotices.h"
#include "recentconversations.h"
#include "servicehooks.h"
#include "shellrequests.h"
#include "signinflow.h"
#include "socialmanager.h"
#include "storagemanager.h"
#include "stylemanager.h"
#include "tavrifilepicker.h"
#include "tavrisharedidentityrealmmanager.h"
#include "trayballoons.h"
#include "version.h"
#include "virtualkeycapturewindow.h"
#include "voicemanager.h"
#include "windowloader.h"

namespace {

TavriApplication *s_application = nullptr;
const char kOrganizationDomain[] = "tavri.net";
const char kShortLinkHost[] = "lnk.tavri.net";
const int kNetworkCheckIntervalMs = 3000;

} // namespace

TavriApplication::TavriApplication(const QString &appId, int &argc, char **argv)
    : QtSingleApplication(appId, argc, argv)
    , m_workingDirectory(QString())
    , m_windows(new ApplicationWindows(
          {[this] { return m_qmlEngine; }, [this](QQmlContext *context) { setQmlRootContextProperties(context); },
           [this] { return isTrayIconShown(); }, [this] { return m_localUser; }, [this] { return m_findUsers; },
           [this] { return m_friendsDialog; }, [this] { return m_filePicker; }},
          this))
{
    m_links = new LinkRouter({[this] { return m_voiceManager; }, [this] { return m_socialManager; },
                              [this] { return LocalUser::getLocalUser(this); }},
                             this);
    connect(m_links, &LinkRouter::alertRequested, this, &TavriApplication::showAlert);
    connect(m_links, &LinkRouter::notificationRequested, this,
            [this](const QString &message) { onLocalUserNotificationReceived(message, QString()); });
    connect(m_links, &LinkRouter::eventTrackRequested, this,
            [this](const QString &category, const QString &label, const QStringList &params) {
                trackEvent(category, label, params);
            });

    m_tray = new TrayBalloons({[this] { return systemTrayAvailable(); }, [this] { return currentDateTime(); }}, this);
    connect(m_tray, &TrayBalloons::activated, this, &TavriApplication::onSystrayActivated);
    connect(m_tray, &TrayBalloons::messageClicked, this, &TavriApplication::onSystemTrayMessageClicked);
    connect(m_tray, &TrayBalloons::showRequested, this, &TavriApplication::onShowForegroundWindow);
    connect(m_tray, &TrayBalloons::exitRequested, this, &TavriApplication::onAppExit);
    connect(m_tray, &TrayBalloons::shownChanged, this, &TavriApplication::trayIconShownChanged);
    connect(m_tray, &TrayBalloons::trayLost, this, &TavriApplication::onTrayLost);
    // Until start-up has made the local user, its presence entries do nothing.
    connect(m_tray, &TrayBalloons::showAsOnlineRequested, this, [this] {
        if (m_localUser)
            m_localUser->onSetPresenceOnline();
    });
    connect(m_tray, &TrayBalloons::showAsAwayRequested, this, [this] {
        if (m_localUser)
            m_localUser->onSetPresenceAway();
    });

    m_notices = new ParticipantNotices(
        [this](Tavri::IdentityRealmInterface *realm, const QString &uuid) { return isLocalIdentity(realm, uuid); },
        this);
    connect(m_notices, &ParticipantNotices::noticeReady, this,
            [this](const QString &message) { onLocalUserNotificationReceived(message, QString()); });

    m_signIn = new SignInFlow(
        {[this] { return LocalUser::getLocalUser(this); }, [this] { return !m_connectorErrorMessage.isEmpty(); }},
        this);
    connect(m_signIn, &SignInFlow::loggedIn, this, &TavriApplication::onLoggedIn);
    connect(m_signIn, &SignInFlow::loggedOut, this, &TavriApplication::onLoggedOut);
    connect(m_signIn, &SignInFlow::reconnecting, this, &TavriApplication::onReconnecting);
    connect(m_signIn, &SignInFlow::loggingOut, this, [this] {
        if (m_audioCuesManager)
            m_audioCuesManager->deinit();
    });

    connect(m_windows, &ApplicationWindows::hideFramesRequested, this, &TavriApplication::hideFramesRequested);
    connect(m_windows, &ApplicationWindows::minimizeFramesRequested, this, &TavriApplication::minimizeFramesRequested);
    connect(m_windows, &ApplicationWindows::reportIssueShown, this, &TavriApplication::reportIssueShown);
    connect(m_windows, &ApplicationWindows::postCallSurveyShown, this, &TavriApplication::postCallSurveyShown);
    connect(m_windows, &ApplicationWindows::mainFrameRestored, this, &TavriApplication::mainFrameRestored);
    connect(m_windows, &ApplicationWindows::trackRequested, this,
            qOverload<const QString &, const QString &, const QMap<QString, QString> &>(&TavriApplication::trackEvent));
    connect(m_windows, &ApplicationWindows::mainViewVisibleChanged, this, [this](bool visible) {
        if (m_audioCuesManager)
            m_audioCuesManager->setMainViewVisible(visible);
    });
    // The tests of the settings window end with it.
    connect(m_windows, &ApplicationWindows::settingsClosing, this, [this] {
        if (m_voiceManager && m_voiceManager->captureTestRunning())
            stopCaptureTest();
        if (m_voiceManager && m_voiceManager->renderTestRunning())
            stopRenderTest();
    });
}

TavriApplication::~TavriApplication()
{
    qDebug() << "~TavriApplication() - begin";
    disconnectAll(m_protocolConnections);

    // The login window's close would otherwise reach onLoginScreenClosing
    // and run the exit a second time, from the destructor.
    for (QQuickView *view : {loginPrompt(), networkBlockingVoiceWarningWindow()}) {
        if (view)
            disconnect(view, nullptr, this, nullptr);
    }
    m_windows->closeLoginAndMainFrame();
    // The friend search and the find-users window go before the services
    // they show.
    delete m_friendsDialog;
    m_friendsDialog = nullptr;
    if (QQuickView *findWindow = m_findUsers ? m_findUsers->getFindWindow() : nullptr) {
        // Its closing would hand the window to a deletion that no event loop
        // runs any more; the search deletes it with the others below.
        disconnect(findWindow, nullptr, m_findUsers, nullptr);
        findWindow->setSource(QUrl());
        findWindow->close();
    }
    m_windows->unloadAll();
    restoreCursorShape();

    if (m_callStats) {
        disconnectAll(m_callStatsConnections);
        m_callStats->clear();
        delete m_callStats;
        m_callStats = nullptr;
    }

    m_signIn->stop();
    if (m_networkCheckTimer)
        killTimer(m_networkCheckTimer);
    m_networkCheckTimer = 0;
    m_notices->clear();

    delete m_audioCuesManager;
    m_audioCuesManager = nullptr;
    disconnect(m_tray, nullptr, this, nullptr);
    m_tray->clear();
    if (s_application == this)
        clearJumpList();

    if (m_localUser) {
        disconnectAll(m_localUserConnections);
        delete m_localUser;
        m_localUser = nullptr;
    }

    if (m_socialManager) {
        disconnectAll(m_socialConnections);
        delete m_socialManager;
        m_socialManager = nullptr;
    }
    if (m_voiceManager) {
        disconnectAll(m_voiceConnections);
        // Its destructor shuts the voice SDK down.
        delete m_voiceManager;
        m_voiceManager = nullptr;
    }

    disconnectAll(m_storageConnections);
    if (m_identityRealmManager) {
        disconnectAll(m_realmManagerConnections);
        delete m_identityRealmManager;
        m_identityRealmManager = nullptr;
    }
    disconnectAll(m_otherConnections);

    // The views go before the engine they were made with, a child of ours;
    // so do the search windows and an open profile window made with it.
    delete m_findUsers;
    m_findUsers = nullptr;
    delete findChild<FindChannels *>(QString(), Qt::FindDirectChildrenOnly);
    m_windows->deleteAll();
    if (QQuickView *profile = TavriIdentityRealmUser::userDetailsView()) {
        if (m_qmlEngine && profile->engine() == m_qmlEngine)
            delete profile;
    }
    delete m_filePicker;
    m_filePicker = nullptr;
    // The engine goes while the application object is whole: its picture
    // reader thread is stopped through an event that no longer gets delivered
    // once the application's base destructors have run, and the wait for it
    // would then never end.
    delete m_qmlEngine;
    m_qmlEngine = nullptr;

    qDebug() << "~TavriApplication() - end";
    if (s_application == this) {
        setQmlWarningReporter(nullptr);
        s_application = nullptr;
    }
}

TavriApplication *TavriApplication::instance()
{
    return s_application;
}

void TavriApplication::initialize(int &argc, char **argv)
{
    s_application = this;
    m_ostrelLogLevel = 2;
    m_tavriLogLevel = 3;

    for (int i = 0; i < argc; ++i) {
        const QString arg = QString::fromLatin1(argv[i]);
        if (arg.startsWith(QLatin1String("-loglevel_ostrel"))) {
            m_ostrelLogLevel = parseLogLevel(arg);
            qDebug().nospace() << "ostrel logging set to level " << m_ostrelLogLevel;
        } else if (arg.startsWith(QLatin1String("-loglevel_tavri"))) {
            m_tavriLogLevel = parseLogLevel(arg);
            qDebug().nospace() << "Tavri logging set to level " << m_tavriLogLevel;
        } else if (arg.startsWith(QLatin1String("tavri:"))) {
            m_links->queueLink(arg);
        } else if (isHeadlessArgument(arg)) {
            m_showUi = false;
            m_headlessArgument = arg.mid(4);
        }
    }

    setApplicationVersion(QString::fromLatin1(tavriVersion()));
    setQuitOnLastWindowClosed(false);
    setOrganizationDomain(QString::fromLatin1(kOrganizationDomain));
    setOrganizationName(QStringLiteral("Ostrel"));
    setApplicationName(QStringLiteral("Tavri"));

    setupLogging();
    qDebug().noquote().nospace() << "Tavri Application Version " << applicationVersion();
    qDebug().nospace() << "Tavri VER_FILEVERSION_STR " << tavriVersion();
    VoiceManager::readServerSettingsAhead();

    logSettings();

    m_applicationDirPath = programFolder(QCoreApplication::applicationDirPath());

    // TLS keeps Qt's defaults: current protocol versions and peer
    // verification, so that sign-in and session data never travel over a
    // connection that anyone in the middle could read.

    initializeLocalization();

    StorageManager *storage = StorageManager::getInstance();
    if (!storage->parent())
        storage->setParent(this);
    const bool useDevelopmentServers =
        storage->getSettingsValueForMachine(StorageManager::SettingsKeyUseDevelopmentServers).toBool();

    // The voice service logs at the program's level; "-loglevel_ostrel" is
    // only reported above.
    m_voiceManager = new VoiceManager(m_tavriLogLevel, m_applicationDirPath, useDevelopmentServers, this);
    m_voiceManager->setHooks(ServiceHooks::voice());
    link(m_voiceConnections, m_voiceManager, &VoiceManager::connectorCreated, this,
         &TavriApplication::onConnectorCreated);
    m_voiceManager->createConnector();

    attachLogToCrashReport();

    // The web service address keeps the scheme it was given: rewriting
    // "https:" to "http:" would send passwords and session ids in clear.
    const QString apiUrl = m_voiceManager->applicationServer() + QStringLiteral("/gateway.php");
    m_socialManager = new QSocialManager(this, apiUrl, QString::fromLatin1(kShortLinkHost));
    m_socialManager->setHooks(ServiceHooks::social());

    m_identityRealmManager = IdentityRealmManager::getInstance(this);
    m_callStats = new CallSessionStats(this);
    m_audioCuesManager = new AudioCuesManager(this);
    link(m_otherConnections, m_audioCuesManager, &AudioCuesManager::ttsVoiceChanged, this,
         &TavriApplication::onTonesManagerVoiceChanged);
    link(m_otherConnections, m_audioCuesManager, &AudioCuesManager::ttsVoicesChanged, this,
         &TavriApplication::ttsVoicesChanged);
    link(m_otherConnections, m_audioCuesManager, &AudioCuesManager::ttsVoicesLoadingChanged, this,
         &TavriApplication::ttsVoicesLoadingChanged);
    m_findUsers = new CFindUsers(this);
    m_friendsDialog = new CFindUsersForFriendsDialog(this);
    m_filePicker = new TavriFilePicker();

    registerQmlTypes();

    wireServices();

    // The network as the machine has it now, so that the periodic check
    // reports only a change: read as "gone" until then, the first check
    // would report a network that came back, and the login window, shown
    // again after the person's own logout, would sign them in at once.
    m_networkIsAvailable = networkAvailable();
    m_networkCheckTimer = startTimer(kNetworkCheckIntervalMs, Qt::CoarseTimer);
    setupJumpList();
    m_tray->watch();
    setupTray();

    chooseSceneGraphBackend();
    m_qmlEngine = new QQmlEngine(this);
    // Pictures the windows fetch from the web are held to a pixel budget.
    static ImageBudgetNetworkFactory imageBudgetNetwork;
    m_qmlEngine->setNetworkAccessManagerFactory(&imageBudgetNetwork);
    m_styleManager = StyleManager::getInstance(m_qmlEngine);
    link(m_otherConnections, m_styleManager, &StyleManager::chatColorsChanged, this,
         &TavriApplication::onChatColorsChanged);
    // The cue sounds are style values: the cue manager reads them again from
    // each style applied.
    link(m_otherConnections, m_styleManager, &StyleManager::styleApplied, m_audioCuesManager, &AudioCuesManager::init);
    // The login window's document, and the modules it imports, are read on
    // the engine's loading thread while the splash shows.
    if (m_showUi)
        m_windows->preloadLoginWindow(m_qmlEngine);

    if (!m_headlessArgument.isEmpty())
        startHeadless(m_headlessArgument);

    // Other services may have asked for the manager first; it ends with the
    // application either way.
    TavriSharedIdentityRealmManager *sharedRealms = TavriSharedIdentityRealmManager::getInstance(this);
    if (!sharedRealms->parent())
        sharedRealms->setParent(this);
    link(m_otherConnections, sharedRealms, &TavriSharedIdentityRealmManager::externalAppRelease, this,
         &TavriApplication::onExternalAppRelease);

    // What the models and services below ask of the application, and what
    // they are told of it: one place that ties them to it.
    ShellRequests *requests = ShellRequests::instance();
    link(m_otherConnections, requests, &ShellRequests::alertRequested, this, &TavriApplication::showAlert);
    // The main frame comes up once the request's own work is done.
    m_otherConnections.append(connect(requests, &ShellRequests::mainFrameRequested, this,
                                      &TavriApplication::showMainFrame, Qt::QueuedConnection));
    link(m_otherConnections, requests, &ShellRequests::postCallSurveyRequested, this,
         &TavriApplication::onPostCallSurveyRequested);
    link(m_otherConnections, requests, &ShellRequests::eventTrackingRequested, this,
         qOverload<const QString &, const QString &, const QStringList &>(&TavriApplication::trackEvent));
    link(m_otherConnections, this, &TavriApplication::exiting, sharedRealms,
         &TavriSharedIdentityRealmManager::onApplicationExiting);
    RecentConversations::setDefaultChatLogDirectory(m_chatLogDirectory);
}

void TavriApplication::wireServices()
{
    VoiceManager *voice = m_voiceManager;
    QSocialManager *social = m_socialManager;

    link(m_protocolConnections, this, &TavriApplication::messageReceived, this,
         &TavriApplication::onProtocolMessageReceived);
    link(m_voiceConnections, voice, &VoiceManager::auxAudioPropertiesReceived, this,
         &TavriApplication::onAuxAudioPropertiesReceived);
    link(m_voiceConnections, voice, &VoiceManager::connectorCreateFailed, this,
         &TavriApplication::onConnectorCreateFailed);
    link(m_voiceConnections, voice, &VoiceManager::sdkError, this, &TavriApplication::onSdkError);
    link(m_voiceConnections, voice, &VoiceManager::channelNotFound, this, &TavriApplication::onChannelNotFound);
    link(m_voiceConnections, voice, &VoiceManager::mediaStreamUpdated, this, &TavriApplication::onMediaStreamUpdated);
    link(m_voiceConnections, voice, &VoiceManager::sessionRemoved, this, &TavriApplication::onSessionRemoved);
    link(m_socialConnections, social, &QSocialManager::channelFavoriteChanged, this,
         &TavriApplication::onChannelFavoriteChanged);
    link(m_voiceConnections, voice, &VoiceManager::transmittingChannelChanged, this,
         &TavriApplication::onVoiceManagerTransmittingChannelChanged);
    link(m_voiceConnections, voice, &VoiceManager::audioDeviceProblem, this, &TavriApplication::onAudioDeviceProblem);
    link(m_callStatsConnections, voice, &VoiceManager::sessionStatsReceived, m_callStats,
         &CallSessionStats::onSessionStatsReceived);
    link(m_callStatsConnections, voice, &VoiceManager::sessionStatReceived, m_callStats,
         &CallSessionStats::onSessionStatReceived);
    link(m_socialConnections, social, &QSocialManager::inviteUsersResponses, this,
         &TavriApplication::onInviteUsersResponses);
    link(m_callStatsConnections, m_callStats, &CallSessionStats::voiceDataBlocked, this,
         &TavriApplication::onVoiceDataBlocked);
    link(m_voiceConnections, voice, &VoiceManager::captureTestRunningChanged, this,
         &TavriApplication::onVoiceManagerCaptureTestRunningChanged);
    link(m_voiceConnections, voice, &VoiceManager::renderTestRunningChanged, this,
         &TavriApplication::onVoiceManagerRenderTestRunningChanged);

    m_localUser = LocalUser::getLocalUser(this);
    LocalUser *user = m_localUser;
    link(m_localUserConnections, social, &QSocialManager::loginSuccess, user, &LocalUser::onSocialLoginSuccess);
    link(m_localUserConnections, social, &QSocialManager::socialLoginFailed, user, &LocalUser::onSocialLoginFailed);
    link(m_localUserConnections, social, &QSocialManager::socialLoginUnreachable, user,
         &LocalUser::onSocialLoginUnreachable);
    link(m_socialConnections, social, &QSocialManager::addChannelFailed, this, &TavriApplication::onAddChannelFailed);
    link(m_socialConnections, social, &QSocialManager::editChannelFailed, this, &TavriApplication::onEditChannelFailed);
    link(m_voiceConnections, voice, &VoiceManager::channelConnectTimeout, this,
         &TavriApplication::onChannelConnectionTimeout);
    link(m_voiceConnections, voice, &VoiceManager::maximumCallsExceeded, this,
         &TavriApplication::onMaximumCallsExceeded);
    link(m_voiceConnections, voice, &VoiceManager::cannotOpenCaptureDevice, this,
         &TavriApplication::onMaximumCallsExceeded);
    link(m_voiceConnections, voice, &VoiceManager::cannotAddEchoToSession, this,
         &TavriApplication::onCannotAddEchoToSession);
    link(m_voiceConnections, voice, &VoiceManager::fileNotFoundForPlayback, this,
         &TavriApplication::onFileNotFoundForPlayback);
    link(m_voiceConnections, voice, &VoiceManager::voiceLoggedIn, this, &TavriApplication::onVoiceLoggedIn);
    link(m_localUserConnections, voice, &VoiceManager::voiceLoggedIn, user, &LocalUser::onVoiceLoggedIn);
    link(m_voiceConnections, voice, &VoiceManager::voiceLoggedOut, this, &TavriApplication::onVoiceLoggedOut);
    link(m_localUserConnections, voice, &VoiceManager::voiceLoggedOut, user, &LocalUser::onVoiceLoggedOut);
    link(m_voiceConnections, voice, &VoiceManager::couldNotConnectToServer, this,
         &TavriApplication::onCouldNotConnectToServer);
    link(m_voiceConnections, voice, &VoiceManager::rtpTimeout, this, &TavriApplication::onRtpTimeout);
    link(m_voiceConnections, voice, &VoiceManager::rtpRecvTimeout, this, &TavriApplication::onRtpTimeout);
    link(m_localUserConnections, voice, &VoiceManager::localMicMuteChanged, user, &LocalUser::onLocalMicMuteChanged);
    link(m_localUserConnections, voice, &VoiceManager::userAppDataReceived, user, &LocalUser::onUserAppDataReceived);
    link(m_localUserConnections, voice, &VoiceManager::serverAppDataReceived, user,
         &LocalUser::onVoiceNetworkAppDataReceived);
    link(m_localUserConnections, social, &QSocialManager::friendListRequiresUpdate, user,
         &LocalUser::onFriendListRequiresUpdate);
    link(m_localUserConnections, voice, &VoiceManager::connectorCreateFailed, user,
         &LocalUser::onConnectorCreateFailed);
    link(m_localUserConnections, user, &LocalUser::loginStateChanged, this, &TavriApplication::onLoginStateChanged);
    link(m_localUserConnections, user, &LocalUser::channelsLeftOnReconnect, this,
         &TavriApplication::onChannelsLeftOnReconnect);
    link(m_socialConnections, social, &QSocialManager::updateAvailable, this, &TavriApplication::onUpdateAvailable);
    link(m_socialConnections, social, &QSocialManager::noUpdateAvailable, this, &TavriApplication::onNoUpdateAvailable);
    link(m_localUserConnections, user, &LocalUser::notificationReceived, this,
         &TavriApplication::onLocalUserNotificationReceived);
    StorageManager *storage = StorageManager::getInstance();
    link(m_storageConnections, storage, &StorageManager::settingChanged, this,
         &TavriApplication::trackOnSettingChanged);
    link(m_storageConnections, storage, &StorageManager::newInstall, this, &TavriApplication::onNewInstall);
    link(m_storageConnections, storage, &StorageManager::settingsInitialized, this, &TavriApplication::adoptUserSkin);
    link(m_storageConnections, storage, &StorageManager::databaseSetAside, this,
         &TavriApplication::onStorageDatabaseSetAside);
    link(m_storageConnections, storage, &StorageManager::settingsSetAside, this,
         &TavriApplication::onStorageSettingsSetAside);
    link(m_storageConnections, storage, &StorageManager::databaseLocked, this,
         &TavriApplication::onStorageDatabaseLocked);
    link(m_socialConnections, social, &QSocialManager::createAccountFailed, this,
         &TavriApplication::onCreateAccountFailed);
    link(m_socialConnections, social, &QSocialManager::createAccountSucceeded, this,
         &TavriApplication::onCreateAccountSucceeded);
    link(m_socialConnections, social, &QSocialManager::checkUsernameResponse, this,
         &TavriApplication::onCheckUsernameResponse);
    link(m_localUserConnections, user, &LocalUser::presenceStateChanged, this,
         &TavriApplication::onLocalUserPresenceStateChanged);
    IdentityRealmManager *realms = m_identityRealmManager;
    link(m_realmManagerConnections, realms, &IdentityRealmManager::conversationDisconnected, this,
         &TavriApplication::onConversationDisconnected);
    link(m_realmManagerConnections, realms, &IdentityRealmManager::conversationTextMessageReceived, this,
         &TavriApplication::onConversationTextMessageReceived);
    link(m_realmManagerConnections, realms, &IdentityRealmManager::conversationParticipantAdded, this,
         &TavriApplication::onConversationParticipantAdded);
    link(m_realmManagerConnections, realms, &IdentityRealmManager::conversationParticipantRemoved, this,
         &TavriApplication::onConversationParticipantRemoved);
}

void TavriApplication::disconnectAll(QList<QMetaObject::Connection> &group)
{
    for (const QMetaObject::Connection &connection : qAsConst(group))
        QObject::disconnect(connection);
    group.clear();
}

bool TavriApplication::isHeadlessArgument(const QString &argument)
{
    return argument.startsWith(QLatin1String("-svc"));
}

int TavriApplication::parseLogLevel(const QString &argument)
{
    const int equals = argument.indexOf(QLatin1Char('='));
    const QString number = equals < 0 ? argument : argument.mid(equals + 1);
    bool ok = false;
    const int level = number.toInt(&ok);
    return ok ? level : 0;
}

TavriApplication::SharedRealmRequest TavriApplication::parseSharedRealmArgument(const QString &value)
{
    SharedRealmRequest request;
    const QStringList fields = value.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (fields.size() < 4)
        return request;
    request.requesterId = fields.at(0);
    request.token = fields.at(1);
    request.inputPipe = fields.at(2);
    request.outputPipe = fields.at(3);
    if (fields.size() > 4)
        request.clientLibVersion = fields.at(4);
    request.complete = true;
    return request;
}

QString TavriApplication::programFolder(const QString &executableDir)
{
    QString folder = executableDir;
    for (const QLatin1String build : {QLatin1String("/release"), QLatin1String("/debug")}) {
        const int at = folder.indexOf(build);
        if (at >= 0)
            folder.remove(at, build.size());
    }
    return folder;
}

void TavriApplication::initializeLocalization(const QString &locale)
{
    QString name = locale;
    if (name.isEmpty())
        name = StorageManager::getInstance()
                   ->getSettingsValueForMachine(StorageManager::SettingsKeyLocale, QLocale::system().name())
                   .toString();
    qDebug() << "Loading translations for" << name << "from" << m_applicationDirPath;
    if (m_translatorInstalled)
        removeTranslator(&m_translator);
    m_translatorInstalled = false;
    // Only the chosen language's file is read. The texts are written in
    // English, which needs none; for any other language a missing file leaves
    // the English texts, with one warning.
    const bool english = name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("en")
                         || name.startsWith(QLatin1String("en_"));
    if (!english) {
        if (m_translator.load(QStringLiteral("tavri_") + name, m_applicationDirPath))
            m_translatorInstalled = installTranslator(&m_translator);
        else
            qWarning() << "No translation for" << name << "in" << m_applicationDirPath << "- the texts stay in English";
    }
    // Dates, times and numbers are written as the chosen language writes
    // them, not as the system's language does.
    QLocale::setDefault(name.isEmpty() ? QLocale::system() : QLocale(name));
    // Texts bound to languageUpdatedString follow its change signal; the
    // engine's refresh reaches the other translated bindings of open windows.
    if (m_qmlEngine)
        m_qmlEngine->retranslate();
    // Names and window titles that the program's C++ side made of translated
    // words.
    Conversation::retranslateAll();
    WindowLoader::retranslateTitles();
    // Speech follows the language too, unless the person chose a voice.
    if (m_audioCuesManager && isLoggedIn()
        && StorageManager::getInstance()->getSettingsValue(StorageManager::SettingsKeyTtsVoice).toString().isEmpty())
        m_audioCuesManager->setTTSVoice(QString());
    emit languageChanged();
}

void TavriApplication::startHeadless(const QString &value)
{
    qDebug() << "Tavri starting headless...";
    const SharedRealmRequest request = parseSharedRealmArgument(value);
    if (!request.complete)
        qDebug() << "... incomplete startup arg...";
    if (!requestSharedRealm(request.requesterId, request.token, request.outputPipe, request.inputPipe,
                            request.clientLibVersion)) {
        qDebug() << "... unable to initialize shared application..." << request.requesterId
                 << (request.token.isEmpty() ? QString() : QStringLiteral("<hidden>"));
    }
}

bool TavriApplication::requestSharedRealm(const QString &requesterId, const QString &token, const QString &outputPipe,
                                          const QString &inputPipe, const QString &clientLibVersion)
{
    TavriSharedIdentityRealmManager *sharedRealms = TavriSharedIdentityRealmManager::getInstance();
    TavriSharedIdentityRealm *realm =
        sharedRealms->createRealm(requesterId, token, outputPipe, inputPipe, clientLibVersion);
    if (!realm)
        return false;
    realm->setClientLibVersion(clientLibVersion);
    return true;
}

bool TavriApplication::nativeEventFilter(const QByteArray &eventType, void *message, long *result)
{
    Q_UNUSED(result)
    // Only power broadcasts to the main frame's own window are of interest;
    // the main frame's id is asked for only once its native window exists,
    // so that the question does not create one.
    if (!message || eventType != host::NativeMessage::eventType())
        return false;
    const auto *native = static_cast<const host::NativeMessage *>(message);
    if (native->message != host::NativeMessage::PowerBroadcast || !mainFrame() || !mainFrame()->handle()
        || native->hwnd != reinterpret_cast<void *>(mainFrame()->winId()))
        return false;

    const QMap<QString, QString> noParams;
    if (native->wParam == host::NativeMessage::PowerSuspend) {
        qDebug() << "PowerSuspend";
        LocalUser::getLocalUser(this)->stopIdleHandler();
        trackEvent(QStringLiteral("Application"), QStringLiteral("PowerSuspend"), noParams);
    } else if (native->wParam == host::NativeMessage::PowerResumeAutomatic) {
        qDebug() << "PowerResume";
        trackEvent(QStringLiteral("Application"), QStringLiteral("PowerResume"), noParams);
    }
    qDebug() << "NativePowerEvent" << quint64(native->wParam);
    trackEvent(QStringLiteral("Application"), QStringLiteral("NativePowerEvent"),
               QStringList{QStringLiteral("wparam:") + QString::number(quint64(native->wParam))});
    // Other filters and the window see the broadcast as well.
    return false;
}

void TavriApplication::onAppExit()
{
    static QRecursiveMutex exitMutex;
    QMutexLocker lock(&exitMutex);
    ox_set_application_crash_data("entering_onAppExit()");
    qDebug() << "OnAppExit() - called from" << (sender() ? sender()->metaObject()->className() : "null");
    LocalUser::getLocalUser(this)->onLogoutRequested();
    hideAllFrames();
    // A tray that comes now puts up no icon.
    m_tray->retire();
    m_signIn->stop();
    if (m_networkCheckTimer)
        killTimer(m_networkCheckTimer);
    m_networkCheckTimer = 0;
    m_notices->clear();
    m_windows->stopGeometrySave();
    emit exiting();
    quit();
}

void TavriApplication::timerEvent(QTimerEvent *event)
{
    const int id = event->timerId();
    if (id == m_networkCheckTimer) {
        checkNetworkStatus();
        return;
    }
    QtSingleApplication::timerEvent(event);
}

bool TavriApplication::networkAvailable() const
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const QNetworkInterface::InterfaceFlags flags = interface.flags();
        if (interface.isValid() && flags.testFlag(QNetworkInterface::IsUp)
            && !flags.testFlag(QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}

void TavriApplication::checkNetworkStatus()
{
    const bool available = networkAvailable();
    if (available && !m_connectorErrorMessage.isEmpty()) {
        m_connectorErrorMessage.clear();
        emit connectorErrorMessageChanged(m_connectorErrorMessage);
        if (m_voiceManager)
            m_voiceManager->createConnector();
    }
    if (available == m_networkIsAvailable)
        return;
    m_networkIsAvailable = available;
    qDebug() << "Network status changed, network is available =" << available;
    emit networkStateChanged(available);
}
