#pragma once
// The history list without widgets: records filed into groups of reports that describe the same
// earthquake (close in time and in space), a misc group collecting unrelated ones, and the
// retention that drops old groups. The window (eq_history_form.h) shows what this holds.
//
// A group is born misc and stays misc until a report in range of its latest item arrives while
// it holds fewer than two items; from then on it takes only reports in range of its latest item.
// Only the newest group is ever extended.

#include <QString>
#include <memory>
#include <vector>

#include "common/date_time.h"
#include "common/records.h"

struct THistGroupSettings {
  int GroupTimeSec = 180;    // EqHistory.GroupTime
  int GroupDistanceKm = 80;  // EqHistory.GroupDistance
  int RetentionHours = 24;   // EqHistory.RetentionTime
};

using THistRecPtr = std::shared_ptr<const TEqHistRec>;

// The depth of a depth text in km: its leading number ("10km" and "10" are 10 km), 0 when it has
// none ("ごく浅い", "不明").
double HistDepthKm(const QString& depth);
// The item's two lines: "hh:nn:ss  name" ("hh:nn頃  name" for JMA) and "M.. / lon E, lat N / depth".
QString HistItemText(const TEqHistRec& rec);
QString HistItemDetail(const TEqHistRec& rec);

class TEqHistGroup {
 public:
  bool IsMisc() const { return FIsMisc; }
  int Count() const { return int(FItems.size()); }
  const std::vector<THistRecPtr>& Items() const { return FItems; }
  // The summary shown in the group's header.
  const QString& Header() const { return FHeader; }

  bool IsInRange(const TEqHistRec& rec, const THistGroupSettings& s) const;
  // Files rec or refuses it (false). A misc group asked to take a report in range of its latest
  // item while it holds two or more gives that item back in handedBack and refuses.
  bool TryAddRec(THistRecPtr rec, THistRecPtr& handedBack, const THistGroupSettings& s);
  // A new group of two reports of one earthquake.
  void AddNonMiscRec(THistRecPtr rec0, THistRecPtr rec1);
  // The group has more than one item and its newest origin is older than the retention time.
  bool CanDelete(TDateTime now, const THistGroupSettings& s) const;

 private:
  void AddRec(THistRecPtr rec);
  void Sort();
  void UpdateHeader(const TEqHistRec* added);

  std::vector<THistRecPtr> FItems;
  QPointF FEpicenter;
  double FDepth = 0;
  TDateTime FOccurTime;
  bool FIsMisc = true;
  QString FHeader;
};

class TEqHistList {
 public:
  // Files rec (the last group first, a new one when it refuses), drops groups past the retention
  // time, and says whether rec is recent enough (600 s) to be announced.
  bool AddToList(THistRecPtr rec, TDateTime now, const THistGroupSettings& s);
  const std::vector<std::unique_ptr<TEqHistGroup>>& Groups() const { return FGroups; }
  // Every record held, in group order.
  std::vector<THistRecPtr> Records() const;

  static constexpr int AnnounceWithinSec = 600;

 private:
  std::vector<std::unique_ptr<TEqHistGroup>> FGroups;
};
