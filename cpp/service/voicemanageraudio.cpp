// VoiceManager: the local audio path: microphone and speaker levels, devices,
// echo and gain control, voice detection, key bindings and the audio tests.
//
// A group of VoiceManager's methods, declared in voicemanager.h; the file keeps
// no state of its own.

#include "voicemanager.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include "reportassertionfailure.h"
#include "sdkrequestclient.h"
#include "voicemanagerinternal.h"

// ---- local audio path ----

void VoiceManager::setMicLevel(int level)
{
    if (m_requestClient)
        m_requestClient->auxSetMicLevel(level);
    m_micLevel = level;
}

void VoiceManager::setSpeakerLevel(int level)
{
    if (m_requestClient)
        m_requestClient->auxSetSpeakerLevel(level);
    m_speakerLevel = level;
}

void VoiceManager::setCaptureDevice(QString deviceId)
{
    if (m_requestClient)
        m_requestClient->auxSetCaptureDevice(sdkBytes(deviceId));
}

void VoiceManager::setRenderDevice(QString deviceId)
{
    if (m_requestClient)
        m_requestClient->auxSetRenderDevice(sdkBytes(deviceId));
}

void VoiceManager::requestCaptureDevices()
{
    if (m_requestClient)
        m_requestClient->auxGetCaptureDevices();
}

void VoiceManager::requestRenderDevices()
{
    if (m_requestClient)
        m_requestClient->auxGetRenderDevices();
}

void VoiceManager::setLocalMicMuted(bool mute)
{
    if (m_requestClient)
        m_requestClient->connectorMuteLocalMic(mute);
}

void VoiceManager::setAecEnabled(bool enabled)
{
    ox_set_aec_enabled(enabled ? 1 : 0);
}

void VoiceManager::setAgcEnabled(bool enabled)
{
    ox_set_agc_enabled(enabled ? 1 : 0);
}

void VoiceManager::setAdvancedAgcEnabled(bool enabled)
{
    ox_set_advanced_agc_enabled(enabled ? 1 : 0);
}

void VoiceManager::setVadEnabled(bool enabled)
{
    ox_set_vad_enabled(enabled ? 1 : 0);
}

void VoiceManager::setVadProperties(double hangoverSeconds, int second, int third)
{
    Q_UNUSED(second)
    // Whole milliseconds, truncated toward zero; a value that does not fit
    // (or is not a number) is sent as "keep the current one".
    const double milliseconds = hangoverSeconds * 1000.0;
    const int hangoverMs =
        (milliseconds > -2147483648.0 && milliseconds < 2147483648.0) ? static_cast<int>(milliseconds) : -1;
    if (m_requestClient)
        m_requestClient->auxSetVadProperties(hangoverMs, third, m_defaultVadNoiseFloor);
}

int VoiceManager::getDefaultVadSensitivity() const
{
    if (!TAVRI_CHECK(m_defaultVadSensitivity != 0))
        return 26;
    return m_defaultVadSensitivity;
}

int VoiceManager::getDefaultVadNoiseFloor() const
{
    if (!TAVRI_CHECK(m_defaultVadNoiseFloor != 0))
        return 2000;
    return m_defaultVadNoiseFloor;
}

void VoiceManager::requestKeyBinding(QString bindingName, QList<int> keyCodes)
{
    qDebug().noquote() << "requesting key binding..." << bindingName << keyCodes;
    for (int code : qAsConst(keyCodes)) {
        if (code < 0) {
            // Binding the other keys alone would watch a different combination.
            qWarning().noquote() << "Key binding" << bindingName << "not requested: negative key code" << code;
            return;
        }
    }
    if (m_requestClient)
        m_requestClient->auxGlobalMonitorKeyboardMouse(sdkBytes(bindingName), keyCodes);
}

void VoiceManager::renderFileToSpeaker(QString file)
{
    QString path;
    if (file.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        path = QUrl(file).toLocalFile();
    else if (file.contains(QLatin1Char(':')))
        path = file;
    else
        path = m_applicationDirPath + QLatin1Char('/') + file;
    path = QDir::toNativeSeparators(path);
    qDebug().noquote() << "VoiceManager::renderFileToSpeaker" << path;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        emit fileNotFoundForPlayback(path);
        return;
    }
    if (m_requestClient)
        m_requestClient->auxRenderAudioStart(QFile::encodeName(path), false);
}

void VoiceManager::startCaptureTest(bool loopToRender)
{
    if (m_captureTestRunning)
        return;
    m_captureTestRunning = true;
    if (m_requestClient)
        m_requestClient->auxCaptureAudioStart(loopToRender);
    emit captureTestRunningChanged(true);
}

void VoiceManager::stopCaptureTest()
{
    if (!m_captureTestRunning)
        return;
    m_captureTestRunning = false;
    if (m_requestClient)
        m_requestClient->auxCaptureAudioStop();
    emit captureTestRunningChanged(false);
}

void VoiceManager::startRenderTest()
{
    if (m_renderTestRunning)
        return;
    const QString path = QDir::toNativeSeparators(m_applicationDirPath + QStringLiteral("/audio/audio/rendertest.wav"));
    if (!QFileInfo(path).isFile()) {
        emit fileNotFoundForPlayback(path);
        return;
    }
    if (m_requestClient)
        m_requestClient->auxRenderAudioStart(QFile::encodeName(path), true);
    m_renderTestRunning = true;
    emit renderTestRunningChanged(true);
}

void VoiceManager::stopRenderTest()
{
    if (!m_renderTestRunning)
        return;
    m_renderTestRunning = false;
    if (m_requestClient)
        m_requestClient->auxRenderAudioStop();
    emit renderTestRunningChanged(false);
}
