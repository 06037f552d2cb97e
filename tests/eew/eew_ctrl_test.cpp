#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QStringList>
#include <vector>

#include "common/clock.h"
#include "common/desktop_notifier.h"
#include "common/globals.h"
#include "eew/eew_ctrl.h"
#include "eew_test_support.h"
#include "support/eventually.h"
#include "support/hidpi_check.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace {
const TCircleView Kanto{QRect(480, 380, 300, 350), 2.0f};

struct RecordingSink : TNotificationSink {
  QStringList shown;
  void Show(const QString& title, const QString& body) override { shown << title + QLatin1Char('|') + body; }
};

// Desktop notices recorded for one test.
struct TScopedNotices {
  RecordingSink Sink;
  TDesktopNotifier Notifier{[] { return TDesktopNotifySwitches{}; }, Sink};
  TScopedNotices() { SetDesktopNotifier(&Notifier); }
  ~TScopedNotices() { SetDesktopNotifier(nullptr); }
};

class EewCtrlTest : public testing::Test {
 protected:
  void SetUp() override {
    EventState = 0;
    SetUserLocation({TestHome, 1.0f});
  }
  void TearDown() override { EventState = 0; }

  TEEWCtrlConfig Config() {
    TEEWCtrlConfig c;
    c.Settings = [this] { return settings; };
    c.View = [] { return Kanto; };
    c.Mode.Start = [this](QPointF epicentre, bool visible, const TEEWSettings&) {
      starts.push_back(epicentre);
      EXPECT_TRUE(visible);
    };
    c.Mode.End = [this](const TEEWSettings&) { ++ends; };
    c.Gui = &gui;
    c.Voice = &voice;
    c.Panel = &panel;
    c.Layer = &layer;
    return c;
  }
  // Runs what the controller posted to the GUI thread.
  static void RunPosted() { QCoreApplication::processEvents(); }

  TScopedFakeClock clock;
  std::shared_ptr<const TEEWSettings> settings = std::make_shared<const TEEWSettings>();
  QObject gui;
  TVoiceQueue voice;
  TPublishedImage panel, layer;
  std::vector<QPointF> starts;
  int ends = 0;
};

// The reports dumped to EEW.log since the last call, as "id#number".
std::vector<QString> Dumped(TLogCapture& log) {
  std::vector<QString> out;
  for (const TLogRec& rec : log.Take()) {
    if (rec.LogType != ltEEW) continue;
    QString id, no;
    for (const QString& line : rec.Message1.split("\r\n")) {
      if (line.startsWith("ReportID=")) id = line.mid(9);
      if (line.startsWith("ReportNo=")) no = line.mid(9);
    }
    out.push_back(id + "#" + no);
  }
  return out;
}

// Alpha of the circle layer at a point of the map.
int AlphaAt(const TPublishedImage& layer, QPointF lonLat) {
  const auto image = layer.Get();
  if (!image) return -1;
  const QPoint p = TEqEach::LayerPos(lonLat, Kanto);
  return image->rect().contains(p) ? qAlpha(image->pixel(p)) : -1;
}
}  // namespace

TEST_F(EewCtrlTest, AReportIsAcceptedOnlyWithANumberHigherThanEverySeenAndDumpedOnce) {
  TLogCapture log;
  TEEWCtrl ctrl(Config());
  const TTestQuake q = FarSmall();
  for (int no : {1, 3, 2, 3, 3}) ctrl.Queue().Push(Report(q, no));
  ctrl.Round();
  for (int second = 0; second < 3; ++second) {  // the feed repeats the latest report every second
    clock->Advance(1s);
    ctrl.Queue().Push(Report(q, 3));
    ctrl.Round();
  }
  EXPECT_EQ(Dumped(log), (std::vector<QString>{"FAR#1", "FAR#3"}));
  ASSERT_EQ(ctrl.Earthquakes().size(), 1u);
  EXPECT_EQ(ctrl.Earthquakes()[0]->LastReportNo(), 3);
  EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join("\n").toStdString();
}

TEST_F(EewCtrlTest, TheModeStartsOnceAndEndsAfterTheSpansWithItsActionsPosted) {
  TScopedNotices notices;
  const RecordingSink& sink = notices.Sink;
  TEEWCtrl ctrl(Config());
  const TTestQuake q = FarSmall();
  ctrl.Queue().Push(Report(q, 1));
  ctrl.Round();
  EXPECT_TRUE(ctrl.ModeOn());
  EXPECT_TRUE(EventStateHas(esEEW));
  EXPECT_TRUE(starts.empty()) << "the start actions are posted, not run on the controller's thread";
  RunPosted();
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_EQ(starts[0], q.Epicenter);
  // The panel and the fronts come with the report, not a period later.
  ASSERT_TRUE(panel.Get());
  EXPECT_EQ(panel.Get()->size(), QSize(160, 156));
  ASSERT_TRUE(layer.Get());
  EXPECT_EQ(layer.Get()->size(), QSize(300, 350));

  clock->Advance(30s);
  ctrl.Queue().Push(Report(q, 2));
  ctrl.Round();
  RunPosted();
  EXPECT_EQ(starts.size(), 1u) << "a later report does not start the mode again";
  ASSERT_EQ(sink.shown.size(), 1) << "one desktop notice per warning mode";
  EXPECT_TRUE(sink.shown[0].startsWith(QStringLiteral("緊急地震速報|予報 "))) << sink.shown[0].toStdString();

  // The panel's countdown and the fronts are redrawn every period while the mode is on.
  const uint64_t before = layer.Read().Version;
  clock->Advance(250ms);
  ctrl.Round();
  EXPECT_GT(layer.Read().Version, before);

  clock->Advance(60s);  // AfterEachReport after report 2
  ctrl.Round();
  EXPECT_FALSE(ctrl.ModeOn());
  EXPECT_FALSE(EventStateHas(esEEW));
  RunPosted();
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(ctrl.Earthquakes().size(), 1u) << "kept until AfterLastUpdate";
  clock->Advance(420s);
  ctrl.Round();
  EXPECT_TRUE(ctrl.Earthquakes().empty());
  RunPosted();
  EXPECT_EQ(ends, 1);
}

TEST_F(EewCtrlTest, TwoActiveEarthquakesThePanelShowsTheFirstAndBothHaveFronts) {
  TEEWCtrl ctrl(Config());
  TTestQuake a;
  a.Id = "A";
  a.Magnitude = 3.0f;  // drawn in the colour of magnitude 3
  a.Age = 30s;
  TTestQuake b;
  b.Id = "B";
  b.Epicenter = {139.2, 36.2};
  b.Magnitude = 7.0f;
  b.Age = 30s;
  ctrl.Queue().Push(Report(a, 1));
  ctrl.Queue().Push(Report(b, 1));
  ctrl.Round();
  // The epicentre marks are opaque; the fronts' fill is not.
  EXPECT_EQ(AlphaAt(layer, a.Epicenter), 255);
  EXPECT_EQ(AlphaAt(layer, b.Epicenter), 255);
  // The magnitude box holds glyphs in the colour of magnitude 3, none of magnitude 7.
  auto inked = [&](TAlphaColor color) {
    // The panel is published premultiplied; its colours are compared straight.
    const QImage image = panel.Get()->convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 24; y < 56; ++y)
      for (int x = 82; x < 156; ++x) {
        const QRgb p = image.pixel(x, y);
        const QColor c = QColor::fromRgba(color);
        n += std::abs(qRed(p) - c.red()) <= 2 && std::abs(qGreen(p) - c.green()) <= 2 && std::abs(qBlue(p) - c.blue()) <= 2;
      }
    return n;
  };
  ASSERT_TRUE(panel.Get());
  EXPECT_GT(inked(settings->MagnitudeColors[3]), 20);
  EXPECT_EQ(inked(settings->MagnitudeColors[7]), 0);

  // A cancellation that repeats A's number takes its fronts and mark off at once; B stays.
  ctrl.Queue().Push(Report(a, 1, false, true));
  ctrl.Round();
  EXPECT_TRUE(ctrl.ModeOn());
  EXPECT_LT(AlphaAt(layer, a.Epicenter), 255);
  EXPECT_EQ(AlphaAt(layer, b.Epicenter), 255);
  // And the panel is B's now, drawn in full though B's report is not new.
  EXPECT_GT(inked(settings->MagnitudeColors[7]), 20);
  clock->Advance(1s);
  ctrl.Round();
  EXPECT_LT(AlphaAt(layer, a.Epicenter), 255) << "the cancelled earthquake does not come back";
}

TEST_F(EewCtrlTest, ACancellationStoredAsANewerReportShowsOnThePanelAndEndsByTheSpans) {
  TEEWCtrl ctrl(Config());
  TTestQuake q;
  q.Age = 30s;
  ctrl.Queue().Push(Report(q, 1, false, false, true));  // a warning: announced
  ctrl.Round();
  ctrl.Queue().Push(Report(q, 2, false, true));
  ctrl.Round();
  EXPECT_TRUE(ctrl.ModeOn());
  ASSERT_TRUE(panel.Get());
  EXPECT_EQ(panel.Get()->pixel(2, 2), settings->CancelTitleBackColor);
  EXPECT_EQ(AlphaAt(layer, q.Epicenter), 0) << "no epicentre mark, no fronts";
  clock->Advance(29s);
  ctrl.Round();
  EXPECT_TRUE(ctrl.ModeOn());
  clock->Advance(1s);  // AfterLastReport
  ctrl.Round();
  EXPECT_FALSE(ctrl.ModeOn());
  EXPECT_FALSE(EventStateHas(esEEW));
  // The voice heard the report and the cancellation.
  std::vector<int> levels;
  while (auto info = voice.Pop()) levels.push_back(info->NotifyLevel);
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[1], nlCancel);
}

TEST_F(EewCtrlTest, SwitchingOffDuringAWarningClearsTheFlagAndRunsTheEndActions) {
  auto ctrl = std::make_unique<TEEWCtrl>(Config());
  ctrl->Queue().Push(Report(TTestQuake{}, 1));
  ctrl->Round();
  ASSERT_TRUE(EventStateHas(esEEW));
  ctrl.reset();
  EXPECT_FALSE(EventStateHas(esEEW));
  RunPosted();
  EXPECT_EQ(starts.size(), 1u);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(panel.Get()) << "nothing of the warning is left to compose";
  EXPECT_FALSE(layer.Get());
}

TEST_F(EewCtrlTest, TheThreadTakesReportsAtOnceAndEndsTheModeOnTheClock) {
  TEEWCtrl ctrl(Config());
  ctrl.Start();
  ASSERT_TRUE(Eventually([&] { return ctrl.Rounds() > 0; }));
  ctrl.Queue().Push(Report(FarSmall(), 1));
  // The queue wakes the thread: no clock step is needed for the report to be taken.
  ASSERT_TRUE(Eventually([&] { return EventStateHas(esEEW) && layer.Get(); }));
  // The periodic step runs on the fake clock's deadline.
  ASSERT_TRUE(Eventually([&] { return clock->Waiters() > 0; }));
  const uint64_t version = layer.Read().Version;
  clock->Advance(250ms);
  ASSERT_TRUE(Eventually([&] { return layer.Read().Version > version; }));
  clock->Advance(61s);
  ASSERT_TRUE(Eventually([&] { return !EventStateHas(esEEW); }));
  ASSERT_TRUE(Eventually([&] {
    RunPosted();
    return ends == 1;
  }));
  EXPECT_EQ(starts.size(), 1u);
}

TEST_F(EewCtrlTest, StartingAndStoppingNeverHangs) {
  for (int i = 0; i < 20; ++i) {
    {
      TEEWCtrl ctrl(Config());
      ctrl.Start();
      if (i % 2) ctrl.Queue().Push(Report(FarSmall(), 1));
    }
    EXPECT_FALSE(EventStateHas(esEEW));
  }
  RunPosted();
  EXPECT_EQ(size_t(ends), starts.size()) << "every warning that started was ended";
}

// At a frame scale of 2 the published panel is the panel's frame size drawn at twice the pixels,
// so that the frame places it as at 1.
TEST_F(EewCtrlTest, ThePanelIsPublishedAtTheFrameScale) {
  TScopedFrameScale scale(2);
  TEEWCtrl ctrl(Config());
  ctrl.Queue().Push(Report(TTestQuake{}, 1));
  ctrl.Round();
  const auto image = panel.Get();
  ASSERT_TRUE(image);
  EXPECT_EQ(image->size(), QSize(320, 312));
  EXPECT_EQ(FrameSizeOf(*image), TEqEach::PanelSize);
  EXPECT_EQ(image->pixel(4, 4), settings->NormalTitleBackColor);
}

// A forecast that turns into a warning brings a second desktop notice; further warnings do not.
TEST_F(EewCtrlTest, AForecastTurningIntoAWarningIsNoticedAgain) {
  TScopedNotices notices;
  const RecordingSink& sink = notices.Sink;
  TEEWCtrl ctrl(Config());
  const TTestQuake q;
  const struct {
    int no;
    bool alert;
    int notices;
  } steps[] = {{1, false, 1}, {2, false, 1}, {3, true, 2}, {4, true, 2}};
  for (const auto& step : steps) {
    ctrl.Queue().Push(Report(q, step.no, false, false, step.alert));
    ctrl.Round();
    RunPosted();
    EXPECT_EQ(sink.shown.size(), step.notices) << "report " << step.no;
  }
  ASSERT_EQ(sink.shown.size(), 2);
  EXPECT_TRUE(sink.shown[1].startsWith(QStringLiteral("緊急地震速報|警報 "))) << sink.shown[1].toStdString();
}
