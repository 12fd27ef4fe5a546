// The web transport: the form body on the wire, credentials and session id,
// reply parsing, network errors, dropped replies and what reaches the log.

#include "boundednetworkaccessmanager.h"
#include "fakewebservice.h"
#include "servicehooks.h"
#include "socialmanager.h"
#include "socialquery.h"
#include "testenvironment.h"
#include "webtestsupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSignalSpy>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

#include <chrono>
#include <future>
#include <thread>

using namespace webtest;

// Receives a reply's network error through a string connection, as callers
// of requestCreateAccount do.
class ErrorReceiver : public QObject
{
    Q_OBJECT
public:
    QList<int> errors;
public slots:
    void onNetworkError(QNetworkReply::NetworkError errorCode) { errors.append(errorCode); }
};

class WebTransportTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bodyCarriesCredentialsUntilSessionIsKnown();
    void numbersAndKeysOnTheWire();
    void repliesAreParsed_data();
    void repliesAreParsed();
    void hugeReplyIsDeliveredAndItsLogLineCut();
    void oversizedRepliesFailTheRequest_data();
    void oversizedRepliesFailTheRequest();
    void compressedRepliesAreCountedWhileInflating_data();
    void compressedRepliesAreCountedWhileInflating();
    void repliesAtTheCap_data();
    void repliesAtTheCap();
    void silentServiceFailsTheCall();
    void slowSteadyReplyIsNotCutOff();
    void oversizedHeadsAreRefused_data();
    void oversizedHeadsAreRefused();
    void httpsHeadsAreBoundedAndCertificatesChecked_data();
    void httpsHeadsAreBoundedAndCertificatesChecked();
    void networkErrorReachesOnErrorAndReceiverOnly_data();
    void networkErrorReachesOnErrorAndReceiverOnly();
    void destroyedReceiverDropsTheReply_data();
    void destroyedReceiverDropsTheReply();
    void slowRepliesAreLoggedAsWarnings();
    void secretsAreMaskedInLogs_data();
    void secretsAreMaskedInLogs();
    void loggedReplyHasNoUserEmail();
    void maskingManyKeysDoesNotHang();
    void serverBaseUrl_data();
    void serverBaseUrl();

private:
    QList<FakeWebService::Request> waitFor(const QString &method);

    FakeWebService *m_fake = nullptr;
    TestSocialManager *m_manager = nullptr;
};

void WebTransportTest::initTestCase()
{
    startWebTests();
}

void WebTransportTest::init()
{
    openClientOverFake(m_fake, m_manager);
    m_manager->setOsVersion(48);
}

void WebTransportTest::cleanup()
{
    const bool asserted = !testLog().matching(QStringLiteral("Assertion Failure")).isEmpty();
    const QStringList unexpected = closeClientOverFake(m_fake, m_manager);
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char(','))));
    QVERIFY(!asserted);
    QCOMPARE(QSocialManager::getInstance(), nullptr);
}

QList<FakeWebService::Request> WebTransportTest::waitFor(const QString &method)
{
    if (!m_fake->waitForRequest(method))
        return {};
    return m_fake->requestsFor(method);
}

void WebTransportTest::bodyCarriesCredentialsUntilSessionIsKnown()
{
    m_fake->setDefault(QStringLiteral("LoginUser"), QJsonObject());
    m_fake->setDefault(QStringLiteral("getContactGroups"), QJsonObject());
    m_manager->requestLogin(QStringLiteral("a+b"), QStringLiteral("p w"));
    QVERIFY(m_fake->waitForRequest(QStringLiteral("LoginUser")));

    m_manager->requestContactGroups();
    auto requests = waitFor(QStringLiteral("getContactGroups"));
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.last().body,
             QByteArray("&client_version=1.0&email=a%2Bb&method=getContactGroups&os=WIN&osver=48&password=p%20w"));
    QCOMPARE(requests.last().userAgent, QByteArray("WIN/Tavri/1.0"));
    QCOMPARE(requests.last().contentType, QByteArray("application/x-www-form-urlencoded"));

    // The logged form keeps the field but never the password.
    const auto logged = testLog().matching(QStringLiteral("method=getContactGroups"));
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged.first().message.contains(
        QStringLiteral("&client_version=1.0&email=a%2Bb&method=getContactGroups&os=WIN&osver=48&password=<hidden>")));
    for (const auto &entry : testLog().lines())
        QVERIFY2(!entry.message.contains(QStringLiteral("p%20w")), qPrintable(entry.message));

    // Once the service has handed out a session, the session id replaces the
    // e-mail address and the password, even where a caller put them in.
    m_manager->setSessionId(QStringLiteral("s1"));
    m_manager->performQuery(QUrl(m_fake->apiUrl()),
                            {{"method", "getContactGroups"}, {"email", "x@y"}, {"sid", "forged"}});
    requests = waitFor(QStringLiteral("getContactGroups"));
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.last().value("sid"), QStringLiteral("s1"));
    QCOMPARE(requests.last().value("email"), QStringLiteral("x@y"));
    QVERIFY(!requests.last().has("password"));
    m_manager->requestContactGroups();
    requests = waitFor(QStringLiteral("getContactGroups"));
    QVERIFY(!requests.last().has("email") && !requests.last().has("password"));

    // Signing out forgets all three.
    m_manager->clearCredentials();
    m_manager->requestContactGroups();
    requests = waitFor(QStringLiteral("getContactGroups"));
    QVERIFY(!requests.last().has("sid"));
    QCOMPARE(requests.last().value("email"), QString());
    QVERIFY(requests.last().has("password"));
}

void WebTransportTest::numbersAndKeysOnTheWire()
{
    m_fake->setDefault(QStringLiteral("values"), QJsonObject());
    m_manager->performQuery(QUrl(m_fake->apiUrl()), {{"method", "values"},
                                                     {"half", 0.5},
                                                     {"million", 1000000},
                                                     {"big", 1234567},
                                                     {"answer", 42},
                                                     {"flag", true},
                                                     {"text", "a&b=c d+e/é"},
                                                     {"ext[a&b=c]", "v"}});
    const auto requests = waitFor(QStringLiteral("values"));
    QCOMPARE(requests.size(), 1);
    const QByteArray body = requests.first().body;
    QVERIFY2(body.contains("&half=0.5&"), body.constData());
    QVERIFY(body.contains("&million=1e+06&"));
    QVERIFY(body.contains("&big=1.23457e+06&"));
    QVERIFY(body.contains("&answer=42&"));
    QVERIFY(body.contains("&flag=&"));
    QVERIFY2(body.endsWith("&text=a%26b%3Dc%20d%2Be%2F%C3%A9"), body.constData());
    // A key that would break the form is encoded; brackets stay as they are.
    QVERIFY(body.contains("&ext[a%26b%3Dc]=v&"));
    QCOMPARE(requests.first().value("ext[a&b=c]"), QStringLiteral("v"));
    QCOMPARE(requests.first().value("text"), QStringLiteral("a&b=c d+e/é"));
}

void WebTransportTest::repliesAreParsed_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected"); // compact JSON, empty for a null document

    QTest::newRow("object") << "m" << QByteArray("{\"a\":1}") << QByteArray("{\"a\":1}");
    QTest::newRow("array") << "m" << QByteArray(" [1,2] ") << QByteArray("[1,2]");
    QTest::newRow("bare number") << "m" << QByteArray("42") << QByteArray("{\"result\":42}");
    QTest::newRow("bare text") << "m" << QByteArray("\"t\"") << QByteArray("{\"result\":\"t\"}");
    QTest::newRow("bare truth") << "m" << QByteArray("true") << QByteArray("{\"result\":true}");
    QTest::newRow("participant count") << "requestParticipantCount" << QByteArray("<reply>[1,2]</reply>")
                                       << QByteArray("[1,2]");
    QTest::newRow("reply tags elsewhere") << "m" << QByteArray("<reply>[1,2]</reply>") << QByteArray();
    QTest::newRow("empty") << "m" << QByteArray() << QByteArray();
    QTest::newRow("not json") << "m" << QByteArray("Internal error") << QByteArray();
    QTest::newRow("cut short") << "m" << QByteArray("{\"a\":") << QByteArray();
    QTest::newRow("not utf-8") << "m" << QByteArray("{\"a\":\"x\xff\"}") << QByteArray("{\"a\":\"x\xef\xbf\xbd\"}");
}

void WebTransportTest::repliesAreParsed()
{
    QFETCH(QString, method);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);

    m_fake->replyRaw(method, body);
    RecordingReplyHandler handler;
    m_manager->performQuery(QUrl(m_fake->apiUrl()), {{"method", method}}, &handler);
    QTRY_COMPARE(handler.replies.size(), 1);
    QCOMPARE(handler.replies.first().first, method);
    const QJsonDocument document = handler.replies.first().second;
    if (expected.isEmpty()) {
        QVERIFY(document.isNull());
        QVERIFY(!testLog().matching(QStringLiteral("Problem parsing response...")).isEmpty());
    } else {
        QCOMPARE(document.toJson(QJsonDocument::Compact), expected);
    }
    QVERIFY(handler.errors.isEmpty());
}

void WebTransportTest::hugeReplyIsDeliveredAndItsLogLineCut()
{
    const QString text(5 * 1024 * 1024, QLatin1Char('x'));
    m_fake->reply(QStringLiteral("big"), QJsonObject{{"text", text}});
    RecordingReplyHandler handler;
    m_manager->performQuery(QUrl(m_fake->apiUrl()), {{"method", "big"}}, &handler);
    QTRY_COMPARE_WITH_TIMEOUT(handler.replies.size(), 1, 20000);
    QCOMPARE(handler.replies.first().second.object().value("text").toString().size(), text.size());
    const auto logged = testLog().matching(QStringLiteral(":responsData"));
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged.first().message.size() < 100 * 1024);
    QVERIFY(logged.first().message.contains(QStringLiteral("characters in all")));
}

void WebTransportTest::oversizedRepliesFailTheRequest_data()
{
    QTest::addColumn<int>("textBytes");
    QTest::addColumn<bool>("deflated");
    QTest::addColumn<bool>("refused");
    QTest::newRow("17 MB plain") << 17 * 1024 * 1024 << false << true;
    // A few dozen kilobytes on the wire that inflate to 200 MB.
    QTest::newRow("200 MB inflated") << 200 * 1024 * 1024 << true << true;
    QTest::newRow("15 MB inflated") << 15 * 1024 * 1024 << true << false;
}

void WebTransportTest::oversizedRepliesFailTheRequest()
{
    QFETCH(int, textBytes);
    QFETCH(bool, deflated);
    QFETCH(bool, refused);

    const QByteArray body = "{\"text\":\"" + QByteArray(textBytes, ' ') + "\"}";
    if (deflated)
        m_fake->replyDeflated(QStringLiteral("big"), body);
    else
        m_fake->replyRaw(QStringLiteral("big"), body);
    RecordingReplyHandler handler;
    ErrorReceiver receiver;
    m_manager->performQuery(QUrl(m_fake->apiUrl()), {{"method", "big"}}, &handler, &receiver,
                            [&receiver](QNetworkReply::NetworkError error) { receiver.onNetworkError(error); });
    QTRY_COMPARE_WITH_TIMEOUT(handler.replies.size() + handler.errors.size(), 1, 60000);
    if (refused) {
        QCOMPARE(handler.errors, QList<int>{QNetworkReply::OperationCanceledError});
        QCOMPARE(receiver.errors, QList<int>{QNetworkReply::OperationCanceledError});
        QTRY_COMPARE(testLog().matching(QStringLiteral("networkRequestFinished - Refused :type big")).size(), 1);
    } else {
        QCOMPARE(handler.replies.first().second.object().value("text").toString().size(), textBytes);
        QVERIFY(testLog().matching(QStringLiteral("Refused")).isEmpty());
    }
}

namespace {

// A gzip stream of `megabytes` MB of blanks inside a JSON text, built without
// ever holding the inflated text: one megabyte is compressed once, up to a
// full flush, and that block repeated. The trailer is sound.
QByteArray gzipOfBlanks(int megabytes)
{
    const QByteArray blanks(1024 * 1024, ' ');
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    auto compress = [&z](const QByteArray &in, int flush) {
        QByteArray out(int(deflateBound(&z, uLong(in.size()))) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(in.constData()));
        z.avail_in = uInt(in.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        deflate(&z, flush);
        out.truncate(out.size() - int(z.avail_out));
        return out;
    };
    const QByteArray head = "{\"text\":\"";
    const QByteArray tail = "\"}";
    QByteArray stream = compress(head, Z_FULL_FLUSH);
    const QByteArray block = compress(blanks, Z_FULL_FLUSH);
    for (int i = 0; i < megabytes; ++i)
        stream += block;
    stream += compress(tail, Z_FINISH);
    deflateEnd(&z);
    // The trailer written covers head and tail only: redo it for the whole.
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(head.constData()), uInt(head.size()));
    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef *>(blanks.constData()), uInt(blanks.size()));
    for (int i = 0; i < megabytes; ++i)
        crc = crc32_combine(crc, blockCrc, z_off_t(blanks.size()));
    crc = crc32_combine(crc, crc32(0, reinterpret_cast<const Bytef *>(tail.constData()), uInt(tail.size())),
                        z_off_t(tail.size()));
    const quint32 size = quint32(qint64(head.size()) + qint64(megabytes) * blanks.size() + tail.size());
    stream.chop(8);
    QByteArray trailer(8, '\0');
    qToLittleEndian(quint32(crc), trailer.data());
    qToLittleEndian(size, trailer.data() + 4);
    return stream + trailer;
}

// The largest resident size of the process since the last reset (Linux).
qint64 peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return -1;
}

bool resetPeakResident()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

} // namespace

void WebTransportTest::compressedRepliesAreCountedWhileInflating_data()
{
    QTest::addColumn<QByteArray>("encoded");
    QTest::addColumn<int>("error");
    QTest::addColumn<int>("textBytes");

    // 3 MB on the wire that inflate to 3 GB.
    QTest::newRow("3 GB gzip") << gzipOfBlanks(3 * 1024) << int(QNetworkReply::OperationCanceledError) << 0;
    QTest::newRow("2 MB gzip") << gzipOfBlanks(2) << int(QNetworkReply::NoError) << 2 * 1024 * 1024;
    QTest::newRow("gzip cut short") << gzipOfBlanks(2).chopped(12) << int(QNetworkReply::OperationCanceledError) << 0;
    QTest::newRow("not gzip") << QByteArray("{\"text\":\"plain\"}") << int(QNetworkReply::OperationCanceledError) << 0;
}

void WebTransportTest::compressedRepliesAreCountedWhileInflating()
{
    QFETCH(QByteArray, encoded);
    QFETCH(int, error);
    QFETCH(int, textBytes);

    m_fake->replyEncoded(QStringLiteral("big"), encoded, "gzip");
    RecordingReplyHandler handler;
    ErrorReceiver receiver;
    QVERIFY(resetPeakResident());
    const qint64 before = peakResidentKb();
    m_manager->performQuery(QUrl(m_fake->apiUrl()), {{"method", "big"}}, &handler, &receiver,
                            [&receiver](QNetworkReply::NetworkError error) { receiver.onNetworkError(error); });
    QTRY_COMPARE_WITH_TIMEOUT(handler.replies.size() + handler.errors.size(), 1, 60000);
    // The reply never takes much more than the 16 MB limit, however far it
    // would inflate.
    QVERIFY2(peakResidentKb() - before < 256 * 1024,
             qPrintable(QStringLiteral("peak grew by %1 KB").arg(peakResidentKb() - before)));
    if (error == QNetworkReply::NoError) {
        QCOMPARE(handler.replies.first().second.object().value("text").toString().size(), textBytes);
    } else {
        QCOMPARE(handler.errors, QList<int>{error});
        QCOMPARE(receiver.errors, QList<int>{error});
        QTRY_COMPARE(testLog().matching(QStringLiteral("networkRequestFinished - Refused :type big")).size(), 1);
    }
}

namespace {

// `body` as one gzip stream.
QByteArray gzipped(const QByteArray &body)
{
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray out(int(deflateBound(&z, uLong(body.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body.constData()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    const int result = deflate(&z, Z_FINISH);
    out.truncate(out.size() - int(z.avail_out));
    deflateEnd(&z);
    return result == Z_STREAM_END ? out : QByteArray();
}

} // namespace

void WebTransportTest::repliesAtTheCap_data()
{
    QTest::addColumn<bool>("compressed");
    QTest::addColumn<int>("bodyBytes"); // the decoded body
    QTest::addColumn<bool>("refused");
    const int cap = 16 * 1024 * 1024;
    QTest::newRow("plain, exactly 16 MiB") << false << cap << false;
    QTest::newRow("plain, 16 MiB + 1") << false << cap + 1 << true;
    QTest::newRow("gzip, exactly 16 MiB inflated") << true << cap << false;
    QTest::newRow("gzip, 16 MiB + 1 inflated") << true << cap + 1 << true;
}

// A reply of exactly 16 MiB, as it is decoded, is taken whole; one byte more
// is refused, whether it came plain or inflated from gzip.
void WebTransportTest::repliesAtTheCap()
{
    QFETCH(bool, compressed);
    QFETCH(int, bodyBytes);
    QFETCH(bool, refused);

    const QByteArray head = "{\"text\":\"";
    const QByteArray tail = "\"}";
    const int textBytes = bodyBytes - head.size() - tail.size();
    const QByteArray body = head + QByteArray(textBytes, ' ') + tail;
    QCOMPARE(body.size(), bodyBytes);
    if (compressed) {
        const QByteArray encoded = gzipped(body);
        QVERIFY(!encoded.isEmpty());
        m_fake->replyEncoded(QStringLiteral("big"), encoded, "gzip");
    } else {
        m_fake->replyRaw(QStringLiteral("big"), body);
    }
    RecordingReplyHandler handler;
    m_manager->performQuery(QUrl(m_fake->apiUrl()), {{"method", "big"}}, &handler);
    QTRY_COMPARE_WITH_TIMEOUT(handler.replies.size() + handler.errors.size(), 1, 60000);
    const QString what = QStringLiteral("a %1 reply of %2 bytes (the cap is 16 MiB, 16777216 bytes) was %3")
                             .arg(compressed ? "gzip" : "plain")
                             .arg(bodyBytes)
                             .arg(handler.errors.isEmpty() ? "taken" : "refused");
    QVERIFY2(handler.errors.isEmpty() != refused, qPrintable(what));
    if (refused) {
        QCOMPARE(handler.errors, QList<int>{QNetworkReply::OperationCanceledError});
        QTRY_COMPARE(testLog().matching(QStringLiteral("networkRequestFinished - Refused :type big")).size(), 1);
        QCOMPARE(testLog().matching(QStringLiteral("the reply is larger than 16777216 bytes")).size(), 1);
    } else {
        QCOMPARE(handler.replies.first().second.object().value("text").toString().size(), textBytes);
    }
}

void WebTransportTest::silentServiceFailsTheCall()
{
    m_manager->setTransferTimeout(300);
    m_fake->hang(QStringLiteral("silent"));
    RecordingReplyHandler handler;
    m_manager->performQuery(QUrl(m_fake->apiUrl()), {{"method", "silent"}}, &handler);
    QTRY_COMPARE_WITH_TIMEOUT(handler.errors, QList<int>{QNetworkReply::OperationCanceledError}, 30000);
    QVERIFY(handler.replies.isEmpty());
}

namespace {

// A self-signed certificate for 127.0.0.1 and its key, made once per run.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
};

const TestCertificate &testCertificate()
{
    static const TestCertificate made = [] {
        TestCertificate result;
        QTemporaryDir dir;
        const QString keyPath = dir.filePath(QStringLiteral("key.pem"));
        const QString certPath = dir.filePath(QStringLiteral("cert.pem"));
        const int exitCode = QProcess::execute(
            QStringLiteral("openssl"),
            {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", keyPath,
             "-out", certPath, "-days", "2", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        QFile keyFile(keyPath);
        QFile certFile(certPath);
        if (exitCode == 0 && keyFile.open(QIODevice::ReadOnly) && certFile.open(QIODevice::ReadOnly)) {
            result.key = QSslKey(keyFile.readAll(), QSsl::Ec);
            result.certificate = QSslCertificate(certFile.readAll());
        }
        return result;
    }();
    return made;
}

// Answers every request with `answer` as it is, then closes the connection;
// over TLS with the test certificate when `tls` is set.
class RawAnswerServer : public QTcpServer
{
public:
    explicit RawAnswerServer(const QByteArray &answer, bool tls = false)
        : m_answer(answer)
        , m_tls(tls)
    {
    }
    QString url() const
    {
        return QStringLiteral("%1://127.0.0.1:%2/gateway.php").arg(m_tls ? "https" : "http").arg(serverPort());
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        QTcpSocket *socket = m_tls ? new QSslSocket(this) : new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            m_request += socket->readAll();
            if (!m_request.contains("\r\n\r\n") || m_answered)
                return;
            m_answered = true;
            socket->write(m_answer);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (auto *secure = qobject_cast<QSslSocket *>(socket)) {
            secure->setLocalCertificate(testCertificate().certificate);
            secure->setPrivateKey(testCertificate().key);
            secure->startServerEncryption();
        }
    }

private:
    QByteArray m_answer;
    QByteArray m_request;
    bool m_answered = false;
    bool m_tls = false;
};

QByteArray headWithFields(int fields, int valueBytes)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
    for (int i = 0; i < fields; ++i)
        head += "X-Field-" + QByteArray::number(i) + ": " + QByteArray(valueBytes, 'v') + "\r\n";
    return head;
}

} // namespace

namespace {

// Answers a request with a head giving the body's length and the first of
// `pieces` parts of the body at once, then each further part `gapMs` after
// the one before, and closes the connection after the last.
class TrickleServer : public QTcpServer
{
public:
    TrickleServer(const QByteArray &body, int pieces, int gapMs)
        : m_body(body)
        , m_pieces(pieces)
        , m_gapMs(gapMs)
    {
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/gateway.php").arg(serverPort()); }
    int piecesSent() const { return m_sent; }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        auto *timer = new QTimer(socket);
        timer->setInterval(m_gapMs);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
            sendPiece(socket);
            if (m_sent == m_pieces) {
                timer->stop();
                socket->disconnectFromHost();
            }
        });
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, timer] {
            m_request += socket->readAll();
            if (!m_request.contains("\r\n\r\n") || m_answered)
                return;
            m_answered = true;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                          + QByteArray::number(m_body.size()) + "\r\n\r\n");
            sendPiece(socket);
            timer->start();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

private:
    void sendPiece(QTcpSocket *socket)
    {
        const int from = int(qint64(m_body.size()) * m_sent / m_pieces);
        ++m_sent;
        const int to = int(qint64(m_body.size()) * m_sent / m_pieces);
        socket->write(m_body.mid(from, to - from));
    }

    QByteArray m_body;
    QByteArray m_request;
    int m_pieces;
    int m_gapMs;
    int m_sent = 0;
    bool m_answered = false;
};

} // namespace

// A reply that keeps coming, a piece every 200 ms, for three times as long
// as the 1 s without data that fails a call, arrives whole: the limit counts
// from the last bytes received, not from the start.
void WebTransportTest::slowSteadyReplyIsNotCutOff()
{
    m_manager->setTransferTimeout(1000);
    QByteArray text;
    for (int i = 0; i < 1000; ++i)
        text += QByteArray::number(i) + ' ';
    const QByteArray body = "{\"text\":\"" + text + "\"}";
    const int pieces = 16;
    TrickleServer server(body, pieces, 200);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    RecordingReplyHandler handler;
    m_manager->performQuery(QUrl(server.url()), {{"method", "trickle"}}, &handler);
    QTRY_COMPARE_WITH_TIMEOUT(handler.replies.size() + handler.errors.size(), 1, 60000);
    QStringList failures;
    for (const CapturedLine &line :
         testLog().matching(QStringLiteral("networkRequestFinished - Errored :type trickle")))
        failures << line.message.mid(line.message.indexOf(QLatin1String(":ERROR")));
    QVERIFY2(handler.errors.isEmpty(),
             qPrintable(QStringLiteral("a reply still coming was cut off after %1 of %2 pieces: %3")
                            .arg(server.piecesSent())
                            .arg(pieces)
                            .arg(failures.join(QLatin1Char(' ')))));
    QCOMPARE(server.piecesSent(), pieces);
    QCOMPARE(handler.replies.first().second.object().value("text").toString(), QString::fromLatin1(text));
}

void WebTransportTest::oversizedHeadsAreRefused_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("refusal"); // empty: the reply is delivered
    const QByteArray body = "{\"ok\":1}";
    const QByteArray sized = "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QTest::newRow("100,000 header fields") << headWithFields(100000, 1) + sized << "more than 128 header fields";
    QTest::newRow("one field of 1 MB") << headWithFields(1, 1024 * 1024) + sized << "larger than 65536 bytes";
    QTest::newRow("head without an end") << headWithFields(1, 1024 * 1024) << "larger than 65536 bytes";
    QTest::newRow("100 header fields") << headWithFields(100, 20) + sized << QString();
    QTest::newRow("chunked body") << headWithFields(3, 20)
                                         + "Transfer-Encoding: chunked\r\n\r\n4\r\n{\"ok\r\n"
                                           "4;x=1\r\n\":1}\r\n0\r\n\r\n"
                                  << QString();
    QTest::newRow("body up to the close") << headWithFields(3, 20) + "\r\n" + body << QString();
}

void WebTransportTest::oversizedHeadsAreRefused()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, refusal);

    RawAnswerServer server(answer);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    RecordingReplyHandler handler;
    m_manager->performQuery(QUrl(server.url()), {{"method", "heads"}}, &handler);
    QTRY_COMPARE_WITH_TIMEOUT(handler.replies.size() + handler.errors.size(), 1, 60000);
    if (refusal.isEmpty()) {
        QCOMPARE(handler.replies.first().second.object().value("ok").toInt(), 1);
        return;
    }
    QCOMPARE(handler.errors, QList<int>{QNetworkReply::ProtocolFailure});
    // The log says why.
    QTRY_VERIFY(!testLog().matching(QStringLiteral("networkRequestFinished - Errored :type heads")).isEmpty());
    QVERIFY2(!testLog().matching(refusal).isEmpty(), qPrintable(refusal));
}

void WebTransportTest::httpsHeadsAreBoundedAndCertificatesChecked_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("trusted"); // the certificate is in the request's CA list
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("text"); // the body, or a part of the error text
    const QByteArray body = "{\"ok\":1}";
    const QByteArray sized = "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    QTest::newRow("100,000 header fields") << headWithFields(100000, 1) + sized << true
                                           << int(QNetworkReply::ProtocolFailure) << "more than 128 header fields";
    QTest::newRow("normal reply") << headWithFields(3, 20) + sized << true << int(QNetworkReply::NoError)
                                  << QString::fromLatin1(body);
    QTest::newRow("untrusted certificate")
        << headWithFields(3, 20) + sized << false << int(QNetworkReply::SslHandshakeFailedError) << QString();
}

void WebTransportTest::httpsHeadsAreBoundedAndCertificatesChecked()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, trusted);
    QFETCH(int, error);
    QFETCH(QString, text);
    QVERIFY2(!testCertificate().certificate.isNull() && !testCertificate().key.isNull(), "openssl made no certificate");

    RawAnswerServer server(answer, true);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QNetworkRequest request(QUrl(server.url()));
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    if (trusted)
        ssl.setCaCertificates(ssl.caCertificates() << testCertificate().certificate);
    request.setSslConfiguration(ssl);
    BoundedNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(request);
    QSignalSpy sslErrors(reply, &QNetworkReply::sslErrors);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(finished.wait(60000));
    QCOMPARE(int(reply->error()), error);
    QCOMPARE(sslErrors.isEmpty(), trusted);
    if (error == QNetworkReply::NoError)
        QCOMPARE(QString::fromLatin1(reply->readAll()), text);
    else
        QVERIFY2(reply->errorString().contains(text), qPrintable(reply->errorString()));
    delete reply;
}

void WebTransportTest::networkErrorReachesOnErrorAndReceiverOnly_data()
{
    QTest::addColumn<bool>("closeConnection");
    QTest::addColumn<int>("expectedCode");
    QTest::newRow("connection closed") << true << int(QNetworkReply::RemoteHostClosedError);
    QTest::newRow("HTTP 500") << false << int(QNetworkReply::InternalServerError);
}

void WebTransportTest::networkErrorReachesOnErrorAndReceiverOnly()
{
    QFETCH(bool, closeConnection);
    QFETCH(int, expectedCode);

    if (closeConnection)
        m_fake->drop(QStringLiteral("CreateAccount"));
    else
        m_fake->replyRaw(QStringLiteral("CreateAccount"), "{\"status\":\"ERR\"}", 500);
    RecordingReplyHandler handler;
    ErrorReceiver receiver;
    m_manager->requestCreateAccount(QStringLiteral("name"), QStringLiteral("a@b"), QStringLiteral("pw"), &handler,
                                    &receiver,
                                    [&receiver](QNetworkReply::NetworkError error) { receiver.onNetworkError(error); });
    QTRY_VERIFY(!testLog().matching(QStringLiteral("networkRequestFinished - Errored")).isEmpty());
    QCOMPARE(handler.errors, QList<int>{expectedCode});
    QCOMPARE(receiver.errors, QList<int>{expectedCode});
    QVERIFY(handler.replies.isEmpty());
    const auto errored = testLog().matching(QStringLiteral("networkRequestFinished - Errored"));
    QCOMPARE(errored.first().type, QtCriticalMsg);
    QVERIFY(errored.first().message.contains(QStringLiteral("CreateAccount")));
    QVERIFY(!errored.first().message.contains(QStringLiteral("=pw")));
}

void WebTransportTest::destroyedReceiverDropsTheReply_data()
{
    QTest::addColumn<bool>("deleteHandler");
    QTest::addColumn<bool>("failing");
    QTest::newRow("handler, reply") << true << false;
    QTest::newRow("handler, network error") << true << true;
    QTest::newRow("error receiver, reply") << false << false;
    QTest::newRow("error receiver, network error") << false << true;
}

void WebTransportTest::destroyedReceiverDropsTheReply()
{
    QFETCH(bool, deleteHandler);
    QFETCH(bool, failing);

    if (failing)
        m_fake->replyRaw(QStringLiteral("slow"), "{}", 503, 200);
    else
        m_fake->reply(QStringLiteral("slow"), QJsonObject{{"a", 1}}, 200);
    auto *handler = new RecordingReplyHandler;
    auto *receiver = new ErrorReceiver;
    m_manager->performQuery(QUrl(m_fake->apiUrl()), {{"method", "slow"}}, handler, receiver,
                            [receiver](QNetworkReply::NetworkError error) { receiver->onNetworkError(error); });
    QVERIFY(m_fake->waitForRequest(QStringLiteral("slow")));
    if (deleteHandler)
        delete handler;
    else
        delete receiver;

    QTRY_VERIFY(!testLog().matching(QStringLiteral("networkRequestFinished - Aborted")).isEmpty());
    const auto aborted = testLog().matching(QStringLiteral("networkRequestFinished - Aborted"));
    QCOMPARE(aborted.size(), 1);
    QCOMPARE(aborted.first().type, QtCriticalMsg);
    QVERIFY(aborted.first().message.contains(QStringLiteral("slow")));
    if (deleteHandler) {
        QVERIFY(receiver->errors.isEmpty());
        delete receiver;
    } else {
        QVERIFY(handler->replies.isEmpty());
        QVERIFY(handler->errors.isEmpty());
        delete handler;
    }
}

void WebTransportTest::slowRepliesAreLoggedAsWarnings()
{
    QCOMPARE(QSocialQuery::replyLogLevel(0), QtDebugMsg);
    QCOMPARE(QSocialQuery::replyLogLevel(500), QtDebugMsg);
    QCOMPARE(QSocialQuery::replyLogLevel(501), QtWarningMsg);

    m_fake->reply(QStringLiteral("fast"), QJsonObject());
    m_fake->reply(QStringLiteral("slow"), QJsonObject(), 700);
    RecordingReplyHandler handler;
    m_manager->performQuery(QUrl(m_fake->apiUrl()), {{"method", "fast"}}, &handler);
    m_manager->performQuery(QUrl(m_fake->apiUrl()), {{"method", "slow"}}, &handler);
    QTRY_COMPARE_WITH_TIMEOUT(handler.replies.size(), 2, 10000);

    const auto fast = testLog().matching(QStringLiteral("networkRequestFinished :type fast"));
    QCOMPARE(fast.size(), 1);
    QCOMPARE(fast.first().type, QtDebugMsg);
    QCOMPARE(fast.first().category, QByteArray("ssint  "));
    const auto slow = testLog().matching(QStringLiteral("networkRequestFinished - Long :type slow"));
    QCOMPARE(slow.size(), 1);
    QCOMPARE(slow.first().type, QtWarningMsg);
}

void WebTransportTest::secretsAreMaskedInLogs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("form passwords, any case") << "&ChannelPassword=x&a=1&password=p%20w&PASSWORD=z"
                                              << "&ChannelPassword=<hidden>&a=1&password=<hidden>&PASSWORD=<hidden>";
    QTest::newRow("form tokens and sessions")
        << "&token=t&utok=u&rsid=r&sid=s&side=1&vat=v&uname=n"
        << "&token=<hidden>&utok=<hidden>&rsid=<hidden>&sid=<hidden>&side=1&vat=<hidden>&uname=n";
    QTest::newRow("empty password") << "&password=&b=2"
                                    << "&password=<hidden>&b=2";
    QTest::newRow("json secrets")
        << "{\"auth_token\":\"t\",\"name\":\"n\",\"rsid\":\"r\",\"sid\": \"s\",\"vat\":\"v\",\"n\":3}"
        << "{\"auth_token\":\"<hidden>\",\"name\":\"n\",\"rsid\":\"<hidden>\",\"sid\": \"<hidden>\","
           "\"vat\":\"<hidden>\",\"n\":3}";
    QTest::newRow("json escaped quote") << "{\"token\":\"a\\\"b\",\"x\":1}"
                                        << "{\"token\":\"<hidden>\",\"x\":1}";
    QTest::newRow("json number token") << "{\"token\":123,\"x\":1}"
                                       << "{\"token\":\"<hidden>\",\"x\":1}";
    QTest::newRow("user email removed") << "{\"a\":1,\"UserEmail\":\"a@b\",\"b\":2}"
                                        << "{\"a\":1,\"b\":2}";
    QTest::newRow("user email last") << "{\"a\":1,\"useremail\":\"a@b\"}"
                                     << "{\"a\":1,";
    QTest::newRow("nothing secret") << "&a=1&b=2"
                                    << "&a=1&b=2";
    // A field is the text up to the next "&"; its key ends at its first "=".
    QTest::newRow("form field without a value, first field secret") << "token=t&flag&sid=a=b&&password"
                                                                    << "token=<hidden>&flag&sid=<hidden>&&password";
    QTest::newRow("user emails in a row") << "{\"UserEmail\":\"a\",\"userEmail\":\"b\",\"c\":1}"
                                          << "{\"c\":1}";
    // A removal that joins the pieces of a key removes that key too.
    QTest::newRow("user email joined by a removal") << "{\"User\"UserEmail\":\"a\",Email\":\"b\",\"c\":1}"
                                                    << "{\"c\":1}";
    QTest::newRow("user email at the start stays") << "\"UserEmail\":\"a\",\"UserEmail\":\"b\","
                                                   << "\"UserEmail\":\"a\",\"UserEmail\":\"b\",";
    QTest::newRow("key hidden behind a stray quote") << "{\"a\"password\":\"secret\"}"
                                                     << "{\"a\"password\":\"<hidden>\"}";
    QTest::newRow("key inside a string value") << "{\"a\":\"x\\\"token\\\":1\",\"b\":2}"
                                               << "{\"a\":\"x\\\"token\\\":1\",\"b\":2}";
}

void WebTransportTest::secretsAreMaskedInLogs()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(QSocialQuery::maskForLog(text), expected);
}

void WebTransportTest::loggedReplyHasNoUserEmail()
{
    m_fake->reply(QStringLiteral("getUserByUserLiveURI"),
                  QJsonObject{{"UserLiveURI", "sip:u-1@d"}, {"UserEmail", "me@example.test"}, {"sid", "s9"}});
    RecordingReplyHandler handler;
    m_manager->getUserInfoByUri(QStringLiteral("sip:u-1@d"), &handler);
    QTRY_COMPARE(handler.replies.size(), 1);
    // The handler gets the whole answer; the log gets neither the address nor
    // the session id.
    QCOMPARE(handler.replies.first().second.object().value("UserEmail").toString(), QStringLiteral("me@example.test"));
    const auto logged = testLog().matching(QStringLiteral(":responsData"));
    QCOMPARE(logged.size(), 1);
    QVERIFY(logged.first().message.contains(QStringLiteral("sip:u-1@d")));
    QVERIFY(!logged.first().message.contains(QStringLiteral("UserEmail")));
    QVERIFY(!logged.first().message.contains(QStringLiteral("me@example.test")));
    QVERIFY(!logged.first().message.contains(QStringLiteral("s9")));
}

void WebTransportTest::maskingManyKeysDoesNotHang()
{
    // 300,000 members, 12 MB: masked in a worker so that a slow masking fails
    // the test at its deadline instead of holding it.
    QString text = QStringLiteral("{");
    for (int i = 0; i < 300000; ++i)
        text += QStringLiteral("\"UserEmail\":\"someone%1@example.test\",").arg(i, 6, 10, QLatin1Char('0'));
    text += QStringLiteral("\"token\":\"t\"}");
    auto task = std::make_shared<std::packaged_task<QString()>>([text] { return QSocialQuery::maskForLog(text); });
    std::future<QString> masked = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    QVERIFY2(masked.wait_for(std::chrono::seconds(60)) == std::future_status::ready, "masking did not finish");
    const QString logged = masked.get();
    QVERIFY(logged.size() < 100 * 1024);
    QVERIFY(!logged.contains(QStringLiteral("example.test")));
    QVERIFY(logged.contains(QStringLiteral("characters in all")));

    // A secret that the cut splits is hidden as a whole.
    const QString secret(200 * 1024, QLatin1Char('s'));
    const QString cut = QSocialQuery::maskForLog(QStringLiteral("{\"token\":\"%1\",\"password\":\"p\"}").arg(secret));
    QVERIFY(cut.startsWith(QStringLiteral("{\"token\":\"<hidden>\"")));
    QVERIFY(!cut.contains(QStringLiteral("sss")));
}

void WebTransportTest::serverBaseUrl_data()
{
    QTest::addColumn<QString>("apiUrl");
    QTest::addColumn<QString>("base");
    QTest::newRow("https") << "https://social.example.test/gateway.php"
                           << "https://social.example.test";
    QTest::newRow("http with port") << "http://127.0.0.1:8088/gateway.php"
                                    << "http://127.0.0.1:8088";
    QTest::newRow("no path") << "http://host"
                             << "http://host";
}

void WebTransportTest::serverBaseUrl()
{
    QFETCH(QString, apiUrl);
    QFETCH(QString, base);
    delete m_manager;
    m_manager = nullptr;
    QSocialManager manager(nullptr, apiUrl, QString());
    manager.setHooks(ServiceHooks::social());
    QCOMPARE(manager.getServerBaseUrl(), base);
    QCOMPARE(QSocialManager::getInstance(), &manager);
}

TAVRI_TEST_MAIN(WebTransportTest)
#include "tst_webtransport.moc"
