#pragma once
// The training data file "EEWData.txt": past earthquakes, each with its successive early-warning
// reports, and its strict reader. An earthquake line comes first; the report lines below it begin
// with "  =>>".
//
//   2011/03/11-14:46:18,20110311144640,288,142.9,38.1,9.0,24km,1
//     =>>2011/03/11-14:46:45,1,142.7,38.2,4.3,10,1,0
//
// Earthquake: origin time, identifier, epicentre code, longitude, latitude, magnitude, depth,
// warning flag. Report: time, number, longitude, latitude, magnitude, depth, maximum intensity
// ("5-", "5+", "6-", "6+" or a number; anything else is 0), warning flag.

#include <QPointF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/date_time.h"
#include "common/records.h"

// One report of an earthquake.
struct TReportRec {
  QString FID;              // the earthquake's identifier
  TDateTime FEqTime;        // the earthquake's origin time
  int32_t FDepth = 0;       // km
  QString FEpicenterName;   // the earthquake's epicentre name
  QString FMaxShindo;       // estimated maximum intensity as class text ("4", "5弱", ...)
  bool IsCancel = false;    // the file has no cancellations
  int32_t Index = 0;        // 1-based position in its earthquake (the file's number is not used)
  TDateTime DateTime;       // time of the report
  QPointF LonLat;           // X = longitude, Y = latitude
  float Magnitude = 0;
  bool Flag = false;        // warning (alert) rather than forecast
};

// One earthquake with its reports in file order.
struct TMainListRec {
  int32_t FEpicenter = 0;   // epicentre region code; 0 names the earthquake "キャンセル"
  int32_t FDepth = 0;       // km
  std::vector<TReportRec> FReports;
  bool IsCancel = false;
  TDateTime EqTime;         // origin time
  QString ID;
  QPointF LonLat;
  float Magnitude = 0;
  bool Flag = false;
  QString EpicenterName;

  // Appends a report of this earthquake, numbered by its position.
  void AddReport(TReportRec rec);
  // The report at a 0-based position, or null.
  const TReportRec* GetReportRec(int index) const;
  bool IsLastReport(const TReportRec& rec) const { return rec.Index == int(FReports.size()); }
  QString DepthText() const { return QString::number(FDepth) + QStringLiteral("km"); }
  // The last report's estimate; empty and 0 without reports.
  QString MaxShindoText() const;
  float MaxShindo() const;
};
using PMainListRec = std::unique_ptr<TMainListRec>;

// The epicentre regions a training earthquake can have: the rows of the epicentre table with codes
// from 100 (the regional rows 11-21 are left out).
std::vector<TEpicenterRec> TrainingEpicenters(const std::vector<TEpicenterRec>& all);
// "キャンセル" for 0, the table's name, or empty for an unknown code.
QString TrainingEpicenterName(int code, const std::vector<TEpicenterRec>& epicenters);

struct TEEWDataRead {
  // Every earthquake before the first broken line; the earthquake that line belongs to is left
  // out, since its reports are incomplete.
  std::vector<PMainListRec> Earthquakes;
  int ErrorLine = 0;  // 1-based number of the first broken line; 0 when none (or the file is missing)
  QString Error;      // empty when the whole file was read
  bool Ok() const { return Error.isEmpty(); }
};

TEEWDataRead ReadEEWData(const QStringList& lines, const std::vector<TEpicenterRec>& epicenters);
TEEWDataRead ReadEEWDataFile(const QString& path, const std::vector<TEpicenterRec>& epicenters);

// The data file's name in the data folder.
inline constexpr char EEWDataFileName[] = "EEWData.txt";
