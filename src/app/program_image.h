#pragma once

#include <QImage>

// The program's image (window icon, information page): a seismogram trace on a blue tile.
QImage ProgramImage(int size);
