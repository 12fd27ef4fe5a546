#pragma once

// Conversions between Qt's texts and the voice SDK's, shared by VoiceManager's
// source files.

#include <QByteArray>
#include <QString>

namespace {

// The SDK's status for a request, session or login that the connection to
// the voice server failed.
constexpr int kConnectionLostStatus = 10007;

// An SDK text, UTF-8 like every text handed to the SDK; null reads as empty.
inline QString sdkText(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

inline QByteArray sdkBytes(const QString &text)
{
    return text.toUtf8();
}

} // namespace
