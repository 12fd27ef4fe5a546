#pragma once

// A session bus of the test's own: a dbus-daemon started at construction,
// which the process takes as its session bus, and ended with the object.
// Make it before anything in the process reaches for the session bus.

#include <QByteArray>
#include <QString>

#include <csignal>
#include <cstdio>

class PrivateSessionBus
{
public:
    PrivateSessionBus()
    {
        FILE *daemon = popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1", "r");
        char line[1024] = {};
        if (daemon && fgets(line, sizeof line, daemon)) {
            m_address = QString::fromLocal8Bit(line).trimmed();
            if (fgets(line, sizeof line, daemon))
                m_pid = QByteArray(line).trimmed().toLongLong();
        }
        if (daemon)
            pclose(daemon);
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
    }
    ~PrivateSessionBus()
    {
        if (m_pid > 0)
            ::kill(pid_t(m_pid), SIGTERM);
    }
    PrivateSessionBus(const PrivateSessionBus &) = delete;
    PrivateSessionBus &operator=(const PrivateSessionBus &) = delete;

    // Empty when the daemon did not start.
    QString address() const { return m_address; }

private:
    QString m_address;
    qint64 m_pid = 0;
};
