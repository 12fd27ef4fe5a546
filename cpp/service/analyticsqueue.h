#pragma once

// AnalyticsQueue: the analytics events on their way to the web service.
//
// Builds each event (this run's id, a running index, the send time), queues
// it, and sends the queue one event at a time through the sender its owner
// gives: the next goes only once the outcome of the last is known. A send
// that fails at network level is queued again and retried after a short
// pause while the service is away, and given up after a long outage; the log
// shows the first failure and then one line a minute. Owned by QSocialManager,
// which gives it the web transport and its clock; main thread only.

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class EventLogger;
class JsonReplyHandler;
class QTimer;

class AnalyticsQueue : public QObject
{
    Q_OBJECT
public:
    // Posts one event with `handler` as its reply handler. A quiet post is
    // left out of the log; transferTimeoutMs > 0 fails it when no data moves
    // for that long.
    using Sender =
        std::function<void(const QJsonObject &event, JsonReplyHandler *handler, bool quiet, int transferTimeoutMs)>;
    // A monotonic clock in milliseconds, for spacing the log lines of retries.
    using Clock = std::function<qint64()>;

    AnalyticsQueue(Sender send, Clock monotonicMs, QObject *parent = nullptr);
    ~AnalyticsQueue() override;

    // The "ts" text of an event: seconds since 1970 with three decimals.
    static QString eventTimestamp(qint64 msecsSinceEpoch);
    // A new event of this category and label, stamped and numbered.
    QJsonObject newEvent(const QString &category, const QString &label);

    // Queues an event; the first one into an empty queue starts the pause
    // before the next send.
    void enqueue(const QJsonObject &event);
    // Events queued and not yet sent (the one in flight excluded).
    int size() const { return m_queue.size(); }

    // While set, no event is recorded (the service said so, or the owner is
    // being torn down).
    bool doNotLog() const { return m_doNotLog; }
    void setDoNotLog(bool doNotLog) { m_doNotLog = doNotLog; }
    // How long one send may take before it counts as failed.
    void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }
    // The count of retries the event last sent has had.
    void setRetryCount(int count) { m_retryCount = count; }

    // Stops sending and drops what is queued; the send in flight is let go.
    void stop();

private:
    void sendNext();
    void onSendComplete();
    void onSendErrored(int errorCode);
    // Logs that the event being retried was sent or given up, when it was
    // retried at all.
    void logRetriedEventOutcome(const char *outcome);

    Sender m_send;
    Clock m_monotonicMs;
    // Names this run in every event ("lid").
    QString m_clientGuid;
    int m_eventIndex = 0;
    QList<QJsonObject> m_queue;
    // The pause before the next send, and before a retry.
    QTimer *m_timer;
    // The reply handler of every send: tells a send that went through from
    // one that failed.
    EventLogger *m_eventLogger;
    bool m_doNotLog = false;
    // The event last sent: sent again on failure, and counted as a retry when
    // it comes round again.
    QJsonObject m_lastEvent;
    int m_retryCount = 0;
    // When the last line about the retries of m_lastEvent was logged.
    qint64 m_retryLoggedAtMs = 0;
    // A send is on the wire; the next one waits for its outcome.
    bool m_sendInFlight = false;
    // A send never answered would otherwise hold up every later event.
    int m_transferTimeoutMs = 30000;
};
