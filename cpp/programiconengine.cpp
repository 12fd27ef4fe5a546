// The program's icon pictures, each handed out at its own pixels.

#include "programiconengine.h"

#include "programicon.h"

#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>

ProgramIconEngine::ProgramIconEngine(const QStringList &pictures)
{
    for (const QString &path : pictures) {
        const QSize size = ProgramIcon::pngSize(path);
        if (size.isValid())
            m_pictures.append({std::max(size.width(), size.height()), path});
    }
    std::sort(m_pictures.begin(), m_pictures.end(), [](const Picture &a, const Picture &b) { return a.side < b.side; });
}

const ProgramIconEngine::Picture *ProgramIconEngine::nearest(const QSize &size) const
{
    const int side = std::max(size.width(), size.height());
    const Picture *best = nullptr;
    for (const Picture &picture : m_pictures) {
        if (!best || std::abs(picture.side - side) <= std::abs(best->side - side))
            best = &picture;
    }
    return best;
}

QPixmap ProgramIconEngine::read(const QSize &size) const
{
    const Picture *picture = nearest(size);
    return picture ? QPixmap::fromImage(ProgramIcon::readPng(picture->path)) : QPixmap();
}

void ProgramIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State)
{
    const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QPixmap picture = read(rect.size() * scale);
    if (!picture.isNull())
        painter->drawPixmap(rect, picture);
}

QPixmap ProgramIconEngine::pixmap(const QSize &size, QIcon::Mode, QIcon::State)
{
    return read(size);
}

QSize ProgramIconEngine::actualSize(const QSize &size, QIcon::Mode, QIcon::State)
{
    const Picture *picture = nearest(size);
    return picture ? QSize(picture->side, picture->side) : QSize();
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
    for (const Picture &picture : m_pictures) {
        const int side = std::max(1, int(std::lround(picture.side / scale)));
        sizes.append(QSize(side, side));
    }
    return sizes;
}

QIconEngine *ProgramIconEngine::clone() const
{
    auto *copy = new ProgramIconEngine(QStringList());
    copy->m_pictures = m_pictures;
    return copy;
}

QString ProgramIconEngine::key() const
{
    return QStringLiteral("ProgramIconEngine");
}
