#pragma once

// DevGateway: a local stand-in for the web service, for development and tests.
//
// Answers the client's form posts on "gateway.php" (always HTTP 200 with a JSON
// object; failures are ERR objects), the link shortener and stored pictures,
// keeping accounts, sessions, friends, channels and notifications in a
// DevGatewayStore. Lives on the thread that creates it; the HTTP layer hands it
// each request there. Passwords are hashed and checked on a PasswordHasher's
// threads meanwhile, so that other calls are answered while they are. One line
// per call goes to stdout when logging is on, with passwords, tokens and
// picture data masked.

#include "devgatewaystore.h"
#include "gatewayhttpserver.h"
#include "passwordhasher.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <memory>

struct DevGatewayOptions {
    QString listenAddress = QStringLiteral("127.0.0.1");
    quint16 port = 8088;
    QString domain = QStringLiteral("dev.tavri.test");
    QString databasePath = QStringLiteral("devgateway.sqlite");
    bool seed = false;
    int sessionTtlSeconds = 30 * 24 * 60 * 60; // idle time after which a session ends; 0: never
    // A stalled peer is dropped after this long without a byte. An honest
    // client may pause for seconds between its headers and its body: Qt
    // feeds a request's body to its network thread from the program's main
    // thread, which a busy program holds up.
    int readTimeoutSeconds = 30;
    int bodyTimeoutSeconds = 60;        // a whole request body must arrive within this long
    int headerTimeoutSeconds = 10;      // a request's header section must arrive within this long
    int maxConnections = 1024;          // connections served at once
    int maxConnectionsPerAddress = 256; // of those, from one address (all of 127.0.0.0/8 is one)
    int maxStoredEvents = 10000;        // analytics events kept, the oldest dropped; 0: all
    QString offerVersion, offerLink;
    QList<QPair<QString, QString>> settingsOverrides;
    bool analytics = true;
    int voiceWorldPort = -1; // the shared voice world's loopback port; -1: none, 0: any free one
    bool logCalls = true;
    // PBKDF2 rounds for passwords hashed from now on; tests lower it to stay quick.
    int passwordRounds = DevGatewayStore::DefaultPasswordRounds;
    // Threads that hash passwords (0: half the cores, at least two), and how
    // many sign-ins and new passwords may wait for one before more are told
    // the gateway is busy; the places are shared fairly between sources
    // (see passwordhasher.h). A sign-in to an address no account has takes
    // none: there is nothing to hash.
    int hashThreads = 0;
    int signInsWaiting = 32;
    int newPasswordsWaiting = 16;
    // Failed sign-ins before an account must wait signInLockSeconds between
    // guesses, from wherever they come. Past its own count a source (a
    // remote address, or the local user behind a loopback connection: see
    // peersource.h) may go on signing in only to accounts without failures
    // of their own: a neighbour guessing at some accounts locks out neither
    // the others nor, beyond those accounts' own count, the ones guessed at,
    // and its failures are not another local user's.
    int signInFailuresPerAccount = 5;
    int signInFailuresPerAddress = 20;
    int signInLockSeconds = 60;
    // The most one account may store: pictures, messages, reports, channels,
    // its profile and the addresses it invited.
    qint64 maxStoredBytesPerAccount = 64LL * 1024 * 1024;
    // Notifications one account may cause: a burst of this many, then this many a minute.
    int notificationBurst = 300;
    int notificationsPerMinute = 60;
    // External-application realm sessions kept, the oldest ending first:
    // those of one realm not yet signed in to by a user, those of one realm
    // user, and all of them. An application opens one when it starts and
    // signs its user in at once.
    int realmSessionsUnclaimed = DefaultRealmSessionsUnclaimed;
    int realmSessionsPerUser = DefaultRealmSessionsPerUser;
    int realmSessions = DefaultRealmSessions;
    // Users and channels one external-application realm may have. Each is
    // kept with what hangs on it (a user's contacts and blocks, a channel's
    // voice address), so none is ended to make room: a new name past the
    // bound is refused.
    int realmUsers = DefaultRealmRows;
    int realmChannels = DefaultRealmRows;
    static constexpr int DefaultRealmRows = 10000;
    static constexpr int DefaultRealmSessionsUnclaimed = 256;
    static constexpr int DefaultRealmSessionsPerUser = 16;
    static constexpr int DefaultRealmSessions = 10000;
};

class VoiceWorld;

class DevGateway : public QObject
{
    Q_OBJECT
public:
    explicit DevGateway(const DevGatewayOptions &options, QObject *parent = nullptr);
    ~DevGateway() override;

    // Opens the store (and seeds it when asked) and starts listening.
    bool start(QString *error);
    // Closes the store at once, whatever the HTTP workers are waiting for:
    // the way out on a signal, when the process ends without waiting for them.
    void closeStore();
    quint16 port() const;
    quint16 voiceWorldPort() const; // 0 without a voice world
    // The client's RuntimeSettings.qml pointing at a gateway with these options on port.
    static QString runtimeSettings(const DevGatewayOptions &options, quint16 port);

    // Answers one HTTP request: reply is called once, on this object's
    // thread, at once or once a password is hashed.
    void handleHttp(const GatewayHttpRequest &request, const GatewayHttpServer::Reply &reply);
    // The same, hashing on the calling thread; for tests that drive it without sockets.
    GatewayHttpResponse handleHttp(const GatewayHttpRequest &request);

    // Splits an urlencoded body on '&' (skipping empty pairs) and at the first
    // '=', turning '+' into a space and decoding percent escapes: as bytes,
    // and as UTF-8 text.
    static QList<QPair<QByteArray, QByteArray>> parseFormBytes(const QByteArray &body);
    static QList<QPair<QString, QString>> parseForm(const QByteArray &body);
    // Holds the password hashers (no new work starts) or lets them go; for
    // tests, to see what waits for them.
    void holdPasswordHashing(bool held) { m_hasher->setHeld(held); }
    // The methods that name a channel, and the form fields that name it.
    QHash<QString, QStringList> channelMethods() const;

private:
    struct Call {
        QString method;
        QHash<QString, QString> fields; // the last value of each key wins
        QHash<QString, QByteArray> raw; // the same values as sent, before UTF-8 decoding
        QString host;                   // for absolute picture and link URLs
        qint64 me = 0;                  // the authenticated account, 0 for open methods
        QString address;                // the peer's source (see peersource.h), for sign-in throttling
        PasswordHasher::Source source;  // who the peer is, for the hashers' fair shares
        // Work a method needs done off this thread (a password hashed) before
        // it can answer: set by the method, which is called again with the
        // result in done under the work's key.
        struct SlowWork {
            QString key;
            PasswordHasher::Lane lane;
            PasswordHasher::Work work;
            QJsonObject busy;              // the answer when the hashers are full
            std::function<void()> refused; // undoes what the method counted on the work, when refused
            // When not negative, the work is cheap: it runs on this thread
            // after this many milliseconds instead of on the hashers.
            qint64 delayMs = -1;
        };
        std::shared_ptr<SlowWork> pending;
        QHash<QString, QVariantMap> done;
        QHash<QString, qint64> tookMs; // how long each done work took, from its hand-over to its result
        // Missing fields read as empty (never null) text, so they bind as '' in SQL.
        QString field(const QString &key) const { return fields.value(key, QString(QLatin1String(""))); }
        bool has(const QString &key) const { return fields.contains(key); }
        QByteArray rawField(const QString &key) const { return raw.value(key); }
    };
    using Method = QJsonObject (DevGateway::*)(Call &);

    // Answers a call, handing its slow work to the hashers (or, with
    // inlineWork, doing it here) and dispatching it again with the result.
    void serveCall(const std::shared_ptr<Call> &call, const GatewayHttpServer::Reply &reply, bool inlineWork);
    void serve(const GatewayHttpRequest &request, const GatewayHttpServer::Reply &reply, bool inlineWork);
    QJsonObject dispatch(Call &call);
    QJsonObject authenticate(Call &call); // empty on success, else the answer
    // Checks an e-mail and password: the account's id, or 0 with the refusal
    // in *refusal (or with call.pending set: the password is being checked).
    // Counts failures per account and per source (call.address), refusing
    // without a check while either must wait, and hashes a password again at
    // the current strength when it signs in. An address no account has is
    // refused after a wait instead of a check (see m_failedCheckMs).
    qint64 checkSignIn(Call &call, QString *refusal);
    // Why the account, or the address for this account, must wait before
    // another guess; empty when neither must.
    QString signInWait(const QString &accountKey, const QString &addressKey) const;
    // A new password's salt and hash, made off this thread: false with
    // call.pending set until then.
    bool newPasswordHash(Call &call, const QString &key, const QByteArray &password, QByteArray *salt, QByteArray *hash,
                         const QJsonObject &busy);
    // Whether the account may store adding bytes more.
    bool mayStore(qint64 account, qint64 adding) const;
    QJsonObject storageRefusal() const;
    // Takes count notifications from the sender's allowance; false, taking
    // none, when it has not that many left.
    bool takeNotifications(qint64 sender, int count);
    QJsonObject notificationRefusal() const;
    // Stores a custom message once, however many notifications name it: its id, 0 for none.
    qint64 storeMessage(qint64 sender, const QString &message);
    void logCall(const Call &call, const QJsonObject &answer) const;
    void addAnalyticsFlag(QJsonObject &answer) const;
    void addUpdateOffer(QJsonObject &answer) const;

    // Records and ids.
    QString userUri(qint64 id) const;
    QString channelUri(qint64 id) const;
    QJsonObject userRecord(const QVariantMap &account, bool withEmail) const;
    QJsonObject channelRecord(const QVariantMap &channel) const;
    // The record the account may have: whole, or for a password-protected
    // channel it does not belong to what describes the channel, without its
    // call-in code, its place in the tree or its last use.
    QJsonObject channelRecordFor(qint64 account, const QVariantMap &channel) const;
    QJsonObject notificationRecord(const QVariantMap &notification) const;
    QVariantMap account(qint64 id) const;
    QVariantMap channel(qint64 id) const;
    qint64 resolveUser(const QString &idOrUri) const;    // 0 when unknown
    qint64 resolveChannel(const QString &idOrUri) const; // 0 when unknown
    qint64 notify(qint64 recipient, int type, qint64 otherId, const QString &otherEmail, qint64 channelId,
                  qint64 messageId);
    // What a caller is to a channel, and so what it may do there.
    enum class ChannelRole { Outsider, Member, Moderator, Owner };
    // Find: the channel's name, to join it with its password (a whole record
    // needs Read).
    enum class ChannelNeed { Find, Read, Change, Invite, Own };
    ChannelRole channelRole(qint64 account, const QVariantMap &channel) const;
    bool mayUseChannel(qint64 account, const QVariantMap &channel, ChannelNeed need) const;
    bool canSeeChannel(qint64 account, const QVariantMap &channel) const;
    // Checks the channel a call names against what its method needs; empty
    // when allowed (or when it names none), else the refusal to answer.
    QJsonObject checkChannelAccess(const Call &call) const;
    bool rootNameTaken(qint64 owner, const QString &name, qint64 exceptId) const;
    // Stores a picture in place of the one at the URL replacing; empty with
    // the reason in *refusal when it is too large, of no known format, or
    // over the account's count.
    QString storeImage(const Call &call, const QString &kind, const QString &fileNameKey, const QString &dataKey,
                       const QString &replacing, QString *refusal);
    QJsonObject inviteToChannel(Call &call, qint64 invitee, qint64 channelId, qint64 messageId);

    // Account, session, analytics.
    QJsonObject loginUser(Call &call);
    QJsonObject createAccount(Call &call);
    // Ends sessions idle past the time to live and drops the tokens of ended sessions.
    void purgeEndedSessions();
    QJsonObject userUuidExists(Call &call);
    QJsonObject checkForUpdate(Call &call);
    QJsonObject logEvent(Call &call);
    QJsonObject requestIssue(Call &call);
    // Stores the call's fields, the credentials left out, as one issue
    // report of the caller's: {"result": "1"}, or a refusal when it is too
    // long or past the account's allowance.
    QJsonObject storeIssueReport(Call &call);
    // Users.
    QJsonObject getUserByUserLiveUri(Call &call);
    QJsonObject getUserBySocialUid(Call &call);
    QJsonObject getUserInfoPublicByName(Call &call);
    QJsonObject setUserCustomInfo(Call &call);
    QJsonObject setUserImage(Call &call);
    QJsonObject setUserPrivacy(Call &call);
    // Channels.
    QJsonObject addChannel(Call &call);
    QJsonObject editChannel(Call &call);
    QJsonObject deleteChannel(Call &call);
    QJsonObject setChannelImage(Call &call);
    QJsonObject getChannelInfo(Call &call);
    QJsonObject getChannelInfoFromLiveUid(Call &call);
    QJsonObject getChannelsInHierarchy(Call &call);
    QJsonObject getChannelsMatching(Call &call);
    QJsonObject getChannelsOwned(Call &call);
    QJsonObject getChannelFavoritesList(Call &call);
    QJsonObject changeChannelFavorite(Call &call);
    QJsonObject changeChannelModerator(Call &call);
    QJsonObject addUserStats(Call &call);
    QJsonObject inviteUserToChannel(Call &call);
    QJsonObject getThirdPartyChannelForUser(Call &call);
    // Friends, groups, e-mail invitations.
    QJsonObject changeFriend(Call &call);
    QJsonObject getContactGroups(Call &call);
    QJsonObject addContactGroup(Call &call);
    QJsonObject deleteContactGroup(Call &call);
    QJsonObject changeContactGroupMember(Call &call);
    QJsonObject inviteUsersViaEmail(Call &call);
    // Notifications.
    QJsonObject getNotificationsSince(Call &call);
    QJsonObject getNotifications(Call &call);
    QJsonObject updateNotifications(Call &call);
    QJsonObject acceptInvitation(Call &call);
    // External-application realm.
    QJsonObject realmVerify(Call &call);
    QJsonObject realmLogin(Call &call);
    QJsonObject realmContactList(Call &call);
    QJsonObject realmChangeContact(Call &call);
    QJsonObject realmGetChannelAuth(Call &call);
    QJsonObject realmAcknowledge(Call &call);
    QVariantMap realmSession(const Call &call) const;
    // The refusal of a new row of table (realm_users, realm_channels) when
    // realm rid has bound of them already, said in the log; empty when there
    // is room. `what` names the rows in both.
    QJsonObject realmFullRefusal(const QString &table, const QString &rid, int bound, const QString &what) const;
    // Deletes all but the newest bound rows of table that match where (in
    // the order they were added), with a log line when any go.
    void keepNewest(const QString &table, const QString &where, const QVariantList &values, int bound,
                    const QString &what);

    GatewayHttpResponse shortenLink(const GatewayHttpRequest &request);
    GatewayHttpResponse followShortLink(const QString &code);
    // A plain HTML page; body is markup already.
    static GatewayHttpResponse page(const QString &title, const QString &body);
    // The page a shared channel link opens: a link that joins the channel.
    GatewayHttpResponse channelLinkPage(const QString &channelUri);
    GatewayHttpResponse servePicture(const QString &path);

    DevGatewayOptions m_options;
    DevGatewayStore m_store;
    GatewayHttpServer *m_http;
    VoiceWorld *m_world = nullptr;
    QHash<QString, Method> m_methods;
    struct Failures {
        int count = 0;
        int checking = 0; // guesses being checked now, counted as failures until they are done
        qint64 lastMs = 0;
    };
    QHash<QString, Failures> m_signInFailures; // by "account:<e-mail>" and "address:<peer group>"
    // How long a sign-in with a wrong password takes lately, from its
    // hand-over to the hashers to its result, in milliseconds: a sign-in to
    // an address no account has waits as long, without a hasher.
    double m_failedCheckMs = 0;
    struct ChannelRule {
        QStringList fields; // the first of these that is set names the channel
        ChannelNeed need;
    };
    QHash<QString, ChannelRule> m_channelRules; // methods that name a channel
    QStringList m_openMethods;
    struct Allowance {
        double left = 0;
        qint64 atMs = 0;
    };
    QHash<qint64, Allowance> m_notificationAllowance; // by sending account
    // Last, so that it goes first: its threads end before the store does.
    std::unique_ptr<PasswordHasher> m_hasher;
};
