#pragma once

// One Qt text-to-speech engine on a thread of its own, one per engine name in
// the process.
//
// Qt's engines are bound to the thread that made them, and the speech-
// dispatcher one talks to its daemon synchronously: a daemon that is slow or
// never answers holds whichever thread called it. Each engine therefore gets
// a thread of its own, and its callers hand it work instead of calling it.
// The engine is opened once and shared by everything that speaks with it
// (opening lists every voice, and two Flite engines made and ended on
// different threads at once crash it).
//
// The object lives in the engine's thread, where work runs in the order it
// was posted. An engine that does not answer is abandoned: the next shared()
// call opens a new one, and the stuck thread is left behind (kept reachable,
// never destroyed while it runs). Only one engine of a name talks to its
// library at a time: a new engine's thread waits until every abandoned engine
// of its name has ended before it opens its own (the caller never waits; the
// engine is just slow to answer). As the application object goes, every
// engine is ended in its own thread; one whose thread does not end in time is
// named in the log and left running.

#include <QList>
#include <QObject>
#include <QString>
#include <QTextToSpeech>

#include <atomic>
#include <functional>

class QThread;

namespace QtSpeech_v1 {

class SpeechEngineThread : public QObject
{
    Q_OBJECT

public:
    using Work = std::function<void(QTextToSpeech *engine)>;

    // The process's engine `engineName`, opened in a thread of its own on
    // first use (the call returns at once).
    static SpeechEngineThread *shared(const QString &engineName);
    // Gives up the engine: later shared() calls open a new one. Work posted
    // to it still runs if it ever answers.
    void abandon();

    // Runs `work` in the engine's thread after the work posted before it; the
    // engine is never null there. Returns at once.
    void post(Work work);
    // As post(), and waits at most `timeoutMs` for it: false when it has not
    // run by then (it still runs later, if the engine ever answers). With a
    // `progress` count that the work raises as it goes, the wait lasts while
    // the count keeps rising: it ends only after `timeoutMs` without a rise.
    // With `firstTimeoutMs`, the first stretch is that long instead: for
    // work whose first step tells nothing of its progress (an engine that
    // lists every voice as it opens). Never call it from the engine's thread.
    bool run(Work work, int timeoutMs, const std::atomic<int> *progress = nullptr, int firstTimeoutMs = -1);
    // The engine's last state, from any thread: Ready until it has opened,
    // BackendError once it failed. A user that connects to stateChanged()
    // reads it after connecting, as a change reported before is not
    // reported again.
    QTextToSpeech::State state() const;

signals:
    // The engine's state, from the engine's thread; BackendError also when
    // the engine fails as it opens.
    void stateChanged(int state);

private:
    // Opens the engine in `thread` once the `earlier` engine threads of the
    // same name have ended.
    SpeechEngineThread(QThread *thread, const QString &engineName, const QList<QThread *> &earlier);
    ~SpeechEngineThread() override;
    // Ends the engine and the thread once the work posted before has run.
    void release();

    QThread *m_thread;
    QString m_name;
    QTextToSpeech *m_engine = nullptr;
    // Set in the engine's thread before each stateChanged().
    std::atomic<int> m_state{int(QTextToSpeech::Ready)};
};

} // namespace QtSpeech_v1
