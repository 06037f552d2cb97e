#pragma once
// TMapBridge: the only object the map page sees (through the web channel). It carries the tile
// settings and the start point in, the user's picks out, and the places found by address in.

#include <QObject>
#include <QString>

class TMapBridge : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString tileUrl MEMBER TileUrl CONSTANT)
  Q_PROPERTY(QString tileAttribution MEMBER TileAttribution CONSTANT)
  Q_PROPERTY(double startLatitude MEMBER StartLatitude CONSTANT)
  Q_PROPERTY(double startLongitude MEMBER StartLongitude CONSTANT)
 public:
  using QObject::QObject;
  QString TileUrl;
  QString TileAttribution;
  double StartLatitude = 35.6894;
  double StartLongitude = 139.6917;

  // The page: the marker was put here (a click, the end of a drag, the start).
  Q_INVOKABLE void setPosition(double lat, double lon) { emit PositionPicked(lat, lon); }

 signals:
  // To the page: move the marker and the view here.
  void markerMoved(double lat, double lon);
  // To the window.
  void PositionPicked(double lat, double lon);
};
