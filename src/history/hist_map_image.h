#pragma once
// Map images of the history: the source's own image when it is a readable picture, else a
// 300 x 250 cut of the program's base map around the epicentre with the epicentre marked (JMA's
// current documents come without an image).

#include <QByteArray>
#include <QImage>

#include "common/records.h"

// The picture in bytes, decoded with an allocation limit; null when it is not a readable image.
QImage DecodeHistImage(const QByteArray& bytes);
// The base map around the epicentre; null when the epicentre lies outside the map.
QImage HistBaseMapImage(QPointF epicentre);
// What the details page shows for rec.
QImage HistMapImage(const TEqHistRec& rec);
