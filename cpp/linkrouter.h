#pragma once

// LinkRouter: the queue of "tavri:" links and what each kind of link does.
//
// Links come from the command line and from a second start of the program;
// they wait in a bounded queue until the local user is signed in, and are
// then handled one per call of handleNextLink(): joining a channel of the
// voice service's own domain, adding a friend or a favourite channel, or a
// third-party channel request. What the router cannot do itself (an alert,
// a notification balloon, a usage event) it asks for through its signals,
// which the application connects.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Conversation;
class LocalUser;
class QSocialManager;
class VoiceManager;

class LinkRouter : public QObject
{
    Q_OBJECT

public:
    // The services are read at each use: they are made after the router and
    // may be replaced (tests hand the application services of their own).
    struct Services {
        std::function<VoiceManager *()> voice;
        std::function<QSocialManager *()> social;
        std::function<LocalUser *()> localUser;
    };

    explicit LinkRouter(Services services, QObject *parent = nullptr);

    // The links waiting, oldest first.
    QStringList queuedLinks() const { return m_queue; }
    // Appends a link to the queue; a link beyond the queue's bound is
    // dropped, with one log line.
    void queueLink(const QString &link);
    // Handles the oldest queued link, at most one per call, and only while
    // the local user is logged in (the link waits otherwise). A call
    // re-entered through a nested event loop is put off until the running
    // one ends.
    void handleNextLink();

    // True when `uri` is a channel address ("sip:confctl-...") on `domain`.
    static bool isOwnChannelAddress(const QString &uri, const QString &domain);

signals:
    void alertRequested(const QString &message);
    // A notification balloon for the signed-in user.
    void notificationRequested(const QString &message);
    // A usage event; each parameter "key:value".
    void eventTrackRequested(const QString &category, const QString &label, const QStringList &params);

private:
    // Acts on one link (with or without its "tavri:").
    void handleLink(QString link);
    // Joins the channel of a link and makes it a favourite once its details
    // are known, asking the web service for them first when they are not;
    // a channel the service does not know, or a service that cannot be
    // reached, is told to the person instead.
    void joinChannelFromLink(const QString &uri);
    static void joinKnownChannelFromLink(Conversation *conversation);

    Services m_services;
    QStringList m_queue;
    // handleNextLink is running; a call re-entered meanwhile sets
    // m_runAgain instead.
    bool m_busy = false;
    bool m_runAgain = false;
};
