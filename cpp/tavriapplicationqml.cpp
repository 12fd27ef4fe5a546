// TavriApplication: QML registration, the root context properties and the
// properties and invokables the windows call on mainApp. A group of methods
// of TavriApplication, kept apart from its other files: they are the
// application's QML interface, so they stay on the application itself.

#include "tavriapplication.h"

#include <QClipboard>
#include <QFile>
#include <QImageReader>
#include <QKeySequence>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQmlContext>
#include <QQuickView>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringListModel>
#include <QUrl>
#include <QtQml>

#include "audiocuesmanager.h"
#include "callsessionstats.h"
#include "cfindusers.h"
#include "contactgrouplist.h"
#include "contactlist.h"
#include "conversation.h"
#include "conversationlist.h"
#include "conversationmessagelist.h"
#include "conversationparticipantlist.h"
#include "dmisysteminfo.h"
#include "findchannels.h"
#include "identityrealmmanager.h"
#include "imagebudgetreply.h"
#include "linkify.h"
#include "linkshortener.h"
#include "logging.h"
#include "notification.h"
#include "notificationlist.h"
#include "ostrelsdk.h"
#include "realmidentitylist.h"
#include "storagemanager.h"
#include "stylemanager.h"
#include "tavrifilepicker.h"
#include "tavriidentityrealm.h"
#include "trayballoons.h"
#include "voicemanager.h"

bool TavriApplication::isImageValid(const QUrl &fileName) const
{
    QString path = fileName.isLocalFile() ? fileName.toLocalFile() : fileName.toString();
    if (fileName.scheme() == QLatin1String("qrc"))
        path = QLatin1Char(':') + fileName.path();
    // A picture larger than the budget is not decoded at all.
    QImageReader reader(path);
    return !ImageBudgetReply::exceedsBudget(reader.size()) && !reader.read().isNull();
}

void TavriApplication::registerQmlTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;

    // Each type lives in a module of its own name, so QML writes
    // "import Conversation 1.0". Types that only exist with arguments or as
    // the one instance of the program (the local user, the device models, a
    // participant) are published for their enumerations and properties and
    // cannot be made from QML.
    const QString made = QStringLiteral("made by the program only");
    qmlRegisterUncreatableType<LocalUser>("LocalUser", 1, 0, "LocalUser", made);
    qmlRegisterType<Notification>("Notification", 1, 0, "Notification");
    qmlRegisterType<StorageManager>("Settings", 1, 0, "Settings");
    qmlRegisterType<TavriIdentityRealmUser>("RealmUser", 1, 0, "RealmUser");
    qmlRegisterType<QStringListModel>("QStringListModel", 1, 0, "QStringListModel");
    qmlRegisterUncreatableType<CaptureDeviceModel>("CaptureDeviceModel", 1, 0, "CaptureDeviceModel", made);
    qmlRegisterUncreatableType<RenderDeviceModel>("RenderDeviceModel", 1, 0, "RenderDeviceModel", made);

    qRegisterMetaType<SystemInfo *>("SystemInfo*");
    qRegisterMetaType<CallSessionStats *>("CallSessionStats*");
    qRegisterMetaType<ContactList *>("ContactList*");
    qRegisterMetaType<ContactGroupList *>("ContactGroupList*");
    qRegisterMetaType<ConversationList *>("ConversationList*");
    qRegisterMetaType<RealmIdentityList *>("RealmIdentityList*");
    qRegisterMetaType<ConversationParticipantList *>("ConversationParticipantList*");
    qRegisterMetaType<ConversationMessageList *>("ConversationMessageList*");

    qmlRegisterUncreatableType<ConversationParticipant>("ConversationParticipant", 1, 0, "ConversationParticipant",
                                                        made);
    qmlRegisterType<Conversation>("Conversation", 1, 0, "Conversation");
    qmlRegisterType<CFindUsers>("FindUsers", 1, 0, "FindUsers");
    qmlRegisterType<AudioCuesManager>("AudioTonesManager", 1, 0, "AudioTonesManager");
}

bool TavriApplication::openGlAvailable()
{
    QOpenGLContext context;
    if (!context.create())
        return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return false;
    context.doneCurrent();
    return true;
}

QString TavriApplication::chooseSceneGraphBackend(bool (*canUseOpenGl)())
{
    const QString chosen = QQuickWindow::sceneGraphBackend();
    if (!chosen.isEmpty())
        return chosen;
    const QString fromEnvironment = qEnvironmentVariable("QT_QUICK_BACKEND");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    if (canUseOpenGl && !canUseOpenGl()) {
        qWarning() << "TavriApplication::chooseSceneGraphBackend"
                   << "no OpenGL context can be made, drawing windows in software";
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }
    return QQuickWindow::sceneGraphBackend();
}

void TavriApplication::setQmlRootContextProperties(QQmlContext *context)
{
    if (!context) {
        qWarning() << "TavriApplication::setQmlRootContextProperties"
                   << "no context";
        return;
    }
    if (!m_styleSettled) {
        // The first window: the style manager (made for the shared engine at
        // start-up, else for this context's) applies the stored skin.
        if (!m_styleManager)
            m_styleManager = StyleManager::getInstance(context->engine());
        // A style manager whose style failed to load would hand every
        // window a null styleManager: that is as fatal as having none.
        if (!m_styleManager || !m_styleManager->isValid()) {
            qCritical() << "Failed to load style manager";
            ::exit(0);
        }
        m_styleSettled = true;
        applyStoredSkin();
        m_style = m_styleManager->style();
    }

    LocalUser *user = LocalUser::getLocalUser(this);
    context->setContextProperty(QStringLiteral("mainApp"), this);
    context->setContextProperty(QStringLiteral("localUser"), user);
    context->setContextProperty(QStringLiteral("storageManager"), StorageManager::getInstance());
    context->setContextProperty(QStringLiteral("voiceManager"), m_voiceManager);
    context->setContextProperty(QStringLiteral("localUserNotifications"), user->getNotificationList(false));
    context->setContextProperty(QStringLiteral("findChannels"), FindChannels::getInstance(this));
    context->setContextProperty(QStringLiteral("filePicker"), m_filePicker);
    context->setContextProperty(QStringLiteral("tones"), m_audioCuesManager);
    context->setContextProperty(QStringLiteral("adjustHeight"), false);
    context->setContextProperty(QStringLiteral("tavriIdentityRealm"), TavriIdentityRealm::getInstance());
    context->setContextProperty(QStringLiteral("styleManager"), m_style);
}

namespace {

// The machine-scope setting that names the stored skin the person was last
// told could not be loaded; empty once a stored skin loads again.
const char kSkinNotLoadedNoticeKey[] = "skinNotLoadedNotice";

} // namespace

void TavriApplication::applyStoredSkin()
{
    // The skin is the machine's: it is read before anyone signs in, for the
    // login window, and applies to everyone who signs in here.
    StorageManager *storage = StorageManager::getInstance();
    const QString skin = storage->getSettingsValueForMachine(StorageManager::SettingsKeySkinSelected).toString();
    const QString toldOf = storage->getSettingsValueForMachine(QLatin1String(kSkinNotLoadedNoticeKey)).toString();
    if (skin == StyleManager::defaultStyleName() || StyleManager::setStyle(skin)) {
        // Should this skin (or another) fail again, the person hears of it
        // again.
        if (!toldOf.isEmpty())
            storage->setSettingsValueForMachine(QLatin1String(kSkinNotLoadedNoticeKey), QString());
        return;
    }
    // The default style stays; the setting is left for a later run, which
    // may find the skin again.
    qWarning() << "Failed to load selected skin:" << skin;
    // The person is told once for a skin that keeps failing, not at every
    // start: again only after it loaded in between or another was chosen.
    if (toldOf == skin)
        return;
    // At start-up the desktop's notification service is still being asked:
    // the notice waits for it (or a tray), and counts as told once shown.
    m_tray->showMessageWhenSeen(
        tr("Skin not loaded"),
        tr("Your skin \"%1\" could not be loaded, so Tavri shows its default skin. You can choose "
           "another one in General Settings.")
            .arg(skin),
        QSystemTrayIcon::Warning, 10000, [skin] {
            StorageManager::getInstance()->setSettingsValueForMachine(QLatin1String(kSkinNotLoadedNoticeKey), skin);
        });
}

void TavriApplication::adoptUserSkin()
{
    // Earlier versions kept the skin in the signed-in user's settings, where
    // a start before any sign-in never found it. The first such user to sign
    // in brings it to the machine's setting, unless a skin was chosen there
    // since.
    StorageManager *storage = StorageManager::getInstance();
    const QString key = StorageManager::getSettingsKeyName(StorageManager::SettingsKeySkinSelected);
    const QString group = storage->databaseName();
    if (group.isEmpty())
        return;
    const QString userSkin = storage->getSettingsValue(key, QVariant(), group).toString();
    if (userSkin.isEmpty())
        return;
    storage->removeSettingsValue(key);
    if (storage->getSettingsValueForMachine(key, QString()).toString() != QString())
        return;
    qInfo() << "TavriApplication: the skin" << userSkin << "of" << group << "becomes the skin of this machine";
    storage->setSettingsValueForMachine(key, userSkin);
    // Before the first window the style is applied with it.
    if (m_styleSettled)
        applyStoredSkin();
}

void TavriApplication::setVersion(const QString &version)
{
    if (version == applicationVersion())
        return;
    setApplicationVersion(version);
    emit currentVersionChanged(version);
}

LocalUser *TavriApplication::localUser()
{
    return LocalUser::getLocalUser(this);
}

QString TavriApplication::imageDirPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

QString TavriApplication::soundsDirPath() const
{
    // The audio cues manager's folder, so that a sound chooser starts where
    // the default cue sounds lie.
    return AudioCuesManager::soundsDirPath();
}

QString TavriApplication::logfileDirectory() const
{
    return sdkLogDirectory();
}

QString TavriApplication::transmittingChannel() const
{
    return m_voiceManager ? m_voiceManager->getTransmittingChannel() : QString();
}

QString TavriApplication::echoChannel() const
{
    return Conversation::echoChannelURI();
}

bool TavriApplication::captureTestRunning() const
{
    return m_voiceManager && m_voiceManager->captureTestRunning();
}

bool TavriApplication::renderTestRunning() const
{
    return m_voiceManager && m_voiceManager->renderTestRunning();
}

void TavriApplication::setPageId(int pageId)
{
    if (pageId == m_pageId)
        return;
    m_pageId = pageId;
    emit pageIdChanged(pageId);
}

SystemInfo *TavriApplication::systemInfo()
{
    if (!m_systemInfo) {
        qDebug() << "Retrieving system info... DMI...";
        m_systemInfo = new DmiSystemInfo(DmiSystemInfo::defaultDmiFolder(), this);
    }
    return m_systemInfo;
}

bool TavriApplication::advancedAgc() const
{
    return StorageManager::getUseAdvancedAgc();
}

void TavriApplication::setAdvancedAgc(bool enabled)
{
    StorageManager::setUseAdvancedAgc(enabled);
    VoiceManager::setAdvancedAgcEnabled(enabled);
}

QString TavriApplication::currentTTSVoice() const
{
    return m_audioCuesManager ? m_audioCuesManager->getTTSVoice() : QString();
}

bool TavriApplication::ttsVoicesLoading() const
{
    return m_audioCuesManager && m_audioCuesManager->ttsVoicesLoading();
}

QStringList TavriApplication::chatColors() const
{
    QStringList colors;
    if (m_styleManager) {
        for (const QColor &color : m_styleManager->getChatColors())
            colors.append(color.name());
    }
    return colors;
}

void TavriApplication::copyChannelLinkToClipboard(Conversation *conversation)
{
    TavriIdentityRealmUser *identity = LocalUser::getLocalUser(this)->tavriidentity();
    if (!conversation || !identity || !m_voiceManager) {
        qDebug() << "TavriApplication::copyChannelLinkToClipboard"
                 << "no channel or not signed in";
        return;
    }
    // Every value is percent-encoded, so no identifier can add or change a
    // field of the link.
    const auto encoded = [](const QString &value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); };
    const QString longLink = m_voiceManager->downloadServer() + QStringLiteral("/clink/?s=")
                             + encoded(identity->getUid()) + QStringLiteral("&u=")
                             + encoded(conversation->getChannelUID()) + QStringLiteral("&p=")
                             + encoded(conversation->getSipURI());
    // The long link serves at once; the short one replaces it when the
    // shortener answers.
    copyTextToClipboard(longLink);
    LinkShortener *shortener = LinkShortener::create(QUrl(longLink, QUrl::StrictMode), this);
    connect(shortener, &LinkShortener::linkShortened, this, &TavriApplication::onLinkShortened);
    connect(shortener, &LinkShortener::completed, shortener, &QObject::deleteLater);
}

void TavriApplication::copyTextToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QStringList TavriApplication::getAvailableTTSVoices() const
{
    return m_audioCuesManager ? m_audioCuesManager->getAvailableTTSVoices() : QStringList();
}

void TavriApplication::setTTSVoice(const QString &voiceDisplayName)
{
    if (!m_audioCuesManager)
        return;
    StorageManager::getInstance()->setSettingsValue(QStringLiteral("settingsTTSvoice"), voiceDisplayName);
    m_audioCuesManager->setTTSVoice(voiceDisplayName);
}

QStringList TavriApplication::getAvailableStyles() const
{
    return StyleManager::getAvailableStyles();
}

QString TavriApplication::getCurrentStyleName() const
{
    return StyleManager::getCurrentStyleName();
}

void TavriApplication::setStyle(const QString &styleName)
{
    if (!StyleManager::setStyle(styleName)) {
        qDebug() << "TavriApplication::setStyle"
                 << "style refused:" << styleName;
        return;
    }
    StorageManager::getInstance()->setSettingsValueForMachine(StorageManager::SettingsKeySkinSelected, styleName);
}

void TavriApplication::toggleStyle()
{
    m_unstyled = !m_unstyled;
    const QString name = m_unstyled ? QStringLiteral("Unstyled") : StyleManager::defaultStyleName();
    const bool applied = StyleManager::setStyle(name);
    qDebug() << "TavriApplication::toggleStyle" << name << (applied ? "applied" : "not available");
}

RenderDeviceModel *TavriApplication::getRenderDevices() const
{
    return m_voiceManager ? m_voiceManager->renderDevices() : nullptr;
}

CaptureDeviceModel *TavriApplication::getCaptureDevices() const
{
    return m_voiceManager ? m_voiceManager->captureDevices() : nullptr;
}

void TavriApplication::setCaptureDeviceByIndex(int index)
{
    CaptureDeviceModel *devices = getCaptureDevices();
    if (!devices)
        return;
    const QString deviceId = devices->getDeviceIdByRow(index);
    StorageManager::getInstance()->setSettingsValue(QStringLiteral("settingsPreferredAudioInputDevice"), deviceId);
    devices->setCurrentDeviceById(deviceId);
}

void TavriApplication::setRenderDeviceByIndex(int index)
{
    RenderDeviceModel *devices = getRenderDevices();
    if (!devices)
        return;
    const QString deviceId = devices->getDeviceIdByRow(index);
    StorageManager::getInstance()->setSettingsValue(QStringLiteral("settingsPreferredAudioOutputDevice"), deviceId);
    devices->setCurrentDeviceById(deviceId);
}

void TavriApplication::setAecEnabled(bool value)
{
    VoiceManager::setAecEnabled(value);
}

void TavriApplication::setAgcEnabled(bool value)
{
    VoiceManager::setAgcEnabled(value);
}

void TavriApplication::setVadEnabled(bool value)
{
    VoiceManager::setVadEnabled(value);
}

QString TavriApplication::keyName(int virtualKey)
{
    switch (virtualKey) {
    case 1:
        return QStringLiteral("LMouse");
    case 2:
        return QStringLiteral("RMouse");
    case 4:
        return QStringLiteral("MMouse");
    case 5:
        return QStringLiteral("XButton1");
    case 6:
        return QStringLiteral("XButton2");
    case 16:
        return QStringLiteral("Shift");
    case 17:
        return QStringLiteral("Ctrl");
    case 18:
        return QStringLiteral("Alt");
    case 91:
        return QStringLiteral("LWin");
    case 92:
        return QStringLiteral("RWin");
    case 93:
        return QStringLiteral("Apps");
    case 160:
        return QStringLiteral("LShift");
    case 161:
        return QStringLiteral("RShift");
    case 162:
        return QStringLiteral("LCtrl");
    case 163:
        return QStringLiteral("RCtrl");
    case 164:
        return QStringLiteral("LAlt");
    case 165:
        return QStringLiteral("RAlt");
    case 347:
        return QStringLiteral("Start");
    default:
        return QString();
    }
}

QString TavriApplication::getKeySequenceString(QList<int> qtKeyCodes, QList<int> nativeVKeyCodes)
{
    return keySequenceText(qtKeyCodes, nativeVKeyCodes);
}

QString TavriApplication::keySequenceText(const QList<int> &qtKeyCodes, const QList<int> &nativeVKeyCodes)
{
    // A push-to-talk combination has at most four keys; more are ignored.
    const int kMaximumKeys = 4;
    QStringList names;
    QList<int> otherKeys;
    const int count = qMin(qtKeyCodes.size(), kMaximumKeys);
    for (int i = 0; i < count; ++i) {
        // Modifiers and mouse buttons get the names of the virtual key, which
        // tell left from right; any other key is named by Qt below.
        QString name = keyName(nativeVKeyCodes.value(i, 0));
        if (name.isEmpty()) {
            switch (qtKeyCodes.at(i)) {
            case Qt::Key_Shift:
                name = QStringLiteral("Shift");
                break;
            case Qt::Key_Control:
                name = QStringLiteral("Ctrl");
                break;
            case Qt::Key_Meta:
                name = QStringLiteral("Meta");
                break;
            case Qt::Key_Alt:
                name = QStringLiteral("Alt");
                break;
            default:
                otherKeys.append(qtKeyCodes.at(i));
                break;
            }
        }
        if (!name.isEmpty())
            names.append(name);
    }
    if (!otherKeys.isEmpty()) {
        const QKeySequence sequence(otherKeys.value(0), otherKeys.value(1), otherKeys.value(2), otherKeys.value(3));
        const QString text = sequence.toString(QKeySequence::NativeText);
        if (!text.isEmpty())
            names.append(text);
    }
    return names.join(QLatin1Char('+'));
}

void TavriApplication::setTtsVolume(ushort volume)
{
    if (m_audioCuesManager)
        m_audioCuesManager->setVolume(volume);
}

ushort TavriApplication::getTtsVolume()
{
    return m_audioCuesManager ? m_audioCuesManager->getVolume() : 0;
}

void TavriApplication::stopTts()
{
    if (m_audioCuesManager)
        m_audioCuesManager->stopSpeaking();
}

void TavriApplication::renderFileToSpeaker(const QString &filename)
{
    if (m_voiceManager)
        m_voiceManager->renderFileToSpeaker(filename);
}

void TavriApplication::startCaptureTest(bool forHeadphones)
{
    if (m_voiceManager)
        m_voiceManager->startCaptureTest(forHeadphones);
}

void TavriApplication::stopCaptureTest()
{
    if (m_voiceManager)
        m_voiceManager->stopCaptureTest();
    m_micEnergy = 0.0;
    emit micEnergyChanged(0);
}

void TavriApplication::startRenderTest()
{
    if (m_voiceManager)
        m_voiceManager->startRenderTest();
}

void TavriApplication::stopRenderTest()
{
    if (m_voiceManager)
        m_voiceManager->stopRenderTest();
    m_speakerEnergy = 0.0;
    emit speakerEnergyChanged(0);
}

int TavriApplication::getDefaultVadSensitivity()
{
    return m_voiceManager ? m_voiceManager->getDefaultVadSensitivity() : 0;
}

int TavriApplication::getDefaultVadNoiseFloor()
{
    return m_voiceManager ? m_voiceManager->getDefaultVadNoiseFloor() : 0;
}

int TavriApplication::getDefaultMicLevel()
{
    return m_voiceManager ? m_voiceManager->getDefaultMicLevel() : 0;
}

int TavriApplication::getDefaultSpeakerLevel()
{
    return m_voiceManager ? m_voiceManager->getDefaultSpeakerLevel() : 0;
}

QString TavriApplication::capitalizeFirstLetter(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

void TavriApplication::activateParentById(int nParentWindowId)
{
    if (nParentWindowId == 1) {
        if (QQuickView *window = m_findUsers ? m_findUsers->getFindWindow() : nullptr)
            window->raise();
        return;
    }
    if (nParentWindowId == 2 || !mainFrame())
        return;
    mainFrame()->raise();
    mainFrame()->requestActivate();
}

void TavriApplication::requestJoinConversation(const QString &sipURI)
{
    Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(sipURI);
    if (!conversation) {
        qDebug() << "TavriApplication::requestJoinConversation"
                 << "no conversation found..." << sipURI;
        return;
    }
    conversation->requestJoinConversation(QString());
}

void TavriApplication::requestJoinConversation(const QString &realmID, const QString &conversationID)
{
    LocalUser *user = m_localUser;
    if (!user) {
        qDebug() << "TavriApplication::requestJoinConversation"
                 << "local user doesn't exist yet";
        return;
    }
    Tavri::IdentityRealmInterface *realm =
        m_identityRealmManager ? m_identityRealmManager->getIdentityRealm(realmID) : nullptr;
    if (!realm) {
        qDebug() << "TavriApplication::requestJoinConversation"
                 << "identity realm not available..." << realmID;
        return;
    }
    Tavri::RealmUserInterface *identity = user->getLocalUserIdentity(realm);
    if (!identity) {
        qDebug() << "TavriApplication::requestJoinConversation"
                 << "local user not logged into identity realm..." << realmID;
        return;
    }
    realm->requestJoinConversation(conversationID, identity->getUid(), QString());
}

void TavriApplication::showUserProfileByURI(const QString &userURI)
{
    if (userURI.isEmpty()) {
        qDebug() << "TavriApplication::showUserProfileByURI"
                 << "no user";
        return;
    }
    if (Tavri::RealmUserInterface *user = TavriIdentityRealm::getInstance()->requestUserInfoUpdateByURI(userURI))
        user->showUserDetails();
}

int TavriApplication::getMousePositionX()
{
    return QCursor::pos().x();
}

int TavriApplication::getMousePositionY()
{
    return QCursor::pos().y();
}

Qt::CursorShape TavriApplication::setCursorShape(Qt::CursorShape cursorShape)
{
    const Qt::CursorShape previous = overrideCursor() ? overrideCursor()->shape() : Qt::ArrowCursor;
    if (m_cursorOverridden)
        changeOverrideCursor(QCursor(cursorShape));
    else
        setOverrideCursor(QCursor(cursorShape));
    m_cursorOverridden = true;
    return previous;
}

void TavriApplication::restoreCursorShape()
{
    if (!m_cursorOverridden)
        return;
    restoreOverrideCursor();
    m_cursorOverridden = false;
}

QString TavriApplication::readFileContents(const QString &filename, bool showLinks)
{
    QFile file(filename);
    const bool exists = file.exists();
    const bool opened = exists && file.open(QIODevice::ReadOnly);
    if (!opened) {
        qDebug() << "TavriApplication::readFileContents" << filename << "exists:" << exists << "opened:" << opened;
        return QString();
    }
    const QString text = QString::fromUtf8(file.readAll());
    return showLinks ? linkify(text) : text;
}

void TavriApplication::showRealmUserProfile(const QString &realmID, const QString &userUUID)
{
    Tavri::IdentityRealmInterface *realm =
        m_identityRealmManager ? m_identityRealmManager->getIdentityRealm(realmID) : nullptr;
    if (!realm || userUUID.isEmpty()) {
        qDebug() << "TavriApplication::showRealmUserProfile"
                 << "no realm or user" << realmID << userUUID;
        return;
    }
    if (Tavri::RealmUserInterface *user = realm->getRealmUser(userUUID))
        user->showUserDetails();
}

void TavriApplication::requestConversation(const QString &sipURI)
{
    if (sipURI.isEmpty()) {
        qDebug() << "TavriApplication::requestConversation"
                 << "no user";
        return;
    }
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    Tavri::RealmUserInterface *user = realm->requestUserInfoUpdateByURI(sipURI);
    if (!user)
        return;
    requestConversation(realm->realmID(), user->getUid());
}

void TavriApplication::requestConversation(const QString &realmID, const QString &userUUID)
{
    Tavri::IdentityRealmInterface *realm =
        m_identityRealmManager ? m_identityRealmManager->getIdentityRealm(realmID) : nullptr;
    if (!realm || userUUID.isEmpty()) {
        qDebug() << "TavriApplication::requestConversation"
                 << "no realm or user" << realmID << userUUID;
        return;
    }
    TavriIdentityRealm *builtIn = TavriIdentityRealm::getInstance();
    if (realm != static_cast<Tavri::IdentityRealmInterface *>(builtIn))
        return;
    auto *user = qobject_cast<TavriIdentityRealmUser *>(
        realm->getRealmUser(userUUID) ? realm->getRealmUser(userUUID)->getQObject() : nullptr);
    if (!user || user->getSipURI().isEmpty()) {
        qDebug() << "TavriApplication::requestConversation"
                 << "user has no address" << userUUID;
        return;
    }
    requestJoinConversation(realmID, user->getSipURI());
}

void TavriApplication::leaveAllVoiceConversations()
{
    if (!m_localUser)
        return;
    ConversationList *conversations = m_localUser->getConversations();
    for (int i = 0; i < conversations->count(); ++i) {
        Conversation *conversation = conversations->at(i);
        if (conversation && !conversation->getOstrelSessionHandle(true).isEmpty()
            && conversation->getVoiceState() == Conversation::VoiceEnabled)
            conversation->requestLeaveConversation(false);
    }
}

bool TavriApplication::isTavriInAccessList()
{
    return true;
}

QString TavriApplication::decorate(const QString &text, const QString &highlight)
{
    if (highlight.isEmpty())
        return text;
    // The term is searched as typed, not as a pattern. The look-ahead skips
    // matches inside tag markup and in an element's text right before its
    // closing tag, so the markup of the text stays intact.
    const QRegularExpression pattern(QStringLiteral("(") + QRegularExpression::escape(highlight)
                                         + QStringLiteral(")(?![^<]*>|[^<>]*</)"),
                                     QRegularExpression::CaseInsensitiveOption);
    QString decorated = text;
    return decorated.replace(pattern, QStringLiteral("<font color=\"red\">\\1</font>"));
}

QVariantList TavriApplication::getChatLogFileList(const QString &realmID, const QString &userUUID)
{
    qDebug() << "TavriApplication::getChatLogFileList" << realmID << userUUID;
    // Only the built-in realm keeps chat logs.
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    if (realmID.isEmpty() || realmID != realm->realmID())
        return QVariantList();
    Tavri::RealmUserInterface *user = realm->getRealmUser(userUUID);
    auto *tavriUser = user ? qobject_cast<TavriIdentityRealmUser *>(user->getQObject()) : nullptr;
    if (!tavriUser || tavriUser->getSipURI().isEmpty())
        return QVariantList();
    Conversation *conversation = realm->getConversation(tavriUser->getSipURI());
    if (!conversation)
        return QVariantList();
    qDebug() << "returning log file list for" << conversation->getDisplayName();
    return conversation->getChatLogFileList();
}
