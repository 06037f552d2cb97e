#pragma once
// The level (0..99 of the colour scale) that each station shows in the monitor image of a given
// second and kind: a small background noise, and for each of the scenario's earthquakes a P phase
// from the P arrival, the full shaking from the S arrival and a decay afterwards (where two overlap,
// the stronger). The peak follows the estimated intensity at the station, so it falls with distance
// and grows with magnitude.

#include <QPoint>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/date_time.h"
#include "common/records.h"
#include "geo/sojihyo.h"
#include "sim/sim_scenario.h"

struct TSimStation {
  int Index = 0;
  QString Name;
  QPointF GeoPoint;  // X = longitude, Y = latitude
  QPoint Centre;     // centre of the station's dot in the monitor image
  QPoint ScanPoint;  // the pixel the program reads: the centre moved by the table's offset
  float AmpFactor = 1.4f;
};

// A fixed, well-spread hash (splitmix64), so that every run draws the same noise and roughness.
uint64_t SimHash(uint64_t x);

// The stations of the shipped station table, each with a fixed ground amplification of its own.
std::vector<TSimStation> LoadSimStations(const QString& path = QStringLiteral(":/SpotList"));

class TSimLevels {
 public:
  struct TArrival {
    bool Valid = false;   // false beyond the travel-time table (too far or too deep)
    double PSec = 0;      // travel times after origin
    double SSec = 0;
    float Intensity = 0;  // estimated peak intensity at the station
  };

  // start: the time the scenario starts (image second 0) by this machine's clock; the simulated
  // world's clock is the scenario's clock offset away from it.
  TSimLevels(const TSimScenario& scenario, std::vector<TSimStation> stations, const TSojihyo& table, TDateTime start);

  // Origin time of the scenario's earthquake number quake (in file order) in the repeat cycle
  // that image second t belongs to; nothing before the start or without that earthquake.
  std::optional<TDateTime> OriginFor(TDateTime t, size_t quake = 0) const;
  // The ground motion at a station in the scale's levels.
  uint8_t Level(int station, TKyoshinIndex kind, TDateTime t) const;
  // Whether the station shows a dot in the images of second t: some stations never do, others are
  // out for ten minutes now and then (the scenario's roughness).
  bool Shows(int station, TDateTime t) const;
  // What each station shows in an image: its level, or 255 (no dot) when it does not show.
  std::vector<uint8_t> Levels(TKyoshinIndex kind, TDateTime t) const;

  const std::vector<TSimStation>& Stations() const { return FStations; }
  const TArrival& Arrival(int station, size_t quake = 0) const { return FArrivals[quake][size_t(station)]; }
  const TSimScenario& Scenario() const { return FScenario; }
  TDateTime Start() const { return FStart; }

  // Lowest background level of a kind at rest (before noise).
  static int NoiseFloor(TKyoshinIndex kind);
  // The second's noise adds 0 .. NoiseSpan levels to a station's rest level.
  static constexpr int NoiseSpan = 3;
  // A station's own level at rest, before the second's noise (below 0: it reads 0). A few levels
  // over the kind's floor; in the intensity images, as the real ones show at quiet times, three
  // stations in four at the bottom of the scale and a tail of noisy ones up to about level 25.
  int RestLevel(int station, TKyoshinIndex kind) const;
  // Level of full shaking for an intensity (borehole kinds read lower than surface ones).
  static double PeakLevel(TKyoshinIndex kind, double intensity, double magnitude);
  // Seconds of full shaking after the S arrival; the level then falls one decade per this span.
  static double ShakingSeconds(double magnitude);

 private:
  TSimScenario FScenario;
  std::vector<TSimStation> FStations;
  std::vector<std::vector<TArrival>> FArrivals;  // by earthquake, then station
  TDateTime FStart;
};

// A scenario file, or the file of a bundled scenario by name ("miyagi", "quiet").
QString SimScenarioPath(const QString& nameOrFile);
// The levels of a scenario (name or file, or one already read) that starts at start (by this
// machine's clock), with the shipped stations and travel-time table; null, with the reason in
// error, when one of them cannot be loaded.
std::shared_ptr<const TSimLevels> LoadSimLevels(const QString& scenario, TDateTime start, QString* error = nullptr);
std::shared_ptr<const TSimLevels> LoadSimLevels(const TSimScenario& scenario, TDateTime start, QString* error = nullptr);
