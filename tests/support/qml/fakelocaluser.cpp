// The recording double of the signed-in person.

#include "fakelocaluser.h"

namespace tavritest {

FakeLocalUser::FakeLocalUser(QObject *parent)
    : QObject(parent)
{
}

void FakeLocalUser::setPresenceState(int state)
{
    log.record(QStringLiteral("presenceState"), {state});
    m_presenceState = state;
    emit presenceStateChanged();
}

void FakeLocalUser::setSpeakerVolumeAdjust(int value)
{
    m_speakerVolumeAdjust = value;
    log.record(QStringLiteral("speakerVolumeAdjust"), {value});
}

void FakeLocalUser::setVolumeAdjust(int value)
{
    m_volumeAdjust = value;
    log.record(QStringLiteral("volumeAdjust"), {value});
}

void FakeLocalUser::setVadSensitivity(int value)
{
    m_vadSensitivity = value;
    log.record(QStringLiteral("vadSensitivity"), {value});
}

void FakeLocalUser::announce(int state, const QString &reason)
{
    m_loginState = state;
    emit loginStateChanged(state, reason);
}

void FakeLocalUser::announceVadSensitivity(int value)
{
    m_vadSensitivity = value;
    emit vadSensitivityChanged();
}

void FakeLocalUser::announceProfile()
{
    emit displayNameChanged();
    emit profileImageURIChanged();
    emit sipURIChanged();
    emit presenceMessageChanged();
    emit onlineStatusChanged();
    emit awayStatusChanged();
}

void FakeLocalUser::setPresenceMessage(int presence, const QString &message)
{
    log.record(QStringLiteral("setPresenceMessage"), {presence, message});
    if (presence == 5) {
        m_onlineStatus = message.isEmpty() ? QStringLiteral("online") : message;
        emit onlineStatusChanged();
    } else if (presence == 2) {
        m_awayStatus = message.isEmpty() ? QStringLiteral("away") : message;
        emit awayStatusChanged();
    }
}

void FakeLocalUser::requestProfilePictureUpdate(const QString &url)
{
    log.record(QStringLiteral("requestProfilePictureUpdate"), {url});
}

void FakeLocalUser::requestProfileUpdate(const QString &displayName, const QString &description, const QString &tagline,
                                         const QString &location)
{
    log.record(QStringLiteral("requestProfileUpdate"), {displayName, description, tagline, location});
}

void FakeLocalUser::requestReportIssue(const QString &comments, const QString &so, const QString &rc, const QString &c,
                                       const QString &cs, const QStringList &params)
{
    log.add(QStringList{QStringLiteral("requestReportIssue"), comments, so, rc, c, cs} + params);
}

void FakeLocalUser::submitIssueReport(const QStringList &details)
{
    log.add(QStringList{QStringLiteral("submitIssueReport")} + details);
}

void FakeLocalUser::requestAddFriend(const QString &uri)
{
    log.record(QStringLiteral("requestAddFriend"), {uri});
}

void FakeLocalUser::requestRemoveFriend(const QString &uri)
{
    log.record(QStringLiteral("requestRemoveFriend"), {uri});
}

void FakeLocalUser::requestMarkNotification(const QString &uid, int state)
{
    log.record(QStringLiteral("requestMarkNotification"), {uid, state});
}

void FakeLocalUser::requestMarkNotification(const QString &uid, int state, bool clicked)
{
    log.record(QStringLiteral("requestMarkNotification"), {uid, state, clicked});
}

void FakeLocalUser::requestMarkAllNotifications(int state)
{
    log.record(QStringLiteral("requestMarkAllNotifications"), {state});
}

void FakeLocalUser::requestRefreshFriends()
{
    log.record(QStringLiteral("requestRefreshFriends"));
}

void FakeLocalUser::requestRefreshOwnedChannels()
{
    log.record(QStringLiteral("requestRefreshOwnedChannels"));
}

void FakeLocalUser::requestRefreshFavorites()
{
    log.record(QStringLiteral("requestRefreshFavorites"));
}

void FakeLocalUser::refreshPttSettings()
{
    log.record(QStringLiteral("refreshPttSettings"));
}

bool FakeLocalUser::isPttKeyComboValid(const QVariantList &keyCodes) const
{
    return !(keyCodes.size() == 1 && (keyCodes.first().toInt() == 1 || keyCodes.first().toInt() == 2));
}

void FakeLocalUser::setPttKeyCombo(int mode, const QVariantList &keyCodes)
{
    log.record(QStringLiteral("setPttKeyCombo"), {mode, QVariant(keyCodes)});
}

} // namespace tavritest
