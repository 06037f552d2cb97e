#include "common/published_image.h"

TPublishedImage BaseMapBitmap;
TPublishedImage InsetBitmap;
TPublishedImage LegendBitmap;
std::atomic<TAlphaColor> MapTextColor{MapTextWhite};

void TPublishedImage::Set(std::shared_ptr<const QImage> image) {
  std::shared_ptr<const QImage> old;
  {
    std::lock_guard lock(mutex_);
    old = std::move(image_);
    image_ = std::move(image);
  }
  // The old picture is released outside the lock.
}

std::shared_ptr<const QImage> TPublishedImage::Get() const {
  std::lock_guard lock(mutex_);
  return image_;
}
