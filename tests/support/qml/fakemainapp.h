#pragma once

// The recording double of the application object that windows reach as
// "mainApp": what the QML tests give a window in its place. Every operation
// a window asks for lands in `log`; values and answers are public members a
// test sets before it loads the window, and the helpers below emit the
// changes the application announces. The standins test holds it to
// TavriApplication, so a window cannot call here what the program lacks.

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include "calllog.h"

namespace tavritest {

class FakeMainApp : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString languageUpdatedString MEMBER m_languageUpdatedString NOTIFY languageChanged)
    Q_PROPERTY(QString applicationVersion MEMBER m_applicationVersion CONSTANT)
    Q_PROPERTY(QString connectorErrorMessage MEMBER m_connectorErrorMessage NOTIFY connectorErrorMessageChanged)
    Q_PROPERTY(QString availableUpdateVersion MEMBER m_availableUpdateVersion NOTIFY availableUpdateVersionChanged)
    Q_PROPERTY(QString availableUpdateMessage MEMBER m_availableUpdateMessage NOTIFY availableUpdateMessageChanged)
    Q_PROPERTY(QString availableUpdateLink MEMBER m_availableUpdateLink NOTIFY availableUpdateLinkChanged)
    Q_PROPERTY(QString echoChannel MEMBER m_echoChannel CONSTANT)
    Q_PROPERTY(bool trayIconShown MEMBER m_trayIconShown NOTIFY trayIconShownChanged)
    Q_PROPERTY(bool captureTestRunning MEMBER m_captureTestRunning NOTIFY captureTestRunningChanged)
    Q_PROPERTY(bool renderTestRunning MEMBER m_renderTestRunning NOTIFY renderTestRunningChanged)
    Q_PROPERTY(bool micIsActive MEMBER m_micIsActive NOTIFY micIsActiveChanged)
    Q_PROPERTY(bool advancedAgc READ advancedAgc WRITE setAdvancedAgc)
    Q_PROPERTY(int pageId MEMBER m_pageId NOTIFY pageIdChanged)
    Q_PROPERTY(QString imageDirPath MEMBER m_imageDirPath CONSTANT)
    Q_PROPERTY(QString soundsDirPath MEMBER m_soundsDirPath CONSTANT)
    Q_PROPERTY(QStringList ttsVoices MEMBER m_ttsVoices NOTIFY ttsVoicesChanged)
    Q_PROPERTY(bool ttsVoicesLoading MEMBER m_ttsVoicesLoading NOTIFY ttsVoicesLoadingChanged)
    Q_PROPERTY(QString currentTTSVoice MEMBER m_currentTTSVoice NOTIFY currentTTSVoiceChanged)
    Q_PROPERTY(QObject *systemInfo MEMBER m_systemInfo CONSTANT)
    Q_PROPERTY(QObject *captureDevices MEMBER m_captureDevices CONSTANT)
    Q_PROPERTY(QObject *renderDevices MEMBER m_renderDevices CONSTANT)
    Q_PROPERTY(QObject *callStats MEMBER m_callStats CONSTANT)

public:
    explicit FakeMainApp(QObject *parent = nullptr);

    CallLog log;

    // Bumped by a language change, so that every text bound to it re-reads.
    QString m_languageUpdatedString;
    QString m_applicationVersion = QStringLiteral("1.2.3.4");
    QString m_connectorErrorMessage;
    QString m_availableUpdateVersion;
    QString m_availableUpdateMessage;
    QString m_availableUpdateLink;
    QString m_echoChannel = QStringLiteral("sip:confctl-echo@example.org");
    bool m_trayIconShown = true;
    bool m_captureTestRunning = false;
    bool m_renderTestRunning = false;
    bool m_micIsActive = false;
    bool m_advancedAgc = false;
    int m_pageId = 0;
    QString m_imageDirPath = QStringLiteral("/pictures");
    QString m_soundsDirPath = QStringLiteral("/opt/tavri/sounds");
    QStringList m_ttsVoices{QStringLiteral("Alan"), QStringLiteral("Kal"), QStringLiteral("Slt")};
    bool m_ttsVoicesLoading = false;
    QString m_currentTTSVoice = QStringLiteral("Kal");
    QObject *m_systemInfo = nullptr;
    QObject *m_captureDevices = nullptr;
    QObject *m_renderDevices = nullptr;
    QObject *m_callStats = nullptr;
    QStringList m_styles{QStringLiteral("Default"), QStringLiteral("Night")};
    QString m_currentStyle = QStringLiteral("Default");
    // The chat log files of each person, by "<realm id>/<user id>".
    QHash<QString, QVariantList> m_chatLogs;

    bool advancedAgc() const { return m_advancedAgc; }
    void setAdvancedAgc(bool value);

    // What the application announces.
    void changeLanguage(const QString &marker);
    void announceUpdate(const QString &version, const QString &message, const QString &link);
    void setRenderTestRunning(bool running);
    void setCaptureTestRunning(bool running);
    void announceVoice(const QString &voice);
    // The voices listed at last, as the application announces them.
    void finishListing(const QStringList &voices);

    // Both overloads of the program's, and no default: a call the program
    // refuses ("Unable to determine callable overload") fails here too. Each
    // records the category, the label and every detail ("key:value" for a
    // map's entry).
    Q_INVOKABLE void trackEvent(const QString &category, const QString &label, const QMap<QString, QString> &params);
    Q_INVOKABLE void trackEvent(const QString &category, const QString &label, const QStringList &params);

    // Signing in and signing up.
    Q_INVOKABLE void requestLogin(const QString &username, const QString &password);
    Q_INVOKABLE void createAccount(const QString &username, const QString &email, const QString &password);
    Q_INVOKABLE void checkUsernameAvailability(const QString &username);
    Q_INVOKABLE void requestLogout(QObject *user);
    Q_INVOKABLE void onAppExit();

    // Windows the application opens.
    Q_INVOKABLE void showGeneralSettings(int page);
    Q_INVOKABLE void showAbout();
    Q_INVOKABLE void showTutorial();
    Q_INVOKABLE void showEditPresenceMessages();
    Q_INVOKABLE void showReportIssue();
    Q_INVOKABLE void showReportIssue(const QString &reason);
    Q_INVOKABLE void showHiddenWindow();
    Q_INVOKABLE void showPostCallSurvey();
    Q_INVOKABLE void showCreateChannel(const QString &parentURI);
    Q_INVOKABLE void showFindUsers(int mode, QObject *channel, int inviteMethod, const QString &realmID,
                                   const QString &userUUID);
    Q_INVOKABLE void showInviteFriendsViaEmail(QObject *channel);
    Q_INVOKABLE void showUserProfileByURI(const QString &uri);
    Q_INVOKABLE void showRealmUserProfile(const QString &realmID, const QString &userUUID);
    Q_INVOKABLE void showChatLog(const QString &filename, const QString &title);
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void forceCrash();

    // Conversations.
    Q_INVOKABLE void requestConversation(const QString &uri);
    Q_INVOKABLE void requestConversation(const QString &realmID, const QString &userUUID);
    Q_INVOKABLE void copyChannelLinkToClipboard(QObject *channel);
    Q_INVOKABLE void leaveAllVoiceConversations();
    Q_INVOKABLE QVariantList getChatLogFileList(const QString &realmID, const QString &userUUID);
    // Marks each occurrence of the highlight, as the application does; the
    // pattern is the highlight as given, so the caller escapes it first.
    Q_INVOKABLE QString decorate(const QString &text, const QString &highlight);

    // Audio devices and tests.
    Q_INVOKABLE void startRenderTest();
    Q_INVOKABLE void stopRenderTest();
    Q_INVOKABLE void startCaptureTest(bool forHeadphones);
    Q_INVOKABLE void stopCaptureTest();
    Q_INVOKABLE void setRenderDeviceByIndex(int index);
    Q_INVOKABLE void setCaptureDeviceByIndex(int index);
    Q_INVOKABLE void renderFileToSpeaker(const QString &file);
    Q_INVOKABLE void setAecEnabled(bool value);
    Q_INVOKABLE void setAgcEnabled(bool value);
    Q_INVOKABLE void setVadEnabled(bool value);
    Q_INVOKABLE void copyCallStatsToClipboard();
    Q_INVOKABLE void clearCallStats();
    // The program's own naming of key combinations.
    Q_INVOKABLE QString getKeySequenceString(QList<int> qtKeyCodes, QList<int> nativeVKeyCodes);
    Q_INVOKABLE bool isTavriInAccessList() { return true; }

    // Look, language and speech.
    Q_INVOKABLE QStringList getAvailableStyles() const { return m_styles; }
    Q_INVOKABLE QString getCurrentStyleName() const { return m_currentStyle; }
    Q_INVOKABLE void setStyle(const QString &name);
    Q_INVOKABLE void initializeLocalization(const QString &locale);
    // Any picture but one whose name says "broken".
    Q_INVOKABLE bool isImageValid(const QUrl &file) const;
    Q_INVOKABLE void setTTSVoice(const QString &voice);
    Q_INVOKABLE QStringList getAvailableTTSVoices() const { return m_ttsVoices; }

signals:
    void languageChanged();
    void connectorErrorMessageChanged(QString connectorErrorMessage);
    void availableUpdateVersionChanged(const QString &version);
    void availableUpdateMessageChanged(const QString &message);
    void availableUpdateLinkChanged(const QString &link);
    void noUpdateAvailable();
    void updateCheckFoundUpdate();
    void updateCheckFailed();
    void networkStateChanged(bool networkIsAvailable);
    void trayIconShownChanged();
    void captureTestRunningChanged(bool value);
    void renderTestRunningChanged(bool value);
    void micIsActiveChanged(bool micIsActive);
    void pageIdChanged(int pageId);
    void currentTTSVoiceChanged(QString voiceName);
    void ttsVoicesChanged();
    void ttsVoicesLoadingChanged(bool loading);
    void reportIssueShown();
    void postCallSurveyShown();
    void mainFrameRestored();
    void accountCreateFailed(const QString &message, bool networkError);
    void accountCreated();
    void usernameAvailabilityChecked(const QString &response);
};

} // namespace tavritest
