#pragma once

// Recording doubles of the objects behind the main frame and its menus
// beside the shared doubles of `mainApp`, `localUser` and `storageManager`:
// the local user's lists, `findInstance`, `findChannels` and the
// conversations and notifications in the lists. Every call QML makes on them
// lands in one CallLog as a line such as `localUser.requestAddFriend|sip:u-a@x`,
// so a test compares what the frame asked for with a plain list of texts.

#include <QAbstractListModel>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStandardItemModel>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include "calllog.h"
#include "fakeconversation.h"

using tavritest::CallLog;
using tavritest::FakeConversation;

// A list model whose rows are maps of role name to value, for every list the
// frame shows. Role names are fixed at construction. Like the program's lists
// it has no count of its own (a view counts its rows); see FakeCountedList.
class FakeListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    FakeListModel(const QStringList &roles, QObject *parent = nullptr)
        : QAbstractListModel(parent)
    {
        for (int i = 0; i < roles.size(); ++i)
            m_roles.insert(Qt::UserRole + 1 + i, roles.at(i).toUtf8());
    }

    void append(const QVariantMap &row)
    {
        beginInsertRows({}, m_rows.size(), m_rows.size());
        m_rows.append(row);
        endInsertRows();
        rowsChanged();
    }
    void setRows(const QList<QVariantMap> &rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        rowsChanged();
    }
    void clear() { setRows({}); }
    int rowCountProperty() const { return m_rows.size(); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_rows.size();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        return m_rows.at(index.row()).value(QString::fromUtf8(m_roles.value(role)));
    }
    QHash<int, QByteArray> roleNames() const override { return m_roles; }

protected:
    // Called after the rows change (the program's lists have no signal of
    // their own for that beside the model's).
    virtual void rowsChanged() {}

private:
    QHash<int, QByteArray> m_roles;
    QList<QVariantMap> m_rows;
};

// A list that counts its shown rows, as a contact list and a list of realm
// identities do (`visibleCount`): every row here is shown.
class FakeCountedList : public FakeListModel
{
    Q_OBJECT
    Q_PROPERTY(int visibleCount READ rowCountProperty NOTIFY visibleCountChanged)

public:
    using FakeListModel::FakeListModel;

signals:
    void visibleCountChanged();

protected:
    void rowsChanged() override { emit visibleCountChanged(); }
};

// A conversation's participant list (`conversationRef.participants`): its
// rows and their count, as the program's participant list offers them.
class FakeParticipantList : public FakeListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ rowCountProperty NOTIFY participantCountChanged)

public:
    using FakeListModel::FakeListModel;

signals:
    void participantCountChanged(int participantCount);

protected:
    void rowsChanged() override { emit participantCountChanged(rowCountProperty()); }
};

// A contact group list (`localUser.contactGroups`) with its counts and the
// ungrouped group.
class FakeContactGroupList : public FakeListModel
{
    Q_OBJECT
    Q_PROPERTY(QObject *emptyGroup READ emptyGroup CONSTANT)
    Q_PROPERTY(int totalCount MEMBER m_totalCount NOTIFY countsChanged)
    Q_PROPERTY(int onlineCount MEMBER m_onlineCount NOTIFY countsChanged)
    Q_PROPERTY(bool showOfflineContacts MEMBER m_showOffline NOTIFY countsChanged)

public:
    FakeContactGroupList(CallLog *log, QObject *emptyGroup, QObject *parent = nullptr)
        : FakeListModel({"displayName", "groupID", "realmName", "realmID", "onlineCount", "totalCount", "contactList"},
                        parent)
        , m_log(log)
        , m_emptyGroup(emptyGroup)
    {
    }
    QObject *emptyGroup() const { return m_emptyGroup; }
    void setCounts(int online, int total)
    {
        m_onlineCount = online;
        m_totalCount = total;
        emit countsChanged();
    }

    Q_INVOKABLE void requestMoveContact(const QString &realmID, const QString &contactUUID, const QString &groupID,
                                        const QString &fromGroupID)
    {
        m_log->record("contactGroups.requestMoveContact", {realmID, contactUUID, groupID, fromGroupID});
    }
    Q_INVOKABLE void requestRemoveContactGroup(const QString &realmID, const QString &groupID)
    {
        m_log->record("contactGroups.requestRemoveContactGroup", {realmID, groupID});
    }

signals:
    void countsChanged();

private:
    CallLog *m_log;
    QObject *m_emptyGroup;
    int m_totalCount = 0;
    int m_onlineCount = 0;
    bool m_showOffline = false;
};

// The ungrouped contact group: its id and counts.
class FakeContactGroup : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString groupID MEMBER m_groupID CONSTANT)
    Q_PROPERTY(int onlineCount MEMBER m_onlineCount NOTIFY countsChanged)
    Q_PROPERTY(int totalCount MEMBER m_totalCount NOTIFY countsChanged)

public:
    explicit FakeContactGroup(const QString &groupID, QObject *parent = nullptr)
        : QObject(parent)
        , m_groupID(groupID)
    {
    }
    void setCounts(int online, int total)
    {
        m_onlineCount = online;
        m_totalCount = total;
        emit countsChanged();
    }

signals:
    void countsChanged();

private:
    QString m_groupID;
    int m_onlineCount = 0;
    int m_totalCount = 0;
};

// A realm user as the participant menu uses it.
class FakeIdentity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString sipURI MEMBER m_sipURI CONSTANT)

public:
    FakeIdentity(CallLog *log, const QString &sipURI, QObject *parent = nullptr)
        : QObject(parent)
        , m_log(log)
        , m_sipURI(sipURI)
    {
        setObjectName(QStringLiteral("identity"));
    }
    Q_INVOKABLE void showUserDetails() { m_log->record("identity.showUserDetails"); }

private:
    CallLog *m_log;
    QString m_sipURI;
};

// The recent conversations list with its removeAll.
class FakeRecentConversations : public FakeListModel
{
    Q_OBJECT

public:
    FakeRecentConversations(CallLog *log, QObject *parent = nullptr)
        : FakeListModel({"displayName", "profileImageURI", "realmID", "conversationUUID", "isPersonalChat", "canRejoin",
                         "joinedAt", "leftAt", "participants", "logfile", "conversationRef"},
                        parent)
        , m_log(log)
    {
    }
    Q_INVOKABLE void removeAll()
    {
        m_log->record("recentConversations.removeAll");
        clear();
    }

private:
    CallLog *m_log;
};

// `findInstance`: the friend search. A test sets what the next search
// yields through `pendingResults` and `pendingHasMore`, and completes it
// with finishSearch().
class FakeFindUsers : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString searchTerm MEMBER m_searchTerm NOTIFY changed)
    Q_PROPERTY(bool isSearching MEMBER m_isSearching NOTIFY changed)
    Q_PROPERTY(bool hasMoreResults MEMBER m_hasMore NOTIFY changed)
    Q_PROPERTY(QObject *searchResults READ searchResults CONSTANT)

public:
    FakeFindUsers(CallLog *log, QObject *parent = nullptr)
        : QObject(parent)
        , m_log(log)
        , m_results({"displayName", "uname", "profileImageURI", "sipURI", "isContact", "tagline", "taglineText",
                     "realmID", "userUUID"},
                    this)
    {
    }
    FakeCountedList *results() { return &m_results; }
    QObject *searchResults() { return &m_results; }

    // What the search under way answers.
    QList<QVariantMap> pendingResults;
    bool pendingHasMore = false;

    void finishSearch()
    {
        for (const QVariantMap &row : pendingResults)
            m_results.append(row);
        m_hasMore = pendingHasMore;
        m_isSearching = false;
        emit changed();
    }

    Q_INVOKABLE bool searchForUsers(const QString &term, bool showInactive, int offset, int count)
    {
        m_log->record("findInstance.searchForUsers", {term, showInactive, offset, count});
        if (offset == 0)
            m_results.clear();
        m_searchTerm = term;
        m_isSearching = true;
        emit changed();
        return true;
    }
    Q_INVOKABLE void reset()
    {
        m_log->record("findInstance.reset");
        m_results.clear();
        m_hasMore = false;
        emit changed();
    }
    Q_INVOKABLE void tileClicked(const QString &channelURI, const QString &userURI, bool add)
    {
        m_log->record("findInstance.tileClicked", {channelURI, userURI, add});
    }

signals:
    void changed();

private:
    CallLog *m_log;
    FakeCountedList m_results;
    QString m_searchTerm;
    bool m_isSearching = false;
    bool m_hasMore = false;
};

// `findChannels`.
class FakeFindChannels : public QObject
{
    Q_OBJECT

public:
    FakeFindChannels(CallLog *log, QObject *parent = nullptr)
        : QObject(parent)
        , m_log(log)
    {
    }
    Q_INVOKABLE void showChannelSearch() { m_log->record("findChannels.showChannelSearch"); }

private:
    CallLog *m_log;
};

// `tavriIdentityRealm`: the built-in realm's contact-group request.
class FakeRealmForGroups : public QObject
{
    Q_OBJECT

public:
    explicit FakeRealmForGroups(CallLog *log, QObject *parent = nullptr)
        : QObject(parent)
        , m_log(log)
    {
    }
    Q_INVOKABLE void requestCreateContactGroup(const QString &name)
    {
        m_log->record("realm.requestCreateContactGroup", {name});
    }

private:
    CallLog *m_log;
};

// Receives the addresses QML opens with Qt.openUrlExternally.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QStringList opened;

public slots:
    void open(const QUrl &url) { opened.append(url.toString()); }
};
