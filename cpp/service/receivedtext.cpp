// Texts that another person or the server chose, bounded and made safe to show.

#include "receivedtext.h"

namespace ReceivedText {

namespace {

constexpr ushort kEllipsis = 0x2026;

// Dropped: they change how the text around them reads without showing.
bool isDropped(ushort code)
{
    return (code >= 0x202A && code <= 0x202E)    // embeddings, overrides, pop
           || (code >= 0x2066 && code <= 0x2069) // isolates
           || code == 0x200B                     // zero-width space
           || code == 0x2060                     // word joiner
           || code == 0xFEFF;                    // byte-order mark, zero-width no-break space
}

bool isControl(ushort code)
{
    return code < 0x20 || (code >= 0x7F && code <= 0x9F);
}

bool isKeptLineControl(ushort code)
{
    return code == '\n' || code == '\r' || code == '\t';
}

bool needsWork(ushort code, bool keepLines)
{
    if (code >= 0x20 && code < 0x7F)
        return false;
    if (isControl(code))
        return !(keepLines && isKeptLineControl(code));
    return isDropped(code);
}

} // namespace

QChar visibleControl(QChar c)
{
    const ushort code = c.unicode();
    if (code < 0x20)
        return QChar(ushort(0x2400 + code));
    if (code == 0x7F)
        return QChar(ushort(0x2421));
    if (code >= 0x80 && code <= 0x9F)
        return QChar(QChar::ReplacementCharacter);
    return c;
}

namespace {

// How much of `text` is kept under `maxLength`: all of it, or room for the
// ellipsis left, with a surrogate pair kept whole or not at all.
int keptLength(const QString &text, int maxLength)
{
    if (maxLength <= 0 || text.size() <= maxLength)
        return text.size();
    int kept = maxLength - 1;
    if (kept > 0 && text.at(kept - 1).isHighSurrogate())
        --kept;
    return kept;
}

} // namespace

QString bounded(const QString &text, int maxLength, bool keepLines)
{
    const int kept = keptLength(text, maxLength);
    const bool cut = kept < text.size();
    const QChar *data = text.constData();
    int first = 0;
    while (first < kept && !needsWork(data[first].unicode(), keepLines))
        ++first;
    if (first == kept && !cut)
        return text;

    QString out;
    out.reserve(kept + 1);
    out.append(data, first);
    for (int i = first; i < kept; ++i) {
        const ushort code = data[i].unicode();
        if (!needsWork(code, keepLines))
            out.append(data[i]);
        else if (!isDropped(code))
            out.append(visibleControl(data[i]));
    }
    if (cut)
        out.append(QChar(kEllipsis));
    return out;
}

QString name(const QString &text)
{
    return bounded(text, kMaxNameLength, false);
}

QString text(const QString &text)
{
    return bounded(text, kMaxTextLength, true);
}

QString chatLine(const QString &text)
{
    const int kept = keptLength(text, kMaxChatLineLength);
    return kept == text.size() ? text : text.left(kept) + QChar(kEllipsis);
}

} // namespace ReceivedText
