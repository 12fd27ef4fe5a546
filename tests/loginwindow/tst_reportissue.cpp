// Issue reports sent by the local user reach the dev gateway whole, with a
// follow-up (a report request) or without one (the report's usage event),
// whatever the call's length; a report the gateway refuses or never gets is
// reported as failed, never as sent.

#include "devgateway.h"
#include "localuser.h"
#include "servicehooks.h"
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

// The details the report window sends after an hour's call: the machine,
// the summary of the call's statistics (one line a value), the ticks and the
// comment.
QStringList hourReport(const QString &comment, bool followUp)
{
    QStringList details{QStringLiteral("sys_mfc:Maker"),
                        QStringLiteral("sys_mdl:Model"),
                        QStringLiteral("vol_o:50"),
                        QStringLiteral("vol_i:50"),
                        QStringLiteral("cs_samples:240"),
                        QStringLiteral("cs_start:first 2024-05-01T10:00:00.000Z, last 2024-05-01T10:59:45.000Z")};
    for (int value = 0; value < 39; ++value)
        details.append(QStringLiteral("cs_v%1:last 239, min 0, avg 119.5, max 239").arg(value));
    details +=
        QStringList{QStringLiteral("so:I could not hear other users at all,Other users could not hear me,"),
                    QStringLiteral("comments: ") + comment + QLatin1Char('\n'), QStringLiteral("locale_name:en_GB"),
                    QStringLiteral("reqResp:") + (followUp ? QLatin1Char('1') : QLatin1Char('0'))};
    return details;
}

// Ten thousand characters of what a person may type: words, other scripts,
// markup and lines.
QString longComment()
{
    const QString piece = QStringLiteral("It crackles <b>&amp;</b> \"drops\" – звук пропадает, 音が途切れる 🎧\n");
    QString comment;
    while (comment.size() < 10000)
        comment += piece;
    return comment.left(10000);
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
    void surveyEventKeepsItsAnswer();
    void reportIsStoredWhole_data();
    void reportIsStoredWhole();
    void refusedReportFails_data();
    void refusedReportFails();
    void unreachableServiceFails_data();
    void unreachableServiceFails();

private:
    QString signIn();
    // Sends a report one way or the other, as the report window does.
    void send(bool followUp, const QString &comment, const QStringList &details);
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
    m_social->setHooks(ServiceHooks::social());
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

// A post-call survey after a long call: its rating, the call's id and the
// survey's own fields reach the gateway's store, which keeps only the first
// few fields of an event: the statistics samples, 40 fields each, give way.
void TestReportIssue::surveyEventKeepsItsAnswer()
{
    m_social->onDoNotLogChanged(false);
    const QStringList answer{QStringLiteral("v:3"), QStringLiteral("t:Great - clear, no problems"),
                             QStringLiteral("c:call-7")};
    m_social->logEvent(QStringLiteral("PostCallSurvey"), QStringLiteral("Send"), answer + reportDetails(60));
    m_social->logEvent(QStringLiteral("Marker"), QString(), {});
    const auto storedEvent = [this](const QString &category) {
        for (const QJsonObject &event : stored(QStringLiteral("events")))
            if (event.value(QStringLiteral("cat")).toString() == category)
                return event;
        return QJsonObject();
    };
    QTRY_VERIFY_WITH_TIMEOUT(!storedEvent(QStringLiteral("Marker")).isEmpty(), 10000);
    const QJsonObject event = storedEvent(QStringLiteral("PostCallSurvey"));
    QCOMPARE(event.value(QStringLiteral("lbl")).toString(), QStringLiteral("Send"));
    QCOMPARE(event.value(QStringLiteral("ext[v]")).toString(), QStringLiteral("3"));
    QCOMPARE(event.value(QStringLiteral("ext[t]")).toString(), QStringLiteral("Great - clear, no problems"));
    QCOMPARE(event.value(QStringLiteral("ext[c]")).toString(), QStringLiteral("call-7"));
    QCOMPARE(event.value(QStringLiteral("ext[cs_omitted]")).toString(), QStringLiteral("60"));
}

void TestReportIssue::send(bool followUp, const QString &comment, const QStringList &details)
{
    LocalUser *local = LocalUser::getLocalUser();
    if (followUp)
        local->requestReportIssue(comment,
                                  QStringLiteral("I could not hear other users at all,Other users could not "
                                                 "hear me"),
                                  QString(), QStringLiteral("sip:confctl-1@dev.tavri.test"), QString(), details);
    else
        local->submitIssueReport(details);
}

void TestReportIssue::reportIsStoredWhole_data()
{
    QTest::addColumn<bool>("followUp");
    QTest::addColumn<QString>("comment");
    QTest::newRow("event") << false << QStringLiteral("it crackles");
    QTest::newRow("request") << true << QStringLiteral("it crackles");
    QTest::newRow("event, 10,000 characters") << false << longComment();
    QTest::newRow("request, 10,000 characters") << true << longComment();
}

// The comment, the event's category, the ticks and the statistics summary of
// an hour's call are stored, each whole, and only then is the report thanked
// for. Analytics are off here (see init()): a report is sent all the same.
void TestReportIssue::reportIsStoredWhole()
{
    QFETCH(bool, followUp);
    QFETCH(QString, comment);
    LocalUser *local = LocalUser::getLocalUser();
    QSignalSpy sent(local, &LocalUser::reportIssueSent);
    QSignalSpy failed(local, &LocalUser::reportIssueFailed);

    send(followUp, comment, hourReport(comment, followUp));
    QVERIFY(sent.wait(10000));
    QCOMPARE(failed.count(), 0);

    const QList<QJsonObject> reports = stored(QStringLiteral("issues"));
    QCOMPARE(reports.size(), 1);
    const QJsonObject report = reports.first();
    QCOMPARE(report.value(QStringLiteral("method")).toString(),
             followUp ? QStringLiteral("RequestIssue") : QStringLiteral("LogEvent"));
    if (followUp)
        QCOMPARE(report.value(QStringLiteral("comments")).toString(), comment);
    else
        QCOMPARE(report.value(QStringLiteral("cat")).toString(), QStringLiteral("SubmitIssueReport"));
    QCOMPARE(report.value(QStringLiteral("ext[comments]")).toString(), QStringLiteral(" ") + comment + "\n");
    QCOMPARE(report.value(QStringLiteral("ext[so]")).toString(),
             QStringLiteral("I could not hear other users at all,Other users could not hear me,"));
    QCOMPARE(report.value(QStringLiteral("ext[reqResp]")).toString(), followUp ? QStringLiteral("1") : "0");
    QCOMPARE(report.value(QStringLiteral("ext[cs_samples]")).toString(), QStringLiteral("240"));
    QCOMPARE(report.value(QStringLiteral("ext[cs_v38]")).toString(),
             QStringLiteral("last 239, min 0, avg 119.5, max 239"));
    QCOMPARE(report.value(QStringLiteral("ext[cs_start]")).toString(),
             QStringLiteral("first 2024-05-01T10:00:00.000Z, last 2024-05-01T10:59:45.000Z"));
    // The session never is.
    QVERIFY(!report.contains(QStringLiteral("sid")));
}

void TestReportIssue::refusedReportFails_data()
{
    QTest::addColumn<bool>("followUp");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<QString>("reason");
    const QString tooLong(70 * 1024, QLatin1Char('x'));
    QTest::newRow("event too long") << false << true << tooLong << "The report is longer than 64 KB.";
    QTest::newRow("request too long") << true << true << tooLong << "The report is longer than 64 KB.";
    // Signed out, the program sends the e-mail address and password it
    // has, none here.
    QTest::newRow("event signed out") << false << false << "it crackles"
                                      << "Invalid e-mail address or password.";
}

// A report the gateway turns away tells why; nothing is thanked for, and
// nothing is stored in part.
void TestReportIssue::refusedReportFails()
{
    QFETCH(bool, followUp);
    QFETCH(bool, signedIn);
    QFETCH(QString, comment);
    QFETCH(QString, reason);
    if (!signedIn)
        m_social->setSessionId(QString());
    LocalUser *local = LocalUser::getLocalUser();
    QSignalSpy sent(local, &LocalUser::reportIssueSent);
    QSignalSpy failed(local, &LocalUser::reportIssueFailed);

    send(followUp, comment, hourReport(comment, followUp));
    QVERIFY(failed.wait(10000));
    QCOMPARE(failed.first().first().toString(), reason);
    QCOMPARE(sent.count(), 0);
    QVERIFY(stored(QStringLiteral("issues")).isEmpty());
}

void TestReportIssue::unreachableServiceFails_data()
{
    QTest::addColumn<bool>("followUp");
    QTest::newRow("event") << false;
    QTest::newRow("request") << true;
}

void TestReportIssue::unreachableServiceFails()
{
    QFETCH(bool, followUp);
    m_gateway.reset();
    LocalUser *local = LocalUser::getLocalUser();
    QSignalSpy sent(local, &LocalUser::reportIssueSent);
    QSignalSpy failed(local, &LocalUser::reportIssueFailed);

    send(followUp, QStringLiteral("it crackles"), hourReport(QStringLiteral("it crackles"), followUp));
    QVERIFY(failed.wait(30000));
    QCOMPARE(failed.first().first().toString(), QStringLiteral("The Tavri service could not be reached."));
    QCOMPARE(sent.count(), 0);
}

TAVRI_TEST_MAIN(TestReportIssue)
#include "tst_reportissue.moc"
