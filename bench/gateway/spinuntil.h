// Waiting in a benchmark's event loop, shared by the gateway's and the
// voice world's benchmarks.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Runs the event loop until done() holds, looking again every few
// milliseconds; false when it still does not after the given seconds.
inline bool spinUntil(const std::function<bool()> &done, int seconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(seconds * 1000LL))
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
