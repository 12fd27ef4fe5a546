// Issue reports sent by the local user reach the dev gateway whatever the
// call's length, and a report the gateway refuses or never gets is reported
// as failed, never as sent.

#include "devgateway.h"
#include "localuser.h"
#include "socialmanager.h"
#include "storagemanager.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// The manager as the program holds it once the web login has handed out a
// session.
class SignedInSocialManager : public QSocialManager
{
public:
    using QSocialManager::QSocialManager;
    using QSocialManager::setSessionId;
};

// One call statistics sample as the issue window lists it: every value of
// the sample by its short name (40 of them, as the program's samples have).
QStringList sampleLines(int row)
{
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines.append(QStringLiteral("cs_%1_v%2:%3").arg(row).arg(i).arg(row * 100 + i));
    return lines;
}

// The details of a report after a call of `samples` ten-second samples.
QStringList reportDetails(int samples)
{
    QStringList details{QStringLiteral("sys_mfc:Maker"), QStringLiteral("sys_mdl:Model"), QStringLiteral("vol_o:50"),
                        QStringLiteral("vol_i:50")};
    for (int row = 0; row < samples; ++row)
        details += sampleLines(row);
    details += QStringList{QStringLiteral("so:Other users could not hear me,"),
                           QStringLiteral("comments: it crackles\n"), QStringLiteral("reqResp:1")};
    return details;
}

} // namespace

class TestReportIssue : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void reportOfAnyCallLengthIsStored_data();
    void reportOfAnyCallLengthIsStored();
    void longCallEventIsStored();
    void refusedReportFails();
    void unreachableServiceFails();

private:
    QString signIn();
    // The stored fields of the reports (or analytics events), oldest first.
    QList<QJsonObject> stored(const QString &table) const;

    QTemporaryDir m_dir;
    std::unique_ptr<DevGateway> m_gateway;
    std::unique_ptr<SignedInSocialManager> m_social;
    DevGatewayOptions m_options;
};

void TestReportIssue::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
    QVERIFY(m_dir.isValid());
}

void TestReportIssue::init()
{
    m_options = DevGatewayOptions();
    m_options.port = 0;
    m_options.databasePath = m_dir.filePath(QStringLiteral("gateway-%1.sqlite").arg(QTest::currentTestFunction()));
    QFile::remove(m_options.databasePath);
    m_options.seed = true;
    m_options.logCalls = false;
    m_options.passwordRounds = 1000;
    m_gateway = std::make_unique<DevGateway>(m_options);
    QString error;
    QVERIFY2(m_gateway->start(&error), qPrintable(error));
    const QString api = QStringLiteral("http://127.0.0.1:%1/gateway.php").arg(m_gateway->port());
    m_social = std::make_unique<SignedInSocialManager>(nullptr, api, QStringLiteral("127.0.0.1"));
    m_social->onDoNotLogChanged(true);
    const QString sid = signIn();
    QVERIFY(!sid.isEmpty());
    m_social->setSessionId(sid);
}

void TestReportIssue::cleanup()
{
    m_social.reset();
    m_gateway.reset();
    QSqlDatabase::removeDatabase(QStringLiteral("reportissue"));
}

QString TestReportIssue::signIn()
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/gateway.php").arg(m_gateway->port())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply =
        network.post(request, "method=LoginUser&email=alice%40example.test&password=tavri-dev&client_version=1.0");
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished() && !finished.wait(10000))
        return QString();
    const QString sid = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("sid")).toString();
    delete reply;
    return sid;
}

QList<QJsonObject> TestReportIssue::stored(const QString &table) const
{
    QList<QJsonObject> records;
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("reportissue"), false);
    if (!db.isValid()) {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("reportissue"));
        db.setDatabaseName(m_options.databasePath);
    }
    if (!db.isOpen() && !db.open())
        return records;
    QSqlQuery query(db);
    query.exec(QStringLiteral("SELECT fields FROM %1 ORDER BY id").arg(table));
    while (query.next())
        records.append(QJsonDocument::fromJson(query.value(0).toString().toUtf8()).object());
    return records;
}

void TestReportIssue::reportOfAnyCallLengthIsStored_data()
{
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("kept");
    // A short call fits whole; from about a minute on, the newest samples
    // that fit are kept and the report says how many were left out.
    QTest::newRow("no call") << 0 << 0;
    QTest::newRow("half a minute") << 3 << 3;
    QTest::newRow("two minutes") << 12 << 5;
    QTest::newRow("an hour") << 360 << 5;
}

void TestReportIssue::reportOfAnyCallLengthIsStored()
{
    QFETCH(int, samples);
    QFETCH(int, kept);
    LocalUser *local = LocalUser::getLocalUser();
    QSignalSpy sent(local, &LocalUser::reportIssueSent);
    QSignalSpy failed(local, &LocalUser::reportIssueFailed);

    local->requestReportIssue(QStringLiteral("it crackles"), QStringLiteral("Other users could not hear me"), QString(),
                              QStringLiteral("sip:confctl-1@dev.tavri.test"), QString(), reportDetails(samples));
    QVERIFY(sent.wait(10000));
    QCOMPARE(failed.count(), 0);

    const QList<QJsonObject> reports = stored(QStringLiteral("issues"));
    QCOMPARE(reports.size(), 1);
    const QJsonObject report = reports.first();
    QCOMPARE(report.value(QStringLiteral("comments")).toString(), QStringLiteral("it crackles"));
    QCOMPARE(report.value(QStringLiteral("ext[comments]")).toString(), QStringLiteral(" it crackles\n"));
    QCOMPARE(report.value(QStringLiteral("ext[reqResp]")).toString(), QStringLiteral("1"));
    // The newest samples are the ones kept, each whole.
    for (int row = 0; row < samples; ++row) {
        const bool expected = row >= samples - kept;
        QCOMPARE(report.contains(QStringLiteral("ext[cs_%1_v0]").arg(row)), expected);
        QCOMPARE(report.contains(QStringLiteral("ext[cs_%1_v39]").arg(row)), expected);
    }
    QCOMPARE(report.value(QStringLiteral("ext[cs_omitted]")).toString(),
             samples > kept ? QString::number(samples - kept) : QString());
}

// The analytics event that goes with every report carries the same details,
// and is taken too (the gateway keeps only the first few fields of an event).
void TestReportIssue::longCallEventIsStored()
{
    m_social->onDoNotLogChanged(false);
    m_social->logEvent(QStringLiteral("SubmitIssueReport"), QString(), reportDetails(60));
    // A marker sent the same way, after it: once it is in, so is the report's
    // event, unless the gateway refused that.
    m_social->logEvent(QStringLiteral("Marker"), QString(), {});
    const auto categories = [this] {
        QStringList seen;
        for (const QJsonObject &event : stored(QStringLiteral("events")))
            seen.append(event.value(QStringLiteral("cat")).toString());
        return seen;
    };
    QTRY_VERIFY_WITH_TIMEOUT(categories().contains(QStringLiteral("Marker")), 10000);
    // Both stored (the gateway keeps a long event's fields in no set order,
    // so it is counted rather than looked for).
    QCOMPARE(stored(QStringLiteral("events")).size(), 2);
}

// A report the gateway turns away tells why; nothing is thanked for.
void TestReportIssue::refusedReportFails()
{
    LocalUser *local = LocalUser::getLocalUser();
    QSignalSpy sent(local, &LocalUser::reportIssueSent);
    QSignalSpy failed(local, &LocalUser::reportIssueFailed);

    local->requestReportIssue(QString(70 * 1024, QLatin1Char('x')), QString(), QString(), QString(), QString(),
                              QStringList());
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().toString(), QStringLiteral("The report is longer than 64 KB."));
    QCOMPARE(sent.count(), 0);
    QVERIFY(stored(QStringLiteral("issues")).isEmpty());
}

void TestReportIssue::unreachableServiceFails()
{
    m_gateway.reset();
    LocalUser *local = LocalUser::getLocalUser();
    QSignalSpy sent(local, &LocalUser::reportIssueSent);
    QSignalSpy failed(local, &LocalUser::reportIssueFailed);

    local->requestReportIssue(QStringLiteral("it crackles"), QString(), QString(), QString(), QString(),
                              reportDetails(1));
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.first().first().toString(), QStringLiteral("The Tavri service could not be reached."));
    QCOMPARE(sent.count(), 0);
}

TAVRI_TEST_MAIN(TestReportIssue)
#include "tst_reportissue.moc"
