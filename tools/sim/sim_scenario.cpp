/*
 * Reads the text form of a scenario, one "key: words" statement a line, into a TSimScenario. Each
 * line is stripped of its comment, split at the first colon and handed to the parser for its key,
 * which sorts the words with Tokenize() and checks numbers with ToNumber(). Order matters for
 * reports: they join the latest quake above them and take its values as defaults. Helpers throw
 * TParseError, which ParseSimScenario() turns into an empty result and a message; rules that span
 * the whole file are checked after the last line.
 */
#include "sim/sim_scenario.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <map>
#include <set>

namespace {

struct TParseError {
  QString Text;
};

double ToNumber(const QString& text, const QString& what, double lo, double hi) {
  bool ok = false;
  const double v = text.toDouble(&ok);
  // Qt also reads "nan" and "inf" as numbers. NaN must be stopped here, as it compares false with
  // both limits below and would pass the range check.
  if (!ok || !std::isfinite(v)) throw TParseError{QStringLiteral("%1 is not a number: \"%2\"").arg(what, text)};
  if (v < lo || v > hi) throw TParseError{QStringLiteral("%1 out of range %2..%3: %4").arg(what).arg(lo).arg(hi).arg(text)};
  return v;
}

// Splits "key value key value flag ..." into values by key and a list of flags.
struct TTokens {
  std::map<QString, QString> Values;
  QStringList Flags;
};

// "LAT 35.7 silent" gives the value 35.7 for "lat" and the flag "silent". Keys ignore case while
// values keep theirs. The word after a key is taken as its value even if it is itself a key or
// flag, and a value cannot hold spaces.
TTokens Tokenize(const QStringList& words, const QStringList& valueKeys, const QStringList& flagKeys) {
  TTokens t;
  for (int i = 0; i < words.size(); ++i) {
    const QString w = words[i].toLower();
    if (valueKeys.contains(w)) {
      if (i + 1 >= words.size()) throw TParseError{QStringLiteral("\"%1\" needs a value").arg(w)};
      if (t.Values.count(w)) throw TParseError{QStringLiteral("\"%1\" given twice").arg(w)};
      t.Values[w] = words[++i];
    } else if (flagKeys.contains(w)) {
      t.Flags << w;
    } else {
      throw TParseError{QStringLiteral("unknown word \"%1\"").arg(words[i])};
    }
  }
  return t;
}

TSimQuake ParseQuake(const QStringList& words) {
  const TTokens t = Tokenize(words, {"lat", "lon", "depth", "mag", "origin", "region", "hold"}, {"silent"});
  // Checked first because the at() calls below would throw std::out_of_range on a missing key,
  // which ParseSimScenario() does not catch.
  for (const char* need : {"lat", "lon", "depth", "mag", "origin"})
    if (!t.Values.count(QString::fromLatin1(need)))
      throw TParseError{QStringLiteral("quake needs \"%1\"").arg(QLatin1String(need))};
  TSimQuake q;
  // The point holds longitude as x and latitude as y, the reverse of the usual spoken order; the
  // relay messages read it the same way.
  q.Epicentre = QPointF(ToNumber(t.Values.at("lon"), "lon", -180, 180), ToNumber(t.Values.at("lat"), "lat", -90, 90));
  // A fraction is cut off: 10.9 becomes 10.
  q.Depth = int(ToNumber(t.Values.at("depth"), "depth", 0, 700));
  q.Magnitude = float(ToNumber(t.Values.at("mag"), "mag", 0, 10));
  q.OriginSec = ToNumber(t.Values.at("origin"), "origin", 0, 1e7);
  if (t.Values.count("region")) q.Region = t.Values.at("region");
  if (t.Values.count("hold")) q.HoldSec = ToNumber(t.Values.at("hold"), "hold", 0, 86400);
  q.Silent = t.Flags.contains("silent");
  return q;
}

TSimReport ParseReport(const QStringList& words, const TSimQuake& quake) {
  if (words.isEmpty()) throw TParseError{QStringLiteral("report needs a number")};
  TSimReport r;
  r.Number = int(ToNumber(words[0], "report number", 0, 999));
  const TTokens t = Tokenize(words.mid(1), {"at", "mag", "depth", "lat", "lon", "int"},
                             {"forecast", "warning", "final", "cancel", "training"});
  if (!t.Values.count("at")) throw TParseError{QStringLiteral("report needs \"at\"")};
  r.AfterOriginSec = ToNumber(t.Values.at("at"), "at", 0, 86400);
  // What a report leaves out comes from its quake, not from the report before it, so a changed
  // magnitude must be given again on later reports.
  r.Magnitude = t.Values.count("mag") ? float(ToNumber(t.Values.at("mag"), "mag", 0, 10)) : quake.Magnitude;
  r.Depth = t.Values.count("depth") ? int(ToNumber(t.Values.at("depth"), "depth", 0, 700)) : quake.Depth;
  r.Epicentre = QPointF(t.Values.count("lon") ? ToNumber(t.Values.at("lon"), "lon", -180, 180) : quake.Epicentre.x(),
                        t.Values.count("lat") ? ToNumber(t.Values.at("lat"), "lat", -90, 90) : quake.Epicentre.y());
  r.Intensity = t.Values.count("int") ? t.Values.at("int") : QStringLiteral("不明");
  if (t.Flags.contains("forecast") && t.Flags.contains("warning"))
    throw TParseError{QStringLiteral("a report is a forecast or a warning, not both")};
  // A report with neither word counts as a forecast.
  r.Warning = t.Flags.contains("warning");
  r.Final = t.Flags.contains("final");
  r.Cancel = t.Flags.contains("cancel");
  r.Training = t.Flags.contains("training");
  return r;
}

void ParseStations(const QStringList& words, TSimRoughness& r) {
  const TTokens t = Tokenize(words, {"absent", "outage"}, {});
  // A key not given leaves the field as it was, so several lines of the same kind add up and a
  // later value replaces an earlier one.
  if (t.Values.count("absent")) r.AbsentPercent = ToNumber(t.Values.at("absent"), "absent", 0, 100);
  if (t.Values.count("outage")) r.OutagePercent = ToNumber(t.Values.at("outage"), "outage", 0, 100);
}

void ParsePublish(const QStringList& words, TSimRoughness& r) {
  const TTokens t = Tokenize(words, {"jitter", "missing"}, {});
  if (t.Values.count("jitter")) r.JitterMs = int(ToNumber(t.Values.at("jitter"), "jitter", 0, 60000));
  if (t.Values.count("missing")) r.MissingPercent = ToNumber(t.Values.at("missing"), "missing", 0, 100);
}

void ParseClock(const QStringList& words, TSimRoughness& r) {
  const TTokens t = Tokenize(words, {"offset", "drift"}, {});
  // The limits are one day either way, 86,400,000 ms.
  if (t.Values.count("offset")) r.ClockOffsetMs = int64_t(ToNumber(t.Values.at("offset"), "offset", -864e5, 864e5));
  if (t.Values.count("drift")) r.ClockDriftMsPerMin = ToNumber(t.Values.at("drift"), "drift", -60000, 60000);
}

}  // namespace

std::optional<TSimScenario> ParseSimScenario(const QString& text, QString* error) {
  TSimScenario s;
  bool quiet = false;
  int lineNo = 0;
  try {
    for (QString line : text.split(QLatin1Char('\n'))) {
      // Counted before blank and comment lines are skipped, so the number in an error is the
      // line's place in the text.
      ++lineNo;
      // A "#" starts a comment wherever it stands, even inside a name.
      const int hash = line.indexOf(QLatin1Char('#'));
      if (hash >= 0) line.truncate(hash);
      line = line.trimmed();
      if (line.isEmpty()) continue;
      const int colon = line.indexOf(QLatin1Char(':'));
      const QString key = (colon < 0 ? line : line.left(colon)).trimmed().toLower();
      const QString rest = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
      const QStringList words = rest.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
      if (key == QLatin1String("name")) {
        s.Name = rest;
      } else if (key == QLatin1String("duration")) {
        s.DurationSec = ToNumber(rest, "duration", 1, 1e7);
      } else if (key == QLatin1String("repeat")) {
        s.RepeatSec = ToNumber(rest, "repeat", 0, 1e7);
      } else if (key == QLatin1String("quiet")) {
        quiet = true;
      } else if (key == QLatin1String("quake")) {
        s.Quakes.push_back(ParseQuake(words));
      } else if (key == QLatin1String("report")) {
        if (s.Quakes.empty()) throw TParseError{QStringLiteral("report before quake")};
        TSimQuake& quake = s.Quakes.back();
        TSimReport r = ParseReport(words, quake);
        if (!quake.Reports.empty()) {
          const TSimReport& last = quake.Reports.back();
          if (last.Final || last.Cancel) throw TParseError{QStringLiteral("report after the final one")};
          // A cancellation may repeat the last number: after report 3, a cancel numbered 3 is
          // accepted, while another plain 3 or any 2 is refused. Gaps are allowed.
          if (r.Number < last.Number || (r.Number == last.Number && !r.Cancel))
            throw TParseError{QStringLiteral("report numbers must grow")};
          if (r.AfterOriginSec < last.AfterOriginSec) throw TParseError{QStringLiteral("report times must not go back")};
        }
        quake.Reports.push_back(r);
      } else if (key == QLatin1String("stations")) {
        ParseStations(words, s.Roughness);
      } else if (key == QLatin1String("publish")) {
        ParsePublish(words, s.Roughness);
      } else if (key == QLatin1String("clock")) {
        ParseClock(words, s.Roughness);
      } else {
        throw TParseError{QStringLiteral("unknown statement \"%1\"").arg(key)};
      }
    }
    lineNo = 0;  // the faults below belong to the whole file
    if (quiet && !s.Quakes.empty()) throw TParseError{QStringLiteral("a quiet scenario has no quake")};
    std::set<int64_t> firstReports;  // whole seconds after the start: the report id
    for (const TSimQuake& q : s.Quakes) {
      // An origin equal to the period is refused too: with repeat 600 it must be below 600. Repeat
      // 0 skips the check.
      if (s.RepeatSec > 0 && q.OriginSec >= s.RepeatSec)
        throw TParseError{QStringLiteral("the origin must lie inside the repeat period")};
      if (q.Reports.empty()) continue;
      // Origin 10.4 with a first report at 5.3 gives 15.7, and origin 12 with one at 3.1 gives
      // 15.1; both fall in second 15 and are refused.
      const int64_t first = int64_t(std::floor(q.OriginSec + q.Reports.front().AfterOriginSec));
      if (!firstReports.insert(first).second)
        throw TParseError{QStringLiteral("two earthquakes have their first report in the same second")};
    }
  } catch (const TParseError& e) {
    if (error) *error = lineNo > 0 ? QStringLiteral("line %1: %2").arg(lineNo).arg(e.Text) : e.Text;
    return std::nullopt;
  }
  return s;
}

std::optional<TSimScenario> LoadSimScenario(const QString& path, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("cannot read %1: %2").arg(path, f.errorString());
    return std::nullopt;
  }
  // The file is read without newline conversion; the carriage return of a Windows line end goes
  // when the parser trims the line.
  return ParseSimScenario(QString::fromUtf8(f.readAll()), error);
}
