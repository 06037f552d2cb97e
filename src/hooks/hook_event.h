#pragma once
// THookEvent: one event that the user's hooks can act on (an early-warning report, a detected
// shaking, a new history entry, a training start), and the two forms an action receives it in:
// a JSON document and SORIVA_* environment variables. Both come from one field list, so they
// always carry the same fields; a field that an event does not have is null in the JSON and an
// empty variable.

#include <QByteArray>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "common/date_time.h"
#include "common/records.h"

enum THookKind : uint8_t {
  hkEEWFirst,       // first report of an earthquake
  hkEEWUpdate,      // a later report
  hkEEWWarning,     // a report turned the forecast into a warning (or the first is a warning)
  hkEEWFinal,       // the final report
  hkEEWCancelled,   // the earthquake was cancelled
  hkShakingStart,   // the reaction analysis detected shaking
  hkShakingEnd,     // the shaking episode ended (with its summary)
  hkHistoryEntry,   // a new entry in the earthquake history
  hkTrainingStart,  // the first report of a training earthquake
};
constexpr int HookKindCount = 9;

// "eew.first" …: the value of SORIVA_EVENT and of "event" in the JSON.
QString HookKindName(THookKind kind);
// The caption on the settings page.
QString HookKindCaption(THookKind kind);
std::optional<THookKind> HookKindFromName(const QString& name);

struct THookEvent {
  THookKind Kind = hkEEWFirst;
  TDateTime Time;  // when the event happened (corrected clock)
  bool IsTraining = false;
  // Early warning.
  QString ReportID;
  int ReportNo = 0;
  bool IsWarning = false;
  bool IsFinal = false;
  bool IsCancel = false;
  TDateTime OccurTime;
  std::optional<float> Magnitude;
  QString Epicenter;                 // name
  std::optional<QPointF> EpicenterAt;  // x longitude, y latitude
  QString Depth;
  QString MaxIntensity;               // the estimated maximum intensity, as sent
  std::optional<float> EstIntensity;  // estimated at home
  std::optional<int> SecondsToS;      // until the S wave reaches home; negative when it has passed
  // Shaking end and history entry.
  QString Summary;
};

// The fields of an event in order, as (json key, value); an invalid QVariant is "none".
std::vector<std::pair<QString, QVariant>> HookFields(const THookEvent& event);
// The JSON document (compact, UTF-8).
QByteArray HookJson(const THookEvent& event);
// "SORIVA_<KEY>=value" for every field: booleans 1/0, numbers as in the JSON, none empty.
QStringList HookEnvironment(const THookEvent& event);
// The event of a new history entry; summary: its one-line text.
THookEvent HistoryHookEvent(const TEqHistRec& rec, const QString& summary);
// An event of that kind with made-up values, for the settings page's test button.
THookEvent SampleHookEvent(THookKind kind);
