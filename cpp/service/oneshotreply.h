#pragma once

// OneShotReply: the receiver of one web call, which hands the answer or the
// network error to the functions it was made with and then deletes itself.
//
// For callers that need to know how one call ended (to tell the person,
// or to go on only once the answer is in). Made on the heap with a parent
// whose end also ends it: a call still in flight then reaches nobody.

#include "jsonreplyhandler.h"

#include <functional>

class OneShotReply : public JsonReplyHandler
{
    Q_OBJECT
public:
    using ReplyFunction = std::function<void(const QJsonDocument &reply)>;
    using ErrorFunction = std::function<void(QNetworkReply::NetworkError code)>;

    OneShotReply(QObject *parent, ReplyFunction onReply, ErrorFunction onFailure);

    bool handleReply(const QString &method, const QJsonDocument &reply) override;

    // The web service's refusal of a call: {"status": "ERR", "msg": ...}.
    // Empty for any other answer.
    static QString refusal(const QJsonDocument &reply);

public slots:
    void onError(const QNetworkReply::NetworkError &errorCode) override;

private:
    ReplyFunction m_onReply;
    ErrorFunction m_onFailure;
    bool m_done = false;
};
