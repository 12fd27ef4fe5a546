#pragma once

// The double of the voice service that windows reach as "voiceManager":
// fixed levels and server names a test may change before it loads a window.
// The standins test holds it to VoiceManager.

#include <QObject>
#include <QString>

namespace tavritest {

class FakeVoiceManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int speakerVolume MEMBER m_speakerVolume NOTIFY speakerVolumeChanged)
    Q_PROPERTY(double microphoneVolume MEMBER m_microphoneVolume NOTIFY microphoneVolumeChanged)
    Q_PROPERTY(double microphoneEnergy MEMBER m_microphoneEnergy NOTIFY microphoneEnergyChanged)
    Q_PROPERTY(double speakerEnergy MEMBER m_speakerEnergy NOTIFY speakerEnergyChanged)
    Q_PROPERTY(bool microphoneActive MEMBER m_microphoneActive NOTIFY microphoneActiveChanged)
    Q_PROPERTY(bool speakerActive MEMBER m_speakerActive NOTIFY speakerActiveChanged)
    Q_PROPERTY(double noiseFloor MEMBER m_noiseFloor NOTIFY noiseFloorChanged)
    Q_PROPERTY(double speechThreshold MEMBER m_speechThreshold NOTIFY speechThresholdChanged)
    Q_PROPERTY(double maxNoiseFloor MEMBER m_maxNoiseFloor NOTIFY maxNoiseFloorChanged)
    Q_PROPERTY(QString domain MEMBER m_domain CONSTANT)
    Q_PROPERTY(bool isDefaultDomain MEMBER m_isDefaultDomain CONSTANT)
    Q_PROPERTY(QString downloadServer MEMBER m_downloadServer CONSTANT)

public:
    using QObject::QObject;

    int m_speakerVolume = 50;
    double m_microphoneVolume = 50;
    double m_microphoneEnergy = 0.3;
    double m_speakerEnergy = 0.2;
    bool m_microphoneActive = false;
    bool m_speakerActive = false;
    double m_noiseFloor = 0.25;
    double m_speechThreshold = 0.5;
    double m_maxNoiseFloor = 1.0;
    QString m_domain = QStringLiteral("voice.example.test");
    bool m_isDefaultDomain = true;
    QString m_downloadServer = QStringLiteral("https://www.example.test");

signals:
    void speakerVolumeChanged();
    void microphoneVolumeChanged();
    void microphoneEnergyChanged();
    void speakerEnergyChanged();
    void microphoneActiveChanged();
    void speakerActiveChanged();
    void noiseFloorChanged();
    void speechThresholdChanged();
    void maxNoiseFloorChanged();
};

} // namespace tavritest
