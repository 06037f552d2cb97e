/*
 * Plays recorded earthquakes through TTrainingDrill on a fake clock and checks what reaches the
 * TEEWQueue. Start plans an earthquake's reports against the moment of the click, and repeated
 * Tick calls then put the due ones on the queue, which the drill obtains through a callback.
 * RunDrill stands in for the page's timer: it ticks, drains the queue and moves the clock until
 * Processing turns false. The last test lets a real TEEWCtrl take the records instead and reads
 * the log it leaves.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "common/clock.h"
#include "common/globals.h"
#include "common/log.h"
#include "eew/eew_ctrl.h"
#include "geo/geodesy.h"
#include "support/test_paths.h"
#include "training/training_drill.h"
#include "training_test_support.h"

using namespace std::chrono_literals;

namespace {
// The 400 ms make truncation visible: an origin cut to the second is 11:00:00.000, while due times
// keep the fraction.
const TDateTime ClickTime = TDateTime::Encode(2026, 12, 15, 11, 0, 0, 400);

struct TSent {
  TDateTime At;  // corrected time of the tick that sent it
  PEEWRec Rec;
};

// Ticks every 100 ms like the page's timer until the drill ends (at most limit).
std::vector<TSent> RunDrill(TFakeClock& clock, TTrainingDrill& drill, TEEWQueue& queue, std::chrono::seconds limit = 400s) {
  std::vector<TSent> sent;
  // The limit keeps a drill that does not end from hanging the test; 400 s leaves room above the
  // 320 s a report may lie after its origin.
  for (auto passed = 0ms; drill.Processing() && passed < limit; passed += 100ms) {
    // Tick comes before Advance, so a report with delay 0 leaves at the click itself.
    drill.Tick();
    while (PEEWRec rec = queue.Pop()) sent.push_back({CorrectedNow(), std::move(rec)});
    clock.Advance(100ms);
  }
  return sent;
}

PMainListRec Quake(const std::vector<int>& delays, const QString& id = QStringLiteral("Q")) {
  TEEWDataRead read = ReadData(QuakeText(id, "2020/05/01-10:00:00", 288, 6.0, "5-", delays));
  EXPECT_TRUE(read.Ok()) << read.Error.toStdString();
  return std::move(read.Earthquakes.at(0));
}

// Works from a destructor because a failed ASSERT leaves the test body early, and a leftover
// offset would shift the corrected time of later tests.
struct ResetTimeOffset {
  ~ResetTimeOffset() { TimeOffsetMs = 0; }
};
}  // namespace

TEST(TrainingDrill, EachReportIsSentAtTheClickPlusItsOriginalDelayMarkedTraining) {
  TEEWDataRead read = ReadEEWDataFile(ShippedEEWData(), Epicenters());
  ASSERT_TRUE(read.Ok());
  for (const PMainListRec& eq : read.Earthquakes) {
    TScopedFakeClock clock(ClickTime);
    TEEWQueue queue;
    TTrainingDrill drill([&] { return &queue; });
    ASSERT_EQ(drill.Start(*eq), dsRunning);
    const std::vector<TSent> sent = RunDrill(*clock, drill, queue);
    EXPECT_EQ(drill.State(), dsFinished);
    ASSERT_EQ(sent.size(), eq->FReports.size()) << eq->ID.toStdString();
    for (size_t i = 0; i < sent.size(); ++i) {
      const TReportRec& report = eq->FReports[i];
      const TEEWRec& r = *sent[i].Rec;
      // Example: a report 27 s after its origin is due at 11:00:27.400, leaves before 11:00:27.500
      // and carries DateTime 11:00:27.
      const TDateTime due = ClickTime + (report.DateTime - eq->EqTime);
      EXPECT_GE(sent[i].At, due) << i;
      EXPECT_LT(sent[i].At, due + 100ms) << i;
      EXPECT_TRUE(r.IsTraining);
      EXPECT_EQ(r.ReportID, eq->ID);
      EXPECT_EQ(r.ReportNo, int(i) + 1);
      EXPECT_EQ(r.IsFinal, i + 1 == sent.size());
      EXPECT_FALSE(r.IsCancel);
      EXPECT_EQ(r.IsAlert, report.Flag);
      EXPECT_EQ(r.OccurTime, ClickTime.TruncSecond()) << "the origin lies in the second before the click";
      EXPECT_EQ(r.DateTime, due.TruncSecond());
      EXPECT_EQ(r.ReportTime, sent[i].At - 300ms);
      EXPECT_EQ(r.EpicenterName, eq->EpicenterName);
      EXPECT_EQ(r.EpicenterCoder, eq->FEpicenter);
      EXPECT_EQ(r.Epicenter, report.LonLat);
      EXPECT_FLOAT_EQ(r.Magunitude, report.Magnitude);
      // Depth comes from the report, not from the earthquake's line: the first shipped earthquake
      // lists 24km, yet its reports go out with 10km.
      EXPECT_EQ(r.Depth, "10km");
      EXPECT_EQ(r.MaxShindo, report.FMaxShindo);
    }
  }
}

// Start judges the whole earthquake before sending, so one late report refuses all of it. 320 s is
// still admitted, 321 s is not.
TEST(TrainingDrill, AReportMoreThan320SecondsAfterOriginRefusesTheStart) {
  const struct {
    std::vector<int> delays;
    TDrillState state;
    // Number of the offending report, counted from 1: {5, 321} gives 2 and {400, 5} gives 1. An
    // earthquake without reports is refused with 0.
    int refused;
  } cases[] = {
      {{5, 320}, dsRunning, 0},
      {{5, 321}, dsRefused, 2},
      {{400, 5}, dsRefused, 1},
      {{}, dsRefused, 0},
  };
  for (const auto& c : cases) {
    TScopedFakeClock clock(ClickTime);
    TEEWQueue queue;
    TTrainingDrill drill([&] { return &queue; });
    const PMainListRec eq = Quake(c.delays);
    EXPECT_EQ(drill.Start(*eq), c.state) << c.delays.size();
    EXPECT_EQ(drill.RefusedReport(), c.refused);
    const std::vector<TSent> sent = RunDrill(*clock, drill, queue);
    EXPECT_EQ(sent.size(), c.state == dsRunning ? c.delays.size() : 0u);
  }
}

TEST(TrainingDrill, PlansAndSendsOnTheCorrectedClock) {
  ResetTimeOffset reset;
  TimeOffsetMs = 30'000;  // the machine's clock runs 30 s ahead
  // Corrected time is the clock less the offset, so 11:00:30.400 on the machine is again
  // ClickTime.
  TScopedFakeClock clock(ClickTime + 30s);
  TEEWQueue queue;
  TTrainingDrill drill([&] { return &queue; });
  const PMainListRec eq = Quake({5});
  ASSERT_EQ(drill.Start(*eq), dsRunning);
  // 4.9 s and then 0.1 s meet the due moment exactly: a report goes out when the clock equals it,
  // not only after it has passed.
  clock->Advance(4900ms);
  EXPECT_EQ(drill.Tick(), 0) << "not due before 5 s on the corrected clock";
  clock->Advance(100ms);
  EXPECT_EQ(drill.Tick(), 1);
  const PEEWRec rec = queue.Pop();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->OccurTime, ClickTime.TruncSecond());
  EXPECT_EQ(rec->ReportTime, ClickTime + 5s - 300ms);
}

TEST(TrainingDrill, FieldsHoldingCommasGoOutWhole) {
  TScopedFakeClock clock(ClickTime);
  TEEWQueue queue;
  TTrainingDrill drill([&] { return &queue; });
  // The quotes belong to the file format and are gone from the parsed ID, while the commas stay.
  // Delay 0 makes the single report due without moving the clock.
  const PMainListRec eq = Quake({0}, QStringLiteral("\"2011,03,11\""));
  ASSERT_EQ(eq->ID, "2011,03,11");
  ASSERT_EQ(drill.Start(*eq), dsRunning);
  drill.Tick();
  const PEEWRec rec = queue.Pop();
  ASSERT_TRUE(rec);
  EXPECT_EQ(rec->ReportID, "2011,03,11");
  EXPECT_EQ(rec->ReportNo, 1);
  EXPECT_TRUE(rec->IsFinal);
  EXPECT_EQ(rec->OccurTime, ClickTime.TruncSecond());
  EXPECT_EQ(rec->EpicenterName, "三陸沖");
  EXPECT_EQ(rec->MaxShindo, "5弱");
}

TEST(TrainingDrill, SendingStopsWhenTheEarlyWarningGoesOff) {
  TScopedFakeClock clock(ClickTime);
  auto first = std::make_unique<TEEWQueue>();
  TEEWQueue* current = first.get();
  // The callback reads current anew whenever the drill asks, so changing the pointer acts like
  // switching the early warning off and on.
  TTrainingDrill drill([&] { return current; });
  const PMainListRec eq = Quake({1, 2, 3, 4});
  ASSERT_EQ(drill.Start(*eq), dsRunning);
  clock->Advance(1s);
  EXPECT_EQ(drill.Tick(), 1);
  // The early warning goes off: its queue goes with it.
  current = nullptr;
  // The pointer is cleared first, since the callback must not hand out a destroyed queue.
  first.reset();
  EXPECT_EQ(drill.Tick(), 0);
  EXPECT_EQ(drill.State(), dsStopped) << "at once, not when the next report is due";
  // Switched on again, it gets nothing of the broken-off exercise.
  TEEWQueue again;
  current = &again;
  clock->Advance(5s);
  EXPECT_EQ(drill.Tick(), 0);
  EXPECT_EQ(again.Count(), 0);
  EXPECT_EQ(drill.Sent(), 1);

  // A queue closed by its controller's end stops it the same way.
  ASSERT_EQ(drill.Start(*eq), dsRunning);
  // Here the callback still returns a queue, so the drill has to notice the closing itself,
  // although its first report is due at the next tick.
  again.Close();
  clock->Advance(1s);
  EXPECT_EQ(drill.Tick(), 0);
  EXPECT_EQ(drill.State(), dsStopped);

  // Off from the start: nothing is planned.
  current = nullptr;
  EXPECT_EQ(drill.Start(*eq), dsNoQueue);
  EXPECT_EQ(drill.Total(), 0);
}

TEST(TrainingDrill, OnlyOneExerciseRunsAtATime) {
  TScopedFakeClock clock(ClickTime);
  TEEWQueue queue;
  TTrainingDrill drill([&] { return &queue; });
  const PMainListRec a = Quake({1, 2}, QStringLiteral("A"));
  const PMainListRec b = Quake({1}, QStringLiteral("B"));
  ASSERT_EQ(drill.Start(*a), dsRunning);
  // dsRunning describes the exercise already under way, not acceptance of B. Count and id tell
  // them apart: A has two reports, B has one.
  EXPECT_EQ(drill.Start(*b), dsRunning);
  const std::vector<TSent> sent = RunDrill(*clock, drill, queue);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].Rec->ReportID, "A");
}

// The 2011 exercise through the real controller: every report is accepted and dumped to EEW.log as
// a training report, and the warning mode is on while it runs.
TEST(TrainingDrill, The2011DrillThroughTheControllerEndsInEEWLogBlocksMarkedTraining) {
  TEEWDataRead read = ReadEEWDataFile(ShippedEEWData(), Epicenters());
  ASSERT_TRUE(read.Ok());
  const TMainListRec& tohoku = *read.Earthquakes[0];
  QTemporaryDir folder;
  TScopedFakeClock clock(ClickTime);
  EventState = 0;
  SetUserLocation({QPointF(140.87, 38.27), 1.0f});  // Sendai
  {
    // Declaration order matters: at the end of the block the drill goes first, then the controller
    // its callback refers to, then the log.
    auto log = std::make_unique<TLog>(folder.path());
    TEEWCtrlConfig config;
    TEEWCtrl ctrl(std::move(config));
    TTrainingDrill drill([&] { return &ctrl.Queue(); });
    ASSERT_EQ(drill.Start(tohoku), dsRunning);
    bool modeSeen = false, trainingSeen = false;
    // RunDrill would pop the records itself, so the loop is written out: Tick queues a report and
    // Round lets the controller take it in the same step.
    for (auto passed = 0ms; drill.Processing() && passed < 400s; passed += 100ms) {
      drill.Tick();
      ctrl.Round();
      modeSeen = modeSeen || ctrl.ModeOn();
      for (const auto& eq : ctrl.Earthquakes()) trainingSeen = trainingSeen || eq->IsTraining();
      clock->Advance(100ms);
    }
    EXPECT_EQ(drill.State(), dsFinished);
    EXPECT_TRUE(modeSeen);
    EXPECT_TRUE(trainingSeen);
    ASSERT_EQ(ctrl.Earthquakes().size(), 1u);
    EXPECT_EQ(ctrl.Earthquakes()[0]->LastReportNo(), 15);
  }  // the log writes every queued line as it goes
  EventState = 0;

  const QString text = ReadText(QDir(folder.path()).filePath(LogFileName(ltEEW)));
  QStringList blocks = text.split(QStringLiteral("-------------\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(blocks.size(), 15) << text.toStdString();
  for (int i = 0; i < blocks.size(); ++i) {
    EXPECT_TRUE(blocks[i].contains(QStringLiteral("IsTraining=true\r\n"))) << blocks[i].toStdString();
    EXPECT_TRUE(blocks[i].contains(QStringLiteral("ReportID=20110311144640\r\n")));
    EXPECT_TRUE(blocks[i].contains(QStringLiteral("ReportNo=%1\r\n").arg(i + 1)));
    EXPECT_TRUE(blocks[i].contains(QStringLiteral("IsFinal=%1\r\n").arg(i == 14 ? "true" : "false")));
    EXPECT_TRUE(blocks[i].contains(QStringLiteral("OccurTime=2026/12/15 11:00:00\r\n")));
    EXPECT_TRUE(blocks[i].contains(QStringLiteral("EpicenterName=三陸沖\r\n")));
  }
  EXPECT_TRUE(blocks[14].contains(QStringLiteral("MaxShindo=6弱\r\n")));
  // The last report's magnitude, not the 9.0 of the earthquake's own line.
  EXPECT_TRUE(blocks[14].contains(QStringLiteral("Magunitude=8.1\r\n")));
}
