#pragma once
// TNotifyAudio: the voice thread. It takes notification requests from the VoiceQueue, decides per
// earthquake whether a request gets the full introduction, a beep or nothing, and expands its
// word list into a sequence of sound files on the SoundQueue.

#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/audio.h"
#include "common/date_time.h"
#include "common/handover.h"
#include "common/worker.h"

// In order of importance, the most important first.
enum TNotifyLevel : uint8_t {
  nlCancel, nlAlertInCP, nlAlertInOtherArea, nlEstShindo, nlMaxShindo, nlMagnitude, nlOthersm,
};
enum TCalcResult : uint8_t { crOK, crDepthNG, crDistanceNG };

struct TNotifyInfo {
  // Fills the initial values; ReachTime is the corrected time now.
  explicit TNotifyInfo(TNotifyLevel level);

  TNotifyLevel NotifyLevel;
  QString EqID;
  QString StrList;  // words separated by backslash + "n"; empty = the level's list
  TCalcResult CalcResult = crOK;
  int32_t AlertAreaCode = 0;  // 0 = none
  int32_t ReportNo = 1;
  int32_t EpicenterCode = 0;
  float EstShindo = 0;
  float Magnitude = 0;
  int32_t Depth = 10;  // km
  QString MaxShindo;
  TDateTime ReachTime;  // S-wave arrival at the user's location
  float Volume = 0.5f;
};
using PNotifyInfo = std::unique_ptr<TNotifyInfo>;
using TVoiceQueue = THandOverList<TNotifyInfo>;

// Notification.List0 ... List5 (the lists of nlAlertInCP ... nlOthersm), the sound folder
// (AppDir + "/Sound/") and Notification.CountdownFirst: when the S wave is due within that many
// seconds, the seconds left are spoken right after the chime.
struct TNotifyAudioConfig {
  std::array<QString, 6> Lists;
  QString SoundFolder;
  int CountdownFirst = 30;
};

// The word lists as stored by default (Notification.List0 ... List5).
std::array<QString, 6> DefaultNotificationLists();

class TNotifyAudio {
 public:
  // The sound queue and the sound thread belong to the caller and must outlive this object.
  TNotifyAudio(TNotifyAudioConfig config, TSoundQueue& soundQueue, TAudioControl& audio);
  ~TNotifyAudio();
  TNotifyAudio(const TNotifyAudio&) = delete;
  TNotifyAudio& operator=(const TNotifyAudio&) = delete;

  void Start();
  // The VoiceQueue: producers append requests here; it lives as long as this object.
  TVoiceQueue& VoiceQueue() { return FVoiceQueue; }

  // What the thread does with one request: announce it (possibly cutting off the current
  // announcement) or drop it. Tests call it directly without Start().
  void Handle(std::unique_ptr<TNotifyInfo> request);
  bool ShouldInterrupt(const TNotifyInfo& request) const;

  // The sound files, below the sound folder.
  static QString DepthFile(int depthKm);
  // Empty when the text is not an intensity class.
  static QString MaxShindoFile(const QString& maxShindo);
  // Round half to even, at least two digits: 7.25 -> "72", 0.5 -> "05".
  static QString DecimalNumber(float value);

 private:
  struct TReportRec {
    QString ID;
    TNotifyLevel Level;
    bool NHKDone = false;
    bool ArrivalSaid = false;  // the S wave's arrival has been announced: no more countdowns
  };
  // One sound of an announcement being put together. Chime marks the sounds of the word that opens
  // an announcement (警報音, 通知音) up to the area name; Countdown the seconds left.
  enum TRole : uint8_t { roChime, roCountdown, roOther };
  struct TPlanned {
    QString File;  // below the sound folder
    TPlaybackPriority Priority;
    TRole Role;
  };

  void Execute();
  void DoJob(const TNotifyInfo& request);
  void Expand(const TNotifyInfo& request, TReportRec* report);
  // The S wave is due within CountdownFirst seconds (or has arrived) as the request is expanded.
  bool CountdownIsUrgent(const TNotifyInfo& request) const;
  // Moves the countdown right after the opening chime (before the area name), or to the front
  // when the announcement has no chime.
  static void PutCountdownFirst(std::vector<TPlanned>& plan);
  void Queue(const QString& relativeName, const TNotifyInfo& request, TPlaybackPriority priority = ppNormal);
  TReportRec* Find(const QString& id);
  const TReportRec* Find(const QString& id) const;

  std::array<QString, 6> FOutputString;
  QString FSoundFolder;
  int FCountdownFirst;
  TSoundQueue& FSoundQueue;
  TAudioControl& FAudio;
  TVoiceQueue FVoiceQueue;
  std::vector<TReportRec> FList;  // thread only
  bool FNotifyEnabled = false;
  TWorker FWorker{QStringLiteral("TNotifyAudio")};
};
