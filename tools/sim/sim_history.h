#pragma once
// The earthquake-history sources as the program reads them, played from the scenario: the Hi-net
// top page and the AQUA page (EUC-JP), JMA's former index and detail pages (UTF-8), JMA's JSON list
// and detail documents, and their map images. Each shows a fixed earlier earthquake from the
// start, and the scenario's earthquake (every repeat of it) once its source has "located" it:
// Hi-net HinetDelaySec after the origin, AQUA's real-time solution AquaRealDelaySec and its CMT
// AquaCmtDelaySec after it, JMA JmaDelaySec after it. The sources' positions differ a little, as
// real ones do.
//
// Paths: /hinet/?LANG=ja, /hinet/recentmap/<file>.png, /hinet/AQUA/aqua_eq.php, /hinet/AQUA/map/<file>.png,
// /jma/quake/quake_singendo_index.html, /jma/quake/<detail>.html, /jma/quake/map/<file>.png,
// /jma/bosai/quake/data/list.json, /jma/bosai/quake/data/<document>.json.

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <optional>
#include <vector>

#include "common/date_time.h"
#include "sim/sim_levels.h"

struct TSimHistAnswer {
  int Status = 200;
  QByteArray ContentType;
  QByteArray Body;
};

// One earthquake as the history sources report it.
struct TSimHistEvent {
  TDateTime Origin;
  QPointF Epicentre;  // X = longitude, Y = latitude
  int Depth = 10;
  double Magnitude = 5;
  QString Region;
};

constexpr double HinetDelaySec = 40;
constexpr double AquaRealDelaySec = 60;
constexpr double AquaCmtDelaySec = 180;
constexpr double JmaDelaySec = 90;

// The earlier earthquake every source shows from the start (two hours before it, far from the
// scenario's).
TSimHistEvent SimBackgroundEvent(const TSimLevels& levels);
// The scenario's earthquake of the latest repeat whose origin is at least delaySec before t.
std::optional<TSimHistEvent> SimLocatedEvent(const TSimLevels& levels, TDateTime t, double delaySec);

// The answer for a history path at world time t; nothing when the path is not one of them.
std::optional<TSimHistAnswer> SimHistoryAnswer(const TSimLevels& levels, const QString& path, TDateTime t);

// The pages and documents themselves (exposed for tests).
QByteArray SimHinetPage(const TSimHistEvent& e);     // EUC-JP
QByteArray SimAquaPage(const TSimHistEvent& e, bool cmt);  // EUC-JP
QByteArray SimJmaIndexPage(const TSimHistEvent& e);
QByteArray SimJmaDetailPage(const TSimHistEvent& e);
QByteArray SimJmaList(const std::vector<TSimHistEvent>& newestFirst);
QByteArray SimJmaDocument(const TSimHistEvent& e);
// File name of the JSON document of an event.
QString SimJmaDocumentName(const TSimHistEvent& e);
