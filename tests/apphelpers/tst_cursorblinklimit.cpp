// The text cursor blinks while the person is at the keyboard or the mouse,
// and stays lit once they have left it a while.

#include "cursorblinklimit.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QStyleHints>
#include <QWindow>
#include <QtTest>

class TestCursorBlinkLimit : public QObject
{
    Q_OBJECT

private slots:
    void init() { QGuiApplication::styleHints()->setCursorFlashTime(kDesktopFlashMs); }

    void steadyWhenIdleBlinksAgainOnInput_data()
    {
        QTest::addColumn<QEvent::Type>("input");
        QTest::newRow("key") << QEvent::KeyPress;
        QTest::newRow("click") << QEvent::MouseButtonPress;
    }

    void steadyWhenIdleBlinksAgainOnInput()
    {
        QFETCH(QEvent::Type, input);
        QStyleHints *hints = QGuiApplication::styleHints();
        QSignalSpy changed(hints, &QStyleHints::cursorFlashTimeChanged);
        QWindow window;
        CursorBlinkLimit limit(nullptr, kBlinkForMs);
        QVERIFY(limit.blinking());
        QCOMPARE(hints->cursorFlashTime(), kDesktopFlashMs);

        // Left alone, the cursor stops blinking.
        QVERIFY(changed.wait(60000));
        QCOMPARE(hints->cursorFlashTime(), 0);
        QVERIFY(!limit.blinking());

        // The person comes back: it blinks at the desktop's pace again, and
        // stops again once they leave it.
        if (input == QEvent::KeyPress) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QCoreApplication::sendEvent(&window, &key);
        } else {
            QMouseEvent click(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&window, &click);
        }
        QCOMPARE(hints->cursorFlashTime(), kDesktopFlashMs);
        QVERIFY(limit.blinking());
        QVERIFY(changed.wait(60000));
        QCOMPARE(hints->cursorFlashTime(), 0);
    }

    // A desktop that wants a steady cursor keeps it; one that blinks gets
    // its pace back when the limit goes, as at the program's end.
    void desktopsOwnPaceIsKept()
    {
        QStyleHints *hints = QGuiApplication::styleHints();
        {
            CursorBlinkLimit limit(nullptr, kBlinkForMs);
            QSignalSpy changed(hints, &QStyleHints::cursorFlashTimeChanged);
            QVERIFY(changed.wait(60000));
            QCOMPARE(hints->cursorFlashTime(), 0);
        }
        QCOMPARE(hints->cursorFlashTime(), kDesktopFlashMs);

        hints->setCursorFlashTime(0);
        CursorBlinkLimit limit(nullptr, kBlinkForMs);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QWindow window;
        QCoreApplication::sendEvent(&window, &key);
        QCOMPARE(hints->cursorFlashTime(), 0);
    }

private:
    static constexpr int kDesktopFlashMs = 1000;
    static constexpr int kBlinkForMs = 100;
};

QTEST_MAIN(TestCursorBlinkLimit)
#include "tst_cursorblinklimit.moc"
