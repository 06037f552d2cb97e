#pragma once
// The base map: rendered from the colour-coded template (blue = sea, green = Japan, red = foreign
// land, red + green = prefecture border) in the colours of the JapanMap settings. Each render
// makes a new picture and publishes it (BaseMapBitmap, InsetBitmap, MapTextColor); a published
// picture never changes, so readers on other threads need no lock.

#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>

#include "common/published_image.h"
#include "common/records.h"

// The colours of the JapanMap defaults.
TDrawMapRec DefaultDrawMapRec();

class TMapLayer {
 public:
  using TSettingsReader = std::function<TDrawMapRec()>;

  // settings is asked for the colours at every DrawMap.
  explicit TMapLayer(TSettingsReader settings = DefaultDrawMapRec,
                     QString templatePath = QStringLiteral(":/MapData"));
  ~TMapLayer();
  TMapLayer(const TMapLayer&) = delete;
  TMapLayer& operator=(const TMapLayer&) = delete;

  // Re-reads the settings, renders, and publishes the map, its inset and its contrast colour.
  void DrawMap();
  // Renders with the given colours into bitmap (made 960 x 970); publishes nothing.
  void TestMap(const TDrawMapRec& rec, QImage& bitmap);

  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  std::shared_ptr<const QImage> JapanBitmap() const { return FJapanBitmap.Get(); }

  bool Dirty = false;

  // Rendering of a template (any format; read as RGB) into a 960 x 970 premultiplied picture.
  static QImage Render(const QImage& mapTemplate, const TDrawMapRec& rec);
  // White on a dark lower right of the map, black on a light one.
  static TAlphaColor ContrastColor(const QImage& map);
  // The 145 x 120 inset of the south-western islands.
  static QImage MakeInset(const QImage& map);

 private:
  // The decoded template, loaded on first use; null when it cannot be read.
  const QImage& Template();

  const int FWidth = 960;
  const int FHeight = 970;
  TSettingsReader FSettings;
  QString FTemplatePath;
  std::mutex FLock;  // one render at a time: the template cache and the picture
  QImage FTemplate;
  TPublishedImage FJapanBitmap;
};
