/*
 * Turns earthquake notification requests into sequences of sound files for the sound thread. A
 * worker thread takes each request from the voice queue and drops it when other sound is playing
 * and the request is not important enough to cut in. For the rest, a record per earthquake
 * remembers the level, whether the alarm introduction was played and whether the arrival was
 * announced, which decides between a full introduction and a beep. The request's word list is then
 * expanded into a plan of files, reordered when the S wave is close, and pushed to the sound queue
 * in playing order.
 */
#include "sound/notify_audio.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>

#include "common/globals.h"
#include "common/log.h"

namespace {
// The code is padded to three digits to match the file names: 7 gives "AreaNames/007.mp3".
QString AreaNameFile(int code) { return QStringLiteral("AreaNames/%1.mp3").arg(code, 3, 10, QLatin1Char('0')); }
}  // namespace

TNotifyInfo::TNotifyInfo(TNotifyLevel level) : NotifyLevel(level), ReachTime(CorrectedNow()) {}

// One list per level, in level order, because Expand uses the level as the index. The doubled
// backslash puts a literal backslash and "n" in the text, not a line break, and Expand splits on
// those two characters.
std::array<QString, 6> DefaultNotificationLists() {
  return {
      QStringLiteral("警報音\\n現在地の予想震度\\n猶予時間\\n状況情報"),
      QStringLiteral("警報音\\n現在地の予想震度\\n猶予時間\\n状況情報\\n震央名\\nマグニチュード\\n最大震度"),
      QStringLiteral("通知音\\n報番号\\n現在地の予想震度\\n猶予時間\\n状況情報\\n震央名\\nマグニチュード"),
      QStringLiteral("通知音\\n報番号\\n現在地の予想震度\\n猶予時間\\n震央名\\nマグニチュード\\n深さ\\n最大震度\\n状況情報"),
      QStringLiteral("通知音\\n報番号\\n現在地の予想震度\\n猶予時間\\n状況情報\\n震央名\\nマグニチュード\\n深さ"),
      QStringLiteral("通知音\\n報番号\\n震央名\\nマグニチュード\\n深さ\\n現在地の予想震度\\n猶予時間\\n状況情報"),
  };
}

// The sound queue and the audio control are kept as references, so both must outlive this object.
TNotifyAudio::TNotifyAudio(TNotifyAudioConfig config, TSoundQueue& soundQueue, TAudioControl& audio)
    : FOutputString(std::move(config.Lists)),
      FSoundFolder(std::move(config.SoundFolder)),
      FCountdownFirst(config.CountdownFirst),
      FSoundQueue(soundQueue),
      FAudio(audio) {
  // Queue joins folder and file name directly, so a folder needs its closing slash. An empty
  // folder stays empty, which leaves the names relative.
  if (!FSoundFolder.isEmpty() && !FSoundFolder.endsWith(QLatin1Char('/'))) FSoundFolder += QLatin1Char('/');
}

TNotifyAudio::~TNotifyAudio() {
  FWorker.Stop();
  // The queue frees the requests still in it with itself.
  FVoiceQueue.Close();
}

void TNotifyAudio::Start() {
  if (FWorker.Running()) return;
  FWorker.Watch(FVoiceQueue);
  FWorker.Start([this] { Execute(); });
}

void TNotifyAudio::Execute() {
  while (FWorker.Cycle([&] {
    // Empties the queue before sleeping, so requests queued before the thread started are handled
    // too. The stop check between requests keeps a long backlog from delaying the shutdown.
    while (std::unique_ptr<TNotifyInfo> request = FVoiceQueue.Pop()) {
      Handle(std::move(request));
      if (FWorker.Stopping()) return;
    }
    FWorker.Wait(TDeadline::Never(), woWork);
  })) {
  }
}

void TNotifyAudio::Handle(std::unique_ptr<TNotifyInfo> request) {
  if (!request) return;
  if (!FAudio.AudioPlaying()) {
    DoJob(*request);
  } else if (ShouldInterrupt(*request)) {
    // The stop must be queued before DoJob adds its files. TAudio works through the queue in
    // order, so a stop queued afterwards would drop this announcement as well.
    FAudio.RequestAudioStop();
    DoJob(*request);
  }
  // Otherwise the request is not announced: the same news is still being spoken.
}

bool TNotifyAudio::ShouldInterrupt(const TNotifyInfo& request) const {
  const TReportRec* report = Find(request.EqID);
  // A new earthquake's first announcement always cuts in: what plays is older news (a reaction
  // beep, another earthquake). A cancellation of an earthquake never announced stays unspoken.
  if (!report) return request.NotifyLevel != nlCancel;
  // This is the level DoJob last stored, not that of the latest report: ordinary follow-ups leave
  // it unchanged.
  const int before = report->Level;
  const int now = request.NotifyLevel;
  // A cancellation always cuts in: the warning being spoken no longer holds.
  if (now == nlCancel) return true;
  // Lower values are more urgent. A known earthquake cuts in when it leaves nlOthersm for a more
  // urgent level, or when it first reaches nlAlertInOtherArea or below. A repeat of the stored
  // level does not cut in.
  return (before == nlOthersm && now < nlOthersm) || (before > nlAlertInOtherArea && now <= nlAlertInOtherArea);
}

TNotifyAudio::TReportRec* TNotifyAudio::Find(const QString& id) {
  for (TReportRec& r : FList)
    if (r.ID == id) return &r;
  return nullptr;
}

const TNotifyAudio::TReportRec* TNotifyAudio::Find(const QString& id) const {
  for (const TReportRec& r : FList)
    if (r.ID == id) return &r;
  return nullptr;
}

void TNotifyAudio::DoJob(const TNotifyInfo& request) {
  try {
    // The ppHigh beep clears what is playing or queued, and the spoken file follows it at normal
    // priority. The earthquake's record is neither needed nor changed here.
    if (request.NotifyLevel == nlCancel) {
      Guarded("TNotifyAudio.DoCancel", [&] {
        Queue(QStringLiteral("Effects/Beep.mp3"), request, ppHigh);
        Queue(QStringLiteral("Infos/Canceled.mp3"), request);
      });
      return;
    }
    TReportRec* report = Find(request.EqID);
    if (!report) {
      FList.push_back({request.EqID, request.NotifyLevel, false});
      report = &FList.back();
      FNotifyEnabled = true;
    } else if ((request.NotifyLevel == nlAlertInCP || request.NotifyLevel == nlAlertInOtherArea) && !report->NHKDone) {
      // An alert whose alarm introduction has not been played yet gets it now.
      FNotifyEnabled = true;
      report->Level = request.NotifyLevel;
    } else if (ShouldInterrupt(request)) {
      FNotifyEnabled = true;
      report->Level = request.NotifyLevel;
    } else {
      // Expand still speaks the whole list for a follow-up, but its opening word shrinks to a
      // beep.
      FNotifyEnabled = false;
    }
    Expand(request, report);
  } catch (...) {
    WriteLog(ltError, QStringLiteral("TNotifyAudio.DoJob"), ExceptionText(std::current_exception()));
  }
}

void TNotifyAudio::Expand(const TNotifyInfo& request, TReportRec* report) {
  // A list in the request replaces the configured one. A level outside nlAlertInCP to nlOthersm
  // without its own list gives no words, so nothing is queued.
  const QString list = !request.StrList.isEmpty() ? request.StrList
                       : request.NotifyLevel >= nlAlertInCP && request.NotifyLevel <= nlOthersm
                           ? FOutputString[request.NotifyLevel - nlAlertInCP]
                           : QString();
  const QStringList words = list.split(QStringLiteral("\\n"), Qt::SkipEmptyParts);
  // The files are collected first because the countdown may still have to move ahead of files
  // planned before it.
  std::vector<TPlanned> plan;
  const auto add = [&](const QString& file, TRole role = roOther, TPlaybackPriority priority = ppNormal) {
    plan.push_back({file, priority, role});
  };
  for (const QString& word : words) {
    if (FWorker.Stopping()) return;
    if (word == QStringLiteral("警報音")) {
      Guarded("TNotifyAudio.DoAlert", [&] {
        if (FNotifyEnabled && !report->NHKDone) {
          // ppHigh makes TAudio drop everything queued earlier, including files of words listed
          // before this one. The default lists that use this word therefore open with it.
          add(QStringLiteral("Infos/NHK+Intro.mp3"), roChime, ppHigh);
          if (request.AlertAreaCode > 0) {
            add(AreaNameFile(request.AlertAreaCode));
            add(QStringLiteral("Infos/AlarmAt.mp3"));
          }
          report->NHKDone = true;
        } else {
          add(QStringLiteral("Effects/Beep.mp3"), roChime);
        }
      });
    } else if (word == QStringLiteral("通知音")) {
      Guarded("TNotifyAudio.DoNotify", [&] {
        if (FNotifyEnabled) {
          add(request.NotifyLevel == nlOthersm ? QStringLiteral("Infos/Notification.mp3")
                                               : QStringLiteral("Infos/Notification2.mp3"),
              roChime);
          add(QStringLiteral("Infos/EEW_Intro.mp3"), roChime);
        } else {
          add(QStringLiteral("Effects/Beep.mp3"), roChime);
        }
      });
    } else if (word == QStringLiteral("報番号")) {
      Guarded("TNotifyAudio.DoReportNo", [&] { add(QStringLiteral("ReportNo/%1.mp3").arg(request.ReportNo)); });
    } else if (word == QStringLiteral("震央名")) {
      Guarded("TNotifyAudio.DoEpicenter", [&] {
        add(QStringLiteral("Infos/EpiCenter.mp3"));
        add(AreaNameFile(request.EpicenterCode));
      });
    } else if (word == QStringLiteral("マグニチュード")) {
      Guarded("TNotifyAudio.DoMagnitude", [&] {
        add(QStringLiteral("Infos/Magnitude.mp3"));
        add(QStringLiteral("DecimalNumbers/") + DecimalNumber(request.Magnitude) + QStringLiteral(".mp3"));
      });
    } else if (word == QStringLiteral("最大震度")) {
      Guarded("TNotifyAudio.DoMaxShindo", [&] {
        // An intensity text that cannot be read gives an empty name, and the word is left out.
        const QString file = MaxShindoFile(request.MaxShindo);
        if (!file.isEmpty()) add(file);
      });
    } else if (word == QStringLiteral("現在地の予想震度")) {
      Guarded("TNotifyAudio.DoEstShindo", [&] {
        add(QStringLiteral("Infos/CP_Yoso_Shindo.mp3"));
        // Negative estimates are raised to 0, which selects "00.mp3".
        add(QStringLiteral("DecimalNumbers/") + DecimalNumber(std::max(0.0f, request.EstShindo)) +
            QStringLiteral(".mp3"));
      });
    } else if (word == QStringLiteral("深さ")) {
      Guarded("TNotifyAudio.DoDepth", [&] { add(DepthFile(request.Depth)); });
    } else if (word == QStringLiteral("猶予時間")) {
      Guarded("TNotifyAudio.DoReachTime", [&] {
        if (request.ReachTime.Ms() <= -TDateTime::MsPerDay || request.CalcResult != crOK) return;
        // Once the arrival has been announced, later reports of the earthquake stop counting.
        if (request.ReachTime <= CorrectedNow()) {
          // The first report handled after the arrival still gets its countdown file, which will
          // say that the time has passed. Only the ones after it leave the word out.
          if (report->ArrivalSaid) return;
          report->ArrivalSaid = true;
        }
        // The seconds are worked out when the file starts playing.
        add(QStringLiteral("SecondsShorter/ReachTime") + request.ReachTime.ToString(QStringLiteral("yyyyMMddhhmmss")) +
                QStringLiteral(".mp3"),
            roCountdown);
      });
    } else if (word == QStringLiteral("状況情報")) {
      Guarded("TNotifyAudio.DoStatus", [&] {
        // A strong estimate takes precedence over the reason why no arrival time could be given.
        // An estimate of 4.6 selects Info_Middle; below 4 with crOK nothing is added.
        if (request.EstShindo >= 5)
          add(QStringLiteral("Shindo/Info_High.mp3"));
        else if (request.EstShindo >= 4)
          add(QStringLiteral("Shindo/Info_Middle.mp3"));
        else if (request.CalcResult == crDepthNG)
          add(QStringLiteral("Infos/crDepthNG.mp3"));
        else if (request.CalcResult == crDistanceNG)
          add(QStringLiteral("Infos/crDistanceNG.mp3"));
      });
    } else if (word == QStringLiteral("ユーザー音源1")) {
      Guarded("TNotifyAudio.DoUser1", [&] { add(QStringLiteral("UserSound1.mp3")); });
    } else if (word == QStringLiteral("ユーザー音源2")) {
      Guarded("TNotifyAudio.DoUser2", [&] { add(QStringLiteral("UserSound2.mp3")); });
    }
    // Other words are skipped.
  }
  // A close S wave: the seconds left come before anything else the user might wait through.
  if (CountdownIsUrgent(request)) PutCountdownFirst(plan);
  for (const TPlanned& sound : plan) Queue(sound.File, request, sound.Priority);
}

// The request's volume goes with each file; TAudio falls back to its own volume when it is not
// above 0 and at most 1.
void TNotifyAudio::Queue(const QString& relativeName, const TNotifyInfo& request, TPlaybackPriority priority) {
  FSoundQueue.Push(std::make_unique<TAudioRec>(TAudioRec{FSoundFolder + relativeName, priority, request.Volume}));
}

bool TNotifyAudio::CountdownIsUrgent(const TNotifyInfo& request) const {
  // With FCountdownFirst at 10, 9.5 s left is urgent (9500 <= 10000) and 10.5 s is not. An arrival
  // already past gives a negative difference and is urgent as well.
  return (request.ReachTime - CorrectedNow()).count() <= int64_t(FCountdownFirst) * 1000;
}

// Chime, chime, report number, epicentre, countdown becomes chime, chime, countdown, report
// number, epicentre. Sounds planned before the first chime stay in front of it.
void TNotifyAudio::PutCountdownFirst(std::vector<TPlanned>& plan) {
  const auto isCountdown = [](const TPlanned& p) { return p.Role == roCountdown; };
  // The countdown words in their order, the rest as it was.
  std::vector<TPlanned> countdowns;
  std::copy_if(plan.begin(), plan.end(), std::back_inserter(countdowns), isCountdown);
  if (countdowns.empty()) return;
  // The insert position is looked up only after this erase, which invalidates iterators into the
  // plan.
  plan.erase(std::remove_if(plan.begin(), plan.end(), isCountdown), plan.end());
  // After the first run of chime sounds (the opening word's own), before its area name; first
  // when there is no chime.
  auto at = std::find_if(plan.begin(), plan.end(), [](const TPlanned& p) { return p.Role == roChime; });
  if (at == plan.end()) at = plan.begin();
  while (at != plan.end() && at->Role == roChime) ++at;
  plan.insert(at, countdowns.begin(), countdowns.end());
}

QString TNotifyAudio::DepthFile(int depthKm) {
  QString name;
  // Depths below 150 km are cut down to whole tens, so 37 gives "30" and 149 gives "140". Anything
  // under 10, zero included, uses "10", and from 150 on one file covers a range.
  if (depthKm < 10)
    name = QStringLiteral("10");
  else if (depthKm < 150)
    name = QString::number(depthKm / 10 * 10);
  else if (depthKm < 200)
    name = QStringLiteral("150+");
  else if (depthKm < 300)
    name = QStringLiteral("200+");
  else if (depthKm < 400)
    name = QStringLiteral("300+");
  else if (depthKm < 500)
    name = QStringLiteral("400+");
  else
    name = QStringLiteral("500+");
  return QStringLiteral("Depth/") + name + QStringLiteral(".mp3");
}

QString TNotifyAudio::MaxShindoFile(const QString& maxShindo) {
  QString text = maxShindo.trimmed();
  QString suffix;
  // The lower and upper halves of an intensity become "-" and "+": "5弱" gives
  // "Shindo/MaxShindo_5-.mp3".
  if (text.endsWith(QChar(u'弱'))) {
    suffix = QStringLiteral("-");
    text.chop(1);
  } else if (text.endsWith(QChar(u'強'))) {
    suffix = QStringLiteral("+");
    text.chop(1);
  }
  if (text.isEmpty()) return {};
  // Only ASCII digits may remain; any other text returns an empty name, which the caller skips.
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return {};
  return QStringLiteral("Shindo/MaxShindo_") + QString::number(text.toInt()) + suffix + QStringLiteral(".mp3");
}

QString TNotifyAudio::DecimalNumber(float value) {
  // nearbyint rounds half to even in the default rounding mode.
  const long n = std::lrint(double(value) * 10.0);
  // The name is the value in tenths with at least two digits: 6.5 gives "65", 0.4 gives "04", and
  // 4.25 gives "42" because the half goes to the even neighbour.
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
