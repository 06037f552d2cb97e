// The simulator as the program sees it: the program's image addresses, access timing, GIF
// decoder and station reader against the simulator's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "common/clock.h"
#include "eew/eew_json.h"
#include "geo/tables.h"
#include "monitor/kyoshin_reader.h"
#include "monitor/monitor_gif.h"
#include "sim/sim_site.h"
#include "support/log_capture.h"

using namespace std::chrono_literals;

namespace {

const TDateTime Start = TDateTime::Encode(2024, 5, 1, 12, 0, 0);
const QString ImageTemplate =
    QStringLiteral("(BaseURL)data/map_img/RealTimeImg/[KyoshinType]/(date)/(datetime).[KyoshinType].gif");
const QString Base = QStringLiteral("http://127.0.0.1:8080/");

class SimWithProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    const auto levels = LoadSimLevels(QStringLiteral("miyagi"), Start);
    ASSERT_TRUE(levels);
    site = std::make_unique<TSimSite>(levels, 1500);
    // The timing test names exact instants of publication (the jitter is tested with the site).
    site->SetJitterMs(0);
    THandOverList<TKMList> pool;
    ASSERT_GT(SetKMList2(pool, 0), 1000);
    list = pool.Pop();
  }
  TSimAnswer Get(const QString& url, TDateTime arrival) {
    TSimRequest r;
    r.Target = url.mid(Base.size() - 1).toUtf8();
    r.Arrival = arrival;
    return site->Handle(r);
  }
  std::unique_ptr<TSimSite> site;
  std::unique_ptr<TKMList> list;
};

}  // namespace

// Every station that the program reads from a simulated image has the level the simulator drew,
// within what nearest-colour matching on the site's own ramp allows (the level or one below), or
// no reading where the station shows no dot; through the whole earthquake, in the images of the
// live pollers' kinds. Only stations that cover each other's read pixel, and stations without a
// dot whose read pixel a neighbour's dot covers, read a neighbour.
TEST_F(SimWithProgramTest, ProgramReadsTheLevelsTheSimulatorDrew) {
  const TColorScale scale;
  TAverageCells averages;
  averages.Resize(int(list->Items.size()));
  ASSERT_EQ(list->Items.size(), site->Levels().Stations().size());
  const TSimGifRenderer renderer(site->Levels().Stations());
  const std::set<int> shadowed(renderer.Shadowed().begin(), renderer.Shadowed().end());
  for (TKyoshinIndex kind : {acmap_s, jma_s, acmap_b}) {
    for (int sec : {10, 60, 75, 90, 120}) {
      const TDateTime t = Start + std::chrono::seconds(sec);
      const TSimAnswer a = Get(KyoshinImageUrl(ReplaceBaseUrl(ImageTemplate, Base), t, kind), t + 2s);
      ASSERT_EQ(a.Status, 200);
      QImage image;
      ASSERT_TRUE(DecodeMonitorGif(a.Body, image));
      ASSERT_EQ(ReadStations(image, *list, t, kind, scale, averages, TReadParams{}), TReadResult::Ok);
      const auto drawn = site->Levels().Levels(kind, t);
      int moving = 0, absent = 0, covered = 0, aboveZero = 0, exact = 0;
      for (size_t i = 0; i < drawn.size(); ++i) {
        const int read = list->Items[i].Scale;
        if (drawn[i] == 255) {
          ++absent;
          if (read != 255) {
            ++covered;
            const QPoint scan = site->Levels().Stations()[i].ScanPoint;
            bool neighbour = false;
            for (size_t j = 0; j < drawn.size(); ++j) {
              const QPoint d = site->Levels().Stations()[j].Centre - scan;
              neighbour |= j != i && drawn[j] != 255 && std::abs(d.x()) <= 1 && std::abs(d.y()) <= 1;
            }
            ASSERT_TRUE(neighbour) << list->Items[i].Name.toStdString() << " at " << sec << " s reads " << read;
          }
          continue;
        }
        moving += drawn[i] > std::max(0, site->Levels().RestLevel(int(i), kind) + TSimLevels::NoiseSpan);
        if (shadowed.count(int(i))) continue;
        ASSERT_TRUE(read == drawn[i] || read == drawn[i] - 1 || (drawn[i] == 0 && read == 0))
            << list->Items[i].Name.toStdString() << " at " << sec << " s: drew " << int(drawn[i]) << ", read " << read;
        aboveZero += drawn[i] > 0;
        exact += drawn[i] > 0 && read == drawn[i];
      }
      // Hundreds of stations show nothing, as on the real site, and most levels above 0 read one low.
      EXPECT_GT(absent, 150);
      EXPECT_LT(covered, absent / 10);
      EXPECT_LT(absent, TReadParams{}.MaxColorError - 300);
      EXPECT_LT(exact, aboveZero / 2);
      // At rest nothing stands out; during the earthquake many stations do.
      if (sec == 10) {
        EXPECT_EQ(moving, 0);
      }
      if (sec == 90) {
        EXPECT_GT(moving, 100);
      }
    }
  }
}

// The program asks for second T at T + offset + safety delay: with the offset at least the
// publication delay, every request is answered at once.
TEST_F(SimWithProgramTest, ProgramTimingMeetsThePublication) {
  const struct {
    int offsetMs;
    int status;
  } cases[] = {{4000, 200}, {1500, 200}, {1400, 200}, {1300, 404}};
  for (const auto& c : cases) {
    const TDateTime now = Start + 100s + 230ms;
    const TImageTiming timing = NextImageTiming(now, std::chrono::milliseconds(c.offsetMs), true, 100);
    const QString url = KyoshinImageUrl(ReplaceBaseUrl(ImageTemplate, Base), timing.ImageTime, jma_s);
    EXPECT_EQ(Get(url, timing.AccessTime).Status, c.status) << c.offsetMs;
    EXPECT_EQ(site->Log().Entries().back().Stamp, timing.ImageTime);
  }
}

// An answer of 200 with a picture of another size passes the program's size test and decodes,
// but the program's reader refuses it as a whole instead of reading stations off it.
TEST_F(SimWithProgramTest, AWrongSizeImageFailsTheReading) {
  const TDateTime t = Start + 60s;
  site->Faults().Add(*ParseSimFault(QStringLiteral("wrong-size-gif")));
  const TSimAnswer a = Get(KyoshinImageUrl(ReplaceBaseUrl(ImageTemplate, Base), t, jma_s), t + 2s);
  ASSERT_EQ(a.Status, 200);
  ASSERT_GT(a.Body.size(), 2000);
  QImage image;
  ASSERT_TRUE(DecodeMonitorGif(a.Body, image));
  EXPECT_EQ(image.size(), QSize(320, 240));
  TAverageCells averages;
  averages.Resize(int(list->Items.size()));
  EXPECT_EQ(ReadStations(image, *list, t, jma_s, TColorScale(), averages, TReadParams{}), TReadResult::OutsideImage);
}

// The program's early-warning feed reads the 2011 scenario as it was issued: every report once at
// its own second, from the document at the address the feed asks for, with the figures of the
// scenario, a warning from report 4 and report 15 final.
TEST(SimWithProgram, FeedReadsEveryReportOfThe2011Scenario) {
  const auto levels = LoadSimLevels(QStringLiteral("tohoku2011"), Start);
  ASSERT_TRUE(levels);
  TSimSite site(levels, 1500);
  site.SetJitterMs(0);
  TEEWFeedSettings settings;
  settings.BaseURL = Base;
  const std::vector<TEpicenterRec> epicenters = PrepareEpicenterList();
  TLogCapture log;
  std::vector<PEEWRec> reports;
  for (int sec = 0; sec < 240; ++sec) {
    const TDateTime t = Start + std::chrono::seconds(sec);
    TSimRequest r;
    r.Target = EEWRequestUrl(settings, t, uint32_t(sec)).mid(Base.size() - 1).toUtf8();
    r.Arrival = t + 2s;
    const TSimAnswer a = site.Handle(r);
    ASSERT_EQ(a.Status, 200) << sec;
    const QString text = QString::fromUtf8(a.Body);
    if (text.contains(QStringLiteral("データがありません"))) continue;
    PEEWRec rec = JsonParse(text, epicenters);
    ASSERT_TRUE(rec) << sec;
    if (!reports.empty() && reports.back()->ReportNo == rec->ReportNo) continue;
    rec->DateTime = t;
    reports.push_back(std::move(rec));
  }
  EXPECT_TRUE(log.Take().empty());
  const TSimQuake& quake = levels->Scenario().Quakes[0];
  ASSERT_EQ(reports.size(), quake.Reports.size());
  const TDateTime origin = Start + 5s;
  for (size_t i = 0; i < reports.size(); ++i) {
    const TEEWRec& got = *reports[i];
    const TSimReport& want = quake.Reports[i];
    EXPECT_EQ(got.ReportNo, int(i) + 1);
    EXPECT_EQ(got.DateTime, origin + std::chrono::milliseconds(std::llround(want.AfterOriginSec * 1000))) << i;
    EXPECT_EQ(got.OccurTime, origin);
    EXPECT_EQ(got.ReportID, reports[0]->ReportID);
    EXPECT_FLOAT_EQ(got.Magunitude, want.Magnitude) << i;
    EXPECT_EQ(got.Epicenter, want.Epicentre) << i;
    EXPECT_EQ(got.EpicenterCoder, 288);
    EXPECT_EQ(got.Depth, "10km");
    EXPECT_EQ(got.MaxShindo, want.Intensity) << i;
    EXPECT_EQ(got.IsAlert, got.ReportNo >= 4) << i;
    EXPECT_EQ(got.IsFinal, got.ReportNo == 15) << i;
    EXPECT_FALSE(got.IsCancel || got.IsTraining);
  }
}
