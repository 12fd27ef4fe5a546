#pragma once

// For the tests of Qt's real speech engines: the voices the catalogue lists,
// and stand-in daemons that outlive every engine.

#include "fakespeechd.h"
#include "logcapture.h"
#include "voicecatalog.h"

#include <QSignalSpy>
#include <QStringList>

#include <memory>
#include <vector>

namespace tavritest {

// What the catalogue listed, and whether the GUI thread answered while it
// listed: a marker posted when listing starts must run before the list is
// there.
struct Listing {
    bool listed = false;
    bool answeredMeanwhile = false;
    QStringList names;
};

inline Listing listVoices(int timeoutMs)
{
    Listing result;
    QtSpeech_v1::VoiceCatalog *catalog = QtSpeech_v1::VoiceCatalog::instance();
    QSignalSpy ready(catalog, &QtSpeech_v1::VoiceCatalog::ready);
    catalog->request();
    QMetaObject::invokeMethod(
        catalog, [&result, &ready] { result.answeredMeanwhile = ready.isEmpty(); }, Qt::QueuedConnection);
    result.listed = ready.wait(timeoutMs);
    result.names = catalog->names();
    return result;
}

// A stand-in daemon kept until the process ends: an engine abandoned while it
// talked to one may go on talking to it after its test, and libspeechd
// crashes when the daemon drops the connection.
inline FakeSpeechd &standIn(FakeSpeechd::Mode mode, int voiceCount = 0, int languageCount = 1, int replyDelayMs = 0)
{
    static auto *all = new std::vector<std::unique_ptr<FakeSpeechd>>;
    all->push_back(std::make_unique<FakeSpeechd>(mode, voiceCount, languageCount, replyDelayMs));
    return *all->back();
}

inline int warningsAbout(const LogCapture &log, const QString &engine)
{
    int count = 0;
    for (const CapturedLine &line : log.find(QtWarningMsg, QStringLiteral("TextToSpeechBackend:")))
        count += line.message.contains(engine) ? 1 : 0;
    return count;
}

} // namespace tavritest
