#pragma once

// For tests on an X display with a window manager: the desktop's command
// line tools (xprop, xdotool) and the window manager itself.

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

} // namespace desktoptools
