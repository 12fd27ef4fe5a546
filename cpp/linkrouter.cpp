// LinkRouter: the queue of "tavri:" links and what each kind of link does.
// The log lines keep the names they have always had, which people and tools
// search the logs for, and the texts keep the application's translation
// context, under which they are translated.

#include "linkrouter.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>
#include <QUrlQuery>

#include "conversation.h"
#include "localuser.h"
#include "logging.h"
#include "socialmanager.h"
#include "storagemanager.h"
#include "tavriidentityrealm.h"
#include "tavriidentityrealmuser.h"
#include "voicemanager.h"

namespace {

// Links waiting for the sign-in; later ones are dropped.
const int kMaxQueuedLinks = 100;

} // namespace

LinkRouter::LinkRouter(Services services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
}

void LinkRouter::queueLink(const QString &link)
{
    // Any local process of the user can send messages: a flood of links
    // while signed out must not grow the queue without end.
    if (m_queue.size() >= kMaxQueuedLinks) {
        qWarning().noquote() << "TavriApplication::queueTavriLink - queue full, link dropped:" << cutForLog(link, 256);
        return;
    }
    m_queue.append(link);
}

bool LinkRouter::isOwnChannelAddress(const QString &uri, const QString &domain)
{
    // One at sign and then exactly the voice service's domain, to the very
    // end: an address that names another host after it is not a channel of
    // this service. The channel's name holds no blank, quote or angle
    // bracket, so the address can stand in a chat line's link.
    if (domain.isEmpty())
        return false;
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("sip:confctl-[^@\\s\"'<>]+@%1").arg(QRegularExpression::escape(domain))));
    return pattern.match(uri).hasMatch();
}

void LinkRouter::joinChannelFromLink(const QString &uri)
{
    TavriIdentityRealm *realm = TavriIdentityRealm::getInstance();
    if (!realm)
        return;
    // Joined only with its details: a join before them opens a window with
    // no name or welcome text, and the favourite would name no channel.
    realm->withChannelDetails(
        uri, [](Conversation *conversation) { joinKnownChannelFromLink(conversation); },
        [this](bool unreachable) {
            emit alertRequested(
                unreachable ? QCoreApplication::translate(
                    "TavriApplication", "The Tavri service could not be reached to join the channel of this link. "
                                        "Please try the link again later.")
                            : QCoreApplication::translate("TavriApplication",
                                                          "The channel of this link does not exist or was deleted."));
        });
}

void LinkRouter::joinKnownChannelFromLink(Conversation *conversation)
{
    if (!conversation)
        return;
    conversation->requestJoinConversation(QString(), false);
    if (!conversation->getChannelUID().isEmpty())
        conversation->setIsFavorite(true, false);
}

void LinkRouter::handleNextLink()
{
    // A link's handling can spin a nested event loop (a dialog, a blocking
    // request) that calls in here again. The re-entered call must neither
    // wait for the outer one (it never finishes then) nor interleave with
    // it: it leaves a mark, and the outer call posts one more run on its way
    // out.
    if (m_busy) {
        m_runAgain = true;
        return;
    }
    m_busy = true;
    const auto done = qScopeGuard([this] {
        m_busy = false;
        if (m_runAgain) {
            m_runAgain = false;
            QMetaObject::invokeMethod(this, &LinkRouter::handleNextLink, Qt::QueuedConnection);
        }
    });

    if (m_queue.isEmpty())
        return;
    if (m_services.localUser()->getLoginState() != LocalUser::LoggedIn)
        return;
    handleLink(m_queue.takeFirst());
}

void LinkRouter::handleLink(QString link)
{
    qDebug().noquote() << "handleTavriLinkRequest with startup arg" << cutForLog(link);
    const QString scheme = QStringLiteral("tavri:");
    if (link.startsWith(scheme))
        link.remove(scheme);

    QString basePath = link;
    QString inviteUID;
    QList<QPair<QString, QString>> queryItems;
    const int question = link.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        basePath = link.left(question);
        const QUrlQuery query(link.mid(question + 1));
        queryItems = query.queryItems(QUrl::FullyDecoded);
        for (const auto &item : qAsConst(queryItems)) {
            if (item.first == QLatin1String("i"))
                inviteUID = item.second;
        }
    }
    qDebug().noquote() << "handleTavriLinkRequest - basepath =" << cutForLog(basePath);
    QStringList loggedItems;
    for (const auto &item : qAsConst(queryItems))
        loggedItems.append(item.first + QLatin1Char('=') + item.second);
    qDebug().noquote() << "handleTavriLinkRequest - queryargs =" << cutForLog(loggedItems.join(QLatin1Char('&')));

    const QString category = QStringLiteral("StartupLink");
    VoiceManager *voice = m_services.voice();
    QSocialManager *social = m_services.social();
    const QString domain = voice ? voice->domain() : QString();

    static const QRegularExpression channel(QRegularExpression::anchoredPattern(QStringLiteral("([0-9]+)_(.*)")));
    QRegularExpressionMatch match = channel.match(basePath);
    if (match.hasMatch() && isOwnChannelAddress(match.captured(2), domain)) {
        const QString uri = match.captured(2);
        qDebug() << "Requesting join channel via link..." << uri;
        const bool enabled =
            StorageManager::getInstance()->getSettingsValue(StorageManager::SettingsKeyJoinChWithHyperlink).toBool();
        if (enabled) {
            joinChannelFromLink(uri);
            emit eventTrackRequested(category, QStringLiteral("JoinChannel"), QStringList());
        } else {
            emit alertRequested(QCoreApplication::translate(
                "TavriApplication", "Join channel via hyperlink is disabled in general settings"));
            emit eventTrackRequested(category, QStringLiteral("JoinChannelBlocked"), QStringList());
        }
        return;
    }

    static const QRegularExpression thirdParty(
        QRegularExpression::anchoredPattern(QStringLiteral("TP-([a-zA-Z0-9_]+)-([a-zA-Z0-9_]+)-([a-zA-Z0-9_]+)")));
    static const QRegularExpression exitThirdParty(
        QRegularExpression::anchoredPattern(QStringLiteral("EC-([a-zA-Z0-9_]+)-([a-zA-Z0-9_]+)-([a-zA-Z0-9_]+)")));
    static const QRegularExpression addFriend(
        QRegularExpression::anchoredPattern(QStringLiteral("AB-([a-zA-Z0-9_]+)")));
    static const QRegularExpression addFavorite(
        QRegularExpression::anchoredPattern(QStringLiteral("AF-([a-zA-Z0-9_]+)")));

    match = thirdParty.match(basePath);
    if (match.hasMatch()) {
        if (social)
            social->requestThirdPartyChannelForUser(match.captured(1), match.captured(2), match.captured(3));
        emit eventTrackRequested(category, QStringLiteral("JoinThirdPartyChannel"), QStringList());
        return;
    }
    if (exitThirdParty.match(basePath).hasMatch()) {
        qWarning() << "TavriApplication - parsing startup request on login - ignoring deprecated link format - exit "
                      "third party channel";
        emit eventTrackRequested(category, QStringLiteral("LeaveThirdPartyChannel"), QStringList());
        return;
    }
    match = addFriend.match(basePath);
    if (match.hasMatch()) {
        const QString friendUID = match.captured(1);
        TavriIdentityRealmUser *identity = m_services.localUser()->tavriidentity();
        if (identity && identity->getUid() == friendUID) {
            emit alertRequested(QCoreApplication::translate("TavriApplication", "Cannot add yourself as a friend"));
        } else {
            if (social)
                social->requestChangeFriend(friendUID, true, inviteUID);
            emit notificationRequested(QCoreApplication::translate("TavriApplication", "You have added a friend"));
        }
        emit eventTrackRequested(category, QStringLiteral("AddFriend"), QStringList());
        return;
    }
    match = addFavorite.match(basePath);
    if (match.hasMatch()) {
        if (social)
            social->requestChangeChannelFavorite(match.captured(1), true, inviteUID);
        emit eventTrackRequested(category, QStringLiteral("AddFavoriteChannel"), QStringList());
        return;
    }
    if (basePath == QLatin1String("EA")) {
        qWarning() << "TavriApplication - parsing startup request on login - ignoring deprecated link format - exit "
                      "all channels";
        emit eventTrackRequested(category, QStringLiteral("ExitChannels"), QStringList());
        return;
    }
    const QString ephemeral = QStringLiteral("JT-");
    const QString ephemeralURI = basePath.mid(ephemeral.size());
    // Join links travel in chat lines and web pages: only a channel of the
    // voice service's own domain is joined, never a call to a user or a
    // channel elsewhere.
    if (basePath.startsWith(ephemeral) && isOwnChannelAddress(ephemeralURI, domain)) {
        Conversation *conversation = TavriIdentityRealm::getInstance()->getConversation(ephemeralURI);
        if (conversation && conversation->getIsJoined()) {
            qDebug() << "TavriApplication::handleTavriLinkRequest"
                     << "already joined to ephemeral" << ephemeralURI;
            conversation->requestJoinConversation(QString(), false);
        } else {
            qDebug() << "TavriApplication::handleTavriLinkRequest"
                     << "joining ephemeral channel" << ephemeralURI;
            if (voice)
                voice->requestJoinChannel(ephemeralURI, QString(), true);
        }
        return;
    }
    qWarning().noquote() << "TavriApplication - parsing startup request on login - unknown link format..."
                         << cutForLog(link);
    emit eventTrackRequested(QStringLiteral("Error"), QStringLiteral("StartupArgUnknownFormat"),
                             QStringList{QStringLiteral("a:") + cutForLog(link)});
    // The person clicked it and waits for something to happen. The link's
    // text is not repeated: it may come from anyone.
    emit alertRequested(QCoreApplication::translate(
        "TavriApplication", "This Tavri link could not be opened. It may be mistyped or incomplete."));
}
