/*
 * Plays reports of one made-up earthquake, as several sources would send them, into TEEWCtrl and
 * checks what survives the merge. A Step becomes a record in FromSource, goes onto the
 * controller's queue and is handled by Round. The result is then read from the captured log, the
 * voice queue and the earthquake's last record. The matching rule and the panel drawing are tested
 * directly, without a controller. Each test holds a TScopedFakeClock while it runs.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QStringList>
#include <vector>

#include "common/clock.h"
#include "common/globals.h"
#include "eew/eew_ctrl.h"
#include "eew/eew_merge.h"
#include "geo/sojihyo.h"
#include "eew_test_support.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace {

const QString Monitor = EEWSourceMonitor;
const QString P2P = EEWSourceName(TEEWRelayKind::P2P);
const QString Wolfx = EEWSourceName(TEEWRelayKind::Wolfx);

// One report as a source sends it. P2P's cancellation carries no earthquake.
struct Step {
  QString source;
  int no;
  bool cancel = false;
  bool final = false;
};

PEEWRec FromSource(const TTestQuake& q, const Step& s) {
  PEEWRec r = Report(q, s.no, s.final, s.cancel, true);
  r->Source = s.source;
  // ReportID stays set, so the cancellation can still be matched by id after its origin is
  // blanked. A Wolfx cancellation keeps its figures.
  if (s.cancel && s.source == P2P) {
    r->OccurTime = TDateTime();
    r->Epicenter = QPointF();
    r->EpicenterName.clear();
    r->Depth.clear();
    r->Magunitude = 0;
    r->MaxShindo = QStringLiteral("不明");
  }
  return r;
}

// "Source#number" of every block written to EEW.log since the last call.
QStringList Logged(TLogCapture& log) {
  QStringList out;
  for (const TLogRec& rec : log.Take()) {
    if (rec.LogType != ltEEW) continue;
    // A block without a Source line yields "-", which shows up as a mismatch instead of being
    // skipped.
    QString source = QStringLiteral("-"), no;
    for (const QString& line : rec.Message1.split(QStringLiteral("\r\n"))) {
      // 7 and 9 are the lengths of the two prefixes, so "Source=X" with "ReportNo=6" gives "X#6".
      if (line.startsWith(QStringLiteral("Source="))) source = line.mid(7);
      if (line.startsWith(QStringLiteral("ReportNo="))) no = line.mid(9);
    }
    out << source + QLatin1Char('#') + no;
  }
  return out;
}

struct MergeCase {
  const char* name;
  std::vector<Step> steps;
  QStringList logged;     // accepted reports, in order
  QString panelSource;    // the source of the report the panel shows
  bool cancelled;
  bool final = false;
};

}  // namespace

TEST(EewMerge, ReportsOfAllSourcesMakeOneEarthquakeTheNewestWinsAndACancellationFromAnyCancels) {
  // In the third case P2P's 4 and 5 come after Monitor's 5 and are dropped, its 6 is accepted, and
  // Monitor's own 6 is then a duplicate. A cancellation or final flag that repeats the current
  // number still takes effect, but adds no log block and leaves the panel with the first source.
  const MergeCase cases[] = {
      {"same report, monitor first", {{Monitor, 4}, {P2P, 4}}, {Monitor + "#4"}, Monitor, false},
      {"same report, relay first", {{Wolfx, 4}, {Monitor, 4}}, {Wolfx + "#4"}, Wolfx, false},
      {"newer report from the slower source",
       {{Monitor, 4}, {Monitor, 5}, {P2P, 4}, {P2P, 5}, {P2P, 6}, {Monitor, 6}},
       {Monitor + "#4", Monitor + "#5", P2P + "#6"},
       P2P,
       false},
      {"older report after a newer one", {{Wolfx, 7}, {Monitor, 6}, {P2P, 5}}, {Wolfx + "#7"}, Wolfx, false},
      {"cancellation from the other source, newer number",
       {{Monitor, 4}, {P2P, 5, true}, {Monitor, 5}},
       {Monitor + "#4", P2P + "#5"},
       P2P,
       true},
      {"cancellation repeating the number, from the other source",
       {{Monitor, 4}, {Wolfx, 4, true}},
       {Monitor + "#4"},
       Monitor,
       true},
      {"final flag from the other source's copy of the latest report",
       {{P2P, 15}, {Wolfx, 15, false, true}, {Monitor, 15, false, true}},
       {P2P + "#15"},
       P2P,
       false,
       true},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TScopedFakeClock clock;
    SetUserLocation({TestHome, 1.0f});
    TLogCapture log;
    // Declared before the controller, which gets a pointer to it, so it is destroyed after the
    // controller.
    TVoiceQueue voice;
    TEEWCtrlConfig config;
    config.Voice = &voice;
    TEEWCtrl ctrl(std::move(config));
    TTestQuake q;
    for (const Step& s : c.steps) {
      ctrl.Queue().Push(FromSource(q, s));
      // One round per push makes the controller meet the reports singly, in the order of the
      // steps.
      ctrl.Round();
    }
    EXPECT_EQ(Logged(log), c.logged);
    // Stops the case here on a wrong count, because the next line indexes the list.
    ASSERT_EQ(ctrl.Earthquakes().size(), 1u);
    const TEqEach& eq = *ctrl.Earthquakes()[0];
    ASSERT_TRUE(eq.LastRec());
    EXPECT_EQ(eq.LastRec()->Source, c.panelSource);
    EXPECT_EQ(eq.Canceled(), c.cancelled);
    // In the final-flag case P2P's accepted copy was sent without the flag, so true here means it
    // was taken over from a later copy.
    EXPECT_EQ(eq.LastRec()->IsFinal, c.final);
    // The earthquake keeps its place whoever cancelled it.
    EXPECT_EQ(eq.Epicenter(), q.Epicenter);
    // One announcement per accepted report; duplicates and older reports are silent.
    EXPECT_EQ(voice.Count(), c.logged.size());
    // A global that outlives the controller, cleared so the next case does not inherit it.
    EventState = 0;
  }
}

// The id decides when the record has one, even against an identical origin. Time and position
// count only when it is empty, and a null position then matches nothing.
TEST(EewMerge, WithoutAnEventIdTheOriginDecides) {
  TScopedFakeClock clock;
  TTestQuake q;
  const PEEWRec last = Report(q, 3);
  struct Case {
    const char* name;
    QString id;
    std::chrono::seconds shift;
    QPointF epicentre;
    bool same;
  };
  // The two time cases bracket the limit: 5 s apart still matches, 6 s does not. Epicentre offsets
  // are in degrees, longitude first.
  const Case cases[] = {
      {"same id", q.Id, 0s, q.Epicenter, true},
      {"other id, same origin", QStringLiteral("20200101115959"), 0s, q.Epicenter, false},
      {"no id, same origin", QString(), 0s, q.Epicenter, true},
      {"no id, 5 s and 50 km apart", QString(), 5s, q.Epicenter + QPointF(0.5, 0.1), true},
      {"no id, 6 s apart", QString(), 6s, q.Epicenter, false},
      {"no id, 200 km apart", QString(), 0s, q.Epicenter + QPointF(2.0, 0), false},
      {"no id, no position", QString(), 0s, QPointF(), false},
  };
  for (const Case& c : cases) {
    PEEWRec rec = Report(q, 4);
    rec->ReportID = c.id;
    // The shift moves the new record's origin to before that of the last report.
    rec->OccurTime = rec->OccurTime - c.shift;
    rec->Epicenter = c.epicentre;
    EXPECT_EQ(SameEarthquake(*rec, *last), c.same) << c.name;
  }
}

// There is no earthquake to cancel, and the record has no origin to make one from, so neither the
// list nor the log may gain an entry.
TEST(EewMerge, ACancellationOfAnUnknownEarthquakeWithoutFiguresIsDropped) {
  TScopedFakeClock clock;
  TLogCapture log;
  TEEWCtrl ctrl(TEEWCtrlConfig{});
  ctrl.Queue().Push(FromSource(TTestQuake{}, {P2P, 2, true}));
  ctrl.Round();
  EXPECT_TRUE(ctrl.Earthquakes().empty());
  EXPECT_TRUE(Logged(log).isEmpty());
}

TEST(EewMerge, ThePanelNamesTheSourceOfItsReportBesideTheEpicentre) {
  TScopedFakeClock clock;
  SetUserLocation({TestHome, 1.0f});
  const auto table = LoadSojihyo();
  // The pixels of the epicentre line's right end, where the source is written.
  auto sourceArea = [&](const QString& source) {
    TEqEach eq(*table, nullptr, nullptr);
    PEEWRec rec = Report(TTestQuake{}, 1);
    rec->Source = source;
    eq.AddReport(std::move(rec), TEEWSettings{});
    QImage panel;
    eq.UpdatePanel2(panel);
    return panel.copy(QRect(110, 76, 46, 14));
  };
  // With an empty source this is the background the other images are compared with.
  const QImage none = sourceArea(QString());
  EXPECT_NE(sourceArea(P2P), none);
  EXPECT_NE(sourceArea(Wolfx), none);
  // Shows that the drawn text depends on the source, not merely that something is drawn.
  EXPECT_NE(sourceArea(P2P), sourceArea(Wolfx));
}
