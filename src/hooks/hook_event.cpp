/*
 * Turns a hook event into the forms an action reads, and builds events for history entries and
 * test runs. HookFields decides the keys and values; HookJson and HookEnvironment both walk its
 * list, so a field added there reaches both forms. A missing value travels between them as an
 * invalid QVariant. The kind names and captions come from a table indexed by the enum value.
 */
#include "hook_event.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <cmath>

#include "common/globals.h"

namespace {
struct TKindText {
  const char* Name;
  const char* Caption;
};
// The rows must stay in THookKind order. A missing row would still compile and leave null pointers
// at the end of the table.
constexpr TKindText KindTexts[HookKindCount] = {
    {"eew.first", "緊急地震速報 第1報"},     {"eew.update", "緊急地震速報 続報"},
    {"eew.warning", "緊急地震速報 警報発表"}, {"eew.final", "緊急地震速報 最終報"},
    {"eew.cancelled", "緊急地震速報 取消"},   {"shaking.start", "揺れの検知 開始"},
    {"shaking.end", "揺れの検知 終了"},       {"history.new", "地震履歴 新着"},
    {"training.started", "訓練 開始"},
};

// The offset is appended as text without any conversion, so t must already hold Japan time. A zero
// time becomes "none".
QVariant TimeValue(TDateTime t) {
  if (t.IsZero()) return {};
  return t.ToString(QStringLiteral("yyyy-MM-ddThh:mm:ss")) + QStringLiteral("+09:00");
}
QVariant TextValue(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }
// One decimal, as the panel shows it.
QVariant Decimal(std::optional<float> v) { return v ? QVariant(std::round(double(*v) * 10) / 10) : QVariant(); }
}  // namespace

// The kind is used as an index without a range check, so it must be below HookKindCount.
QString HookKindName(THookKind kind) { return QString::fromLatin1(KindTexts[kind].Name); }
QString HookKindCaption(THookKind kind) { return QString::fromUtf8(KindTexts[kind].Caption); }

std::optional<THookKind> HookKindFromName(const QString& name) {
  for (int i = 0; i < HookKindCount; ++i)
    if (name == QLatin1String(KindTexts[i].Name)) return THookKind(i);
  return std::nullopt;
}

std::vector<std::pair<QString, QVariant>> HookFields(const THookEvent& e) {
  // Relies on the enum order: hkEEWFirst to hkEEWCancelled are 0 to 4, while hkTrainingStart is 8
  // and has to be named. A new early-warning kind belongs before hkEEWCancelled.
  const bool eew = e.Kind <= hkEEWCancelled || e.Kind == hkTrainingStart;
  // For shaking and history events the defaults 0 and false would look like real report data, so
  // they are sent as "none".
  auto eewOnly = [eew](QVariant v) { return eew ? v : QVariant(); };
  return {
      {QStringLiteral("event"), HookKindName(e.Kind)},
      {QStringLiteral("time"), TimeValue(e.Time)},
      {QStringLiteral("is_training"), e.IsTraining},
      {QStringLiteral("report_id"), TextValue(e.ReportID)},
      {QStringLiteral("report_no"), eewOnly(e.ReportNo)},
      {QStringLiteral("is_warning"), eewOnly(e.IsWarning)},
      {QStringLiteral("is_final"), eewOnly(e.IsFinal)},
      {QStringLiteral("is_cancel"), eewOnly(e.IsCancel)},
      {QStringLiteral("occur_time"), TimeValue(e.OccurTime)},
      {QStringLiteral("magnitude"), Decimal(e.Magnitude)},
      {QStringLiteral("epicenter"), TextValue(e.Epicenter)},
      {QStringLiteral("latitude"), e.EpicenterAt ? QVariant(e.EpicenterAt->y()) : QVariant()},
      {QStringLiteral("longitude"), e.EpicenterAt ? QVariant(e.EpicenterAt->x()) : QVariant()},
      {QStringLiteral("depth"), TextValue(e.Depth)},
      {QStringLiteral("max_intensity"), TextValue(e.MaxIntensity)},
      {QStringLiteral("est_intensity"), Decimal(e.EstIntensity)},
      {QStringLiteral("seconds_to_s"), e.SecondsToS ? QVariant(*e.SecondsToS) : QVariant()},
      {QStringLiteral("summary"), TextValue(e.Summary)},
  };
}

QByteArray HookJson(const THookEvent& event) {
  QJsonObject o;
  // fromVariant turns an invalid QVariant into null, so the key stays in the document.
  for (const auto& [key, value] : HookFields(event)) o.insert(key, QJsonValue::fromVariant(value));
  // QJsonObject sorts its keys; the order of the fields does not matter to a reader.
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QStringList HookEnvironment(const THookEvent& event) {
  QStringList env;
  for (const auto& [key, value] : HookFields(event)) {
    QString text;
    // Booleans are caught first because the conversion below would write "true" and "false".
    if (value.typeId() == QMetaType::Bool)
      text = value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    else if (value.isValid())
      text = QJsonValue::fromVariant(value).toVariant().toString();
    env << QStringLiteral("SORIVA_") + key.toUpper() + QLatin1Char('=') + text;
  }
  return env;
}

THookEvent HistoryHookEvent(const TEqHistRec& rec, const QString& summary) {
  THookEvent e;
  e.Kind = hkHistoryEntry;
  e.Time = CorrectedNow();
  e.OccurTime = rec.OccurDateTime;
  // Text that is not a number leaves Magnitude empty instead of reporting 0.
  bool ok = false;
  const float magnitude = rec.Magnitude.toFloat(&ok);
  if (ok) e.Magnitude = magnitude;
  e.Epicenter = rec.EpiCenterName;
  if (!rec.EpiCenterPos.isNull()) e.EpicenterAt = rec.EpiCenterPos;
  e.Depth = rec.Depth;
  e.Summary = summary;
  return e;
}

// Fills in only what suits the kind: shaking start has just a time, shaking end adds a summary, a
// history entry has the earthquake but no report data, and the other kinds get everything except a
// summary.
THookEvent SampleHookEvent(THookKind kind) {
  THookEvent e;
  e.Kind = kind;
  e.Time = CorrectedNow();
  if (kind == hkShakingStart) return e;
  if (kind == hkShakingEnd) {
    e.Summary = QStringLiteral("12:00:00>>12:00:40-宮城県:25.1gal,岩手県:12.0gal");
    return e;
  }
  e.OccurTime = e.Time - std::chrono::seconds(8);
  e.Magnitude = 6.2f;
  e.Epicenter = QStringLiteral("三陸沖");
  e.EpicenterAt = QPointF(143.0, 38.1);
  e.Depth = QStringLiteral("10km");
  e.MaxIntensity = QStringLiteral("5弱");
  if (kind == hkHistoryEntry) {
    e.Summary = QStringLiteral("三陸沖 M6.2 深さ10km");
    return e;
  }
  e.IsTraining = kind == hkTrainingStart;
  e.ReportID = QStringLiteral("20200101120000");
  e.ReportNo = kind == hkEEWFirst || kind == hkTrainingStart ? 1 : 5;
  e.IsWarning = kind == hkEEWWarning;
  e.IsFinal = kind == hkEEWFinal;
  e.IsCancel = kind == hkEEWCancelled;
  e.EstIntensity = 3.4f;
  e.SecondsToS = 21;
  return e;
}
