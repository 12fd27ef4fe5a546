// Termination signals reach the event loop as shutdownRequested; once the
// watcher is gone, the program is ending in order, and a late signal leaves
// the process running to the end of that.
#include <QtTest/QtTest>

#include <csignal>
#include <unistd.h>

#include "shutdownsignals.h"

class TestShutdownSignals : public QObject
{
    Q_OBJECT

private slots:
    void signalAfterTheWatcherIsGoneChangesNothing_data();
    void signalAfterTheWatcherIsGoneChangesNothing();
};

void TestShutdownSignals::signalAfterTheWatcherIsGoneChangesNothing_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestShutdownSignals::signalAfterTheWatcherIsGoneChangesNothing()
{
    QFETCH(int, signalNumber);
    auto *watcher = new host::ShutdownSignals;
    QVERIFY(watcher->isActive());
    QSignalSpy requested(watcher, &host::ShutdownSignals::shutdownRequested);
    QCOMPARE(::kill(::getpid(), signalNumber), 0);
    QVERIFY(requested.wait(60000));
    QCOMPARE(requested.takeFirst().at(0).toInt(), signalNumber);

    delete watcher;
    // To this thread, before raise() returns: the default action would end
    // the test here.
    QCOMPARE(::raise(signalNumber), 0);
}

QTEST_GUILESS_MAIN(TestShutdownSignals)
#include "tst_shutdownsignals.moc"
