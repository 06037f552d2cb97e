#include <gtest/gtest.h>

#include <thread>

#include "common/published_image.h"

TEST(PublishedImage, EveryPublicationIsANewVersionEvenOfTheSamePicture) {
  TPublishedImage slot;
  EXPECT_EQ(slot.Read(), TPublication{}) << "nothing published";
  auto picture = std::make_shared<const QImage>(4, 4, QImage::Format_ARGB32_Premultiplied);
  slot.Set(picture);
  const TPublication first = slot.Read();
  EXPECT_EQ(first.Image, picture);
  EXPECT_EQ(first.Version, 1u);
  slot.Set(picture);
  const TPublication again = slot.Read();
  EXPECT_EQ(again.Image, picture);
  EXPECT_NE(again, first) << "published again after a redraw in place";
  slot.Set(nullptr);
  EXPECT_EQ(slot.Read().Version, 3u);
  EXPECT_FALSE(slot.Get());
}

TEST(ImagePool, APictureComesBackOnlyWhenTheLastReaderLetsGo) {
  TImagePool pool;
  TPublishedImage slot;
  auto drawn = pool.Take(QSize(8, 8));
  QImage* const first = drawn.get();
  drawn->fill(0xFF123456);
  slot.Set(std::move(drawn));
  std::shared_ptr<const QImage> reader = slot.Get();

  // Published and read: the next drawing gets another picture.
  auto second = pool.Take(QSize(8, 8));
  EXPECT_NE(second.get(), first);
  slot.Set(std::move(second));
  const auto third = pool.Take(QSize(8, 8));
  EXPECT_NE(third.get(), first) << "the reader still holds it";

  // The reader lets go on its own thread: the picture is used again, pixels as left.
  std::thread([r = std::move(reader)]() mutable { EXPECT_EQ(r->pixel(0, 0), 0xFF123456u); r.reset(); }).join();
  std::shared_ptr<QImage> reused = pool.Take(QSize(8, 8));
  EXPECT_EQ(reused.get(), first);
  EXPECT_EQ(reused->pixel(0, 0), 0xFF123456u);
  EXPECT_EQ(pool.Created(), 3);
  EXPECT_NE(pool.Take(QSize(4, 4))->size(), QSize(8, 8)) << "a picture of the size asked for";
}

TEST(ImagePool, KeepsOnlyAFewAndOutlivesNoPicture) {
  std::vector<std::shared_ptr<QImage>> out;
  {
    TImagePool pool(2);
    for (int i = 0; i < 5; ++i) out.push_back(pool.Take(QSize(2, 2)));
    out.resize(1);  // four come back; two are kept
    auto a = pool.Take(QSize(2, 2));
    auto b = pool.Take(QSize(2, 2));
    auto c = pool.Take(QSize(2, 2));
    EXPECT_EQ(pool.Created(), 6) << "two reused, one new";
  }
  // Returned after the pool is gone: freed (the sanitizer build checks that nothing leaks).
  out.clear();
}
