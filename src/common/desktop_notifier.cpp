/*
 * Three public calls differ only in the switch and title they pass to Notify, which filters the
 * notice and hands it to the sink. The process-wide pointer is only stored here, not owned.
 */
#include "common/desktop_notifier.h"

#include <atomic>

namespace {
std::atomic<TDesktopNotifier*> current{nullptr};
}

TDesktopNotifier* DesktopNotifier() { return current.load(); }
void SetDesktopNotifier(TDesktopNotifier* notifier) { current.store(notifier); }

TDesktopNotifier::TDesktopNotifier(std::function<TDesktopNotifySwitches()> switches, TNotificationSink& sink)
    : FSwitches(std::move(switches)), FSink(sink) {}

void TDesktopNotifier::Warning(const QString& text) {
  Notify(&TDesktopNotifySwitches::Warning, QStringLiteral("緊急地震速報"), text);
}

void TDesktopNotifier::Shaking(const QString& text) {
  Notify(&TDesktopNotifySwitches::Shaking, QStringLiteral("揺れを検知"), text);
}

void TDesktopNotifier::NewHistoryEntry(const QString& text) {
  Notify(&TDesktopNotifySwitches::History, QStringLiteral("地震情報"), text);
}

// kind is a pointer to member that picks which switch decides.
void TDesktopNotifier::Notify(bool TDesktopNotifySwitches::*kind, const QString& title, const QString& text) {
  // Without a callback the defaults apply: all kinds on, not muted. The callback runs before the
  // lock is taken.
  const TDesktopNotifySwitches switches = FSwitches ? FSwitches() : TDesktopNotifySwitches{};
  if (switches.Muted || !(switches.*kind)) return;
  std::lock_guard lock(FMutex);
  FSink.Show(title, text);
}
