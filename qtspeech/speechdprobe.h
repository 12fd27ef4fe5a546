#pragma once

// Asks the user's speech-dispatcher daemon whether it answers, before its
// engine is opened: the engine's own connection waits for the daemon without
// a limit, and its opening lists every voice, which takes long on a large
// voice set, so the engine's time alone cannot tell a slow daemon from a dead
// one.
//
// The daemon is the one libspeechd would reach: SPEECHD_ADDRESS
// ("unix_socket:PATH"), else speechd.sock in the user's runtime folder.

#include <QString>

namespace QtSpeech_v1 {

class SpeechdProbe
{
public:
    enum Answer {
        Answers,    // a daemon replied to a greeting
        NotRunning, // no daemon listens there (libspeechd may start one)
        Silent,     // a daemon took the connection but did not reply in time
        Unknown,    // an address the probe cannot reach (an inet socket)
    };

    // The path of the daemon's socket; empty for other kinds of address.
    static QString socketPath();
    // Greets the daemon and waits at most `timeoutMs` for its reply. Blocks:
    // call it off the GUI thread.
    static Answer probe(int timeoutMs);
};

} // namespace QtSpeech_v1
