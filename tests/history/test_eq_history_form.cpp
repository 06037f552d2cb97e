/*
 * Drives a history form from queued earthquake records to what the user gets: groups, beeps,
 * notices, slider markers, a details image and a saved file. Each test pushes records into the
 * form's queue and calls TakeQueued to bring them into the list, then reads the list and the
 * fixture's counters. The counters belong to the fixture, so they add up over several forms in one
 * test. The slider marker queue is shared between tests and has to be reopened and emptied around
 * each one.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "common/clock.h"
#include "common/globals.h"
#include "common/slider_records.h"
#include "history/eq_history_form.h"
#include "history/hist_store.h"
#include "support/log_capture.h"

namespace {

const TDateTime Now = TDateTime::Encode(2026, 12, 14, 12, 0, 0);

// The arguments are latitude then longitude, but QPointF holds longitude in x and latitude in y.
// Name, depth and magnitude are fixed, so records differ in origin time, place and site alone.
std::unique_ptr<TEqHistRec> Rec(int agoSec, double lat, double lon, TEqHistSite site = asHinet) {
  auto r = std::make_unique<TEqHistRec>();
  r->EqHistSite = site;
  r->OccurDateTime = Now - std::chrono::seconds(agoSec);
  r->AcquisitionTime = Now;
  r->EpiCenterPos = QPointF(lon, lat);
  r->EpiCenterName = QStringLiteral("宮城県沖");
  r->Depth = QStringLiteral("20km");
  r->Magnitude = QStringLiteral("5.0");
  return r;
}

QByteArray Png() {
  QImage image(120, 80, QImage::Format_RGB32);
  image.fill(Qt::green);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

class EqHistoryFormTest : public testing::Test {
 protected:
  void SetUp() override {
    clock->SetNow(Now);
    SliderHistQueue().Reopen();
  }
  // Leftover markers are popped after closing; otherwise a later test that counts markers, such as
  // the one expecting exactly 3, would see those of an earlier test.
  void TearDown() override {
    SliderHistQueue().Close();
    while (SliderHistQueue().Pop()) {
    }
  }
  // The hooks capture the fixture, so a form must not outlive its test. AskSaveFile stands in for
  // the dialog: it notes the proposed name and answers with a path inside the temporary folder.
  std::unique_ptr<TEqHistoryForm> Form(std::unique_ptr<THistStore> store = nullptr) {
    TEqHistoryHooks hooks;
    hooks.PlayBeep = [this] { ++beeps; };
    hooks.EqNotify = [this](const TEqHistRec& r) { notices << r.EpiCenterName; };
    hooks.AskSaveFile = [this](const QString& proposed) {
      proposedNames << QFileInfo(proposed).fileName();
      return dir.filePath(QFileInfo(proposed).fileName());
    };
    return std::make_unique<TEqHistoryForm>(hooks, [] { return TEqHistorySettings{}; }, std::move(store));
  }

  TScopedFakeClock clock;
  TLogCapture log;
  QTemporaryDir dir;
  int beeps = 0;
  QStringList notices;
  QStringList proposedNames;
};

}  // namespace

TEST_F(EqHistoryFormTest, NewReportsAreGroupedAnnouncedAndMarked) {
  auto form = Form();
  form->HistQueue().Push(Rec(60, 38.3, 142.4));
  form->HistQueue().Push(Rec(20, 38.4, 142.4, asKisho));  // the same earthquake
  form->HistQueue().Push(Rec(11 * 60, 33.8, 135.2));       // filed quietly
  form->TakeQueued();
  ASSERT_EQ(form->List().Groups().size(), 2u);
  EXPECT_FALSE(form->List().Groups()[0]->IsMisc());
  EXPECT_EQ(form->List().Groups()[0]->Count(), 2);
  // Three records give two beeps, since the 11 minute old one is listed without an announcement.
  // It still gets a slider marker, hence 3 markers below.
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(notices.size(), 2);

  std::vector<std::unique_ptr<TSliderHistRec>> markers;
  while (auto m = SliderHistQueue().Pop()) markers.push_back(std::move(m));
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(markers[0]->AKind, shOthers);
  EXPECT_EQ(markers[0]->DateTime, Now - std::chrono::seconds(60));
  ASSERT_TRUE(markers[0]->ARec.lock());
  // The markers hold weak references. They lock while the form exists and expire with it, which
  // shows that nothing else keeps the records alive.
  form.reset();
  // The markers outlive the list without pointing into it.
  for (const auto& m : markers) EXPECT_FALSE(m->ARec.lock());
}

TEST_F(EqHistoryFormTest, ARestartShowsTheEarlierEntriesWithoutAnnouncingThem) {
  const QString path = dir.filePath(THistStore::FileName);
  {
    auto form = Form(std::make_unique<THistStore>(path));
    form->HistQueue().Push(Rec(60, 38.3, 142.4));
    form->HistQueue().Push(Rec(30, 38.35, 142.4, asAquaCmt));
    form->TakeQueued();
  }
  EXPECT_EQ(beeps, 2);
  // The first form is gone by the end of its block, so this one can only know the two records from
  // the file at the same path. They are listed without TakeQueued.
  auto form = Form(std::make_unique<THistStore>(path));
  ASSERT_EQ(form->List().Groups().size(), 1u);
  EXPECT_EQ(form->List().Groups()[0]->Count(), 2);
  EXPECT_EQ(beeps, 2);
  // The sources, started again, report their newest events again: those are not listed twice.
  form->HistQueue().Push(Rec(60, 38.3, 142.4));
  form->TakeQueued();
  EXPECT_EQ(form->List().Records().size(), 2u);
  EXPECT_EQ(beeps, 2);
  // After the retention time the kept records are no longer read.
  form.reset();
  // The clock moves before the third form is built, because the age of the kept records is judged
  // when they are read.
  clock->SetNow(Now + std::chrono::hours(25));
  EXPECT_TRUE(Form(std::make_unique<THistStore>(path))->List().Groups().empty());
}

TEST_F(EqHistoryFormTest, DetailsShowTheSourcesImageOrTheBaseMap) {
  auto form = Form();
  auto withImage = Rec(60, 38.3, 142.4);
  withImage->MapStream = Png();
  withImage->MapUrl = QStringLiteral("http://127.0.0.1/map.php?name=../../x.exe");
  form->HistQueue().Push(std::move(withImage));
  form->HistQueue().Push(Rec(30, 35.0, 135.0, asKisho));
  form->TakeQueued();
  const auto records = form->List().Records();
  ASSERT_EQ(records.size(), 2u);
  form->ShowDetails(records[0]);
  EXPECT_TRUE(form->DetailsShown());
  EXPECT_EQ(form->ShownImage().size(), QSize(120, 80));
  ASSERT_TRUE(form->SaveShownImage());
  // The name is the origin time, 12:00:00 less 60 s, so 20261214115900. Neither the folders nor
  // the exe ending of MapUrl reach it.
  EXPECT_EQ(proposedNames, QStringList({"20261214115900.png"}));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("20261214115900.png")));

  form->ShowDetails(records[1]);  // JMA's documents have no image: a cut of the base map
  EXPECT_EQ(form->ShownImage().size(), QSize(300, 250));
}

TEST(EqHistorySaveName, OnlyAShortPlainSuffixComesFromTheAddress) {
  TEqHistRec r;
  r.OccurDateTime = TDateTime::Encode(2026, 1, 2, 3, 4, 5);
  struct Case {
    const char* url;
    const char* name;
  } cases[] = {{"http://h/recentmap/a.png", "20260102030405.png"},
               {"http://h/a.gif/../../../etc/passwd", "20260102030405.png"},
               {"http://h/a.jpg%00.exe", "20260102030405.png"},
               {"", "20260102030405.png"}};
  for (const Case& c : cases) {
    r.MapUrl = QString::fromUtf8(c.url);
    EXPECT_EQ(TEqHistoryForm::SaveName(r), QString::fromUtf8(c.name)) << c.url;
  }
}
