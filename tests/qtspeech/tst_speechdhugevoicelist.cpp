// Tests: Speech through a speech-dispatcher whose voice list is huge.

#include "fakespeechd.h"
#include "logcapture.h"
#include "qtspeech.h"
#include "speechdleaks.h"
#include "testenvironment.h"
#include "texttospeechbackend.h"
#include "voicelisting.h"

#include <QTextToSpeech>
#include <QtTest>

using QtSpeech_v1::QtSpeech;
using QtSpeech_v1::TextToSpeechBackend;
using tavritest::FakeSpeechd;
using tavritest::Listing;
using tavritest::listVoices;
using tavritest::standIn;
using tavritest::warningsAbout;

// libspeechd takes minutes of processor time to read a list this large (it
// measures the rest of the reply at each line), so the engine is abandoned
// and goes on reading long after the test. A speechd engine opened after it
// would wait for it to end: this test runs in a process of its own, where
// none is.
class TestSpeechdHugeVoiceList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(QTextToSpeech::availableEngines().contains(QStringLiteral("flite")),
                 "the Flite text-to-speech plugin is missing: scripts/install-deps installs it");
    }

    // A daemon that answers with a voice list of some ten megabytes: the GUI
    // thread goes on answering, the list is read once, and either its voices
    // or, past the engine's time, Flite's are offered.
    void survivesAHugeVoiceList()
    {
        FakeSpeechd &daemon = standIn(FakeSpeechd::HugeVoices, 350000);
        QVERIFY(daemon.isListening());
        qputenv("SPEECHD_ADDRESS", daemon.address());
        QtSpeech::setBackendFactory({});
        LogCapture log;
        // Its engine is given up after the listing's time, rather than after
        // the longer one an engine has to open: what is shown here is that
        // the program lives through the list, whichever way it ends.
        const int openMs = TextToSpeechBackend::openTimeoutMs();
        TextToSpeechBackend::setOpenTimeout(TextToSpeechBackend::listTimeoutMs());
        auto restore = qScopeGuard([=] { TextToSpeechBackend::setOpenTimeout(openMs); });
        const Listing listing = listVoices(60000);
        QVERIFY(listing.listed);
        QVERIFY(listing.answeredMeanwhile);
        QVERIFY(daemon.voiceListBytes() >= 10 * 1000 * 1000);
        QVERIFY2(listing.names.contains(QStringLiteral("fake voice 349999"))
                     || (listing.names.contains(QStringLiteral("kal16")) && warningsAbout(log, "speechd") == 1),
                 qPrintable(listing.names.mid(0, 3).join(QLatin1Char(','))));
        // Asking again lists nothing.
        const qint64 sent = daemon.voiceListBytes();
        QCOMPARE(listVoices(0).names, listing.names);
        QCOMPARE(daemon.voiceListBytes(), sent);
    }
};

TAVRI_TEST_GUILESS_MAIN(TestSpeechdHugeVoiceList)
#include "tst_speechdhugevoicelist.moc"
