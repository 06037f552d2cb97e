#pragma once
// Finished pictures handed from the thread that draws them to the threads that read them. A
// reader takes a reference and keeps a picture that no later redraw changes. Every publication
// counts as a new version, so a reader tells a new picture from one it has already used even when
// the producer publishes the same buffer again.

#include <QImage>
#include <QSize>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/records.h"

// A picture as published, with the number of its publication.
struct TPublication {
  std::shared_ptr<const QImage> Image;  // null: nothing to show
  uint64_t Version = 0;                 // 0: never published
  bool operator==(const TPublication&) const = default;
};

class TPublishedImage {
 public:
  // Publishes image as the next version; null withdraws the picture.
  void Set(std::shared_ptr<const QImage> image);
  // Null until the first Set.
  std::shared_ptr<const QImage> Get() const;
  // The picture and its version, read together.
  TPublication Read() const;

 private:
  mutable std::mutex FLock;
  TPublication FPublication;
};

// Pictures for one drawing thread to draw into and publish, used again once nobody holds them.
// A picture comes back when its last reference is dropped, on whichever thread that happens; the
// pool's lock orders that reader's last look at the pixels before the next drawing into them.
class TImagePool {
 public:
  // keep: how many returned pictures wait for reuse; more are freed.
  explicit TImagePool(int keep = 4);
  // A picture of that size that nobody else holds, its pixels as last drawn (or uninitialised).
  std::shared_ptr<QImage> Take(QSize size);
  // Pictures allocated so far.
  int Created() const;

 private:
  struct TShared {
    std::mutex Lock;
    std::vector<std::unique_ptr<QImage>> Free;
    size_t Keep = 4;
    int Created = 0;
  };
  // Shared with the pictures that are out, so that one returning after the pool is gone is freed.
  std::shared_ptr<TShared> FShared;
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
