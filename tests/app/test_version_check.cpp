/*
 * Runs TVersionCheck against a loopback server that serves a made-up product page. Start fetches
 * the page in the background, WaitFinished waits for that fetch, and RunChecks then plays the
 * timer event by calling CheckVersion until it sets done. The verdict arrives through a callback
 * that Verdicts records, so a test can also prove that nothing was reported.
 */
#include <gtest/gtest.h>

#include <thread>

#include "app/version_check.h"
#include "support/loopback_server.h"

using namespace std::chrono_literals;

namespace {
struct Verdicts {
  QString text;
  QColor color;
  int calls = 0;
  // The callback keeps a pointer to this object, so each test declares its Verdicts before the
  // check and the check is destroyed first.
  std::function<void(const QString&, const QColor&)> Sink() {
    return [this](const QString& t, const QColor& c) {
      text = t;
      color = c;
      ++calls;
    };
  }
};

bool WaitFinished(const TVersionCheck& check) {
  const auto limit = std::chrono::steady_clock::now() + 10s;
  while (!check.Finished() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  // Asks once more instead of returning true, so running into the 10 s limit makes the caller's
  // assertion fail.
  return check.Finished();
}

// Calls CheckVersion as the timer event would, until it is done; returns the attempts used.
int RunChecks(TVersionCheck& check) {
  // The bound of 20 lies above MaxAttempts, so a check that never gives up yields -1 instead of
  // looping forever.
  for (int attempt = 1; attempt <= 20; ++attempt) {
    bool done = false;
    check.CheckVersion(done);
    if (done) return attempt;
  }
  return -1;
}
}  // namespace

TEST(VersionCheck, ReportsANewerVersionFromTheProductPage) {
  TLoopbackServer server;
  server.Serve("/soriva/", "<html><span id=\"lastversion\">0.1.0.7</span></html>", "text/html");
  Verdicts v;
  TVersionCheck check({server.Url("/soriva/")}, v.Sink(), "0.1.0.5");
  check.Start();
  ASSERT_TRUE(WaitFinished(check));
  EXPECT_EQ(check.NewestVersion(), "0.1.0.7");
  EXPECT_EQ(RunChecks(check), 1);
  EXPECT_EQ(v.text, "アップデートできます");
  EXPECT_EQ(v.color, QColor(255, 0, 0));
}

TEST(VersionCheck, APageWithoutTheMarkerGivesUpAfterSevenAttempts) {
  TLoopbackServer server;
  server.Serve("/soriva/", "<html>nothing here</html>", "text/html");
  Verdicts v;
  TVersionCheck check({server.Url("/soriva/")}, v.Sink(), "0.1.0.5");
  check.Start();
  ASSERT_TRUE(WaitFinished(check));
  EXPECT_EQ(RunChecks(check), TVersionCheck::MaxAttempts);
  EXPECT_EQ(v.calls, 0);
}

TEST(VersionCheck, NoAddressNoRequest) {
  Verdicts v;
  TVersionCheck check({}, v.Sink(), "0.1.0.5");
  check.Start();
  // There is no fetch to wait for, yet the attempts are used up just as with a page that lacks the
  // marker.
  EXPECT_EQ(RunChecks(check), TVersionCheck::MaxAttempts);
  EXPECT_EQ(v.calls, 0);
}

TEST(VersionCheck, AStalledPageDoesNotHoldUpTheEnd) {
  TLoopbackServer server;
  server.Serve("/soriva/", TLoopbackResponse::Stall());
  Verdicts v;
  auto check = std::make_unique<TVersionCheck>(TVersionCheckSettings{server.Url("/soriva/")}, v.Sink(), "0.1.0.5");
  check->Start();
  // Destroying the check before the request has reached the server would not test a transfer that
  // is under way.
  ASSERT_TRUE(server.WaitForRequests(1, 10s));
  check.reset();  // cancels the transfer instead of waiting for its time-out
  EXPECT_EQ(v.calls, 0);
}
