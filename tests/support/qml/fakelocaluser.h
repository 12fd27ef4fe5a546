#pragma once

// The recording double of the signed-in person that windows reach as
// "localUser": what the QML tests give a window in place of LocalUser. The
// requests a window makes land in `log`; values are public members a test
// sets before it loads the window, and the helpers below emit the changes
// the program announces. The standins test holds it to LocalUser.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include "calllog.h"

namespace tavritest {

class FakeLocalUser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int loginState MEMBER m_loginState NOTIFY loginStateChanged)
    Q_PROPERTY(QString uuid MEMBER m_uuid NOTIFY uuidChanged)
    Q_PROPERTY(QString sipURI MEMBER m_sipURI NOTIFY sipURIChanged)
    Q_PROPERTY(QString displayName MEMBER m_displayName NOTIFY displayNameChanged)
    Q_PROPERTY(QString userName MEMBER m_userName NOTIFY displayNameChanged)
    Q_PROPERTY(QString customDisplayName MEMBER m_customDisplayName NOTIFY displayNameChanged)
    Q_PROPERTY(QUrl profileImageURI MEMBER m_profileImageURI NOTIFY profileImageURIChanged)
    Q_PROPERTY(QString email MEMBER m_email NOTIFY emailChanged)
    Q_PROPERTY(QString description MEMBER m_description NOTIFY descriptionChanged)
    Q_PROPERTY(QString tagline MEMBER m_tagline NOTIFY taglineChanged)
    Q_PROPERTY(QString location MEMBER m_location NOTIFY locationChanged)
    Q_PROPERTY(int presenceState READ presenceState WRITE setPresenceState NOTIFY presenceStateChanged)
    Q_PROPERTY(QString presenceMessage MEMBER m_presenceMessage NOTIFY presenceMessageChanged)
    Q_PROPERTY(QString onlineStatus MEMBER m_onlineStatus NOTIFY onlineStatusChanged)
    Q_PROPERTY(QString awayStatus MEMBER m_awayStatus NOTIFY awayStatusChanged)
    Q_PROPERTY(QObject *contactGroups MEMBER m_contactGroups CONSTANT)
    Q_PROPERTY(QObject *permanentConversations MEMBER m_permanentConversations CONSTANT)
    Q_PROPERTY(QObject *recentConversations MEMBER m_recentConversations CONSTANT)
    Q_PROPERTY(bool isInChannel MEMBER m_isInChannel NOTIFY isInChannelChanged)
    Q_PROPERTY(QStringList participatingURIs MEMBER m_participatingURIs CONSTANT)
    Q_PROPERTY(QString lastParticipatingURI MEMBER m_lastParticipatingURI CONSTANT)
    Q_PROPERTY(QString lastCallId MEMBER m_lastCallId CONSTANT)
    Q_PROPERTY(QString accessibilityHelpURL MEMBER m_accessibilityHelpURL CONSTANT)
    Q_PROPERTY(
        int speakerVolumeAdjust READ speakerVolumeAdjust WRITE setSpeakerVolumeAdjust NOTIFY speakerVolumeAdjustChanged)
    Q_PROPERTY(int volumeAdjust READ volumeAdjust WRITE setVolumeAdjust NOTIFY volumeAdjustChanged)
    Q_PROPERTY(int vadSensitivity READ vadSensitivity WRITE setVadSensitivity NOTIFY vadSensitivityChanged)
    Q_PROPERTY(int vadNoiseFloor MEMBER m_vadNoiseFloor CONSTANT)
    Q_PROPERTY(int vadHangoverSecs MEMBER m_vadHangoverSecs CONSTANT)

public:
    explicit FakeLocalUser(QObject *parent = nullptr);

    CallLog log;

    int m_loginState = 3;
    QString m_uuid = QStringLiteral("u-1234");
    QString m_sipURI = QStringLiteral("sip:u-me@example.org");
    // As the program shows it by default: the user name in place of the
    // chosen name.
    QString m_displayName = QStringLiteral("ann");
    QString m_userName = QStringLiteral("ann");
    QString m_customDisplayName = QStringLiteral("Ann");
    QUrl m_profileImageURI;
    QString m_email = QStringLiteral("ann@example.test");
    QString m_description = QStringLiteral("About Ann");
    QString m_tagline = QStringLiteral("Hello");
    QString m_location = QStringLiteral("Oslo");
    int m_presenceState = 5;
    QString m_presenceMessage;
    QString m_onlineStatus = QStringLiteral("online");
    QString m_awayStatus = QStringLiteral("away");
    QObject *m_contactGroups = nullptr;
    QObject *m_permanentConversations = nullptr;
    QObject *m_recentConversations = nullptr;
    bool m_isInChannel = false;
    QStringList m_participatingURIs;
    QString m_lastParticipatingURI;
    QString m_lastCallId = QStringLiteral("call-9");
    QString m_accessibilityHelpURL = QStringLiteral("https://help.example.test/ptt");
    int m_speakerVolumeAdjust = 50;
    int m_volumeAdjust = 50;
    int m_vadSensitivity = 40;
    int m_vadNoiseFloor = 576;
    int m_vadHangoverSecs = 2;

    // The writes a window makes are recorded.
    int presenceState() const { return m_presenceState; }
    void setPresenceState(int state);
    int speakerVolumeAdjust() const { return m_speakerVolumeAdjust; }
    void setSpeakerVolumeAdjust(int value);
    int volumeAdjust() const { return m_volumeAdjust; }
    void setVolumeAdjust(int value);
    int vadSensitivity() const { return m_vadSensitivity; }
    void setVadSensitivity(int value);

    // What the program announces.
    void announce(int state, const QString &reason = QString());
    // A value the voice service reports.
    void announceVadSensitivity(int value);
    // The names, picture and presence texts changed all at once.
    void announceProfile();

    // As the program: an empty message stands for the presence's own word.
    Q_INVOKABLE void setPresenceMessage(int presence, const QString &message);
    Q_INVOKABLE void requestProfilePictureUpdate(const QString &url);
    Q_INVOKABLE void requestProfileUpdate(const QString &displayName, const QString &description,
                                          const QString &tagline, const QString &location);
    Q_INVOKABLE void requestReportIssue(const QString &comments, const QString &so, const QString &rc, const QString &c,
                                        const QString &cs, const QStringList &params);
    Q_INVOKABLE void submitIssueReport(const QStringList &details);

    // Friends, channels and notifications.
    Q_INVOKABLE void requestAddFriend(const QString &uri);
    Q_INVOKABLE void requestRemoveFriend(const QString &uri);
    Q_INVOKABLE void requestMarkNotification(const QString &uid, int state);
    Q_INVOKABLE void requestMarkNotification(const QString &uid, int state, bool clicked);
    Q_INVOKABLE void requestMarkAllNotifications(int state);
    Q_INVOKABLE void requestRefreshFriends();
    Q_INVOKABLE void requestRefreshOwnedChannels();
    Q_INVOKABLE void requestRefreshFavorites();

    // Push to talk.
    Q_INVOKABLE void refreshPttSettings();
    // As the program: a lone left or right mouse button is refused.
    Q_INVOKABLE bool isPttKeyComboValid(const QVariantList &keyCodes) const;
    Q_INVOKABLE void setPttKeyCombo(int mode, const QVariantList &keyCodes);

signals:
    void loginStateChanged(int loginState, QString reason);
    void reportIssueSent();
    void reportIssueFailed(const QString &reason);
    void uuidChanged();
    void sipURIChanged();
    void displayNameChanged();
    void profileImageURIChanged();
    void emailChanged();
    void descriptionChanged();
    void taglineChanged();
    void locationChanged();
    void presenceStateChanged();
    void presenceMessageChanged();
    void onlineStatusChanged();
    void awayStatusChanged();
    void isInChannelChanged();
    void speakerVolumeAdjustChanged();
    void volumeAdjustChanged();
    void vadSensitivityChanged();
};

} // namespace tavritest
