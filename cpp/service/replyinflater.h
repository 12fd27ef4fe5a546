// ReplyInflater: turns the body of a web reply, as it arrives, into its
// decoded bytes ("gzip", "deflate" or no content coding), counting while it
// inflates: the output never grows past the limit it is given, however far
// the input would inflate.

#pragma once

#include <QByteArray>

#include <memory>

class ReplyInflater
{
public:
    // contentEncoding: the reply's Content-Encoding header.
    explicit ReplyInflater(const QByteArray &contentEncoding);
    ~ReplyInflater();
    ReplyInflater(const ReplyInflater &) = delete;
    ReplyInflater &operator=(const ReplyInflater &) = delete;

    // Appends the decoded form of input to output. False when output would
    // grow past limit bytes (overflowed() is then true) or when the input is
    // not of its coding; output then holds what was decoded before.
    bool append(const QByteArray &input, QByteArray &output, qint64 limit);
    // After the last input: false when a compressed body was cut short.
    bool isComplete() const;
    bool overflowed() const { return m_overflowed; }

private:
    struct Stream;
    std::unique_ptr<Stream> m_stream;
    bool m_coded = false;
    bool m_ended = false;
    bool m_failed = false;
    bool m_overflowed = false;
};
