#pragma once

// The text of the X clipboard or primary selection, as its owner sends it.
// Qt's own reader hands the program a text only up to its first NUL, and the
// rest of what the person pasted is lost; this one reads the owner's UTF-8
// bytes whole. It asks over a connection of its own, so that it works beside
// Qt's and waits on nothing of the program's, and it gives up after the time
// it is given and past the length it is given. A text this program itself
// owns is not asked for here: the owner would be the thread that waits.

#include <QByteArray>

namespace host {

class XClipboardText
{
public:
    // The clipboard (what a copy puts there) or the primary selection (the
    // text last selected, which a middle click pastes).
    enum class Selection { Clipboard, Primary };

    enum class Result {
        Read,        // bytes holds the text
        NotOffered,  // the selection has no owner, or it has no UTF-8 text
        NoAnswer,    // the owner did not finish within the time given
        TooLong,     // the text is longer than the length given
        NoConnection // no X display could be opened
    };

    struct Reading {
        Result result = Result::NotOffered;
        QByteArray bytes;
    };

    static Reading read(Selection selection, int timeoutMs, int maxBytes);
};

} // namespace host
