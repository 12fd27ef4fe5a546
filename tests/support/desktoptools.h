#pragma once

// For tests on an X display with a window manager: the desktop's command
// line tools (xprop, xdotool) and the window manager itself.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace desktoptools {

const int kDesktopWaitMs = 20000;

// A desktop tool's run: what it printed, without the line end, and, when it
// failed, how: its exit status and what it wrote to standard error, or that
// it did not start or did not end in time.
struct ToolRun {
    QString output;
    QString failure;

    bool succeeded() const { return failure.isEmpty(); }
};

// Runs a desktop tool to its end, waiting up to waitMs (a tool that waits
// for a window, as "xdotool search --sync" does, may need longer on a busy
// machine).
inline ToolRun runTool(const QString &program, const QStringList &arguments, int waitMs = kDesktopWaitMs)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun result;
    const QString command = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    if (!process.waitForStarted(waitMs)) {
        result.failure = QStringLiteral("%1: did not start: %2").arg(command, process.errorString());
        return result;
    }
    if (!process.waitForFinished(waitMs)) {
        process.kill();
        process.waitForFinished();
        result.failure = QStringLiteral("%1: did not end within %2 ms").arg(command).arg(waitMs);
    }
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    const QString errors = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (result.failure.isEmpty() && process.exitStatus() != QProcess::NormalExit)
        result.failure = QStringLiteral("%1: crashed").arg(command);
    else if (result.failure.isEmpty() && process.exitCode() != 0)
        result.failure = QStringLiteral("%1: exit status %2").arg(command).arg(process.exitCode());
    if (!result.failure.isEmpty() && !errors.isEmpty())
        result.failure += QStringLiteral("; its standard error: ") + errors;
    return result;
}

// What a desktop tool prints, without the line end; empty when it failed or
// did not end within waitMs.
inline QString run(const QString &program, const QStringList &arguments, int waitMs = kDesktopWaitMs)
{
    const ToolRun result = runTool(program, arguments, waitMs);
    return result.succeeded() ? result.output : QString();
}

inline bool windowManagerRunning()
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains(QLatin1String("window id"));
}

// The process id of the window manager on this display (the openbox whose
// DISPLAY is this process's), or 0 when there is none. Sessions run side by
// side, each with a manager of its own.
inline qint64 windowManagerPid()
{
    const QByteArray display = "DISPLAY=" + qgetenv("DISPLAY");
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != "openbox")
            continue;
        QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
        if (environment.open(QIODevice::ReadOnly) && environment.readAll().split('\0').contains(display))
            return pid.toLongLong();
    }
    return 0;
}

// Where each thread of a running process is now, as gdb reads it, with the
// process's state from /proc: for a failure's message, when a window or an
// answer never came and the waiting side cannot tell which process is stuck.
inline QString stacksOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    QString state = QStringLiteral("no such process");
    if (status.open(QIODevice::ReadOnly)) {
        const QStringList lines = QString::fromLatin1(status.readAll()).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("State:")))
                state = line.simplified();
        }
    }
    const ToolRun gdb =
        runTool(QStringLiteral("gdb"),
                {QStringLiteral("-q"), QStringLiteral("-batch"), QStringLiteral("-nx"), QStringLiteral("-p"),
                 QString::number(pid), QStringLiteral("-ex"), QStringLiteral("thread apply all bt 30")});
    return QStringLiteral("process %1, %2:\n%3").arg(pid).arg(state, gdb.succeeded() ? gdb.output : gdb.failure);
}

} // namespace desktoptools
