/*
 * Feeds station lists to the intensity list and checks the rows it picks and the panel it draws.
 * Send queues a list and RunPass handles it on the test's own thread, after which the rows are
 * read from the object and the panel from the globals ShindoPanelBitmap and ShindoPanelHeight. The
 * height is 24 for the title plus 20 for each row, and the fake clock decides when a panel has run
 * out.
 */
#include <gtest/gtest.h>

#include "common/clock.h"
#include "common/globals.h"
#include "geo/tables.h"
#include "monitor/monitor_state.h"
#include "monitor/shindo_alalyze.h"
#include "support/hidpi_check.h"

using namespace std::chrono_literals;

namespace {
class IntensityList : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = std::make_shared<TMonitorSettings>();
    s->MinShindo = 30;
    SetMonitorSettingsSource([s] { return s; });
    FList = std::make_unique<TShindoAlalyze>(FQueues, PreparePrefData());
  }
  // The list is destroyed while the settings source is still in place, and only then is the source
  // cleared.
  void TearDown() override {
    FList.reset();
    SetMonitorSettingsSource(nullptr);
  }
  // A list of stations at these levels (names S0, S1, ... in 宮城県), analysed at once.
  void Send(std::vector<int> scales, TDateTime t = TDateTime::Encode(2026, 3, 1, 10, 0, 1)) {
    auto list = std::make_unique<TKMList>();
    for (size_t i = 0; i < scales.size(); ++i) {
      TKyoshinRec r;
      r.Name = QStringLiteral("S%1").arg(i);
      r.PrefIndex = 6;
      r.Scale = uint8_t(scales[i]);
      r.Color = 0xFFFF0000;
      r.DateTime = t;
      list->Items.push_back(r);
    }
    FQueues.ShindoQueue.Push(std::move(list));
    FList->RunPass();
  }

  // Starts 4 s after the time Send stamps on its records by default.
  TScopedFakeClock FClock{TDateTime::Encode(2026, 3, 1, 10, 0, 5)};
  TMonitorQueues FQueues;
  std::unique_ptr<TShindoAlalyze> FList;
};
}  // namespace

// Five stations tie at 45, so the name decides and the limit of four drops S0. The bitmap is 104
// high, the same as four full rows: 24 + 80.
TEST_F(IntensityList, RowsAreTheHighestFourOrderedByNameDescending) {
  Send({45, 45, 45, 45, 45, 20, NoScale});
  EXPECT_EQ(FList->Rows(), (QStringList{"宮城県/S4 1.5", "宮城県/S3 1.5", "宮城県/S2 1.5", "宮城県/S1 1.5"}));
  EXPECT_EQ(ShindoPanelHeight.load(), 24 + 4 * 20);
  ASSERT_TRUE(ShindoPanelBitmap.Get());
  EXPECT_EQ(ShindoPanelBitmap.Get()->size(), QSize(128, 104));
  EXPECT_EQ(FQueues.KMListPool.Count(), 1) << "the list goes back to the pool";
}

TEST_F(IntensityList, IntensityTextAndStoppingRules) {
  struct Case {
    std::vector<int> scales;
    QStringList rows;
  };
  // The text is (scale − 30) / 10, so 99 gives 6.9 and 30 gives 0.0. The third case sorts to 60,
  // 50, 29, and 29 ends the list.
  const Case cases[] = {
      {{99}, {"宮城県/S0 6.9"}},
      {{30}, {"宮城県/S0 0.0"}},
      {{60, 29, 50}, {"宮城県/S0 3.0", "宮城県/S2 2.0"}},  // stops at the first below MinShindo
      {{NoScale, 35}, {"宮城県/S1 0.5"}},                   // no reading sorts last
  };
  for (const Case& c : cases) {
    Send(c.scales);
    EXPECT_EQ(FList->Rows(), c.rows);
    EXPECT_EQ(ShindoPanelHeight.load(), 24 + 20 * int(c.rows.size()));
  }
}

TEST_F(IntensityList, AListWithoutAStationToListKeepsThePanelUntilItsTimeRunsOut) {
  Send({45});
  const auto panel = ShindoPanelBitmap.Get();
  FClock->Advance(5s);
  Send({29, 10});
  EXPECT_EQ(ShindoPanelHeight.load(), 44) << "the previous panel stays";
  EXPECT_EQ(ShindoPanelBitmap.Get(), panel);
  EXPECT_TRUE(FList->HasRows());
  FClock->Advance(11s);  // 16 s after the panel's title time
  FList->RunPass();
  EXPECT_EQ(ShindoPanelHeight.load(), 44);
  // The limit is inclusive: at 10:00:21, 16 s after the first Send at 10:00:05, the panel still
  // stands, and one more millisecond removes it.
  FClock->Advance(1ms);
  FList->RunPass();
  EXPECT_EQ(ShindoPanelHeight.load(), 0);
  EXPECT_FALSE(FList->HasRows());
}

TEST_F(IntensityList, SwitchingOffWithdrawsThePanel) {
  Send({45});
  EXPECT_TRUE(ShindoOn.load());
  // Destroying the list clears the globals. TearDown resets the pointer again, which does nothing
  // when it is empty.
  FList.reset();
  EXPECT_FALSE(ShindoOn.load());
  EXPECT_FALSE(ShindoPanelBitmap.Get());
  EXPECT_EQ(ShindoPanelHeight.load(), 0);
}

// At a frame scale of 2 the list keeps its size in frame pixels and its text is drawn finer.
TEST_F(IntensityList, TheListIsDrawnAtTheFrameScale) {
  Send({45, 45});
  // Kept as a copy because the next Send replaces the panel.
  const QImage one = *ShindoPanelBitmap.Get();
  {
    TScopedFrameScale scale(2);
    Send({45, 45});
  }
  const QImage two = *ShindoPanelBitmap.Get();
  ASSERT_EQ(two.size(), QSize(256, 208));
  EXPECT_EQ(FrameSizeOf(two), QSize(128, 104));
  EXPECT_EQ(ShindoPanelHeight.load(), 24 + 2 * 20) << "rows in frame pixels";
  const int rows = 24 + 2 * 20;
  // Only the title and two rows are compared, 64 of the 104 frame pixels in height.
  EXPECT_LT(MeanDifferenceToHalved(one.copy(0, 0, 128, rows), two.copy(0, 0, 256, 2 * rows)), 12.0);
  EXPECT_GT(SplitBlocks(two, QRect(0, 0, 128, 24)), 40) << "title";
  EXPECT_GT(SplitBlocks(two, QRect(4, 24, 84, 40)), 40) << "station names";
}
