/*
 * Checks what a hook is told about an event and how hook actions are stored and validated. An
 * event is turned into environment variables and into JSON, and the tests compare both with one
 * table of expected texts, so the two forms cannot drift apart. Further tests take kind names and
 * action lists through their text form and back, try incomplete actions, and build an event from a
 * history record.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>

#include "hooks/hook_action.h"
#include "hooks/hook_event.h"
#include "support/log_capture.h"

namespace {
// Finds one variable in a list of NAME=value texts. The equals sign is part of the search, so a
// longer name with the same beginning does not match. A variable that is absent gives "<missing>",
// which keeps it apart from one that is present but empty.
QString Env(const QStringList& env, const QString& name) {
  for (const QString& pair : env)
    if (pair.startsWith(name + QLatin1Char('='))) return pair.mid(name.size() + 1);
  return QStringLiteral("<missing>");
}

// An earthquake warning with its fields filled in; the tests change only what sets a case apart.
// The magnitude 7.94 and the intensity 4.26 have a second decimal on purpose: they must come out
// as 7.9 and 4.3.
THookEvent Warning(THookKind kind) {
  THookEvent e;
  e.Kind = kind;
  e.Time = TDateTime::Encode(2011, 3, 11, 14, 46, 58);
  e.OccurTime = TDateTime::Encode(2011, 3, 11, 14, 46, 18);
  e.ReportID = QStringLiteral("20110311144640");
  e.ReportNo = 4;
  e.IsWarning = true;
  e.Magnitude = 7.94f;
  e.Epicenter = QStringLiteral("三陸沖");
  e.EpicenterAt = QPointF(142.7, 38.0);
  e.Depth = QStringLiteral("10km");
  e.MaxIntensity = QStringLiteral("5強");
  e.EstIntensity = 4.26f;
  e.SecondsToS = 21;
  return e;
}
}  // namespace

// Every kind: the same fields in the JSON and the environment; what an event lacks is null / empty.
TEST(HookEvent, JsonAndEnvironmentOfEveryKind) {
  THookEvent cancelled = Warning(hkEEWCancelled);
  cancelled.IsCancel = true;
  cancelled.IsWarning = false;
  THookEvent final = Warning(hkEEWFinal);
  final.IsFinal = true;
  THookEvent training = Warning(hkTrainingStart);
  training.IsTraining = true;
  training.ReportNo = 1;
  // Only the kind and the time are set, so the fields left at their defaults must come out empty,
  // not as 0.
  THookEvent shakingStart;
  shakingStart.Kind = hkShakingStart;
  shakingStart.Time = TDateTime::Encode(2011, 3, 11, 14, 47, 0);
  THookEvent shakingEnd = shakingStart;
  shakingEnd.Kind = hkShakingEnd;
  shakingEnd.Summary = QStringLiteral("14:47:00>>14:52:11-宮城県:812.1gal");
  THookEvent history;
  history.Kind = hkHistoryEntry;
  history.OccurTime = TDateTime::Encode(2011, 3, 11, 14, 46, 0);
  history.Magnitude = 9.0f;
  history.Epicenter = QStringLiteral("三陸沖");
  history.MaxIntensity = QStringLiteral("7");
  history.Summary = QStringLiteral("03/11 14:46 三陸沖 M9.0 深さ24km");

  const struct {
    THookEvent event;
    // SORIVA_EVENT, IS_TRAINING, REPORT_NO, IS_WARNING, IS_FINAL, IS_CANCEL, MAGNITUDE, EST_INTENSITY,
    // SECONDS_TO_S, MAX_INTENSITY, SUMMARY
    QStringList env;
  } cases[] = {
      {Warning(hkEEWFirst), {"eew.first", "0", "4", "1", "0", "0", "7.9", "4.3", "21", "5強", ""}},
      {Warning(hkEEWUpdate), {"eew.update", "0", "4", "1", "0", "0", "7.9", "4.3", "21", "5強", ""}},
      {Warning(hkEEWWarning), {"eew.warning", "0", "4", "1", "0", "0", "7.9", "4.3", "21", "5強", ""}},
      {final, {"eew.final", "0", "4", "1", "1", "0", "7.9", "4.3", "21", "5強", ""}},
      {cancelled, {"eew.cancelled", "0", "4", "0", "0", "1", "7.9", "4.3", "21", "5強", ""}},
      {training, {"training.started", "1", "1", "1", "0", "0", "7.9", "4.3", "21", "5強", ""}},
      {shakingStart, {"shaking.start", "0", "", "", "", "", "", "", "", "", ""}},
      {shakingEnd, {"shaking.end", "0", "", "", "", "", "", "", "", "", "14:47:00>>14:52:11-宮城県:812.1gal"}},
      {history, {"history.new", "0", "", "", "", "", "9", "", "", "7", "03/11 14:46 三陸沖 M9.0 深さ24km"}},
  };
  // Same order as the env column of the table, since both are read with the same index.
  const QStringList names = {"EVENT",     "IS_TRAINING", "REPORT_NO",     "IS_WARNING", "IS_FINAL",     "IS_CANCEL",
                             "MAGNITUDE", "EST_INTENSITY", "SECONDS_TO_S", "MAX_INTENSITY", "SUMMARY"};
  for (const auto& c : cases) {
    const QStringList env = HookEnvironment(c.event);
    const QJsonObject json = QJsonDocument::fromJson(HookJson(c.event)).object();
    SCOPED_TRACE(HookKindName(c.event.Kind).toStdString());
    // Equal sizes also catch a field that was added to only one of the two forms, even if it is
    // not in names.
    EXPECT_EQ(env.size(), json.size());
    for (int i = 0; i < names.size(); ++i) {
      // The names differ only in case and prefix: REPORT_NO is report_no in the JSON and
      // SORIVA_REPORT_NO in the environment.
      const QString key = names[i].toLower();
      EXPECT_EQ(Env(env, QStringLiteral("SORIVA_") + names[i].toUpper()), c.env[i]) << key.toStdString();
      const QJsonValue value = json.value(key);
      // Undefined means that the key is absent. A field without a value must still be there as
      // null or empty.
      ASSERT_FALSE(value.isUndefined()) << key.toStdString();
      // Booleans are true or false in the JSON but 1 or 0 in the environment. Other values are
      // compared as text, so a float widened to 7.900000095 would not match 7.9.
      if (c.env[i].isEmpty())
        EXPECT_TRUE(value.isNull() || value.toString().isEmpty()) << key.toStdString();
      else if (value.isBool())
        EXPECT_EQ(value.toBool(), c.env[i] == QLatin1String("1")) << key.toStdString();
      else
        EXPECT_EQ(value.toVariant().toString(), c.env[i]) << key.toStdString();
    }
  }
  // Times carry the zone, so a reader anywhere gets them right.
  EXPECT_EQ(Env(HookEnvironment(Warning(hkEEWFirst)), "SORIVA_OCCUR_TIME"), "2011-03-11T14:46:18+09:00");
  EXPECT_EQ(Env(HookEnvironment(Warning(hkEEWFirst)), "SORIVA_EPICENTER"), "三陸沖");
  EXPECT_EQ(Env(HookEnvironment(Warning(hkEEWFirst)), "SORIVA_LATITUDE"), "38");
}

TEST(HookEvent, KindNamesGoBothWays) {
  // Relies on the kinds being numbered from 0 without gaps; a kind without a name of its own would
  // fail here.
  for (int k = 0; k < HookKindCount; ++k) EXPECT_EQ(HookKindFromName(HookKindName(THookKind(k))), THookKind(k));
  EXPECT_FALSE(HookKindFromName(QStringLiteral("eew.other")));
}

TEST(HookAction, ListSurvivesItsFileAndBrokenEntriesAreLogged) {
  THookAction run;
  run.Name = QStringLiteral("lamp");
  run.Path = QStringLiteral("/usr/bin/notify-send");
  // Spaces, Japanese text and a dollar sign must come back unchanged and as one argument.
  run.Arguments = QStringList{"-u", "critical", "地震 $1"};
  run.SetWants(hkEEWFirst, true);
  run.SetWants(hkTrainingStart, true);
  THookAction post;
  post.Name = QStringLiteral("chat");
  post.Type = THookAction::Post;
  post.Url = QStringLiteral("https://example.invalid/hook");
  post.SetWants(hkHistoryEntry, true);
  post.TimeoutSec = 30;
  const THookActions actions{run, post};
  EXPECT_EQ(HookActionsFromJson(HookActionsToJson(actions)), actions);

  TLogCapture log;
  const THookActions read = HookActionsFromJson(
      R"({"actions":[{"name":"x","program":"/bin/true","events":["eew.first","eew.sometime"],"timeout_sec":99999}]})");
  ASSERT_EQ(read.size(), 1u);
  // Kinds has one bit per event kind. The unknown name sets no bit, and the valid one beside it is
  // kept.
  EXPECT_EQ(read[0].Kinds, 1u << hkEEWFirst);
  // 99999 is above the limit, so it is reduced to the maximum and the entry stays usable.
  EXPECT_EQ(read[0].TimeoutSec, THookAction::MaxTimeoutSec);
  EXPECT_TRUE(HookActionsFromJson("{not json").empty());
  // The count covers both reads above: the entry with the unknown event and the text that is not
  // JSON.
  EXPECT_EQ(log.Errors().size(), 2) << log.Errors().join('\n').toStdString();
}

TEST(HookAction, ProblemNamesWhatIsMissing) {
  THookAction a;
  a.SetWants(hkEEWFirst, true);
  EXPECT_FALSE(a.Problem().isEmpty());  // no program
  a.Path = QStringLiteral("/bin/true");
  EXPECT_TRUE(a.Problem().isEmpty());
  // From here the URL decides; the program path set above no longer makes the action complete.
  a.Type = THookAction::Post;
  // In turn: no URL, two schemes that are not HTTP, and an HTTP URL without a host.
  for (const char* url : {"", "ftp://host/x", "file:///etc/passwd", "http://"}) {
    a.Url = QString::fromLatin1(url);
    EXPECT_FALSE(a.Problem().isEmpty()) << url;
  }
  a.Url = QStringLiteral("https://host/x");
  EXPECT_TRUE(a.Problem().isEmpty());
  // A complete action that wants no event would never run, so this counts as a problem too.
  a.Kinds = 0;
  EXPECT_FALSE(a.Problem().isEmpty());
}

// A history entry: the magnitude when it is a number, the epicentre and the one-line text.
TEST(HookEvent, HistoryEntryTakesTheRecordsFields) {
  TEqHistRec rec;
  rec.OccurDateTime = TDateTime::Encode(2011, 3, 11, 14, 46, 0);
  rec.EpiCenterName = QStringLiteral("三陸沖");
  rec.EpiCenterPos = QPointF(142.9, 38.1);
  rec.Depth = QStringLiteral("24km");
  // A magnitude that is not a number leaves the variable present but empty. 9.0 is written as 9,
  // as numbers drop a trailing zero.
  for (const auto& [magnitude, expected] : {std::pair{"9.0", "9"}, {"不明", ""}}) {
    rec.Magnitude = QString::fromUtf8(magnitude);
    const QStringList env = HookEnvironment(HistoryHookEvent(rec, QStringLiteral("text")));
    EXPECT_EQ(Env(env, "SORIVA_EVENT"), "history.new");
    EXPECT_EQ(Env(env, "SORIVA_MAGNITUDE"), QString::fromUtf8(expected));
    EXPECT_EQ(Env(env, "SORIVA_OCCUR_TIME"), "2011-03-11T14:46:00+09:00");
    EXPECT_EQ(Env(env, "SORIVA_LONGITUDE"), "142.9");
    EXPECT_EQ(Env(env, "SORIVA_DEPTH"), "24km");
    EXPECT_EQ(Env(env, "SORIVA_SUMMARY"), "text");
  }
}
