/*
 * Checks that the indicator follows SetEnabled and that a timeout disables it with one message;
 * TimedOut is called directly, without waiting.
 */
#include <gtest/gtest.h>

#include <QProgressBar>

#include "app/busy_indicator.h"

TEST(BusyIndicator, ShowsWhileEnabledAndGivesUpWithAMessage) {
  QWidget window;
  auto* indicator = new QProgressBar(&window);
  // A child of a hidden window does not count as visible, so the visibility checks need this.
  window.show();
  QStringList messages;
  TAniIndicatorCtrl busy(indicator, [&](const QString& text) { messages << text; });
  EXPECT_FALSE(indicator->isVisible());
  busy.SetEnabled(true);
  EXPECT_TRUE(indicator->isVisible());
  busy.SetEnabled(false);
  EXPECT_FALSE(indicator->isVisible());
  busy.TimedOut();
  EXPECT_TRUE(messages.isEmpty()) << "nothing to give up while disabled";
  busy.SetEnabled(true);
  busy.TimedOut();
  EXPECT_FALSE(busy.Enabled());
  EXPECT_FALSE(indicator->isVisible());
  EXPECT_EQ(messages, QStringList{"接続がタイムアウトしました。"});
}
