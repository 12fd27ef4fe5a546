// The leak check of the sanitised tests still fails a leak of ours, with the
// stacks and suppressions that the tests showing windows use: one allocated
// in a function that our code calls, and one in a function that Qt Quick
// calls, where the frame above ours is Qt's, as for the pictures that Qt
// keeps until the process ends.

#include <QtTest/QtTest>

#include <QProcess>

#include "testenvironment.h"
#include "testlocation.h"

class TestLeakCheck : public QObject
{
    Q_OBJECT

private slots:
    void ourLeakFails_data();
    void ourLeakFails();
};

void TestLeakCheck::ourLeakFails_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("allocatedIn");
    QTest::newRow("called by our code") << QStringLiteral("main") << QStringLiteral("leakedInMain");
    QTest::newRow("called by Qt Quick") << QStringLiteral("imageprovider") << QStringLiteral("requestImage");
}

void TestLeakCheck::ourLeakFails()
{
    QFETCH(QString, mode);
    QFETCH(QString, allocatedIn);
    // The child runs with this test's sanitiser options and suppressions.
    QProcess child;
    child.start(tavritest::location(LEAKCHECK_CHILD), {mode});
    QVERIFY(child.waitForFinished(120000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QVERIFY2(child.exitCode() != 0, qPrintable(errors));
    // A QObject and its private part point at each other: the checker names
    // both an indirect leak, ours by the function that allocated it.
    QVERIFY2(errors.contains(QLatin1String("LeakSanitizer: detected memory leaks")), qPrintable(errors));
    QVERIFY2(errors.contains(QLatin1String(" in ") + allocatedIn + QLatin1Char(' ')), qPrintable(errors));
}

TAVRI_TEST_GUILESS_MAIN(TestLeakCheck)
#include "tst_leakcheck.moc"
