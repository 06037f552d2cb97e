/*
 * Sorts incoming earthquake records into groups and builds the texts shown for them. TEqHistList
 * offers a record to its last group; on refusal it opens a new one, seeded with the record and, if
 * a misc group handed one back, that group's former last item too. FEpicenter, FDepth and
 * FOccurTime must mirror the last item, because IsInRange compares against them. FIsMisc decides
 * which item is last: the latest origin in a misc group, the latest acquired otherwise.
 */
#include "history/hist_groups.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

#include "geo/geodesy.h"

double HistDepthKm(const QString& depth) {
  static const QRegularExpression re(QStringLiteral(R"(^\s*(\d+(?:\.\d+)?))"));
  const auto m = re.match(depth);
  return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

QString HistItemText(const TEqHistRec& rec) {
  if (rec.EqHistSite == asKisho)
    return rec.OccurDateTime.ToString(QStringLiteral("hh:mm")) + QStringLiteral("頃  ") + rec.EpiCenterName;
  return rec.OccurDateTime.ToString(QStringLiteral("hh:mm:ss")) + QStringLiteral("  ") + rec.EpiCenterName;
}

QString HistItemDetail(const TEqHistRec& rec) {
  const int decimals = rec.EqHistSite == asHinet ? 3 : 1;
  return QStringLiteral("M%1 / %2E, %3N / %4")
      .arg(rec.Magnitude)
      .arg(rec.EpiCenterPos.x(), 0, 'f', decimals)
      .arg(rec.EpiCenterPos.y(), 0, 'f', decimals)
      .arg(rec.Depth);
}

bool TEqHistGroup::IsInRange(const TEqHistRec& rec, const THistGroupSettings& s) const {
  if (FItems.empty()) return false;
  // The division drops the milliseconds, so with a limit of 180 a difference of 180.9 s still
  // counts as 180 and passes.
  const int64_t seconds = std::llabs((rec.OccurDateTime - FOccurTime).count()) / 1000;
  if (seconds > s.GroupTimeSec) return false;
  const double depth = FDepth - HistDepthKm(rec.Depth);
  const double distance = GetHubenyDistance(FEpicenter, rec.EpiCenterPos);
  // Depth and surface distance combine as a right triangle: 30 km and 70 km give about 76, within
  // 80; 40 km and 70 km give about 81, outside.
  return std::sqrt(depth * depth + distance * distance) < s.GroupDistanceKm;
}

void TEqHistGroup::Sort() {
  if (FIsMisc)
    std::stable_sort(FItems.begin(), FItems.end(), [](const THistRecPtr& a, const THistRecPtr& b) {
      return a->OccurDateTime < b->OccurDateTime;
    });
  else
    std::stable_sort(FItems.begin(), FItems.end(), [](const THistRecPtr& a, const THistRecPtr& b) {
      return a->AcquisitionTime < b->AcquisitionTime;
    });
}

void TEqHistGroup::UpdateHeader(const TEqHistRec* added) {
  if (FItems.empty()) {
    FHeader.clear();
    return;
  }
  const QString format = QStringLiteral("MM/dd hh:mm");
  const QString first = FItems.front()->OccurDateTime.ToString(format);
  if (FIsMisc) {
    FHeader = FItems.size() == 1 ? first + QStringLiteral(" -")
                                 : first + QStringLiteral(" - ") + FItems.back()->OccurDateTime.ToString(format);
    return;
  }
  const TEqHistRec& r = added ? *added : *FItems.back();
  FHeader = first + QStringLiteral(" M") + r.Magnitude + QLatin1Char(' ') + r.Depth + QLatin1Char(' ') + r.EpiCenterName;
}

void TEqHistGroup::AddRec(THistRecPtr rec) {
  const TEqHistRec* added = rec.get();
  FItems.push_back(std::move(rec));
  Sort();
  UpdateHeader(added);
  const TEqHistRec& last = *FItems.back();
  FEpicenter = last.EpiCenterPos;
  FDepth = HistDepthKm(last.Depth);
  FOccurTime = last.OccurDateTime;
}

bool TEqHistGroup::TryAddRec(THistRecPtr rec, THistRecPtr& handedBack, const THistGroupSettings& s) {
  handedBack.reset();
  const bool inRange = IsInRange(*rec, s);
  if (!FIsMisc) {
    if (!inRange) return false;
    AddRec(std::move(rec));
    return true;
  }
  if (!inRange) {
    AddRec(std::move(rec));
    return true;
  }
  if (FItems.size() < 2) {
    // Must change before AddRec, whose Sort and UpdateHeader both depend on it.
    FIsMisc = false;
    AddRec(std::move(rec));
    return true;
  }
  // The last item and rec describe one earthquake, so the item leaves this group to start a new
  // one with rec. The caller must file handedBack, since the group no longer holds it. At least
  // one item remains, so back() stays valid below.
  handedBack = std::move(FItems.back());
  FItems.pop_back();
  UpdateHeader(nullptr);
  const TEqHistRec& last = *FItems.back();
  FEpicenter = last.EpiCenterPos;
  FDepth = HistDepthKm(last.Depth);
  FOccurTime = last.OccurDateTime;
  return false;
}

void TEqHistGroup::AddNonMiscRec(THistRecPtr rec0, THistRecPtr rec1) {
  FIsMisc = false;
  AddRec(std::move(rec0));
  AddRec(std::move(rec1));
}

bool TEqHistGroup::CanDelete(TDateTime now, const THistGroupSettings& s) const {
  // A group with a single item is kept however old it is.
  return FItems.size() > 1 && FItems.back()->OccurDateTime < now - std::chrono::hours(s.RetentionHours);
}

bool TEqHistList::AddToList(THistRecPtr rec, TDateTime now, const THistGroupSettings& s) {
  const TDateTime occur = rec->OccurDateTime;
  THistRecPtr handedBack;
  if (FGroups.empty()) {
    FGroups.push_back(std::make_unique<TEqHistGroup>());
    // An empty group is misc and has nothing in range, so it accepts any record. The branch below
    // passes a copy of the pointer instead, because rec is needed again after a refusal.
    FGroups.back()->TryAddRec(std::move(rec), handedBack, s);
  } else if (!FGroups.back()->TryAddRec(rec, handedBack, s)) {
    FGroups.push_back(std::make_unique<TEqHistGroup>());
    if (handedBack) FGroups.back()->AddNonMiscRec(std::move(handedBack), std::move(rec));
    else FGroups.back()->TryAddRec(std::move(rec), handedBack, s);
  }
  std::erase_if(FGroups, [&](const std::unique_ptr<TEqHistGroup>& g) { return g->CanDelete(now, s); });
  return occur >= now - std::chrono::seconds(AnnounceWithinSec);
}

std::vector<THistRecPtr> TEqHistList::Records() const {
  std::vector<THistRecPtr> all;
  for (const auto& g : FGroups) all.insert(all.end(), g->Items().begin(), g->Items().end());
  return all;
}
