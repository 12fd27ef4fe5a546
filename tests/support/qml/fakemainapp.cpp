// The recording double of the application object.

#include "fakemainapp.h"

#include <QRegularExpression>

#include "tavriapplication.h"

namespace tavritest {

FakeMainApp::FakeMainApp(QObject *parent)
    : QObject(parent)
{
}

void FakeMainApp::setAdvancedAgc(bool value)
{
    m_advancedAgc = value;
    log.record(QStringLiteral("advancedAgc"), {value});
}

void FakeMainApp::changeLanguage(const QString &marker)
{
    m_languageUpdatedString = marker;
    emit languageChanged();
}

void FakeMainApp::announceUpdate(const QString &version, const QString &message, const QString &link)
{
    m_availableUpdateVersion = version;
    m_availableUpdateMessage = message;
    m_availableUpdateLink = link;
    emit availableUpdateLinkChanged(link);
    emit availableUpdateMessageChanged(message);
    emit availableUpdateVersionChanged(version);
}

void FakeMainApp::setRenderTestRunning(bool running)
{
    m_renderTestRunning = running;
    emit renderTestRunningChanged(running);
}

void FakeMainApp::setCaptureTestRunning(bool running)
{
    m_captureTestRunning = running;
    emit captureTestRunningChanged(running);
}

void FakeMainApp::announceVoice(const QString &voice)
{
    m_currentTTSVoice = voice;
    emit currentTTSVoiceChanged(voice);
}

void FakeMainApp::finishListing(const QStringList &voices)
{
    m_ttsVoices = voices;
    m_ttsVoicesLoading = false;
    emit ttsVoicesChanged();
    emit ttsVoicesLoadingChanged(false);
}

void FakeMainApp::trackEvent(const QString &category, const QString &label, const QMap<QString, QString> &params)
{
    QStringList details;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        details.append(it.key() + QLatin1Char(':') + it.value());
    trackEvent(category, label, details);
}

void FakeMainApp::trackEvent(const QString &category, const QString &label, const QStringList &params)
{
    log.add(QStringList{QStringLiteral("trackEvent"), category, label} + params);
}

void FakeMainApp::requestLogin(const QString &username, const QString &password)
{
    log.record(QStringLiteral("requestLogin"), {username, password});
}

void FakeMainApp::createAccount(const QString &username, const QString &email, const QString &password)
{
    log.record(QStringLiteral("createAccount"), {username, email, password});
}

void FakeMainApp::checkUsernameAvailability(const QString &username)
{
    log.record(QStringLiteral("checkUsernameAvailability"), {username});
}

void FakeMainApp::requestLogout(QObject *user)
{
    log.record(QStringLiteral("requestLogout"), {QVariant::fromValue(user)});
}

void FakeMainApp::onAppExit()
{
    log.record(QStringLiteral("onAppExit"));
}

void FakeMainApp::showGeneralSettings(int page)
{
    log.record(QStringLiteral("showGeneralSettings"), {page});
}

void FakeMainApp::showAbout()
{
    log.record(QStringLiteral("showAbout"));
}

void FakeMainApp::showTutorial()
{
    log.record(QStringLiteral("showTutorial"));
}

void FakeMainApp::showEditPresenceMessages()
{
    log.record(QStringLiteral("showEditPresenceMessages"));
}

void FakeMainApp::showReportIssue()
{
    log.record(QStringLiteral("showReportIssue"));
}

void FakeMainApp::showReportIssue(const QString &reason)
{
    log.record(QStringLiteral("showReportIssue"), {reason});
}

void FakeMainApp::showHiddenWindow()
{
    log.record(QStringLiteral("showHiddenWindow"));
}

void FakeMainApp::showPostCallSurvey()
{
    log.record(QStringLiteral("showPostCallSurvey"));
}

void FakeMainApp::showCreateChannel(const QString &parentURI)
{
    log.record(QStringLiteral("showCreateChannel"), {parentURI});
}

void FakeMainApp::showFindUsers(int mode, QObject *channel, int inviteMethod, const QString &realmID,
                                const QString &userUUID)
{
    log.record(QStringLiteral("showFindUsers"), {mode, QVariant::fromValue(channel), inviteMethod, realmID, userUUID});
}

void FakeMainApp::showInviteFriendsViaEmail(QObject *channel)
{
    log.record(QStringLiteral("showInviteFriendsViaEmail"), {QVariant::fromValue(channel)});
}

void FakeMainApp::showUserProfileByURI(const QString &uri)
{
    log.record(QStringLiteral("showUserProfileByURI"), {uri});
}

void FakeMainApp::showRealmUserProfile(const QString &realmID, const QString &userUUID)
{
    log.record(QStringLiteral("showRealmUserProfile"), {realmID, userUUID});
}

void FakeMainApp::showChatLog(const QString &filename, const QString &title)
{
    log.record(QStringLiteral("showChatLog"), {filename, title});
}

void FakeMainApp::checkForUpdates()
{
    log.record(QStringLiteral("checkForUpdates"));
}

void FakeMainApp::forceCrash()
{
    log.record(QStringLiteral("forceCrash"));
}

void FakeMainApp::requestConversation(const QString &uri)
{
    log.record(QStringLiteral("requestConversation"), {uri});
}

void FakeMainApp::requestConversation(const QString &realmID, const QString &userUUID)
{
    log.record(QStringLiteral("requestConversation"), {realmID, userUUID});
}

void FakeMainApp::copyChannelLinkToClipboard(QObject *channel)
{
    log.record(QStringLiteral("copyChannelLinkToClipboard"), {QVariant::fromValue(channel)});
}

void FakeMainApp::leaveAllVoiceConversations()
{
    log.record(QStringLiteral("leaveAllVoiceConversations"));
}

QVariantList FakeMainApp::getChatLogFileList(const QString &realmID, const QString &userUUID)
{
    return m_chatLogs.value(realmID + QLatin1Char('/') + userUUID);
}

QString FakeMainApp::decorate(const QString &text, const QString &highlight)
{
    if (highlight.isEmpty())
        return text;
    QString result = text;
    result.replace(QRegularExpression(QLatin1Char('(') + highlight + QStringLiteral(")(?![^<]*>|[^<>]*</)"),
                                      QRegularExpression::CaseInsensitiveOption),
                   QStringLiteral("<font color=\"red\">\\1</font>"));
    return result;
}

void FakeMainApp::startRenderTest()
{
    log.record(QStringLiteral("startRenderTest"));
    setRenderTestRunning(true);
}

void FakeMainApp::stopRenderTest()
{
    log.record(QStringLiteral("stopRenderTest"));
    setRenderTestRunning(false);
}

void FakeMainApp::startCaptureTest(bool forHeadphones)
{
    log.record(QStringLiteral("startCaptureTest"), {forHeadphones});
    setCaptureTestRunning(true);
}

void FakeMainApp::stopCaptureTest()
{
    log.record(QStringLiteral("stopCaptureTest"));
    setCaptureTestRunning(false);
}

void FakeMainApp::setRenderDeviceByIndex(int index)
{
    log.record(QStringLiteral("setRenderDeviceByIndex"), {index});
}

void FakeMainApp::setCaptureDeviceByIndex(int index)
{
    log.record(QStringLiteral("setCaptureDeviceByIndex"), {index});
}

void FakeMainApp::renderFileToSpeaker(const QString &file)
{
    log.record(QStringLiteral("renderFileToSpeaker"), {file});
}

void FakeMainApp::setAecEnabled(bool value)
{
    log.record(QStringLiteral("setAecEnabled"), {value});
}

void FakeMainApp::setAgcEnabled(bool value)
{
    log.record(QStringLiteral("setAgcEnabled"), {value});
}

void FakeMainApp::setVadEnabled(bool value)
{
    log.record(QStringLiteral("setVadEnabled"), {value});
}

void FakeMainApp::copyCallStatsToClipboard()
{
    log.record(QStringLiteral("copyCallStatsToClipboard"));
}

void FakeMainApp::clearCallStats()
{
    log.record(QStringLiteral("clearCallStats"));
}

QString FakeMainApp::getKeySequenceString(QList<int> qtKeyCodes, QList<int> nativeVKeyCodes)
{
    return TavriApplication::keySequenceText(qtKeyCodes, nativeVKeyCodes);
}

void FakeMainApp::setStyle(const QString &name)
{
    log.record(QStringLiteral("setStyle"), {name});
    m_currentStyle = name;
}

void FakeMainApp::initializeLocalization(const QString &locale)
{
    log.record(QStringLiteral("initializeLocalization"), {locale});
}

bool FakeMainApp::isImageValid(const QUrl &file) const
{
    return !file.toString().contains(QLatin1String("broken"));
}

void FakeMainApp::setTTSVoice(const QString &voice)
{
    log.record(QStringLiteral("setTTSVoice"), {voice});
}

} // namespace tavritest
