#pragma once
// JMA's volcano camera pages as the program reads them, with pictures the simulator draws: a
// mountain's outline, a plume that drifts from picture to picture, the time stamp and some noise,
// in a hazy low-contrast light that the level correction visibly clears. A picture every two
// minutes; each camera page lists the newest twenty.
//
// Paths: /volcam/volcam.php (the list by region), /volcam/volcam.php?VC=<no> (one camera's page),
// /volcam/camera/<folder>/<yyyymmddhhnnss>.jpg (a picture).

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>
#include <vector>

#include "common/date_time.h"

struct TSimVolcanoAnswer {
  int Status = 200;
  QByteArray ContentType;
  QByteArray Body;
};

struct TSimVolcanoCamera {
  int VolNo;
  int Region;          // 0 to 4
  const char* Name;    // as the list shows it (HTML)
  const char* Folder;  // the pictures' folder
};
const std::vector<TSimVolcanoCamera>& SimVolcanoCameras();

constexpr int SimVolcanoIntervalSec = 120;
constexpr int SimVolcanoListed = 20;

// The answer for a volcano camera path at world time t; nothing when the path is not one of them.
std::optional<TSimVolcanoAnswer> SimVolcanoAnswer(const QString& path, const QString& query, TDateTime t);

QByteArray SimVolcanoListPage();
// The page of one camera at time t: its newest pictures up to t, newest first.
QByteArray SimVolcanoCameraPage(const TSimVolcanoCamera& camera, TDateTime t);
QImage SimVolcanoPicture(const TSimVolcanoCamera& camera, TDateTime stamp);
