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
  // A picture of `size` frame pixels drawn at `scale`: ScaledSize pixels, `scale` as its device
  // pixel ratio, so that a painter on it works in frame pixels.
  std::shared_ptr<QImage> Take(QSize size, double scale);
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

// Device pixels per frame pixel that the main view shows (its device pixel ratio: 2 under a
// desktop scale of 200 %). The drawing threads read it for every picture they draw, and each
// picture carries its own scale as its device pixel ratio, so pictures drawn before and after a
// change compose side by side, each at its size in frame pixels.
extern std::atomic<double> FrameScale;
// The pixel size of `size` frame pixels at `scale`.
QSize ScaledSize(QSize size, double scale);
// The size in frame pixels of a picture drawn at any scale.
QSize FrameSizeOf(const QImage& image);
// A new picture of `size` frame pixels drawn at `scale` (uninitialised pixels): a painter on it
// works in frame pixels.
QImage ScaledImage(QSize size, double scale, QImage::Format format);

// Contrast colour for text drawn on the base map: white on a dark map, black on a light one.
constexpr TAlphaColor MapTextWhite = 0xFFFFFFFF;
constexpr TAlphaColor MapTextBlack = 0xFF000000;
extern std::atomic<TAlphaColor> MapTextColor;
