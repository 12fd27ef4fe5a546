#pragma once

// Pastes the clipboard's text whole into the program's text fields. Qt's
// reader of the X clipboard ends a text at its first NUL, so that a text
// pasted from a terminal or a file lost everything after one without a word.
// On the paste key in an editable text field or area (the clipboard), and on
// a middle click there (the primary selection, as Qt pastes it), this reads the owner's text itself; when it holds a
// NUL, the text goes into the field whole, each NUL shown by its picture "␀" as the chat shows other control
// characters, through the field's own input path, which keeps the field's length limit and undo (the paste key replaces
// the selection; a middle click inserts where it was made). An owner that sends nothing in time gets no second wait
// from Qt's reader: the paste is dropped with a log line. Any other paste is Qt's own. It watches the application's
// events from the object it is given, and goes with it.

#include <QObject>
#include <QString>

class PastedTextFilter : public QObject
{
    Q_OBJECT

public:
    // How long the clipboard's owner may take to send its text, and the
    // longest text read here; a longer one is left to Qt's own paste.
    static constexpr int kTimeoutMs = 2000;
    static constexpr int kMaxBytes = 4 * 1024 * 1024;

    explicit PastedTextFilter(QObject *parent = nullptr, int timeoutMs = kTimeoutMs);

    // The text to paste for the owner's UTF-8 bytes: null when they hold no
    // NUL, as Qt's own text is whole then; else the whole text with each NUL
    // as its picture. One NUL at the very end, which some owners send as a C
    // string's end, is not part of the text.
    static QString textKeepingNuls(QByteArray utf8);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int m_timeoutMs;
};
