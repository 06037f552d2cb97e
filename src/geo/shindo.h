#pragma once
// Estimated seismic intensity at the user's home and the texts of intensity and acceleration.

#include <QPointF>
#include <QString>

// Intensity (unrounded) from the peak ground velocity attenuation of Si and Midorikawa and the
// intensity relation of Midorikawa et al.; 0 when it cannot be computed.
float GetShindo(QPointF epicentre, float mj, int depth);
// The same for an explicit home point and ground amplification.
float GetShindo(QPointF home, float ampFactor, QPointF epicentre, float mj, int depth);

// Intensity class text: "0" .. "4", "5弱", "5強", "6弱", "6強", "7".
QString ShindoToText(float shindo);
// A decimal number as itself, "5弱" 4.5, "5強" 5.0, "6弱" 5.5, "6強" 6.0, anything else 0.
float TextToShindo(const QString& text);
// Acceleration of a monitor level: "100gal", "1.0gal", or "-" below 0.1 gal.
QString GalText(int level);
