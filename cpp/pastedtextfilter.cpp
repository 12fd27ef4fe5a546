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
    if (event->type() != QEvent::KeyPress || !static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste))
        return false;
    if (!(watched->inherits("QQuickTextInput") || watched->inherits("QQuickTextEdit"))
        || watched->property("readOnly").toBool())
        return false;
    // Off X there is no reader of our own; a text the program itself put on
    // the clipboard holds no NUL, and its owner is this thread.
    if (QGuiApplication::platformName() != QLatin1String("xcb") || QGuiApplication::clipboard()->ownsClipboard())
        return false;

    using host::XClipboardText;
    const XClipboardText::Reading reading = XClipboardText::read(m_timeoutMs, kMaxBytes);
    switch (reading.result) {
    case XClipboardText::Result::Read:
        break;
    case XClipboardText::Result::NoAnswer:
        qWarning() << "PastedTextFilter: the clipboard's owner sent no text within" << m_timeoutMs
                   << "ms; nothing pasted";
        return true;
    case XClipboardText::Result::TooLong:
        qWarning() << "PastedTextFilter: the clipboard's text is longer than" << kMaxBytes
                   << "bytes; pasted as the toolkit reads it";
        return false;
    case XClipboardText::Result::NotOffered:
    case XClipboardText::Result::NoConnection:
        return false;
    }
    const QString text = textKeepingNuls(reading.bytes);
    if (text.isNull())
        return false;

    qDebug() << "PastedTextFilter: the pasted text holds a NUL; pasted whole, each NUL shown as its picture";
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QCoreApplication::sendEvent(watched, &commit);
    return true;
}
