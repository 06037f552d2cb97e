#pragma once
// TShindoAlalyze: the intensity list. Each real-time intensity list (ShindoQueue) becomes a small
// panel naming the up to four stations of highest intensity with their area, the intensity to
// one decimal and a colour swatch. A list without a station at or above MinShindo leaves the panel
// as it is; the panel goes 16 s after the last list that drew rows.

#include <QImage>
#include <QStringList>
#include <atomic>
#include <memory>

#include "common/date_time.h"
#include "common/published_image.h"
#include "common/records.h"
#include "common/worker.h"
#include "monitor/monitor_queues.h"
#include "monitor/monitor_settings.h"

class TShindoAlalyze {
 public:
  static constexpr int PanelWidth = 128;
  static constexpr int PanelHeight = 104;
  static constexpr int TitleHeight = 24;
  static constexpr int RowHeight = 20;
  static constexpr int MaxRows = 4;
  static constexpr int HideAfterMs = 16'000;

  // prefData: the prefecture table (PreparePrefData). Raises ShindoOn.
  TShindoAlalyze(TMonitorQueues& queues, const std::vector<TPrefRec>& prefData);
  // Lowers ShindoOn and withdraws the panel.
  ~TShindoAlalyze();
  TShindoAlalyze(const TShindoAlalyze&) = delete;
  TShindoAlalyze& operator=(const TShindoAlalyze&) = delete;

  void Start();
  // One pass: builds the panel from the next list waiting, or hides it when its time ran out.
  // The thread runs it on every wake; tests call it directly.
  void RunPass();

  // The rows drawn for the last list that drew any (area/station and intensity text), for tests.
  QStringList Rows() const;
  bool HasRows() const { return FHasRows; }

  // The intensity of a level as shown: (level - 30) / 10 with one decimal.
  static QString IntensityText(int scale);

 private:
  void Execute();
  void DoNow(std::unique_ptr<TKMList> list);
  void DrawTitle(QImage& image, TDateTime time);

  TMonitorQueues& FQueues;
  QStringList FPrefList;
  TMonitorSettingsPtr FSettings;
  TDateTime FLastUpdate;
  bool FHasRows = false;  // the panel on show holds at least one row
  QStringList FRows;
  mutable std::mutex FRowsLock;
  TImagePool FPanels;
  TWorker FWorker{QStringLiteral("TShindoAlalyze")};
};
