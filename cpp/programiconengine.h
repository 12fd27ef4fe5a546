#pragma once

// ProgramIconEngine: the program's icon pictures, each handed out at its own
// pixels whatever the screen's scale. A window's icon reaches the desktop in
// device pixels (_NET_WM_ICON lists a picture per pixel size, and the desktop
// picks the one it needs), but on a scaled screen Qt asks an icon for each
// listed size times the scale: a plain icon would then list 32 to 512 pixel
// pictures at 192 dots per inch, some of them stretched, and none of 16. This
// engine lists its sizes divided by the scale in force, so that the requests
// land on the pictures themselves, and answers any request with the nearest
// picture, unscaled. It reads a picture from its file each time one is asked
// for: pictures are wanted as a window is made, and the window system keeps
// its own copy, so the program keeps none of the six between.

#include <QIconEngine>
#include <QList>
#include <QPixmap>
#include <QString>
#include <QStringList>

class ProgramIconEngine : public QIconEngine
{
public:
    // `pictures` are the paths of square PNG pictures, one per size; a
    // picture that cannot be read is left out.
    explicit ProgramIconEngine(const QStringList &pictures);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) const override;
    QIconEngine *clone() const override;
    QString key() const override;

private:
    struct Picture {
        int side;
        QString path;
    };

    // The side of the picture nearest in size to `size`'s larger side, the
    // larger one on a tie, and its path; null without pictures.
    const Picture *nearest(const QSize &size) const;
    // The picture nearest in size to `size`, read; null without pictures.
    QPixmap read(const QSize &size) const;

    QList<Picture> m_pictures;
};
