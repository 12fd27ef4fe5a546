#pragma once

// ProgramIcon: the program's own icon, one picture per size of the desktop's
// icon theme (16 to 256 pixels). Every window carries it, through the
// application's window icon, and the desktop entry installs the same
// pictures into the user's icon theme.

#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class ProgramIcon
{
public:
    // The resource paths of the pictures, smallest first.
    static QStringList pictures();
    // All the pictures as one icon; the window system picks the size it shows.
    static QIcon icon();
    // The largest picture as a file that other programs (the desktop's
    // notification service) can read: the one installed in the user's icon
    // theme, else a copy in the program's cache folder. Empty, and logged,
    // when neither can be had.
    static QString file();
    // One of the program's own PNG pictures, read by Qt's own PNG reader.
    // Reading a picture by its name alone first loads every image format
    // plugin installed (and the libraries they need) to ask each whether it
    // reads the picture, which the start-up cannot afford.
    static QImage readPng(const QString &path);
    // The size of such a picture, from its header alone; invalid, and
    // logged, when it cannot be read.
    static QSize pngSize(const QString &path);
};
