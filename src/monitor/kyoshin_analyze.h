#pragma once
// TKyoshinAnalyze: the reaction analysis. It watches the surface-acceleration lists (AnalyzeQueue)
// and decides whether the network feels an earthquake before any warning: stations react by
// their increment over their quiet average (or by an absolute level), areas react by the share
// of their stations or as part of a cluster of reacting stations, and a few coastal areas count
// only together with a neighbour. An episode runs from the first reacting image to 20 s after the
// last one; while it runs the reacting areas are veiled and labelled, and at its end one summary
// line goes to "KMMonitor.log" and one marker to the time slider.
//
// The stages are plain functions so that tests can drive them with small lists; the class adds
// the episode, its outputs and the thread. Effects on windows go through TReactionActions, whose
// program implementation queues them to the GUI thread.

#include <QPointF>
#include <QRect>
#include <array>
#include <memory>
#include <vector>

#include "common/date_time.h"
#include "common/records.h"
#include "common/worker.h"
#include "monitor/monitor_queues.h"
#include "monitor/monitor_settings.h"
#include "sound/audio.h"

// Area indexes named by the coastal filter.
enum TPrefAreaIndex : int {
  paFukushima = 9, paIbaraki = 10, paTochigi = 11, paGunma = 12, paSaitama = 13, paChiba = 14, paTokyo = 15,
  paKanagawa = 16, paShizuoka = 24, paOkinawa = 49, paSagamiBay = 50,
};

// The 51 areas with the analysis' names ("北海道中部" is "道央", "東京都島部" is "相模湾", ...).
std::vector<TKyoshinPrefRec> PrepareAnalyzePrefList(const std::vector<TPrefRec>& prefData);
QString AnalyzeAreaName(const QString& prefDataName);

// The label record of the 51 areas from the label table (name, anchor, label point, alignment).
std::unique_ptr<TPrefRecForMask> LoadPrefLabels(const QString& path = QStringLiteral(":/PrefLabel"));

// Stations: each station with a reading (Scale < 100) reacts by its increment over its average,
// or by an absolute level; a station without a reading never reacts. True if any reacts.
bool AnalyzeSpot(TKMList& list, const TMonitorSettings& s);

// Areas by share: counts stations with a reading and reacting stations per area, the highest
// level of the image, and marks an area prPref when its share is strictly above its sensitivity.
// True if any area became prPref (always false when IsPrefReacted is off).
bool AnalyzePref(const TKMList& list, std::vector<TKyoshinPrefRec>& prefs, const TMonitorSettings& s);

// The cluster search. Reacting stations of areas not yet reacting are placed on the monitor
// image's pixel grid; two stations at most sqrt(29) pixels apart belong to one cluster
// (transitively). Stations in a cluster of at least MinSpotsInBlock count for their area, and an
// area with at least MinSpotsInReactedPref of them becomes prSpot.
class TBlockSearch {
 public:
  static constexpr int GridWidth = 352;
  static constexpr int GridHeight = 400;
  static constexpr int RadiusSquared = 29;

  TBlockSearch();
  // True if any area became prSpot.
  bool Detect(const TKMList& list, std::vector<TKyoshinPrefRec>& prefs, const TMonitorSettings& s);
  // The cluster sizes of the last search, largest first (for tests).
  std::vector<int> ClusterSizes() const;

 private:
  int Find(int i);
  void Union(int a, int b);

  std::vector<int16_t> FCells;  // position in the list of the station on the pixel, or -1
  std::vector<int> FUsed;       // cells set by the current search
  std::vector<int> FParent, FSize;
  std::vector<int> FPlaced;     // list positions placed on the grid
  std::vector<QPoint> FOffsets;
};

// The coastal filter; then each area still reacting updates its episode values. True if any
// area is still reacting.
bool FinalCheck(std::vector<TKyoshinPrefRec>& prefs);

// The summary of an episode: "hh:nn:ss>>hh:nn:ss-" followed by up to eight areas with their
// largest acceleration, highest first, joined by ",". The area list alone is returned in areas.
QString MakeSummary(TDateTime start, TDateTime end, std::vector<TKyoshinPrefRec> prefs, QString* areas = nullptr);

// What an episode does to the windows. The program's implementation runs each on the GUI thread
// (queued, never waiting for it); tests record the calls.
class TReactionActions {
 public:
  virtual ~TReactionActions() = default;
  // Wakes the display (a Ctrl key press).
  virtual void Wakeup() = 0;
  virtual void StayOnTop(bool on) = 0;
  // An episode begins without an early warning: moves the map to the preset of the reacting
  // region when moveMap (and it is not in view already) and shows the main tab when restoreWindow.
  virtual void ShowReaction(QPointF center, bool moveMap, bool restoreWindow) = 0;
  // The reaction left the regional preset in view: go to preset index (0 or 1).
  virtual void MoveToPreset(int index) = 0;
  // An episode ended without an early warning: back to the first preset when moveBack, back to
  // the previous window state when restoreWindow.
  virtual void EndReaction(bool moveBack, bool restoreWindow) = 0;
};

class TKyoshinAnalyze {
 public:
  static constexpr int EndAfterMs = 20'000;

  // prefData: the prefecture table (PreparePrefData); labelPath: the label table.
  TKyoshinAnalyze(TMonitorQueues& queues, TSoundQueue* soundQueue, std::shared_ptr<TReactionActions> actions,
                  const std::vector<TPrefRec>& prefData, const QString& labelPath = QStringLiteral(":/PrefLabel"));
  // Ends the thread; an episode in progress ends as after its 20 s (end masks, summary, window
  // and map back, stay-on-top cleared).
  ~TKyoshinAnalyze();
  TKyoshinAnalyze(const TKyoshinAnalyze&) = delete;
  TKyoshinAnalyze& operator=(const TKyoshinAnalyze&) = delete;

  void Start();

  // One pass of the loop: analyses the next list waiting (if any) and ends an episode whose time
  // ran out. The thread runs it on every wake; tests call it directly.
  void RunPass();

  // For tests and the debug view.
  int AccessCount() const { return FAccessCount; }
  bool InEpisode() const { return !FMonitorEndTimer.IsZero(); }
  int Episodes() const { return FEpisodes; }
  TDateTime StartTime() const { return FStartTime; }
  const std::vector<TKyoshinPrefRec>& PrefList() const { return FPrefList; }
  // The last image was judged reacting.
  bool KMonitorOn() const { return FKMonitor_On; }

 private:
  void Execute();
  // Analyses one list; true when it was judged reacting.
  bool DoMainJob(std::unique_ptr<TKMList> list);
  void PushTrace(const TKMList& list);
  void SetMask();
  void EndMask();
  void SetReactedPref();
  void BeginReact();
  void AdjustMapPos();
  void EndReact();
  void MakeLog();
  void PlayNotifySound(const QString& file);

  TMonitorQueues& FQueues;
  TSoundQueue* FSoundQueue;
  std::shared_ptr<TReactionActions> FActions;
  TMonitorSettingsPtr FSettings;
  std::vector<TKyoshinPrefRec> FPrefList;
  TBlockSearch FBlocks;
  std::unique_ptr<TPrefRecForMask> FRec;
  bool FKMonitor_On = false;
  TDateTime FMonitorEndTimer;  // corrected time of the last reacting image; 0 outside an episode
  TDateTime FKyoshinTime, FStartTime, FEndTime;
  QPointF FCenterOfPrefs;
  int FMapIndex = 0;
  int FAccessCount = 0;
  int FEpisodes = 0;
  TWorker FWorker{QStringLiteral("TKyoshinAnalyze")};
};
