/*
 * Checks which events turn into posts and that the poster delivers them. The planner tests pass
 * settings and times in as arguments and read the returned list of posts, so they need no clock,
 * worker or provider. The poster test goes the whole way, from an observed event to a simulated
 * provider, and has to wait on the poster's counters and log because the sending is asynchronous.
 * Both kinds build their input with the same settings and report helpers.
 */
#include <gtest/gtest.h>

#include "common/clock.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "sim_provider.h"
#include "twitter/twitter_poster.h"

namespace {
// Bracketed items are literal text and the others name event fields, so the EEW template gives
// "EEW ", the epicentre, a space and the report number. The tests using these settings stay below
// ten posts, which keeps PostsPerHour out of their results.
TTwitterPostSettings AllOn() {
  TTwitterPostSettings s;
  s.FeatureOn = true;
  s.Enabled.fill(true);
  s.Templates[pkEEW] = {"[EEW ]", "震央地名", "[ ]", "報番号"};
  s.Templates[pkMonitor] = {"[検出 ]", "検出都道府県リスト"};
  s.Templates[pkJMA] = {"[JMA ]", "震央"};
  s.PostsPerHour = 10;
  return s;
}

THookEvent Report(const char* id, int no, THookKind kind = hkEEWUpdate) {
  THookEvent e;
  e.Kind = kind;
  e.ReportID = QString::fromLatin1(id);
  e.ReportNo = no;
  e.IsFinal = kind == hkEEWFinal;
  e.Epicenter = QStringLiteral("三陸沖");
  return e;
}

QStringList Texts(const std::vector<TPlannedPost>& posts) {
  QStringList texts;
  for (const TPlannedPost& p : posts) texts << p.Text;
  return texts;
}
}  // namespace

// A warning is posted once: at its final report, or with its highest report once it went quiet.
TEST(PostPlanner, OneWarningPostAtTheFinalOrHighestReport) {
  TPostPlanner planner;
  const TTwitterPostSettings s = AllOn();
  const TDateTime t0 = TDateTime::Encode(2011, 3, 11, 14, 46, 40);
  EXPECT_TRUE(planner.Event(Report("A", 1, hkEEWFirst), s, t0).empty());
  EXPECT_TRUE(planner.Event(Report("A", 2), s, t0 + std::chrono::seconds(5)).empty());
  EXPECT_EQ(Texts(planner.Event(Report("A", 3, hkEEWFinal), s, t0 + std::chrono::seconds(9))), QStringList{"EEW 三陸沖 第3報"});
  EXPECT_TRUE(planner.Event(Report("A", 3, hkEEWFinal), s, t0 + std::chrono::seconds(10)).empty());
  EXPECT_TRUE(planner.Tick(s, t0 + std::chrono::minutes(5)).empty());

  // No final report: the highest one, QuietSpan after the last report; a late lower number does not win.
  planner.Event(Report("B", 1, hkEEWFirst), s, t0);
  planner.Event(Report("B", 4), s, t0 + std::chrono::seconds(4));
  planner.Event(Report("B", 2), s, t0 + std::chrono::seconds(6));
  // Report 2 came last and moves the due time, although report 4 supplies the text. With 6 s plus
  // a QuietSpan of 60 s the post is due at 66 s, so the tick at 65 s is still empty.
  EXPECT_EQ(planner.NextDue(), t0 + std::chrono::seconds(6) + TPostPlanner::QuietSpan);
  EXPECT_TRUE(planner.Tick(s, t0 + std::chrono::seconds(65)).empty());
  EXPECT_EQ(Texts(planner.Tick(s, t0 + std::chrono::seconds(66))), QStringList{"EEW 三陸沖 第4報"});
  EXPECT_TRUE(planner.Tick(s, t0 + std::chrono::seconds(200)).empty());
  EXPECT_TRUE(planner.NextDue().IsZero());
}

TEST(PostPlanner, NothingIsPostedUnlessSwitchedOn) {
  const TDateTime t0 = TDateTime::Encode(2011, 3, 11, 14, 46, 40);
  THookEvent training = Report("T", 1, hkEEWFinal);
  training.IsTraining = true;
  THookEvent detection;
  detection.Kind = hkShakingEnd;
  // The summary is a time span, a hyphen and then the prefectures; the post expected further down
  // shows just the part after the hyphen.
  detection.Summary = QStringLiteral("14:46:40>>14:49:10-宮城県:830gal");

  TTwitterPostSettings off = AllOn();
  off.FeatureOn = false;
  TTwitterPostSettings kindOff = AllOn();
  kindOff.Enabled.fill(false);
  const TTwitterPostSettings defaults;  // the feature and every kind off
  for (const TTwitterPostSettings& s : {off, kindOff, defaults}) {
    // Each settings value gets a new planner, so an event remembered in one round cannot hide a
    // wrong post in the next.
    TPostPlanner planner;
    EXPECT_TRUE(planner.Event(Report("A", 1, hkEEWFinal), s, t0).empty());
    EXPECT_TRUE(planner.Event(detection, s, t0).empty());
    EXPECT_TRUE(planner.GifSaved("/tmp/a.gif", s, t0).empty());
    EXPECT_TRUE(planner.Tick(s, t0 + std::chrono::hours(1)).empty());
  }
  TPostPlanner planner;
  EXPECT_TRUE(planner.Event(training, AllOn(), t0).empty());
  // A cancelled warning is not posted, even when a final report follows.
  planner.Event(Report("C", 1, hkEEWFirst), AllOn(), t0);
  planner.Event(Report("C", 2, hkEEWCancelled), AllOn(), t0);
  EXPECT_TRUE(planner.Event(Report("C", 2, hkEEWFinal), AllOn(), t0).empty());
  EXPECT_TRUE(planner.Tick(AllOn(), t0 + std::chrono::hours(1)).empty());
  // The GIF post carries the file, once.
  const auto gif = planner.GifSaved("/tmp/a.gif", AllOn(), t0);
  ASSERT_EQ(gif.size(), 1u);
  EXPECT_EQ(gif[0].Picture, "/tmp/a.gif");
  EXPECT_TRUE(planner.GifSaved("/tmp/a.gif", AllOn(), t0).empty());
  // One post per detection.
  EXPECT_EQ(Texts(planner.Event(detection, AllOn(), t0)), QStringList{"検出 宮城県:830gal"});
  EXPECT_TRUE(planner.Event(detection, AllOn(), t0).empty());
}

// Admissions at minutes 0, 1 and 2 fill the limit of 3. At minute 59 all three still count; at
// minute 60 the first is exactly an hour old and drops out, which frees one place and then leaves
// 1, 2 and 60 as the new full set. The refused call at 59 must not take a place, or minute 60
// would be refused too.
TEST(PostPlanner, HourlyLimitSlides) {
  TPostPlanner planner;
  const TDateTime t0 = TDateTime::Encode(2011, 3, 11, 15, 0, 0);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(planner.Admit(3, t0 + std::chrono::minutes(i)));
  EXPECT_FALSE(planner.Admit(3, t0 + std::chrono::minutes(59)));
  EXPECT_TRUE(planner.Admit(3, t0 + std::chrono::minutes(60)));
  EXPECT_FALSE(planner.Admit(3, t0 + std::chrono::minutes(60)));
}

// The poster sends a final warning to the provider on its own worker and logs the outcome; without
// credentials it logs why nothing was posted.
TEST(TwitterPoster, PostsAFinalWarningAndLogsIt) {
  TScopedFakeClock clock{TDateTime::Encode(2026, 3, 11, 14, 46, 0)};
  TSimProvider sim(clock->NowJst());
  TLogCapture log;
  TTwitterPostSettings s = AllOn();
  s.Endpoints = sim.Endpoints();
  std::mutex mutex;
  // Returns a copy made under the lock, since the worker may ask for the settings while the test
  // thread is writing the credentials.
  auto settings = [&] {
    std::lock_guard<std::mutex> lock(mutex);
    return s;
  };
  TTwitterPoster poster(settings);
  poster.Observe(Report("A", 2, hkEEWFinal));
  ASSERT_TRUE(Eventually([&] { return poster.Failed() == 1; }));
  EXPECT_TRUE(log.Errors().join('\n').contains("TTwitterPoster:EEW (eew A): not posted: the application or the account is not authorised"));
  {
    std::lock_guard<std::mutex> lock(mutex);
    s.Credentials = {TSimOAuth::DefaultConsumerKey, TSimOAuth::DefaultConsumerSecret, TSimOAuth::DemoToken,
                     TSimOAuth::DemoTokenSecret};
  }
  poster.Observe(Report("B", 5, hkEEWFinal));
  poster.Observe(Report("B", 5, hkEEWFinal));
  ASSERT_TRUE(Eventually([&] { return poster.Posted() == 1; }));
  ASSERT_EQ(sim.OAuth().Posts().size(), 1u);
  EXPECT_TRUE(QString::fromUtf8(sim.OAuth().Posts().front()).contains(QStringLiteral("EEW 三陸沖 第5報")));
  bool logged = false;
  // The flag lives outside the lambda, so a match found in one poll is kept whatever TakeLines
  // returns later.
  ASSERT_TRUE(Eventually([&] {
    for (const QString& line : log.TakeLines()) logged |= line.startsWith("TTwitterPoster|EEW (eew B): posted, id ");
    return logged;
  }));
  // Still the one failure of report A: the repeated report B counts neither as a post nor as a
  // failure.
  EXPECT_EQ(poster.Failed(), 1);
}
