#pragma once

// ProgramIconEngine: the program's icon pictures, each handed out at its own
// pixels whatever the screen's scale. A window's icon reaches the desktop in
// device pixels (_NET_WM_ICON lists a picture per pixel size, and the desktop
// picks the one it needs), but on a scaled screen Qt asks an icon for each
// listed size times the scale: a plain icon would then list 32 to 512 pixel
// pictures at 192 dots per inch, some of them stretched, and none of 16. This
// engine lists its sizes divided by the scale in force, so that the requests
// land on the pictures themselves, and answers any request with the nearest
// picture, unscaled.

#include <QIconEngine>
#include <QList>
#include <QPixmap>

class ProgramIconEngine : public QIconEngine
{
public:
    // `pictures` are square, one per size.
    explicit ProgramIconEngine(const QList<QPixmap> &pictures);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override;
    QIconEngine *clone() const override;
    QString key() const override;

private:
    // The picture nearest in size to `size`'s larger side, the larger one on
    // a tie; null without pictures.
    QPixmap nearest(const QSize &size) const;

    QList<QPixmap> m_pictures;
};
