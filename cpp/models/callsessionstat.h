#pragma once

// CallSessionStat: one sample of the channel session group's call statistics,
// as the voice SDK reported it, together with the local audio settings at the
// time it arrived. Never changes after construction.
//
// Created on the main thread by the voice service's response dispatch (or by
// CallSessionStats from a raw record) and owned by the statistics model. The
// creator hands in the local audio settings, which the local user keeps.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariant>

#include "ostrelsdk.h"

class CallSessionStat : public QObject
{
    Q_OBJECT

public:
    // The local user's audio settings when the sample arrived.
    struct LocalAudio {
        int volumeAdjust = 0;
        int speakerAdjust = 0;
        int vadNoiseFloor = 0;
        int vadSensitivity = 0;
        int vadHangoverSecs = 0;
        bool globalMuted = false;
        bool audioEnabled = false;
    };

    // Copies the record; the SDK frees the response after dispatch, so the
    // copy keeps no text pointers of its own.
    CallSessionStat(const ox_resp_sessiongroup_get_stats_t *stats, const LocalAudio &localAudio,
                    QObject *parent = nullptr);
    // A sample without local settings (all zero or false).
    explicit CallSessionStat(const ox_resp_sessiongroup_get_stats_t *stats, QObject *parent = nullptr);

    // The value of the statistics role with this name (as the statistics
    // model names its roles); any other name reads the dynamic property.
    QVariant value(const char *roleName) const;

    QDateTime creationTime() const { return m_creationTime; }
    QString callId() const { return m_callId; }

    // An SDK time (seconds since 1601-01-01) as a date and time; invalid for
    // a time that is not a number, negative or beyond the representable range.
    static QDateTime fromSdkTime(double seconds);

private:
    QDateTime startTime() const;
    QDateTime endTime() const;
    qint64 utcTime(double seconds) const;

    ox_call_stats_t m_stats{};
    QString m_callId;
    QString m_codecName;
    QDateTime m_creationTime;
    LocalAudio m_localAudio;
    int m_transmitMode = 0;
    QString m_transmittingUri;
    QString m_captureDevice;
    QString m_renderDevice;
};
