// The program's icon pictures, each handed out at its own pixels.

#include "programiconengine.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

ProgramIconEngine::ProgramIconEngine(const QList<QPixmap> &pictures)
{
    for (const QPixmap &picture : pictures) {
        if (!picture.isNull())
            m_pictures.append(picture);
    }
    std::sort(m_pictures.begin(), m_pictures.end(),
              [](const QPixmap &a, const QPixmap &b) { return a.width() < b.width(); });
}

QPixmap ProgramIconEngine::nearest(const QSize &size) const
{
    const int side = std::max(size.width(), size.height());
    QPixmap best;
    for (const QPixmap &picture : m_pictures) {
        if (best.isNull() || std::abs(picture.width() - side) <= std::abs(best.width() - side))
            best = picture;
    }
    return best;
}

void ProgramIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap picture = nearest(rect.size() * scale);
    if (!picture.isNull())
        painter->drawPixmap(rect, picture);
}

QPixmap ProgramIconEngine::pixmap(const QSize &size, QIcon::Mode, QIcon::State)
{
    return nearest(size);
}

QSize ProgramIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    return nearest(size).size();
}

QList<QSize> ProgramIconEngine::availableSizes(QIcon::Mode, QIcon::State) const
{
    // The sizes a caller asks for are multiplied by the scale before they
    // reach pixmap(): listed divided by it, they come back as the pictures'
    // own sizes.
    const qreal scale = qApp && QCoreApplication::testAttribute(Qt::AA_UseHighDpiPixmaps)
                            ? std::max(qreal(1), qApp->devicePixelRatio())
                            : qreal(1);
    QList<QSize> sizes;
    for (const QPixmap &picture : m_pictures) {
        const int side = std::max(1, int(std::lround(picture.width() / scale)));
        sizes.append(QSize(side, side));
    }
    return sizes;
}

QIconEngine *ProgramIconEngine::clone() const
{
    return new ProgramIconEngine(m_pictures);
}

QString ProgramIconEngine::key() const
{
    return QStringLiteral("ProgramIconEngine");
}
