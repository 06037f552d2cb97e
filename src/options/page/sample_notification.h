#pragma once
// A made-up early warning for one notification level, built from the values shown on the
// advanced options page, so that the user hears how that level would be announced.

#include <QString>
#include <functional>

#include "common/date_time.h"
#include "sound/notify_audio.h"

struct TSampleNotificationInput {
  int Level = 5;          // 0 to 5: nlAlertInCP ... nlOthersm
  float Threshold = 0;    // the level's threshold as shown
  QString StrList;        // the voice list as shown, entries separated by backslash + "n"
  float Volume = 0.5f;    // as shown
  QString EqID;           // of the made-up earthquake
  int ReportNo = 1;
  int HomeAreaCode = 0;   // the alert area of level 0
  int EpicenterCode = 0;  // a random epicentre
  int AlertAreaCode = 0;  // a random area, the alert area of level 1
};

// R(n): a uniform random integer 0 ... n - 1.
using TRandomBelow = std::function<int(int)>;

// The request of one test press. The intensities and the magnitude fall in ranges that make the
// level fire: level 2 estimates at least the threshold, level 3 has a maximum intensity of at
// least the threshold. Depth is 0 to 190 km and the S wave arrives 0 to 149 s after now; a depth
// over 150 km gives crDepthNG, else an arrival over 140 s gives crDistanceNG.
PNotifyInfo MakeSampleNotification(const TSampleNotificationInput& in, const TRandomBelow& random, TDateTime now);

// The cancellation of a Ctrl-press: no earthquake, at the given volume (level 0's).
PNotifyInfo MakeSampleCancel(float volume);
