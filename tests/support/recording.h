#pragma once

// The desktop session's recording of everything its sound server played
// (tests/support/desktop-session --record), read as it grows and measured
// with sox.

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace tavritest {

// Levels in dB of full scale. The session's sink plays digital silence when
// nothing sounds, far below the quiet level; a cue or a voice at the
// program's default volume is far above the sound level.
constexpr double QuietDb = -60;
constexpr double SoundDb = -45;
// How much silence is checked before an event, and how much sound after
// its start, in seconds of the recording.
constexpr double QuietSpan = 1.0;
constexpr double SoundSpan = 0.3;

// The desktop session's recording of everything played, read as it grows.
// The recording is the clock: its seconds are the session's.
class Recording
{
public:
    Recording()
        : m_path(qEnvironmentVariable("TAVRI_DESKTOP_RECORDING"))
        , m_format(qEnvironmentVariable("TAVRI_DESKTOP_RECORDING_FORMAT").split(QLatin1Char(' '), Qt::SkipEmptyParts))
    {
        // Bytes per second from the format's own rate, channels and sample size.
        const auto option = [this](const char *name) {
            const int at = m_format.indexOf(QLatin1String(name));
            return at >= 0 && at + 1 < m_format.size() ? m_format.at(at + 1).toInt() : 0;
        };
        m_bytesPerSecond = option("-r") * option("-c") * option("-b") / 8;
        if (!m_path.isEmpty())
            m_watcher.addPath(m_path);
    }
    bool valid() const { return m_bytesPerSecond > 0 && QFileInfo::exists(m_path); }
    double seconds() const { return double(QFileInfo(m_path).size()) / m_bytesPerSecond; }

    // Waits until the recording holds `until` seconds; false when it stops
    // growing for `stallMs`.
    bool awaitLength(double until, int stallMs = 10000)
    {
        QSignalSpy grown(&m_watcher, &QFileSystemWatcher::fileChanged);
        while (seconds() < until)
            if (!grown.wait(stallMs))
                return false;
        return true;
    }

    // sox's figure `name` ("Pk lev dB", "RMS lev dB") for `length` seconds
    // from `from` on; -inf for digital silence, NaN when sox failed.
    double figure(const QString &name, double from, double length) const
    {
        return statsFigure(stats({"trim", timeArg(from), timeArg(length)}), name);
    }

    // Where sound above `SoundDb` first starts after `from`, in seconds of
    // the recording, sought until `within` seconds after `from` are
    // recorded; -1 when none came by then.
    double awaitSound(double from, double within)
    {
        for (;;) {
            const double end = seconds();
            // sox drops the leading silence: what is left starts with the sound.
            const double left = statsFigure(stats({"trim", timeArg(from), timeArg(end - from), "silence", "1", "0.005",
                                                   QString::number(SoundDb) + "d"}),
                                            "Length s");
            // The stretch was cut at a whole millisecond, which may pass
            // `end` a little: a sound from its start starts at `from`.
            if (left > 0)
                return std::max(from, end - left);
            // Nothing yet: sought again once more is recorded.
            if (end >= from + within || !awaitLength(end + 0.05))
                return -1;
        }
    }

    // Waits until the last `QuietSpan` seconds recorded are silent, so that
    // an event's sound cannot be mistaken for an earlier one's end; the
    // moment found, -1 when none came within `withinSeconds`.
    double awaitQuiet(double withinSeconds)
    {
        const double start = seconds();
        for (double end = start; end < start + withinSeconds; end = seconds()) {
            if (end >= QuietSpan && figure("Pk lev dB", end - QuietSpan, QuietSpan) < QuietDb)
                return end;
            if (!awaitLength(end + 0.1))
                return -1;
        }
        return -1;
    }

private:
    static QString timeArg(double value) { return QString::number(value, 'f', 3); }
    // What sox's "stats" says of the recording after `effects`; empty when
    // sox failed.
    QByteArray stats(const QStringList &effects) const
    {
        QProcess sox;
        sox.start(QStringLiteral("sox"), m_format + QStringList{m_path, "-n"} + effects + QStringList{"stats"});
        if (!sox.waitForFinished(30000) || sox.exitCode() != 0)
            return QByteArray();
        return sox.readAllStandardError();
    }
    // One figure of those; -inf for digital silence, NaN when it is missing
    // (sox gives none for an empty stretch).
    static double statsFigure(const QByteArray &stats, const QString &name)
    {
        for (const QByteArray &line : stats.split('\n'))
            if (line.startsWith(name.toLatin1())) {
                const QByteArray value = line.mid(name.size()).trimmed();
                return value == "-inf" ? -INFINITY : value.toDouble();
            }
        return std::nan("");
    }

    QString m_path;
    QStringList m_format;
    int m_bytesPerSecond = 0;
    QFileSystemWatcher m_watcher;
};

} // namespace tavritest
