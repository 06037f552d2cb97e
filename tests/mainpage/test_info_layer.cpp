/*
 * Checks the information layer, which takes messages and area labels from the queues and publishes
 * its picture in InfoLayerBitmap. Most tests call RunPass themselves under a fake clock, so each
 * pass happens at a known time; the last one starts the layer's own thread. View, event state and
 * picture are globals, which the fixture sets before a test or clears after it.
 */
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/globals.h"
#include "map/info_layer.h"
#include "monitor/monitor_state.h"

using namespace std::chrono_literals;

namespace {
std::unique_ptr<TInfoRec> Message(const QString& text) {
  auto rec = std::make_unique<TInfoRec>();
  rec->Text = text;
  rec->DateTime = CorrectedNow();
  return rec;
}

// As the analysis sends them: every area named and placed, only the reacting ones enabled.
// Area 5 is anchored left of the view (its label point inside it), the others inside.
std::unique_ptr<TPrefRecForMask> Labels(int area, int maxScale) {
  auto rec = std::make_unique<TPrefRecForMask>(pmtNormal);
  for (int i = 0; i < PrefAreaCount; ++i) {
    TPrefRecSub& sub = rec->PrefRecSub[size_t(i)];
    sub.Name = QStringLiteral("A%1").arg(i);
    // The view starts at x = 100, so the anchor of area 5 at x = 90 is outside, while its label
    // point, 30 to the right and 20 up, falls at (120, 280) inside.
    sub.Point0 = i == 5 ? QPoint(90, 300) : QPoint(200 + 8 * i, 300);
    sub.Point1 = sub.Point0 + QPoint(30, -20);
  }
  rec->PrefRecSub[size_t(area)].MaxScale = maxScale;
  rec->PrefRecSub[size_t(area)].Enabled = true;
  return rec;
}

class InfoLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    TMapViewState view;
    view.MapRect = QRect(100, 100, 600, 700);
    MapView.Set(view);
    EventState = 0;
  }
  void TearDown() override {
    EventState = 0;
    InfoLayerBitmap.Set(nullptr);
  }
  TScopedFakeClock clock{TDateTime::Encode(2020, 1, 1, 10, 0, 0)};
  TMonitorQueues queues;
};
}  // namespace

TEST_F(InfoLayerTest, MessagesShowForFifteenSecondsNewestLast) {
  TInfoLayer layer(300, 350, queues);
  layer.RunPass();
  EXPECT_TRUE(InfoLayerBitmap.Get()) << "the watermark is drawn at once";
  queues.InfoQueue.Push(Message("first"));
  clock->Advance(2000ms);
  queues.InfoQueue.Push(Message("second"));
  layer.RunPass();
  EXPECT_EQ(layer.StatusText(), "first second ");
  clock->Advance(13000ms);  // 10:00:15: the first is exactly 15 s old
  layer.RunPass();
  EXPECT_EQ(layer.StatusText(), "first second ");
  // One millisecond past 15 s drops the first message. The second was stamped at 10:00:02 and is
  // 13.001 s old here; the next step brings it to 15.001 s and empties the line.
  clock->Advance(1ms);
  layer.RunPass();
  EXPECT_EQ(layer.StatusText(), "second ");
  clock->Advance(2000ms);
  layer.RunPass();
  EXPECT_EQ(layer.StatusText(), "");
}

TEST_F(InfoLayerTest, NoStatusLineDuringAWarning) {
  TInfoLayer layer(300, 350, queues);
  EventState = esEEW;
  queues.InfoQueue.Push(Message("hidden"));
  layer.RunPass();
  EXPECT_EQ(layer.StatusText(), "");
}

TEST_F(InfoLayerTest, LabelsKeepTheLargerScaleAndSkipAnchorsOutOfView) {
  TInfoLayer layer(300, 350, queues);
  queues.PushInfoPref(Labels(3, 40));
  layer.RunPass();
  queues.PushInfoPref(Labels(3, 25));
  layer.RunPass();
  ASSERT_TRUE(layer.PrefRec());
  // The later, smaller scale of 25 does not lower the 40 already held.
  EXPECT_EQ(layer.PrefRec()->PrefRecSub[3].MaxScale, 40);

  // A label whose anchor is out of view is not drawn, even with its label point in view.
  TInfoLayer other(300, 350, queues);
  queues.PushInfoPref(Labels(5, 60));
  other.RunPass();
  // Kept for the comparison below, which holds only if later passes publish other pictures rather
  // than draw into this one.
  const auto withOutside = InfoLayerBitmap.Get();
  ASSERT_TRUE(withOutside);
  queues.PushInfoPref(Labels(6, 60));
  other.RunPass();
  const auto withInside = InfoLayerBitmap.Get();
  auto differs = [](const QImage& a, const QImage& b) { return a != b; };
  // A layer that has received no labels gives the reference picture. It publishes to the same
  // global, so the two pictures above have to be fetched before its pass.
  TInfoLayer blank(300, 350, queues);
  blank.RunPass();
  EXPECT_FALSE(differs(*withOutside, *InfoLayerBitmap.Get())) << "nothing but the watermark";
  EXPECT_TRUE(differs(*withInside, *InfoLayerBitmap.Get())) << "the label in view is drawn";

  queues.PushInfoPref(std::make_unique<TPrefRecForMask>(pmtEnd));
  other.RunPass();
  EXPECT_EQ(other.PrefRec(), nullptr) << "the end of the reaction removes the labels";
}

TEST_F(InfoLayerTest, ThreadWakesForAMessageAndEndsAtOnce) {
  TInfoLayer layer(300, 350, queues);
  layer.Start();
  // Read after Start, so the thread's first pass may already be counted; the wait below asks for
  // the count to grow past this value.
  const int before = layer.Drawn();
  queues.InfoQueue.Push(Message("wake"));
  // The limit uses the real steady clock, as the fake clock stands still unless advanced. If it
  // runs out, the expectations below report which of the two conditions failed.
  const auto end = std::chrono::steady_clock::now() + 5s;
  // The text is taken before the pass that draws it: wait for both.
  while ((layer.StatusText() != "wake " || layer.Drawn() <= before) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
  EXPECT_EQ(layer.StatusText(), "wake ");
  EXPECT_GT(layer.Drawn(), before);
}
