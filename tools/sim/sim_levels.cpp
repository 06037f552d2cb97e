#include "sim/sim_levels.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>

#include "geo/shindo.h"
#include "geo/tables.h"

uint64_t SimHash(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

namespace {

constexpr int64_t OutageBlockSec = 600;

// True for about `percent` percent of the keys.
bool Share(uint64_t key, double percent) { return double(SimHash(key) % 100000) < percent * 1000; }

bool IsBorehole(TKyoshinIndex kind) {
  return kind < abrspmx_s && (kind % 2) == 1;
}

}  // namespace

std::vector<TSimStation> LoadSimStations(const QString& path) {
  std::vector<TSimStation> stations;
  const QStringList lines = ReadTextLines(path);
  for (int i = 2; i < lines.size(); ++i) {
    TKyoshinRec rec;
    if (!ParseSpotLine(lines[i], int(stations.size()), rec)) continue;
    TSimStation s;
    s.Index = rec.Index;
    s.Name = rec.Name;
    s.GeoPoint = rec.GeoPoint;
    const QStringList f = lines[i].trimmed().split(QLatin1Char(','));
    s.Centre = QPoint(f[14].toInt(), f[15].toInt());  // X, Y; the record holds the centre plus the offset
    s.ScanPoint = rec.ScanPoint;
    s.AmpFactor = 1.0f + float(SimHash(uint64_t(rec.Index) * 7919u) % 100) / 100.0f;  // 1.0 .. 1.99
    stations.push_back(std::move(s));
  }
  return stations;
}

TSimLevels::TSimLevels(const TSimScenario& scenario, std::vector<TSimStation> stations, const TSojihyo& table,
                       TDateTime start)
    : FScenario(scenario),
      FStations(std::move(stations)),
      FStart((start + std::chrono::milliseconds(scenario.Roughness.ClockOffsetMs)).TruncSecond()) {
  for (const TSimQuake& q : FScenario.Quakes) {
    std::vector<TArrival>& arrivals = FArrivals.emplace_back(FStations.size());
    if (q.Silent) continue;
    for (size_t i = 0; i < FStations.size(); ++i) {
      float pSec = -1, sSec = -1;
      TDateTime pTime, sTime;
      TArrival& a = arrivals[i];
      a.Valid = EEWLocationToSec(FStations[i].GeoPoint, table, q.Epicentre, TDateTime(), q.Depth, pSec, sSec, pTime,
                                 sTime) &&
                pSec >= 0 && sSec >= pSec;
      a.PSec = pSec;
      a.SSec = sSec;
      a.Intensity = GetShindo(FStations[i].GeoPoint, FStations[i].AmpFactor, q.Epicentre, q.Magnitude, q.Depth);
    }
  }
}

std::optional<TDateTime> TSimLevels::OriginFor(TDateTime t, size_t quake) const {
  if (quake >= FScenario.Quakes.size()) return std::nullopt;
  const int64_t rel = (t.TruncSecond() - FStart).count();
  if (rel < 0) return std::nullopt;
  int64_t cycleStart = 0;
  if (FScenario.RepeatSec > 0) {
    const int64_t period = int64_t(std::llround(FScenario.RepeatSec * 1000));
    cycleStart = rel / period * period;
  }
  return FStart +
         std::chrono::milliseconds(cycleStart + int64_t(std::llround(FScenario.Quakes[quake].OriginSec * 1000)));
}

int TSimLevels::NoiseFloor(TKyoshinIndex kind) {
  switch (kind) {
    case acmap_s: case acmap_b: return 4;   // about 0.016 gal
    case jma_s: case jma_b: return 0;       // intensity -3, the bottom of the scale
    case vcmap_s: case vcmap_b: return 4;
    case dcmap_s: case dcmap_b: return 3;
    default: return kind >= abrspmx_s ? 0 : 3;
  }
}

double TSimLevels::PeakLevel(TKyoshinIndex kind, double intensity, double magnitude) {
  const double i = IsBorehole(kind) ? intensity - 0.5 : intensity;
  // The relations between intensity and peak motion used by the monitor's legends:
  // acceleration I = 2 log10(a) + 0.94, velocity I = 2.68 + 1.72 log10(v); each level step is a
  // twentieth of a decade.
  const double logA = (i - 0.94) / 2;
  const double logV = (i - 2.68) / 1.72;
  switch (kind) {
    case acmap_s: case acmap_b: return 20 * (logA + 2);
    case jma_s: case jma_b: return 10 * (i + 3);
    case vcmap_s: case vcmap_b: return 20 * (logV + 3);
    case dcmap_s: case dcmap_b: return 20 * (logV - 0.5 + 4);
    default:
      if (kind >= abrspmx_s) return 20 * (logV + 1) + 4 * (magnitude - 6);  // long periods grow with size
      return 20 * (logV + 3);                                               // response spectra
  }
}

double TSimLevels::ShakingSeconds(double magnitude) {
  return std::clamp(3 * std::pow(2.0, magnitude - 4.5), 3.0, 60.0);
}

int TSimLevels::RestLevel(int station, TKyoshinIndex kind) const {
  const uint64_t own = SimHash(uint64_t(station) * 31 + kind);
  if (kind != jma_s && kind != jma_b) return NoiseFloor(kind) + int(own % 4);
  const double u = double(own % 10000) / 10000;
  if (u < 0.74) return -NoiseSpan - 1;
  const double v = (u - 0.74) / 0.26;
  return 1 + int(24 * v * v);
}

uint8_t TSimLevels::Level(int station, TKyoshinIndex kind, TDateTime t) const {
  const int64_t second = t.TruncSecond().Ms() / 1000;
  const uint64_t h = SimHash((uint64_t(station) << 40) ^ (uint64_t(kind) << 34) ^ uint64_t(second));
  int level = RestLevel(station, kind) + int(h % (NoiseSpan + 1));

  for (size_t quake = 0; quake < FArrivals.size(); ++quake) {
    const TArrival& a = FArrivals[quake][size_t(station)];
    const auto origin = OriginFor(t, quake);
    if (!origin || !a.Valid) continue;
    const double tt = double((t.TruncSecond() - *origin).count()) / 1000.0;
    if (tt < a.PSec) continue;
    const double mag = FScenario.Quakes[quake].Magnitude;
    const double shaking = ShakingSeconds(mag);
    double envelope = 0;  // in levels below the peak
    if (tt < a.SSec) {
      envelope = tt - a.PSec < 1 ? -22 : -16;  // the P phase: about a sixth of the S amplitude
    } else if (tt > a.SSec + shaking) {
      envelope = -20 * (tt - a.SSec - shaking) / shaking;
    }
    const double signal = PeakLevel(kind, a.Intensity, mag) + envelope + double(h % 3);
    level = std::max(level, int(std::lround(signal)));
  }
  return uint8_t(std::clamp(level, 0, 99));
}

bool TSimLevels::Shows(int station, TDateTime t) const {
  const TSimRoughness& r = FScenario.Roughness;
  const uint64_t id = uint64_t(FStations[size_t(station)].Index);
  if (Share(id * 0x10001 + 17, r.AbsentPercent)) return false;
  const uint64_t block = uint64_t(t.TruncSecond().Ms() / 1000 / OutageBlockSec);
  return !Share((id << 32) ^ block ^ 0x5A5A0000ull, r.OutagePercent);
}

std::vector<uint8_t> TSimLevels::Levels(TKyoshinIndex kind, TDateTime t) const {
  std::vector<uint8_t> out(FStations.size());
  for (size_t i = 0; i < FStations.size(); ++i) out[i] = Shows(int(i), t) ? Level(int(i), kind, t) : uint8_t(255);
  return out;
}

QString SimScenarioPath(const QString& nameOrFile) {
  if (QFileInfo::exists(nameOrFile)) return nameOrFile;
  return QStringLiteral(SORIVA_SIM_SCENARIO_DIR "/%1.scn").arg(nameOrFile);
}

std::shared_ptr<const TSimLevels> LoadSimLevels(const QString& scenario, TDateTime start, QString* error) {
  const auto loaded = LoadSimScenario(SimScenarioPath(scenario), error);
  if (!loaded) return nullptr;
  return LoadSimLevels(*loaded, start, error);
}

std::shared_ptr<const TSimLevels> LoadSimLevels(const TSimScenario& scenario, TDateTime start, QString* error) {
  const auto table = LoadSojihyo();
  auto stations = LoadSimStations();
  const QString missing = !table || table->empty() ? QStringLiteral("the travel-time table is missing")
                          : stations.empty()       ? QStringLiteral("the station table is missing")
                                                   : QString();
  if (!missing.isEmpty()) {
    if (error) *error = missing;
    return nullptr;
  }
  return std::make_shared<const TSimLevels>(scenario, std::move(stations), *table, start);
}
