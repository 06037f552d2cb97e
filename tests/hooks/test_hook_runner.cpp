#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "common/clock.h"
#include "hooks/hook_runner.h"
#include "support/eventually.h"
#include "support/log_capture.h"
#include "support/loopback_server.h"

namespace {
// A program action: /bin/sh runs script (the user's choice of program here, not the runner's).
THookAction Script(const QString& script, int timeoutSec = THookAction::DefaultTimeoutSec) {
  THookAction a;
  a.Name = QStringLiteral("script");
  a.Path = QStringLiteral("/bin/sh");
  a.Arguments = QStringList{"-c", script};
  a.SetWants(hkEEWFirst, true);
  a.SetWants(hkEEWUpdate, true);
  a.TimeoutSec = timeoutSec;
  return a;
}

THookEvent Report(int no) {
  THookEvent e;
  e.Kind = no == 1 ? hkEEWFirst : hkEEWUpdate;
  e.ReportNo = no;
  return e;
}

QStringList Lines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
}  // namespace

// The program gets the fields as environment variables and the JSON on standard input.
TEST(HookRunner, ProgramReceivesEnvironmentAndJson) {
  QTemporaryDir dir;
  const QString out = dir.filePath("out");
  TLogCapture log;
  {
    THookRunner runner({Script(QStringLiteral("echo \"$SORIVA_EVENT $SORIVA_REPORT_NO\" >> '%1'; cat >> '%1'").arg(out))});
    runner.Fire(Report(1));
    ASSERT_TRUE(Eventually([&] { return runner.Finished() == 1; }));
  }
  const QStringList lines = Lines(out);
  ASSERT_EQ(lines.size(), 2);
  EXPECT_EQ(lines[0], "eew.first 1");
  EXPECT_EQ(QJsonDocument::fromJson(lines[1].toUtf8()).object().value("report_no").toInt(), 1);
  EXPECT_TRUE(log.Errors().isEmpty()) << log.Errors().join('\n').toStdString();
}

// Kinds no action wants are not queued; a failing program is logged with its exit code.
TEST(HookRunner, OnlyWantedKindsRunAndFailuresAreLogged) {
  TLogCapture log;
  THookRunner runner({Script(QStringLiteral("exit $SORIVA_REPORT_NO"))});
  THookEvent shaking;
  shaking.Kind = hkShakingStart;
  runner.Fire(shaking);
  runner.Fire(Report(3));
  ASSERT_TRUE(Eventually([&] { return runner.Finished() == 1; }));
  EXPECT_EQ(log.Errors(), QStringList{"Hooks:\"script\" on eew.update: exit code 3"});

  THookAction missing = Script({});
  missing.Path = QStringLiteral("/nonexistent/program");
  runner.SetActions({missing});
  runner.Fire(Report(2));
  ASSERT_TRUE(Eventually([&] { return runner.Finished() == 2; }));
  ASSERT_EQ(log.Errors().size(), 2);
  EXPECT_TRUE(log.Errors()[1].contains("cannot start")) << log.Errors()[1].toStdString();
}

// A program that hangs is ended at its time-out (on the replaceable clock), not before.
TEST(HookRunner, HangingProgramEndsAtItsTimeOut) {
  TScopedFakeClock clock;
  QTemporaryDir dir;
  const QString started = dir.filePath("started");
  TLogCapture log;
  THookRunner runner({Script(QStringLiteral("echo $SORIVA_REPORT_NO >> '%1'; exec sleep 600").arg(started), 5)});
  runner.Fire(Report(1));
  ASSERT_TRUE(Eventually([&] { return Lines(started).size() == 1; }));
  clock->Advance(std::chrono::milliseconds(4900));
  // Another event waits behind the hanging one; it runs once the first has timed out.
  runner.Fire(Report(2));
  EXPECT_EQ(runner.Finished(), 0);
  clock->Advance(std::chrono::milliseconds(100));
  ASSERT_TRUE(Eventually([&] { return runner.Finished() == 1; }));
  EXPECT_EQ(log.Errors(), QStringList{"Hooks:\"script\" on eew.first: timed out after 5 s"});
  ASSERT_TRUE(Eventually([&] { return Lines(started).size() == 2; }));
  EXPECT_EQ(Lines(started), QStringList({"1", "2"}));
}

// While an action hangs the queue keeps its newest events: the oldest go, with one log line.
TEST(HookRunner, FullQueueDropsTheOldestWithOneLogLine) {
  TScopedFakeClock clock;
  QTemporaryDir dir;
  const QString started = dir.filePath("started");
  TLogCapture log;
  THookRunner runner({Script(QStringLiteral("echo $SORIVA_REPORT_NO >> '%1'; exec sleep 600").arg(started), 5)});
  runner.Fire(Report(1));
  ASSERT_TRUE(Eventually([&] { return Lines(started).size() == 1; }));
  const int extra = 3;
  for (int no = 2; no <= 1 + int(THookRunner::QueueCapacity) + extra; ++no) runner.Fire(Report(no));
  EXPECT_EQ(runner.Dropped(), extra);
  const QStringList errors = log.Errors();
  ASSERT_EQ(errors.size(), 1) << errors.join('\n').toStdString();
  EXPECT_TRUE(errors[0].startsWith("Hooks:queue full")) << errors[0].toStdString();
  // Reports 2 to 4 were dropped: after the first times out, report 5 runs.
  clock->Advance(std::chrono::seconds(5));
  ASSERT_TRUE(Eventually([&] { return Lines(started).size() == 2; }));
  EXPECT_EQ(Lines(started), QStringList({"1", "5"}));
}

// Shut-down does not wait for a hanging program.
TEST(HookRunner, StopEndsAHangingProgram) {
  QTemporaryDir dir;
  const QString started = dir.filePath("started");
  const auto begin = std::chrono::steady_clock::now();
  {
    THookRunner runner({Script(QStringLiteral("echo x >> '%1'; exec sleep 600").arg(started), 600)});
    runner.Fire(Report(1));
    ASSERT_TRUE(Eventually([&] { return Lines(started).size() == 1; }));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
}

// A POST of the JSON to a loopback server: statuses and redirects.
TEST(HookRunner, PostSendsJsonAndFollowsOnlySameHostRedirects) {
  TLoopbackServer server;
  TLoopbackServer other;
  server.Serve("/ok", TLoopbackResponse::Ok("fine", "text/plain"));
  server.Serve("/broken", TLoopbackResponse::WithStatus(500));
  server.Serve("/moved", TLoopbackResponse::Redirect("/ok", 307));
  server.Serve("/away", TLoopbackResponse::Redirect(other.Url("/ok").toUtf8(), 307));
  other.Serve("/ok", TLoopbackResponse::Ok("fine", "text/plain"));
  const struct {
    const char* path;
    QString error;  // the log line, empty when it succeeds
    QStringList paths;  // requests the server saw
  } cases[] = {
      {"/ok", "", {"/ok"}},
      {"/broken", "Hooks:\"web\" on eew.first: HTTP 500", {"/broken"}},
      {"/moved", "", {"/moved", "/ok"}},
      {"/away", "Hooks:\"web\" on eew.first: HTTP 307: redirect to another host refused", {"/away"}},
  };
  THookRunner runner;
  int finished = 0;
  int seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    TLogCapture log;
    THookAction post;
    post.Name = QStringLiteral("web");
    post.Type = THookAction::Post;
    post.Url = server.Url(c.path);
    post.SetWants(hkEEWFirst, true);
    runner.SetActions({post});
    runner.Fire(Report(1));
    ASSERT_TRUE(Eventually([&] { return runner.Finished() == finished + 1; }));
    ++finished;
    const auto requests = server.Requests();
    QStringList paths;
    for (size_t i = size_t(seen); i < requests.size(); ++i) {
      paths << QString::fromUtf8(requests[i].Path);
      EXPECT_EQ(requests[i].Method, "POST");
      EXPECT_EQ(requests[i].Header("Content-Type"), "application/json");
      EXPECT_EQ(QJsonDocument::fromJson(requests[i].Body).object().value("event").toString(), "eew.first");
    }
    seen = int(requests.size());
    EXPECT_EQ(paths, c.paths);
    EXPECT_EQ(log.Errors(), c.error.isEmpty() ? QStringList() : QStringList{c.error});
  }
  EXPECT_EQ(other.RequestCount(), 0);
}

// The test button's run: one action with a sample event, its result handed back.
TEST(HookRunner, TestRunsOneActionWithASampleEvent) {
  THookRunner runner;
  std::atomic<bool> done{false};
  THookResult result;
  runner.Test(Script(QStringLiteral("test \"$SORIVA_EVENT\" = eew.first && test -n \"$SORIVA_MAGNITUDE\"")),
              [&](const THookResult& r) {
                result = r;
                done = true;
              });
  ASSERT_TRUE(Eventually([&] { return done.load(); }));
  EXPECT_TRUE(result.Ok) << result.Detail.toStdString();
  EXPECT_EQ(result.Detail, "exit code 0");
}

// Creating and destroying runners, busy or idle, never hangs.
TEST(HookRunner, StartingAndStoppingNeverHangs) {
  const auto begin = std::chrono::steady_clock::now();
  for (int i = 0; i < 50; ++i) {
    THookRunner runner({Script(QStringLiteral("exit 0"))});
    if (i % 2) runner.Fire(Report(1));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
}
