/*
 * Checks TDesktopNotifier against a sink that records notices as title|body: the notifier asks for
 * its switches through a callback and passes on only what they allow.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "common/desktop_notifier.h"

namespace {
struct RecordingSink : TNotificationSink {
  QStringList shown;
  void Show(const QString& title, const QString& body) override { shown << title + QLatin1Char('|') + body; }
};
}  // namespace

// Each kind on its own switch; nothing while muted.
TEST(DesktopNotifier, EachKindFollowsItsSwitchAndMuteSilencesAll) {
  // The switches stand for warning, shaking, history and mute, in that order: the second row turns
  // off only the warning, the last has all three on but is muted.
  const struct {
    TDesktopNotifySwitches switches;
    QStringList expected;
  } cases[] = {
      {{true, true, true, false}, {"緊急地震速報|w", "揺れを検知|s", "地震情報|h"}},
      {{false, true, true, false}, {"揺れを検知|s", "地震情報|h"}},
      {{true, false, true, false}, {"緊急地震速報|w", "地震情報|h"}},
      {{true, true, false, false}, {"緊急地震速報|w", "揺れを検知|s"}},
      {{true, true, true, true}, {}},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    TDesktopNotifier notifier([&c] { return c.switches; }, sink);
    notifier.Warning("w");
    notifier.Shaking("s");
    notifier.NewHistoryEntry("h");
    EXPECT_EQ(sink.shown, c.expected) << sink.shown.join(',').toStdString();
  }
}

TEST(DesktopNotifier, AChangedSwitchCountsAtTheNextNotice) {
  RecordingSink sink;
  // The defaults let a warning through. The notifier sees later changes because the callback
  // returns the current values at each notice.
  TDesktopNotifySwitches switches;
  TDesktopNotifier notifier([&switches] { return switches; }, sink);
  notifier.Warning("1");
  switches.Muted = true;
  notifier.Warning("2");
  switches.Muted = false;
  notifier.Warning("3");
  EXPECT_EQ(sink.shown, QStringList({"緊急地震速報|1", "緊急地震速報|3"}));
}
