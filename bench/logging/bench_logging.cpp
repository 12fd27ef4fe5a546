// Benchmarks of one log line: its formatting, and the whole handler with its writes.

#include <QtTest>

#include "logging.h"

// Cost of one log line: formatting alone; the full handler with the usual
// debug line, held with the others and written in large writes; and a
// warning, written at once with every line held before it. The warnings'
// console copies go to /dev/null; the debug lines' go to standard output,
// which scripts/bench sends there too (the results go to a file, -o).
class bench_Logging : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(freopen("/dev/null", "w", stderr));
        QVERIFY(installLogMessageHandler(3));
    }

    void formatLine()
    {
        const QMessageLogContext context("/src/app/localuser.cpp", 212, "f", "default");
        const QDateTime now = QDateTime::currentDateTime();
        QBENCHMARK
        {
            formatLogLine(QtDebugMsg, context, QStringLiteral("Logging started"), now);
        }
    }

    void logLine()
    {
        const QMessageLogContext context("/src/app/localuser.cpp", 212, "f", "default");
        QBENCHMARK
        {
            logMessageHandler(QtDebugMsg, context, QStringLiteral("a typical line of about sixty characters of text"));
        }
    }

    void logWarning()
    {
        const QMessageLogContext context("/src/app/localuser.cpp", 212, "f", "default");
        QBENCHMARK
        {
            logMessageHandler(QtWarningMsg, context,
                              QStringLiteral("a typical line of about sixty characters of text"));
        }
    }
};

QTEST_GUILESS_MAIN(bench_Logging)
#include "bench_logging.moc"
