// One Qt text-to-speech engine on a thread of its own, one per engine name.

#include "speechenginethread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QWaitCondition>

#include <memory>

namespace QtSpeech_v1 {

namespace {

// How long the application's end waits for each engine to close.
constexpr int kCloseTimeoutMs = 2000;

// The engines in use by name, and every engine thread that was abandoned, by
// engine name. Never destroyed: an abandoned thread may run to the end of the
// process, and this keeps it (and what its stack holds) reachable.
struct Engines {
    QMutex mutex;
    QHash<QString, SpeechEngineThread *> byName;
    QMultiHash<QString, QThread *> abandoned;
};

Engines &engines()
{
    static auto *instance = new Engines;
    return *instance;
}

} // namespace

SpeechEngineThread *SpeechEngineThread::shared(const QString &engineName)
{
    Engines &all = engines();
    QMutexLocker lock(&all.mutex);
    if (SpeechEngineThread *existing = all.byName.value(engineName))
        return existing;
    if (all.byName.isEmpty() && all.abandoned.isEmpty()) {
        // The first engine: end them all with the application object, each
        // in its own thread, before the libraries they use go.
        qAddPostRoutine([] {
            QList<SpeechEngineThread *> open;
            QMultiHash<QString, QThread *> abandoned;
            {
                Engines &all = engines();
                QMutexLocker lock(&all.mutex);
                open = all.byName.values();
                all.byName.clear();
                abandoned = all.abandoned;
            }
            // A thread still running once the application has gone runs on
            // while the process ends and the libraries' globals are
            // destroyed under it: the log names it, as whatever goes wrong
            // then shows only as a crash at exit.
            const auto leftRunning = [](const QString &name) {
                qWarning() << "SpeechEngineThread: engine" << name << "did not end within" << kCloseTimeoutMs
                           << "ms as the application ended; its thread is left running";
            };
            // An engine given up a moment ago (one that failed as it opened)
            // is still closing in its thread: it finishes before the engine
            // plugins go with the process. One that never answers stays.
            for (auto it = abandoned.cbegin(); it != abandoned.cend(); ++it) {
                if (!it.value()->wait(kCloseTimeoutMs))
                    leftRunning(it.key());
            }
            for (SpeechEngineThread *engine : open) {
                QThread *thread = engine->m_thread;
                // Read before the release: the engine deletes itself in its
                // thread as that ends, which may be just after the wait.
                const QString name = engine->m_name;
                engine->release();
                if (thread->wait(kCloseTimeoutMs)) {
                    delete thread;
                } else {
                    leftRunning(name);
                    Engines &all = engines();
                    QMutexLocker lock(&all.mutex);
                    all.abandoned.insert(name, thread);
                }
            }
        });
    }
    auto *thread = new QThread;
    thread->setObjectName(QStringLiteral("speech:") + engineName);
    // Every earlier engine of this name has been abandoned; any of them may
    // still be opening or closing in its thread.
    auto *engine = new SpeechEngineThread(thread, engineName, all.abandoned.values(engineName));
    engine->moveToThread(thread);
    thread->start();
    all.byName.insert(engineName, engine);
    return engine;
}

SpeechEngineThread::SpeechEngineThread(QThread *thread, const QString &engineName, const QList<QThread *> &earlier)
    : m_thread(thread)
    , m_name(engineName)
{
    // The engine is made by the thread's first piece of work, in that thread,
    // once every earlier engine of its name has ended: libspeechd is not safe
    // for two connections at once (it formats every command in one buffer
    // that all connections share), and two Flite engines made and ended on
    // different threads at once crash Flite. An earlier engine stuck in its
    // daemon holds this one too; this engine's callers see a slow engine, as
    // they would see it stuck itself, and abandon it in turn.
    QMetaObject::invokeMethod(
        this,
        [this, engineName, earlier] {
            for (QThread *thread : earlier) {
                if (thread->isFinished())
                    continue;
                qDebug() << "SpeechEngineThread: engine" << engineName
                         << "waits for the one abandoned before it to end";
                thread->wait();
            }
            m_engine = new QTextToSpeech(engineName, this);
            connect(m_engine, &QTextToSpeech::stateChanged, this, [this](QTextToSpeech::State state) {
                m_state.store(int(state));
                emit stateChanged(int(state));
            });
            // An engine that fails at once reports no change; say so here.
            if (m_engine->state() == QTextToSpeech::BackendError) {
                m_state.store(int(QTextToSpeech::BackendError));
                emit stateChanged(int(QTextToSpeech::BackendError));
            }
        },
        Qt::QueuedConnection);
}

SpeechEngineThread::~SpeechEngineThread() = default;

void SpeechEngineThread::abandon()
{
    Engines &all = engines();
    QMutexLocker lock(&all.mutex);
    if (all.byName.value(m_name) == this)
        all.byName.remove(m_name);
    all.abandoned.insert(m_name, m_thread);
    // Should the engine answer after all, it closes then.
    release();
}

void SpeechEngineThread::post(Work work)
{
    QMetaObject::invokeMethod(
        this, [this, work = std::move(work)] { work(m_engine); }, Qt::QueuedConnection);
}

bool SpeechEngineThread::run(Work work, int timeoutMs, const std::atomic<int> *progress, int firstTimeoutMs)
{
    struct Done {
        QMutex mutex;
        QWaitCondition condition;
        bool done = false;
    };
    const auto done = std::make_shared<Done>();
    post([done, work = std::move(work)](QTextToSpeech *engine) {
        work(engine);
        QMutexLocker lock(&done->mutex);
        done->done = true;
        done->condition.wakeAll();
    });
    QMutexLocker lock(&done->mutex);
    QDeadlineTimer deadline(firstTimeoutMs < 0 ? timeoutMs : firstTimeoutMs);
    int seen = progress ? progress->load() : 0;
    while (!done->done) {
        if (!done->condition.wait(&done->mutex, deadline)) {
            if (done->done)
                return true;
            // Timed out: go on waiting only while the work moves.
            const int now = progress ? progress->load() : seen;
            if (now == seen)
                return false;
            seen = now;
            deadline.setRemainingTime(timeoutMs);
        }
    }
    return true;
}

QTextToSpeech::State SpeechEngineThread::state() const
{
    return QTextToSpeech::State(m_state.load());
}

void SpeechEngineThread::release()
{
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The engine goes in its own thread; this object goes as the
            // thread ends.
            delete m_engine;
            m_engine = nullptr;
            deleteLater();
            m_thread->quit();
        },
        Qt::QueuedConnection);
}

} // namespace QtSpeech_v1
