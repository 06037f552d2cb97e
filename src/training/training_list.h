#pragma once
// TTrainingList: the earthquakes read from the data file and those a search has listed, with the
// search filter and the four orders of the list.

#include <QDate>
#include <vector>

#include "training/eew_data.h"

struct TTrainingFilter {
  QDate From, To;         // the period, both days whole
  int MinMagnitude = 0;   // 0 admits every magnitude, n admits n.0 and above
  int MinShindo = 0;      // the same for the maximum intensity as a number
  int Epicenter = 0;      // 0 admits every epicentre code
  bool Admits(const TMainListRec& eq) const;
};

enum TTrainingSort { tsTime, tsEpicenter, tsShindo, tsMagnitude };

class TTrainingList {
 public:
  // Replaces every earthquake; nothing is listed afterwards.
  void Load(std::vector<PMainListRec> earthquakes);
  // Empties both the earthquakes and the list, which refers to them.
  void Clear();
  // Lists the earthquakes that the filter admits (in place of those listed before), in the order.
  void Search(const TTrainingFilter& filter, TTrainingSort order);
  void Sort(TTrainingSort order);

  const std::vector<PMainListRec>& Earthquakes() const { return FEEWList; }
  const std::vector<const TMainListRec*>& Listed() const { return FListed; }

 private:
  std::vector<PMainListRec> FEEWList;
  std::vector<const TMainListRec*> FListed;
};

// The two lines of a listed earthquake.
QString ListText1(const TMainListRec& eq);
QString ListText2(const TMainListRec& eq);
