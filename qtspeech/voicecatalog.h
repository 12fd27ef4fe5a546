#pragma once

// The voices of the speech engine, listed once per process on a worker
// thread.
//
// Listing voices opens an engine and asks it for every voice of every
// language, which takes seconds on a large voice set and forever on a daemon
// that does not answer, so it never runs on the GUI thread. The first
// request() starts it; ready() follows (from the event loop) when the list is
// there, and every later request() answers from the list at once. A failure
// (no engine works) is remembered the same way, with an empty list.
// QtSpeech::setBackendFactory() forgets the list, so the next request() lists
// again with the new factory.
//
// The catalogue itself lives on the GUI thread.

#include "qtspeech.h"

#include <QObject>
#include <QStringList>

namespace QtSpeech_v1 {

class VoiceCatalog : public QObject
{
    Q_OBJECT

public:
    static VoiceCatalog *instance();

    // Starts listing unless the list is there or on its way.
    void request();
    bool isReady() const { return m_state == Ready; }
    bool isLoading() const { return m_state == Loading; }
    // The voices listed, in the order of their names; empty until ready, and
    // when no engine works.
    QList<QtSpeech::VoiceName> voices() const { return m_voices; }
    QStringList names() const;
    // The library's message when listing failed; empty otherwise.
    QString error() const { return m_error; }
    // Forgets the list (and drops a listing under way).
    void reset();

signals:
    void loadingChanged(bool loading);
    void ready();

private:
    enum State { Idle, Loading, Ready };

    VoiceCatalog() = default;
    void finish(int generation, const QList<QtSpeech::VoiceName> &voices, const QString &error);

    State m_state = Idle;
    // Counts resets, so that the result of a listing made before one is
    // dropped.
    int m_generation = 0;
    QList<QtSpeech::VoiceName> m_voices;
    QString m_error;
};

} // namespace QtSpeech_v1
