// ImageBudgetReply: refuses, from its header, a picture too large to decode.

#include "imagebudgetreply.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>

#include <cstring>

#include "logcategories.h"

bool ImageBudgetReply::exceedsBudget(const QSize &size)
{
    return size.isValid() && qint64(size.width()) * size.height() > kMaxPixels;
}

QSize ImageBudgetReply::pictureSize(QIODevice *device)
{
    if (!device)
        return QSize();
    const qint64 at = device->pos();
    QImageReader reader(device);
    reader.setDecideFormatFromContent(true);
    const QSize size = reader.canRead() ? reader.size() : QSize();
    if (!device->isSequential())
        device->seek(at);
    return size;
}

ImageBudgetReply::ImageBudgetReply(QNetworkReply *inner, QObject *parent)
    : QNetworkReply(parent)
    , m_inner(inner)
{
    setRequest(inner->request());
    setUrl(inner->url());
    setOperation(inner->operation());
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    connect(inner, &QNetworkReply::metaDataChanged, this, [this] {
        copyMetaData();
        emit metaDataChanged();
    });
    connect(inner, &QNetworkReply::readyRead, this, &ImageBudgetReply::onInnerReadyRead);
    connect(inner, &QNetworkReply::finished, this, &ImageBudgetReply::onInnerFinished);
    connect(inner, &QNetworkReply::downloadProgress, this, &QNetworkReply::downloadProgress);
    connect(inner, &QNetworkReply::uploadProgress, this, &QNetworkReply::uploadProgress);
    connect(inner, &QNetworkReply::sslErrors, this, &QNetworkReply::sslErrors);
    connect(inner, &QNetworkReply::redirected, this, &QNetworkReply::redirected);
    if (inner->isFinished())
        QMetaObject::invokeMethod(this, &ImageBudgetReply::onInnerFinished, Qt::QueuedConnection);
}

// The inner reply stays a child of its network access manager, which deletes
// every reply it finds among its descendants when it goes: it is let go later,
// never deleted here, so that it is not deleted twice.
ImageBudgetReply::~ImageBudgetReply()
{
    if (m_inner) {
        m_inner->disconnect(this);
        m_inner->abort();
        m_inner->deleteLater();
    }
}

void ImageBudgetReply::abort()
{
    if (isFinished())
        return;
    stop(OperationCanceledError, tr("Operation canceled"));
}

void ImageBudgetReply::ignoreSslErrors()
{
    if (m_inner)
        m_inner->ignoreSslErrors();
}

qint64 ImageBudgetReply::bytesAvailable() const
{
    const qint64 held = m_verdict == Verdict::Pass ? m_held.size() : 0;
    return held + QNetworkReply::bytesAvailable();
}

bool ImageBudgetReply::isSequential() const
{
    return true;
}

qint64 ImageBudgetReply::readData(char *data, qint64 maxSize)
{
    if (m_verdict != Verdict::Pass || m_held.isEmpty())
        return isFinished() ? -1 : 0;
    const qint64 count = qMin<qint64>(maxSize, m_held.size());
    std::memcpy(data, m_held.constData(), size_t(count));
    m_held.remove(0, int(count));
    return count;
}

void ImageBudgetReply::onInnerReadyRead()
{
    if (!m_inner || m_verdict == Verdict::Refused)
        return;
    m_held += m_inner->readAll();
    if (m_verdict == Verdict::Undecided)
        decide(false);
    if (m_verdict == Verdict::Pass && !m_held.isEmpty())
        emit readyRead();
}

void ImageBudgetReply::onInnerFinished()
{
    if (!m_inner || isFinished())
        return;
    m_held += m_inner->readAll();
    copyMetaData();
    if (m_verdict == Verdict::Undecided)
        decide(true);
    if (m_verdict == Verdict::Refused)
        return;
    const bool failed = m_inner->error() != NoError;
    if (failed)
        setError(m_inner->error(), m_inner->errorString());
    setFinished(true);
    if (!m_held.isEmpty())
        emit readyRead();
    if (failed)
        emit errorOccurred(error());
    emit finished();
}

void ImageBudgetReply::copyMetaData()
{
    if (!m_inner)
        return;
    for (const RawHeaderPair &header : m_inner->rawHeaderPairs())
        setRawHeader(header.first, header.second);
    for (int code = QNetworkRequest::HttpStatusCodeAttribute; code < QNetworkRequest::User; ++code) {
        const auto attribute = QNetworkRequest::Attribute(code);
        const QVariant value = m_inner->attribute(attribute);
        if (value.isValid())
            setAttribute(attribute, value);
    }
}

void ImageBudgetReply::decide(bool complete)
{
    QBuffer buffer(&m_held);
    buffer.open(QIODevice::ReadOnly);
    const QSize size = pictureSize(&buffer);
    if (exceedsBudget(size)) {
        qCWarning(ssint).nospace() << "Refusing picture of " << size.width() << "x" << size.height() << " pixels from "
                                   << url().toDisplayString();
        stop(ContentAccessDenied,
             tr("Picture of %1 x %2 pixels is larger than allowed").arg(size.width()).arg(size.height()));
        return;
    }
    if (size.isValid() || complete || m_held.size() >= kHeaderWindow)
        m_verdict = Verdict::Pass;
}

void ImageBudgetReply::stop(NetworkError code, const QString &message)
{
    m_verdict = Verdict::Refused;
    m_held.clear();
    if (m_inner) {
        m_inner->disconnect(this);
        m_inner->abort();
    }
    setError(code, message);
    setFinished(true);
    emit errorOccurred(code);
    emit finished();
}
