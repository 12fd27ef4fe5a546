#pragma once

// A session bus of the test's own: a dbus-daemon started at construction,
// which the process takes as its session bus, and ended with the object.
// Make it before anything in the process reaches for the session bus.

#include <QByteArray>
#include <QString>
#include <QtTest>

#include "../shell/shellfixture.h"
#include "testenvironment.h"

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

// A tray test's main: on an X display, with a private session bus (whose
// address goes to `address`), the application `App` made for the test
// program `Test` and deleted after it.
template <typename App, typename Test>
int runOnPrivateBus(int argc, char *argv[], const QString &applicationId, QString &address)
{
    tavritest::TestEnvironment environment(tavritest::TestEnvironment::Display::X11);
    PrivateSessionBus bus;
    address = bus.address();

    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavri"));
    Q_INIT_RESOURCE(tavri);
    static int appArgc = 1;
    static char *appArgv[] = {argv[0], nullptr};
    auto *application = new App(applicationId, appArgc, appArgv);
    shelltest::application() = application;
    int result = 0;
    {
        Test test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    delete application;
    shelltest::application() = nullptr;
    return result;
}
