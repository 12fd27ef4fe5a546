// QSocialManager: its analytics - the details of an event or a report cut to
// the form's room, recording events into its AnalyticsQueue, and the report of
// an SSL failure.
//
// A group of QSocialManager's methods, declared in socialmanager.h; the file
// keeps no state of its own (the queue and its sending are AnalyticsQueue's).

#include "socialmanager.h"

#include <algorithm>

#include "analyticsqueue.h"
#include "logcategories.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMessageLogger>
#include <QRegularExpression>
#include <QSet>

// --- Analytics ----------------------------------------------------------------

QString QSocialManager::eventTimestamp(qint64 msecsSinceEpoch)
{
    return AnalyticsQueue::eventTimestamp(msecsSinceEpoch);
}

QStringList QSocialManager::fitDetails(const QStringList &details, int ownFields, int maxFields)
{
    const int room = maxFields - kTransportFields - ownFields;
    const auto fieldCount = [](const QStringList &list) {
        return int(std::count_if(list.cbegin(), list.cend(),
                                 [](const QString &detail) { return detail.indexOf(QLatin1Char(':')) > 0; }));
    };
    if (fieldCount(details) <= room)
        return details;

    // A long call holds a statistics sample every few seconds: the newest
    // ones describe the trouble being reported, so the oldest go first.
    static const QRegularExpression sampleKey(QStringLiteral("^cs_([0-9]+)_"));
    QMap<qint64, int> fieldsPerSample;
    for (const QString &detail : details) {
        const QRegularExpressionMatch match = sampleKey.match(detail);
        if (match.hasMatch() && detail.indexOf(QLatin1Char(':')) > 0)
            ++fieldsPerSample[match.captured(1).toLongLong()];
    }
    int count = fieldCount(details) + 1; // with the omitted-samples field
    QSet<qint64> dropped;
    for (auto it = fieldsPerSample.cbegin(); it != fieldsPerSample.cend() && count > room; ++it) {
        dropped.insert(it.key());
        count -= it.value();
    }
    QStringList fitted;
    for (const QString &detail : details) {
        const QRegularExpressionMatch match = sampleKey.match(detail);
        if (!match.hasMatch() || !dropped.contains(match.captured(1).toLongLong()))
            fitted.append(detail);
    }
    if (!dropped.isEmpty())
        fitted.append(QStringLiteral("cs_omitted:") + QString::number(dropped.size()));
    // Still too many without any samples: the last details give way.
    while (fieldCount(fitted) > room && !fitted.isEmpty())
        fitted.removeLast();
    qCWarning(ssint).noquote() << "Details cut to fit what the service keeps:" << fieldCount(details)
                               << "fields, room for" << room << "-" << dropped.size() << "statistics samples left out";
    return fitted;
}

void QSocialManager::addDetailFields(QJsonObject &fields, const QStringList &details, int maxFields)
{
    for (const QString &detail : fitDetails(details, fields.size(), maxFields)) {
        const int colon = detail.indexOf(QLatin1Char(':'));
        if (colon > 0)
            fields.insert(QStringLiteral("ext[") + detail.left(colon) + QLatin1Char(']'), detail.mid(colon + 1));
    }
}

void QSocialManager::logEvent(const QString &category, const QString &label, const QStringList &details)
{
    if (userint().isDebugEnabled()) {
        // The event's name stands in the source position of the log line.
        const QByteArray file = (category + QLatin1Char('.') + label).toUtf8();
        const QByteArray function = label.toUtf8();
        QMessageLogger(file.constData(), 0, function.constData(), userint().categoryName()).debug() << details;
    }
    if (m_analytics->doNotLog())
        return;
    QJsonObject event = m_analytics->newEvent(category, label);
    // Of any event but an issue report the service keeps only the first few
    // fields: what does not fit is cut here, the oldest call statistics
    // first, so that the event's own answer (a survey's rating) is kept.
    const bool keptWhole = category == QLatin1String("SubmitIssueReport");
    addDetailFields(event, details, keptWhole ? kMaxFormFields : WebLimits::MaxEventFields);
    m_analytics->enqueue(event);
    emit logEventQueued();
}

void QSocialManager::sendEventNow(const QString &category, const QString &label, const QStringList &details,
                                  JsonReplyHandler *handler)
{
    QJsonObject event = m_analytics->newEvent(category, label);
    addDetailFields(event, details);
    post(event, handler);
}

void QSocialManager::onDoNotLogChanged(bool doNotLog)
{
    m_analytics->setDoNotLog(doNotLog);
}

int QSocialManager::queuedEventCount() const
{
    return m_analytics->size();
}

void QSocialManager::setEventTransferTimeout(int ms)
{
    m_analytics->setTransferTimeout(ms);
}

void QSocialManager::setEventRetryCount(int count)
{
    m_analytics->setRetryCount(count);
}

qint64 QSocialManager::monotonicMs() const
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

void QSocialManager::logSslErrorEvent(const QStringList &errorMessages)
{
    if (m_analytics->doNotLog() || m_sslErrorReported)
        return;
    m_sslErrorReported = true;
    QJsonObject event = m_analytics->newEvent(QStringLiteral("Error"), QStringLiteral("SslError"));
    for (int i = 0; i < errorMessages.size(); ++i)
        event.insert(QStringLiteral("ext[%1]").arg(i), errorMessages.at(i));
    // TLS to the server just failed, so the report goes over plain HTTP; it
    // therefore never carries the account's credentials or session id.
    QString url = m_apiUrl;
    if (url.startsWith(QLatin1String("https:")))
        url.replace(0, 5, QStringLiteral("http"));
    postQuery(QUrl(url), event, nullptr, nullptr, {}, false);
}
