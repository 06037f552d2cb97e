#pragma once
// Finished pictures handed from the thread that draws them to the threads that read them. A
// reader takes a reference and keeps a picture that no later redraw changes.

#include <QImage>
#include <QSize>
#include <atomic>
#include <memory>
#include <mutex>

#include "common/records.h"

class TPublishedImage {
 public:
  void Set(std::shared_ptr<const QImage> image);
  // Null until the first Set.
  std::shared_ptr<const QImage> Get() const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const QImage> image_;
};

// The rendered base map (960 x 970) and the inset of the south-western islands (145 x 120),
// published by TMapLayer.DrawMap.
extern TPublishedImage BaseMapBitmap;
extern TPublishedImage InsetBitmap;
// The colour-scale legend (132 x 40), published by TKyoshinScale.SetFormat.
extern TPublishedImage LegendBitmap;

inline constexpr QSize MapSize(960, 970);

// Contrast colour for text drawn on the base map: white on a dark map, black on a light one.
constexpr TAlphaColor MapTextWhite = 0xFFFFFFFF;
constexpr TAlphaColor MapTextBlack = 0xFF000000;
extern std::atomic<TAlphaColor> MapTextColor;
