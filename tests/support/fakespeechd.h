#pragma once

// A stand-in speech-dispatcher daemon on a Unix socket of its own, for the
// faults of a real one: a daemon that takes the connection and never answers,
// one that answers with a huge voice list, one that answers everything, each
// reply a while after its request, as a daemon on a busy machine does, and
// one that holds every request until it is told to answer. Point the program
// at it with SPEECHD_ADDRESS=address() before any engine opens. It serves
// from the thread that made it, so that thread must run its event loop
// (QSignalSpy::wait, QTRY_*) while the program talks to it.
//
// libspeechd crashes when a daemon drops a connection it still uses: a
// stand-in must outlive every engine that may talk to it.

#include <QByteArray>
#include <QList>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace tavritest {

class FakeSpeechd
{
public:
    enum Mode {
        Silent,     // accepts and never replies
        HugeVoices, // replies to everything; lists `voiceCount` voices
        Slow,       // as HugeVoices, in `languageCount` languages, each reply
                    // `replyDelayMs` after its request
        Held,       // accepts and answers nothing until answerHeld(), then
                    // as HugeVoices
    };

    explicit FakeSpeechd(Mode mode, int voiceCount = 0, int languageCount = 1, int replyDelayMs = 0)
        : m_mode(mode)
        , m_voiceCount(voiceCount)
        , m_languageCount(languageCount)
        , m_replyDelayMs(replyDelayMs)
    {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] { accept(); });
        m_listening = m_dir.isValid() && m_server.listen(m_dir.filePath(QStringLiteral("speechd.sock")));
    }

    bool isListening() const { return m_listening; }
    QByteArray address() const { return "unix_socket:" + m_server.fullServerName().toUtf8(); }
    // Every connection made so far.
    int connections() const { return m_connections; }
    // Bytes of the voice list sent so far, all connections together.
    qint64 voiceListBytes() const { return m_voiceListBytes; }
    // Replies sent so far, all connections together.
    int replies() const { return m_replies; }
    // Each connection's first reply (its greeting's) comes this long after
    // its request, as from a daemon on a loaded machine; later replies keep
    // the mode's delay.
    void delayGreeting(int ms) { m_greetingDelayMs = ms; }
    // Called as each connection is taken, in the stand-in's thread.
    void onConnection(std::function<void()> hook) { m_onConnection = std::move(hook); }
    // A Held stand-in answers the requests it holds, in order, and every
    // request from now on.
    void answerHeld()
    {
        m_mode = HugeVoices;
        const QList<std::pair<QPointer<QLocalSocket>, QByteArray>> held = std::exchange(m_held, {});
        for (const auto &request : held) {
            if (request.first) {
                ++m_replies;
                request.first->write(reply(request.second));
            }
        }
    }

private:
    void accept()
    {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            ++m_connections;
            if (m_onConnection)
                m_onConnection();
            auto buffer = std::make_shared<QByteArray>();
            auto greeted = std::make_shared<bool>(false);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket, buffer, greeted] {
                buffer->append(socket->readAll());
                int end;
                while ((end = buffer->indexOf("\r\n")) >= 0) {
                    const QByteArray line = buffer->left(end);
                    buffer->remove(0, end + 2);
                    if (m_mode == Silent)
                        continue;
                    if (m_mode == Held) {
                        m_held.append({socket, line});
                        continue;
                    }
                    const QByteArray answer = reply(line);
                    ++m_replies;
                    const int delayMs = *greeted ? m_replyDelayMs : std::max(m_replyDelayMs, m_greetingDelayMs);
                    *greeted = true;
                    if (delayMs > 0) {
                        // The client waits for each reply before it asks
                        // again, so the replies keep their order.
                        QTimer::singleShot(delayMs, socket, [socket, answer] { socket->write(answer); });
                    } else {
                        socket->write(answer);
                    }
                }
            });
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    // SSIP: a reply is lines "NNN-text", ended by one "NNN text".
    QByteArray reply(const QByteArray &line)
    {
        const QByteArray command = line.toUpper();
        if (command.startsWith("SET SELF CLIENT_NAME"))
            return "208 OK CLIENT NAME SET\r\n";
        if (command.startsWith("LIST OUTPUT_MODULES"))
            return "250-fake\r\n250 OK MODULE LIST SENT\r\n";
        if (command.startsWith("LIST SYNTHESIS_VOICES")) {
            QByteArray list;
            for (int i = 0; i < m_voiceCount; ++i)
                list += "249-fake voice " + QByteArray::number(i) + '\t' + language(i % m_languageCount) + "\tnone\r\n";
            m_voiceListBytes += list.size();
            return list + "249 OK VOICE LIST SENT\r\n";
        }
        if (command.startsWith("QUIT"))
            return "231 HAPPY HACKING\r\n";
        return "200 OK\r\n";
    }

    // Languages the stand-in's voices speak, by number: the first is English.
    static QByteArray language(int index)
    {
        static const QList<QByteArray> codes{"en", "de", "fr", "es", "it", "nl", "pl", "pt", "ru", "sv",
                                             "fi", "da", "cs", "hu", "tr", "el", "ro", "sk", "sl", "hr",
                                             "bg", "uk", "lt", "lv", "et", "ca", "eu", "gl", "is", "ga"};
        return codes.at(index % codes.size());
    }

    Mode m_mode;
    int m_voiceCount;
    int m_languageCount;
    int m_replyDelayMs;
    int m_greetingDelayMs = 0;
    QTemporaryDir m_dir;
    QLocalServer m_server;
    bool m_listening = false;
    int m_connections = 0;
    qint64 m_voiceListBytes = 0;
    int m_replies = 0;
    std::function<void()> m_onConnection;
    // Requests a Held stand-in has not answered yet, with their connections.
    QList<std::pair<QPointer<QLocalSocket>, QByteArray>> m_held;
};

} // namespace tavritest
