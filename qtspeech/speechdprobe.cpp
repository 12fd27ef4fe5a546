// Asks the user's speech-dispatcher daemon whether it answers.

#include "speechdprobe.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>

namespace QtSpeech_v1 {

QString SpeechdProbe::socketPath()
{
    const QString address = qEnvironmentVariable("SPEECHD_ADDRESS");
    if (!address.isEmpty()) {
        const QString unixPrefix = QStringLiteral("unix_socket:");
        if (address.startsWith(unixPrefix))
            return address.mid(unixPrefix.size());
        // "unix_socket" alone means the default path below.
        if (address != QLatin1String("unix_socket"))
            return QString();
    }
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QDir::homePath() + QStringLiteral("/.cache");
    return runtime + QStringLiteral("/speech-dispatcher/speechd.sock");
}

SpeechdProbe::Answer SpeechdProbe::probe(int timeoutMs)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return Unknown;
    QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return NotRunning;
    // An SSIP greeting; a daemon replies with a line such as
    // "208 OK CLIENT NAME SET".
    socket.write("SET SELF CLIENT_NAME tavri:probe:main\r\n");
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime())))
            return Silent;
        reply += socket.readAll();
        if (reply.size() > 4096)
            break;
    }
    socket.write("QUIT\r\n");
    socket.waitForBytesWritten(int(qMax<qint64>(0, deadline.remainingTime())));
    socket.disconnectFromServer();
    return reply.startsWith('2') ? Answers : Silent;
}

} // namespace QtSpeech_v1
