// Where a new window opens: beside the main frame when its screen has room,
// to the right first, else cascaded from it; each further window a step on
// from the one it would cover; always inside the screen's available area.

#include "newwindowplace.h"
#include "testenvironment.h"

#include <QtTest>

class TestNewWindowPlace : public QObject
{
    Q_OBJECT

private slots:
    void besideTheMainFrame_data();
    void besideTheMainFrame();
    void cascadedFromTheWindowBelow_data();
    void cascadedFromTheWindowBelow();
};

// A chat window's size when it has none of its own.
const QSize kChat(640, 260);

void TestNewWindowPlace::besideTheMainFrame_data()
{
    QTest::addColumn<QRect>("mainFrame");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("expected");

    // Centred, 325 x 600 at (1280 - 325) / 2, (1024 - 600) / 2: 477 pixels
    // on its left and 478 on its right, and the window needs 646.
    QTest::newRow("1280 x 1024, main frame centred: cascaded from it")
        << QRect(477, 212, 325, 600) << QRect(0, 0, 1280, 1024) << kChat << QRect(517, 252, 640, 260);
    // (2560 - 325) / 2, (1440 - 600) / 2; a panel takes the top 24 pixels.
    QTest::newRow("2560 x 1440, main frame centred: on its right")
        << QRect(1117, 420, 325, 600) << QRect(0, 24, 2560, 1416) << kChat << QRect(1448, 420, 640, 260);
    QTest::newRow("main frame at the right edge: on its left")
        << QRect(955, 212, 325, 600) << QRect(0, 0, 1280, 1024) << kChat << QRect(309, 212, 640, 260);
    QTest::newRow("right side just wide enough")
        << QRect(0, 0, 325, 600) << QRect(0, 0, 971, 600) << kChat << QRect(331, 0, 640, 260);
    QTest::newRow("right side a pixel short, no left side: cascaded")
        << QRect(0, 0, 325, 600) << QRect(0, 0, 970, 600) << kChat << QRect(40, 40, 640, 260);
    QTest::newRow("left side just wide enough")
        << QRect(646, 100, 325, 600) << QRect(0, 0, 1000, 768) << kChat << QRect(0, 100, 640, 260);
    QTest::newRow("main frame low on the screen: the window raised onto it")
        << QRect(100, 800, 325, 600) << QRect(0, 0, 1280, 1024) << kChat << QRect(431, 764, 640, 260);
    QTest::newRow("second screen on the right: its own area")
        << QRect(3400, 100, 325, 600) << QRect(1920, 0, 1920, 1080) << kChat << QRect(2754, 100, 640, 260);
    QTest::newRow("cascade passing the right edge: back to the left")
        << QRect(475, 0, 325, 600) << QRect(0, 0, 800, 600) << kChat << QRect(0, 40, 640, 260);
    // 320 x 480 with the panel: narrower than the main frame, which is kept
    // at the screen's corner.
    QTest::newRow("screen narrower than the window: its left edge")
        << QRect(0, 0, 325, 600) << QRect(0, 24, 320, 456) << kChat << QRect(0, 40, 640, 260);
    QTest::newRow("screen lower than the window: its top edge")
        << QRect(0, 50, 325, 600) << QRect(0, 0, 1024, 200) << kChat << QRect(331, 0, 640, 260);
}

void TestNewWindowPlace::besideTheMainFrame()
{
    QFETCH(QRect, mainFrame);
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(QRect, expected);
    QCOMPARE(newWindowPlace(mainFrame, available, size), expected);
}

void TestNewWindowPlace::cascadedFromTheWindowBelow_data()
{
    QTest::addColumn<QRect>("previous");
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("expected");

    QTest::newRow("a step down and right")
        << QRect(517, 252, 640, 260) << QRect(0, 0, 1280, 1024) << QRect(557, 292, 640, 260);
    QTest::newRow("up to the right edge")
        << QRect(600, 100, 640, 260) << QRect(0, 0, 1280, 1024) << QRect(640, 140, 640, 260);
    QTest::newRow("a pixel past the right edge: the left edge")
        << QRect(601, 100, 640, 260) << QRect(0, 0, 1280, 1024) << QRect(0, 140, 640, 260);
    QTest::newRow("past the bottom: the top of the area")
        << QRect(100, 740, 640, 260) << QRect(0, 24, 1280, 1000) << QRect(140, 24, 640, 260);
    QTest::newRow("from beyond the top left: the area's corner")
        << QRect(-300, -50, 640, 260) << QRect(0, 24, 1280, 1000) << QRect(0, 24, 640, 260);
    QTest::newRow("area narrower and lower than the window: its corner")
        << QRect(0, 24, 640, 260) << QRect(0, 24, 320, 200) << QRect(0, 24, 640, 260);
}

void TestNewWindowPlace::cascadedFromTheWindowBelow()
{
    QFETCH(QRect, previous);
    QFETCH(QRect, available);
    QFETCH(QRect, expected);
    QCOMPARE(cascadedPlace(previous, available, kChat), expected);
}

TAVRI_TEST_GUILESS_MAIN(TestNewWindowPlace)
#include "tst_newwindowplace.moc"
