#pragma once

// For tests on an X display with a window manager: the desktop's command
// line tools (xprop, xdotool) and the window manager itself.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace desktoptools {

const int kDesktopWaitMs = 20000;

// What a desktop tool prints, without the line end; empty when it failed or
// did not end within waitMs (a tool that waits for a window, as
// "xdotool search --sync" does, may need longer on a busy machine).
inline QString run(const QString &program, const QStringList &arguments, int waitMs = kDesktopWaitMs)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(waitMs) || process.exitCode() != 0)
        return QString();
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

inline bool windowManagerRunning()
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
        .contains(QLatin1String("window id"));
}

} // namespace desktoptools
