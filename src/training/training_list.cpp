/*
 * Keeps the loaded earthquakes in FEEWList and, in FListed, plain pointers to those a search
 * admitted. Search refills FListed through the filter and sorts it; Sort alone reorders it without
 * touching the loaded data. The pointers are valid only while FEEWList holds the records, so
 * FListed is emptied whenever that changes.
 */
#include "training/training_list.h"

#include <algorithm>

// An invalid date leaves its end of the period open.
bool TTrainingFilter::Admits(const TMainListRec& eq) const {
  const QDate day = eq.EqTime.ToQDateTime().date();
  if (From.isValid() && day < From) return false;
  if (To.isValid() && day > To) return false;
  if (eq.Magnitude < float(MinMagnitude)) return false;
  if (eq.MaxShindo() < float(MinShindo)) return false;
  return Epicenter == 0 || Epicenter == eq.FEpicenter;
}

void TTrainingList::Load(std::vector<PMainListRec> earthquakes) {
  // Emptied first, so no pointer outlives its record.
  FListed.clear();
  FEEWList = std::move(earthquakes);
}

void TTrainingList::Clear() {
  FListed.clear();
  FEEWList.clear();
}

void TTrainingList::Search(const TTrainingFilter& filter, TTrainingSort order) {
  FListed.clear();
  for (const PMainListRec& eq : FEEWList)
    if (filter.Admits(*eq)) FListed.push_back(eq.get());
  Sort(order);
}

// Descending swaps the operands instead of reversing the result, so equal keys keep their previous
// order in both directions.
void TTrainingList::Sort(TTrainingSort order) {
  const auto by = [&](auto key, bool descending) {
    std::stable_sort(FListed.begin(), FListed.end(), [&](const TMainListRec* a, const TMainListRec* b) {
      return descending ? key(*b) < key(*a) : key(*a) < key(*b);
    });
  };
  switch (order) {
    case tsTime:
      by([](const TMainListRec& eq) { return eq.EqTime; }, false);
      break;
    case tsEpicenter:
      by([](const TMainListRec& eq) { return eq.FEpicenter; }, false);
      break;
    case tsShindo:
      by([](const TMainListRec& eq) { return eq.MaxShindo(); }, true);
      break;
    case tsMagnitude:
      by([](const TMainListRec& eq) { return eq.Magnitude; }, true);
      break;
  }
}

QString ListText1(const TMainListRec& eq) {
  return eq.EqTime.ToString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) + QStringLiteral("  ") + eq.EpicenterName;
}

QString ListText2(const TMainListRec& eq) {
  return QStringLiteral("M%1  深さ:%2  最大震度:%3")
      .arg(double(eq.Magnitude), 0, 'f', 1)
      .arg(eq.DepthText(), eq.MaxShindoText());
}
