#pragma once

// Lets the text cursor blink only while the person is at the keyboard or the
// mouse, as the desktop's own toolkits do: after kBlinkForMs without a key,
// a click or a window coming to the front, the cursor of every text field
// stays lit, and the next such event lets it blink again at the desktop's
// own pace. A cursor that blinks on for good wakes the program twice a
// second to draw it, which is most of what an idle window with a focused
// field costs. It watches the application's events from the object it is
// given, and goes with it.

#include <QBasicTimer>
#include <QObject>

class CursorBlinkLimit : public QObject
{
    Q_OBJECT

public:
    // How long the cursor goes on blinking after the last input.
    static constexpr int kBlinkForMs = 10000;

    explicit CursorBlinkLimit(QObject *parent = nullptr, int blinkForMs = kBlinkForMs);
    ~CursorBlinkLimit() override;

    // Whether the cursor blinks now.
    bool blinking() const { return !m_steady; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void restore();

    int m_blinkForMs;
    QBasicTimer m_timer;
    // The desktop's flash time, kept while the cursor is held steady.
    int m_flashTime = 0;
    // Whether the cursor is held steady now.
    bool m_steady = false;
};
