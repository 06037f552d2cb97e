// What a reaction episode does to the windows: called on the analysis thread, run on the GUI
// thread once its events are processed, never while the caller waits.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <thread>

#include "app/main_form.h"
#include "app/reaction_actions.h"
#include "app/test_runtime.h"
#include "common/globals.h"
#include "map/main_page_form.h"
#include "map/map_pos_data.h"
#include "monitor/monitor_state.h"

TEST(ReactionActions, RunOnTheGuiThreadWhenItsEventsAreProcessed) {
  QTemporaryDir dir;
  TLoopbackServer site;
  auto runtime = StartTestRuntime(dir.path(), site);
  {
    TMainForm form(runtime->Settings(), runtime->Audio());
    TMainPageForm page(runtime->Monitor());
    form.show();
    auto actions = std::make_shared<TWindowReactionActions>(&form, &page);
    const QPointF miyagi(140.87, 38.27);
    ASSERT_TRUE(page.MapPosData());
    const int preset = page.MapPosData()->GetMapPos(miyagi);
    ASSERT_GT(preset, 0);
    ASSERT_LT(preset, TMainPageForm::PresetCount);
    ASSERT_EQ(MapView.Get().CurrentMapIndex, 0);

    std::thread analysis([&] {
      actions->StayOnTop(true);
      actions->ShowReaction(miyagi, true, true);
    });
    analysis.join();
    EXPECT_EQ(MapView.Get().CurrentMapIndex, 0) << "nothing runs on the analysis thread";
    EXPECT_FALSE(IsStayOnTop.load());
    QCoreApplication::processEvents();
    EXPECT_EQ(MapView.Get().CurrentMapIndex, preset);
    EXPECT_TRUE(IsStayOnTop.load());

    std::thread end([&] {
      actions->StayOnTop(false);
      actions->EndReaction(true, true);
    });
    end.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(MapView.Get().CurrentMapIndex, 0);
    EXPECT_FALSE(IsStayOnTop.load());

    // Once the windows are gone, queued calls do nothing.
    actions->MoveToPreset(preset);
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(MapView.Get().CurrentMapIndex, 0);
  runtime.reset();
  AppClosing = false;
}
