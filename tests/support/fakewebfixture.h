#pragma once

// FakeWebFixture: the web-service fake with the program's web client over it,
// and the answers the fake gives on its own, for the tests of realms,
// conversations and lists that call the web service as they go.
//
// A test names the standing answers it needs, then start() makes the fake and
// the client (told the login state and own address as the program tells it),
// both children of the owner it gives (the fake first); with no
// owner the test deletes them itself. reset() empties the fake and sets the
// same standing answers again, for a test whose functions each begin with a
// fake that has seen nothing.
//
// The standing answers are set in this order, a later one winning for a
// method named twice:
//   - with withSignInDefaults(), those of the calls that follow every
//     accepted login (FakeWebService::setSignInDefaults);
//   - those of answering(), in the order given;
//   - unless withoutLookupDefaults(), "no record" for the lookups of users
//     and channels (FakeWebService::setLookupDefaults).
//
// Header-only: it needs the program's web client, which the shared support
// library does not link.

#include "fakewebservice.h"
#include "servicehooks.h"
#include "socialmanager.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QStringList>

class FakeWebFixture
{
public:
    // The answer of a call whose reply the test does not look into.
    static QJsonObject ok() { return QJsonObject{{"status", "OK"}}; }

    // ownUserRecord answers the lookup of the local user's own record.
    FakeWebFixture &withSignInDefaults(const QJsonObject &ownUserRecord = FakeWebService::unknownUser())
    {
        m_signInDefaults = true;
        m_ownUserRecord = ownUserRecord;
        return *this;
    }
    // Every request for one of methods is answered with answer.
    FakeWebFixture &answering(const QStringList &methods, const QJsonValue &answer = ok())
    {
        m_answers.append({methods, answer});
        return *this;
    }
    FakeWebFixture &withoutLookupDefaults()
    {
        m_lookupDefaults = false;
        return *this;
    }
    // The client queues no analytics events, so none reach the fake at
    // moments the test does not control.
    FakeWebFixture &withoutAnalytics()
    {
        m_analytics = false;
        return *this;
    }

    // Makes the fake with its standing answers and the client over it; the
    // fake.
    FakeWebService *start(QObject *owner)
    {
        m_web = new FakeWebService(owner);
        setStandingAnswers();
        m_social = new QSocialManager(owner, m_web->apiUrl(), m_web->host());
        m_social->setHooks(ServiceHooks::social());
        if (!m_analytics)
            m_social->onDoNotLogChanged(true);
        return m_web;
    }

    // Forgets what the fake was asked and told (FakeWebService::clear), then
    // sets the standing answers again.
    void reset()
    {
        m_web->clear();
        setStandingAnswers();
    }

    FakeWebService *web() const { return m_web; }
    QSocialManager *social() const { return m_social; }

private:
    void setStandingAnswers() const
    {
        if (m_signInDefaults)
            m_web->setSignInDefaults(m_ownUserRecord);
        for (const auto &answer : m_answers) {
            for (const QString &method : answer.first)
                m_web->setDefault(method, answer.second);
        }
        if (m_lookupDefaults)
            m_web->setLookupDefaults();
    }

    bool m_signInDefaults = false;
    QJsonObject m_ownUserRecord;
    bool m_lookupDefaults = true;
    bool m_analytics = true;
    QList<QPair<QStringList, QJsonValue>> m_answers;
    FakeWebService *m_web = nullptr;
    QSocialManager *m_social = nullptr;
};
