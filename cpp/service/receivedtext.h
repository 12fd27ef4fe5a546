#pragma once

// Texts that another person or the server chose (names, topics, status lines,
// notices), made safe to show where they enter the program: cut to a length
// no real person reaches, so that laying one out never holds up the GUI, and
// rid of the characters that would let it pass for something else or change
// the text around it. Pure functions; any thread.

#include <QString>

namespace ReceivedText {

// A person's or a channel's name, an e-mail address, a location or a status
// line.
constexpr int kMaxNameLength = 256;
// A channel's topic or description, a profile's description, a notice or a
// message of the service.
constexpr int kMaxTextLength = 4096;

// A chat line: as long as the longest a person can type into the program's
// own message field. A longer one comes from another program; laid out whole
// it would hold the GUI for several frames.
constexpr int kMaxChatLineLength = 32767;

// The text cut to at most maxLength characters, its last one then "…"; a
// character outside the Basic Multilingual Plane is never split. Controls
// that reorder or embed the text around them (bidi embeddings, overrides and
// isolates) and invisible spaces that join nothing (zero-width space, word
// joiner, byte-order mark) are dropped; every other control character is
// shown as its visible picture ("␛" for ESC, "␀" for NUL) so that the text
// can neither hide it nor act on it. A text with none of these and within
// the bound is handed back as it is, without a copy.
QString name(const QString &text);
// As name(), with kMaxTextLength, and line feeds, carriage returns and tabs
// kept, since topics and descriptions are written in lines.
QString text(const QString &text);
// The same with a bound of one's own.
QString bounded(const QString &text, int maxLength, bool keepLines);
// A chat line of another person cut to kMaxChatLineLength as name() cuts;
// its characters are kept as they are, since the chat's view and log show
// control characters by their pictures themselves and in-band messages are
// read from the text as sent.
QString chatLine(const QString &text);

// The visible picture of a control character ("␛" for ESC, "␡" for DEL,
// "�" for one of the C1 range); any other character as it is.
QChar visibleControl(QChar c);

} // namespace ReceivedText
