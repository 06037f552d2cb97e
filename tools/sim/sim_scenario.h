#pragma once
// A simulator scenario: how long it runs, and the earthquakes in it, each with its warning reports.
//
// Text format, one statement per line, "#" starts a comment:
//   name: <free text>
//   duration: <seconds>            how long the scenario lasts (quiet afterwards)
//   repeat: <seconds>              0 = once; otherwise everything repeats with this period
//   quiet                          no earthquake (the default when no quake line is given)
//   quake: lat <deg> lon <deg> depth <km> mag <M> origin <seconds after start>
//          [region <name>] [hold <seconds>] [silent]
//   report: <number> at <seconds after origin> [mag <M>] [depth <km>] [lat <deg>] [lon <deg>]
//           [int <intensity text>] [forecast|warning] [final] [cancel] [training]
//   stations: [absent <percent>] [outage <percent>]
//   publish: [jitter <ms>] [missing <percent>]
//   clock: [offset <ms>] [drift <ms per minute>]
// Reports belong to the quake line above them. A report keeps the earthquake's values where it
// names none; numbers grow, except that a cancellation may repeat the number before it. "hold" is
// how long the last report stays in the warning document after it (default 60 s). A "silent"
// earthquake leaves the stations at rest: a warning without shaking (a false alarm, a drill).
// Several earthquakes may overlap; their first reports (which name them) fall in different seconds.

#include <QPointF>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

struct TSimReport {
  int Number = 0;
  double AfterOriginSec = 0;
  float Magnitude = 0;
  int Depth = 0;
  QPointF Epicentre;  // X = longitude, Y = latitude
  QString Intensity;  // "4", "5弱" ...
  bool Warning = false;
  bool Final = false;
  bool Cancel = false;
  bool Training = false;
};

struct TSimQuake {
  QPointF Epicentre;  // X = longitude, Y = latitude
  int Depth = 10;
  float Magnitude = 5;
  double OriginSec = 0;  // after the scenario's start
  QString Region;
  double HoldSec = 60;
  bool Silent = false;
  std::vector<TSimReport> Reports;
};

// Where the simulated site departs from a perfect one. The defaults are those of the real site;
// missing seconds and a clock offset are scenario choices.
struct TSimRoughness {
  double AbsentPercent = 12;     // stations that never show a dot
  double OutagePercent = 4;      // further stations out, each for ten minutes at a time
  int JitterMs = 300;            // each second is published up to this much after the delay
  double MissingPercent = 0;     // seconds whose image never appears
  int64_t ClockOffsetMs = 0;     // the simulated world's clock (site and NTP) minus this machine's
  double ClockDriftMsPerMin = 0; // and how fast that difference grows
};

struct TSimScenario {
  QString Name;
  double DurationSec = 3600;
  double RepeatSec = 0;
  std::vector<TSimQuake> Quakes;  // in the order of the file
  TSimRoughness Roughness;

  bool Quiet() const { return Quakes.empty(); }
};

// Parses a scenario; nothing, with the reason (line number and fault) in error, when it is wrong.
std::optional<TSimScenario> ParseSimScenario(const QString& text, QString* error = nullptr);
// Reads and parses a scenario file (UTF-8).
std::optional<TSimScenario> LoadSimScenario(const QString& path, QString* error = nullptr);
