// TavriSharedIdentityRealm: the two pipes to the application. Connecting to
// its output pipe and listening on the input pipe, reading each request and
// carrying it out, writing responses and events, and the application's end.
//
// A group of TavriSharedIdentityRealm's methods, declared in
// tavrisharedidentityrealm.h. Its one state is the lock that all realms' output
// frames share.

#include "tavrisharedidentityrealm.h"

#include "localpipe.h"
#include "tavrisharedidentityrealminputreader.h"
#include "tavrisharedidentityrealminternal.h"

#include <QDebug>
#include <QLocalServer>
#include <QMutex>
#include <QMutexLocker>
#include <QTimer>
#include <QtEndian>

namespace {

// Frames of all realms leave one at a time. Each frame is written whole in
// one call and no signal is emitted while the lock is held, so a send from a
// slot that runs during another send's wait cannot deadlock.
QMutex &outputLock()
{
    static QMutex lock;
    return lock;
}

} // namespace

bool TavriSharedIdentityRealm::connectOutputPipe(const QString &outputPipeName, int attempt,
                                                 const std::function<void()> &connected)
{
    if (host::LocalPipe::connect(*m_outputSocket, outputPipeName)) {
        if (m_outputSocket->waitForConnected(kOutputConnectWaitMs)) {
            m_inert = false;
            connected();
            return true;
        }
        m_outputSocket->abort();
        if (attempt < kOutputConnectAttempts) {
            // Another try after a pause, from the event loop so that the
            // program goes on meanwhile.
            QTimer::singleShot(kOutputConnectPauseMs, this, [this, outputPipeName, attempt, connected] {
                connectOutputPipe(outputPipeName, attempt + 1, connected);
            });
            return false;
        }
    }
    qWarning() << "TavriSharedIdentityRealm::TavriSharedIdentityRealm"
               << "Unable to open output pipe for request:" << outputPipeName;
    qWarning() << "... will be unable to communicate";
    return false;
}

void TavriSharedIdentityRealm::listenOnInputPipe(const QString &inputPipeName)
{
    if (!host::LocalPipe::listen(*m_inputServer, inputPipeName)) {
        qWarning() << "TavriSharedIdentityRealm::TavriSharedIdentityRealm"
                   << "Unable to create dedicated input pipe for requester:" << inputPipeName;
        return;
    }
    qDebug() << "TavriSharedIdentityRealm::TavriSharedIdentityRealm"
             << "Listening on dedicated input pipe" << inputPipeName;
    connect(m_inputServer, &QLocalServer::newConnection, this, &TavriSharedIdentityRealm::onNewInputMessage);
}

// ---------------------------------------------------------------------------
// Input pipe

void TavriSharedIdentityRealm::onNewInputMessage()
{
    // Every connection that waits is read at once and in parallel, without
    // holding the event loop; requests are carried out in the order in which
    // their connections arrived.
    while (m_inputServer && m_inputServer->hasPendingConnections()) {
        QLocalSocket *connection = m_inputServer->nextPendingConnection();
        if (!connection)
            continue;
        auto *reader = new InputReader(connection, m_inputDeadlineMs, kInputReadWaitMs, Request::kMaxPayload, this);
        m_inputReaders.append(reader);
        connect(reader, &InputReader::done, this, &TavriSharedIdentityRealm::serveReadInputs);
        reader->start();
    }
}

void TavriSharedIdentityRealm::serveReadInputs()
{
    while (!m_inputReaders.isEmpty() && m_inputReaders.first()->outcome() != InputReader::Outcome::Pending) {
        InputReader *reader = m_inputReaders.takeFirst();
        serveInputConnection(reader);
        reader->deleteLater();
    }
}

void TavriSharedIdentityRealm::serveInputConnection(InputReader *reader)
{
    QLocalSocket *connection = reader->connection();
    if (!connection)
        return;
    switch (reader->outcome()) {
    case InputReader::Outcome::Pending:
    case InputReader::Outcome::Frame:
        break;
    case InputReader::Outcome::NoLength:
        qWarning() << "TavriSharedIdentityRealm::onNewInputMessage"
                   << "Message reception failed - no length received";
        delete connection;
        return;
    case InputReader::Outcome::ReadError:
        qWarning() << "TavriSharedIdentityRealm::onNewInputMessage"
                   << "Message reception failed" << reader->errorString();
        delete connection;
        return;
    }

    const QByteArray payload = reader->payload();
    if (payload.size() < 4) {
        qWarning() << "TavriSharedIdentityRealm::onNewInputMessage"
                   << "Message reception failed - incomplete message";
        delete connection;
        return;
    }

    TavriSharedIdentityRealmRequestPtr request = Request::parse(payload);
    const qint32 type = request->type;
    qDebug() << "TavriSharedIdentityRealm::onNewInputMessage"
             << "request type:" << type;
    qint32 status = 0;
    if (Request::isKnownType(type)) {
        dispatch(std::move(request));
    } else {
        qWarning() << "TavriSharedIdentityRealm::onNewInputMessage"
                   << "unrecognized type:" << type;
        status = -1;
    }

    if (connection->state() != QLocalSocket::ConnectedState) {
        delete connection;
        return;
    }
    char statusBytes[4];
    qToLittleEndian<qint32>(status, statusBytes);
    connection->write(statusBytes, 4);
    connection->flush();
    if (connection->bytesToWrite() == 0) {
        delete connection;
        return;
    }
    // The status leaves when the peer reads; the connection goes once it
    // has, or after the same short grace as ever.
    connect(connection, &QLocalSocket::bytesWritten, connection, [connection] {
        if (connection->bytesToWrite() == 0)
            connection->deleteLater();
    });
    QTimer::singleShot(kStatusWriteWaitMs, connection, &QObject::deleteLater);
}

void TavriSharedIdentityRealm::dispatch(TavriSharedIdentityRealmRequestPtr request)
{
    const char *where = "TavriSharedIdentityRealm::onNewInputMessage";
    const Request &r = *request;
    switch (r.type) {
    case Request::LoginRequest: {
        qDebug() << where << "... executing login request for:" << r.text(0) << "with" << hidden(r.text(1));
        discardPendingRequests();
        const QString userName = r.text(0);
        const QString userToken = r.text(1);
        queueRequest(std::move(request));
        requestLogin(userName, userToken);
        break;
    }
    case Request::JoinRequest: {
        qDebug() << where << "... executing join request for:" << r.text(2) << "at" << r.text(0) << "with"
                 << hidden(r.text(1));
        const QString uri = r.text(0);
        const QString password = r.text(1);
        const QString name = r.text(2);
        queueRequest(std::move(request));
        if (!uri.isEmpty()) {
            m_channelNames.insert(uri, name);
            requestJoin(uri, password);
        } else {
            requestJoin(name, QString());
        }
        break;
    }
    case Request::LeaveRequest: {
        qDebug() << where << "... executing leave request for:" << r.text(0);
        QString channel = r.text(0);
        if (!channel.startsWith(QLatin1String("sip:"))) {
            channel = conversationUriForName(channel);
            request->strings[0] = channel.toUtf8();
        }
        queueRequest(std::move(request));
        if (m_sessionHandlesByChannel.contains(channel))
            requestLeaveConversation(channel, m_userSipURI);
        else
            qDebug() << "... not currently joined to requested channel..." << channel;
        break;
    }
    case Request::TextCommandRequest: {
        const QString commandLine = r.text(0);
        queueRequest(std::move(request));
        executeCommand(commandLine);
        break;
    }
    case Request::SendMessageRequest: {
        qDebug() << where << "... executing send message request:" << r.text(0);
        const QString text = r.text(0);
        queueRequest(std::move(request));
        sendMessageToTransmitting(text);
        break;
    }
    case Request::MuteRequest:
        qDebug() << where << "... executing mute/unmute request:" << r.text(0) << r.flag;
        setMute(r.text(0), r.flag);
        break;
    case Request::SetTransmitRequest: {
        qDebug() << where << "... executing set transmit request for:" << r.text(0);
        const QString channel = r.text(0);
        queueRequest(std::move(request));
        setTransmittingChannel(channel);
        break;
    }
    case Request::ChangeContactRequest: {
        qDebug() << where << "... executing change contact request for:" << r.text(0) << r.number;
        const QString target = r.text(0);
        const qint32 action = r.number;
        queueRequest(std::move(request));
        switch (action) {
        case 1:
            requestRemoveContact(target);
            break;
        case 2:
            requestBlockUser(target);
            break;
        case 3:
            requestUnblockUser(target);
            break;
        default:
            requestAddContact(target);
            break;
        }
        break;
    }
    case Request::ConversationListRequest:
        qDebug() << where << "... executing get conversation list";
        queueRequest(std::move(request));
        onConversationListReturned(m_sessionHandlesByChannel.keys(), currentConversation());
        break;
    case Request::ParticipantListRequest: {
        qDebug() << where << "... executing participant list request for:" << r.text(0);
        QString channel = r.text(0);
        queueRequest(std::move(request));
        if (channel.isEmpty())
            channel = currentConversation();
        QStringList uris;
        QStringList names;
        participantsOf(channel, uris, names);
        onParticipantListReturned(uris, names, channel);
        break;
    }
    case Request::ContactListRequest:
        qDebug() << where << "... executing get contact list";
        queueRequest(std::move(request));
        requestContactList();
        break;
    case Request::DeviceListRequest:
        qDebug() << where << "... executing get device list";
        queueRequest(std::move(request));
        sendDeviceList();
        break;
    case Request::SetDeviceRequest: {
        qDebug() << where << "... executing set device:" << r.text(0) << r.text(1);
        const QString capture = r.text(0);
        const QString render = r.text(1);
        queueRequest(std::move(request));
        setDevice(capture, render);
        break;
    }
    case Request::SetTalkModeRequest: {
        qDebug() << where << "... executing set talk mode:" << r.number << r.text(0);
        const qint32 mode = r.number;
        const QString keys = r.text(0);
        queueRequest(std::move(request));
        setTalkMode(mode, keys);
        break;
    }
    case Request::InviteRequest:
        qDebug() << where << "... executing invite:" << r.text(0) << r.text(1);
        sendInvite(r.text(0), r.text(1));
        break;
    case Request::InviteListRequest:
        qDebug() << where << "... executing get invite list";
        queueRequest(std::move(request));
        sendInviteList();
        break;
    case Request::InviteAnswerRequest:
        qDebug() << where << "... executing invite response";
        respondToInvite(r.number - 1, r.flag);
        break;
    case Request::SetPresenceRequest:
        qDebug() << where << "... executing setpresence response";
        setPresence(r.number, r.text(0));
        break;
    case Request::RealmMessageRequest:
        qDebug() << where << "... executing send message request:" << r.text(1);
        sendMessage(r.text(0), r.text(1));
        break;
    }
    // Requests that were not queued end here.
}

// ---------------------------------------------------------------------------
// Output pipe

void TavriSharedIdentityRealm::sendOutputMessage(TavriSharedIdentityRealmOutput &output)
{
    qDebug() << "TavriSharedIdentityRealm::sendOutputMessage"
             << "messageType:" << output.messageType()
             << (output.messageType() == Output::Response ? "responseType:" : "eventType:") << output.type();
    if (m_inert || m_controllerGone || !m_outputSocket || m_outputSocket->state() != QLocalSocket::ConnectedState) {
        qDebug() << "TavriSharedIdentityRealm::sendOutputMessage"
                 << "no output pipe, dropped";
        return;
    }
    const QByteArray frame = output.frame();
    // Bytes of an earlier frame still queued: the peer is slow, and waiting
    // once more for every frame would only stall the program.
    const bool backlog = m_outputSocket->bytesToWrite() > 0;
    {
        QMutexLocker locker(&outputLock());
        m_outputSocket->write(frame);
    }
    qDebug() << "TavriSharedIdentityRealm::sendOutputMessage"
             << "sent" << frame.size() << "bytes";
    if (m_outputSocket->bytesToWrite() > kMaxUnwrittenOutput) {
        qWarning() << "TavriSharedIdentityRealm::sendOutputMessage"
                   << "requester stopped reading," << m_outputSocket->bytesToWrite() << "bytes unwritten";
        onPipeWriteError(QLocalSocket::DatagramTooLargeError);
        return;
    }
    if (!backlog && !m_outputSocket->waitForBytesWritten(kOutputWriteWaitMs) && m_outputSocket
        && m_outputSocket->bytesToWrite() > 0) {
        qWarning() << "TavriSharedIdentityRealm::sendOutputMessage"
                   << "unable to start sending in time..."
                   << "bytes remaining:" << m_outputSocket->bytesToWrite();
    }
}

void TavriSharedIdentityRealm::onPipeReadUnlock()
{
    controllerGone("TavriSharedIdentityRealm::onPipeReadUnlock");
}

void TavriSharedIdentityRealm::onPipeWriteError(QLocalSocket::LocalSocketError socketError)
{
    // A wait that ran out of time reports itself as an error too; the frame
    // may still leave later, so it is no sign of the application's end.
    if (socketError == QLocalSocket::SocketTimeoutError)
        return;
    qDebug() << "TavriSharedIdentityRealm::onPipeWriteError" << socketError;
    controllerGone("TavriSharedIdentityRealm::onPipeWriteError");
}

void TavriSharedIdentityRealm::controllerGone(const char *slotName)
{
    // The socket reports a broken pipe both as an error and as a
    // disconnection: the application dies once.
    if (m_controllerGone)
        return;
    m_controllerGone = true;
    qWarning() << slotName << "... requesting application died?";
    emit loginStateChange(LoggedOut);
    emit controllerDied();
}
