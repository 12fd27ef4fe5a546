#pragma once

// Tavri's pictures, drawn with QPainter. Every picture is drawn at twice its
// size and scaled down. The family rules: line glyphs on a 24-unit grid with
// one stroke weight (1.5 px in the final picture), light grey ink on a
// transparent background, white ink when hovered, white on the accent red
// when selected, and the brand red only for what must stand out. A light
// skin's copies swap the inks for dark ones: dark grey ink, near-black when
// hovered.

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace artwork {

enum class Palette {
    LightInk, // the built-in style's, for dark panels
    DarkInk,  // for a light skin's panels
};

// The inks of the pictures drawn from now on.
void usePalette(Palette palette);

// Draws the picture of that file name ("Logo.png") at that size; a null image
// when the name is unknown.
QImage draw(const QString &fileName, const QSize &size);

// The file names draw() knows.
QStringList names();

} // namespace artwork
