/*
 * Makes up a notification for a level from 0 to 5. The level picks a row of LevelDraws, whose
 * entries each turn one random number into a value, and the caller's input supplies the codes,
 * texts and volume. The random source and the time are passed in, so the caller controls the
 * outcome.
 */
#include "options/page/sample_notification.h"

#include "geo/shindo.h"

namespace {
// One drawn value: (Base + R(Count)) / 10, plus the threshold on screen when AddThreshold.
struct TDraw {
  int Base, Count;
  bool AddThreshold = false;
};
struct TLevelDraws {
  TDraw MaxShindo, EstShindo, Magnitude;
};
// The row is the clamped level. An entry {50, 20} with a random 7 gives 5.7.
constexpr TLevelDraws LevelDraws[6] = {
    {{50, 20}, {40, 30}, {60, 20}},
    {{50, 20}, {0, 39}, {60, 20}},
    {{40, 20}, {0, 19, true}, {50, 20}},
    {{0, 19, true}, {0, 30}, {20, 40}},
    {{0, 40}, {0, 30}, {20, 40}},
    {{0, 30}, {0, 20}, {0, 40}},
};
}  // namespace

PNotifyInfo MakeSampleNotification(const TSampleNotificationInput& in, const TRandomBelow& random, TDateTime now) {
  const int level = qBound(0, in.Level, 5);
  auto info = std::make_unique<TNotifyInfo>(TNotifyLevel(level + 1));
  auto draw = [&](const TDraw& d) {
    return (d.AddThreshold ? in.Threshold : 0) + float(d.Base + random(d.Count)) / 10;
  };
  const TLevelDraws& d = LevelDraws[level];
  info->MaxShindo = ShindoToText(draw(d.MaxShindo));
  info->EstShindo = draw(d.EstShindo);
  info->Magnitude = draw(d.Magnitude);
  // The alert area: home for an alert at home, a random area for an alert elsewhere.
  info->AlertAreaCode = level == 0 ? in.HomeAreaCode : level == 1 ? in.AlertAreaCode : 0;
  info->EpicenterCode = in.EpicenterCode;
  info->EqID = in.EqID;
  info->StrList = in.StrList;
  info->Depth = 10 * random(20);
  const int arrival = random(150);
  info->ReachTime = now + std::chrono::seconds(arrival);
  // Depth is tested first: with a depth of 160, an arrival after 145 seconds still gives
  // crDepthNG.
  info->CalcResult = info->Depth > 150 ? crDepthNG : arrival > 140 ? crDistanceNG : crOK;
  info->ReportNo = in.ReportNo;
  info->Volume = in.Volume;
  return info;
}

PNotifyInfo MakeSampleCancel(float volume) {
  auto info = std::make_unique<TNotifyInfo>(nlCancel);
  info->Volume = volume;
  return info;
}
