// ReplyInflater: bounded, streaming inflation of a reply body.

#include "replyinflater.h"

#include <zlib.h>

#include <cstring>

namespace {

// Output is produced in steps of this size, so that the limit is checked
// before more than one step exceeds it.
constexpr int kStepBytes = 64 * 1024;

} // namespace

struct ReplyInflater::Stream {
    z_stream z;
};

ReplyInflater::ReplyInflater(const QByteArray &contentEncoding)
{
    const QByteArray coding = contentEncoding.trimmed().toLower();
    if (coding.isEmpty() || coding == "identity")
        return;
    m_coded = true;
    m_stream = std::make_unique<Stream>();
    std::memset(&m_stream->z, 0, sizeof(m_stream->z));
    // 32 + 15: zlib and gzip headers both recognised.
    if (coding != "gzip" && coding != "x-gzip" && coding != "deflate")
        m_failed = true;
    else if (inflateInit2(&m_stream->z, 32 + MAX_WBITS) != Z_OK)
        m_failed = true;
    if (m_failed)
        m_stream.reset();
}

ReplyInflater::~ReplyInflater()
{
    if (m_stream)
        inflateEnd(&m_stream->z);
}

bool ReplyInflater::append(const QByteArray &input, QByteArray &output, qint64 limit)
{
    if (m_failed)
        return false;
    if (!m_coded) {
        if (output.size() + input.size() > limit) {
            m_failed = m_overflowed = true;
            return false;
        }
        output += input;
        return true;
    }
    if (input.isEmpty())
        return true;
    if (m_ended) {
        // Bytes after the end of the compressed stream.
        m_failed = true;
        return false;
    }
    z_stream &z = m_stream->z;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(input.constData()));
    z.avail_in = uInt(input.size());
    char step[kStepBytes];
    // A full step may leave more output inside the stream: go on until a
    // step is not filled, or the input is used up.
    z.avail_out = 0;
    while ((z.avail_in > 0 || z.avail_out == 0) && !m_ended) {
        z.next_out = reinterpret_cast<Bytef *>(step);
        z.avail_out = kStepBytes;
        const int result = inflate(&z, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
            m_failed = true;
            return false;
        }
        const int produced = kStepBytes - int(z.avail_out);
        if (output.size() + produced > limit) {
            m_failed = m_overflowed = true;
            return false;
        }
        output.append(step, produced);
        m_ended = result == Z_STREAM_END;
        if (result == Z_BUF_ERROR && produced == 0)
            break;
    }
    if (m_ended && z.avail_in > 0) {
        m_failed = true;
        return false;
    }
    return true;
}

bool ReplyInflater::isComplete() const
{
    return !m_failed && (!m_coded || m_ended);
}
