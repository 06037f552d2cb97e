// The reaction analysis feeding the renderer's veil and the information layer's labels, with the
// shipped tables: an episode veils and labels its areas, its end removes both.
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/globals.h"
#include "geo/tables.h"
#include "map/info_layer.h"
#include "monitor/kyoshin_analyze.h"
#include "monitor/kyoshin_layer.h"
#include "monitor/monitor_state.h"
#include "support/eventually.h"

using namespace std::chrono_literals;

namespace {
// Twelve stations of 宮城県 next to each other in the monitor image.
std::unique_ptr<TKMList> Image(TDateTime t, int scale) {
  auto list = std::make_unique<TKMList>();
  for (int i = 0; i < 12; ++i) {
    TKyoshinRec r;
    r.Index = i;
    r.PrefIndex = 6;
    r.ScanPoint = QPoint(260 + i % 4, 185 + i / 4);
    r.Scale = uint8_t(scale);
    r.Average = 5;
    r.DateTime = t;
    list->Items.push_back(r);
  }
  return list;
}
}  // namespace

TEST(ReactionLayers, AnEpisodeVeilsAndLabelsItsAreasUntilItEnds) {
  EventState = 0;
  TScopedFakeClock clock(TDateTime::Encode(2026, 3, 1, 10, 0, 5));
  TMapViewState view;
  view.MapRect = QRect(360, 0, 600, 700);
  MapView.Set(view);
  TMonitorQueues queues;
  TKyoshinLayer renderer(300, 350, queues);
  renderer.Start();
  TInfoLayer info(300, 350, queues);
  {
    TKyoshinAnalyze analyze(queues, nullptr, nullptr, PreparePrefData());
    queues.AnalyzeQueue.Push(Image(TDateTime::Encode(2026, 3, 1, 10, 0, 1), 50));
    analyze.RunPass();
    ASSERT_TRUE(EventStateHas(esMonitorReaction));

    info.RunPass();
    ASSERT_TRUE(info.PrefRec());
    const TPrefRecSub& miyagi = info.PrefRec()->PrefRecSub[6];
    EXPECT_TRUE(miyagi.Enabled);
    EXPECT_EQ(miyagi.MaxScale, 50);
    EXPECT_EQ(miyagi.Point0, QPoint(664, 371));  // from the label table
    EXPECT_FALSE(info.PrefRec()->PrefRecSub[5].Enabled);
    ASSERT_TRUE(Eventually([&] { return renderer.Veil() != nullptr; }));
    EXPECT_EQ(renderer.Veil()->pixel(664, 371), 0xFFFFFFFFu) << "the veil covers 宮城県";
    EXPECT_EQ(renderer.Veil()->pixel(640, 250), 0u) << "and not 青森県";

    clock->Advance(20001ms);
    analyze.RunPass();
    EXPECT_FALSE(EventStateHas(esMonitorReaction));
    info.RunPass();
    EXPECT_FALSE(info.PrefRec()) << "the end removes the labels";
    ASSERT_TRUE(Eventually([&] { return renderer.Veil() == nullptr; })) << "and the veil";
  }
  EventState = 0;
}
