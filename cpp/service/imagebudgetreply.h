// ImageBudgetReply: a network reply that refuses a picture too large to
// decode. It holds the body back until the picture's size can be read from
// its header; a picture over the budget is never handed on, and the download
// stops there. Anything that is not a picture passes unchanged.

#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>
#include <QSize>

class QIODevice;

class ImageBudgetReply : public QNetworkReply
{
    Q_OBJECT

public:
    // The largest picture, in pixels, that the program decodes from outside:
    // 8192 x 8192, 256 MB at four bytes a pixel.
    static constexpr qint64 kMaxPixels = 8192LL * 8192;
    // How much of a body is held back while its header is read; a body that
    // shows no picture size within it is not taken for a picture.
    static constexpr qint64 kHeaderWindow = 512 * 1024;

    static bool exceedsBudget(const QSize &size);
    // The size of the picture in device (read from its header only, the
    // device left where it was), or an invalid size when there is none.
    static QSize pictureSize(QIODevice *device);

    // Takes over inner: it is read, aborted and let go by this reply.
    explicit ImageBudgetReply(QNetworkReply *inner, QObject *parent = nullptr);
    ~ImageBudgetReply() override;

    void abort() override;
    void ignoreSslErrors() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;

private:
    enum class Verdict { Undecided, Pass, Refused };

    void onInnerReadyRead();
    void onInnerFinished();
    void copyMetaData();
    void decide(bool complete);
    void stop(NetworkError code, const QString &message);

    QPointer<QNetworkReply> m_inner;
    QByteArray m_held;
    Verdict m_verdict = Verdict::Undecided;
};
