// Pictures fetched from the web are held to the pixel budget: one too large
// is refused from its header, before its body arrives, in the network access
// the QML engine uses and in the QML Image that shows it.

#include "imagebudgetnetworkfactory.h"
#include "imagebudgetreply.h"
#include "testenvironment.h"

#include <QBuffer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <QtTest>

#include <memory>

#include <zlib.h>

namespace {

quint32 crcOf(const QByteArray &data)
{
    return quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The start of a PNG file that announces a picture of the given size: the
// signature, a sound header chunk and the start of the picture data, which is
// all a reader needs to know the size.
QByteArray pngHead(quint32 width, quint32 height)
{
    const QByteArray chunk = "IHDR" + bigEndian(width) + bigEndian(height) + QByteArray("\x08\x02\x00\x00\x00", 5);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + bigEndian(13) + chunk + bigEndian(crcOf(chunk)) + bigEndian(800000)
           + "IDAT" + QByteArray("\x78\xda", 2);
}

QByteArray smallPng()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A web server of one answer: the head of a body announced at its full
// length; when the head is the whole body the answer is complete, else the
// connection is held open for the rest.
class PictureServer : public QObject
{
public:
    PictureServer(const QByteArray &head, qint64 announcedLength)
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, [this, head, announcedLength] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            m_socket = socket;
            connect(socket, &QTcpSocket::readyRead, socket, [socket, head, announcedLength] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: "
                              + QByteArray::number(announcedLength) + "\r\n\r\n" + head);
            });
        });
    }

    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/picture.png").arg(m_server.serverPort())); }
    QTcpSocket *socket() const { return m_socket; }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
};

} // namespace

class ImageBudgetTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void replies_data();
    void replies();
    void qmlImage_data();
    void qmlImage();
};

void ImageBudgetTest::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
}

void ImageBudgetTest::replies_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<bool>("refused");

    // 30000 x 30000 takes 3.6 GB decoded; its 875 KB are never waited for.
    QTest::newRow("huge picture") << pngHead(30000, 30000) << qint64(875 * 1024) << true;
    QTest::newRow("one row over") << pngHead(8192, 8193) << qint64(900 * 1024) << true;
    // A picture within the budget is handed on as it comes.
    QTest::newRow("at the budget") << pngHead(8192, 8192) << qint64(900 * 1024) << false;
    const QByteArray small = smallPng();
    QTest::newRow("small picture") << small << qint64(small.size()) << false;
    QTest::newRow("not a picture") << QByteArray("{\"status\":\"ok\"}") << qint64(15) << false;
}

void ImageBudgetTest::replies()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, announced);
    QFETCH(bool, refused);

    PictureServer server(head, announced);
    ImageBudgetNetworkFactory factory;
    std::unique_ptr<QNetworkAccessManager> network(factory.create(nullptr));
    std::unique_ptr<QNetworkReply> reply(network->get(QNetworkRequest(server.url())));

    if (refused) {
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait());
        QCOMPARE(reply->error(), QNetworkReply::ContentAccessDenied);
        QVERIFY2(reply->errorString().contains(QLatin1String("larger than allowed")), qPrintable(reply->errorString()));
        QCOMPARE(reply->readAll(), QByteArray());
        // The download stops: the server sees its connection closed.
        QVERIFY(server.socket());
        if (server.socket()->state() != QAbstractSocket::UnconnectedState)
            QVERIFY(QSignalSpy(server.socket(), &QTcpSocket::disconnected).wait());
        return;
    }
    QByteArray received;
    QSignalSpy readyRead(reply.get(), &QNetworkReply::readyRead);
    while (received.size() < head.size()) {
        if (reply->bytesAvailable() == 0)
            QVERIFY(readyRead.wait());
        received += reply->readAll();
    }
    QCOMPARE(received, head);
    QCOMPARE(reply->error(), QNetworkReply::NoError);
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(), announced);
}

void ImageBudgetTest::qmlImage_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<qint64>("announced");
    QTest::addColumn<int>("status");

    QTest::newRow("huge picture") << pngHead(30000, 30000) << qint64(875 * 1024) << 3; // Image.Error
    const QByteArray small = smallPng();
    QTest::newRow("small picture") << small << qint64(small.size()) << 1; // Image.Ready
}

void ImageBudgetTest::qmlImage()
{
    QFETCH(QByteArray, head);
    QFETCH(qint64, announced);
    QFETCH(int, status);

    PictureServer server(head, announced);
    ImageBudgetNetworkFactory factory;
    QQmlEngine engine;
    engine.setNetworkAccessManagerFactory(&factory);
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nImage { signal settled; cache: false; source: \"" + server.url().toEncoded()
                          + "\"\n onStatusChanged: if (status !== Image.Loading) settled() }",
                      QUrl());
    std::unique_ptr<QObject> image(component.create());
    QVERIFY2(image, qPrintable(component.errorString()));
    QSignalSpy settled(image.get(), SIGNAL(settled()));
    if (image->property("status").toInt() == 2) // Image.Loading
        QVERIFY(settled.wait());
    QCOMPARE(image->property("status").toInt(), status);
    if (status == 1)
        QCOMPARE(image->property("sourceSize").toSize(), QSize(4, 3));
}

TAVRI_TEST_MAIN(ImageBudgetTest)
#include "tst_imagebudget.moc"
