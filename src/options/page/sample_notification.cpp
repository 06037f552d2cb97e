#include "options/page/sample_notification.h"

#include "geo/shindo.h"

PNotifyInfo MakeSampleNotification(const TSampleNotificationInput& in, const TRandomBelow& random, TDateTime now) {
  const int level = qBound(0, in.Level, 5);
  auto info = std::make_unique<TNotifyInfo>(TNotifyLevel(level + 1));
  auto tenth = [&](int base, int n) { return float(base + random(n)) / 10; };
  float maxShindo = 0;
  switch (level) {
    case 0:
      info->AlertAreaCode = in.HomeAreaCode;
      maxShindo = tenth(50, 20);
      info->EstShindo = tenth(40, 30);
      info->Magnitude = tenth(60, 20);
      break;
    case 1:
      info->AlertAreaCode = in.AlertAreaCode;
      maxShindo = tenth(50, 20);
      info->EstShindo = tenth(0, 39);
      info->Magnitude = tenth(60, 20);
      break;
    case 2:
      maxShindo = tenth(40, 20);
      info->EstShindo = in.Threshold + tenth(0, 19);
      info->Magnitude = tenth(50, 20);
      break;
    case 3:
      maxShindo = in.Threshold + tenth(0, 19);
      info->EstShindo = tenth(0, 30);
      info->Magnitude = tenth(20, 40);
      break;
    case 4:
      maxShindo = tenth(0, 40);
      info->EstShindo = tenth(0, 30);
      info->Magnitude = tenth(20, 40);
      break;
    default:
      maxShindo = tenth(0, 30);
      info->EstShindo = tenth(0, 20);
      info->Magnitude = tenth(0, 40);
      break;
  }
  if (level >= 2) info->AlertAreaCode = 0;
  info->EpicenterCode = in.EpicenterCode;
  info->MaxShindo = ShindoToText(maxShindo);
  info->EqID = in.EqID;
  info->StrList = in.StrList;
  info->Depth = 10 * random(20);
  const int arrival = random(150);
  info->ReachTime = now + std::chrono::seconds(arrival);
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
