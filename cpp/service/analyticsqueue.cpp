// AnalyticsQueue: the analytics events on their way to the web service.

#include "analyticsqueue.h"

#include "eventlogger.h"
#include "logcategories.h"
#include "webmethods.h"

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QNetworkReply>
#include <QTimer>
#include <QUuid>

namespace {

// The fixed user-agent text of analytics events.
const QString kEventUserAgent = QStringLiteral("Tavri/Win/0.6.18.8668");
// Events are sent this long after the first is queued, and a failed send is
// retried after the same pause.
constexpr int kEventDelayMs = 200;
// A failing event is given up after this many consecutive retries (about four
// hours at five tries a second); the retry log line appears once every
// kRetryLogIntervalMs.
constexpr int kMaxEventRetries = 72000;
constexpr qint64 kRetryLogIntervalMs = 60 * 1000;

} // namespace

AnalyticsQueue::AnalyticsQueue(Sender send, Clock monotonicMs, QObject *parent)
    : QObject(parent)
    , m_send(std::move(send))
    , m_monotonicMs(std::move(monotonicMs))
    , m_clientGuid(QUuid::createUuid().toString().mid(1, 36))
    , m_timer(new QTimer(this))
    , m_eventLogger(new EventLogger(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &AnalyticsQueue::sendNext);
    connect(m_eventLogger, &EventLogger::eventSendComplete, this, &AnalyticsQueue::onSendComplete);
    connect(m_eventLogger, &EventLogger::eventSendErrored, this, &AnalyticsQueue::onSendErrored);
}

AnalyticsQueue::~AnalyticsQueue()
{
    stop();
}

QString AnalyticsQueue::eventTimestamp(qint64 msecsSinceEpoch)
{
    return QString::number(msecsSinceEpoch / 1000.0, 'f', 3);
}

QJsonObject AnalyticsQueue::newEvent(const QString &category, const QString &label)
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

void AnalyticsQueue::enqueue(const QJsonObject &event)
{
    m_queue.append(event);
    if (m_queue.size() == 1 && !m_timer->isActive())
        m_timer->start(kEventDelayMs);
}

void AnalyticsQueue::stop()
{
    disconnect(m_eventLogger, nullptr, this, nullptr);
    m_timer->stop();
    m_queue.clear();
}

void AnalyticsQueue::sendNext()
{
    // One send at a time: the outcome of the send on the wire starts the next.
    if (m_sendInFlight)
        return;
    static QMutex mutex;
    QMutexLocker locker(&mutex);

    if (m_queue.isEmpty())
        return;
    QJsonObject event = m_queue.takeFirst();
    if (m_retryCount > kMaxEventRetries) {
        logRetriedEventOutcome("given up");
        if (m_queue.isEmpty()) {
            m_eventLogger->setSendFailed(false);
            m_retryCount = 0;
            return;
        }
        event = m_queue.takeFirst();
    }

    QJsonObject toSend = event;
    if (event != m_lastEvent) {
        m_lastEvent = event;
        m_retryCount = 0;
    } else {
        ++m_retryCount;
        // The first failure was logged whole; its retries go out quietly and
        // are summed up at most once a minute while the service is away.
        const qint64 nowMs = m_monotonicMs();
        if (m_retryCount == 1 || nowMs - m_retryLoggedAtMs >= kRetryLogIntervalMs) {
            qCDebug(ssint) << "Error sending last event, retrying... retryCount:" << m_retryCount;
            m_retryLoggedAtMs = nowMs;
        }
        toSend.insert(QStringLiteral("ext[retries]"), QString::number(m_retryCount));
    }

    m_eventLogger->setSendFailed(false);
    m_sendInFlight = true;
    // Retries are sent quietly; a send that times out fails like any other and is retried.
    m_send(toSend, m_eventLogger, m_retryCount > 0, m_transferTimeoutMs);
}

void AnalyticsQueue::onSendComplete()
{
    m_sendInFlight = false;
    logRetriedEventOutcome("sent");
    // A later event equal to this one is a new event, not a retry.
    m_lastEvent = QJsonObject();
    m_retryCount = 0;
    sendNext();
}

void AnalyticsQueue::onSendErrored(int errorCode)
{
    m_sendInFlight = false;
    // Protocol errors will not go away by trying again.
    const bool retry =
        errorCode != QNetworkReply::ProtocolUnknownError && errorCode != QNetworkReply::ProtocolInvalidOperationError;
    if (retry && !m_lastEvent.isEmpty())
        m_queue.prepend(m_lastEvent);
    else
        logRetriedEventOutcome("given up");
    m_timer->start(kEventDelayMs);
}

void AnalyticsQueue::logRetriedEventOutcome(const char *outcome)
{
    if (m_retryCount == 0)
        return;
    qCDebug(ssint).noquote() << "Event" << m_lastEvent.value(QStringLiteral("cat")).toString()
                             << m_lastEvent.value(QStringLiteral("lbl")).toString() << outcome << "after"
                             << m_retryCount << "retries";
}
