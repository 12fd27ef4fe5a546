// The voices of the speech engine, listed once per process on a worker
// thread.

#include "voicecatalog.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDebug>
#include <QLocale>
#include <QPointer>
#include <QThread>

#include <algorithm>

namespace QtSpeech_v1 {

VoiceCatalog *VoiceCatalog::instance()
{
    // Never destroyed: a listing may still run as the process ends.
    static auto *catalog = new VoiceCatalog;
    return catalog;
}

QStringList VoiceCatalog::names() const
{
    QStringList names;
    names.reserve(m_voices.size());
    for (const QtSpeech::VoiceName &voice : m_voices)
        names.append(voice.name);
    return names;
}

namespace {

// Voices are shown in a list a person reads: in the order of their names as
// the program's language sorts them, case aside, numbers by value. Sorting
// thousands of names takes a moment: it is done with the listing, off the
// GUI thread.
void sortByName(QList<QtSpeech::VoiceName> &voices)
{
    // The C locale, which compares codes only, is read as English, the
    // language of the program's own texts.
    const QLocale language = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    QCollator collator(language);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(voices.begin(), voices.end(),
                     [&collator](const QtSpeech::VoiceName &a, const QtSpeech::VoiceName &b) {
                         return collator.compare(a.name, b.name) < 0;
                     });
}

// A voice's name is shown to the person and chosen by it: a control
// character in one (an engine may list anything) is shown as its picture,
// said once in the log. The voice is still found by its id.
void showControlsInNames(QList<QtSpeech::VoiceName> &voices)
{
    int changed = 0;
    for (QtSpeech::VoiceName &voice : voices) {
        bool hasControl = false;
        for (QChar &c : voice.name) {
            if (c.category() != QChar::Other_Control)
                continue;
            hasControl = true;
            const ushort code = c.unicode();
            c = code < 0x20 ? QChar(0x2400 + code) : code == 0x7f ? QChar(0x2421) : QChar(0xfffd);
        }
        changed += hasControl ? 1 : 0;
    }
    if (changed > 0)
        qWarning().noquote() << "Text-to-speech: control characters in" << changed
                             << "voice name(s) are shown as their pictures";
}

} // namespace

void VoiceCatalog::request()
{
    if (m_state != Idle)
        return;
    m_state = Loading;
    emit loadingChanged(true);
    const int generation = m_generation;
    const QtSpeech::BackendFactory factory = QtSpeech::backendFactory();
    QThread *worker = QThread::create([this, generation, factory] {
        QList<QtSpeech::VoiceName> voices;
        QString error;
        try {
            voices = factory.voices();
            showControlsInNames(voices);
            sortByName(voices);
        } catch (const QtSpeech::Error &failure) {
            error = failure.msg;
        }
        QMetaObject::invokeMethod(
            this, [this, generation, voices, error] { finish(generation, voices, error); }, Qt::QueuedConnection);
    });
    worker->setObjectName(QStringLiteral("speech voices"));
    if (QCoreApplication *app = QCoreApplication::instance())
        worker->moveToThread(app->thread());
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void VoiceCatalog::reset()
{
    ++m_generation;
    const bool wasLoading = m_state == Loading;
    m_state = Idle;
    m_voices.clear();
    m_error.clear();
    if (wasLoading)
        emit loadingChanged(false);
}

void VoiceCatalog::finish(int generation, const QList<QtSpeech::VoiceName> &voices, const QString &error)
{
    if (generation != m_generation)
        return;
    m_state = Ready;
    m_voices = voices;
    m_error = error;
    if (!error.isEmpty())
        qWarning() << "Unable to retrieve TTS voices" << error;
    else
        qDebug() << "Text-to-speech voices listed:" << voices.size();
    emit loadingChanged(false);
    emit ready();
}

} // namespace QtSpeech_v1
