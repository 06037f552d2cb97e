#pragma once

#include <QByteArray>
#include <QImage>

// The program's image (window icon, information page, installed icons): a seismogram trace on a
// blue tile.
QImage ProgramImage(int size);
// The same image as an SVG document of size x size units.
QByteArray ProgramImageSvg(int size);
