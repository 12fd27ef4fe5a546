#pragma once

// A shared world for tests, on a thread of its own, speaking the world's wire
// format: it takes the library's connection, answers the operations named in
// `answered` (a login as kOwnUri), sends `pushes` once it has answered a
// login, and keeps every other message unanswered.

#include "wireformat.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace ostrelsdk {

inline const char *const kOwnUri = "sip:u-me@world.test";

class ScriptedWorld
{
public:
    ScriptedWorld(std::set<std::string> answered, std::vector<WireObject> pushes = {})
        : m_answered(std::move(answered))
        , m_pushes(std::move(pushes))
    {
        std::promise<quint16> listening;
        m_thread = std::thread([this, &listening] { run(listening); });
        m_port = listening.get_future().get();
    }
    ~ScriptedWorld()
    {
        m_stop = true;
        m_thread.join();
    }

    QByteArray address() const { return QByteArray("127.0.0.1:") + QByteArray::number(m_port); }
    bool listening() const { return m_port != 0; }

    // True once a message of `op` has arrived.
    bool waitFor(const std::string &op)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(60), [&] { return m_ops.count(op) > 0; });
    }

private:
    void run(std::promise<quint16> &listening)
    {
        QTcpServer server;
        listening.set_value(server.listen(QHostAddress::LocalHost) ? server.serverPort() : 0);
        while (!m_stop && !server.hasPendingConnections())
            server.waitForNewConnection(50);
        if (m_stop)
            return;
        QTcpSocket *link = server.nextPendingConnection();
        ostrelsdk::FrameReader frames;
        while (!m_stop && link->state() == QAbstractSocket::ConnectedState) {
            if (!link->waitForReadyRead(50))
                continue;
            const QByteArray bytes = link->readAll();
            frames.feed(bytes.constData(), size_t(bytes.size()));
            std::string payload;
            while (frames.next(&payload) == ostrelsdk::FrameReader::Frame) {
                WireObject message;
                if (!WireObject::fromJson(payload, &message, nullptr))
                    continue;
                const std::string op = message.text("op");
                if (m_answered.count(op)) {
                    WireObject reply = WireObject().set("op", "reply").set("re", message.number("id"));
                    if (op == "login")
                        reply.set("uri", kOwnUri).set("name", "Me");
                    link->write(QByteArray::fromStdString(reply.frame()));
                    if (op == "login") {
                        for (const WireObject &push : m_pushes)
                            link->write(QByteArray::fromStdString(push.frame()));
                    }
                    link->flush();
                }
                std::lock_guard<std::mutex> lock(m_mutex);
                m_ops.insert(op);
                m_arrived.notify_all();
            }
        }
        delete link;
    }

    const std::set<std::string> m_answered;
    const std::vector<WireObject> m_pushes;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    quint16 m_port = 0;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::set<std::string> m_ops;
};

} // namespace ostrelsdk
