// PastedTextFilter: a paste into a text field keeps the text after a NUL.

#include "pastedtextfilter.h"

#include "receivedtext.h"
#include "xclipboardtext.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariant>

PastedTextFilter::PastedTextFilter(QObject *parent, int timeoutMs)
    : QObject(parent)
    , m_timeoutMs(timeoutMs)
{
    QCoreApplication::instance()->installEventFilter(this);
}

QString PastedTextFilter::textKeepingNuls(QByteArray utf8)
{
    if (utf8.endsWith('\0'))
        utf8.chop(1);
    if (!utf8.contains('\0'))
        return QString();
    QString text = QString::fromUtf8(utf8.constData(), utf8.size());
    text.replace(QChar(QChar::Null), ReceivedText::visibleControl(QChar(QChar::Null)));
    return text;
}

bool PastedTextFilter::eventFilter(QObject *watched, QEvent *event)
{
    using host::XClipboardText;
    // The paste key pastes the clipboard; a middle click pastes the primary
    // selection.
    XClipboardText::Selection selection;
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
        selection = XClipboardText::Selection::Clipboard;
    else if (event->type() == QEvent::MouseButtonRelease
             && static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton)
        selection = XClipboardText::Selection::Primary;
    else
        return false;
    const bool area = watched->inherits("QQuickTextEdit");
    if (!(area || watched->inherits("QQuickTextInput")) || watched->property("readOnly").toBool())
        return false;
    // Off X there is no reader of our own; a text the program itself put on
    // the clipboard holds no NUL, and its owner is this thread.
    QClipboard *clipboard = QGuiApplication::clipboard();
    const bool clipboardPaste = selection == XClipboardText::Selection::Clipboard;
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || (clipboardPaste ? clipboard->ownsClipboard()
                           : !clipboard->supportsSelection() || clipboard->ownsSelection()))
        return false;

    const XClipboardText::Reading reading = XClipboardText::read(selection, m_timeoutMs, kMaxBytes);
    const char *source = clipboardPaste ? "clipboard" : "primary selection";
    switch (reading.result) {
    case XClipboardText::Result::Read:
        break;
    case XClipboardText::Result::NoAnswer:
        qWarning().nospace() << "PastedTextFilter: the " << source << "'s owner sent no text within " << m_timeoutMs
                             << " ms; nothing pasted";
        return true;
    case XClipboardText::Result::TooLong:
        qWarning().nospace() << "PastedTextFilter: the " << source << "'s text is longer than " << kMaxBytes
                             << " bytes; pasted as the toolkit reads it";
        return false;
    case XClipboardText::Result::NotOffered:
    case XClipboardText::Result::NoConnection:
        return false;
    }
    const QString text = textKeepingNuls(reading.bytes);
    if (text.isNull())
        return false;

    qDebug() << "PastedTextFilter: the pasted text holds a NUL; pasted whole, each NUL shown as its picture";
    // A middle click inserts at the place clicked and leaves any selection
    // as text: a field's press put its cursor there, an area's is put there
    // now.
    if (!clipboardPaste) {
        QMetaObject::invokeMethod(watched, "deselect");
        const QPointF at = static_cast<QMouseEvent *>(event)->localPos();
        int position = -1;
        if (area
            && QMetaObject::invokeMethod(watched, "positionAt", Q_RETURN_ARG(int, position), Q_ARG(qreal, at.x()),
                                         Q_ARG(qreal, at.y())))
            watched->setProperty("cursorPosition", position);
    }
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(watched, &commit);
    return true;
}
