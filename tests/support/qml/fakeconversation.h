#pragma once

// The double of a conversation that windows and menus reach as
// `conversationRef` or as a row's conversation: its address, name, states and
// participants, and a record of every call made on it. The standins test
// holds it to Conversation.
//
// Each call lands in the double's own `log` as its name and arguments, as the
// window made it (`requestDelete|true`, `muteUser|Ann|false`). Made with a
// shared log, the double copies every call there as well, behind its display
// name (`Lobby.requestDelete`), so that a test of many doubles reads one log.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include "calllog.h"

namespace tavritest {

class FakeConversation : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sipURI MEMBER m_sipURI CONSTANT)
    Q_PROPERTY(QString displayName MEMBER m_displayName CONSTANT)
    Q_PROPERTY(int joinState MEMBER m_joinState NOTIFY changed)
    Q_PROPERTY(bool isFavorite READ isFavorite WRITE setIsFavorite NOTIFY changed)
    Q_PROPERTY(bool isOwned MEMBER m_isOwned NOTIFY changed)
    Q_PROPERTY(bool isPrivate MEMBER m_isPrivate NOTIFY changed)
    Q_PROPERTY(bool isPermanent MEMBER m_isPermanent NOTIFY isPermanentChanged)
    Q_PROPERTY(bool localUserIsModerator MEMBER m_moderates NOTIFY changed)
    Q_PROPERTY(QObject *participants MEMBER m_participants CONSTANT)

public:
    explicit FakeConversation(const QString &displayName, const QString &sipURI = QString(), QObject *parent = nullptr)
        : QObject(parent)
        , m_sipURI(sipURI)
        , m_displayName(displayName)
    {
        setObjectName(displayName);
    }
    FakeConversation(CallLog *shared, const QString &sipURI, const QString &displayName, QObject *parent = nullptr)
        : FakeConversation(displayName, sipURI, parent)
    {
        log.shareWith(shared, displayName + QLatin1Char('.'));
    }

    CallLog log;
    QVariantList logFiles;

    bool isFavorite() const { return m_isFavorite; }
    void setIsFavorite(bool value)
    {
        log.record("isFavorite", {value});
        m_isFavorite = value;
        emit changed();
    }
    void setState(int joinState, bool favorite, bool owned, bool isPrivate, bool moderates, bool permanent = true)
    {
        if (permanent != m_isPermanent) {
            m_isPermanent = permanent;
            emit isPermanentChanged(permanent);
        }
        m_joinState = joinState;
        m_isFavorite = favorite;
        m_isOwned = owned;
        m_isPrivate = isPrivate;
        m_moderates = moderates;
        emit changed();
    }
    void setParticipants(QObject *participants) { m_participants = participants; }

    Q_INVOKABLE void requestJoinConversation() { log.record("requestJoinConversation"); }
    Q_INVOKABLE void requestLeaveConversation(bool force) { log.record("requestLeaveConversation", {force}); }
    Q_INVOKABLE void showConversationDetails() { log.record("showConversationDetails"); }
    Q_INVOKABLE void showEditProperties() { log.record("showEditProperties"); }
    // Both forms the real method takes, each recorded as it was called.
    Q_INVOKABLE void requestDelete() { log.record("requestDelete"); }
    Q_INVOKABLE void requestDelete(bool confirm) { log.record("requestDelete", {confirm}); }
    Q_INVOKABLE void muteAll() { log.record("muteAll"); }
    Q_INVOKABLE void unmuteAll() { log.record("unmuteAll"); }
    Q_INVOKABLE void muteUser(QObject *user, bool everyone = false)
    {
        log.record("muteUser", {QVariant::fromValue(user), everyone});
    }
    Q_INVOKABLE void unmuteUser(QObject *user, bool everyone = false)
    {
        log.record("unmuteUser", {QVariant::fromValue(user), everyone});
    }
    Q_INVOKABLE void kickUser(QObject *user) { log.record("kickUser", {QVariant::fromValue(user)}); }
    Q_INVOKABLE void banUser(QObject *user) { log.record("banUser", {QVariant::fromValue(user)}); }
    Q_INVOKABLE void addModeratorship(QObject *user) { log.record("addModeratorship", {QVariant::fromValue(user)}); }
    Q_INVOKABLE void removeModeratorship(QObject *user)
    {
        log.record("removeModeratorship", {QVariant::fromValue(user)});
    }
    Q_INVOKABLE void removeInvitedUser(const QString &uri) { log.record("removeInvitedUser", {uri}); }
    Q_INVOKABLE QVariantList getChatLogFileList() { return logFiles; }

signals:
    void changed();
    void isPermanentChanged(bool isPermanent);

private:
    QString m_sipURI;
    QString m_displayName;
    int m_joinState = 0;
    bool m_isFavorite = false;
    bool m_isOwned = false;
    bool m_isPrivate = false;
    bool m_isPermanent = true;
    bool m_moderates = false;
    QObject *m_participants = nullptr;
};

} // namespace tavritest
