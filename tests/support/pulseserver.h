#pragma once

// PulseSoundServer: a private PulseAudio server for tests and benchmarks
// that play sound and record it.
//
// start() runs "pulseaudio" in the foreground with one null sink named
// "tavri" and its socket in a temporary folder, and points this process's
// sound clients at it (PULSE_SERVER). sinkInputs() lists the playback streams
// the server holds (pactl); Recorder captures the sink's monitor as raw mono
// 16-bit samples at 44100 Hz (parec) and reads them as they come. stop() (and
// the destructor) ends the server; the environment keeps pointing at the
// socket that is gone, as a program whose server went away would see it.
//
// Header-only, Qt Core only.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <memory>

class PulseSoundServer
{
public:
    static constexpr int sampleRate = 44100;

    PulseSoundServer() = default;
    PulseSoundServer(const PulseSoundServer &) = delete;
    PulseSoundServer &operator=(const PulseSoundServer &) = delete;
    ~PulseSoundServer() { stop(); }

    // True once the server answers; `error` says why not otherwise.
    bool start(QString *error)
    {
        // A short folder: the socket's path must fit a socket address.
        m_dir = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/tavri-pulse-XXXXXX"));
        if (!m_dir->isValid())
            return fail(error, QStringLiteral("no temporary folder"));
        m_socket = m_dir->filePath(QStringLiteral("native"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_dir->path());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir->path());
        env.remove(QStringLiteral("PULSE_SERVER"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_server.setProcessEnvironment(env);
        m_server.setProcessChannelMode(QProcess::MergedChannels);
        m_server.setStandardOutputFile(m_dir->filePath(QStringLiteral("server.log")));
        m_server.start(QStringLiteral("pulseaudio"),
                       {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                        QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                        QStringLiteral("--log-target=stderr"),
                        QStringLiteral("--load=module-null-sink sink_name=tavri rate=44100"),
                        QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=") + m_socket});
        if (!m_server.waitForStarted(10000))
            return fail(error, QStringLiteral("pulseaudio does not start: ") + m_server.errorString());
        qputenv("PULSE_SERVER", ("unix:" + m_socket).toLocal8Bit());
        // The server answers once its socket takes connections.
        if (!QTest::qWaitFor([this] { return QFileInfo::exists(m_socket) && pactl({"info"}).first; }, 20000))
            return fail(error, QStringLiteral("pulseaudio does not answer; its log: ") + serverLog());
        return true;
    }

    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(10000);
        }
    }

    // Ends the server at once, as a crash would.
    void kill()
    {
        m_server.kill();
        m_server.waitForFinished(10000);
    }

    bool isRunning() const { return m_server.state() == QProcess::Running; }
    QString socketPath() const { return m_socket; }

    // One line for each playback stream ("pactl list short sink-inputs");
    // ok false when pactl failed.
    QStringList sinkInputs(bool *ok = nullptr) const
    {
        const auto result = pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        if (ok)
            *ok = result.first;
        return QString::fromLocal8Bit(result.second).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString serverLog() const
    {
        QFile log(m_dir ? m_dir->filePath(QStringLiteral("server.log")) : QString());
        return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
    }

    // The sink's monitor, recorded from start() on; samples() holds what has
    // come so far, and arrivals() when each piece came (elapsed ns since
    // start, and the number of samples recorded by then).
    class Recorder
    {
    public:
        bool start()
        {
            m_clock.start();
            QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
            m_process.start(QStringLiteral("parec"),
                            {QStringLiteral("-d"), QStringLiteral("tavri.monitor"), QStringLiteral("--raw"),
                             QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                             QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=5")});
            return m_process.waitForStarted(10000);
        }
        ~Recorder()
        {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
        // Reads what the recorder has given without waiting for more.
        void read()
        {
            m_bytes += m_process.readAllStandardOutput();
            m_arrivals.append({m_clock.nsecsElapsed(), m_bytes.size() / 2});
        }
        const QElapsedTimer &clock() const { return m_clock; }
        int sampleCount() const { return m_bytes.size() / 2; }
        qint16 sample(int index) const
        {
            qint16 value;
            std::memcpy(&value, m_bytes.constData() + 2 * index, sizeof value);
            return value;
        }
        // The first sample from `from` on louder than `threshold`; -1 when none.
        int firstLoud(int from = 0, int threshold = 300) const
        {
            for (int i = from; i < sampleCount(); ++i) {
                if (std::abs(int(sample(i))) > threshold)
                    return i;
            }
            return -1;
        }
        // When the piece holding sample `index` arrived (ns on clock()); -1
        // when it has not.
        qint64 arrivalOf(int index) const
        {
            for (const auto &arrival : m_arrivals) {
                if (arrival.second > index)
                    return arrival.first;
            }
            return -1;
        }

    private:
        QProcess m_process;
        QByteArray m_bytes;
        QElapsedTimer m_clock;
        QList<QPair<qint64, int>> m_arrivals;
    };

private:
    static bool fail(QString *error, const QString &why)
    {
        if (error)
            *error = why;
        return false;
    }

    QPair<bool, QByteArray> pactl(const QStringList &args) const
    {
        QProcess process;
        process.start(QStringLiteral("pactl"), args);
        if (!process.waitForFinished(20000))
            return {false, QByteArray()};
        return {process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                process.readAllStandardOutput()};
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_socket;
    QProcess m_server;
};
