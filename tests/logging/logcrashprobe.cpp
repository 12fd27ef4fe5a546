// Crashes on purpose once a log line waits in its write-behind buffer, just
// after a chat line, under the crash guard and the program's fatal-signal
// handling, as the program runs. Usage: logcrashprobe segv|abort CHATLOGDIR.
// Before crashing it checks that the log line has not reached its file yet,
// and names it on standard error ("held: LINE"). The buffer's background
// thread writes a line a short moment after it came, which on a busy machine
// may pass before the check: the probe then logs another line, until one is
// held as it crashes (else it ends with status 3: the crash would prove
// nothing).
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fatalsignalflush.h"
#include "folderholds.h"
#include "logging.h"
#include "ostrelsdk.h"
#include "recentconversation.h"

namespace {

struct Arguments {
    QString mode;
    QString chatLogFolder;
};

int run(void *context)
{
    const auto *arguments = static_cast<Arguments *>(context);
    installFatalSignalFlush();
    installLogMessageHandler(3);
    qWarning("the log file is open");
    RecentConversation stay(QStringLiteral("Crash"), QString(), QStringLiteral("probe"),
                            QStringLiteral("sip:confctl-g-crash@d"), QDateTime::currentDateTime(), QString(),
                            QDateTime(), {}, nullptr, true, arguments->chatLogFolder);
    stay.logChatMessage(QStringLiteral("Peer"), QStringLiteral("a chat line before the crash"));
    const QString logFolder = QFileInfo(currentLogFilePath()).path();
    QByteArray held;
    for (int attempt = 1; attempt <= 100 && held.isEmpty(); ++attempt) {
        // Ended by a full stop, so that line 1 is not found in line 10.
        const QByteArray line = "a log line before the crash, #" + QByteArray::number(attempt) + '.';
        qDebug("%s", line.constData());
        if (!folderHolds(logFolder, line))
            held = line;
    }
    if (held.isEmpty())
        std::_Exit(3);
    std::fprintf(stderr, "held: %s\n", held.constData());
    std::fflush(stderr);
    if (arguments->mode == QLatin1String("abort"))
        std::abort();
    // A fault at an address no mapping holds (not null, which the
    // sanitizers catch themselves).
    *reinterpret_cast<volatile int *>(std::uintptr_t(16)) = 1;
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Ostrel"));
    QCoreApplication::setApplicationName(QStringLiteral("Tavri"));
    Arguments arguments{app.arguments().value(1), app.arguments().value(2)};
    if (arguments.chatLogFolder.isEmpty())
        return 2;
    return ox_safe_invoke(&run, &arguments, "logcrashprobe");
}
