// QSocialManager: the analytics events: building them, queueing them and
// sending them one at a time, with retries while the service is away.

#include "socialmanager.h"

#include <algorithm>

#include "eventlogger.h"
#include "logcategories.h"
#include "webmethods.h"

#include <QElapsedTimer>
#include <QMap>
#include <QMessageLogger>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

namespace {

// The fixed user-agent text of analytics events.
const QString kEventUserAgent = QStringLiteral("Tavri/Win/0.6.18.8668");
// Analytics events are sent this long after the first is queued, and a failed
// send is retried after the same pause.
constexpr int kEventDelayMs = 200;
// A failing event is given up after this many consecutive retries (about four
// hours at five tries a second); the retry log line appears once every
// kRetryLogIntervalMs.
constexpr int kMaxEventRetries = 72000;
constexpr qint64 kRetryLogIntervalMs = 60 * 1000;

} // namespace

// --- Analytics ----------------------------------------------------------------

QString QSocialManager::eventTimestamp(qint64 msecsSinceEpoch)
{
    return QString::number(msecsSinceEpoch / 1000.0, 'f', 3);
}

QJsonObject QSocialManager::newEvent(const QString &category, const QString &label)
{
    QJsonObject event;
    event.insert(QStringLiteral("ua"), kEventUserAgent);
    event.insert(QStringLiteral("method"), WebMethod::LogEvent);
    event.insert(QStringLiteral("ts"), eventTimestamp(QDateTime::currentMSecsSinceEpoch()));
    event.insert(QStringLiteral("cat"), category);
    event.insert(QStringLiteral("lbl"), label);
    event.insert(QStringLiteral("lid"), m_clientGuid);
    event.insert(QStringLiteral("idx"), ++m_eventIndex);
    return event;
}

QStringList QSocialManager::fitDetails(const QStringList &details, int ownFields)
{
    const int room = kMaxFormFields - kTransportFields - ownFields;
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
    qCWarning(ssint).noquote() << "Report details cut to fit the form:" << fieldCount(details) << "fields, room for"
                               << room << "-" << dropped.size() << "statistics samples left out";
    return fitted;
}

void QSocialManager::addDetailFields(QJsonObject &fields, const QStringList &details)
{
    for (const QString &detail : fitDetails(details, fields.size())) {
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
    if (m_doNotLog)
        return;
    QJsonObject event = newEvent(category, label);
    addDetailFields(event, details);
    m_eventQueue.append(event);
    emit logEventQueued();
}

void QSocialManager::onDoNotLogChanged(bool doNotLog)
{
    m_doNotLog = doNotLog;
}

void QSocialManager::onEventQueued()
{
    if (m_eventQueue.size() == 1 && !m_eventTimer->isActive())
        m_eventTimer->start(kEventDelayMs);
}

void QSocialManager::onEventQueuedNext()
{
    // One send at a time: the outcome of the send on the wire starts the next.
    if (m_eventSendInFlight)
        return;
    static QMutex mutex;
    QMutexLocker locker(&mutex);

    if (m_eventQueue.isEmpty())
        return;
    QJsonObject event = m_eventQueue.takeFirst();
    if (m_retryCount > kMaxEventRetries) {
        logRetriedEventOutcome("given up");
        if (m_eventQueue.isEmpty()) {
            m_eventLogger->setSendFailed(false);
            m_retryCount = 0;
            return;
        }
        event = m_eventQueue.takeFirst();
    }

    QJsonObject toSend = event;
    if (event != m_lastEvent) {
        m_lastEvent = event;
        m_retryCount = 0;
    } else {
        ++m_retryCount;
        // The first failure was logged whole; its retries go out quietly and
        // are summed up at most once a minute while the service is away.
        const qint64 nowMs = monotonicMs();
        if (m_retryCount == 1 || nowMs - m_retryLoggedAtMs >= kRetryLogIntervalMs) {
            qCDebug(ssint) << "Error sending last event, retrying... retryCount:" << m_retryCount;
            m_retryLoggedAtMs = nowMs;
        }
        toSend.insert(QStringLiteral("ext[retries]"), QString::number(m_retryCount));
    }

    m_eventLogger->setSendFailed(false);
    m_eventSendInFlight = true;
    // Retries are sent quietly; a send that times out fails like any other and is retried.
    postQuery(QUrl(m_apiUrl), toSend, m_eventLogger, nullptr, {}, true, m_retryCount > 0, m_eventTransferTimeoutMs);
}

void QSocialManager::onEventSendComplete()
{
    m_eventSendInFlight = false;
    logRetriedEventOutcome("sent");
    // A later event equal to this one is a new event, not a retry.
    m_lastEvent = QJsonObject();
    m_retryCount = 0;
    onEventQueuedNext();
}

void QSocialManager::logRetriedEventOutcome(const char *outcome)
{
    if (m_retryCount == 0)
        return;
    qCDebug(ssint).noquote() << "Event" << m_lastEvent.value(QStringLiteral("cat")).toString()
                             << m_lastEvent.value(QStringLiteral("lbl")).toString() << outcome << "after"
                             << m_retryCount << "retries";
}

qint64 QSocialManager::monotonicMs() const
{
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}

void QSocialManager::onEventSendErrored(int errorCode)
{
    m_eventSendInFlight = false;
    // Protocol errors will not go away by trying again.
    const bool retry =
        errorCode != QNetworkReply::ProtocolUnknownError && errorCode != QNetworkReply::ProtocolInvalidOperationError;
    if (retry && !m_lastEvent.isEmpty())
        m_eventQueue.prepend(m_lastEvent);
    else
        logRetriedEventOutcome("given up");
    m_eventTimer->start(kEventDelayMs);
}

void QSocialManager::logSslErrorEvent(const QStringList &errorMessages)
{
    if (m_doNotLog || m_sslErrorReported)
        return;
    m_sslErrorReported = true;
    QJsonObject event = newEvent(QStringLiteral("Error"), QStringLiteral("SslError"));
    for (int i = 0; i < errorMessages.size(); ++i)
        event.insert(QStringLiteral("ext[%1]").arg(i), errorMessages.at(i));
    // TLS to the server just failed, so the report goes over plain HTTP; it
    // therefore never carries the account's credentials or session id.
    QString url = m_apiUrl;
    if (url.startsWith(QLatin1String("https:")))
        url.replace(0, 5, QStringLiteral("http"));
    postQuery(QUrl(url), event, nullptr, nullptr, {}, false);
}
