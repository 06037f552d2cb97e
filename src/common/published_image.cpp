/*
 * Lets one thread publish pictures that others read, with a mutex in each TPublishedImage keeping
 * picture and version together. A drawing thread takes a buffer from TImagePool, draws into it and
 * passes it to Set; readers hold it through shared pointers, and when the last of these goes, the
 * deleter attached in Take puts the buffer back for reuse.
 */
#include "common/published_image.h"

#include <algorithm>
#include <cmath>

TPublishedImage BaseMapBitmap;
TPublishedImage InsetBitmap;
TPublishedImage LegendBitmap;
std::atomic<TAlphaColor> MapTextColor{MapTextWhite};
std::atomic<double> FrameScale{1.0};

QSize ScaledSize(QSize size, double scale) {
  // Each side is rounded on its own: 145 x 120 at 1.25 gives 181 x 150.
  return QSize(int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale)));
}

QSize FrameSizeOf(const QImage& image) { return image.deviceIndependentSize().toSize(); }

QImage ScaledImage(QSize size, double scale, QImage::Format format) {
  QImage image(ScaledSize(size, scale), format);
  image.setDevicePixelRatio(scale);
  return image;
}

void TPublishedImage::Set(std::shared_ptr<const QImage> image) {
  std::shared_ptr<const QImage> old;
  {
    std::lock_guard lock(FLock);
    old = std::move(FPublication.Image);
    FPublication.Image = std::move(image);
    // Counts for null too, so a withdrawal is also seen as a change.
    ++FPublication.Version;
  }
  // The old picture is released outside the lock.
}

std::shared_ptr<const QImage> TPublishedImage::Get() const {
  std::lock_guard lock(FLock);
  return FPublication.Image;
}

TPublication TPublishedImage::Read() const {
  std::lock_guard lock(FLock);
  return FPublication;
}

TImagePool::TImagePool(int keep) : FShared(std::make_shared<TShared>()) { FShared->Keep = size_t(std::max(keep, 0)); }

std::shared_ptr<QImage> TImagePool::Take(QSize size, double scale) {
  std::shared_ptr<QImage> image = Take(ScaledSize(size, scale));
  // A reused picture may still carry the ratio of its last use, so it is set on every take.
  image->setDevicePixelRatio(scale);
  return image;
}

std::shared_ptr<QImage> TImagePool::Take(QSize size) {
  std::unique_ptr<QImage> image;
  {
    std::lock_guard lock(FShared->Lock);
    auto& free = FShared->Free;
    const auto it = std::find_if(free.begin(), free.end(), [&](const auto& p) { return p->size() == size; });
    if (it != free.end()) {
      image = std::move(*it);
      free.erase(it);
    } else {
      ++FShared->Created;
    }
  }
  if (!image) image = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
  return std::shared_ptr<QImage>(image.release(), [shared = FShared](QImage* returned) {
    // Declared before the lock, so a surplus picture is freed after the lock is released.
    std::unique_ptr<QImage> owned(returned);
    std::lock_guard lock(shared->Lock);
    if (shared->Free.size() < shared->Keep) shared->Free.push_back(std::move(owned));
  });
}

int TImagePool::Created() const {
  std::lock_guard lock(FShared->Lock);
  return FShared->Created;
}
