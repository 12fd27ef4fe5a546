// The test environment: the private folder it makes for a test process is
// gone when the process ends, also where Qt Test ends it with exit().

#include <QtTest/QtTest>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "testenvironment.h"

class TestTestEnvironment : public QObject
{
    Q_OBJECT

private slots:
    void folderGoesWhenQtTestEndsTheProcess_data();
    void folderGoesWhenQtTestEndsTheProcess();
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

TAVRI_TEST_GUILESS_MAIN(TestTestEnvironment)
#include "tst_testenvironment.moc"
