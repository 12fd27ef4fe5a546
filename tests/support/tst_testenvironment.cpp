// The test environment: the private folder it makes for a test process is
// gone when the process ends, also where Qt Test ends it with exit(); the
// environment CTest gives a test that needs no desktop daemon reaches none of
// those of the desktop it is run from; and the places the build names for a
// test lead to their files.

#include <QtTest/QtTest>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>

#include "testenvironment.h"
#include "testlocation.h"

class TestTestEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void folderGoesWhenQtTestEndsTheProcess_data();
    void folderGoesWhenQtTestEndsTheProcess();
    void daemonAddressesLeadNowhere_data();
    void daemonAddressesLeadNowhere();
    void desktopVariablesAreGone();
    void soundClientsStartNoServer();
    void speechClientsStartNoDaemon();
    void locationsLeadToTheirFiles();
};

void TestTestEnvironment::folderGoesWhenQtTestEndsTheProcess_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QByteArray>("printed");
    QTest::newRow("listing the functions")
        << QStringLiteral("-functions") << QByteArray("folderGoesWhenQtTestEndsTheProcess()");
    QTest::newRow("printing the help") << QStringLiteral("-help") << QByteArray("-functions");
}

void TestTestEnvironment::folderGoesWhenQtTestEndsTheProcess()
{
    QFETCH(QString, argument);
    QFETCH(QByteArray, printed);
    // A short temporary folder, so that this program run again makes its
    // environment inside it rather than in /tmp itself.
    QTemporaryDir base(QStringLiteral("/tmp/tavrienv-XXXXXX"));
    QVERIFY(base.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), base.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {argument});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
    QVERIFY(child.readAllStandardOutput().contains(printed));
    QCOMPARE(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestTestEnvironment::daemonAddressesLeadNowhere_data()
{
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QString>("socketPrefix");
    QTest::newRow("session bus") << QByteArray("DBUS_SESSION_BUS_ADDRESS") << QStringLiteral("unix:path=");
    QTest::newRow("system bus") << QByteArray("DBUS_SYSTEM_BUS_ADDRESS") << QStringLiteral("unix:path=");
    QTest::newRow("speech daemon") << QByteArray("SPEECHD_ADDRESS") << QStringLiteral("unix_socket:");
    QTest::newRow("sound server") << QByteArray("PULSE_SERVER") << QStringLiteral("unix:");
}

// Each daemon's address is set, so that no library falls back on the
// machine's own daemon or starts one, and names one local socket, at which
// nothing answers: the desktop's bus, sound server and speech daemon all
// listen, so an address of theirs that leaked in fails here.
void TestTestEnvironment::daemonAddressesLeadNowhere()
{
    QFETCH(QByteArray, variable);
    QFETCH(QString, socketPrefix);
    const QString address = qEnvironmentVariable(variable.constData());
    QVERIFY2(address.startsWith(socketPrefix), qPrintable(QStringLiteral("%1 is \"%2\"").arg(variable, address)));
    const QString path = address.mid(socketPrefix.size());
    QVERIFY2(QDir::isAbsolutePath(path) && !path.contains(QLatin1Char(',')) && !path.contains(QLatin1Char(';')),
             qPrintable(address));
    QLocalSocket socket;
    socket.connectToServer(path);
    QVERIFY2(!socket.waitForConnected(5000), qPrintable(QStringLiteral("something listens at %1").arg(address)));
}

void TestTestEnvironment::desktopVariablesAreGone()
{
    // The desktop's display (X11 or Wayland), its accessibility bus and its
    // session manager.
    for (const char *variable : {"DISPLAY", "WAYLAND_DISPLAY", "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER"})
        QVERIFY2(!qEnvironmentVariableIsSet(variable), variable);
}

void TestTestEnvironment::soundClientsStartNoServer()
{
    QFile configuration(qEnvironmentVariable("PULSE_CLIENTCONFIG"));
    QVERIFY2(configuration.open(QIODevice::ReadOnly | QIODevice::Text), qPrintable(configuration.fileName()));
    QStringList settings;
    while (!configuration.atEnd()) {
        QString line = QString::fromUtf8(configuration.readLine()).simplified();
        if (!line.isEmpty() && !line.startsWith(QLatin1Char('#')) && !line.startsWith(QLatin1Char(';')))
            settings << line.remove(QLatin1Char(' '));
    }
    QCOMPARE(settings, QStringList{QStringLiteral("autospawn=no")});
}

// libspeechd starts a daemon where none answers: SPEECHD_CMD names a program
// that is not there, so the start fails at once instead of running a real
// daemon (which refuses the test's address only after a slow start).
void TestTestEnvironment::speechClientsStartNoDaemon()
{
    const QString command = qEnvironmentVariable("SPEECHD_CMD");
    QVERIFY2(QDir::isAbsolutePath(command), qPrintable(QStringLiteral("SPEECHD_CMD is \"%1\"").arg(command)));
    QVERIFY2(!QFileInfo::exists(command), qPrintable(command));
}

// The places the build names for a test, relative to its program's folder
// (so the same in every clone), lead to the program itself and to this very
// source, whatever the current folder: CTest starts a test in its program's
// folder, where a path read from the current folder would seem right too.
void TestTestEnvironment::locationsLeadToTheirFiles()
{
    QVERIFY2(QDir::isRelativePath(QStringLiteral(SUPPORT_SOURCES)), SUPPORT_SOURCES);
    const QString current = QDir::currentPath();
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    QVERIFY(QDir::setCurrent(elsewhere.path()));
    const QString program = tavritest::location(THIS_PROGRAM);
    QFile source(tavritest::location(SUPPORT_SOURCES "/tst_testenvironment.cpp"));
    const bool opened = source.open(QIODevice::ReadOnly);
    QVERIFY(QDir::setCurrent(current));
    QCOMPARE(program, QCoreApplication::applicationFilePath());
    QVERIFY2(opened, qPrintable(source.fileName()));
    QVERIFY(source.readAll().contains("void TestTestEnvironment::locationsLeadToTheirFiles()"));
}

TAVRI_TEST_GUILESS_MAIN(TestTestEnvironment)
#include "tst_testenvironment.moc"
